#pragma once

#include "core/game_services.h"
#include "core/kick_reason.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "server_client/packet_tags.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace server_client {

class OrvaneNetworkManager;

// The facade the rest of the program uses for the server connection: started once by the global
// manager, it drains the network's action queue first thing every frame, paces the local player's
// movement samples and knows whether the server has declared the session fully connected.
// Main thread, except `isFullyConnected`, which the receive thread sets.
class NetworkManager : public engine::Component, public core::INetworkService {
public:
    // Written by the receive thread (FullyConnected) and by disconnects, read on the main thread.
    static inline std::atomic<bool> isFullyConnected{false};

    float gameDataTimer = 0.0f;
    float gameDataSendInterval = 0.1f;

    NetworkManager();

    static NetworkManager* Instance() { return instance_.Get(); }
    OrvaneNetworkManager* orvaneNetworkManager() const { return orvane_; }

    // Keeps the object across scene loads, wires the request builders and the message handlers to
    // the connection manager on this object, and starts connecting. A second call logs.
    void Init() override;
    // The connection's mean round trip in ms, or -1 without a connection.
    float GetPing() const;
    bool UpdateServerAddress(const std::string& address);
    bool IsConnectedToServer() const;
    // Runs the action now when fully connected, else once the server says so.
    static void DoActionWhenConnectionToServer(std::function<void()> action);
    // Drops the actions still waiting for a full connection (a reconnect starts over).
    void StopWaitingActions();

    void Update() override;
    void OnDestroy() override;

    // The end of a reasoned disconnect: the force-quit panel, shown once the main menu exists. When
    // it comes during a match the client leaves the match first.
    void ShowForceQuitPanelWhenMenuExists(ForceQuitReason reason,
                                          const std::vector<core::DateTime>& arguments,
                                          const core::DisconnectInfo& info);

private:
    void DrainActionQueue();

    static inline engine::Handle<NetworkManager> instance_;
    OrvaneNetworkManager* orvane_ = nullptr;
    bool isInstance_ = false;
    std::vector<engine::RoutineHandle> waitingActions_;
};

} // namespace server_client
