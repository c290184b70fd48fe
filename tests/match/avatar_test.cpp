/*
 * Spawns local and remote avatars through the shared players fixture, calls their parts directly
 * and reads back what a player would see or hear. Most tests join a remote player under an id,
 * take the avatar made for it, change one thing and step the world where the effect needs frames
 * to pass. The day flag and the started flag live in the static session state, so a test sets the
 * ones it depends on itself. Errors the code under test reports are read through a log capture,
 * which has to be open before the call that logs.
 */
#include "core/game_session_state.h"
#include "engine/animation/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/ui/text.h"
#include "match/pet_logic.h"
#include "match/player_area_detector.h"
#include "match/player_labels.h"
#include "match/player_visuals.h"
#include "match/role_visibility.h"
#include "tests/match/players_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::PlayerRole;
using players_test::PlayersTest;

using AvatarTest = PlayersTest;

// The argument order is pet, prisoner hat, guard hat, trail. The tests pass 255 for a slot that
// should stay empty: it gives the default look without an error, unlike other numbers past the end
// of a list, which are logged.
core::SkinSet Skins(std::uint8_t pet, std::uint8_t prisonerHat, std::uint8_t guardHat, std::uint8_t trail) {
    core::SkinSet s;
    s.pet = pet;
    s.prisonerHat = prisonerHat;
    s.guardHat = guardHat;
    s.runningTrailColor = trail;
    return s;
}

// Searches by component type instead of looking below an avatar. A pet has no parent, so one left
// behind by a removed avatar would not be found among any avatar's children.
std::size_t PetCount() {
    return engine::GameObject::FindObjectsOfType<match::PetLogic>(true).size();
}

TEST_F(AvatarTest, TheLocalSetUpKeepsOnlyLocalPartsAndASecondOneTakesOver) {
    match::PlayerReferences* first = SpawnLocal();
    world.Step();
    EXPECT_EQ(match::PlayerReferences::LocalPlayer(), first);
    EXPECT_TRUE(first->IsLocal());
    EXPECT_TRUE(first->gameObject()->CompareTag("Player"));
    EXPECT_TRUE(first->localPlayerComponents->activeSelf());
    EXPECT_TRUE(first->localPlayerLogic);
    EXPECT_TRUE(first->characterController);
    // These four parts serve remote avatars only. The tests below reach nonLocalPlayer and the
    // chat bubble through avatars made by Join, never through the local one.
    EXPECT_FALSE(first->nonLocalPlayer);
    EXPECT_FALSE(first->playerNameTagLogic);
    EXPECT_FALSE(first->nonLocalPlayerRigidbody);
    EXPECT_FALSE(first->playerChatBubbleLogic);
    // The controller is the local avatar's one collider: each trigger is entered once.
    EXPECT_EQ(first->gameObject()->GetComponents<engine::Collider>().size(), 1u);
    EXPECT_EQ(first->playerVisuals->nameTag->text, "YOU");
    // The name is drawn on a canvas of the avatar's own scene, which it cannot outlive.
    EXPECT_TRUE(first->playerVisuals->nameTag->gameObject()->scene() == first->gameObject()->scene());

    engine::LogCapture log;
    // The first avatar is still there, so this set-up finds a local player in place. It reports
    // that as an error but does not give up: LocalPlayer() moves on to the newcomer.
    match::PlayerReferences* second = SpawnLocal();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "There is a local player already!"));
    EXPECT_EQ(match::PlayerReferences::LocalPlayer(), second);
}

