#pragma once

#include "engine/base/event.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"

namespace engine {
class GameObject;
}

namespace match {

// A full-screen catcher behind the match's buttons: a click on no button lands here and fires
// `onClick`. Hidden while a task mini-game runs, so its own pointer reaches the mini-game.
class BackgroundRaycasterLogic : public engine::Component, public engine::IPointerClickHandler {
public:
    engine::Event<> onClick;

    void OnPointerClick(engine::PointerEventData& data) override;
};

// The catcher as a stretched, invisible, pointer-catching element under `parent`, drawn before the
// parent's other children so that they stay on top of it.
BackgroundRaycasterLogic* AddBackgroundRaycaster(engine::GameObject* parent);

} // namespace match
