// Which object each interaction button targets, with real colliders and queries in a headless world;
// the trigger reporters; and the requests the local player's touches and sightings send, recorded by
// a raw-mode test game server on 127.0.0.1.
#include "tests/server_client/client_fixture.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/world/game_object.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/local_player_logic.h"
#include "match/map_layout.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/metal_detectors.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/player_template.h"
#include "match/proximity_manager.h"
#include "match/remote_players_registry.h"
#include "match/trigger_reporters.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Vector3;
using match::InteractableLogic;
using match::InteractionPointMode;
using match::InteractionSlot;
using Detector = match::LocalPlayerInteractionDetector;

// SetUp gives the engine the same value as its fixed delta time, so one frame of this length is
// meant to carry one physics step. Tests that count steps, such as the one on delayed detection,
// rely on the two staying equal.
constexpr double kStep = 1.0 / 50.0;

// Filled by position in braces, so the order of the fields is part of its use: a new field belongs
// at the end, or the longer initialisers below shift. With only a name and a place it gives a
// primary Lootable of priority 0 that is found by position and needs a clear line of sight.
struct Spec {
    const char* name;
    Vector3 at;
    InteractionPointMode mode = InteractionPointMode::Position;
    InteractionSlot slot = InteractionSlot::Primary;
    int priority = 0;
    bool checkLineOfSight = true;
    core::InteractableType kind = core::InteractableType::Lootable;
};

// A usable object: a small trigger box on the scanned layer, with its highlight recorded.
InteractableLogic* MakeInteractable(const Spec& spec, std::vector<std::string>* highlights = nullptr,
                                    engine::GameObject* parent = nullptr) {
    auto* object = engine::GameObject::Create(spec.name, parent);
    object->transform()->SetPosition(spec.at);
    auto* box = object->AddComponent<engine::BoxCollider>();
    box->size = Vector3{0.4f, 0.4f, 0.4f};
    box->SetIsTrigger(true);
    // As the map builder gives a map file's entry its component.
    match::MapInteractable entry;
    entry.type = spec.kind;
    entry.slot = spec.slot;
    entry.pointMode = spec.mode;
    entry.priority = spec.priority;
    entry.checkLineOfSight = spec.checkLineOfSight;
    auto* logic = match::AddInteractableLogic(entry, object);
    logic->UpdateInteractionLayer();
    // The listener keeps its own copy of the name but only a pointer to the vector, so the vector
    // must live for as long as highlight changes can still fire. Several objects may share one
    // vector, which then also shows the order of changes between them.
    if (highlights != nullptr) {
        std::string name = spec.name;
        logic->interactableEffectOverride.AddListener(
            [highlights, name](bool on) { highlights->push_back(name + (on ? " on" : " off")); });
    }
    return logic;
}

// Stays a solid collider, as nothing marks it as a trigger. The size is the full extent around the
// centre: a depth of 0.1 at z = 1 fills z from 0.95 to 1.05.
engine::GameObject* MakeWall(Vector3 at, Vector3 size) {
    auto* wall = engine::GameObject::Create("Wall");
    wall->transform()->SetPosition(at);
    wall->AddComponent<engine::BoxCollider>()->size = size;
    return wall;
}

class TargetingTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // The session state is static and outlives a test, so it is reset on the way in as well as
        // on the way out. The role matters most here, because the checks on prisoners and on tools
        // depend on it.
        core::GameSessionState::ResetToDefaults();
        core::GameSessionState::localRole = core::PlayerRole::Prisoner;
        engine::Time::SetFixedDeltaTime(static_cast<float>(kStep));
        // The local components at the origin, facing +z.
        auto* components = engine::GameObject::Create("LocalPlayerComponents");
        // No test calls the scan itself. Stepping the world drives the component, and the tests
        // then read the result through Target.
        detector = components->AddComponent<Detector>();
    }
    void TearDown() override {
        // The world goes first, while the session state is still what the test set. The reset
        // after it leaves nothing for the next test.
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
    }
    void Steps(int n = 1) { world.StepFrames(n, kStep); }
    // Turns an empty slot into the word "none", so a failed comparison prints names and not
    // pointers, and an empty slot needs no null check in the tests.
    std::string Target(InteractionSlot slot) const {
        const InteractableLogic* t = detector->GetCurrentInteractable(slot);
        return t != nullptr ? t->gameObject()->name() : "none";
    }

    Detector* detector = nullptr;
};

