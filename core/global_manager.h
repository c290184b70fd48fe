#pragma once

#include "core/afk_kick_timer.h"
#include "core/crafting_data_manager.h"
#include "core/game_constants.h"
#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/kick_reason.h"
#include "core/leave_penalty.h"
#include "core/settings_data.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class GameObject;
}

namespace core {

class PopupMessage;

// The one component that lives for the whole run, on the persistent object of the first scene
// (with the connection and settings managers). It starts everything else in a fixed order, shows
// the program's popups, and is the single place where leaving a game and losing or gaining the
// server connection are handled. A second instance logs and destroys its object; the first one
// stays in charge. Main thread only.
class GlobalManager : public engine::Component {
public:
    // The shared gameplay constants read at start-up; they live for the whole run.
    static inline GameConstants gameConstants;

    std::unique_ptr<CraftingDataManager> craftingDataManager;
    std::unique_ptr<AfkKickTimer> afkKickTimer;
    std::unique_ptr<LeavePenaltyManager> leavePenaltyManager;
    // The settings defaults of each platform, as read from the data assets (none when unreadable).
    std::optional<SettingsData> defaultPCSettings;
    std::optional<SettingsData> defaultMobileSettings;
    // The popup object's template; when unset a plain popup object is built instead.
    engine::Template popupMessageTemplate;
    engine::Handle<engine::GameObject> popupInstance;

    static GlobalManager* Instance() { return instance_.Get(); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    // An empty text shows nothing. The popup object is made on first use and reused after.
    void ShowPopupMessage(std::string_view text, engine::Color color);
    void ShowPopupMessage(std::string_view text);
    // The same through the live instance, for code that has none at hand; without one it logs.
    static void ShowPopup(std::string_view text, engine::Color color);

    void ShowNetworkedNotification(NetworkedNotification notification);

    void OnJoinedGame();
    // The one way out of a game. `error` is the lost connection's, when that is why.
    void OnGameLeave(KickReason reason, const std::optional<DisconnectInfo>& error, bool loadMainMenu);
    void OnDisconnectedFromServer(const std::optional<DisconnectInfo>& error, bool showPopup);
    void OnConnectedToServer();

    // The popup component, or null before the first popup.
    PopupMessage* GetPopupMessage() const;

private:
    static std::optional<SettingsData> ReadSettingsAsset(std::string_view name);

    static inline engine::Handle<GlobalManager> instance_;
    bool isInstance_ = false;
    std::optional<ScopedGameService<ILeavePenaltyService>> penaltyRegistration_;
};

} // namespace core