// Restricted for a prisoner: outside every allowed volume at night; by day also off the allowed floor.
TEST_F(AvatarTest, RestrictedAreaByTimeOfDayVolumesFloorAndWaiting) {
    // One row holds every input of InRestrictedArea() and the expected answer. The field volumes
    // is the number of allowed volumes the avatar stands in, and waiting is the counter that runs
    // while a forced move has not yet reached physics.
    struct Case {
        bool day;
        int volumes;
        bool floor;
        bool local;
        int waiting;
        bool restricted;
    };
    // Rows two and four differ only in the time of day: standing on the floor clears the avatar by
    // day but not at night. Rows seven and nine differ only in local: with the counter at 2 and no
    // volume, a remote avatar is given the benefit of the doubt, while the local one is restricted
    // at once.
    const Case cases[] = {
        {true, 0, false, true, 0, true},    {true, 0, true, true, 0, false},
        {true, 1, false, true, 0, false},   {false, 0, true, true, 0, true},
        {false, 1, false, true, 0, false},  {false, 2, false, true, 0, false},
        {false, 0, false, false, 2, false}, {false, 0, false, false, 1, false},
        {false, 0, false, true, 2, true},
    };
    match::PlayerAreaDetector* area = Avatar(Join(2, "Ann")->playerId)->playerAreaDetector.Get();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.day << " volumes " << c.volumes << " floor " << c.floor
                                        << " local " << c.local << " waiting " << c.waiting);
        // All five inputs are written for each row because the same detector serves the whole
        // table. The world is not stepped inside the loop, so no physics report can change the
        // count between these writes and the question.
        core::GameSessionState::isDay = c.day;
        area->insideAllowedAreas = c.volumes;
        area->touchingAllowedAreaFloor = c.floor;
        area->isLocal = c.local;
        area->positionChangedAndWaitingForPhysics = c.waiting;
        EXPECT_EQ(area->InRestrictedArea(), c.restricted);
    }
}

TEST_F(AvatarTest, ARecomputeInsideTwoOverlappingVolumesCountsTwoAndFindsTheFloor) {
    // Read as centre and size, the volumes span x from -3 to 3 and from -2 to 4. The later
    // position at x 0.5 is therefore inside both, and the joining position at x 20 is inside
    // neither.
    AllowedArea({0.0f, 1.0f, 0.0f}, {6.0f, 4.0f, 6.0f});
    AllowedArea({1.0f, 1.0f, 0.0f}, {6.0f, 4.0f, 6.0f});
    AllowedFloor({0.0f, -0.05f, 0.0f}, {6.0f, 0.1f, 6.0f});
    match::PlayerReferences* avatar = Avatar(Join(2, "Ann", {20.0f, 0.0f, 0.0f})->playerId);
    match::PlayerAreaDetector* area = avatar->playerAreaDetector.Get();
    world.StepFrames(3, 0.021);
    EXPECT_EQ(area->insideAllowedAreas, 0);
    EXPECT_FALSE(area->touchingAllowedAreaFloor);

    avatar->nonLocalPlayer->ForcePosition({0.5f, 0.0f, 0.0f}, core::HeightLevel::GroundLevel);
    // The two answers arrive at different times. The floor comes from a probe made within
    // ForcePosition, while the volumes are counted from trigger reports that need physics frames,
    // so the count is still 0 here and 2 only after the next frames.
    EXPECT_EQ(area->insideAllowedAreas, 0);
    EXPECT_TRUE(area->touchingAllowedAreaFloor) << "the probe runs at once";
    world.StepFrames(3, 0.021);
    EXPECT_EQ(area->insideAllowedAreas, 2);
    // Recomputing while already inside must start the count again from zero. If the two volumes
    // were added to the old count, the check below would find 4.
    avatar->nonLocalPlayer->CalculateArea();
    world.StepFrames(3, 0.021);
    EXPECT_EQ(area->insideAllowedAreas, 2);

    // At night the floor no longer helps, so the answer now rests on the count alone: 2 volumes
    // clear the avatar, and none after the move back to x 20 restricts it.
    core::GameSessionState::isDay = false;
    EXPECT_FALSE(area->InRestrictedArea());
    avatar->nonLocalPlayer->ForcePosition({20.0f, 0.0f, 0.0f}, core::HeightLevel::GroundLevel);
    world.StepFrames(3, 0.021);
    EXPECT_EQ(area->insideAllowedAreas, 0);
    EXPECT_TRUE(area->InRestrictedArea());

    // A leave reported after a recompute zeroed the count does not take it below zero, so the next
    // volume entered counts as inside.
    engine::Collider* volume =
        AllowedArea({40.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 2.0f})->GetComponent<engine::Collider>();
    // The avatar stands at x 20 and never entered this volume, so the exit meets a count of 0. It
    // is still night: without the lower limit the count would go 0, -1, 0 and the last check would
    // find the avatar restricted inside a volume.
    area->OnTriggerExit(volume);
    EXPECT_EQ(area->insideAllowedAreas, 0);
    area->OnTriggerEnter(volume);
    EXPECT_FALSE(area->InRestrictedArea());
}

