/*
 * Checks that the registry of remote players keeps three things in step: its own id-ordered list,
 * the session's player records and the avatars in a stepped engine world. A typical test joins
 * players through the fixture, writes a record's role, flags or movement sample, calls the
 * registry and reads the effect off the avatar. InterpolateRemotePlayers is the path from samples
 * to avatars, and the sight tests go through it as well, since visibility is refreshed there.
 * Match-wide state lives in static GameSessionState fields, so a test sets them before the call
 * that reads them. The last tests cover samples written on a second thread and the bit-exact yaw
 * rotation.
 */
#include "match/remote_players_registry.h"

#include "core/ui_window.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"
#include "engine/ui/text.h"
#include "match/interactable_logic.h"
#include "match/player_area_detector.h"
#include "match/player_visuals.h"
#include "tests/match/players_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using core::PlayerRole;
using match::InteractableRole;
using match::RemotePlayersRegistry;
using players_test::PlayersTest;

// Angles above 180 are folded to the negative side, so a yaw of 270 reads as -90 and can be
// compared with the signed yaw of a sample. Exactly 180 stays 180.
float YawOf(const engine::Transform* t) {
    float yaw = t->eulerAngles().y;
    return yaw > 180.0f ? yaw - 360.0f : yaw;
}

// The tolerance is absolute and applies per axis. A failure is reported from inside this helper,
// so table-driven callers need SCOPED_TRACE to show which case it came from.
void ExpectNear(engine::Vector3 actual, engine::Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

using RegistryTest = PlayersTest;

// Ids are joined as 5, then 2, so a list kept in order of arrival would fail the check that index
// 0 holds player 2.
TEST_F(RegistryTest, EachJoinGetsAnAvatarAtItsSampleWithItsNameAndTheListIsInIdOrder) {
    Join(5, "Eve", {3.0f, 0.0f, 4.0f}, {}, 90.0f);
    Join(2, "<b>Bob</b>", {-1.0f, 0.0f, 2.0f});

    const auto& players = RemotePlayersRegistry::Players();
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0]->info->playerId, 2);
    EXPECT_EQ(players[1]->info->playerId, 5);
    match::PlayerReferences* eve = Avatar(5);
    ASSERT_NE(eve, nullptr);
    EXPECT_EQ(eve->GetPlayerId(), 5);
    EXPECT_FALSE(eve->IsLocal());
    ExpectNear(eve->transform()->position(), {3.0f, 0.0f, 4.0f});
    EXPECT_NEAR(YawOf(eve->transform()), 90.0f, 0.01f);
    // Another player's name is drawn as plain text, whatever it holds.
    engine::Text* bobName = Avatar(2)->playerVisuals->nameTag;
    // This must stop the test when the tag is missing, because the next lines read through the
    // pointer.
    ASSERT_NE(bobName, nullptr);
    EXPECT_EQ(bobName->text, core::GameSessionState::FindPlayer(2)->name);
    EXPECT_FALSE(bobName->richText);
    // The record is the session's own, not a copy.
    EXPECT_EQ(players[0]->info, core::GameSessionState::FindPlayer(2));
    EXPECT_EQ(RemotePlayersRegistry::FindInfo(5), core::GameSessionState::FindPlayer(5));
}

TEST_F(RegistryTest, ARemoteAvatarLosesItsLocalPartsAndKeepsItsInteractable) {
    match::PlayerReferences* avatar = Avatar(Join(3, "Ann")->playerId);
    // The parts are looked at after one world step: the test asks for them to be gone by then, not
    // at the instant of joining.
    world.Step();
    EXPECT_FALSE(avatar->localPlayerComponents);
    EXPECT_FALSE(avatar->localPlayerLogic);
    EXPECT_FALSE(avatar->characterController);
    EXPECT_FALSE(avatar->localPlayerAnimationEvents);
    ASSERT_TRUE(avatar->nonLocalPlayer);
    EXPECT_TRUE(avatar->nonLocalPlayer->gameObject()->activeInHierarchy());
    EXPECT_TRUE(avatar->nonLocalPlayerRigidbody);
    EXPECT_TRUE(avatar->playerNameTagLogic);
    EXPECT_TRUE(avatar->playerChatBubbleLogic);
    ASSERT_NE(avatar->nonLocalPlayer->interactableLogic, nullptr);
    EXPECT_EQ(avatar->nonLocalPlayer->interactableLogic->interactableType,
              core::InteractableType::WithPrisoner);
    // Both capsules, the one on the avatar's root and the one on its remote part, must lead back
    // to the same player, so a hit on either finds the right avatar.
    EXPECT_EQ(match::PlayerOfCollider(avatar->GetComponent<engine::CapsuleCollider>()), avatar);
    EXPECT_EQ(match::PlayerOfCollider(avatar->nonLocalPlayer->GetComponent<engine::CapsuleCollider>()),
              avatar);
    // Spawning a remote avatar must not make it the local player, even though it carries the same
    // PlayerReferences type.
    EXPECT_EQ(match::PlayerReferences::LocalPlayer(), nullptr);
}

