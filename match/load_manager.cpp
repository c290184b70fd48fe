/*
 * Replaces the loaded scenes with either a match or the main menu, one awaited operation at a
 * time, while the panel covers the screen. LoadLobby and LoadMainMenu both start through
 * StartOwnRoutine, and their routines first run CoUnloadAllScenes, which removes everything but
 * the loader scene. Scene operations pass through Track, so that a new routine can wait for one
 * that a stopped routine left behind. A failed match load goes to AbandonMatchLoad, which turns
 * back to the menu.
 */
#include "match/load_manager.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/kick_reason.h"
#include "core/map_scene_names.h"
#include "engine/base/handle.h"
#include "engine/base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/hud_elements.h"
#include "match/map_references.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"

namespace match {
namespace {

engine::Handle<LoadManager> instance;

constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
// Above every canvas of the menus and the match.
constexpr int kPanelSortOrder = 30000;

} // namespace

void LoadPanel::SetVisiblity(bool visible) {
    gameObject()->SetActive(visible);
}

LoadManager* LoadManager::Instance() {
    return instance.Get();
}

void LoadManager::Awake() {
    // A second manager is only logged; it still takes over as the instance.
    if (instance) {
        engine::Log::Error("There are two instances of loading manager!!!! shouldn't happen ever");
    }
    instance = engine::Handle<LoadManager>(this);
    // The callbacks below can outlive this object, so they hold a handle and test it before use.
    engine::Handle<LoadManager> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::ILoadService>>(
        this, [self] { return static_cast<bool>(self); });
    server_client::ServerEventApplier::Targets().loadLobby = [self] {
        if (self) {
            self->LoadLobby();
        }
    };
    if (loadingPanel) {
        loadingPanel->SetVisiblity(false);
    }
}

void LoadManager::OnDestroy() {
    registration_.reset();
    // Only the current instance clears the handle, so destroying an older manager leaves its
    // successor in place.
    if (instance.Get() == this) {
        instance.Reset();
    }
}

std::vector<engine::Scene> LoadManager::GetLoadedScenes() {
    return engine::SceneManager::GetLoadedScenes();
}

bool LoadManager::IsLoading() const {
    return running_.IsRunning();
}

void LoadManager::StartOwnRoutine(engine::Routine routine) {
    // The stop must come first: after the start it would end the new routine as well.
    StopAllRoutines();
    running_ = StartRoutine(std::move(routine));
}

void LoadManager::LoadLobby() {
    StartOwnRoutine(CoLoadLobby());
}

void LoadManager::LoadMainMenu(const std::optional<std::string>& reasonText) {
    StartOwnRoutine(CoLoadMainMenu(reasonText));
}

engine::AsyncOperation LoadManager::Track(engine::AsyncOperation operation) {
    lastOperation_ = operation;
    return operation;
}

// The caller must keep failed alive until this routine ends; both callers hold it in their own
// routine and await this one. It is only ever set to true here, so it must start as false.
engine::Routine LoadManager::CoUnloadAllScenes(bool& failed) {
    // A routine stopped half-way (a join during a return to the menu) leaves its last scene operation
    // running; the operations run in order, so once it is done nothing of the old routine is in
    // flight and the snapshot below is what is really loaded.
    if (lastOperation_ && !lastOperation_->isDone()) {
        const engine::AsyncOperation previous = *lastOperation_;
        co_await previous;
    }
    // The loader scene becomes active before the unloading, so that the active scene is not among
    // those removed.
    engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName(SceneName));
    const auto snapshot = GetLoadedScenes();
    for (const engine::Scene& scene : snapshot) {
        if (!scene.IsValid() || scene.name() == SceneName) {
            continue;
        }
        // Copied out because the log below needs the name after the unload has run.
        const std::string name = scene.name();
        const engine::AsyncOperation unload = Track(engine::SceneManager::UnloadSceneAsync(name));
        co_await unload;
        // One failed unload does not stop the loop; the remaining scenes are still unloaded.
        if (unload.failed()) {
            engine::Log::Error("Scene operation failed: unloading " + name);
            failed = true;
        }
    }
}

