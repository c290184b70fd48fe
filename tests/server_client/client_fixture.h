#pragma once

#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "server_client/network_manager.h"
#include "server_client/orvane_network_manager.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_responses_handler.h"
#include "server_client/voice_traffic.h"
#include "tests/support/headless_world.h"
#include "tests/support/test_game_server.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace server_client_tests {

// Stands in for the main menu: registers as it while it lives and counts the connection calls.
class FakeMainMenu : public engine::Component, public core::IMainMenuService {
public:
    static inline int connected = 0;
    static inline int disconnected = 0;
    void Awake() override {
        engine::Handle<FakeMainMenu> self(this);
        registration_ = std::make_unique<core::ScopedGameService<core::IMainMenuService>>(
            this, [self] { return static_cast<bool>(self); });
    }
    void OnDestroy() override { registration_.reset(); }
    void OnConnectedToServer() override { ++connected; }
    void OnDisconnectedFromServer() override { ++disconnected; }

private:
    std::unique_ptr<core::ScopedGameService<core::IMainMenuService>> registration_;
};

// Every process-wide value the connection side keeps, back to its start.
inline void ResetNetworkStatics() {
    core::GameSessionState::ResetToDefaults();
    server_client::NetworkManager::isFullyConnected.store(false);
    server_client::ClientRequestsSender::ResetGameDataState();
    server_client::ServerResponsesHandler::Reset();
    server_client::ServerResponsesHandler::gameManagerLoaded.store(false);
    server_client::ServerEventApplier::Targets() = {};
    server_client::AccountInfoState::accountId = 0;
    server_client::AccountInfoState::facebookLinked = false;
    core::ApplicationVersion::Set("1.0.0.0");
    FakeMainMenu::connected = 0;
    FakeMainMenu::disconnected = 0;
}

// A client (global object with the connection and network managers) in a headless world, and
// helpers that step frames while real time passes for the sockets.
class ClientFixture : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        ResetNetworkStatics();
        engine::SceneManager::SetOperationFrames(1);
        engine::SceneManager::RegisterScene("MainMenu", [](engine::Scene) {
            engine::GameObject::Create("Menu")->AddComponent<FakeMainMenu>();
        });
    }
    void TearDown() override {
        world.runtime().Shutdown();
        ResetNetworkStatics();
    }

    // Makes the global object; `port` is the server's. Connecting starts once Init runs.
    void MakeClient(std::uint16_t port, bool withGlobalManager = false) {
        engine::GameObject* global = engine::GameObject::Create("Global");
        connection = global->AddComponent<server_client::OrvaneNetworkManager>();
        network = global->AddComponent<server_client::NetworkManager>();
        // The voice network is the program's too: the match's voice chat starts on it.
        global->AddComponent<server_client::OrvaneCommsNetwork>();
        connection->serverPort = port;
        connection->reconnectDelayInitial = 0.05f;
        connection->reconnectDelayMax = 0.2f;
        connection->connectionSetup = [](transport::UdpClientConnection& c) {
            c.SetKeepAliveInterval(50);
            c.DisconnectTimeoutMs.store(400);
        };
        if (withGlobalManager) {
            // Its start-up starts the network manager.
            global->AddComponent<core::GlobalManager>();
        }
        engine::GameObject::DontDestroyOnLoad(global);
        world.Step();
    }
    void InitClient() {
        if (server_client::NetworkManager::Instance() == nullptr) {
            network->Init();
        }
    }
    void OpenMenu() {
        engine::SceneManager::LoadSceneAsync("MainMenu", false);
        world.StepFrames(3);
    }

    // Steps frames of `dt` (1 ms of real time between them) until `predicate` holds. The bound only ends a
    // failing test: a loopback exchange on a loaded machine can take seconds.
    bool StepUntil(const std::function<bool()>& predicate,
                   std::chrono::milliseconds timeout = std::chrono::seconds(60), double dt = 1.0 / 60.0) {
        return world.StepUntilWithin(predicate, timeout, dt);
    }
    void StepFor(std::chrono::milliseconds duration, double dt = 1.0 / 60.0) {
        StepUntil([] { return false; }, duration, dt);
    }
    bool FullyConnected() { return server_client::NetworkManager::isFullyConnected.load(); }

    server_client::OrvaneNetworkManager* connection = nullptr;
    server_client::NetworkManager* network = nullptr;
};

} // namespace server_client_tests