TEST_F(RegistryTest, ADuplicateIdKeepsTheFirstEntryAndItsAvatarOnly) {
    auto first = Join(4, "First");
    // A handle reads as false once its object is destroyed, so it can still be asked after the
    // second add, when a raw pointer might dangle.
    const engine::Handle<match::PlayerReferences> firstAvatar(Avatar(4));
    engine::LogCapture log;
    // The copy is a separate record with the same id 4. Comparing the stored pointer with the
    // first one below therefore shows which of the two was kept, which the id alone could not.
    auto copy = std::make_shared<core::SessionPlayerInfo>(*first);
    copy->name = "Second";
    RemotePlayersRegistry::AddPlayer(copy);
    world.Step();

    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Duplicate player!"));
    EXPECT_EQ(RemotePlayersRegistry::Count(), 1u);
    EXPECT_EQ(RemotePlayersRegistry::GetPlayer(4, false)->info, first);
    EXPECT_TRUE(firstAvatar);
    // The registry's count would not show an avatar spawned for the refused entry and then left
    // behind, so the whole world is searched as well.
    EXPECT_EQ(engine::GameObject::FindObjectsOfType<match::PlayerReferences>(true).size(), 1u);
}

// The flag of GetPlayer decides whether a miss is logged. The silent look-up has to come first,
// because the capture keeps earlier lines and the loud one writes the very text that must be
// absent before it.
TEST_F(RegistryTest, LookUpsAndRemovalsOfUnknownIdsAreReported) {
    engine::LogCapture log;
    EXPECT_EQ(RemotePlayersRegistry::GetPlayer(7, false), nullptr);
    EXPECT_FALSE(log.ContainsPart("Couldn't get this player"));
    EXPECT_EQ(RemotePlayersRegistry::GetPlayer(7, true), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't get this player, 7"));
    RemotePlayersRegistry::RemovePlayer(9);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't remove player 9"));
    // An escape of a player the registry does not know changes nothing and stops.
    log.Clear();
    RemotePlayersRegistry::OnOtherPlayerEscaped(11);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't get this player, 11"));
    RemotePlayersRegistry::SetupPlayerStartData(core::PlayerRoleInfo{12, PlayerRole::Prisoner, 0, {}});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Couldn't setup this player start data, player 12"));
}

// The map has one box, so index 0 is valid and Bob's 9 is past the end. Bob goes first: his
// removal must still destroy the avatar, log an error and leave the box active, before Ann's
// removal hides it.
TEST_F(RegistryTest, RemovingAPrisonerDestroysItsAvatarAndHidesItsBoxAnOutOfRangeBoxIsLoggedOnly) {
    match::MapReferences* map = Map();
    engine::GameObject* box = engine::GameObject::Create("Box0");
    map->storageBoxes = {match::ObjectRef(box)};
    auto ann = Join(2, "Ann");
    auto bob = Join(3, "Bob");
    ann->role = bob->role = PlayerRole::Prisoner;
    bob->storageBoxIndex = 9;
    // The handle is taken while Bob is still registered, since after the removal the registry can
    // no longer lead to his avatar.
    const engine::Handle<match::PlayerReferences> bobAvatar(Avatar(3));

    engine::LogCapture log;
    RemotePlayersRegistry::RemovePlayer(3);
    EXPECT_FALSE(bobAvatar);
    EXPECT_TRUE(box->activeSelf());
    EXPECT_GE(log.Count(engine::LogLevel::Error), 1u);
    RemotePlayersRegistry::RemovePlayer(2);
    EXPECT_FALSE(box->activeSelf());
    EXPECT_EQ(RemotePlayersRegistry::Count(), 0u);
    EXPECT_TRUE(RemotePlayersRegistry::Players().empty());
}

TEST_F(RegistryTest, StartDataGivesTheRoleLookIdStartPoseAndAimsTheSmoothingThere) {
    match::MapReferences* map = Map();
    engine::GameObject* start0 = engine::GameObject::Create("Start0");
    start0->transform()->SetPosition({10.0f, 0.0f, -6.0f});
    map->prisonersStartPositions = {match::ObjectRef(start0)};
    auto ann = Join(2, "Ann", {1.0f, 0.0f, 1.0f});
    auto bob = Join(3, "Bob", {2.0f, 0.0f, 2.0f});
    // Set beforehand so that the later check shows the start data clearing the flag, not a flag
    // that was never raised.
    ann->isWanted = true;

    engine::LogCapture log;
    // The third value serves as the index into the start positions and is also stored as the
    // player's storage box index: 0 picks Start0 for Ann, while Bob's 4 finds no start position
    // but is still kept as his box.
    RemotePlayersRegistry::SetupPlayerStartData(core::PlayerRoleInfo{2, PlayerRole::Prisoner, 0, {}});
    // Bob's start byte lies outside the list: logged, his avatar stays, the rest of his start runs.
    RemotePlayersRegistry::SetupPlayerStartData(core::PlayerRoleInfo{3, PlayerRole::Prisoner, 4, {}});

    match::PlayerReferences* annAvatar = Avatar(2);
    ExpectNear(annAvatar->transform()->position(), {10.0f, 0.0f, -6.0f});
    EXPECT_EQ(ann->role, PlayerRole::Prisoner);
    EXPECT_FALSE(ann->isWanted);
    EXPECT_EQ(annAvatar->nonLocalPlayer->interactableLogic->interactableId, 2);
    ASSERT_FALSE(annAvatar->playerVisuals->prisonerObjects.empty());
    EXPECT_TRUE(annAvatar->playerVisuals->prisonerObjects[0]->activeSelf());
    EXPECT_FALSE(annAvatar->playerVisuals->guardObjects[0]->activeSelf());
    EXPECT_GE(log.Count(engine::LogLevel::Error), 1u);
    ExpectNear(Avatar(3)->transform()->position(), {2.0f, 0.0f, 2.0f});
    EXPECT_EQ(bob->role, PlayerRole::Prisoner);
    EXPECT_EQ(bob->storageBoxIndex, 4);

    // Full-strength smoothing lands on the sample: the start pose, not the lobby place.
    RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 10.0f, 1.0f);
    ExpectNear(annAvatar->transform()->position(), {10.0f, 0.0f, -6.0f});
}