TEST_F(TargetingTest, AnObjectAheadTakesPrimaryOverANearerOneAndSecondaryGoesByDistance) {
    std::vector<std::string> highlights;
    // Measured from the detector at the origin, Ahead is about 2.24 away and NearPrimary about
    // 1.12, so distance alone would choose NearPrimary. The Direction mode makes the difference.
    // In the other slot it is about 0.99 against 1.94, and the nearer one wins.
    MakeInteractable({"Ahead", {0.0f, 1.0f, 2.0f}, InteractionPointMode::Direction}, &highlights);
    MakeInteractable({"NearPrimary", {1.0f, 0.3f, 0.4f}}, &highlights);
    MakeInteractable(
        {"NearSecondary", {-0.8f, 0.3f, 0.5f}, InteractionPointMode::Position, InteractionSlot::Secondary},
        &highlights);
    MakeInteractable(
        {"FarSecondary", {-1.5f, 0.3f, 1.2f}, InteractionPointMode::Position, InteractionSlot::Secondary},
        &highlights);
    Steps(2);
    EXPECT_EQ(Target(InteractionSlot::Primary), "Ahead");
    EXPECT_EQ(Target(InteractionSlot::Secondary), "NearSecondary");

    // Turned away, the nearer object of the slot takes it; the old target's highlight goes off first.
    highlights.clear();
    // Ahead is now behind the detector and no longer qualifies by direction. NearPrimary uses the
    // Position mode, so the turn does not rule it out.
    detector->transform()->SetEulerAngles({0.0f, 180.0f, 0.0f});
    Steps();
    EXPECT_EQ(Target(InteractionSlot::Primary), "NearPrimary");
    // All four objects write to this vector, so the exact match also proves that the turn changed
    // no highlight in the secondary slot.
    EXPECT_EQ(highlights, (std::vector<std::string>{"Ahead off", "NearPrimary on"}));
    Steps(3);
    EXPECT_EQ(highlights.size(), 2u) << "nothing moved: no more changes";
}

// PickBest is called directly with candidates built by hand, and the world is never stepped. The
// distances therefore come from the rows, and the order of the candidates is under control, which
// a physics query would not promise.
TEST_F(TargetingTest, PriorityKeepsAFartherPickAgainstANearerLowerOneAndTheOrderDecides) {
    auto* low = MakeInteractable(
        {"LowNear", {0.0f, 0.0f, 0.5f}, InteractionPointMode::Position, InteractionSlot::Primary, 0});
    auto* high = MakeInteractable(
        {"HighFar", {0.0f, 0.0f, 1.5f}, InteractionPointMode::Position, InteractionSlot::Primary, 5});
    auto* same = MakeInteractable({"LowFar", {0.0f, 0.0f, 2.0f}});
    auto* other = MakeInteractable(
        {"Second", {0.0f, 0.0f, 2.2f}, InteractionPointMode::Position, InteractionSlot::Secondary, -3});
    using C = Detector::Candidate;
    // The order is part of the input: the same two candidates can give different winners when
    // swapped, as the first two rows show.
    struct Row {
        std::vector<C> order;
        InteractableLogic* primary;
    };
    // A later candidate takes the slot only if it is nearer and its priority is not lower. In the
    // second row HighFar has priority 5 against 0 but lies at 1.5 against 0.5, so LowNear stays.
    // In the last row HighFar at 1.5 beats LowFar at 2.0 on both counts, and Second, between them,
    // does not compete because it belongs to the other slot.
    const std::vector<Row> rows{
        {{{high, 1.5f}, {low, 0.5f}}, high}, // a nearer, lower one does not replace
        {{{low, 0.5f}, {high, 1.5f}}, low},  // a farther one never replaces
        {{{same, 2.0f}, {low, 0.5f}}, low},  // equal priority: the nearer
        {{{low, 0.5f}, {same, 2.0f}}, low},
        {{{same, 2.0f}, {other, 2.2f}, {high, 1.5f}}, high}, // a higher, nearer one replaces
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto best = Detector::PickBest(rows[i].order);
        EXPECT_EQ(best[0], rows[i].primary) << "row " << i;
        // Index 0 is the primary slot and 1 the secondary, which is null when no candidate belongs
        // to it. A size of three marks the one row that contains Second, so another row of three
        // without it would need a different test here.
        EXPECT_EQ(best[1], rows[i].order.size() == 3 ? other : nullptr) << "row " << i;
    }
}

TEST_F(TargetingTest, AWallHidesAnObjectThatNeedsSightUnlessItIsCloserThanTheIgnoreDistance) {
    // Fills z from 0.95 to 1.05 and heights from -0.5 to 2.5, so it stands across the way from the
    // origin to Behind at z = 1.8.
    MakeWall({0.0f, 1.0f, 1.0f}, {3.0f, 3.0f, 0.1f});
    auto* behind = MakeInteractable({"Behind", {0.0f, 1.0f, 1.8f}});
    Steps(2);
    EXPECT_EQ(Target(InteractionSlot::Primary), "none");

    // The flag is read anew by the scan, so the change shows after one step with nothing to
    // refresh. The wall has not moved, which leaves the flag as the sole cause.
    behind->checkLineOfSight = false;
    Steps();
    EXPECT_EQ(Target(InteractionSlot::Primary), "Behind");

    // Close enough that no ray is cast at all, wall or not.
    behind->checkLineOfSight = true;
    // A straight line from the origin to Close passes z = 0.3 at height 0.1, inside this low wall,
    // which reaches from 0 to 0.4. A ray would be stopped, so finding Close shows that the
    // distance rule applied.
    MakeWall({0.0f, 0.2f, 0.3f}, {3.0f, 0.4f, 0.05f});
    auto* close = MakeInteractable({"Close", {0.0f, 0.2f, 0.6f}});
    // Close is about 0.63 away. If the ignore distance were lowered below that, the last
    // expectation would no longer be about skipping the ray, so the test stops here instead.
    ASSERT_LT(Vector3::Distance({}, close->transform()->position()), detector->IgnoreRaycastCheckDistance);
    Steps();
    EXPECT_EQ(Target(InteractionSlot::Primary), "Close");
}

