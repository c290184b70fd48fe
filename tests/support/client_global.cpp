/*
 * Builds the persistent object that carries the client's managers and hands it back wired up. The
 * components share one object, and the port, reconnect delays and music source are set on them
 * after they are added. Each call creates another such object and does not look for an earlier
 * one.
 */
#include "tests/support/client_global.h"

#include "core/audio_manager.h"
#include "core/global_manager.h"
#include "core/settings_manager.h"
#include "core/translation_manager.h"
#include "engine/assets/catalogue.h"
#include "engine/audio/audio_source.h"
#include "engine/world/game_object.h"
#include "server_client/economy.h"
#include "server_client/network_manager.h"
#include "server_client/orvane_network_manager.h"
#include "server_client/voice_traffic.h"

namespace test_support {

engine::GameObject* MakeClientGlobal(std::uint16_t port) {
    engine::GameObject* global = engine::GameObject::Create("GlobalManager");
    global->AddComponent<core::TranslationManager>();
    auto* connection = global->AddComponent<server_client::OrvaneNetworkManager>();
    global->AddComponent<server_client::NetworkManager>();
    global->AddComponent<server_client::OrvaneCommsNetwork>();
    connection->serverPort = port;
    connection->reconnectDelayInitial = 0.05f;
    connection->reconnectDelayMax = 0.2f;
    global->AddComponent<core::SettingsManager>();
    auto* music = global->AddComponent<core::AudioMusicManager>();
    auto* source = global->AddComponent<engine::AudioSource>();
    source->loop = true;
    music->audioSource = engine::Handle<engine::AudioSource>(source);
    // A catalogue without this clip is accepted: loopClip then keeps its default and the rest is
    // built as usual. A catalogue must be current by now, because Current() is dereferenced here.
    if (const auto* clip = engine::Catalogue::Current()->FindClip("MainMenuMusic")) {
        music->loopClip = *clip;
    }
    // Before the global manager: its start-up starts the economy it finds registered.
    global->AddComponent<server_client::EconomyManager>();
    global->AddComponent<core::GlobalManager>();
    engine::GameObject::DontDestroyOnLoad(global);
    return global;
}

} // namespace test_support
