/*
 * Runs the main-thread side of the server connection: each frame it drains the actions that the
 * network side queued, then sends the local player's state at timed intervals. Init makes one
 * component the instance and wires the request sender and response handlers before
 * OrvaneNetworkManager starts connecting. Work that needs a full connection or a main menu waits
 * in routines that poll for it. When the server ends the visit, OrvaneNetworkManager calls back
 * here to leave the match and show the panel.
 */
#include "server_client/network_manager.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "server_client/orvane_network_manager.h"
#include "server_client/server_responses_handler.h"

#include <fmt/format.h>

#include <algorithm>

namespace server_client {
namespace {

// The drain runs before every other component's Update, so actions see the frame from its start.
constexpr int kDrainUpdateOrder = -1000000;

bool MainMenuExists() {
    return core::GameServices<core::IMainMenuService>::Get() != nullptr;
}

} // namespace

NetworkManager::NetworkManager() {
    SetUpdateOrder(kDrainUpdateOrder);
}

void NetworkManager::Init() {
    // A duplicate returns with isInstance_ still false, so its Update drains nothing and its
    // OnDestroy leaves the real instance registered.
    if (Instance() != nullptr) {
        engine::Log::Error("NetworkManager Instance is already exists!");
        return;
    }
    orvane_ = GetComponent<OrvaneNetworkManager>();
    if (orvane_ == nullptr) {
        engine::Log::Error("NetworkManager needs an OrvaneNetworkManager on its object");
        return;
    }
    instance_ = engine::Handle<NetworkManager>(this);
    isInstance_ = true;
    engine::GameObject::DontDestroyOnLoad(gameObject());
    // Both are wired before StartConnecting, so the handlers already have their queue when the
    // first datagram arrives.
    ClientRequestsSender::Init(orvane_);
    ServerResponsesHandler::Init(orvane_->GetEventQueue());
    orvane_->StartConnecting();
}

float NetworkManager::GetPing() const {
    if (orvane_ == nullptr) {
        return -1.0f;
    }
    auto connection = orvane_->GetConnection();
    return connection ? connection->AveragePingMs() : -1.0f;
}

bool NetworkManager::UpdateServerAddress(const std::string& address) {
    return orvane_ != nullptr && orvane_->UpdateServerAddress(address);
}

bool NetworkManager::IsConnectedToServer() const {
    return orvane_ != nullptr && orvane_->IsConnected();
}

void NetworkManager::DoActionWhenConnectionToServer(std::function<void()> action) {
    NetworkManager* self = Instance();
    if (self == nullptr) {
        engine::Log::Error("No network manager to wait for the server connection");
        return;
    }
    if (isFullyConnected.load()) {
        action();
        return;
    }
    // The lambda captures nothing: the action travels as a parameter, which the coroutine frame
    // stores. A capture would live in the lambda object, which is gone once this call returns
    // while the routine still runs.
    auto waiter = [](std::function<void()> run) -> engine::Routine {
        while (!isFullyConnected.load()) {
            engine::Log::Info("no");
            co_await engine::EndOfFrame();
        }
        run();
    };
    auto& waiting = self->waitingActions_;
    waiting.erase(
        std::remove_if(waiting.begin(), waiting.end(), [](const auto& r) { return !r.IsRunning(); }),
        waiting.end());
    waiting.push_back(self->StartRoutine(waiter(std::move(action))));
}

void NetworkManager::StopWaitingActions() {
    for (const auto& routine : waitingActions_) {
        StopRoutine(routine);
    }
    waitingActions_.clear();
}

void NetworkManager::Update() {
    if (!isInstance_) {
        return;
    }
    DrainActionQueue();
    // The timer restarts from zero and drops the surplus, so the real interval is rounded up to
    // whole frames. With 0.03 s frames and the 0.1 s interval it reaches 0.12 on the fourth frame
    // and sends then.
    gameDataTimer += engine::Time::deltaTime();
    if (gameDataTimer < gameDataSendInterval) {
        return;
    }
    gameDataTimer = 0.0f;
    if (!core::GameSessionState::HasLocalPrisonerEscaped()) {
        PlayerStateSender::SendGameData();
    }
}

void NetworkManager::DrainActionQueue() {
    if (orvane_ == nullptr) {
        return;
    }
    // Copying the shared pointer keeps the queue alive even if an action destroys the connection
    // manager. The loop ends on an empty queue, so actions queued during the drain run in the same
    // frame.
    const auto queue = orvane_->GetEventQueue();
    std::function<void()> action;
    while (queue->TryDequeue(action)) {
        try {
            action();
        } catch (const std::exception& e) {
            // The rest waits for the next frame, so one bad action cannot starve the frame.
            engine::Log::Error(fmt::format("A network action failed: {0}", e.what()));
            return;
        } catch (...) {
            engine::Log::Error("A network action failed");
            return;
        }
    }
}

void NetworkManager::ShowForceQuitPanelWhenMenuExists(ForceQuitReason reason,
                                                      const std::vector<core::DateTime>& arguments,
                                                      const core::DisconnectInfo& info) {
    // Captured by copy, because the panel may be shown many frames after the caller's arguments
    // are gone.
    auto show = [reason, arguments] {
        if (auto* panel = core::GameServices<IForceQuitPanel>::Get()) {
            panel->ShowPanel(reason, arguments);
        } else {
            engine::Log::Info("No force-quit panel to show " + ToString(reason));
        }
    };
    if (MainMenuExists()) {
        show();
        return;
    }
    // During a match: leave it, then show the panel in the menu that the leave loads.
    if (core::GameSessionState::IsInGame()) {
        if (auto* global = core::GlobalManager::Instance()) {
            global->OnGameLeave(core::KickReason::LostConnection, info, true);
        }
    }
    auto waiter = [](std::function<void()> run) -> engine::Routine {
        while (!MainMenuExists()) {
            co_await engine::NextFrame();
        }
        run();
    };
    // This routine is not in waitingActions_, so StopWaitingActions leaves it running. Init kept
    // its object across scene loads, so it lives through the change from match to menu.
    StartRoutine(waiter(show));
}

void NetworkManager::OnDestroy() {
    if (isInstance_) {
        isInstance_ = false;
        instance_.Reset();
        // The queue the handlers feed belongs to this manager's connection side.
        ServerResponsesHandler::Reset();
    }
}

} // namespace server_client
