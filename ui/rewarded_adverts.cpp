/*
 * Runs the rewarded advert from start-up to reward request, and supplies a local advert service to
 * run it against. AdsInitializer starts the service and then calls the button's LoadAd; a finished
 * load enables the button, a click shows the advert, and a completed show asks the server for the
 * reward and loads again. LocalAdvertProvider queues its answers and counts down loads and the
 * running advert in Update, so its callbacks arrive there or from the close button. The button's
 * and initialiser's listeners hold handles, so an answer that comes after the component is gone
 * does nothing.
 */
#include "ui/rewarded_adverts.h"

#include "core/platform_services.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "server_client/account_traffic.h"
#include "server_client/network_manager.h"
#include "ui/menu_widgets.h"

#include <cmath>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

// Above the menus and the popups: an advert covers everything while it plays.
constexpr int kAdvertSortOrder = 1100;

} // namespace

// Needs showAdButton and androidAdUnitId to be set before it runs, since the unit is copied and
// the click listener attached here. The button starts disabled and waits for OnAdLoaded.
void RewardedAdsButton::Awake() {
    adUnitId_ = androidAdUnitId;
    if (showAdButton) {
        Handle<RewardedAdsButton> self(this);
        showAdButton->onClick.AddListener([self] {
            if (self) {
                self->ShowAd();
            }
        });
    }
    SetInteractable(false);
}

void RewardedAdsButton::OnDestroy() {
    if (showAdButton) {
        // Drops every listener on the button, including those that other code may have added.
        showAdButton->onClick.RemoveAllListeners();
    }
}

void RewardedAdsButton::SetInteractable(bool interactable) {
    if (showAdButton) {
        showAdButton->interactable = interactable;
    }
}

void RewardedAdsButton::LoadAd() {
    engine::Log::Info("Loading Ad: " + adUnitId_);
    auto* service = core::GameServices<core::IAdvertService>::Get();
    if (service == nullptr) {
        engine::Log::Warning("No advert service to load " + adUnitId_);
        return;
    }
    Handle<RewardedAdsButton> self(this);
    service->Load(adUnitId_,
                  {[self](const std::string& unit) {
                       if (self) {
                           self->OnAdLoaded(unit);
                       }
                   },
                   [self](const std::string& unit, const std::string& kind, const std::string& message) {
                       if (self) {
                           self->OnAdFailedToLoad(unit, kind, message);
                       }
                   }});
}

void RewardedAdsButton::OnAdLoaded(const std::string& unit) {
    engine::Log::Info("Ad Loaded: " + unit);
    // An answer for another unit must not enable this button, because ShowAd asks for adUnitId_.
    if (unit == adUnitId_) {
        SetInteractable(true);
    }
}

void RewardedAdsButton::ShowAd() {
    // Disabled before the service is asked, so a second click can't request the same advert again.
    // OnAdLoaded is what enables it.
    SetInteractable(false);
    auto* service = core::GameServices<core::IAdvertService>::Get();
    if (service == nullptr) {
        engine::Log::Warning("No advert service to show " + adUnitId_);
        return;
    }
    Handle<RewardedAdsButton> self(this);
    core::AdvertShowListener listener;
    listener.completed = [self](const std::string& unit, core::AdvertShowCompletionState state) {
        if (self) {
            self->OnShowComplete(unit, state);
        }
    };
    listener.failed = [self](const std::string& unit, const std::string& kind, const std::string& message) {
        if (self) {
            self->OnShowFailure(unit, kind, message);
        }
    };
    service->Show(adUnitId_, std::move(listener));
}

void RewardedAdsButton::OnShowComplete(const std::string& unit, core::AdvertShowCompletionState state) {
    // An advert that was closed early arrives as SKIPPED and stops here, without a reward request.
    if (unit != adUnitId_ || state != core::AdvertShowCompletionState::COMPLETED) {
        return;
    }
    engine::Log::Info("Rewarded advert completed");
    // The catch keeps an exception from the request from skipping the LoadAd below, so the next
    // advert is still fetched.
    try {
        // Sent once the server connection is whole again, so a watched advert is never lost.
        server_client::NetworkManager::DoActionWhenConnectionToServer(
            [] { server_client::AccountRequestsSender::RewardVideoCompleted(); });
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Couldn't ask for the advert's reward: ") + e.what());
    }
    LoadAd();
}

void RewardedAdsButton::OnAdFailedToLoad(const std::string& unit, const std::string& errorKind,
                                         const std::string& message) {
    engine::Log::Error("Error loading Ad Unit " + unit + ": " + errorKind + " - " + message);
}

void RewardedAdsButton::OnShowFailure(const std::string& unit, const std::string& errorKind,
                                      const std::string& message) {
    engine::Log::Error("Error showing Ad Unit " + unit + ": " + errorKind + " - " + message);
}

void AdsInitializer::Awake() {
    InitializeAds();
}

