// The one-time hints the local avatar asks for, seen through the guide service the match reaches.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/guide_popup_triggers.h"
#include "engine/physics/collider.h"
#include "match/local_player_logic.h"
#include "match/map_references.h"
#include "match/metal_detectors.h"
#include "match/persistent_notifications.h"
#include "match/player_area_detector.h"
#include "tests/match/players_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using core::GuidePopupType;
using core::PlayerRole;

// Stands in for the guide service and keeps just the hint types in the order asked, so a test can
// compare the whole list and catch an extra or repeated request. Delayed actions run at once,
// which leaves no real-time wait in the tests.
class RecordedGuide : public core::IGuidePopupsService {
public:
    std::vector<GuidePopupType> asked;
    void ShowGuidePopupIfNeeded(GuidePopupType type, bool) override { asked.push_back(type); }
    void ClosePopupIfOpen(GuidePopupType) override {}
    void CloseCurrentPopupIfNeeded() override {}
    void RunAfterRealtime(float, std::function<void()> action) override { action(); }
};

class GuideCallsTest : public players_test::PlayersTest {
protected:
    // Declared before the registration on purpose: members are destroyed in reverse order, so the
    // registration ends while the guide it points to still exists.
    RecordedGuide guide;
    core::ScopedGameService<core::IGuidePopupsService> registration{&guide};
};

TEST_F(GuideCallsTest, TouchingAMetalDetectorAsksForTheHintOfTheLocalRoleAndOtherTriggersAskNothing) {
    engine::GameObject* detector = Box("Detector", {30.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, true);
    detector->AddComponent<match::MetalDetectorLogic>();
    Map()->metalDetectors.emplace_back(detector);
    engine::GameObject* other = Box("Other", {-30.0f, 1.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, true);
    match::PlayerReferences* local = SpawnLocal();
    world.Step();
    for (PlayerRole role : {PlayerRole::Prisoner, PlayerRole::Guard}) {
        // The same avatar is used for both roles. The list is cleared after the match starts, so a
        // hint asked for by the start itself would not count.
        StartMatch(role);
        guide.asked.clear();
        // The contacts are handed over directly instead of moving the avatar. The other trigger
        // goes first, and the list must still hold exactly one hint after the detector.
        local->localPlayerLogic->TriggerEnter(other->GetComponent<engine::Collider>());
        local->localPlayerLogic->TriggerEnter(detector->GetComponent<engine::Collider>());
        EXPECT_EQ(guide.asked,
                  std::vector<GuidePopupType>{core::GuidePopupTriggers::MetalDetectorGuide(role)});
    }
}

TEST_F(GuideCallsTest, ARecomputeInsideTheCellAsksNothingAndOneOutsideAsksOnceThePhysicsHasSettled) {
    // The allowed area is centred on x = 0 and 6 wide, so the avatar at 0.5 stands inside it and
    // the later move to 20 puts it far outside.
    AllowedArea({0.0f, 1.0f, 0.0f}, {6.0f, 4.0f, 6.0f});
    StartMatch(PlayerRole::Prisoner);
    core::GameSessionState::isDay = false;
    match::PlayerReferences* local = SpawnLocal({0.5f, 0.0f, 0.0f});
    world.StepFrames(3, 0.021);
    // Hints from spawning are dropped only after the frames have run, so what follows comes from
    // the recompute alone.
    guide.asked.clear();
    local->localPlayerLogic->CalculateArea();
    world.StepFrames(3, 0.021);
    ASSERT_FALSE(local->playerAreaDetector->InRestrictedArea());
    EXPECT_TRUE(guide.asked.empty());

    local->gameObject()->transform()->SetPosition({20.0f, 0.0f, 0.0f});
    local->localPlayerLogic->CalculateArea();
    // Three frames pass after one recompute, yet the list must hold a single hint: the request is
    // not repeated on each frame.
    world.StepFrames(3, 0.021);
    ASSERT_TRUE(local->playerAreaDetector->InRestrictedArea());
    EXPECT_EQ(guide.asked, std::vector<GuidePopupType>{GuidePopupType::GeneralRestrictedArea});
}

// The guards' own rooms lie outside the prisoners' allowed areas: a guard standing there is where a
// guard belongs, so neither the notice nor the hint (which warns of being arrested) shows.
TEST_F(GuideCallsTest, OutsideTheAllowedAreasOnlyAPrisonerGetsTheRestrictedAreaNoticeAndHint) {
    auto* notices =
        engine::GameObject::Create("Notices")->AddComponent<match::PresistentNotificationsUIManager>();
    engine::GameObject* notice = engine::GameObject::Create("RestrictedAreaNotification");
    notice->SetActive(false);
    notices->restrictedAreaNotification = engine::Handle<engine::GameObject>(notice);
    AllowedArea({0.0f, 1.0f, 0.0f}, {6.0f, 4.0f, 6.0f});
    core::GameSessionState::isDay = false;
    match::PlayerReferences* local = SpawnLocal({0.5f, 0.0f, 0.0f});
    world.StepFrames(3, 0.021);
    const struct {
        PlayerRole role;
        bool shown;
    } cases[] = {{PlayerRole::Guard, false}, {PlayerRole::Prisoner, true}, {PlayerRole::Guard, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.role));
        StartMatch(c.role);
        guide.asked.clear();
        local->gameObject()->transform()->SetPosition({0.5f, 0.0f, 0.0f});
        local->localPlayerLogic->CalculateArea();
        world.StepFrames(3, 0.021);
        // Back inside the area the notice must be off before the avatar leaves; otherwise a
        // leftover from the row before could pass for a new one.
        ASSERT_FALSE(notice->activeSelf());
        local->gameObject()->transform()->SetPosition({20.0f, 0.0f, 0.0f});
        local->localPlayerLogic->CalculateArea();
        world.StepFrames(3, 0.021);
        // Checked for the guard too, so that a missing notice can only come from the role and not
        // from an area that was never recognised as restricted.
        ASSERT_TRUE(local->playerAreaDetector->InRestrictedArea())
            << "the area itself does not depend on the role";
        EXPECT_EQ(notice->activeSelf(), c.shown);
        EXPECT_EQ(guide.asked, c.shown ? std::vector<GuidePopupType>{GuidePopupType::GeneralRestrictedArea}
                                       : std::vector<GuidePopupType>{});
    }
}

} // namespace
