/*
 * Runs the panels around a match: the role reveal, the change of day and night, the end results
 * and the forced quit. The first two are routines that show themselves, wait in real time, run the
 * caller's continuation and hide one second later. The results panel holds two callbacks and runs
 * one of them, picked by a button or by a 30 second time-out. The forced quit panel registers
 * itself as a service and stays hidden until a reason arrives. Labels and images that are not set
 * are skipped.
 */
#include "match/match_transitions.h"

#include "core/audio_manager.h"
#include "core/localized_messages.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

#include <cmath>
#include <ctime>

namespace match {
namespace {

// Without an audio manager the sound is simply dropped. The delay is handed to the manager, so
// callers do not wait for it.
void PlayUiSound(core::SoundEffect effect, float delay = 0.0f) {
    if (auto* effects = core::AudioEffectsManager::Instance()) {
        effects->PlaySound(effect, delay, core::AudioLayer::UI);
    }
}

void SetText(engine::Text* label, const std::string& text) {
    if (label) {
        label->text = text;
    }
}

void Show(engine::Component* component, bool shown) {
    component->gameObject()->SetActive(shown);
}

// Index into the per-role sprites and colours: 0 for the guard, 1 for the prisoner. Any role other
// than Prisoner counts as guard, so those arrays must keep this order.
std::size_t RoleIndex(core::PlayerRole role) {
    return role == core::PlayerRole::Prisoner ? 1 : 0;
}

// The ban's end in the device's local time, as the date and time are usually written.
std::string LocalDateTimeText(const core::DateTime& when) {
    // Flooring drops the fraction of a second, so the text does not name a later second than the
    // one the ban ends in.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(when.ToTimePoint());
    const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char buffer[64];
    // A four-digit year gives 19 characters, well within the buffer. strftime returns the length
    // written, or 0 when the text does not fit, and the string is built from that length.
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buffer, length);
}

} // namespace

// Guards win when the days run out or the prisoners have left, prisoners when they have all
// escaped or the guards have left. A value outside the four cases falls through to the error log
// and counts as a guard win.
core::PlayerRole WinningRole(core::GameEndReason reason) {
    switch (reason) {
    case core::GameEndReason::DaysPassed:
    case core::GameEndReason::AllPrisonersLeft:
        return core::PlayerRole::Guard;
    case core::GameEndReason::AllEscaped:
    case core::GameEndReason::AllGuardsLeft:
        return core::PlayerRole::Prisoner;
    }
    engine::Log::Error("Missing game end reason");
    return core::PlayerRole::Guard;
}

// Adds the plus sign that to_string leaves out: 12 gives "+12", 0 gives "+0" and -7 gives "-7".
std::string RatingDifferenceText(int difference) {
    return difference >= 0 ? "+" + std::to_string(difference) : std::to_string(difference);
}

// For day 3 of 10 the translated text is followed by " 3/10".
std::string TimeOfDayTransitionText(bool toDay, int day, int days) {
    return core::TranslationManager::GetTranslation(toDay ? "TimeOfDayTransition.Day"
                                                          : "TimeOfDayTransition.Night") +
           " " + std::to_string(day) + "/" + std::to_string(days);
}

