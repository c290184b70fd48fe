#include "app/scenes.h"

#include "core/audio_manager.h"
#include "core/global_manager.h"
#include "core/platform_services.h"
#include "core/settings_manager.h"
#include "core/translation_manager.h"
#include "engine/assets/catalogue.h"
#include "engine/assets/preferences.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/base/log.h"
#include "engine/runtime.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/load_manager.h"
#include "match/map_objects.h"
#include "match/quick_play.h"
#include "server_client/economy.h"
#include "server_client/network_diagnostics.h"
#include "server_client/network_manager.h"
#include "server_client/orvane_network_manager.h"
#include "server_client/voice_traffic.h"
#include "ui/lobby_placement.h"
#include "ui/main_menu_manager.h"
#include "ui/meta_screens.h"
#include "ui/rewarded_adverts.h"

namespace app {

namespace {

// Marks that the first scene came up; stands in until the global manager lives in this scene.
class BootLog : public engine::Component {
public:
    void Start() override { engine::Log::Info("Boot scene started"); }
    void OnApplicationQuit() override { engine::Log::Info("Client quitting"); }
};

// The program's sounds: two layers over the game mixer's groups, every effect of the clip catalogue,
// and the main menu's music loop.
void AddAudio(engine::GameObject* global) {
    auto& mixer = engine::AudioSystem::Current()->mixer();
    auto* audio = global->AddComponent<core::AudioManager>();
    audio->audioLayersData = {{core::AudioLayer::UI, mixer.FindGroup("UI"), 1.0f},
                              {core::AudioLayer::Effects, mixer.FindGroup("Effects"), 1.0f}};
    auto* effects = global->AddComponent<core::AudioEffectsManager>();
    effects->audioManager = engine::Handle<core::AudioManager>(audio);
    effects->audioClips = core::AudioEffectsManager::CatalogueClips();
    auto* music = global->AddComponent<core::AudioMusicManager>();
    auto* source = global->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    source->loop = true;
    source->outputAudioMixerGroup = mixer.FindGroup("Music");
    music->audioSource = engine::Handle<engine::AudioSource>(source);
    if (const auto* clip = engine::Catalogue::Current()->FindClip("MainMenuMusic")) {
        music->loopClip = *clip;
    }
}

// The desktop stand-ins of the phone and store services, as the platform configuration picks them.
void AddPlatformServices(engine::GameObject* global) {
    global->AddComponent<core::FacebookManager>();
    global->AddComponent<core::SteamManager>();
    global->AddComponent<core::SteamInventoryManager>();
    if (core::PlatformServicesConfig::Load().advertProvider == core::PlatformServicesConfig::kLocalAdverts) {
        global->AddComponent<ui::LocalAdvertProvider>();
    }
}

} // namespace

void RegisterScenes(engine::Runtime& /*runtime*/, const Options& options) {
    if (!options.dataDir.empty()) {
        engine::Resources::SetDataDirectory(options.dataDir);
    }
    if (!options.prefsDir.empty()) {
        engine::Preferences::UseFolder(options.prefsDir);
    }
    ui::RegisterMainMenuScene();
    match::RegisterLoadGameScene();
    match::RegisterInGameScene(ui::PlaceLobbyPanels);
    match::RegisterMapScenes();
    engine::SceneManager::RegisterScene(
        kFirstScene, [serverAddress = options.serverAddress, quickPlay = options.quickPlay](engine::Scene) {
            // The persistent global object: translations first, so the package is ready for the
            // popups, then the global manager, which starts everything else when it wakes.
            engine::GameObject* global = engine::GameObject::Create("GlobalManager");
            global->AddComponent<core::TranslationManager>();
            auto* connection = global->AddComponent<server_client::OrvaneNetworkManager>();
            global->AddComponent<server_client::NetworkManager>();
            global->AddComponent<server_client::OrvaneNetworkDebuger>();
            global->AddComponent<server_client::OrvaneCommsNetwork>();
            if (!serverAddress.empty()) {
                // The same path as the connection panel's address field: the address holds for this run.
                connection->UpdateServerAddress(serverAddress);
            }
            global->AddComponent<core::SettingsManager>();
            AddAudio(global);
            // Before the global manager: its start-up starts the economy it finds registered.
            global->AddComponent<server_client::EconomyManager>();
            global->AddComponent<core::GlobalManager>();
            // The daily quest follows the statistics in matches too, when the menu is gone.
            global->AddComponent<ui::QuestsManager>();
            AddPlatformServices(global);
            global->AddComponent<BootLog>();
            if (quickPlay) {
                global->AddComponent<match::QuickPlayStarter>();
            }
            engine::GameObject::DontDestroyOnLoad(global);
        });
}

} // namespace app