TEST_F(RegistryTest, AForcedPositionMovesTheAvatarAndItsSampleAndMarksItsAreaAsUnsettled) {
    auto ann = Join(2, "Ann", {1.0f, 0.0f, 1.0f});
    ann->role = PlayerRole::Prisoner;
    StartMatch(PlayerRole::Guard);
    // Night is set after StartMatch and before the forced move, so that the area judged below is
    // judged by the night rules.
    core::GameSessionState::isDay = false;

    RemotePlayersRegistry::ForcePlayerPosition(2, {30.0f, 0.0f, 5.0f}, core::HeightLevel::Underground);

    match::PlayerReferences* avatar = Avatar(2);
    ExpectNear(avatar->transform()->position(), {30.0f, 0.0f, 5.0f});
    // The sample has to move together with the avatar, or the next smoothing would drag the player
    // back toward (1, 0, 1).
    ExpectNear(ann->GetMovementState().position, {30.0f, 0.0f, 5.0f});
    EXPECT_EQ(avatar->nonLocalPlayer->GetHeightLevel(), core::HeightLevel::Underground);
    EXPECT_TRUE(avatar->gameObject()->activeSelf());
    // Outside every allowed area at night, yet not restricted until the physics has reported twice.
    match::PlayerAreaDetector* area = avatar->playerAreaDetector.Get();
    EXPECT_TRUE(area->IsWaitingForPhysics());
    EXPECT_FALSE(area->InRestrictedArea());
    // Five frames of 0.021 s, 0.105 s in all, must be enough for both physics reports. Until then
    // the detector holds back its verdict, because the overlaps it knows may still be those of the
    // former place.
    world.StepFrames(5, 0.021);
    EXPECT_FALSE(area->IsWaitingForPhysics());
    EXPECT_TRUE(area->InRestrictedArea());
}

// Escaping differs from leaving: the avatar is switched off but not destroyed, and the entry
// stays, so the count remains 1 and later look-ups of the player still work.
TEST_F(RegistryTest, AnEscapedPrisonerIsHiddenKeptRegisteredAndLosesItsBox) {
    match::MapReferences* map = Map();
    engine::GameObject* box = engine::GameObject::Create("Box0");
    map->storageBoxes = {match::ObjectRef(box)};
    auto ann = Join(2, "Ann");
    ann->role = PlayerRole::Prisoner;
    StartMatch(PlayerRole::Guard);

    RemotePlayersRegistry::OnOtherPlayerEscaped(2);
    EXPECT_TRUE(ann->escaped);
    EXPECT_FALSE(Avatar(2)->gameObject()->activeSelf());
    EXPECT_FALSE(box->activeSelf());
    EXPECT_EQ(RemotePlayersRegistry::Count(), 1u);
    // The area recompute at a change of day and night leaves the escaped avatar hidden.
    Avatar(2)->nonLocalPlayer->CalculateArea();
    EXPECT_FALSE(Avatar(2)->gameObject()->activeSelf());
}