// The arguments are taken by value because the routine goes on after the caller has returned; a
// reference could dangle after the first co_await. The panel is up for seven seconds of real time:
// six until the continuation runs and one more in which it no longer holds the pointer.
engine::Routine RoleRevealTransition::RevealRole(core::PlayerRole role,
                                                 std::vector<core::PlayerRoleInfo> roles,
                                                 std::function<void()> continuation) {
    if (showRoleTable) {
        showRoleTable(roles);
    }
    PlayUiSound(core::SoundEffect::RoleReveal);
    PlayUiSound(core::SoundEffect::DisplayText, 1.0f);
    if (backgroundImage) {
        backgroundImage->raycastTarget = true;
    }
    const std::size_t index = RoleIndex(role);
    SetText(roleText, core::LocalizedMessages::GetRoleName(role));
    SetText(roleGoalText, core::TranslationManager::GetTranslation(role == core::PlayerRole::Prisoner
                                                                       ? "RoleReveal.Prisoner.Goal"
                                                                       : "RoleReveal.Guard.Goal"));
    if (roleImage) {
        roleImage->sprite = roleSprites[index];
    }
    if (roleText) {
        roleText->color = textColors[index];
    }
    if (roleBackground) {
        roleBackground->color = backgroundColors[index];
    }
    // The panel and everything on it (the role, its goal, the players' table) hold the pointer while
    // the input is blocked; once the match's controls are handed back the last second only shows, and
    // a click there reaches the heads-up display and the windows below it.
    auto* found = gameObject()->GetComponent<engine::CanvasGroup>();
    // Reuses the group left by an earlier reveal and adds one only the first time. It is kept as a
    // handle because it is used again after the wait, when it may have been destroyed.
    const engine::Handle<engine::CanvasGroup> group(
        found != nullptr ? found : gameObject()->AddComponent<engine::CanvasGroup>());
    group->blocksRaycasts = true;
    Show(this, true);
    co_await engine::WaitRealtime(6.0f);
    // Called while the panel still holds the pointer; the raycast flags are released only after it
    // returns.
    if (continuation) {
        continuation();
    }
    if (backgroundImage) {
        backgroundImage->raycastTarget = false;
    }
    if (group) {
        group->blocksRaycasts = false;
    }
    co_await engine::WaitRealtime(1.0f);
    Show(this, false);
}

void TimeOfDayTransition::Begin(bool toDay, std::uint8_t day, std::function<void()> continuation) {
    // If the previous transition is still waiting, its continuation runs now, because stopping its
    // routine would otherwise lose that call. If it has already run, this does nothing. It must
    // come before the new continuation is stored, which would overwrite the old one.
    RunContinuation();
    StopRoutine(running_);
    continuation_ = std::move(continuation);
    Show(this, true);
    running_ = StartRoutine(DoTransition(toDay, day));
}

// Runs the stored continuation at most once. It is moved out and the member emptied before the
// call, since a moved-from std::function need not be empty, and a continuation that calls Begin
// would otherwise find itself still stored.
void TimeOfDayTransition::RunContinuation() {
    if (auto run = std::move(continuation_)) {
        continuation_ = {};
        run();
    }
}

// The angle is kept as a number beside the rotation because the tween reads it back as its current
// value, and a rotation does not tell how many turns led to it.
void TimeOfDayTransition::SetSunMoonAngle(float degrees) {
    sunMoonAngle_ = degrees;
    if (sunMoonRoot) {
        sunMoonRoot->transform()->SetLocalRotation(engine::Quaternion::Euler(0.0f, 0.0f, degrees));
    }
}

void TimeOfDayTransition::AnimateSunMoon(bool toDay) {
    if (sunMoonRoot == nullptr) {
        return;
    }
    auto* tweens = engine::TweenSystem::Current();
    if (tweens != nullptr) {
        // A tween left from an earlier transition would go on writing the angle alongside the new
        // one.
        tweens->KillTarget(sunMoonRoot->transform());
    }
    const float from = toDay ? DayStartAngle : 0.0f;
    const float to = toDay ? 0.0f : NightEndAngle;
    // The short way round: from 180.1 to 0 that is on to 360; from 0 to 180 forwards.
    float turn = std::fmod(to - from, 360.0f);
    // Brings the turn into the range above -180 up to and including 180. To day, 0 - 180.1 =
    // -180.1 becomes 179.9, so the end is 180.1 + 179.9 = 360. To night, the turn is exactly 180
    // and stays positive.
    if (turn <= -180.0f) {
        turn += 360.0f;
    } else if (turn > 180.0f) {
        turn -= 360.0f;
    }
    SetSunMoonAngle(from);
    // Without a tween system the end angle is set at once, so the panel still shows the right time
    // of day.
    if (tweens == nullptr) {
        SetSunMoonAngle(from + turn);
        return;
    }
    // The callbacks hold a handle, so a tween step after this component is gone does nothing. The
    // tween uses unscaled time to match the real-time waits in DoTransition; with scaled time, a
    // paused game would freeze the turn while the panel still closed on schedule.
    engine::Handle<TimeOfDayTransition> self(this);
    tweens
        ->To(
            sunMoonRoot, sunMoonRoot->transform(), [self] { return self ? self->sunMoonAngle_ : 0.0f; },
            [self](float degrees) {
                if (self) {
                    self->SetSunMoonAngle(degrees);
                }
            },
            from + turn, AnimationSeconds)
        .SetEase(engine::Ease::InOutQuint)
        .SetTime(engine::TweenTime::Unscaled);
}