TEST_F(TargetingTest, AGuardSkipsAPrisonerMovedMomentsAgoAndALayerObjectWithoutLogicIsPassedOver) {
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    auto* avatar = engine::GameObject::Create("Avatar");
    avatar->transform()->SetPosition({0.0f, 0.0f, 1.0f});
    auto* references = avatar->AddComponent<match::PlayerReferences>();
    auto* area = avatar->AddComponent<match::PlayerAreaDetector>();
    // The links are made by hand, from NonLocalPlayer to the references and on to the area
    // detector, so that a delay set on the detector can be found from the object being targeted.
    references->playerAreaDetector = area;
    auto* prisoner = MakeInteractable({"NonLocalPlayerComponents",
                                       {0.0f, 0.5f, 1.0f},
                                       InteractionPointMode::Position,
                                       InteractionSlot::Primary,
                                       0,
                                       true,
                                       core::InteractableType::WithPrisoner},
                                      nullptr, avatar);
    prisoner->gameObject()->AddComponent<match::NonLocalPlayer>()->playerReferences = references;
    // A stray collider on the scanned layer, nearer than the prisoner.
    auto* stray = engine::GameObject::Create("Stray");
    // About 0.85 from the origin against about 1.12 for the prisoner, so a scan that gave up at
    // the first collider without logic would miss the prisoner.
    stray->transform()->SetPosition({0.8f, 0.3f, 0.0f});
    auto* strayBox = stray->AddComponent<engine::BoxCollider>();
    strayBox->size = Vector3{0.3f, 0.3f, 0.3f};
    strayBox->SetIsTrigger(true);
    // Set directly because there is no InteractableLogic here whose UpdateInteractionLayer could
    // do it. Without the layer the scan would not meet this collider and the case would prove
    // nothing.
    stray->SetLayer(InteractableLogic::kInteractableLayer);
    Steps();
    // Establishes that the guard can target the prisoner at all, so that a "none" afterwards can
    // only come from the delay.
    ASSERT_EQ(Target(InteractionSlot::Primary), "NonLocalPlayerComponents");

    area->DelayDetectionPhysics();
    std::vector<std::string> seen;
    // One entry per step. The delay has to begin with the first step and be over by the fourth, so
    // the expectations below hold only while kPhysicsStepsToWait is between 1 and 3. A larger
    // constant needs a longer loop.
    for (int i = 0; i < 4; ++i) {
        Steps();
        seen.push_back(Target(InteractionSlot::Primary));
    }
    EXPECT_EQ(seen[0], "none");
    EXPECT_EQ(seen.back(), "NonLocalPlayerComponents");
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "none"), match::PlayerAreaDetector::kPhysicsStepsToWait);

    // A prisoner targets the other prisoner whatever that one's detection waits for.
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    // Starts the wait again, since the earlier one has run out. The check is then called with no
    // step in between, so the wait is still pending and only the changed role can let the prisoner
    // pass.
    area->DelayDetectionPhysics();
    EXPECT_TRUE(Detector::PassesPrisonerTest(*prisoner));
}

TEST_F(TargetingTest, AKindThatNeedsAToolIsTargetedWithoutOneOnlyWhenDetectionMayBypass) {
    // With no item in hand a prisoner must fail this check, or finding no target below would have
    // another cause. It guards the test against a change in the default game constants.
    ASSERT_FALSE(core::GlobalManager::gameConstants.HasRequiredItemForInteraction(
        static_cast<std::uint8_t>(core::InteractableType::Vent), nullptr, core::PlayerRole::Prisoner))
        << "a vent needs a tool";
    auto* vent = MakeInteractable({"Vent",
                                   {0.0f, 0.3f, 1.0f},
                                   InteractionPointMode::Position,
                                   InteractionSlot::Primary,
                                   0,
                                   true,
                                   core::InteractableType::Vent});
    Steps();
    EXPECT_EQ(Target(InteractionSlot::Primary), "none");
    vent->detectWithoutRequiredItem = true;
    Steps();
    EXPECT_EQ(Target(InteractionSlot::Primary), "Vent");
    // The bypass flag is still set on the vent, but with false as the second argument it does not
    // help: being targeted and being usable are separate questions.
    EXPECT_FALSE(Detector::HasRequiredItemPropertiesToInteract(*vent, false))
        << "a press still needs the tool";
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    // The same vent and the same argument now pass, so for a guard the missing tool does not
    // count.
    EXPECT_TRUE(Detector::HasRequiredItemPropertiesToInteract(*vent, false));
}