engine::Routine LoadManager::CoLoadLobby() {
    if (loadingPanel) {
        loadingPanel->SetVisiblity(true);
    }
    bool failed = false;
    co_await CoUnloadAllScenes(failed);
    if (failed) {
        AbandonMatchLoad("the previous scenes");
        co_return;
    }
    const core::MapId map = core::GameSessionState::map;
    const std::string names[] = {"InGame", core::MapSceneNames::GetLobbyScene(map),
                                 core::MapSceneNames::GetMapScene(map)};
    for (const std::string& name : names) {
        const engine::AsyncOperation load = Track(engine::SceneManager::LoadSceneAsync(name, true));
        co_await load;
        if (load.failed()) {
            AbandonMatchLoad(name);
            co_return;
        }
    }
    // Both pointers are used right below without a test, so finished loads alone are not taken as
    // ready.
    co_await engine::WaitUntil(
        [] { return GameManager::Instance() != nullptr && MapReferences::Instance() != nullptr; });
    // The map is hidden and the match told that loading is over while the panel still covers the
    // screen.
    MapReferences::Instance()->SetMapVisibility(false);
    engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("InGame"));
    GameManager::Instance()->OnFinishedLoading();
    if (loadingPanel) {
        loadingPanel->SetVisiblity(false);
    }
}

void LoadManager::AbandonMatchLoad(const std::string& scene) {
    // The string may belong to the calling routine, which LoadMainMenu stops, so it is used before
    // that call.
    engine::Log::Error("Scene operation failed: " + (scene.empty() ? std::string("(no scene name)") : scene) +
                       "; leaving the game");
    server_client::ClientRequestsSender::LeaveGame();
    // The leave loads the menu (and with it hides the panel); no penalty for a game that never loaded.
    if (auto* global = core::GlobalManager::Instance()) {
        global->OnGameLeave(core::KickReason::GameClosing, std::nullopt, true);
    } else {
        LoadMainMenu(std::nullopt);
    }
}

// The text is taken by value: the routine goes on after LoadMainMenu returns, when the caller's
// string may be gone.
engine::Routine LoadManager::CoLoadMainMenu(std::optional<std::string> reasonText) {
    if (loadingPanel) {
        loadingPanel->SetVisiblity(true);
    }
    bool failed = false;
    // A failed unload is only logged on this path and the menu is loaded all the same, whereas
    // CoLoadLobby gives up.
    co_await CoUnloadAllScenes(failed);
    const engine::AsyncOperation load = Track(engine::SceneManager::LoadSceneAsync("MainMenu", true));
    co_await load;
    if (load.failed()) {
        engine::Log::Error("Scene operation failed: MainMenu");
    } else {
        engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("MainMenu"));
    }
    // The reason is shown even when the menu scene failed to load; an absent or empty text shows
    // nothing.
    if (reasonText && !reasonText->empty()) {
        if (auto* global = core::GlobalManager::Instance()) {
            global->ShowPopupMessage(*reasonText, kRed);
        }
    }
    if (loadingPanel) {
        loadingPanel->SetVisiblity(false);
    }
}

void RegisterLoadGameScene() {
    engine::SceneManager::RegisterScene(LoadManager::SceneName, [](engine::Scene) {
        engine::GameObject* root = engine::GameObject::Create("LoadManager");
        auto* canvasObject = engine::GameObject::Create("LoadingCanvas", root);
        engine::RectOf(canvasObject)->Stretch();
        canvasObject->AddComponent<engine::Canvas>()->sortOrder = kPanelSortOrder;
        auto* panelObject = engine::GameObject::Create("LoadPanel", canvasObject);
        engine::RectOf(panelObject)->Stretch();
        auto* image = panelObject->AddComponent<engine::Image>();
        image->color = engine::Color{0.05f, 0.06f, 0.08f, 1.0f};
        image->raycastTarget = true;
        auto* label = engine::GameObject::Create("LoadingText", panelObject);
        engine::RectOf(label)->Stretch();
        auto* text = label->AddComponent<engine::Text>();
        text->text = "Loading...";
        text->fontSize = 32;
        BuildLoadingPanelElements(panelObject);
        // The manager sits on the root, outside the panel, so hiding the panel deactivates the
        // background and its text but not the object that runs the routines.
        auto* manager = root->AddComponent<LoadManager>();
        manager->loadingPanel = panelObject->AddComponent<LoadPanel>();
    });
}

} // namespace match