// Who may use a remote prisoner's avatar, and on which layer it lies for the local detector.
TEST_F(RegistryTest, InteractabilityFollowsLocalRoleSolitaryWantedAndSearches) {
    // One row of inputs and the expected role. The rows share one avatar, so a refresh must also
    // take back what the row before it had granted.
    struct Case {
        PlayerRole local;
        bool solitary;
        bool wanted;
        int searches;
        InteractableRole role;
    };
    // A local prisoner may use a fellow prisoner in solitary or out of it. For a local guard
    // solitary wins over everything: wanted with 3 searches left still gives None. Outside
    // solitary either being wanted or having a search left is enough, and with neither the answer
    // is None.
    const Case cases[] = {
        {PlayerRole::Prisoner, true, false, 0, InteractableRole::Both},
        {PlayerRole::Prisoner, false, false, 0, InteractableRole::Both},
        {PlayerRole::Guard, true, true, 3, InteractableRole::None},
        {PlayerRole::Guard, true, false, 3, InteractableRole::None},
        {PlayerRole::Guard, false, true, 0, InteractableRole::Both},
        {PlayerRole::Guard, false, false, 3, InteractableRole::Both},
        {PlayerRole::Guard, false, false, 0, InteractableRole::None},
    };
    auto ann = Join(2, "Ann");
    ann->role = PlayerRole::Prisoner;
    match::PlayerReferences* avatar = Avatar(2);
    match::InteractableLogic* interactable = avatar->nonLocalPlayer->interactableLogic;
    match::PlayerVisuals* visuals = avatar->playerVisuals.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local " << static_cast<int>(c.local) << " solitary " << c.solitary
                                        << " wanted " << c.wanted << " searches " << c.searches);
        // The match is started before the flags and the number of searches are written, so the
        // row's own values are the ones the refresh reads.
        StartMatch(c.local);
        ann->inSolitary = c.solitary;
        ann->isWanted = c.wanted;
        core::GameSessionState::guardSearchesLeft = c.searches;
        RemotePlayersRegistry::RefreshInteractability(2);
        EXPECT_EQ(interactable->interactableRole, c.role);
        EXPECT_EQ(interactable->gameObject()->layer(), c.role == InteractableRole::Both
                                                           ? match::InteractableLogic::kInteractableLayer
                                                           : match::InteractableLogic::kNotInteractableLayer);
        // The colour follows the local role and the wanted flag alone, not the usability: the row
        // with a wanted prisoner in solitary expects None as the role and still the arrest colour.
        const engine::Color expected = c.local == PlayerRole::Guard && c.wanted
                                           ? visuals->arrestOutlineInteractionColor
                                           : visuals->searchOutlineInteractionColor;
        EXPECT_EQ(visuals->outlineColor.r, expected.r);
        EXPECT_EQ(visuals->outlineColor.g, expected.g);
    }
    // A guard's avatar is never made usable.
    auto gus = Join(3, "Gus");
    gus->role = PlayerRole::Guard;
    StartMatch(PlayerRole::Prisoner);
    RemotePlayersRegistry::RefreshInteractability(3);
    EXPECT_EQ(Avatar(3)->nonLocalPlayer->interactableLogic->interactableRole, InteractableRole::None);
}

TEST_F(RegistryTest, AGuardsStorageBoxesOpenWhileSearchesLastOnlyOnceTheMatchRuns) {
    match::MapReferences* map = Map();
    engine::GameObject* box0 = engine::GameObject::Create("Box0");
    auto* lock0 = box0->AddComponent<match::InteractableLogic>();
    engine::GameObject* plain = engine::GameObject::Create("BoxWithoutInteractable");
    // The list holds an empty reference and a box without an InteractableLogic on purpose. The
    // refresh has to pass over both without stopping.
    map->storageBoxes = {match::ObjectRef(box0), match::ObjectRef(), match::ObjectRef(plain)};
    core::GameSessionState::localRole = PlayerRole::Guard;
    core::GameSessionState::guardSearchesLeft = 2;

    RemotePlayersRegistry::RefreshAllInteractability();
    EXPECT_EQ(lock0->interactableRole, InteractableRole::None) << "the lobby changes nothing";

    core::GameSessionState::matchStarted = true;
    // Neither the role nor the 2 searches changed since the call above, so the started match alone
    // accounts for the boxes opening now.
    RemotePlayersRegistry::RefreshAllInteractability();
    EXPECT_EQ(lock0->interactableRole, InteractableRole::Guard);
    EXPECT_EQ(box0->layer(), match::InteractableLogic::kInteractableLayer);
    core::GameSessionState::guardSearchesLeft = 0;
    RemotePlayersRegistry::RefreshAllInteractability();
    EXPECT_EQ(lock0->interactableRole, InteractableRole::None);
    EXPECT_EQ(box0->layer(), match::InteractableLogic::kNotInteractableLayer);
    // A prisoner's client leaves the boxes to their own rules.
    lock0->interactableRole = InteractableRole::Prisoner;
    core::GameSessionState::localRole = PlayerRole::Prisoner;
    RemotePlayersRegistry::RefreshStorageBoxesForGuard();
    EXPECT_EQ(lock0->interactableRole, InteractableRole::Prisoner);
}

TEST_F(RegistryTest, WantedTurnsTheNameRedAndOpensTheAvatarToAGuardWithoutSearches) {
    auto ann = Join(2, "Ann");
    ann->role = PlayerRole::Prisoner;
    StartMatch(PlayerRole::Guard);
    // With no searches left, being wanted is the one thing that can open the avatar to the guard,
    // so the change of role below can come from nothing else.
    core::GameSessionState::guardSearchesLeft = 0;
    match::PlayerReferences* avatar = Avatar(2);

    // SetPlayerWanted has to refresh the interactability itself; no separate refresh call follows
    // here.
    RemotePlayersRegistry::SetPlayerWanted(2, true);
    EXPECT_TRUE(ann->isWanted);
    EXPECT_EQ(avatar->playerVisuals->nameTag->color.r, 1.0f);
    // Green tells the two name colours apart: it is 0 while the player is wanted and 1 again
    // afterwards.
    EXPECT_EQ(avatar->playerVisuals->nameTag->color.g, 0.0f);
    EXPECT_EQ(avatar->nonLocalPlayer->interactableLogic->interactableRole, InteractableRole::Both);
    RemotePlayersRegistry::SetPlayerWanted(2, false);
    EXPECT_EQ(avatar->playerVisuals->nameTag->color.g, 1.0f);
    EXPECT_EQ(avatar->nonLocalPlayer->interactableLogic->interactableRole, InteractableRole::None);
}