TEST_F(TargetingTest, ADestroyedOrRemovedTargetLeavesItsSlot) {
    std::vector<std::string> highlights;
    auto* box = MakeInteractable({"Box", {0.0f, 0.3f, 1.0f}}, &highlights);
    // Lies behind the detector but uses the Position mode, so it still fills the secondary slot.
    // It is there to show that clearing one slot leaves the other alone.
    MakeInteractable(
        {"Crate", {0.0f, 0.3f, -2.0f}, InteractionPointMode::Position, InteractionSlot::Secondary});
    Steps();
    ASSERT_EQ(Target(InteractionSlot::Primary), "Box");
    ASSERT_EQ(Target(InteractionSlot::Secondary), "Crate");
    // Called by hand while the box still exists. The slot empties and the highlight goes off
    // within the call, before any step.
    detector->OnInteractableDestroyed(box);
    EXPECT_EQ(Target(InteractionSlot::Primary), "none");
    EXPECT_EQ(highlights.back(), "Box off");
    EXPECT_EQ(Target(InteractionSlot::Secondary), "Crate");

    // The call above only cleared the slot and did not bar the object, so the next scan finds the
    // box again.
    Steps();
    ASSERT_EQ(Target(InteractionSlot::Primary), "Box") << "still there: picked again";
    engine::Object::Destroy(box->gameObject());
    // Asked before any step: the slot must not hand out the destroyed object even though no new
    // scan has run.
    EXPECT_EQ(detector->GetCurrentInteractable(InteractionSlot::Primary), nullptr);
    Steps(2);
    EXPECT_EQ(Target(InteractionSlot::Primary), "none");
}

// Trigger stays: a box with the reporter, and a local avatar (a controller) walking in and out.
class StayTest : public TargetingTest {
protected:
    void SetUp() override {
        TargetingTest::SetUp();
        auto* volume = engine::GameObject::Create("Volume");
        // With a size of 2 the volume covers z from 9 to 11 and heights from 0 to 2. The avatar
        // waits at z = 20, well outside, and tests move it to z = 10 to enter.
        volume->transform()->SetPosition({0.0f, 1.0f, 10.0f});
        auto* box = volume->AddComponent<engine::BoxCollider>();
        box->size = Vector3{2.0f, 2.0f, 2.0f};
        box->SetIsTrigger(true);
        reporter = volume->AddComponent<match::TriggerStayReporter>();
        avatar = engine::GameObject::Create("Local");
        avatar->transform()->SetPosition({0.0f, 0.0f, 20.0f});
        // The centre is raised by 1 because the avatar's origin is at its feet. The body then
        // stands at the height of the middle of the volume.
        avatar->AddComponent<engine::CharacterController>()->center = Vector3{0.0f, 1.0f, 0.0f};
        avatar->AddComponent<match::PlayerReferences>()->Init(true, 1, "Me", core::SkinSet{});
        // One frame with the two apart, so that each test starts from a settled world in which
        // nothing is inside.
        Steps();
    }
    void Place(engine::GameObject* object, Vector3 at) {
        object->transform()->SetPosition(at);
        // Hands the new position to the physics side at once, so the next step already works with
        // it.
        engine::Physics::SyncTransforms();
    }
    match::TriggerStayReporter* reporter = nullptr;
    engine::GameObject* avatar = nullptr;
};

// Before the match starts everything counts, even a crate, whatever the flags say. After the start
// only players count, and only if the flag for their role is set. Counts is asked directly, so
// where the colliders stand does not matter.
TEST_F(StayTest, WhoCountsBeforeAndAfterTheStartByRoleAndFlags) {
    auto* crate = engine::GameObject::Create("Crate");
    crate->AddComponent<engine::BoxCollider>();
    const auto* avatarCollider = avatar->GetComponent<engine::Collider>();
    const auto* crateCollider = crate->GetComponent<engine::Collider>();
    struct Row {
        bool started;
        core::PlayerRole role;
        bool guards;
        bool prisoners;
        bool avatarCounts;
        bool crateCounts;
    };
    using R = core::PlayerRole;
    // For the local avatar the role comes from the session state. In the fourth row it is a guard
    // while only prisoners are looked for, so it does not count, and the crate does not count in
    // any row with the match started.
    const std::vector<Row> rows{
        {false, R::Guard, false, false, true, true},    {false, R::Prisoner, false, true, true, true},
        {true, R::Guard, true, true, true, false},      {true, R::Guard, false, true, false, false},
        {true, R::Prisoner, true, false, false, false}, {true, R::Prisoner, false, true, true, false},
    };
    for (const auto& r : rows) {
        core::GameSessionState::matchStarted = r.started;
        core::GameSessionState::localRole = r.role;
        reporter->detectGuards = r.guards;
        reporter->detectPrisoners = r.prisoners;
        EXPECT_EQ(reporter->Counts(avatarCollider), r.avatarCounts) << r.started << static_cast<int>(r.role);
        EXPECT_EQ(reporter->Counts(crateCollider), r.crateCounts) << r.started << static_cast<int>(r.role);
    }
}