TEST_F(AvatarTest, SkinsPickHatsTrailAndPetAndIdsOutsideTheListsKeepTheDefaultLook) {
    // The field hatShown is an index into the hat list of the row's role, and logged says whether
    // at least one error is expected. The two default parts are checked in every row, whichever
    // role it has.
    struct Case {
        const char* what;
        core::SkinSet skins;
        PlayerRole role;
        int hatShown; // -1: none
        bool defaultBody;
        bool defaultHead;
        bool pet;
        bool logged;
    };
    // Most hats sit on top of the default look, but prisoner hat 17 replaces the default body and
    // guard hat 1 the default head. The last four rows use indices past the end of their lists:
    // each must log an error and leave the look of a player without that skin.
    const Case cases[] = {
        {"nothing set", core::SkinSet{}, PlayerRole::Prisoner, -1, true, true, false, false},
        {"a prisoner hat", Skins(255, 2, 255, 255), PlayerRole::Prisoner, 2, true, true, false, false},
        {"the costume", Skins(255, 17, 255, 255), PlayerRole::Prisoner, 17, false, true, false, false},
        {"a guard hat", Skins(255, 255, 1, 255), PlayerRole::Guard, 1, true, false, false, false},
        {"a pet", Skins(3, 255, 255, 255), PlayerRole::Guard, -1, true, true, true, false},
        {"hat out of range", Skins(255, 40, 255, 255), PlayerRole::Prisoner, -1, true, true, false, true},
        {"guard hat out of range", Skins(255, 255, 9, 255), PlayerRole::Guard, -1, true, true, false, true},
        {"pet out of range", Skins(30, 255, 255, 255), PlayerRole::Guard, -1, true, true, false, true},
        {"trail out of range", Skins(255, 255, 255, 200), PlayerRole::Guard, -1, true, true, false, true},
    };
    // Each row joins under a new id, counted up at the end of the loop, so no row meets an avatar
    // or skins left by the one before.
    int id = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::LogCapture log;
        match::PlayerReferences* avatar = Avatar(Join(id, "P", {}, c.skins)->playerId);
        avatar->playerVisuals->SetupVisuals(c.role, false);
        match::PlayerSkins* skins = avatar->playerSkins.Get();
        const auto& hats = c.role == PlayerRole::Prisoner ? skins->prisonersHats : skins->guardHats;
        // Every hat of the list is checked, not just the wanted one, so a second hat left on would
        // fail. With hatShown at -1 no index matches and all hats must be off.
        for (std::size_t h = 0; h < hats.size(); ++h) {
            EXPECT_EQ(hats[h]->activeSelf(), static_cast<int>(h) == c.hatShown) << "hat " << h;
        }
        EXPECT_EQ(skins->prisonerDefaultBody->activeSelf(), c.defaultBody);
        EXPECT_EQ(skins->guardDefaultHead->activeSelf(), c.defaultHead);
        EXPECT_EQ(static_cast<bool>(skins->pet), c.pet);
        EXPECT_EQ(skins->runningEffects->material().name, "RunningEffects");
        EXPECT_EQ(log.Count(engine::LogLevel::Error) > 0, c.logged);
        // The pet has to go with its avatar here. The step lets the removal finish before the next
        // row joins, and the count after the loop would reveal a pet that stayed in the world.
        match::RemotePlayersRegistry::RemovePlayer(id);
        world.Step();
        ++id;
    }
    EXPECT_EQ(PetCount(), 0u) << "every pet went with its avatar";
}

