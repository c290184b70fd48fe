#pragma once

#include "core/game_services.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace match {

// The full-screen panel shown while scenes change; above every canvas, it catches the pointer so
// that nothing behind it can be pressed.
class LoadPanel : public engine::Component {
public:
    void SetVisiblity(bool visible);
};

// Switches the loaded scenes between the main menu and a match behind the loading panel. It lives in
// "LoadGame", which stays loaded for the life of the program; every other scene is loaded and
// unloaded through it. Only one of its routines runs at a time: each entry point stops the one
// running before it starts its own, so a join during a return to the menu cannot leave both
// scene sets loaded.
class LoadManager : public engine::Component, public core::ILoadService {
public:
    static constexpr const char* SceneName = "LoadGame";

    static LoadManager* Instance();

    LoadPanel* loadingPanel = nullptr;

    void Awake() override;
    void OnDestroy() override;

    // Loads the current game's scene set: "InGame", the map's lobby, the map.
    void LoadLobby();
    void LoadMainMenu(const std::optional<std::string>& reasonText) override;

    static std::vector<engine::Scene> GetLoadedScenes();
    // Whether a load or unload of this manager is under way.
    bool IsLoading() const;

private:
    engine::Routine CoUnloadAllScenes(bool& failed);
    engine::Routine CoLoadLobby();
    engine::Routine CoLoadMainMenu(std::optional<std::string> reasonText);
    // A scene operation failed: the load ends, the server hears that the client left, and the
    // player is taken back to the menu.
    void AbandonMatchLoad(const std::string& scene);
    void StartOwnRoutine(engine::Routine routine);
    engine::AsyncOperation Track(engine::AsyncOperation operation);

    engine::RoutineHandle running_;
    std::optional<engine::AsyncOperation> lastOperation_;
    std::unique_ptr<core::ScopedGameService<core::ILoadService>> registration_;
};

// The persistent loader scene: the load manager and its panel.
void RegisterLoadGameScene();

} // namespace match