void AdsInitializer::InitializeAds() {
    auto* service = core::GameServices<core::IAdvertService>::Get();
    if (service == nullptr) {
        engine::Log::Info("No advert service on this build: no rewarded adverts");
        return;
    }
    // A service that is already running gets no second Initialize; the flow goes straight on to
    // loading the button's advert.
    if (service->IsInitialized()) {
        OnInitializationComplete();
        return;
    }
    // No phone build of this program runs on an iPhone.
    gameId_ = androidGameId;
    Handle<AdsInitializer> self(this);
    service->Initialize(gameId_, testMode,
                        {[self] {
                             if (self) {
                                 self->OnInitializationComplete();
                             }
                         },
                         [self](const std::string& kind, const std::string& message) {
                             if (self) {
                                 self->OnInitializationFailed(kind, message);
                             }
                         }});
}

void AdsInitializer::OnInitializationComplete() {
    engine::Log::Info("Advert service initialization complete.");
    if (rewardedAdsButton) {
        rewardedAdsButton->LoadAd();
    }
}

void AdsInitializer::OnInitializationFailed(const std::string& errorKind, const std::string& message) {
    engine::Log::Error("Advert service initialization failed: " + errorKind + " - " + message);
}

void LocalAdvertProvider::Awake() {
    Handle<LocalAdvertProvider> self(this);
    // The predicate asks a handle instead of using the raw pointer, so it can still answer, with
    // false, once this component is gone.
    registration_ = std::make_unique<core::ScopedGameService<core::IAdvertService>>(
        this, [self] { return static_cast<bool>(self); });
}

void LocalAdvertProvider::OnDestroy() {
    // Withdrawn first, so the provider is no longer offered as the advert service while its panel
    // is taken down.
    registration_.reset();
    if (panel_) {
        engine::Object::Destroy(panel_.Get());
    }
}

void LocalAdvertProvider::Initialize(const std::string& /*gameId*/, bool testMode,
                                     core::AdvertInitializationListener listener) {
    if (!testMode) {
        // Both outcomes are queued with a copy of the listener, which has to outlive this call
        // until Update runs it.
        answers_.push_back([listener] {
            if (listener.failed) {
                listener.failed("INTERNAL_ERROR", kNotAvailable);
            }
        });
        return;
    }
    answers_.push_back([this, listener] {
        // Set before the listener is told, because AdsInitializer answers by loading at once, and
        // Load refuses while this is false. It is set when the answer runs, so a Load made right
        // after Initialize is still refused.
        initialized_ = true;
        if (listener.complete) {
            listener.complete();
        }
    });
}

void LocalAdvertProvider::Load(const std::string& unit, core::AdvertLoadListener listener) {
    if (!initialized_) {
        answers_.push_back([unit, listener] {
            if (listener.failed) {
                listener.failed(unit, "NOT_INITIALIZED", "the advert service is not initialised");
            }
        });
        return;
    }
    // The load finishes when Update has counted loadDelay down to zero or below.
    loads_.push_back({unit, loadDelay, std::move(listener)});
}

void LocalAdvertProvider::Show(const std::string& unit, core::AdvertShowListener listener) {
    const char* refusal = nullptr;
    // Checked first, so a request made during an advert gets this reason even if its unit is
    // loaded. The reasons are string literals, so the queued answer can keep the bare pointer.
    if (IsShowing()) {
        refusal = "another advert is showing";
    } else if (loaded_.count(unit) == 0) {
        refusal = "no advert is loaded for this unit";
    }
    if (refusal != nullptr) {
        answers_.push_back([unit, listener, refusal] {
            if (listener.failed) {
                listener.failed(unit, "NOT_READY", refusal);
            }
        });
        return;
    }
    // One load pays for one show: the unit must be loaded again before it can be shown again.
    loaded_.erase(unit);
    showingUnit_ = unit;
    showListener_ = std::move(listener);
    remaining_ = advertLength;
    BuildPanel();
    ShowCountdown();
    if (showListener_.started) {
        // The callback is copied instead of read later from showListener_, because CloseAdvert may
        // empty that member before the next Update runs the answer.
        answers_.push_back([started = showListener_.started, unit] { started(unit); });
    }
}

void LocalAdvertProvider::Update() {
    // Answers asked for during this pass wait for the next frame.
    std::vector<std::function<void()>> answers;
    answers.swap(answers_);
    for (auto& answer : answers) {
        answer();
    }
    // Unscaled time keeps loads and adverts running while the game's time scale is zero.
    const float delta = engine::Time::unscaledDeltaTime();
    for (std::size_t i = 0; i < loads_.size();) {
        loads_[i].remaining -= delta;
        if (loads_[i].remaining > 0.0f) {
            ++i;
            continue;
        }
        // Taken out of the list before its listener runs, since that listener may call Load and
        // make the vector grow. The index stays put because the next entry has moved into this
        // place: after erasing entry 0 of 2, the old entry 1 is read at 0.
        PendingLoad done = std::move(loads_[i]);
        loads_.erase(loads_.begin() + static_cast<std::ptrdiff_t>(i));
        loaded_.insert(done.unit);
        if (done.listener.loaded) {
            done.listener.loaded(done.unit);
        }
    }
    // Asked after the answers and load listeners have run, as they may have started or closed an
    // advert in this same pass.
    if (IsShowing()) {
        remaining_ -= delta;
        if (remaining_ <= 0.0f) {
            EndShow(core::AdvertShowCompletionState::COMPLETED);
        } else {
            ShowCountdown();
        }
    }
}

