#pragma once

#include "core/game_enums.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/player_records.h"
#include "core/rank_display.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/routine.h"
#include "server_client/orvane_network_manager.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Image;
class Text;
class Button;
} // namespace engine

namespace match {

// The side that wins for a game end reason; an unknown reason logs and gives the guards.
core::PlayerRole WinningRole(core::GameEndReason reason);
// The rating change as shown: "+5", "+0", "-12".
std::string RatingDifferenceText(int difference);
// "Day 2/3" or "Night 1/2": the translated word, a blank, the day and the match's day count.
std::string TimeOfDayTransitionText(bool toDay, int day, int days);

// The full-screen panel that names the local role when the match starts. Waits count real time.
class RoleRevealTransition : public engine::Component {
public:
    engine::Image* backgroundImage = nullptr;
    engine::Text* roleText = nullptr;
    engine::Text* roleGoalText = nullptr;
    engine::Image* roleBackground = nullptr;
    engine::Image* roleImage = nullptr;
    std::array<std::string, 2> roleSprites{"RoleGuard", "RolePrisoner"};
    std::array<engine::Color, 2> textColors{engine::Color{0.55f, 0.75f, 1.0f, 1.0f},
                                            engine::Color{1.0f, 0.62f, 0.2f, 1.0f}};
    std::array<engine::Color, 2> backgroundColors{engine::Color{0.08f, 0.12f, 0.25f, 0.95f},
                                                  engine::Color{0.25f, 0.12f, 0.05f, 0.95f}};

    // Shows the players' roles in the table of the menus' folder, set by whoever places it there.
    std::function<void(const std::vector<core::PlayerRoleInfo>&)> showRoleTable;

    engine::Routine RevealRole(core::PlayerRole role, std::vector<core::PlayerRoleInfo> roles,
                               std::function<void()> continuation);
};

// The panel between day and night. Its sun and moon turn half a circle, always the same way round,
// and its border fades between the two colours, both over the wait on real time.
class TimeOfDayTransition : public engine::Component {
public:
    static constexpr float AnimationSeconds = 3.0f;
    // Turning to day starts just past the half turn, so the shortest way to 0 is on through 360: the
    // wheel keeps turning in the one direction it takes towards night.
    static constexpr float DayStartAngle = 180.1f;
    static constexpr float NightEndAngle = 180.0f;

    engine::Image* backgroundImage = nullptr;
    engine::Text* currentDayNumberText = nullptr;
    engine::GameObject* sunMoonRoot = nullptr;
    engine::Image* timeOfDayBorder = nullptr;
    // Index 0 night, 1 day.
    std::array<engine::Color, 2> borderColors{engine::Color{0.2f, 0.25f, 0.6f, 1.0f},
                                              engine::Color{1.0f, 0.85f, 0.3f, 1.0f}};

    // Starts a transition. One that is still on screen gives way: its continuation runs first if it
    // has not yet, so that the input block it holds is never left behind.
    void Begin(bool toDay, std::uint8_t day, std::function<void()> continuation);
    engine::Routine DoTransition(bool toDay, std::uint8_t day);
    // The sun and moon's turn about z in degrees, as the animation last set it.
    float sunMoonAngle() const { return sunMoonAngle_; }

private:
    void RunContinuation();
    void AnimateSunMoon(bool toDay);
    void AnimateBorder(bool toDay);
    void SetSunMoonAngle(float degrees);

    float sunMoonAngle_ = 0.0f;

    std::function<void()> continuation_;
    engine::RoutineHandle running_;
};

// The results at the end of a match, with its two ways on; without a press it goes to the menu after
// 30 s.
class GameEndResultsUI : public engine::Component {
public:
    engine::Text* resultText = nullptr;
    engine::Text* resultExplanationText = nullptr;
    engine::Image* resultBackgroundImage = nullptr;
    engine::Image* resultBorderImage = nullptr;
    engine::Image* wonRoleImage = nullptr;
    engine::GameObject* rankDisplayUIParent = nullptr;
    // Made in the parent at the first results when the scene gave none.
    engine::Handle<core::RankDisplayUI> rankDisplayUI;
    engine::Text* rankRatingDifferenceText = nullptr;
    engine::Button* toLobbyButton = nullptr;
    engine::Button* toMainMenuButton = nullptr;
    float roleImageNonRankedHeight = -20.0f;
    float roleImageRankedHeight = 10.0f;
    std::array<std::string, 2> roleSprites{"RoleGuard", "RolePrisoner"};
    // Index 0 won, 1 lost.
    std::array<engine::Color, 2> resultTextColors{engine::Color{0.4f, 1.0f, 0.4f, 1.0f},
                                                  engine::Color{1.0f, 0.4f, 0.4f, 1.0f}};
    std::array<engine::Color, 2> resultBackgroundColors{engine::Color{0.05f, 0.2f, 0.08f, 0.95f},
                                                        engine::Color{0.25f, 0.05f, 0.05f, 0.95f}};
    std::array<engine::Color, 2> resultBorderColors{engine::Color{0.1f, 0.35f, 0.12f, 1.0f},
                                                    engine::Color{0.45f, 0.08f, 0.08f, 1.0f}};
    engine::Color rankRatingDifferencePositiveColor = engine::Color::green();
    engine::Color rankRatingDifferenceNegativeColor = engine::Color::red();

    void Awake() override;
    // Starts the results (the panel shows until a button or the 30 s time-out).
    void ShowGameResults(core::GameEndReason reason, bool ranked, std::uint8_t escapedPrisoners,
                         core::PlayerRole localRole, std::optional<core::RankedData> oldRankedData,
                         std::function<void()> toLobby, std::function<void()> toMainMenu);
    // The buttons: the first press of either acts, and disables both.
    void PressedToLobby();
    void PressedToMainMenu();

private:
    engine::Routine CoShow(std::function<void()> toMainMenu);
    void RefreshRankDisplay();
    void Press(std::function<void()>& action);
    void SetButtonsInteractable(bool interactable);

    std::function<void()> toLobby_;
    std::function<void()> toMainMenu_;
    engine::RoutineHandle routine_;
};

// The panel the main menu shows when the server ended the visit with a reason. Registers itself as
// the connection manager's force-quit panel while it lives.
class ForceQuitGamePanelUI : public engine::Component, public server_client::IForceQuitPanel {
public:
    engine::Text* text1 = nullptr;
    engine::Text* text2 = nullptr;

    void Awake() override;
    void OnDestroy() override;
    void ShowPanel(server_client::ForceQuitReason reason,
                   const std::vector<core::DateTime>& arguments) override;

    // The title and description keys for a reason; none for a reason outside the table.
    static std::optional<std::pair<std::string, std::string>> Keys(server_client::ForceQuitReason reason);

private:
    std::unique_ptr<core::ScopedGameService<server_client::IForceQuitPanel>> registration_;
};

// Adds the force-quit panel (hidden) under `parent`, for the main menu's scene.
ForceQuitGamePanelUI* AddForceQuitPanel(engine::GameObject* parent);

} // namespace match
