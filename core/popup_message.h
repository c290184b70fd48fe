#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"

#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Text;
} // namespace engine

namespace core {

// The one short message the program shows on screen. It moves under the overlay canvas tagged
// "MainCanvas" (on the persistent global object, above every scene) when it shows, so it survives
// scene changes. A new message replaces the shown one and restarts its time; the text fades over the
// last `lastSecondsToFade` seconds and hides after `startTimeToHide` seconds, all in real time. It
// keeps what it last showed so that callers (and tests) can read it back.
class PopupMessage : public engine::Component {
public:
    static constexpr const char* CanvasTag = "MainCanvas";

    engine::Handle<engine::Text> uiText;
    float startTimeToHide = 5.0f;
    float lastSecondsToFade = 1.0f;
    float fadeSpeed = 1.0f;

    void Awake() override;
    void Update() override;

    void Init(std::string_view text, engine::Color color);

    const std::string& shownText() const { return shownText_; }
    engine::Color shownColor() const { return shownColor_; }
    int shownCount() const { return shownCount_; }

    // The overlay canvas the popups show on: a screen canvas drawn above the scenes' canvases, tagged
    // CanvasTag, made under `persistentParent` when none exists yet.
    static engine::GameObject* EnsureOverlayCanvas(engine::GameObject* persistentParent);
    // A plain popup object (a centred line of text near the top of the screen) under `parent`.
    static engine::GameObject* CreateDefault(engine::GameObject* parent);

private:
    engine::Text* EnsureText();

    std::string shownText_;
    engine::Color shownColor_;
    int shownCount_ = 0;
    double hideTime_ = 0.0;
};

} // namespace core
