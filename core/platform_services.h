#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/game_services.h"
#include "core/social_services.h"
#include "engine/world/singleton.h"

// The outside services that exist only on phones or in a desktop store (the social login, the store's
// friends, the phone's microphone permission), each behind a small interface with the implementation
// this desktop build has, chosen by data/PlatformServices.json. Nothing here reaches the network.
namespace core {

// Which stand-in each outside service uses. Read from "Data/PlatformServices"; a missing or bad file
// gives these defaults (no social login, the local advert in test mode).
struct PlatformServicesConfig {
    static constexpr const char* kLocalAdverts = "local";
    static constexpr const char* kLocalTestLogin = "localTest";

    std::string advertProvider = kLocalAdverts; // "local" or "none"
    bool testMode = true;
    std::string androidGameId;
    std::string iOSGameId;
    std::string androidAdUnitId = "Rewarded_Android";
    std::string iOSAdUnitId = "Rewarded_iOS";
    std::string loginProvider = "none"; // "none" or "localTest"

    // Throws ItemDataError naming the refused member.
    static PlatformServicesConfig FromJson(std::string_view text);
    // The shipped configuration; a file that cannot be read is logged and gives the defaults.
    static PlatformServicesConfig Load();
};

// The phone's runtime permissions as the platform reports them.
class IPermissionPlatform {
public:
    virtual ~IPermissionPlatform() = default;
    virtual bool HasPermission(const std::string& permission) const = 0;
    virtual void RequestPermission(const std::string& permission) = 0;
};

// Asks for the microphone when the platform says the given permission is missing. On this desktop
// build every permission is granted, so nothing is ever asked (whether a microphone exists is the
// capture device's answer). Tests put a platform of their own in place.
class MicrophonePermission {
public:
    static constexpr const char* kRecordAudio = "android.permission.RECORD_AUDIO";

    static void Request(const std::string& permission);
    // The platform Request asks; null puts the desktop one back. Not owned.
    static void SetPlatform(IPermissionPlatform* platform);
};

// The social-login SDK: what FacebookManager needs of it.
class ISocialLoginSdk {
public:
    struct LoginResult {
        std::string error; // empty: no error
        bool cancelled = false;
        std::string rawResult;
    };
    // No result at all arrives as nullopt.
    using LoginCallback = std::function<void(const std::optional<LoginResult>& result)>;

    virtual ~ISocialLoginSdk() = default;
    virtual void Init(std::function<void()> initComplete, std::function<void(bool shown)> hideGame) = 0;
    virtual bool IsInitialized() const = 0;
    virtual bool IsLoggedIn() const = 0;
    virtual void DisableAutoLogAppEvents() = 0;
    virtual void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                          LoginCallback done) = 0;
    virtual void LogOut() = 0;
    // The current access token's text; none when not logged in.
    virtual std::optional<std::string> CurrentAccessToken() const = 0;
};

// A login that never leaves the machine: every login succeeds at once with a fixed test token, which
// only a test server accepts. Used to try the account link flow on a desktop.
class LocalTestLoginSdk : public ISocialLoginSdk {
public:
    static constexpr const char* kTestToken = "local-test-login-token";

    void Init(std::function<void()> initComplete, std::function<void(bool shown)> hideGame) override;
    bool IsInitialized() const override { return initialized_; }
    bool IsLoggedIn() const override { return loggedIn_; }
    void DisableAutoLogAppEvents() override {}
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) override;
    void LogOut() override { loggedIn_ = false; }
    std::optional<std::string> CurrentAccessToken() const override;

private:
    bool initialized_ = false;
    bool loggedIn_ = false;
};

// The social login. On a desktop it removes itself unless the configuration picks the local test
// login; callers test its presence (it registers ISocialLoginService while it lives). Every login
// ends in exactly one call of the caller's callback, with the SDK's token or none (a cancelled or
// failed login included), so the account panel never waits for ever.
class FacebookManager : public engine::Singleton<FacebookManager>, public ISocialLoginService {
public:
    // Set before the component wakes (tests); otherwise the configuration decides.
    std::shared_ptr<ISocialLoginSdk> sdk;

    void Awake() override;
    void OnDestroy() override;

    void Login(std::function<void(const std::optional<std::string>& token)> done) override;
    void Logout() override;
    bool IsLoggedIn() const override;
    std::optional<std::string> AccessToken() const override { return GetToken(); }
    std::optional<std::string> GetToken() const;

    void OnLoginResult(const std::optional<ISocialLoginSdk::LoginResult>& result,
                       const std::function<void(const std::optional<std::string>& token)>& done);

private:
    std::unique_ptr<ScopedGameService<ISocialLoginService>> registration_;
};

// The desktop store's friends. This build has no store client: nobody is a friend yet and the
// add-friend page cannot open (logged).
class FriendsHelper {
public:
    static bool IsFriend(std::uint64_t platformUserId);
    static void OpenAddFriendOverlay(std::uint64_t platformUserId);
};

// The store platform's managers: registered singletons without state of their own. SteamManager also
// offers FriendsHelper to the lobby list while it lives (the desktop store platform's friends).
class SteamManager : public engine::Singleton<SteamManager>, public IStoreFriendsService {
public:
    void Awake() override;
    void OnDestroy() override;
    bool IsFriend(std::uint64_t platformUserId) const override {
        return FriendsHelper::IsFriend(platformUserId);
    }
    void OpenAddFriendOverlay(std::uint64_t platformUserId) override {
        FriendsHelper::OpenAddFriendOverlay(platformUserId);
    }

private:
    std::unique_ptr<ScopedGameService<IStoreFriendsService>> registration_;
};

class SteamInventoryManager : public engine::Singleton<SteamInventoryManager> {};

} // namespace core