// Smoothing: one frame from a known place toward a sample.
TEST_F(RegistryTest, SmoothingAimsAheadOfMovingSamplesAndNeverOvershoots) {
    // The share of the way covered in a frame is speed times dt, capped at 1. Speed 1 with 0.1 s
    // moves the avatar 1 of 10 units, 4 with 0.5 s would be twice the way and stops at the sample,
    // and a rotation speed of 10 with 0.05 s turns 45 of 90 degrees.
    struct Case {
        const char* what;
        float dt;
        float positionSpeed;
        float rotationSpeed;
        core::MoveInput input;
        bool running;
        float sampleYaw;
        engine::Vector3 position; // after the frame, from the origin toward a sample at (10, 0, 0)
        float yaw;
    };
    // Input (1, 1) has length 1.41, so after normalising each axis gets 1/1.41 of the walking
    // step. Diagonal walking is then as fast as straight walking and not 1.41 times faster.
    const float diagonal = kBaseSpeed / std::sqrt(2.0f) * 0.1f;
    const Case cases[] = {
        {"still, a tenth of the way", 0.1f, 1.0f, 10.0f, {0, 0}, false, 0.0f, {1.0f, 0.0f, 0.0f}, 0.0f},
        {"still, a long frame clamps at the sample",
         0.5f,
         4.0f,
         10.0f,
         {0, 0},
         false,
         0.0f,
         {10.0f, 0.0f, 0.0f},
         0.0f},
        {"walking forward, 0.1 s ahead", 0.1f, 10.0f, 10.0f, {0, 1}, false, 0.0f, {10.0f, 0.0f, 0.4f}, 0.0f},
        {"running forward", 0.1f, 10.0f, 10.0f, {0, 1}, true, 0.0f, {10.0f, 0.0f, 0.6f}, 0.0f},
        {"diagonal input is normalised",
         0.1f,
         10.0f,
         10.0f,
         {1, 1},
         false,
         0.0f,
         {10.0f + diagonal, 0.0f, diagonal},
         0.0f},
        {"half a turn", 0.05f, 0.0f, 10.0f, {0, 0}, false, 90.0f, {0.0f, 0.0f, 0.0f}, 45.0f},
        {"a whole turn at once", 0.2f, 0.0f, 10.0f, {0, 0}, false, 90.0f, {0.0f, 0.0f, 0.0f}, 90.0f},
        {"the short way round", 0.2f, 0.0f, 10.0f, {0, 0}, false, -90.0f, {0.0f, 0.0f, 0.0f}, -90.0f},
    };
    auto ann = Join(2, "Ann");
    engine::Transform* avatar = Avatar(2)->transform();
    match::PlayerSounds* sounds = Avatar(2)->playerSounds.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected places are measured from the origin with no turn, so the pose the previous
        // row left behind must be undone first.
        avatar->SetPositionAndRotation({}, engine::Quaternion{});
        core::MovementState sample;
        sample.position = {10.0f, 0.0f, 0.0f};
        sample.yaw = c.sampleYaw;
        sample.input = c.input;
        sample.running = c.running;
        ann->SetMovementState(sample);
        RemotePlayersRegistry::InterpolateRemotePlayers(c.positionSpeed, c.rotationSpeed, c.dt);
        ExpectNear(avatar->position(), c.position);
        EXPECT_NEAR(YawOf(avatar), c.yaw, 0.05f);
        // Footsteps follow the input of the sample, not the motion of the avatar: in the still
        // rows the avatar slides toward the sample and must do so silently.
        EXPECT_EQ(sounds->footstepsPlaying, !c.input.IsZero());
    }
    // Frame after frame toward a still sample: always closer, never past it.
    core::MovementState still;
    still.position = {10.0f, 0.0f, 0.0f};
    ann->SetMovementState(still);
    avatar->SetPosition({});
    float last = 0.0f;
    // Each frame covers 1/30 of the remaining gap, so the gap shrinks by 29/30 a time and is about
    // 0.011 after 200 frames. The strict growth checked here holds while a step is larger than
    // float precision at 10; with far more frames the value would stop changing.
    for (int frame = 0; frame < 200; ++frame) {
        RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 10.0f, 1.0f / 30.0f);
        const float x = avatar->position().x;
        ASSERT_GT(x, last);
        ASSERT_LE(x, 10.0f);
        last = x;
    }
}

