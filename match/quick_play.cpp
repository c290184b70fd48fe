/*
 * Polls the connection on each Update and, once it is full, sends a single join request and does
 * nothing more.
 */
#include "match/quick_play.h"

#include "engine/base/log.h"
#include "server_client/client_requests_sender.h"
#include "server_client/network_manager.h"

namespace match {

void QuickPlayStarter::Update() {
    if (requested_ || !server_client::NetworkManager::isFullyConnected.load()) {
        return;
    }
    requested_ = true;
    engine::Log::Info("quick play: asking for a game");
    server_client::ClientRequestsSender::JoinAnyGame(false);
}

} // namespace match