void TimeOfDayTransition::AnimateBorder(bool toDay) {
    if (timeOfDayBorder == nullptr) {
        return;
    }
    auto* tweens = engine::TweenSystem::Current();
    if (tweens != nullptr) {
        tweens->KillTarget(timeOfDayBorder);
    }
    // From the time that ends to the one that begins, as the sun and moon turn: a panel that says
    // "Night" ends in the night's colour.
    timeOfDayBorder->color = borderColors[toDay ? 0 : 1];
    // Index 0 is the night's colour and index 1 the day's: a change to day starts at 0 and ends at
    // 1, a change to night the reverse.
    const engine::Color end = borderColors[toDay ? 1 : 0];
    if (tweens == nullptr) {
        timeOfDayBorder->color = end;
        return;
    }
    tweens->Color(timeOfDayBorder, end, AnimationSeconds)
        .SetEase(engine::Ease::InOutQuint)
        .SetTime(engine::TweenTime::Unscaled);
}

// Started by Begin, which stops the one before it, so that two of these do not hide and show the
// panel against each other. The continuation runs three seconds in and the panel hides one second
// after that.
engine::Routine TimeOfDayTransition::DoTransition(bool toDay, std::uint8_t day) {
    PlayUiSound(core::SoundEffect::DayTransition, 1.2f);
    if (backgroundImage) {
        backgroundImage->raycastTarget = true;
    }
    SetText(currentDayNumberText,
            TimeOfDayTransitionText(
                toDay, day, static_cast<int>(core::GameSessionState::gameSettings.AmountOfDaysPerGame)));
    AnimateSunMoon(toDay);
    AnimateBorder(toDay);
    Show(this, true);
    co_await engine::WaitRealtime(3.0f);
    // The continuation is taken from the member rather than from a parameter, so that a new Begin
    // can run it early without it running a second time here.
    RunContinuation();
    if (backgroundImage) {
        backgroundImage->raycastTarget = false;
    }
    co_await engine::WaitRealtime(1.0f);
    Show(this, false);
}

void GameEndResultsUI::Awake() {
    // The listeners hold a handle instead of a bare pointer, so a click that reaches them after
    // the panel is destroyed is ignored.
    engine::Handle<GameEndResultsUI> self(this);
    if (toLobbyButton) {
        toLobbyButton->onClick.AddListener([self] {
            if (self) {
                self->PressedToLobby();
            }
        });
    }
    if (toMainMenuButton) {
        toMainMenuButton->onClick.AddListener([self] {
            if (self) {
                self->PressedToMainMenu();
            }
        });
    }
}

void GameEndResultsUI::SetButtonsInteractable(bool interactable) {
    for (engine::Button* button : {toLobbyButton, toMainMenuButton}) {
        if (button) {
            button->interactable = interactable;
        }
    }
}