TEST_F(AvatarTest, TheTrailTakesItsColourAndThePetFollowsTheAvatarsVisibilityAndEnd) {
    match::PlayerReferences* avatar =
        Avatar(Join(2, "Ann", {4.0f, 0.0f, 0.0f}, Skins(1, 255, 255, 2))->playerId);
    match::PlayerSkins* skins = avatar->playerSkins.Get();
    // Trail number 2 is an index into the list of colours, so the effect's material must carry
    // exactly that entry.
    const engine::Color trail = skins->runningEffectsColors[2];
    EXPECT_EQ(skins->runningEffects->material().color, trail);
    ASSERT_TRUE(skins->pet);
    engine::GameObject* pet = skins->pet->gameObject();
    EXPECT_EQ(pet->parent(), nullptr) << "the pet walks in world space";
    // The avatar joined at x 4 and the pet is put 0.01 to its side, not on the same point.
    EXPECT_NEAR(pet->transform()->position().x, 3.99f, 1e-4f);

    // Since the pet is not a child of the avatar, switching the avatar off does not hide it by
    // itself. Both ways of hiding, the visuals alone and the whole avatar, have to pass the state
    // on to the pet.
    avatar->playerVisuals->SetVisible(false);
    EXPECT_FALSE(pet->activeSelf());
    avatar->playerVisuals->SetVisible(true);
    EXPECT_TRUE(pet->activeSelf());
    avatar->nonLocalPlayer->SetAvatarActive(false);
    EXPECT_FALSE(pet->activeSelf());
    avatar->nonLocalPlayer->SetAvatarActive(true);

    avatar->SetMovingState(true, false);
    for (const auto& animator : skins->pet->animators) {
        EXPECT_TRUE(animator->GetBool("IsMoving"));
    }
    // Without this check the loop above would pass for a pet with no animators, having looked at
    // nothing.
    ASSERT_FALSE(skins->pet->animators.empty());
    match::RemotePlayersRegistry::RemovePlayer(2);
    world.Step();
    EXPECT_EQ(PetCount(), 0u);
}

TEST_F(AvatarTest, ThePetKeepsItsDistanceTurnsTowardTheAvatarAndJumpsWhenFarBehind) {
    // Owner and pet are built by hand and the world is never stepped, so the pet moves only
    // through the Follow calls, each with a time step chosen by the test.
    engine::GameObject* owner = engine::GameObject::Create("Owner");
    owner->transform()->SetPosition({0.0f, 0.0f, 10.0f});
    auto* pet = engine::GameObject::Create("Pet")->AddComponent<match::PetLogic>();
    pet->target = owner->transform();
    // Init answers false for pet number 99, and the pet still follows its target afterwards.
    ASSERT_FALSE(pet->Init(99, owner->transform()));
    pet->transform()->SetPosition({0.0f, 0.0f, 0.0f});

    // Within 20: a step of factor dt x speed toward the point one unit short of the owner.
    pet->Follow(0.1f);
    // The goal is z 9, one unit short of the owner at 10. Half of that way in 0.1 seconds means a
    // factor of 0.5, so the speed is 5.
    EXPECT_NEAR(pet->transform()->position().z, 4.5f, 1e-4f);
    EXPECT_GT(pet->transform()->forward().z, 0.0f);
    pet->Follow(1.0f);
    // A time step of 1 would give a factor of 5. It is held at 1, so the pet covers the remaining
    // 4.5 and stops at 9 instead of shooting past the owner.
    EXPECT_NEAR(pet->transform()->position().z, 9.0f, 1e-4f);
    EXPECT_NEAR(pet->transform()->forward().z, 1.0f, 1e-3f);

    // Beyond 20: at once next to the owner, facing it.
    owner->transform()->SetPosition({30.0f, 0.0f, 9.0f});
    pet->Follow(0.01f);
    // The owner is now 30 away from the pet at x 0. An ordinary step of 0.01 seconds would cover
    // 0.05 of the way, about 1.45, so x 29 can only come from the jump.
    EXPECT_NEAR(pet->transform()->position().x, 29.0f, 1e-4f);
    EXPECT_NEAR(pet->transform()->forward().x, 1.0f, 1e-3f);

    engine::LogCapture log;
    engine::Object::Destroy(owner);
    // No step lies between Destroy and this call, so the pet must notice at once that its target
    // is gone, and report it instead of moving.
    pet->Follow(0.1f);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "This pet has no target!"));
}

