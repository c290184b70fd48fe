/*
 * Forwards core's idle notice and interaction requests to the static request builders, keeping no
 * state besides its two registrations.
 */
#include "server_client/connection_request_services.h"

#include "server_client/client_requests_sender.h"

namespace server_client {

ConnectionRequestServices::ConnectionRequestServices(std::function<bool()> alive)
    : idleNotice_(this, alive), interactionRequests_(this, alive) {}

void ConnectionRequestServices::LocalIsAFK() {
    ClientRequestsSender::LocalIsAFK();
}

void ConnectionRequestServices::Interact(int interactableId, std::uint8_t interactableType,
                                         std::uint8_t slot) {
    // The core interface carries the type as a plain byte, which becomes the enum again here.
    ClientRequestsSender::Interact(interactableId, static_cast<core::InteractableType>(interactableType),
                                   slot);
}

} // namespace server_client
