#include "ui/menu_buttons.h"

#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "ui/main_menu_manager.h"

namespace ui {

void PlayButtonsUI::OnEnable() {
    justEnabled_ = true;
}

void PlayButtonsUI::OnDisable() {
    ScaleTo(leaveSize);
    pointerInside_ = false;
}

void PlayButtonsUI::Update() {
    justEnabled_ = false;
}

void PlayButtonsUI::ScaleTo(float size) {
    tween_.Kill();
    if (auto* tweens = engine::TweenSystem::Current()) {
        tween_ =
            tweens->Scale(gameObject()->transform(), size, tweenSpeed).SetTime(engine::TweenTime::Unscaled);
    }
}

void PlayButtonsUI::OnPointerEnter(engine::PointerEventData& /*data*/) {
    if (justEnabled_) {
        return;
    }
    ScaleTo(enterSize);
    gameObject()->SetAsLastSibling();
    pointerInside_ = true;
}

void PlayButtonsUI::OnPointerExit(engine::PointerEventData& /*data*/) {
    ScaleTo(leaveSize);
    pointerInside_ = false;
}

void PlayButtonsUI::OnPointerDown(engine::PointerEventData& /*data*/) {
    ScaleTo(pointerDownSize);
}

void PlayButtonsUI::OnPointerUp(engine::PointerEventData& /*data*/) {
    if (pointerInside_) {
        ScaleTo(enterSize);
    }
}

void NewPlayerWindowUI::OnEnable() {
    if (!playerName || !playerNameTarget) {
        return;
    }
    savedPosition_ = playerName->anchoredPosition();
    moved_ = true;
    // The shared name field lives among the menu's global things, which draw below the windows: while
    // this window shows they go right above it, or its panel would cover the field and take its clicks.
    if (engine::GameObject* global = playerName->gameObject()->parent()) {
        if (global->parent() == gameObject()->parent()) {
            savedGlobalIndex_ = global->siblingIndex();
            global->SetSiblingIndex(gameObject()->siblingIndex());
            raisedGlobal_ = engine::Handle<engine::GameObject>(global);
        }
    }
    // The target's place is known once this window has been laid out, at the end of this frame.
    movePending_ = true;
}

void NewPlayerWindowUI::Update() {
    if (!movePending_ || !playerName || !playerNameTarget) {
        return;
    }
    movePending_ = false;
    const engine::Rect target = playerNameTarget->worldRect();
    const engine::Rect current = playerName->worldRect();
    const engine::Vector2 offset{target.x + target.width / 2 - (current.x + current.width / 2),
                                 target.y + target.height / 2 - (current.y + current.height / 2)};
    playerName->SetAnchoredPosition({savedPosition_.x + offset.x, savedPosition_.y + offset.y});
}

void NewPlayerWindowUI::OnDisable() {
    movePending_ = false;
    if (moved_ && playerName) {
        playerName->SetAnchoredPosition(savedPosition_);
    }
    moved_ = false;
    if (raisedGlobal_) {
        raisedGlobal_->SetSiblingIndex(savedGlobalIndex_);
        raisedGlobal_ = {};
    }
}

void NewPlayerWindowUI::OnPlayButton() {
    if (mainMenuManager) {
        mainMenuManager->JoinAnyGame(true);
    }
}

} // namespace ui
