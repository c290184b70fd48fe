#include "ui/main_menu_manager.h"

#include "core/audio_manager.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/safe_string_format.h"
#include "core/time_text_formatter.h"
#include "core/translation_manager.h"
#include "core/web_forms_config.h"
#include "engine/base/log.h"
#include "engine/base/utf8.h"
#include "engine/input/input.h"
#include "engine/platform/application.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/client_requests_sender.h"
#include "server_client/network_manager.h"
#include "server_client/server_event_applier.h"
#include "ui/game_browser.h"
#include "ui/string_filter_manager.h"

#include <cctype>
#include <cmath>

namespace ui {
namespace {

constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

void RedPopup(std::string_view key) {
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation(key), kRed);
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

void ConnectionToServerPanel::Awake() {
    if (changeIP) {
        changeIP->SetActive(false);
    }
}

void ConnectionToServerPanel::SetActive(bool active) {
    gameObject()->SetActive(active);
}

bool ConnectionToServerPanel::IsShown() const {
    return gameObject()->activeSelf();
}

void ConnectionToServerPanel::ShowChangeIP() {
    if (changeIP) {
        changeIP->SetActive(true);
    }
}

void ConnectionToServerPanel::UpdateServerAddress() {
    if (auto* network = server_client::NetworkManager::Instance()) {
        network->UpdateServerAddress(newServerAddress);
    }
}

void MainMenuNavigation::Update() {
    if (engine::Input::GetKeyDown(engine::Key::Escape)) {
        GoBack();
    }
}

void MainMenuNavigation::OpenWindow(int window) {
    if (window < 0 || window >= MainMenuWindowCount) {
        engine::Log::Error("Missing main menu window " + std::to_string(window));
        return;
    }
    open_ = window;
    for (const auto& panel : windows) {
        if (panel) {
            panel->SetActive(false);
        }
    }
    if (windows[static_cast<std::size_t>(window)]) {
        windows[static_cast<std::size_t>(window)]->SetActive(true);
    }
    if (globalThings) {
        globalThings->SetActive(!hideGlobalThings[static_cast<std::size_t>(window)]);
    }
}

void MainMenuNavigation::GoBack() {
    OpenWindow(backButtonPath[static_cast<std::size_t>(open_)]);
}

engine::GameObject* MainMenuNavigation::GetWindow(int window) const {
    if (window < 0 || window >= MainMenuWindowCount) {
        return nullptr;
    }
    return windows[static_cast<std::size_t>(window)].Get();
}

void MainMenuManager::Awake() {
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::Handle<MainMenuManager> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IMainMenuService>>(
        this, [self] { return static_cast<bool>(self); });
    // The first sample of the next match is always sent.
    server_client::ClientRequestsSender::ResetGameDataState();
    auto* network = server_client::NetworkManager::Instance();
    const bool connected = network != nullptr && network->IsConnectedToServer();
    if (connectionToServerPanel) {
        connectionToServerPanel->SetActive(!connected);
    }
    if (playerNameInputField) {
        const int limit = core::GlobalManager::gameConstants.PlayerNameMaxLength;
        playerNameInputField->characterLimit = limit;
        std::string name = core::LocalSaveStorage::LoadPlayerName();
        if (limit > 0 && engine::Utf16Length(name) > static_cast<std::size_t>(limit)) {
            name = engine::TruncateUtf16(name, static_cast<std::size_t>(limit));
        }
        playerNameInputField->SetTextWithoutNotify(name);
        core::GameSessionState::localPlayerName = name;
    }
    if (gameVersionText) {
        gameVersionText->text = core::ApplicationVersion::Get();
    }
}

void MainMenuManager::Start() {
    if (auto* music = core::AudioMusicManager::Instance()) {
        music->SetMainMenuState(true);
    }
}

void MainMenuManager::OnDestroy() {
    if (registration_) {
        server_client::ServerEventApplier::Targets().onLinkAlreadyExists = nullptr;
        if (auto* music = core::AudioMusicManager::Instance()) {
            music->SetMainMenuState(false);
        }
    }
    registration_.reset();
}

void MainMenuManager::OnConnectedToServer() {
    engine::Log::Info("main menu: connected to the server");
    if (connectionToServerPanel) {
        connectionToServerPanel->SetActive(false);
    }
    OpenWindow(VersionUpgrade());
}

void MainMenuManager::OnDisconnectedFromServer() {
    engine::Log::Info("main menu: lost the server connection");
    OpenWindow(MainMenuWindow::Main);
    if (connectionToServerPanel) {
        connectionToServerPanel->SetActive(true);
    }
}

MainMenuWindow MainMenuManager::VersionUpgrade() {
    bool firstRun = false;
    core::LocalSaveStorage::LoadLastLoginDetails(firstRun);
    core::LocalSaveStorage::SaveLastLoginDetails();
    if (firstRun) {
        return MainMenuWindow::NewPlayer;
    }
    return core::LocalSaveStorage::ConsumeOneTimeFlag() ? MainMenuWindow::DE2Virar : MainMenuWindow::Main;
}

void MainMenuManager::OpenWindow(MainMenuWindow window) {
    if (mainMenuNavigation) {
        mainMenuNavigation->OpenWindow(window);
    }
    if (openWindow) {
        openWindow(window);
    }
    if (!mainMenuNavigation && !openWindow) {
        engine::Log::Verbose("main menu: no navigation to open window " +
                             std::to_string(static_cast<int>(window)));
    }
}

bool MainMenuManager::CanJoinRoomChecks(core::LeavePenaltyLocation location) {
    return CheckLeavePenalty(location) && IsPlayerNameValid();
}

bool MainMenuManager::CheckLeavePenalty(core::LeavePenaltyLocation location) {
    auto* global = core::GlobalManager::Instance();
    if (global == nullptr || !global->leavePenaltyManager ||
        !global->leavePenaltyManager->HasActivePenalty(location)) {
        return true;
    }
    const double seconds = std::floor(global->leavePenaltyManager->GetSecondsLeft(location));
    const std::string left = core::TimeTextFormatter::Format(seconds, false);
    core::GlobalManager::ShowPopup(
        core::SafeStringFormat::Format(core::TranslationManager::GetTranslation("Popup.PenaltyError"),
                                       {left}),
        kRed);
    return false;
}

bool MainMenuManager::IsPlayerNameValid() {
    const std::string& name = core::GameSessionState::localPlayerName;
    auto* filter = StringFilterManager::Instance();
    if (filter != nullptr && !filter->IsAllowed(name)) {
        RedPopup("Popup.Notification.Error.Name");
        return false;
    }
    const int minimum = core::GlobalManager::gameConstants.PlayerNameMinLength;
    if (engine::Utf16Length(name) < static_cast<std::size_t>(std::max(minimum, 0))) {
        RedPopup("Popup.Notification.Error.NameShort");
        return false;
    }
    return true;
}

void MainMenuManager::JoinAnyGame(bool isNewPlayer) {
    if (CanJoinRoomChecks(core::LeavePenaltyLocation::Normal)) {
        server_client::ClientRequestsSender::JoinAnyGame(isNewPlayer);
    }
}

void MainMenuManager::FindRankedGame() {
    if (CanJoinRoomChecks(core::LeavePenaltyLocation::Ranked)) {
        server_client::ClientRequestsSender::JoinRankedGame();
    }
}

void MainMenuManager::JoinGame() {
    if (!CanJoinRoomChecks(core::LeavePenaltyLocation::Normal)) {
        return;
    }
    const std::string code = inviteCodeInputField ? inviteCodeInputField->text() : std::string();
    server_client::ClientRequestsSender::JoinGameWithCode(UpperAscii(code));
}

void MainMenuManager::OpenCreateGame(bool exploreMode) {
    OpenWindow(MainMenuWindow::CreateGame);
    if (createGameUI) {
        createGameUI->SetExploreModeToggle(exploreMode);
    }
}

void MainMenuManager::OnNameInputFieldChange(const std::string& text) {
    core::GameSessionState::localPlayerName = text;
    core::LocalSaveStorage::SavePlayerName(text);
}

void MainMenuManager::SetRandomName() {
    const std::string name = core::RandomNameGenerator::GetRandomName();
    if (playerNameInputField) {
        playerNameInputField->SetText(name);
    } else {
        OnNameInputFieldChange(name);
    }
    if (createGameUI) {
        createGameUI->SetDefaultGameName();
    }
}

void MainMenuManager::OpenSettings() {
    if (mainButtons) {
        mainButtons->SetActive(false);
    }
    if (settings) {
        settings->SetActive(true);
    }
}

void MainMenuManager::CloseSettings() {
    if (settings) {
        settings->SetActive(false);
    }
    if (mainButtons) {
        mainButtons->SetActive(true);
    }
}

void MainMenuManager::QuitGame() {
    engine::Application::Quit();
}

void MainMenuManager::OpenSteamLink() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().links.desktopStore);
}

void MainMenuManager::OpenGooglePlay() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().links.phoneStore);
}

void MainMenuManager::OpenDiscordLink() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().links.community);
}

void MainMenuManager::OpenSteamSupportLink() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().links.support);
}

void MainMenuManager::OpenSteamNewsLink() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().links.news);
}

void MainMenuManager::OpenOtherGameLink() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().links.otherGame);
}

} // namespace ui