// Call this once localRankedData holds the rating after the match. The difference and the rank
// display read it directly, and oldRankedData is the caller's copy from before the match.
void GameEndResultsUI::ShowGameResults(core::GameEndReason reason, bool ranked, std::uint8_t escapedPrisoners,
                                       core::PlayerRole localRole,
                                       std::optional<core::RankedData> oldRankedData,
                                       std::function<void()> toLobby, std::function<void()> toMainMenu) {
    // Shown first: its first showing wires the buttons.
    Show(this, true);
    toLobby_ = std::move(toLobby);
    toMainMenu_ = std::move(toMainMenu);
    if (rankDisplayUIParent) {
        rankDisplayUIParent->SetActive(ranked);
    }
    RefreshRankDisplay();
    if (ranked && rankRatingDifferenceText) {
        if (oldRankedData) {
            // Both ratings are converted to int before subtracting, so that a loss comes out
            // negative: 1185 now against 1200 before gives -15, written "-15" in the negative
            // colour.
            const int difference = static_cast<int>(core::GameSessionState::localRankedData.rankRating) -
                                   static_cast<int>(oldRankedData->rankRating);
            rankRatingDifferenceText->text = RatingDifferenceText(difference);
            rankRatingDifferenceText->color =
                difference >= 0 ? rankRatingDifferencePositiveColor : rankRatingDifferenceNegativeColor;
            // The change is shown only if the player already had a rank before this match, that
            // is, had no games left to play for one.
            rankRatingDifferenceText->gameObject()->SetActive(oldRankedData->gamesToGetRank == 0);
        } else {
            engine::Log::Info("oldRankedData is null");
            rankRatingDifferenceText->gameObject()->SetActive(false);
        }
    }
    if (wonRoleImage) {
        engine::RectTransform* rect = engine::RectOf(wonRoleImage->gameObject());
        // Only the height depends on whether the match was ranked; the horizontal position is
        // kept.
        rect->SetAnchoredPosition(
            {rect->anchoredPosition().x, ranked ? roleImageRankedHeight : roleImageNonRankedHeight});
    }
    const core::PlayerRole winner = WinningRole(reason);
    const bool lost = winner != localRole;
    PlayUiSound(lost ? core::SoundEffect::Lose : core::SoundEffect::Win);
    SetText(resultText, core::LocalizedMessages::GetWinnerText(winner).value_or(""));
    SetText(resultExplanationText,
            core::LocalizedMessages::GetGameEndText(reason, escapedPrisoners).value_or(""));
    // Text, background and border colours share this order: 0 for a win, 1 for a loss, seen from
    // the local player.
    const std::size_t index = lost ? 1 : 0;
    if (resultText) {
        resultText->color = resultTextColors[index];
    }
    if (resultBackgroundImage) {
        resultBackgroundImage->color = resultBackgroundColors[index];
    }
    if (resultBorderImage) {
        resultBorderImage->color = resultBorderColors[index];
    }
    if (wonRoleImage) {
        // The picture is that of the winning role, not of the local player: a guard who loses sees
        // the prisoner.
        wonRoleImage->sprite = roleSprites[RoleIndex(winner)];
    }
    SetButtonsInteractable(true);
    // The time-out gets its own copy of the main menu callback, because CoShow clears the members
    // before it calls it.
    routine_ = StartRoutine(CoShow(toMainMenu_));
}

void GameEndResultsUI::RefreshRankDisplay() {
    // The display is built on the first call and reused afterwards, so later calls only update it.
    if (!rankDisplayUI && rankDisplayUIParent != nullptr) {
        // The emblem takes the parent's left; the rating change moves to its right.
        engine::GameObject* area = engine::GameObject::Create("RankDisplayArea", rankDisplayUIParent);
        engine::RectTransform* rect = engine::RectOf(area);
        rect->SetAnchors({0.0f, 0.0f}, {0.72f, 1.0f});
        rect->SetSizeDelta({0.0f, 0.0f});
        rankDisplayUI = engine::Handle<core::RankDisplayUI>(core::BuildRankDisplay(area));
        if (rankRatingDifferenceText) {
            engine::RectTransform* difference = engine::RectOf(rankRatingDifferenceText->gameObject());
            // The emblem's area ends at 0.72 of the parent's width and this text starts at 0.74,
            // which leaves a narrow strip between them.
            difference->SetAnchors({0.74f, 0.0f}, {1.0f, 1.0f});
            difference->SetSizeDelta({0.0f, 0.0f});
            difference->SetAnchoredPosition({0.0f, 0.0f});
        }
    }
    // Shows the ranked data as it is now, after the match's change.
    if (rankDisplayUI) {
        rankDisplayUI->UpdateUI();
    }
}

// The time-out leads to the main menu. Clearing both callbacks first makes a press that still
// arrives return at once in Press. The routine holds the callback as a parameter, so clearing the
// members does not affect it.
engine::Routine GameEndResultsUI::CoShow(std::function<void()> toMainMenu) {
    co_await engine::WaitRealtime(30.0f);
    SetButtonsInteractable(false);
    toLobby_ = {};
    toMainMenu_ = {};
    if (toMainMenu) {
        toMainMenu();
    }
}

void GameEndResultsUI::Press(std::function<void()>& action) {
    // Only the first press acts: both buttons go dead and the time-out stops.
    if (!toLobby_ && !toMainMenu_) {
        return;
    }
    // The action refers to one of the two members cleared below, so it has to be moved out first
    // or there would be nothing left to run. Everything is shut down before the call, so the
    // callback is free to leave or tear down this panel.
    std::function<void()> run = std::move(action);
    toLobby_ = {};
    toMainMenu_ = {};
    SetButtonsInteractable(false);
    StopRoutine(routine_);
    if (run) {
        run();
    }
}