void LocalAdvertProvider::CloseAdvert() {
    if (IsShowing()) {
        EndShow(core::AdvertShowCompletionState::SKIPPED);
    }
}

// Must be called with an advert showing. Panel, listener and unit are all cleared before the
// completion callback, so the callback finds the provider idle and may load or show again;
// RewardedAdsButton does call Load from it.
void LocalAdvertProvider::EndShow(core::AdvertShowCompletionState state) {
    engine::Object::Destroy(panel_.Get());
    // IsShowing reads this handle, so resetting it ends the show at once, whenever the panel
    // object itself is destroyed.
    panel_.Reset();
    countdownText_.Reset();
    core::AdvertShowListener listener = std::move(showListener_);
    showListener_ = {};
    const std::string unit = std::move(showingUnit_);
    showingUnit_.clear();
    if (listener.completed) {
        listener.completed(unit, state);
    }
}

void LocalAdvertProvider::ShowCountdown() {
    if (countdownText_) {
        if (auto* localized = countdownText_->gameObject()->GetComponent<LocalizedText>()) {
            // Rounded up so the last second reads 1: 4.2 seconds left shows 5 and 0.3 shows 1.
            // Update ends the advert at zero instead of calling this.
            localized->SetTerm("Adverts.Test.Countdown",
                               {std::to_string(static_cast<int>(std::ceil(remaining_)))});
        }
    }
}

void LocalAdvertProvider::BuildPanel() {
    GameObject* panel = GameObject::Create("TestAdvert", gameObject());
    // The panel gets a canvas of its own so that it can carry a sort order apart from the menus
    // around it.
    panel->AddComponent<engine::Canvas>()->sortOrder = kAdvertSortOrder;
    GameObject* backdrop = w::Fill("Backdrop", panel);
    w::Background(backdrop, {0, 0, 0, 0.85f}, "UI/WhitePixel");
    GameObject* box = w::Place("Advert", panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {520, 300});
    w::Background(box, MenuStyle::Panel);
    w::Label(w::Place("Title", box, {0.5f, 1}, {0.5f, 1}, {480, 60}, {0, -20}), "Adverts.Test.Title", true,
             MenuStyle::TitleSize);
    w::Label(w::Place("Body", box, {0.5f, 0.5f}, {0.5f, 0.5f}, {480, 60}, {0, 10}), "Adverts.Test.Body", true,
             MenuStyle::FontSize);
    countdownText_ =
        Handle<engine::Text>(w::Label(w::Place("Countdown", box, {0.5f, 0}, {0.5f, 0}, {300, 44}, {0, 70}),
                                      "Adverts.Test.Countdown", true, MenuStyle::FontSize));
    engine::Button* close =
        w::MakeButton(w::Place("Close", box, {1, 1}, {1, 1}, {44, 44}, {-8, -8}), "Adverts.Test.Close");
    Handle<LocalAdvertProvider> self(this);
    close->onClick.AddListener([self] {
        if (self) {
            self->CloseAdvert();
        }
    });
    // From here on IsShowing is true. Show refuses requests while it is, so a second panel isn't
    // built over this one.
    panel_ = Handle<GameObject>(panel);
}

// Builds the button and its initialiser on one row object. The fields are filled after
// AddComponent, and both Awake methods read them, so they have to be in place by the time Awake
// runs.
GameObject* BuildRewardedAdvertButton(GameObject* parent, float width) {
    const core::PlatformServicesConfig config = core::PlatformServicesConfig::Load();
    GameObject* row = w::Row("RewardedAdvert", parent, MenuStyle::RowHeight, width);
    engine::Button* button = w::MakeButton(row, "Adverts.Watch", MenuStyle::PlayColor);
    auto* ads = row->AddComponent<RewardedAdsButton>();
    ads->showAdButton = Handle<engine::Button>(button);
    ads->androidAdUnitId = config.androidAdUnitId;
    ads->iOSAdUnitId = config.iOSAdUnitId;
    auto* initializer = row->AddComponent<AdsInitializer>();
    initializer->androidGameId = config.androidGameId;
    initializer->iOSGameId = config.iOSGameId;
    initializer->testMode = config.testMode;
    // This link lets the initialiser start the first load; without it the service would start but
    // the button would stay disabled.
    initializer->rewardedAdsButton = Handle<RewardedAdsButton>(ads);
    return row;
}

} // namespace ui
