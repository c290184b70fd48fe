/*
 * Brings the program up and routes the events of joining, leaving and losing a game. Awake claims
 * the single instance and builds the members, Start then applies the stored settings, and Update
 * drives the idle-kick and leave-penalty objects. A rejected second instance keeps isInstance_
 * false, which turns its later engine callbacks into no-ops. Other parts are looked up as services
 * or components at the moment of use, and an absent one is logged or skipped. A connection lost
 * outside the main menu goes through OnGameLeave, which settles the penalty before it clears the
 * session.
 */
#include "core/global_manager.h"

#include "core/data_asset_json.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/items_data_provider.h"
#include "core/localized_messages.h"
#include "core/popup_message.h"
#include "core/safe_string_format.h"
#include "core/settings_manager.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/screen.h"
#include "engine/platform/time.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"

namespace core {
namespace {

constexpr engine::Color kRed = engine::Color::red();
constexpr engine::Color kWhite = engine::Color::white();
// Used on mobile whatever the screen reports; elsewhere the target follows the screen, so a 144 Hz
// display gives 144.
constexpr int kMobileFrameRate = 100;

} // namespace

void GlobalManager::Awake() {
    // Returning before isInstance_ is set matters: the members below are never made on the
    // rejected instance, and the flag keeps its other callbacks away from them.
    if (GlobalManager* current = Instance(); current != nullptr && current != this) {
        engine::Log::Error("There are 2 instances of global game manager!!!");
        engine::Object::Destroy(gameObject());
        return;
    }
    instance_ = engine::Handle<GlobalManager>(this);
    isInstance_ = true;

    afkKickTimer = std::make_unique<AfkKickTimer>();
    engine::Log::Info("Start-up: idle-kick timer made");
    leavePenaltyManager = std::make_unique<LeavePenaltyManager>();
    // Initialised before it is registered, so code that finds the service never meets it half set
    // up.
    leavePenaltyManager->Init();
    engine::Handle<GlobalManager> self(this);
    // The registration holds a raw pointer to the manager and a test of whether this component is
    // still alive. The test captures a handle instead of this, so asking it does not touch the
    // component itself.
    penaltyRegistration_.emplace(leavePenaltyManager.get(), [self] { return static_cast<bool>(self); });
    engine::Log::Info("Start-up: leave penalties loaded");

    // PlatformInfo.IsMobile of the settings is the same test as the engine's platform flag.
    const int frameRate = engine::Platform::IsMobile() ? kMobileFrameRate : engine::Screen::refreshRate();
    engine::Time::SetTargetFrameRate(frameRate);
    engine::Log::Info(SafeStringFormat::Format("Start-up: target frame rate {0}", frameRate));

    ItemsDataProvider::LoadItemsData();
    craftingDataManager = std::make_unique<CraftingDataManager>();

    // gameConstants is static and outlives the component, so both branches assign it; otherwise a
    // failed read could leave the values of an earlier instance in place.
    if (auto constants = GameConstants::Load()) {
        gameConstants = std::move(*constants);
        engine::Log::Info("Start-up: game constants read");
    } else {
        // The reader logged why; defaults keep every tool-gated interaction refused.
        gameConstants = GameConstants{};
        engine::Log::Warning("Start-up: game constants not read, the match keeps its defaults");
    }

    // Both are read here because the settings manager is initialised in Start, which needs them
    // present.
    defaultPCSettings = ReadSettingsAsset("Data/DefaultPCSettingsData");
    defaultMobileSettings = ReadSettingsAsset("Data/DefaultMobileSettingsData");
    // The warning appears when either asset is missing, but the one that could be read is still
    // kept.
    if (defaultPCSettings && defaultMobileSettings) {
        engine::Log::Info("Start-up: default settings read");
    } else {
        engine::Log::Warning("Start-up: default settings missing, the settings keep their own defaults");
    }

    if (engine::SceneManager::HasScene("LoadGame")) {
        // The load is asynchronous, so the steps below run without waiting for the scene.
        engine::SceneManager::LoadSceneAsync("LoadGame", true);
        engine::Log::Info("Start-up: loading scene LoadGame");
    } else {
        engine::Log::Info("Start-up: no scene LoadGame yet, skipped");
    }

    // Searched for on this same object, unlike the economy service below, which comes from the
    // service registry.
    if (auto* network = GetComponent<INetworkService>()) {
        network->Init();
        engine::Log::Info("Start-up: network manager started");
    } else {
        engine::Log::Info("Start-up: no network manager on the global object, skipped");
    }

    // Found only if it has registered by this point; Awake does not try again later.
    if (auto* economy = GameServices<IEconomyService>::Get()) {
        economy->Init();
        engine::Log::Info("Start-up: economy manager started");
    } else {
        engine::Log::Info("Start-up: no economy manager yet, skipped");
    }
}

void GlobalManager::Start() {
    if (!isInstance_) {
        return;
    }
    // After the defaults above exist: loads and applies the stored settings.
    if (auto* settings = GetComponent<SettingsManager>()) {
        settings->Init();
        engine::Log::Info("Start-up: settings loaded and applied");
    } else {
        engine::Log::Warning("Start-up: no settings manager on the global object, skipped");
    }
}

void GlobalManager::Update() {
    if (!isInstance_) {
        return;
    }
    // Dereferenced without a null check: isInstance_ is true only after Awake began building these
    // two objects.
    afkKickTimer->Tick();
    leavePenaltyManager->Tick();
}

// Takes the penalty service from the registry, as OnGameLeave does, so both ways out apply the
// penalty through the same call.
void GlobalManager::OnApplicationQuit() {
    if (!isInstance_) {
        return;
    }
    // LeavePenaltyManager.ApplyLeavePenaltyIfNeeded: quitting a started match counts as leaving it.
    if (auto* penalties = GameServices<ILeavePenaltyService>::Get()) {
        penalties->ApplyLeavePenaltyIfNeeded();
    }
}

void GlobalManager::OnDestroy() {
    // Only the instance in charge gives up the registration; a rejected second one never had it.
    if (isInstance_) {
        // Given up while leavePenaltyManager still exists, so the registry is not left with a
        // pointer to a freed manager. The members themselves are destroyed only after this
        // callback.
        penaltyRegistration_.reset();
        instance_.Reset();
        isInstance_ = false;
    }
}

// Gives nullopt when the text cannot be loaded; otherwise the result is whatever the parser makes
// of it.
std::optional<SettingsData> GlobalManager::ReadSettingsAsset(std::string_view name) {
    const auto text = DataAssetJson::LoadText(name);
    if (!text) {
        return std::nullopt;
    }
    return SettingsData::FromJson(*text, name);
}

void GlobalManager::ShowPopupMessage(std::string_view text, engine::Color color) {
    if (text.empty()) {
        return;
    }
    // The handle is empty before the first popup and tests false again if the object has been
    // destroyed, so a lost popup is rebuilt on the next message.
    if (!popupInstance) {
        // The overlay canvas sits under the persistent global object, so the popup survives every
        // scene unload and draws above every scene.
        engine::GameObject* canvas = PopupMessage::EnsureOverlayCanvas(gameObject());
        engine::GameObject* popupObject = nullptr;
        if (popupMessageTemplate.IsValid()) {
            popupObject = engine::Instantiate(popupMessageTemplate, canvas);
        }
        // Covers both an unset template and one whose instantiation gave nothing.
        if (popupObject == nullptr) {
            popupObject = PopupMessage::CreateDefault(canvas);
        }
        popupInstance = popupObject;
    }
    // An object made from a template may lack the component, so it is looked up and checked on
    // each message.
    PopupMessage* popup = GetPopupMessage();
    if (popup == nullptr) {
        engine::Log::Error("The popup message object has no PopupMessage");
        return;
    }
    // The same object is initialised again for each message, so popups do not pile up as separate
    // objects.
    popup->Init(text, color);
}

void GlobalManager::ShowPopupMessage(std::string_view text) {
    ShowPopupMessage(text, kWhite);
}

void GlobalManager::ShowPopup(std::string_view text, engine::Color color) {
    if (GlobalManager* manager = Instance()) {
        manager->ShowPopupMessage(text, color);
    } else {
        engine::Log::Warning("No global manager to show the popup: " + std::string(text));
    }
}

// Looks the component up on every call instead of caching it, so no pointer outlives the popup
// object. It may sit on a child of that object.
PopupMessage* GlobalManager::GetPopupMessage() const {
    if (!popupInstance) {
        return nullptr;
    }
    return popupInstance->GetComponentInChildren<PopupMessage>(true);
}

void GlobalManager::ShowNetworkedNotification(NetworkedNotification notification) {
    // This side effect comes before the text lookup, so the code is reset even if the notification
    // has no message to show.
    if (notification == NetworkedNotification::EntraceDoorClosed) {
        // Outside a match there is no keypad to forget its code; the popup still shows.
        if (auto* keypad = GameServices<IKeypadDoorService>::Get()) {
            keypad->OnCodeReset();
        } else {
            engine::Log::Verbose("No keypad door manager to reset its code");
        }
    }
    std::string key;
    engine::Color color;
    // key and color are filled by the call and used only when it returns true; a notification
    // without a message shows nothing. The key is translated here, at the moment of showing.
    if (LocalizedMessages::GetNotification(notification, key, color)) {
        ShowPopupMessage(TranslationManager::GetTranslation(key), color);
    }
}

void GlobalManager::OnJoinedGame() {
    // The timer exists only once Awake has run on the instance in charge, so a call on any other
    // instance does nothing.
    if (afkKickTimer) {
        afkKickTimer->ResetDeadline();
    }
}

// The order is fixed: penalty, then text, then clearing the session, then the menu. Clearing first
// would leave the penalty check without the match it has to judge.
void GlobalManager::OnGameLeave(KickReason reason, const std::optional<DisconnectInfo>& error,
                                bool loadMainMenu) {
    engine::Log::Info("leaving a game with reason: " + ToString(reason));
    // Only leaving by choice or through idleness can cost a penalty here; LostConnection, for
    // example, skips this block.
    if (reason == KickReason::Requested || reason == KickReason::AFK) {
        // LeavePenaltyManager.ApplyLeavePenaltyIfNeeded, while the session still describes the game.
        if (auto* penalties = GameServices<ILeavePenaltyService>::Get()) {
            penalties->ApplyLeavePenaltyIfNeeded();
        } else {
            engine::Log::Verbose("No leave-penalty manager, no penalty recorded");
        }
    }
    const auto text = LocalizedMessages::GetLeaveReasonText(reason, error);
    // Runs whether or not the menu is loaded, so with loadMainMenu false the session is still
    // cleared and the text is dropped.
    GameSessionState::Clear();
    if (!loadMainMenu) {
        return;
    }
    if (auto* loader = GameServices<ILoadService>::Get()) {
        // The text travels with the scene change instead of being shown here; it may be empty when
        // the reason has none.
        loader->LoadMainMenu(text);
    } else {
        engine::Log::Verbose("No load manager to go back to the main menu");
    }
}

void GlobalManager::OnDisconnectedFromServer(const std::optional<DisconnectInfo>& error, bool showPopup) {
    // The scene name decides: every active scene other than "MainMenu" counts as being in a game.
    // showPopup has no effect on that path, where the reason is handed to the menu loader instead.
    if (engine::SceneManager::GetActiveScene().name() != "MainMenu") {
        OnGameLeave(KickReason::LostConnection, error, true);
        return;
    }
    if (showPopup) {
        if (const auto text = LocalizedMessages::GetLeaveReasonText(KickReason::LostConnection, error)) {
            ShowPopupMessage(*text, kRed);
        }
    }
    // The menu is told even when showPopup is false or there was no text to show.
    if (auto* menu = GameServices<IMainMenuService>::Get()) {
        menu->OnDisconnectedFromServer();
    } else {
        engine::Log::Verbose("No main menu to tell of the lost connection");
    }
}

// Expects the main menu to be registered already; without it the connection event is logged as an
// error and goes no further.
void GlobalManager::OnConnectedToServer() {
    if (auto* menu = GameServices<IMainMenuService>::Get()) {
        menu->OnConnectedToServer();
    } else {
        engine::Log::Error("This shouldn't happen, we should connect to the server only in main menu");
    }
}

} // namespace core
