#include "app/scenes.h"

#include "core/global_manager.h"
#include "core/translation_manager.h"
#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/resources.h"
#include "engine/runtime.h"
#include "engine/scene_manager.h"

namespace app {

namespace {

// Marks that the first scene came up; stands in until the global manager lives in this scene.
class BootLog : public engine::Component {
public:
    void Start() override { engine::Log::Info("Boot scene started"); }
    void OnApplicationQuit() override { engine::Log::Info("Client quitting"); }
};

} // namespace

void RegisterScenes(engine::Runtime& /*runtime*/, const Options& options) {
    if (!options.dataDir.empty()) {
        engine::Resources::SetDataDirectory(options.dataDir);
    }
    if (!options.prefsDir.empty()) {
        engine::Preferences::UseFolder(options.prefsDir);
    }
    // options.serverAddress is for the connection manager's server-address setting, which the
    // game-server client reads when it connects.
    engine::SceneManager::RegisterScene(kFirstScene, [](engine::Scene) {
        // The persistent global object: translations first, so the package is ready for the
        // popups, then the global manager, which starts everything else when it wakes.
        engine::GameObject* global = engine::GameObject::Create("GlobalManager");
        global->AddComponent<core::TranslationManager>();
        global->AddComponent<core::GlobalManager>();
        global->AddComponent<BootLog>();
        engine::GameObject::DontDestroyOnLoad(global);
    });
}

} // namespace app