TEST_F(AvatarTest, TheNameTagFadesOverTheLastUnitBeforeTheSightRangeOnlyAfterTheStart) {
    struct Case {
        float distance;
        float alpha;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{18.9f, 1.0f}, Case{19.0f, 1.0f}, Case{19.5f, 0.5f},
                          Case{20.0f, 0.0f}, Case{35.0f, 0.0f}}) {
        // The alpha is the distance left to the range divided by the fade width of 1, held between
        // 0 and 1. At 19.5 of 20 that gives 0.5; at 18.9 it would be 1.1 and becomes 1, and at 35
        // it would be -15 and becomes 0.
        EXPECT_NEAR(match::PlayerNameTagLogic::FadeAlpha(c.distance, kSightRange, 1.0f), c.alpha, 1e-5f)
            << c.distance;
    }
    SpawnLocal();
    match::PlayerReferences* avatar = Avatar(Join(2, "Ann", {0.0f, 0.0f, 19.5f})->playerId);
    engine::Text* tag = avatar->playerVisuals->nameTag;
    world.Step();
    // The avatar stands at 19.5, where the table gives one half, but before the match starts the
    // tag stays fully visible at any distance.
    EXPECT_EQ(tag->color.a, 1.0f);
    core::GameSessionState::matchStarted = true;
    world.Step();
    EXPECT_NEAR(tag->color.a, 0.5f, 0.05f);
    // The wanted colour keeps the fade.
    avatar->playerVisuals->SetWantedVisuals(true);
    EXPECT_NEAR(tag->color.a, 0.5f, 0.05f);
    // Red proves that the wanted colour really was applied, so the alpha above was kept through a
    // change and not merely left untouched.
    EXPECT_EQ(tag->color.r, 1.0f);
    EXPECT_EQ(tag->color.g, 0.0f);
}

TEST_F(AvatarTest, TheChatBubbleShowsPlainTextAndHidesAfterItsTimeFromTheLastLine) {
    match::PlayerReferences* avatar = Avatar(Join(2, "Ann")->playerId);
    match::PlayerChatBubbleLogic* bubble = avatar->playerChatBubbleLogic.Get();
    world.Step();
    EXPECT_FALSE(bubble->IsShown());
    bubble->ShowMessage("<color=red>hi</color>");
    EXPECT_TRUE(bubble->IsShown());
    // The tags stay in the text as typed, and with rich text off they are drawn as characters. A
    // player can therefore not style a bubble through the chat.
    EXPECT_EQ(bubble->messageText->text, "<color=red>hi</color>");
    EXPECT_FALSE(bubble->messageText->richText);
    world.StepFrames(4, 1.0);
    bubble->ShowMessage("again");
    // Eight seconds have now passed since the first line but only four since the second. The
    // bubble's time lies between 4 and 6 seconds, so a timer still running from the first line
    // would have hidden it by now.
    world.StepFrames(4, 1.0);
    EXPECT_TRUE(bubble->IsShown()) << "the second line has its own full time";
    world.StepFrames(2, 1.0);
    EXPECT_FALSE(bubble->IsShown());
}