TEST_F(StayTest, AnotherPlayersAvatarCountsByItsRecordsRole) {
    // Has to come before Init, which is given the registered template to build the avatars from.
    match::RegisterPlayerTemplates();
    match::RemotePlayersRegistry::Init(match::PlayerTemplate());
    std::vector<const engine::Collider*> bodies;
    for (const auto& [id, role] :
         {std::pair{5, core::PlayerRole::Guard}, std::pair{6, core::PlayerRole::Prisoner}}) {
        auto info = std::make_shared<core::SessionPlayerInfo>(id, "P", core::MovementState{}, core::SkinSet{},
                                                              core::OptionalPlatformId{}, false);
        // Set before AddPlayer, so the avatar is added with its role already in the record. Player
        // 5, the guard, ends up as bodies[0] and player 6, the prisoner, as bodies[1].
        info->role = role;
        match::RemotePlayersRegistry::AddPlayer(info);
        bodies.push_back(
            match::RemotePlayersRegistry::GetPlayer(id)->references->GetComponent<engine::Collider>());
        ASSERT_NE(bodies.back(), nullptr);
    }
    core::GameSessionState::matchStarted = true;
    core::GameSessionState::localRole = core::PlayerRole::Prisoner; // the local role does not decide for them
    // Only this flag is changed. The expectation for the prisoner relies on detectPrisoners being
    // on by default.
    reporter->detectGuards = false;
    EXPECT_FALSE(reporter->Counts(bodies[0]));
    EXPECT_TRUE(reporter->Counts(bodies[1]));
    // The registry is static, so its players would otherwise still be there for the next test. It
    // is cleared while the world and the avatars in it exist.
    match::RemotePlayersRegistry::Clear();
}

TEST_F(StayTest, InsideIsSeenWhileTheStayLastsAndLeavingTwoStepsAfterTheLastReport) {
    core::GameSessionState::matchStarted = true;
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    EXPECT_FALSE(reporter->IsSomethingInside());
    Place(avatar, {0.0f, 0.0f, 10.0f});
    Steps(2);
    EXPECT_TRUE(reporter->IsSomethingInside());
    Place(avatar, {0.0f, 0.0f, 20.0f});
    std::vector<bool> inside;
    for (int i = 0; i < 4; ++i) {
        Steps();
        inside.push_back(reporter->IsSomethingInside());
    }
    // The first step after leaving still says inside, because the last report is recent enough to
    // count. From the second step on it is too old.
    EXPECT_EQ(inside, (std::vector<bool>{true, false, false, false}));

    reporter->detectPrisoners = false;
    Place(avatar, {0.0f, 0.0f, 10.0f});
    Steps(3);
    EXPECT_FALSE(reporter->IsSomethingInside()) << "prisoners are not looked for";
}

// A component, so that it fits in the reporter's list, and a receiver, so that the reporter finds
// a handler on it. Both kinds of event go into one vector, which keeps their order.
class Receiver : public engine::Component, public match::ITriggerEventsReceiver {
public:
    std::vector<std::string> events;
    void TriggerEntered(engine::Collider* c) override { events.push_back("in " + c->gameObject()->name()); }
    void TriggerExited(engine::Collider* c) override { events.push_back("out " + c->gameObject()->name()); }
};

TEST_F(StayTest, TheEventsReporterForwardsEnterAndExitToLiveReceiversOnly) {
    auto* reporterObject = avatar;
    // The reporter is on the avatar that moves, so the collider it passes on is the other side of
    // the contact, the volume. That is why the events name Volume.
    auto* events = reporterObject->AddComponent<match::TriggerEventsReporter>();
    auto* first = engine::GameObject::Create("R1")->AddComponent<Receiver>();
    auto* gone = engine::GameObject::Create("R2")->AddComponent<Receiver>();
    auto* notReceiver = engine::GameObject::Create("R3")->AddComponent<engine::BoxCollider>();
    // One entry of each kind: a live receiver, one destroyed just below, a component that is no
    // receiver, and an empty reference. The first must still get both events with the other three
    // in the list.
    events->components = {first, gone, notReceiver, {}};
    engine::Object::Destroy(gone->gameObject());
    // Created before the avatar moves, so that it is in place when the contact makes the reporter
    // log.
    engine::LogCapture log;
    Place(avatar, {0.0f, 0.0f, 10.0f});
    Steps();
    Place(avatar, {0.0f, 0.0f, 20.0f});
    Steps();
    EXPECT_EQ(first->events, (std::vector<std::string>{"in Volume", "out Volume"}));
    EXPECT_TRUE(log.ContainsPart("Trigger events receiver without a trigger handler"));
}