// The fog of sight: players of the other role out of view vanish; a wall at z = 5 stands between the
// local avatar at the origin and the far side.
class SightTest : public PlayersTest {
protected:
    // The floor's top lies at y = 0 and the wall stands on it, covering x from -2 to 2 and z from
    // 4.75 to 5.25. With the local avatar at the origin and the guard at z = 10, the straight line
    // between them runs through its middle. The world is stepped last, once everything is in
    // place.
    void SetUp() override {
        PlayersTest::SetUp();
        Box("Floor", {0.0f, -0.5f, 0.0f}, {100.0f, 1.0f, 100.0f});
        local = SpawnLocal();
        Box("Wall", {0.0f, 1.5f, 5.0f}, {4.0f, 3.0f, 0.5f});
        guard = Join(2, "Gus", {0.0f, 0.0f, 10.0f});
        guard->role = PlayerRole::Guard;
        StartMatch(PlayerRole::Prisoner);
        world.Step();
    }
    // The avatar goes to its sample in one frame; the next frame's sight test sees it there.
    bool GuardShown() {
        RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 10.0f, 1.0f);
        world.Step();
        RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 10.0f, 1.0f);
        return Avatar(2)->playerVisuals->IsVisible();
    }
    match::PlayerReferences* local = nullptr;
    // The session's own record, so writing its role or sample here is what the registry reads on
    // the next smoothing.
    std::shared_ptr<core::SessionPlayerInfo> guard;
};

TEST_F(SightTest, AnotherRoleBehindAWallIsHiddenAndShowsAgainInTheOpen) {
    EXPECT_FALSE(GuardShown());
    // In plain view every ray ends on the guard's own collider: that is seeing him.
    core::MovementState open;
    // The line to (10, 0, 0) runs along z = 0 and stays clear of the wall, which begins at z =
    // 4.75.
    open.position = {10.0f, 0.0f, 0.0f};
    guard->SetMovementState(open);
    EXPECT_TRUE(GuardShown());
    EXPECT_TRUE(match::LineOfSightVisibility::CanSee({}, {10.0f, 0.0f, 0.0f}, Avatar(2)->gameObject()));
    // The last argument names the object whose colliders count as the target. Without it the
    // guard's own collider is an obstacle like any other, so the same view is reported as blocked.
    EXPECT_FALSE(match::LineOfSightVisibility::CanSee({}, {10.0f, 0.0f, 0.0f}, nullptr));
}

TEST_F(SightTest, TheWallHidesNobodyWithoutFogBeforeTheStartForTheSameRoleOrOnTheCameras) {
    // The wall must be shown to hide the guard first, or the exceptions below would prove nothing.
    // Each exception is undone before the next is tried, so they are tested one at a time.
    ASSERT_FALSE(GuardShown());
    core::GameSessionState::gameSettings.FogOfSight = false;
    EXPECT_TRUE(GuardShown());
    core::GameSessionState::gameSettings.FogOfSight = true;
    core::GameSessionState::matchStarted = false;
    EXPECT_TRUE(GuardShown());
    core::GameSessionState::matchStarted = true;
    guard->role = PlayerRole::Prisoner;
    EXPECT_TRUE(GuardShown());
    guard->role = PlayerRole::Guard;
    ASSERT_FALSE(GuardShown());

    auto* windows = engine::GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
    engine::GameObject* slot = engine::GameObject::Create("RemoteCameraWindow");
    auto* window = slot->AddComponent<core::UIWindow>();
    // The slot is switched off before the window is registered, so the fog is lifted by OpenWindow
    // and not by the mere presence of a camera window.
    slot->SetActive(false);
    windows->SetWindow(core::WindowType::RemoteCamera, window);
    window->OpenWindow();
    EXPECT_TRUE(GuardShown());
    window->CloseWindow();
    // Closing the cameras must bring the fog back at once, with no other state changed.
    EXPECT_FALSE(GuardShown());
}

