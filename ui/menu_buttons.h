#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"

namespace engine {
class RectTransform;
}

namespace ui {

class MainMenuManager;

// The large play buttons' feedback: they grow while the pointer is over them (and come to the front),
// shrink while pressed, and go back to their size when the pointer leaves or they are disabled. A
// pointer already inside when the button is enabled does not count until the next frame.
class PlayButtonsUI : public engine::Component,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler {
public:
    float tweenSpeed = 0.12f;
    float enterSize = 1.08f;
    float leaveSize = 1.0f;
    float pointerDownSize = 0.94f;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPointerEnter(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnPointerDown(engine::PointerEventData& data) override;
    void OnPointerUp(engine::PointerEventData& data) override;
    bool pointerInside() const { return pointerInside_; }

private:
    void ScaleTo(float size);
    bool pointerInside_ = false;
    bool justEnabled_ = false;
    engine::Tween tween_;
};

// The first-run window: while it shows, the shared name field stands at this window's place for it.
class NewPlayerWindowUI : public engine::Component {
public:
    engine::Handle<MainMenuManager> mainMenuManager;
    engine::Handle<engine::RectTransform> playerName;
    engine::Handle<engine::RectTransform> playerNameTarget;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnPlayButton();

private:
    engine::Vector2 savedPosition_{};
    bool movePending_ = false;
    engine::Handle<engine::GameObject> raisedGlobal_;
    std::size_t savedGlobalIndex_ = 0;
    bool moved_ = false;
};

} // namespace ui
