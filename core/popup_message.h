#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <string>
#include <string_view>

namespace engine {
class Text;
}

namespace core {

// The one short message the program shows on screen. A new message replaces the shown one and
// restarts its time; it hides itself after `startTimeToHide` seconds of real time. It keeps what
// it last showed so that callers (and tests) can read it back.
class PopupMessage : public engine::Component {
public:
    engine::Handle<engine::Text> uiText;
    float startTimeToHide = 5.0f;

    void Awake() override;
    void Update() override;

    void Init(std::string_view text, engine::Color color);

    const std::string& shownText() const { return shownText_; }
    engine::Color shownColor() const { return shownColor_; }
    int shownCount() const { return shownCount_; }

private:
    engine::Text* EnsureText();

    std::string shownText_;
    engine::Color shownColor_;
    int shownCount_ = 0;
    double hideTime_ = 0.0;
};

} // namespace core