void GameEndResultsUI::PressedToLobby() {
    Press(toLobby_);
}

void GameEndResultsUI::PressedToMainMenu() {
    Press(toMainMenu_);
}

// Gives the translation keys of title and description for a reason, or nothing for a value outside
// the four cases, which ShowPanel reports.
std::optional<std::pair<std::string, std::string>>
ForceQuitGamePanelUI::Keys(server_client::ForceQuitReason reason) {
    switch (reason) {
    case server_client::ForceQuitReason::WrongVersion:
        return std::pair{"ServerDisonnect.WrongVersion.Title", "ServerDisonnect.WrongVersion.Description"};
    case server_client::ForceQuitReason::FailedToConnectToSteam:
        return std::pair{"ServerDisonnect.FailedToConnectToSteam.Title",
                         "ServerDisonnect.FailedToConnectToSteam.Description"};
    case server_client::ForceQuitReason::Error:
        return std::pair{"ServerDisonnect.Error.Title", "ServerDisonnect.Error.Description"};
    case server_client::ForceQuitReason::Banned:
        return std::pair{"ServerDisonnect.Banned.Title", "ServerDisonnect.Banned.Description"};
    }
    return std::nullopt;
}

void ForceQuitGamePanelUI::Awake() {
    engine::Handle<ForceQuitGamePanelUI> self(this);
    // The panel is offered as a service together with a check that tells whether it still exists.
    registration_ = std::make_unique<core::ScopedGameService<server_client::IForceQuitPanel>>(
        this, [self] { return static_cast<bool>(self); });
    // Reachable while hidden: it shows itself when a reason comes.
    gameObject()->SetActive(false);
}

void ForceQuitGamePanelUI::OnDestroy() {
    // Releasing the registration here ends it when the panel is destroyed, not at some later
    // destructor call.
    registration_.reset();
}

void ForceQuitGamePanelUI::ShowPanel(server_client::ForceQuitReason reason,
                                     const std::vector<core::DateTime>& arguments) {
    if (auto* connectionPanel = engine::GameObject::Find("ConnectionToServerPanel")) {
        connectionPanel->SetActive(false);
    }
    gameObject()->SetActive(true);
    const auto keys = Keys(reason);
    if (!keys) {
        engine::Log::Error("missing ServerKickReason");
        // With an unknown reason the panel still stays up. Both labels are blanked so that the
        // text of an earlier reason does not remain.
        SetText(text1, "");
        SetText(text2, "");
        return;
    }
    SetText(text1, core::TranslationManager::GetTranslation(keys->first));
    std::string description = core::TranslationManager::GetTranslation(keys->second);
    // Only a ban that came with a date is formatted, using the first argument; further arguments
    // are ignored. The check for an empty list has to come before front(), which needs at least
    // one element.
    if (reason == server_client::ForceQuitReason::Banned && !arguments.empty()) {
        description = core::SafeStringFormat::Format(description, {LocalDateTimeText(arguments.front())});
    }
    SetText(text2, description);
}

// Builds the panel in code and returns its component with both labels set. The title takes the
// band from 0.55 to 0.7 of the panel's height and the description the one from 0.3 to 0.55, so
// they meet without overlapping.
ForceQuitGamePanelUI* AddForceQuitPanel(engine::GameObject* parent) {
    engine::GameObject* panel = engine::GameObject::Create("ForceQuitGamePanel", parent);
    engine::RectOf(panel)->Stretch();
    // Over the menu's own screens.
    panel->AddComponent<engine::Canvas>()->sortOrder = 1000;
    panel->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.9f};
    auto* ui = panel->AddComponent<ForceQuitGamePanelUI>();
    engine::GameObject* title = engine::GameObject::Create("Title", panel);
    engine::RectOf(title)->SetAnchors({0.1f, 0.55f}, {0.9f, 0.7f});
    ui->text1 = title->AddComponent<engine::Text>();
    ui->text1->fontSize = 36;
    engine::GameObject* description = engine::GameObject::Create("Description", panel);
    engine::RectOf(description)->SetAnchors({0.1f, 0.3f}, {0.9f, 0.55f});
    ui->text2 = description->AddComponent<engine::Text>();
    ui->text2->fontSize = 22;
    return ui;
}

} // namespace match
