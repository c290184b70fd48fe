/*
 * Reads the platform services' configuration and runs the social login, the microphone permission
 * and the store friends on top of it. At wake-up the login manager takes a preset SDK or builds
 * the local test one if the configuration picks it, starts it, and only then registers itself as a
 * service. A login then goes through the SDK and comes back by callback, and the token is read
 * from the SDK, not from the result. The permission platform is one pointer shared by the whole
 * process.
 */
#include "core/platform_services.h"

#include "core/data_asset_json.h"
#include "engine/base/log.h"

namespace core {

namespace {

constexpr const char* kConfigAsset = "Data/PlatformServices";

// Exact, case-sensitive match: "Local" is refused where "local" is allowed. Nothing is returned
// after the loop, so Refuse has to leave by throwing.
std::string OneOf(const nlohmann::json& value, std::string_view what,
                  std::initializer_list<const char*> allowed) {
    std::string text = DataAssetJson::ToString(value, what);
    for (const char* choice : allowed) {
        if (text == choice) {
            return text;
        }
    }
    DataAssetJson::Refuse(what, value);
}

// The desktop: every permission is the program's already.
class DesktopPermissions : public IPermissionPlatform {
public:
    bool HasPermission(const std::string& /*permission*/) const override { return true; }
    // Request calls this only after HasPermission said no, which the desktop never does.
    void RequestPermission(const std::string& /*permission*/) override {}
};

DesktopPermissions desktopPermissions;
// Never null, so Request can use it unchecked; SetPlatform keeps it that way.
IPermissionPlatform* permissionPlatform = &desktopPermissions;

} // namespace

PlatformServicesConfig PlatformServicesConfig::FromJson(std::string_view text) {
    const nlohmann::json json = DataAssetJson::ParseObject(text);
    PlatformServicesConfig config;
    // An absent key leaves `out` alone, so the member keeps its default: without "androidAdUnitId"
    // it stays "Rewarded_Android".
    auto textOf = [&](const char* key, std::string& out) {
        if (auto it = json.find(key); it != json.end()) {
            out = DataAssetJson::ToString(*it, key);
        }
    };
    if (auto it = json.find("advertProvider"); it != json.end()) {
        config.advertProvider = OneOf(*it, "advertProvider", {kLocalAdverts, "none"});
    }
    if (auto it = json.find("testMode"); it != json.end()) {
        config.testMode = DataAssetJson::ToBool(*it, "testMode");
    }
    textOf("androidGameId", config.androidGameId);
    textOf("iOSGameId", config.iOSGameId);
    textOf("androidAdUnitId", config.androidAdUnitId);
    textOf("iOSAdUnitId", config.iOSAdUnitId);
    if (auto it = json.find("loginProvider"); it != json.end()) {
        config.loginProvider = OneOf(*it, "loginProvider", {"none", kLocalTestLogin});
    }
    return config;
}

PlatformServicesConfig PlatformServicesConfig::Load() {
    const auto text = DataAssetJson::LoadText(kConfigAsset);
    if (!text) {
        return {};
    }
    // FromJson fills a local object, so one refused member discards the whole file: a good
    // "testMode" is lost too when "loginProvider" is refused, and the caller gets pure defaults,
    // never a mix.
    try {
        return FromJson(*text);
    } catch (const std::exception& e) {
        DataAssetJson::LogFailure(kConfigAsset, e.what());
        return {};
    }
}

void MicrophonePermission::Request(const std::string& permission) {
    if (!permissionPlatform->HasPermission(permission)) {
        permissionPlatform->RequestPermission(kRecordAudio);
    }
}

// Only the pointer is kept, so a platform put in place must outlive its use here, or be replaced
// by passing null before it is destroyed.
void MicrophonePermission::SetPlatform(IPermissionPlatform* platform) {
    permissionPlatform = platform != nullptr ? platform : &desktopPermissions;
}

void LocalTestLoginSdk::Init(std::function<void()> initComplete,
                             std::function<void(bool shown)> /*hideGame*/) {
    // Set before the callback, which runs inside this call and may ask IsInitialized, as
    // FacebookManager's does for its log line.
    initialized_ = true;
    if (initComplete) {
        initComplete();
    }
}

void LocalTestLoginSdk::LogInWithReadPermissions(const std::vector<std::string>& /*permissions*/,
                                                 LoginCallback done) {
    // Set before `done`, which runs before this function returns: FacebookManager reads
    // CurrentAccessToken inside it and would otherwise get none.
    loggedIn_ = true;
    if (done) {
        done(LoginResult{"", false, R"({"access_token":"local"})"});
    }
}

std::optional<std::string> LocalTestLoginSdk::CurrentAccessToken() const {
    if (!loggedIn_) {
        return std::nullopt;
    }
    return std::string(kTestToken);
}

void FacebookManager::Awake() {
    // An instance that is not the registered singleton stops here, without an SDK or a service
    // registration.
    if (!IsRegisteredInstance()) {
        return;
    }
    // An SDK set before waking skips the configuration altogether.
    if (!sdk) {
        // This build carries no phone login SDK: off phones (and on them) the manager removes itself,
        // unless the configuration picks the local test login.
        if (PlatformServicesConfig::Load().loginProvider != PlatformServicesConfig::kLocalTestLogin) {
            engine::Object::Destroy(this);
            // Returning here keeps a manager that is being removed from ever registering the login
            // service.
            return;
        }
        sdk = std::make_shared<LocalTestLoginSdk>();
    }
    // The SDK may keep the callback it is given; a shared pointer captured in it would then make
    // the SDK own itself and never be freed.
    std::weak_ptr<ISocialLoginSdk> weak = sdk;
    sdk->Init(
        [weak] {
            if (auto s = weak.lock()) {
                engine::Log::Info("OnInitCompleteCalled IsLoggedIn='" +
                                  std::string(s->IsLoggedIn() ? "True" : "False") + "' IsInitialized='" +
                                  std::string(s->IsInitialized() ? "True" : "False") + "'");
            }
        },
        [](bool shown) { engine::Log::Info(std::string("Is game shown: ") + (shown ? "True" : "False")); });
    sdk->DisableAutoLogAppEvents();
    engine::Handle<FacebookManager> self(this);
    // Registered last, so whoever finds the service finds an SDK whose Init has been called. The
    // lambda reports through the handle whether the manager still exists.
    registration_ = std::make_unique<ScopedGameService<ISocialLoginService>>(
        this, [self] { return static_cast<bool>(self); });
}

void FacebookManager::OnDestroy() {
    // Ends the registration now rather than when the object's memory is released; does nothing if
    // Awake returned early.
    registration_.reset();
}

void FacebookManager::Login(std::function<void(const std::optional<std::string>& token)> done) {
    // Without an SDK the caller is still answered, at once and with no token.
    if (!sdk) {
        if (done) {
            done(std::nullopt);
        }
        return;
    }
    engine::Handle<FacebookManager> self(this);
    sdk->LogInWithReadPermissions({},
                                  [self, done](const std::optional<ISocialLoginSdk::LoginResult>& result) {
                                      // The answer may come after the manager is destroyed, so the
                                      // handle is tested before the member call; the caller then
                                      // still hears, with no token.
                                      if (self) {
                                          self->OnLoginResult(result, done);
                                      } else if (done) {
                                          done(std::nullopt);
                                      }
                                  });
}

// The branches only choose the log line, an error taking precedence over a cancellation. What the
// caller gets depends on whether a result exists and what token the SDK holds: an SDK still
// holding an earlier token hands that one over even after a cancelled attempt.
void FacebookManager::OnLoginResult(
    const std::optional<ISocialLoginSdk::LoginResult>& result,
    const std::function<void(const std::optional<std::string>& token)>& done) {
    if (!result) {
        engine::Log::Info("result is null");
    } else if (!result->error.empty()) {
        engine::Log::Info("Error Response:\n" + result->error);
    } else if (result->cancelled) {
        engine::Log::Info("Cancelled Response:\n" + result->rawResult);
    } else if (result->rawResult.empty()) {
        engine::Log::Info("Empty Response");
    } else {
        engine::Log::Info("Success Response:");
    }
    // The caller (the account panel, when it exists) hears of every attempt once: with the token the
    // SDK now holds, or with none, so a cancelled login never leaves its toggle locked.
    if (done) {
        done(result ? GetToken() : std::nullopt);
    }
}

void FacebookManager::Logout() {
    if (sdk) {
        sdk->LogOut();
    }
}

bool FacebookManager::IsLoggedIn() const {
    return sdk && sdk->IsLoggedIn();
}

std::optional<std::string> FacebookManager::GetToken() const {
    return sdk ? sdk->CurrentAccessToken() : std::nullopt;
}

bool FriendsHelper::IsFriend(std::uint64_t /*platformUserId*/) {
    return false;
}

void FriendsHelper::OpenAddFriendOverlay(std::uint64_t platformUserId) {
    engine::Log::Warning("The store's add-friend overlay is not available in this build (user " +
                         std::to_string(platformUserId) + ")");
}

// Same pattern as the login manager: only the registered instance offers the service, from here
// until OnDestroy resets the registration.
void SteamManager::Awake() {
    if (!IsRegisteredInstance()) {
        return;
    }
    engine::Handle<SteamManager> self(this);
    registration_ = std::make_unique<ScopedGameService<IStoreFriendsService>>(
        this, [self] { return static_cast<bool>(self); });
}

void SteamManager::OnDestroy() {
    registration_.reset();
}

} // namespace core