TEST_F(AvatarTest, RoleLooksOutlineAndDecal) {
    match::PlayerReferences* remote = Avatar(Join(2, "Ann")->playerId);
    match::PlayerVisuals* visuals = remote->playerVisuals.Get();
    world.Step();
    EXPECT_EQ(visuals->outline->alpha, 0.0f);
    EXPECT_FALSE(visuals->bottomRoleOutline->gameObject()->activeSelf());
    EXPECT_TRUE(visuals->alwaysHiddenObjects[0]->activeSelf()) << "the lobby look until a role is given";

    // The second argument says whether the avatar is the local player's own. It is false for the
    // remote avatar, which gets the role ring on the ground, and true further down, where the ring
    // stays off.
    visuals->SetupVisuals(PlayerRole::Guard, false);
    EXPECT_FALSE(visuals->alwaysHiddenObjects[0]->activeSelf());
    EXPECT_TRUE(visuals->guardObjects[0]->activeSelf());
    EXPECT_FALSE(visuals->prisonerObjects[0]->activeSelf());
    EXPECT_TRUE(visuals->bottomRoleOutline->gameObject()->activeSelf());
    EXPECT_EQ(visuals->bottomRoleOutline->material().name, "GuardRoleOutline");
    EXPECT_EQ(visuals->outline->publicColor, visuals->guardHiddenColor);
    visuals->SetupVisuals(PlayerRole::Prisoner, false);
    EXPECT_EQ(visuals->bottomRoleOutline->material().name, "PrisonerRoleOutline");
    EXPECT_EQ(visuals->outline->publicColor, visuals->prisonerHiddenColor);

    match::PlayerVisuals* own = SpawnLocal()->playerVisuals.Get();
    own->SetupVisuals(PlayerRole::Prisoner, true);
    EXPECT_FALSE(own->bottomRoleOutline->gameObject()->activeSelf());

    visuals->SetOutlineVisibility(true);
    // The role passed in picks the colour, not the role of the avatar: this one is a prisoner by
    // now, yet Guard gives the arrest colour and Prisoner the search colour.
    visuals->SetInteractionOutlineColor(true, PlayerRole::Guard);
    EXPECT_EQ(visuals->outline->frontColor, visuals->arrestOutlineInteractionColor);
    EXPECT_EQ(visuals->outline->backColor, visuals->arrestOutlineInteractionColor);
    visuals->SetInteractionOutlineColor(true, PlayerRole::Prisoner);
    EXPECT_EQ(visuals->outline->frontColor, visuals->searchOutlineInteractionColor);
}

TEST_F(AvatarTest, AnotherPlayersInteractionPlaysTheDigMotionWithItsOwnSound) {
    match::PlayerReferences* remote = Avatar(Join(2, "Ann")->playerId);
    world.Step();
    match::PlayerVisuals* visuals = remote->playerVisuals.Get();
    // The position in this list is the trigger number, so the order must match the sounds that
    // TriggerAnimationSound picks for 0, 1 and 2.
    const char* clips[] = {"InteractionDig", "InteractionCutFence", "InteractionDiffuseBomb"};
    engine::LogCapture log;
    for (std::uint8_t trigger = 0; trigger < 3; ++trigger) {
        SCOPED_TRACE(static_cast<int>(trigger));
        // All three interactions share the Dig trigger. One left set by the previous round would
        // satisfy the next check even if nothing had been triggered.
        visuals->animator->ResetTrigger("Dig");
        visuals->TriggerAnimationSound(trigger);
        // The animator may already have used up the trigger, so either the trigger is still
        // waiting or the clip is already playing.
        EXPECT_TRUE(visuals->animator->IsTriggerSet("Dig") ||
                    visuals->animator->currentClip()->name == "Dig");
        engine::GameObject* copy = remote->gameObject()->FindChild("InteractionSound");
        ASSERT_NE(copy, nullptr);
        auto* source = copy->GetComponent<engine::AudioSource>();
        EXPECT_EQ(source->clip.name, clips[trigger]);
        EXPECT_TRUE(source->isPlaying());
        // Ten seconds outlast the sound. The copy must be gone before the next round, or FindChild
        // could return the old one with the wrong clip.
        world.StepFrames(10, 1.0);
        EXPECT_EQ(remote->gameObject()->FindChild("InteractionSound"), nullptr) << "the copy removes itself";
    }
    // The motion's end event reaches a receiver on a remote avatar too.
    EXPECT_FALSE(log.ContainsPart("receives the message"));
    // Three is the first number past the known triggers. It must be reported and not used as an
    // index.
    visuals->TriggerAnimationSound(std::uint8_t{3});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing anmation trigger"));
}