TEST_F(StayTest, ChatReachesAPlayerWithinTwentyFiveUnitsOnlyWhileProximityChatIsOn) {
    auto* other = engine::GameObject::Create("Other");
    auto* otherReferences = other->AddComponent<match::PlayerReferences>();
    // Built directly from the references, without the registry, as only the position of the avatar
    // is needed here.
    const match::RemotePlayer remote{otherReferences, nullptr};
    struct Row {
        bool proximity;
        float distance;
        bool reaches;
    };
    // The limit itself is included: 25.0 reaches and 25.01 does not. With proximity chat off
    // distance plays no part, so even 500 reaches.
    const std::vector<Row> rows{
        {true, 25.0f, true}, {true, 25.01f, false}, {true, 3.0f, true}, {false, 500.0f, true}};
    for (const auto& r : rows) {
        core::GameSessionState::gameSettings.ProximityChat = r.proximity;
        // Placed relative to the local avatar, so the row's distance is the real one wherever the
        // avatar stands.
        other->transform()->SetPosition(avatar->transform()->position() + Vector3{0.0f, 0.0f, r.distance});
        EXPECT_EQ(match::ProximityManager::CanTransmitChatMessageToPlayer(remote), r.reaches) << r.distance;
    }
}

// What the local player's logic sends, as the server receives it.
class LocalRequestsTest : public server_client_tests::ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        // The server has to be running before the client is made, since the client is given its
        // port.
        server.Start();
        MakeClient(server.Port());
        InitClient();
        OpenMenu();
        ASSERT_TRUE(StepUntil([&] { return connection->IsConnected(); }));
    }
    // Counts everything since the server started and is never reset, so tests compare running
    // totals or take a difference.
    int Received(server_client::ClientPacketTag tag) {
        return server.CountReceived(static_cast<std::uint8_t>(tag));
    }
    // Each match overwrites the one before, so the latest is left. The result is empty if no such
    // request arrived.
    std::vector<std::uint8_t> LastPayload(server_client::ClientPacketTag tag) {
        std::vector<std::uint8_t> last;
        for (const auto& m : server.ReceivedMessages()) {
            if (m.tag == static_cast<std::uint8_t>(tag)) {
                last = m.payload;
            }
        }
        return last;
    }
    // A sentinel request: once the server has it, every request sent before it is in too.
    void Flush() {
        // The count is taken first so that the wait is for one more than before, which lets Flush
        // be used several times in a test. A test about LocalIsAFK itself could not use it, as
        // each call adds one.
        const int sentinels = Received(server_client::ClientPacketTag::LocalIsAFK);
        server_client::ClientRequestsSender::LocalIsAFK();
        ASSERT_TRUE(
            StepUntil([&] { return Received(server_client::ClientPacketTag::LocalIsAFK) > sentinels; }));
    }
    // Flushing first makes the count final, so a request too many fails as surely as a missing
    // one.
    void ExpectReceived(server_client::ClientPacketTag tag, int count) {
        Flush();
        EXPECT_EQ(Received(tag), count) << static_cast<int>(tag);
    }

    test_support::TestGameServer server{[] {
        test_support::TestGameServer::Options options;
        // Turns the scripted behaviour off, leaving the server to record what arrives. The lambda
        // is called on the spot because the options must be ready when the member is constructed.
        options.scripted = false;
        return options;
    }()};
};