// The sight test remembers what stopped each ray and tries it first: that must never leave a player
// hidden once the wall is gone, moved, switched off, or once one of the player's own colliders comes
// first, and must answer what a fresh test answers at every step.
TEST_F(SightTest, ARememberedWallHidesOnlyWhileItStillStandsInTheWay) {
    engine::GameObject* wall = engine::GameObject::Find("Wall");
    ASSERT_NE(wall, nullptr);
    // Declared outside the table because one step creates it and the next destroys it; the lambdas
    // capture it by reference.
    engine::GameObject* shield = nullptr;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool shown;
    };
    // The steps build on one another and must keep this order: each change starts from the world
    // the previous step left. Hidden steps stand between the shown ones, so that the memory again
    // holds the wall before the next change makes it out of date.
    const Step steps[] = {
        {"behind the wall", [] {}, false},
        {"the wall moved aside",
         [&] {
             wall->transform()->SetPosition({20.0f, 1.5f, 5.0f});
         },
         true},
        {"the wall back",
         [&] {
             wall->transform()->SetPosition({0.0f, 1.5f, 5.0f});
         },
         false},
        {"the wall switched off", [&] { wall->GetComponent<engine::BoxCollider>()->SetEnabled(false); },
         true},
        {"the wall on again", [&] { wall->GetComponent<engine::BoxCollider>()->SetEnabled(true); }, false},
        {"the wall a trigger", [&] { wall->GetComponent<engine::BoxCollider>()->SetIsTrigger(true); }, true},
        {"the wall solid again", [&] { wall->GetComponent<engine::BoxCollider>()->SetIsTrigger(false); },
         false},
        // A collider of the guard's own reaching out in front of the wall is met first: that is seeing him.
        {"the guard's own collider in front",
         [&] {
             shield = engine::GameObject::Create("Shield", Avatar(2)->gameObject());
             // The guard stands at z = 10, so a local offset of -7 puts the shield at z = 3,
             // nearer to the local avatar than the wall's face at 4.75.
             shield->transform()->SetLocalPosition({0.0f, 1.0f, -7.0f});
             shield->AddComponent<engine::BoxCollider>()->size = engine::Vector3{3.0f, 3.0f, 0.2f};
         },
         true},
        {"that collider gone", [&] { engine::GameObject::Destroy(shield); }, false},
        {"walking along behind the wall",
         [&] {
             core::MovementState s;
             // Seen from the origin, the line to (1, 0, 10) crosses z = 5 at x = 0.5, well within
             // the wall's half width of 2, so the guard stays hidden although the rays have
             // shifted.
             s.position = {1.0f, 0.0f, 10.0f};
             guard->SetMovementState(s);
         },
         false},
        {"the wall destroyed", [&] { engine::GameObject::Destroy(wall); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const bool shown = GuardShown();
        EXPECT_EQ(shown, step.shown);
        engine::GameObject* avatar = Avatar(2)->gameObject();
        // Called without a memo, the test works from the present world alone, which makes it the
        // reference for the answer that passed through the remembered wall.
        EXPECT_EQ(shown, match::LineOfSightVisibility::CanSee(local->transform()->position(),
                                                              avatar->transform()->position(), avatar))
            << "what a test without memory answers";
    }
}

// Many walls moving about between two players walking: the remembering test and a fresh one agree
// at every frame.
TEST_F(SightTest, RememberingAgreesWithAFreshTestAmongMovingWalls) {
    // The fixed seed makes a failing frame repeatable with the same standard library; the numbers
    // a distribution yields may differ between libraries.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> spot(-8.0f, 8.0f);
    std::vector<engine::GameObject*> walls;
    // The heights cycle through 0.3, 2.3 and 4.3, so some walls can block just part of the rays
    // while others block them all.
    for (int i = 0; i < 12; ++i) {
        walls.push_back(
            Box("Moving", {spot(rng), 1.0f, spot(rng) + 5.0f}, {2.0f, 2.0f * (i % 3) + 0.3f, 0.4f}));
    }
    match::SightMemo memo;
    int shown = 0;
    int hidden = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // The walls take turns, one moved per frame. A remembered wall therefore often stays put
        // for several frames and is sometimes the very one that moves.
        engine::GameObject* moved = walls[static_cast<std::size_t>(frame) % walls.size()];
        moved->transform()->SetPosition({spot(rng), frame % 2 == 0 ? 1.0f : 0.2f, spot(rng) + 5.0f});
        // This happens at frames 0, 37, 74 up to 296. As 37 % 12 is 1, the wall concerned is 0,
        // then 1, and so on to 8: nine walls are switched off one after another, and none is
        // switched on again.
        if (frame % 37 == 0) {
            moved->SetActive(!moved->activeSelf());
        }
        local->transform()->SetPosition({spot(rng) * 0.2f, 0.0f, spot(rng) * 0.2f});
        core::MovementState s;
        s.position = {spot(rng), 0.0f, 10.0f + spot(rng) * 0.3f};
        guard->SetMovementState(s);
        RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 10.0f, 1.0f);
        world.Step();
        engine::GameObject* avatar = Avatar(2)->gameObject();
        const engine::Vector3 from = local->transform()->position();
        const engine::Vector3 to = avatar->transform()->position();
        // One memo lives through all 300 frames, so it regularly names a wall that has since moved
        // or been switched off. Nothing changes between this call and the fresh one below, so any
        // difference comes from the memory.
        const bool remembered = match::LineOfSightVisibility::CanSee(from, to, avatar, &memo);
        ASSERT_EQ(remembered, match::LineOfSightVisibility::CanSee(from, to, avatar)) << "frame " << frame;
        (remembered ? shown : hidden)++;
    }
    // Both answers came up often enough for the memory to be used and to be proven wrong.
    EXPECT_GT(shown, 20);
    EXPECT_GT(hidden, 20);
}

// The receive thread replaces samples while the main thread smooths and adds and removes players:
// every sample the smoothing reads is one whole sample. Also run under the thread sanitizer.
using RemotePlayersConcurrencyTest = PlayersTest;

