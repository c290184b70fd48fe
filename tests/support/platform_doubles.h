#pragma once

// Test doubles of the outside services of core/platform_services.h and core/advert_service.h: each
// records what the program asked of it and answers when the test says so.

#include "core/advert_service.h"
#include "core/platform_services.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// A phone that has not granted the permission yet: it records every request and grants nothing.
class NotGrantedPermissions : public core::IPermissionPlatform {
public:
    bool HasPermission(const std::string& permission) const override {
        asked.push_back(permission);
        return false;
    }
    void RequestPermission(const std::string& permission) override { requested.push_back(permission); }

    mutable std::vector<std::string> asked;
    std::vector<std::string> requested;
};

// Puts a permission platform in place for a scope.
class ScopedPermissionPlatform {
public:
    explicit ScopedPermissionPlatform(core::IPermissionPlatform* platform) {
        core::MicrophonePermission::SetPlatform(platform);
    }
    ~ScopedPermissionPlatform() { core::MicrophonePermission::SetPlatform(nullptr); }
    ScopedPermissionPlatform(const ScopedPermissionPlatform&) = delete;
    ScopedPermissionPlatform& operator=(const ScopedPermissionPlatform&) = delete;
};

// A login SDK whose login answers with `nextResult` (none: no result at all) and, on success, holds
// `token`.
class ScriptedLoginSdk : public core::ISocialLoginSdk {
public:
    std::optional<LoginResult> nextResult;
    std::optional<std::string> tokenAfterLogin;
    bool initialized = false;
    bool loggedIn = false;
    bool autoLogDisabled = false;
    int logins = 0;
    int logouts = 0;

    void Init(std::function<void()> initComplete, std::function<void(bool shown)> hideGame) override {
        initialized = true;
        onHideGame = std::move(hideGame);
        if (initComplete) {
            initComplete();
        }
    }
    bool IsInitialized() const override { return initialized; }
    bool IsLoggedIn() const override { return loggedIn; }
    void DisableAutoLogAppEvents() override { autoLogDisabled = true; }
    void LogInWithReadPermissions(const std::vector<std::string>& permissions, LoginCallback done) override {
        ++logins;
        askedPermissions = permissions;
        if (tokenAfterLogin) {
            token = tokenAfterLogin;
            loggedIn = true;
        }
        done(nextResult);
    }
    void LogOut() override {
        ++logouts;
        loggedIn = false;
        token.reset();
    }
    std::optional<std::string> CurrentAccessToken() const override { return token; }

    std::optional<std::string> token;
    std::vector<std::string> askedPermissions;
    std::function<void(bool shown)> onHideGame;
};

// An advert service that records the calls and answers only when the test calls one of its
// answer methods.
class RecordingAdvertService : public core::IAdvertService {
public:
    struct Initialization {
        std::string gameId;
        bool testMode = false;
    };

    bool IsInitialized() const override { return initialized; }
    void Initialize(const std::string& gameId, bool testMode,
                    core::AdvertInitializationListener listener) override {
        initializations.push_back({gameId, testMode});
        initListener = std::move(listener);
    }
    void Load(const std::string& unit, core::AdvertLoadListener listener) override {
        loads.push_back(unit);
        loadListener = std::move(listener);
    }
    void Show(const std::string& unit, core::AdvertShowListener listener) override {
        shows.push_back(unit);
        showListener = std::move(listener);
    }

    void CompleteInitialization() {
        initialized = true;
        initListener.complete();
    }
    void FailInitialization(const std::string& kind, const std::string& message) {
        initListener.failed(kind, message);
    }
    void Loaded(const std::string& unit) { loadListener.loaded(unit); }
    void FailLoad(const std::string& unit, const std::string& kind, const std::string& message) {
        loadListener.failed(unit, kind, message);
    }
    void Completed(const std::string& unit, core::AdvertShowCompletionState state) {
        showListener.completed(unit, state);
    }
    void FailShow(const std::string& unit, const std::string& kind, const std::string& message) {
        showListener.failed(unit, kind, message);
    }

    bool initialized = false;
    std::vector<Initialization> initializations;
    std::vector<std::string> loads;
    std::vector<std::string> shows;
    core::AdvertInitializationListener initListener;
    core::AdvertLoadListener loadListener;
    core::AdvertShowListener showListener;
};

} // namespace test_support
