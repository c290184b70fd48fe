#pragma once

#include "core/game_services.h"

#include <functional>
#include <memory>

namespace server_client {

// The requests core asks for without knowing the connection (the idle notice, an interaction from a
// keypad window), sent through the request builders. Registered for as long as it lives; the
// connection manager holds one, so the requests go wherever a connection can exist.
class ConnectionRequestServices : public core::IIdleNoticeService, public core::IInteractionRequestService {
public:
    explicit ConnectionRequestServices(std::function<bool()> alive);

    void LocalIsAFK() override;
    void Interact(int interactableId, std::uint8_t interactableType, std::uint8_t slot) override;

private:
    core::ScopedGameService<core::IIdleNoticeService> idleNotice_;
    core::ScopedGameService<core::IInteractionRequestService> interactionRequests_;
};

} // namespace server_client
