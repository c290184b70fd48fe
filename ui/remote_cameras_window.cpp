/*
 * Moves the player's view onto one of the match's remote cameras and back. Opening, stepping and
 * losing the watched camera all go through ShowWatched, which repairs the index against the
 * manager's current list, then refreshes the title and the view, or closes the window when the
 * list is empty. View changes end in SetRealCameraTargetOverride, which keeps the camera target,
 * level effects, sun and post-processing in step. The shared state is the index and the handle to
 * the watched object.
 */
#include "ui/remote_cameras_window.h"

#include "core/game_session_state.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "match/game_manager.h"
#include "match/hud_elements.h"
#include "match/post_processing.h"
#include "ui/menu_widgets.h"

#include <functional>
#include <string>
#include <utility>

namespace ui {

namespace w = widgets;

void RemoteCamerasWIndowUI::OpenWindow() {
    core::UIWindow::OpenWindow();
    ShowWatched();
}

void RemoteCamerasWIndowUI::CloseWindow() {
    // Read before the base call, which ends the open state. Closing a window that is already
    // closed therefore leaves the camera target alone.
    const bool wasOpen = IsWindowOpen();
    core::UIWindow::CloseWindow();
    if (wasOpen) {
        SetRealCameraTargetOverride(std::nullopt);
    }
}

void RemoteCamerasWIndowUI::Update() {
    // An empty handle while the window is open means the watched object is gone. ShowWatched then
    // keeps the index if it is still in range.
    if (IsWindowOpen() && !watched_) {
        ShowWatched();
    }
}

bool RemoteCamerasWIndowUI::ShowWatched() {
    auto* manager = match::RemoteCamerasManager::Instance();
    const std::size_t count = manager != nullptr ? manager->Cameras().size() : 0;
    if (count == 0) {
        CloseWindow();
        return false;
    }
    // The list may have shrunk since the index was set: index 3 with 3 cameras goes back to 0.
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        index = 0;
    }
    UpdateUI();
    SetRealCameraToRemoteCamera();
    return true;
}

void RemoteCamerasWIndowUI::SwitchCameraBy(int delta) {
    auto* manager = match::RemoteCamerasManager::Instance();
    // Kept as an int so that index 0 with a delta of -1 reaches WrappedIndex as -1, not as a huge
    // unsigned number.
    const int count = manager != nullptr ? static_cast<int>(manager->Cameras().size()) : 0;
    index = match::WrappedIndex(index + delta, count);
    ShowWatched();
}

void RemoteCamerasWIndowUI::UpdateUI() {
    auto* manager = match::RemoteCamerasManager::Instance();
    if (!watchingCameraNumberText || manager == nullptr) {
        return;
    }
    const std::string title =
        core::SafeStringFormat::Format(core::TranslationManager::GetTranslation("RemoteCamera.Title"),
                                       index + 1, static_cast<int>(manager->Cameras().size()));
    core::TranslationManager::ApplyTranslationWithString(watchingCameraNumberText.Get(), title);
}

void RemoteCamerasWIndowUI::SetRealCameraToRemoteCamera() {
    auto* manager = match::RemoteCamerasManager::Instance();
    if (manager == nullptr) {
        return;
    }
    const auto& cameras = manager->Cameras();
    if (index >= 0 && static_cast<std::size_t>(index) < cameras.size()) {
        SetRealCameraTargetOverride(cameras[static_cast<std::size_t>(index)]);
    }
}

void RemoteCamerasWIndowUI::SetRealCameraTargetOverride(
    const std::optional<match::RemoteCameraEntry>& entry) {
    // Without an entry the handle is empty, and assigning it to overrideTarget below clears the
    // override. Each receiver is checked on its own, so one that is absent doesn't hold back the
    // others.
    watched_ = entry ? entry->transform : engine::Handle<engine::GameObject>();
    const core::HeightLevel level = entry ? entry->heightLevel : core::GameSessionState::localHeightLevel;
    if (auto* cameras = match::CameraManager::Instance(); cameras != nullptr && cameras->playerCameraLogic) {
        cameras->playerCameraLogic->overrideTarget = watched_;
    }
    if (auto* hud = match::ActiveGameUIManager::Instance()) {
        hud->UpdateHeightLevelEffects(level);
    }
    if (auto* game = match::GameManager::Instance()) {
        game->UpdateSunVisibility(level);
    }
    if (auto* look = match::PostProcessingManager::Instance()) {
        look->HandleRemoteCameraMode(entry.has_value());
    }
}

RemoteCamerasWIndowUI* BuildRemoteCamerasWindow(engine::GameObject* parent) {
    engine::GameObject* window =
        w::Place("RemoteCamerasWindow", parent, {0.5f, 1.0f}, {0.5f, 1.0f}, {420, 56}, {0, -8});
    w::Background(window, MenuStyle::Panel);
    auto* cameras = window->AddComponent<RemoteCamerasWIndowUI>();
    engine::Handle<RemoteCamerasWIndowUI> self(cameras);
    // The side insets clear the buttons: the previous button ends at 8 + 48 = 56, under 64, and
    // the next button reaches 60 + 48 = 108, under 112.
    engine::Text* title = w::Label(w::Fill("Title", window, 64, 112, 4, 4), "", false, MenuStyle::FontSize);
    title->raycastTarget = false;
    cameras->watchingCameraNumberText = engine::Handle<engine::Text>(title);
    auto button = [window](const std::string& name, engine::Vector2 anchor, float x, float width,
                           const std::string& label, std::function<void()> press) {
        engine::Button* made = w::MakeButton(w::Place(name, window, anchor, anchor, {width, 44}, {x, 0}), "");
        // Set directly because these labels are symbols, not translation terms.
        w::ButtonLabel(made)->text = label;
        made->onClick.AddListener(std::move(press));
    };
    auto step = [self](int delta) {
        return [self, delta] {
            if (self) {
                self->SwitchCameraBy(delta);
            }
        };
    };
    button("PreviousButton", {0.0f, 0.5f}, 8, 48, "<", step(-1));
    button("NextButton", {1.0f, 0.5f}, -60, 48, ">", step(1));
    button("CloseButton", {1.0f, 0.5f}, -8, 44, "X", [self] {
        if (self) {
            self->CloseWindow();
        }
    });
    window->SetActive(false);
    return cameras;
}

} // namespace ui
