// Feeds arbitrary bytes to the input action loader: as stored binding overrides (they come from the
// player's settings file) applied to a small action set, or as an action set description itself.
// Overrides that load must save to a document that loads back to the same overrides, and every set
// must evaluate against idle devices. Logged errors are the only failure allowed.
//
// Input: byte 0 picks the mode (even: overrides, odd: description), the rest is text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/log.h"
#include "engine/input/input_actions.h"
#include "engine/platform/input_devices.h"

namespace {

constexpr std::string_view Description = R"({"maps": [
  {"name": "Player", "actions": [
    {"name": "Move", "type": "Value", "valueType": "Vector2", "bindings": [
      {"composite": "WASD", "parts": [{"name": "Up", "path": "<Keyboard>/w"}, {"name": "Down", "path": "<Keyboard>/s"},
                                      {"name": "Left", "path": "<Keyboard>/a"}, {"name": "Right", "path": "<Keyboard>/d"}]}]},
    {"name": "Run", "bindings": [{"path": "<Keyboard>/leftShift"}, {"path": "<Mouse>/rightButton"}]},
    {"name": "Scroll", "type": "PassThrough", "bindings": [{"path": "<Mouse>/scroll/y"}]}]},
  {"name": "Touch", "actions": [
    {"name": "Finger2Start", "bindings": [{"path": "<Touchscreen>/touch1/press"}]}]}]})";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        engine::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    engine::InputDevices idle;
    if ((data[0] & 1) == 0) {
        auto asset = engine::InputActionAsset::FromJson(Description, "fuzz");
        if (!asset) {
            std::abort(); // the fixed description must load
        }
        asset->Enable();
        if (asset->LoadBindingOverridesFromJson(text)) {
            const std::string saved = asset->SaveBindingOverridesAsJson();
            auto again = engine::InputActionAsset::FromJson(Description, "fuzz");
            if (!again || !again->LoadBindingOverridesFromJson(saved) ||
                again->SaveBindingOverridesAsJson() != saved) {
                std::abort();
            }
        }
        asset->Evaluate(idle);
    } else if (auto asset = engine::InputActionAsset::FromJson(text, "fuzz")) {
        asset->Enable();
        asset->Evaluate(idle);
        asset->Disable();
    }
    return 0;
}