TEST_F(RemotePlayersConcurrencyTest, SamplesWrittenOnAnotherThreadAreReadWhole) {
    constexpr int kIds = 6;
    for (int id = 2; id < 2 + kIds; ++id) {
        Join(id, "P" + std::to_string(id));
    }
    std::atomic<bool> stop{false};
    // Counts whole passes over the ids, not single samples, so the main loop can wait until the
    // writer has really been at work.
    std::atomic<int> written{0};
    // Each sample is one number k in all of its fields: a mix of two samples shows as unequal fields.
    std::thread writer([&] {
        int k = 0;
        while (!stop.load()) {
            ++k;
            for (int id = 2; id < 2 + kIds; ++id) {
                // The main thread removes and re-adds players meanwhile, so an id may be missing
                // in this pass and is then skipped.
                if (auto info = core::GameSessionState::FindPlayer(id)) {
                    core::MovementState s;
                    // Values from 0 to 999 are exact as floats, so the reader can compare the
                    // coordinates for equality. The yaw is derived from the same number, which
                    // lets the reader work it out from the position. The input stays at its
                    // default, so no lead is added to the sample.
                    const int v = k % 1000;
                    s.position = {static_cast<float>(v), static_cast<float>(v), static_cast<float>(v)};
                    s.yaw = static_cast<float>(v % 90);
                    info->SetMovementState(s);
                }
            }
            written.fetch_add(1);
        }
    });
    int rounds = 0;
    // Both sides must get through at least 400 rounds, however the two threads are scheduled.
    for (; rounds < 400 || written.load() < 400; ++rounds) {
        // Full-strength smoothing puts every avatar exactly on the sample it read.
        RemotePlayersRegistry::InterpolateRemotePlayers(1.0f, 1.0f, 1.0f);
        for (match::RemotePlayer* player : RemotePlayersRegistry::Players()) {
            const engine::Vector3 p = player->references->transform()->position();
            ASSERT_EQ(p.x, p.y);
            ASSERT_EQ(p.y, p.z);
            // For x = 123 the yaw must be 123 % 90 = 33; the same yaw beside x = 124 would be a
            // mix of two samples. A pass writes 0 just once in 1000, so leaving that value out
            // costs little.
            if (p.x != 0.0f) {
                const float yaw = static_cast<float>(static_cast<int>(p.x) % 90);
                ASSERT_NEAR(YawOf(player->references->transform()), yaw, 0.05f);
            }
        }
        // Players come and go under the writer's feet.
        const int id = 2 + rounds % kIds;
        // Multiples of 3 hit ids 2 and 5 alone. Id 2 is removed in round 0 and, being absent, is
        // joined again in round 6; id 5 goes in round 3 and returns in round 9. The registry's
        // entry is removed before the session record it refers to.
        if (rounds % 3 == 0 && RemotePlayersRegistry::GetPlayer(id, false) != nullptr) {
            RemotePlayersRegistry::RemovePlayer(id);
            core::GameSessionState::RemovePlayer(id);
        } else if (RemotePlayersRegistry::GetPlayer(id, false) == nullptr) {
            Join(id, "P" + std::to_string(id));
        }
        world.Step();
        // An upper limit for a writer that hardly gets to run: the loop then ends and the final
        // count fails, instead of the test hanging.
        if (rounds > 100000) {
            break;
        }
    }
    // The flag must be set before the join, as the writer loops until it sees it.
    stop.store(true);
    writer.join();
    EXPECT_GE(written.load(), 400);
}

// The smoothing's turn is Euler's to the bit, at the edges of the angle (signed zeros, half and whole
// turns, huge and non-finite yaws) and at random ones.
TEST(YawRotationTest, IsEulersTurnAboutTheVerticalToTheBit) {
    // Both zeros are listed because their sign must survive into the result. 1e-45 rounds to the
    // smallest float above zero and 3.4e38 lies just under the largest, so the conversion to
    // radians is tried at both ends of the range.
    std::vector<float> yaws{0.0f,
                            -0.0f,
                            90.0f,
                            -90.0f,
                            180.0f,
                            -180.0f,
                            360.0f,
                            -360.0f,
                            720.0f,
                            1e-30f,
                            -1e-30f,
                            1e-45f,
                            1e30f,
                            -1e30f,
                            3.4e38f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> any(-1000.0f, 1000.0f);
    for (int i = 0; i < 20000; ++i) {
        yaws.push_back(any(rng));
    }
    // Whole degrees over two turns each way, 1441 values, make sure that every right angle and
    // half turn in that span is met exactly, which random draws would hardly do.
    for (int d = -720; d <= 720; ++d) {
        yaws.push_back(static_cast<float>(d));
    }
    for (float yaw : yaws) {
        const engine::Quaternion fast = match::YawRotation(yaw);
        const engine::Quaternion euler = engine::Quaternion::Euler(0.0f, yaw, 0.0f);
        // Bytes are compared because == would take 0.0 and -0.0 for equal and would call two NaN
        // results different, even with the same bits.
        ASSERT_EQ(std::memcmp(&fast, &euler, sizeof(engine::Quaternion)), 0)
            << yaw << ": " << fast.x << " " << fast.y << " " << fast.z << " " << fast.w << " against "
            << euler.x << " " << euler.y << " " << euler.z << " " << euler.w;
    }
}

} // namespace