TEST_F(LocalRequestsTest, TouchingTwiceWithinASecondSendsOneTouchAndAfterTheCooldownAnother) {
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    auto* touchObject = engine::GameObject::Create("Plate");
    touchObject->SetTag(match::LocalPlayerTouchInteractionDetection::kTouchTag);
    auto* touchCollider = touchObject->AddComponent<engine::BoxCollider>();
    touchCollider->SetIsTrigger(true);
    touchObject->AddComponent<match::InteractableOnTouch>()->interactableRole =
        match::InteractableRole::Prisoner;
    auto* logic = touchObject->AddComponent<InteractableLogic>();
    logic->interactableId = 12;
    logic->interactableType = core::InteractableType::Trap;
    auto* guardOnly = engine::GameObject::Create("GuardPlate");
    guardOnly->SetTag(match::LocalPlayerTouchInteractionDetection::kTouchTag);
    auto* guardCollider = guardOnly->AddComponent<engine::BoxCollider>();
    guardOnly->AddComponent<match::InteractableOnTouch>()->interactableRole = match::InteractableRole::Guard;
    // Has its own id, so a touch wrongly accepted for a prisoner would send a request of its own
    // and spoil the count.
    guardOnly->AddComponent<InteractableLogic>()->interactableId = 13;
    auto* untagged = engine::GameObject::Create("Untagged")->AddComponent<engine::BoxCollider>();
    auto* unmarked = engine::GameObject::Create("Unmarked");
    unmarked->SetTag(match::LocalPlayerTouchInteractionDetection::kTouchTag);
    auto* unmarkedCollider = unmarked->AddComponent<engine::BoxCollider>();

    auto* touch =
        engine::GameObject::Create("Touch")->AddComponent<match::LocalPlayerTouchInteractionDetection>();
    world.Step();
    engine::LogCapture log;
    // The three touches that must not count come before the real one on purpose. If one of them
    // started the cooldown, the valid touch after them would be swallowed and the count would be
    // 0.
    touch->TriggerEntered(untagged);
    touch->TriggerEntered(unmarkedCollider);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing interactable on touch componenet"));
    touch->TriggerEntered(guardCollider);
    touch->TriggerEntered(touchCollider);
    // 30 frames of 1/60 s make half a second, so the second touch falls within the cooldown and
    // sends nothing.
    world.StepFrames(30, 1.0 / 60.0);
    touch->TriggerEntered(touchCollider);
    ExpectReceived(server_client::ClientPacketTag::TouchedInteractable, 1);
    EXPECT_EQ(LastPayload(server_client::ClientPacketTag::TouchedInteractable),
              (std::vector<std::uint8_t>{12, static_cast<std::uint8_t>(core::InteractableType::Trap)}));

    // With the 30 frames before, this makes 70 frames, about 1.17 s.
    world.StepFrames(40, 1.0 / 60.0); // past one second of the clock since the touch
    EXPECT_FALSE(touch->isCoolingDown);
    touch->TriggerEntered(touchCollider);
    // The total, not the number since the last check: one from the first round and one from now.
    ExpectReceived(server_client::ClientPacketTag::TouchedInteractable, 2);
}

TEST_F(LocalRequestsTest, APrisonerTouchingAMetalDetectorReportsItsIndexAGuardSendsNothing) {
    auto* mapObject = engine::GameObject::Create("Map");
    auto* map = mapObject->AddComponent<match::MapReferences>();
    auto* detectors = engine::GameObject::Create("MetalDetectors", mapObject);
    std::vector<engine::Collider*> colliders;
    for (int i = 0; i < 3; ++i) {
        auto* d = engine::GameObject::Create("MetalDetector " + std::to_string(i), detectors);
        auto* c = d->AddComponent<engine::BoxCollider>();
        c->SetIsTrigger(true);
        colliders.push_back(c);
        // The id is the same number as the place in the map's list, so the payload of 2 fits both
        // and a change to either has to keep them in step.
        d->AddComponent<match::MetalDetectorLogic>()->detectorId = static_cast<std::uint8_t>(i);
        map->metalDetectors.emplace_back(d);
    }
    auto* wall = engine::GameObject::Create("Wall")->AddComponent<engine::BoxCollider>();
    auto* avatar = engine::GameObject::Create("Avatar");
    auto* logic =
        engine::GameObject::Create("LocalPlayerComponents", avatar)->AddComponent<match::LocalPlayerLogic>();
    world.Step();

    // The guard touches detector 1 and the prisoner detector 2. One count after all the touches is
    // enough, because the payload shows which of them was sent. The wall in between shows that a
    // collider that is no detector is ignored.
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    logic->TriggerEnter(colliders[1]);
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    logic->TriggerEnter(wall);
    logic->TriggerEnter(colliders[2]);
    ExpectReceived(server_client::ClientPacketTag::TouchedMetalDetector, 1);
    EXPECT_EQ(LastPayload(server_client::ClientPacketTag::TouchedMetalDetector),
              std::vector<std::uint8_t>{2});
}

TEST_F(LocalRequestsTest, AVentInteractionSendsTheCutFenceTriggerAndItsRequestOnlyWhenTheAnimationEnds) {
    auto* animations = engine::GameObject::Create("Animations")->AddComponent<match::AnimationsManager>();
    world.Step();
    // The trigger goes out at once, while the callback is kept until the animation is reported
    // finished. The request is inside the callback, so it cannot reach the server earlier.
    animations->PlayInteractionAnimationIfNeeded(core::InteractableType::Vent, [] {
        server_client::ClientRequestsSender::Interact(4, core::InteractableType::Vent, 255);
    });
    ExpectReceived(server_client::ClientPacketTag::AnimationTrigger, 1);
    EXPECT_EQ(LastPayload(server_client::ClientPacketTag::AnimationTrigger), std::vector<std::uint8_t>{1});
    // Needs no flush of its own: the check on the trigger just above has already brought in
    // everything sent so far.
    EXPECT_EQ(Received(server_client::ClientPacketTag::Interact), 0);
    // Called by hand in place of the end of a real animation, and it runs the stored callback.
    animations->OnInteractionAnimationFinished();
    ExpectReceived(server_client::ClientPacketTag::Interact, 1);
}

