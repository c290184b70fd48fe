#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/game_enums.h"

namespace core {

// The calls core makes into the layers above it (connection, economy, loading, menus, match,
// voice). Core may not include those layers, so each manager up there implements one of these
// interfaces and registers itself in GameServices while it exists. A call whose manager is not
// registered is skipped by the caller.

class INetworkService {
public:
    virtual ~INetworkService() = default;
    // Keeps the connection manager across scene loads and starts connecting.
    virtual void Init() = 0;
};

class IEconomyService {
public:
    virtual ~IEconomyService() = default;
    virtual void Init() = 0;
};

class ILoadService {
public:
    virtual ~ILoadService() = default;
    // Back to the main menu; a reason text is shown there as a red popup.
    virtual void LoadMainMenu(const std::optional<std::string>& reasonText) = 0;
};

class IMainMenuService {
public:
    virtual ~IMainMenuService() = default;
    virtual void OnConnectedToServer() = 0;
    virtual void OnDisconnectedFromServer() = 0;
};

class IKeypadDoorService {
public:
    virtual ~IKeypadDoorService() = default;
    // Forgets the entrance code the player learned.
    virtual void OnCodeReset() = 0;
    // Whether the typed digits are the current entrance code.
    virtual bool IsCode(const std::string& digits) const = 0;
};

class ILeavePenaltyService {
public:
    virtual ~ILeavePenaltyService() = default;
    // Records a penalty when leaving now would cost one; the game's state still describes the game.
    virtual void ApplyLeavePenaltyIfNeeded() = 0;
};

class IIdleNoticeService {
public:
    virtual ~IIdleNoticeService() = default;
    // Tells the server that the local player has been idle for the whole kick delay.
    virtual void LocalIsAFK() = 0;
};

class IInteractionRequestService {
public:
    virtual ~IInteractionRequestService() = default;
    // Asks the server to use an interactable of the given kind, with an inventory slot (255: none).
    virtual void Interact(int interactableId, std::uint8_t interactableType, std::uint8_t slot) = 0;
};

class IQuestsService {
public:
    virtual ~IQuestsService() = default;
    // A statistic grew by `amount`; the daily quests that count it advance.
    virtual void AddProgress(StatType type, int amount) = 0;
};

class IVoiceChatSettingsService {
public:
    virtual ~IVoiceChatSettingsService() = default;
    // Reads the speaking mode of the current settings and the platform again.
    virtual void ApplySettings() = 0;
};

// The match-side view state the settings and the cursor follow; registered while a match scene is
// loaded, so its presence is the "a match scene is loaded" test.
class IMatchViewService {
public:
    virtual ~IMatchViewService() = default;
    virtual void SetInteractionButtonsVisible(bool visible) = 0;
    virtual bool IsPauseMenuOpen() const = 0;
    virtual bool IsFirstPersonView() const = 0;
};

// What the keys do in a match beyond movement: registered by the match's interface managers, the
// camera, the chat and the voice chat while a match runs. Each call is a key press of its action.
class IMatchInputService {
public:
    virtual ~IMatchInputService() = default;
    // The match's on-screen action buttons, hidden while movement is blocked.
    virtual void SetActiveGeneralActionButtons(bool active) = 0;
    virtual void OnInteractionButtonPressed(int slot) = 0;
    virtual void OnItemUsePressed() = 0;
    virtual void SelectInventorySlot(int slot) = 0;
    virtual void OnPauseGameKey() = 0;
    virtual void HandleChatTogglePressed() = 0;
    virtual void SwitchChatChannels() = 0;
    virtual void SetTalking(bool toAll, bool talking) = 0;
    // The first-person camera's rotation by (x, y), when there is one.
    virtual void RotateCamera(float x, float y) = 0;
};

// The match's inventory bar: which slot the player chose for item use and interactions. Registered
// by the bar while it exists; without it nothing is selected.
class IInventoryBarService {
public:
    virtual ~IInventoryBarService() = default;
    virtual void SelectSlot(std::uint8_t slot) = 0;
    // 255 when no slot is selected.
    virtual std::uint8_t GetSelectedSlot() const = 0;
    // Shows the local inventory again (keeping the selection).
    virtual void UpdateUI() = 0;
};

class ICommsNetwork {
public:
    virtual ~ICommsNetwork() = default;
    virtual void OnLeftGame() = 0;
};

// One registered implementation per interface; the newest registration wins. Registrations are
// not owned. An implementation passes an `alive` test (typically its engine handle) so that a
// manager whose object is being destroyed is no longer reached even before it unregisters.
// Main thread only.
template <typename Service> class GameServices {
public:
    static Service* Get() {
        if (service_ == nullptr) {
            return nullptr;
        }
        if (alive_ && !alive_()) {
            return nullptr;
        }
        return service_;
    }

    static void Register(Service* service, std::function<bool()> alive = {}) {
        service_ = service;
        alive_ = service != nullptr ? std::move(alive) : std::function<bool()>{};
    }

    // Only the registered implementation can take itself out, so a stale manager being destroyed
    // after its replacement registered does not drop the replacement.
    static void Unregister(const Service* service) {
        if (service_ == service) {
            service_ = nullptr;
            alive_ = {};
        }
    }

private:
    static inline Service* service_ = nullptr;
    static inline std::function<bool()> alive_;
};

// Registers for as long as it lives; a member of the implementing manager.
template <typename Service> class ScopedGameService {
public:
    explicit ScopedGameService(Service* service, std::function<bool()> alive = {}) : service_(service) {
        GameServices<Service>::Register(service, std::move(alive));
    }
    ~ScopedGameService() { GameServices<Service>::Unregister(service_); }
    ScopedGameService(const ScopedGameService&) = delete;
    ScopedGameService& operator=(const ScopedGameService&) = delete;

private:
    Service* service_;
};

} // namespace core
