#pragma once

#include "server_client/network_action_queue.h"
#include "transport/message_reader.h"
#include "transport/send_option.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace server_client {

// Parses every message the server sends, on the network thread, message by message. Each handler
// reads the whole payload first (a short or malformed message fails before anything is queued) and
// then enqueues one action for the main thread; FullyConnected and GameData take effect here, and
// GameStarted stores the maze seed here before queueing its action.
class ServerResponsesHandler {
public:
    // Set by the game manager: the match scenes are loaded, so movement samples are taken.
    static inline std::atomic<bool> gameManagerLoaded{false};

    // Keeps the queue; a second call logs and keeps the first.
    static void Init(std::shared_ptr<NetworkActionQueue> queue);
    static void EnqueueAction(std::function<void()> action);

    // Every message of one datagram in order. An unknown tag, and a message whose payload is short or
    // malformed, is logged and skipped; a framing that runs past the datagram raises, dropping the rest.
    // `option` is the datagram's reliability and `serverKey` names the server it came from.
    static void HandleDatagram(transport::MessageReader& datagram, transport::SendOption option,
                               const std::string& serverKey);
    // One message (the reader positioned at its payload, its tag set).
    static void HandleMessage(transport::MessageReader& message, transport::SendOption option,
                              const std::string& serverKey);

    // Forgets the queue (a fresh start for tests).
    static void Reset();
};

} // namespace server_client