// A local guard at night and one scripted prisoner made from the avatar template.
class WitnessTest : public LocalRequestsTest {
protected:
    void SetUp() override {
        LocalRequestsTest::SetUp();
        core::GameSessionState::matchStarted = true;
        core::GameSessionState::localRole = core::PlayerRole::Guard;
        core::GameSessionState::isDay = false;
        // Fixed here so that the distances in the test, 10.0 and 10.5, lie on and beyond the limit
        // whatever the default is.
        core::GlobalManager::gameConstants.SightRange = 10.0f;
        match::RegisterPlayerTemplates();
        match::RemotePlayersRegistry::Init(match::PlayerTemplate());
        guard = engine::GameObject::Create("Guard");
        auto* body = guard->AddComponent<engine::CapsuleCollider>();
        body->center = Vector3{0.0f, 0.9f, 0.0f};
        body->height = 1.8f;
        detection = engine::GameObject::Create("LocalPlayerComponents", guard)
                        ->AddComponent<match::LocalPlayerOtherPlayersDetection>();
        // The test keeps this record and shares it with the registry. Changing isWanted or escaped
        // through the pointer is therefore seen by the next check.
        info = std::make_shared<core::SessionPlayerInfo>(7, "Pia", core::MovementState{}, core::SkinSet{},
                                                         core::OptionalPlatformId{}, false);
        info->role = core::PlayerRole::Prisoner;
        match::RemotePlayersRegistry::AddPlayer(info);
        prisoner = match::RemotePlayersRegistry::GetPlayer(7)->references->gameObject();
        world.StepFrames(4);
    }
    void TearDown() override {
        // Done before the base class takes the world down, because the static registry refers to
        // avatars that live in it.
        match::RemotePlayersRegistry::Clear();
        LocalRequestsTest::TearDown();
    }
    // Runs the check twice where the prisoner stands; the reports the server got from it.
    int ReportsAt(float distance) {
        prisoner->transform()->SetPosition({0.0f, 0.0f, distance});
        engine::Physics::SyncTransforms();
        const int before = Received(server_client::ClientPacketTag::PrisonerWitnessedInRestrictedArea);
        detection->CheckForPrisonersInRestrictedArea();
        detection->CheckForPrisonersInRestrictedArea();
        Flush();
        return Received(server_client::ClientPacketTag::PrisonerWitnessedInRestrictedArea) - before;
    }

    engine::GameObject* guard = nullptr;
    engine::GameObject* prisoner = nullptr;
    match::LocalPlayerOtherPlayersDetection* detection = nullptr;
    std::shared_ptr<core::SessionPlayerInfo> info;
};

TEST_F(WitnessTest, APrisonerInPlainViewInARestrictedAreaIsReportedOnceUpToTheSightRange) {
    // The cases that expect no report would pass for the wrong reason if the prisoner were not in
    // a restricted area, so this is settled first.
    ASSERT_TRUE(prisoner->GetComponent<match::PlayerReferences>()->playerAreaDetector->InRestrictedArea());
    struct Row {
        const char* name;
        float distance;
        std::function<void()> arrange;
        int reports;
    };
    // Spans z from 4.9 to 5.1, between the guard at the origin and the prisoner at 8. It is
    // switched off until its own row needs it.
    auto* wall = MakeWall({0.0f, 1.0f, 5.0f}, {4.0f, 3.0f, 0.2f});
    wall->SetActive(false);
    // The rows run in order and build on each other, each changing only what sets it apart. The
    // prisoner is wanted after the first and third rows. The fourth clears that and sends nothing,
    // so from there on the wall, the escape and the role are each the only obstacle. Reordering or
    // dropping a row can alter the ones after it.
    const std::vector<Row> rows{
        {"in the open: the ray ends on the prisoner", 6.0f, [] {}, 1},
        {"already reported: wanted", 6.0f, [] {}, 0},
        {"exactly at the sight range", 10.0f, [this] { info->isWanted = false; }, 1},
        {"beyond the sight range", 10.5f, [this] { info->isWanted = false; }, 0},
        {"behind a wall", 8.0f, [wall] { wall->SetActive(true); }, 0},
        {"escaped", 3.0f,
         [this, wall] {
             wall->SetActive(false);
             info->escaped = true;
         },
         0},
        {"a prisoner's client does not look", 3.0f,
         [this] {
             // Lifts the previous obstacle, so that the local role alone explains the silence.
             info->escaped = false;
             core::GameSessionState::localRole = core::PlayerRole::Prisoner;
         },
         0},
        {"a guard's client again", 3.0f, [] { core::GameSessionState::localRole = core::PlayerRole::Guard; },
         1},
    };
    for (const auto& r : rows) {
        // Runs before the check, so the row's change is in force for both calls in ReportsAt.
        r.arrange();
        EXPECT_EQ(ReportsAt(r.distance), r.reports) << r.name;
    }
    // The final row had to report, and the flag was cleared in the fourth, so this value comes
    // from that last report.
    EXPECT_TRUE(info->isWanted) << "set at once on the report";
}

} // namespace