TEST_F(AvatarTest, MovingStateDrivesFootstepsPitchAndTheRunningParticles) {
    match::PlayerReferences* remote = Avatar(Join(2, "Ann")->playerId);
    world.Step();
    match::PlayerSounds* sounds = remote->playerSounds.Get();
    engine::ParticleSystem* particles = remote->playerVisuals->runningParticles;
    // The first argument means moving, the second running. Running raises the footstep pitch from
    // 2 to 3 and is the only state that shows the particles.
    remote->SetMovingState(true, true);
    EXPECT_TRUE(sounds->footstepsAudioSource->isPlaying());
    EXPECT_EQ(sounds->footstepsAudioSource->pitch, 3.0f);
    EXPECT_TRUE(particles->isPlaying());
    remote->SetMovingState(true, false);
    EXPECT_EQ(sounds->footstepsAudioSource->pitch, 2.0f);
    EXPECT_FALSE(particles->isPlaying());
    remote->SetMovingState(true, true);
    // A forced move must stop the particles although the avatar still counts as running, so the
    // state is set to running again just before.
    remote->OnForcePosition();
    EXPECT_FALSE(particles->isPlaying());
    remote->SetMovingState(false, false);
    EXPECT_FALSE(sounds->footstepsAudioSource->isPlaying());
    EXPECT_FALSE(sounds->footstepsPlaying);
}

TEST_F(AvatarTest, MapObjectsShownByRoleAndByTimeOfDay) {
    auto* guardsOnly = engine::GameObject::Create("GuardsOnly")->AddComponent<match::VisibilityForRole>();
    guardsOnly->role = PlayerRole::Guard;
    auto* prisonersOnly =
        engine::GameObject::Create("PrisonersOnly")->AddComponent<match::VisibilityForRole>();
    prisonersOnly->role = PlayerRole::Prisoner;
    // The handles are taken before Init because it destroys an object whose role does not match. A
    // handle then tests false, where the plain pointer would be left dangling.
    const engine::Handle<engine::GameObject> kept(guardsOnly->gameObject());
    const engine::Handle<engine::GameObject> gone(prisonersOnly->gameObject());
    guardsOnly->Init(PlayerRole::Guard);
    prisonersOnly->Init(PlayerRole::Guard);
    EXPECT_TRUE(kept);
    EXPECT_TRUE(kept->activeSelf());
    EXPECT_FALSE(gone);

    auto* byDay = engine::GameObject::Create("ByDay")->AddComponent<match::VisibilityForTimeOfDay>();
    auto* byNight = engine::GameObject::Create("ByNight")->AddComponent<match::VisibilityForTimeOfDay>();
    byNight->timeToDisplay = match::TimeOfDay::Night;
    // Day comes twice so that each object is also switched back on after being hidden. byDay never
    // sets timeToDisplay and so relies on day being the default.
    for (bool day : {true, false, true}) {
        byDay->OnTimeOfDayChange(day);
        byNight->OnTimeOfDayChange(day);
        EXPECT_EQ(byDay->gameObject()->activeSelf(), day);
        EXPECT_EQ(byNight->gameObject()->activeSelf(), !day);
    }
}

} // namespace
