#pragma once

#include "core/advert_service.h"
#include "core/game_services.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Text;
} // namespace engine

namespace ui {

// The button that plays a rewarded advert. It is interactive only while an advert of its unit is
// loaded; one watched to the end asks the server for the reward (once connected: the request is
// never lost to a disconnection) and loads the next one. The reward itself is the server's.
class RewardedAdsButton : public engine::Component {
public:
    engine::Handle<engine::Button> showAdButton;
    std::string androidAdUnitId = "Rewarded_Android";
    std::string iOSAdUnitId = "Rewarded_iOS";

    void Awake() override;
    void OnDestroy() override;

    void LoadAd();
    void ShowAd();
    void OnAdLoaded(const std::string& unit);
    void OnShowComplete(const std::string& unit, core::AdvertShowCompletionState state);
    void OnAdFailedToLoad(const std::string& unit, const std::string& errorKind, const std::string& message);
    void OnShowFailure(const std::string& unit, const std::string& errorKind, const std::string& message);

    const std::string& adUnitId() const { return adUnitId_; }

private:
    void SetInteractable(bool interactable);

    std::string adUnitId_;
};

// Starts the advert service and hands over to the button once it is ready.
class AdsInitializer : public engine::Component {
public:
    std::string androidGameId;
    std::string iOSGameId;
    bool testMode = true;
    engine::Handle<RewardedAdsButton> rewardedAdsButton;

    void Awake() override;
    void InitializeAds();
    void OnInitializationComplete();
    void OnInitializationFailed(const std::string& errorKind, const std::string& message);

    const std::string& gameId() const { return gameId_; }

private:
    std::string gameId_;
};

// The advert service of this build: a local stand-in that reaches no advert network. In test mode it
// initialises, loads after `loadDelay` seconds of real time and shows a placeholder advert over
// everything, with a countdown of `advertLength` seconds and a close button: closed early the advert
// is SKIPPED, watched to the end COMPLETED. With test mode off its initialisation fails, since real
// adverts are not available. Registers core::IAdvertService while it lives; answers come from its
// Update, never from inside the call that asked.
class LocalAdvertProvider : public engine::Component, public core::IAdvertService {
public:
    static constexpr const char* kNotAvailable = "real adverts are not available in this build";

    float loadDelay = 1.0f;
    float advertLength = 5.0f;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    bool IsInitialized() const override { return initialized_; }
    void Initialize(const std::string& gameId, bool testMode,
                    core::AdvertInitializationListener listener) override;
    void Load(const std::string& unit, core::AdvertLoadListener listener) override;
    void Show(const std::string& unit, core::AdvertShowListener listener) override;

    // The placeholder's close button.
    void CloseAdvert();
    bool IsShowing() const { return static_cast<bool>(panel_); }
    // The placeholder advert while it shows (its countdown text and close button are children).
    engine::GameObject* panel() const { return panel_.Get(); }

private:
    struct PendingLoad {
        std::string unit;
        float remaining = 0.0f;
        core::AdvertLoadListener listener;
    };
    void BuildPanel();
    void EndShow(core::AdvertShowCompletionState state);
    void ShowCountdown();

    std::unique_ptr<core::ScopedGameService<core::IAdvertService>> registration_;
    bool initialized_ = false;
    std::vector<std::function<void()>> answers_;
    std::vector<PendingLoad> loads_;
    std::set<std::string> loaded_;
    std::string showingUnit_;
    core::AdvertShowListener showListener_;
    float remaining_ = 0.0f;
    engine::Handle<engine::GameObject> panel_;
    engine::Handle<engine::Text> countdownText_;
};

// The inventory's advert row: the button with its initialiser, from the platform configuration.
engine::GameObject* BuildRewardedAdvertButton(engine::GameObject* parent, float width);

} // namespace ui
