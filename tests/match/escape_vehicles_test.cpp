// The escape vehicles: built stages, departures, and the called vehicles' visit, entered by the local
// player.
#include "tests/match/players_fixture.h"

#include "core/game_services.h"
#include "engine/animation/animator.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "match/cameras.h"
#include "match/dynamic_interactables.h"
#include "match/enterable_objects.h"
#include "match/escape_vehicles.h"
#include "match/interactable_logic.h"
#include "match/map_layout.h"
#include "match/map_objects.h"
#include "server_client/server_event_applier.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using core::InteractableType;
using match::InteractableRole;
using server_client::InteractableEventType;

// Tests place vehicles straight into the map's interactable list and drive them with handler
// events, so no server is needed. The world's clock is stepped by hand, which lets a test look at
// a departure halfway through and just after its end.
class EscapeVehiclesTest : public players_test::PlayersTest {
protected:
    // Player 1 becomes the local player here, and the boarding test below relies on that id when
    // it reports who got into the vehicle. The two durations are the ones the departure rows count
    // on: 2 s for the raft and 1 s for the one-person vehicle.
    void SetUp() override {
        PlayersTest::SetUp();
        StartMatch(core::PlayerRole::Prisoner);
        core::GameSessionState::localPlayerId = 1;
        core::GlobalManager::gameConstants.BuildableVehicleAnimationDuration = 2.0f;
        core::GlobalManager::gameConstants.SoloEscapeVehicleAnimationDuration = 1.0f;
    }

    // A map entry placed the way the map builder places it.
    engine::GameObject* Place(InteractableType type, const char* kind) {
        match::MapInteractable entry;
        // The id is the list's size before the entry joins it, so it equals the entry's index: the
        // first placed vehicle is 0, the next 1. Adding the object to the list any earlier would
        // shift the id by one.
        entry.id = static_cast<int>(Map()->interactables.size());
        entry.type = type;
        entry.role = InteractableRole::Prisoner;
        entry.box.center = {0.0f, 0.5f, 0.0f};
        entry.box.size = {3.0f, 1.0f, 5.0f};
        entry.box.yaw = 90.0f; // forward is +x
        entry.box.material = "RaftPreview";
        entry.kindMembers = {{"vehicle", {{"seats", 2}, {"kind", kind}}}};
        engine::GameObject* object = match::CreateBoxObject(entry.box, Map()->gameObject(),
                                                            "Interactable " + std::to_string(entry.id));
        match::AddInteractableLogic(entry, object);
        match::AddEscapeVehicle(entry, object);
        Map()->interactables.emplace_back(object);
        return object;
    }
    // Reads the id back from the object and goes through the handler, so the lookup from id to
    // vehicle is exercised along with the vehicle's own reaction.
    void Event(engine::GameObject* object, InteractableEventType type) {
        match::InteractableEventHandler::OnInteractableEvent(
            object->GetComponent<match::InteractableLogic>()->interactableId, type);
    }
    // The box starts at x = 0 and its yaw makes forward +x, so the x position alone is the
    // distance driven. A Place with another centre or yaw would break this.
    static float Travelled(engine::GameObject* object) { return object->transform()->position().x; }
};

TEST_F(EscapeVehiclesTest, ABuiltRaftIsSolidForEveryoneAndNotBuiltAgainAPreviewForPrisoners) {
    engine::GameObject* raft = Place(InteractableType::EscapeRaft, "Raft");
    world.Step();
    auto* interactable = raft->GetComponent<match::InteractableLogic>();
    auto* renderer = raft->GetComponent<engine::Renderer>();
    // An empty event checks the state straight after placement. Going Built, NotBuilt, Built shows
    // that the change can be undone and repeated, with role and material moving together each
    // time.
    const struct {
        std::optional<InteractableEventType> event;
        InteractableRole role;
        const char* material;
    } steps[] = {
        {std::nullopt, InteractableRole::Prisoner, "RaftPreview"},
        {InteractableEventType::Built, InteractableRole::Both, "RaftBuilt"},
        {InteractableEventType::NotBuilt, InteractableRole::Prisoner, "RaftPreview"},
        {InteractableEventType::Built, InteractableRole::Both, "RaftBuilt"},
    };
    for (const auto& step : steps) {
        if (step.event) {
            Event(raft, *step.event);
        }
        EXPECT_EQ(interactable->interactableRole, step.role);
        EXPECT_EQ(renderer->material().name, step.material);
    }
}

TEST_F(EscapeVehiclesTest, TheRepairableSpaceshipSmokesUntilBuiltAndTakesOffAfterItsFirstClip) {
    engine::GameObject* ship = Place(InteractableType::EscapeFixableSpaceship, "FixableSpaceship");
    world.Step();
    auto* logic = ship->GetComponent<match::FixableSpaceshipLogic>();
    ASSERT_NE(logic, nullptr);
    // The damage effects are on from the start without any event; only the Built event below turns
    // them off.
    EXPECT_TRUE(logic->damagedEffects->activeSelf());
    EXPECT_EQ(ship->GetComponent<match::InteractableLogic>()->interactableRole, InteractableRole::Prisoner);
    Event(ship, InteractableEventType::Built);
    EXPECT_FALSE(logic->damagedEffects->activeSelf());
    EXPECT_EQ(ship->GetComponent<match::InteractableLogic>()->interactableRole, InteractableRole::Both);

    Event(ship, InteractableEventType::AnimationStart);
    // The collider goes off as the departure starts, while the ship is still visible, not when it
    // finally hides.
    EXPECT_FALSE(ship->GetComponent<engine::Collider>()->enabled());
    // The two waits add up: 0.5 s is inside the first clip, and 0.5 + 0.6 = 1.1 s is just beyond
    // it.
    world.StepFor(0.5);
    EXPECT_EQ(logic->animator->currentClip()->name, "TakeOff");
    EXPECT_TRUE(ship->activeSelf());
    world.StepFor(0.6); // past the 1 s of the first clip
    EXPECT_FALSE(ship->activeSelf());
}

TEST_F(EscapeVehiclesTest, DeparturesDriveForwardInTheirTimeAndHide) {
    const struct {
        const char* name;
        InteractableType type;
        const char* kind;
        double duration;
        float halfway, distance;
    } rows[] = {
        // Linear over 2 s for 20 units; the one-person vehicle eases in over 1 s for 40.
        {"raft", InteractableType::EscapeRaft, "Raft", 2.0, 10.0f, 20.0f},
        {"one-person vehicle", InteractableType::EscapeSoloVehicle, "SoloVehicle", 1.0, 10.0f, 40.0f},
    };
    // Each vehicle starts from the origin, and the one from the row before is already hidden when
    // the next is placed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine::GameObject* vehicle = Place(row.type, row.kind);
        world.Step();
        Event(vehicle, InteractableEventType::AnimationStart);
        EXPECT_FALSE(vehicle->GetComponent<engine::Collider>()->enabled());
        world.StepFor(row.duration / 2.0);
        // Half the time is not half the way for the one-person vehicle: 0.5 squared is 0.25, and a
        // quarter of 40 units is 10, while the linear raft has done 10 of its 20. The 4% margin,
        // 0.8 and 1.6 units, allows for the frame the wait happens to end on.
        EXPECT_NEAR(Travelled(vehicle), row.halfway, row.distance * 0.04f);
        EXPECT_TRUE(vehicle->activeSelf());
        // The extra 0.1 s carries the clock past the end. The position must then be the full
        // distance and not beyond it, hence the much tighter margin.
        world.StepFor(row.duration / 2.0 + 0.1);
        EXPECT_NEAR(Travelled(vehicle), row.distance, 0.01f);
        EXPECT_FALSE(vehicle->activeSelf());
    }
}

TEST_F(EscapeVehiclesTest, AnEntryNamingNoKnownVehicleGetsNone) {
    // The capture has to exist before Place, because the error is logged while the entry is being
    // set up.
    engine::LogCapture log;
    // The type is a valid raft and only the kind is unknown, so this shows that the kind text
    // decides which vehicle logic is added.
    engine::GameObject* boat = Place(InteractableType::EscapeRaft, "Boat");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Unknown escape vehicle \"Boat\" for interactable 0"));
    EXPECT_EQ(boat->GetComponent<match::RaftEscapeLogic>(), nullptr);
    // An event for it is dropped with its line.
    log.Clear();
    // The object still has its InteractableLogic, so Event can read id 0 from it; it is the
    // handler that finds no vehicle there and logs the line.
    Event(boat, InteractableEventType::Built);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Interactable 0 is not an escape vehicle"));
}

// These vehicles are created by the manager during the match instead of from map entries. Three
// spawn points are registered before the manager is added, and the tests pass 0, 1 and 2 as the
// last argument when they add a vehicle.
class CalledVehiclesTest : public EscapeVehiclesTest {
protected:
    void SetUp() override {
        EscapeVehiclesTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            engine::GameObject* spawn = engine::GameObject::Create("Spawn " + std::to_string(i));
            Map()->requestedEscapeVehicleSpawnPoints.push_back(match::ObjectRef(spawn));
        }
        manager = match::AddDynamicInteractablesManager(engine::GameObject::Create("Managers"));
        world.Step();
    }
    // Not owned here: the component belongs to the "Managers" object that SetUp creates.
    match::DynamicInteractablesManager* manager = nullptr;
};

TEST_F(CalledVehiclesTest, ACalledVehicleIsUsableOnlyOnTheGroundThenGoesOrHides) {
    // The arrival is the first clip of each controller and the departure the second.
    const struct {
        core::MapId map;
        const char* trigger;
        double arrival, departure;
        // True means the departed vehicle is only deactivated; false means it is destroyed and the
        // manager no longer finds its id.
        bool staysHidden;
    } rows[] = {
        {core::MapId::Map1, "TakeOff", 5.0, 4.0, false},
        {core::MapId::Map2, "TakeOff", 6.0, 4.5, true},
        {core::MapId::Map3, "LeaveDock", 7.0, 6.0, false},
    };
    int id = 200;
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.map));
        // The map must be set before the vehicle is added, since it decides which one comes and so
        // which clips and times apply.
        core::GameSessionState::map = row.map;
        ASSERT_TRUE(manager->AddDynamicInteractable(id, InteractableType::RequestedEscapeVehicle, {}, 0));
        // A handle, not a raw pointer, because the object may be destroyed during the row; the
        // handle then tests false where a pointer would dangle.
        engine::Handle<engine::GameObject> object(manager->FindDynamicInteractable(id)->gameObject());
        auto* logic = object->GetComponent<match::CalledVehicleLogic>();
        ASSERT_NE(logic, nullptr);
        world.Step();
        EXPECT_FALSE(logic->IsUsable());
        // The waits land about 0.2 s either side of each change. For Map1 that is 4.8 s and 5.2 s
        // around the 5 s arrival, then 0.2 s before and after the end of the ground time, then 3.8
        // s and 4.4 s around the 4 s departure.
        world.StepFor(row.arrival - 0.2);
        EXPECT_FALSE(logic->IsUsable());
        world.StepFor(0.4);
        EXPECT_TRUE(logic->IsUsable());
        EXPECT_EQ(object->layer(), 3); // a prisoner's interactable now
        world.StepFor(logic->timeOnTheGround - 0.4);
        EXPECT_TRUE(logic->IsUsable());
        world.StepFor(0.4);
        EXPECT_FALSE(logic->IsUsable());
        EXPECT_EQ(logic->animator->currentClip()->name, row.trigger);
        world.StepFor(row.departure - 0.4);
        EXPECT_TRUE(object && object->activeSelf());
        world.StepFor(0.6);
        world.Step();
        if (row.staysHidden) {
            ASSERT_TRUE(object);
            EXPECT_FALSE(object->activeSelf());
        } else {
            EXPECT_FALSE(object);
            EXPECT_EQ(manager->FindDynamicInteractable(id), nullptr);
        }
        // The Map2 vehicle still exists after its row, so each row takes a fresh id.
        ++id;
    }
}

TEST_F(CalledVehiclesTest, TheHelicoptersBladesTurnEveryFrame) {
    core::GameSessionState::map = core::MapId::Map2;
    ASSERT_TRUE(manager->AddDynamicInteractable(7, InteractableType::RequestedEscapeVehicle, {}, 1));
    auto* helicopter = manager->FindDynamicInteractable(7)->GetComponent<match::HelicopterLogic>();
    ASSERT_NE(helicopter, nullptr);
    world.StepFor(1.0);
    const float turned = helicopter->blades->transform()->localEulerAngles().y;
    // After one second the turn in degrees equals the speed per second. Adding 360 before the
    // remainder maps a negative reading into 0 to 360, for example -90 to 270.
    EXPECT_NEAR(std::fmod(turned + 360.0f, 360.0f), helicopter->bladesSpeed, 0.5f);
}

TEST_F(CalledVehiclesTest, TheLocalPlayerGetsIntoACalledVehicleAndTheCameraFollowsIt) {
    auto* cameraObject = engine::GameObject::Create("Cameras");
    auto* cameras = cameraObject->AddComponent<match::CameraManager>();
    cameras->playerCameraLogic = cameraObject->AddComponent<match::PlayerCameraLogic>();
    match::PlayerReferences* local = SpawnLocal();
    players_test::FakeInsideWindow window;
    core::ScopedGameService<match::IInsideObjectWindow> registration(&window);
    core::GameSessionState::map = core::MapId::Map2;
    ASSERT_TRUE(manager->AddDynamicInteractable(9, InteractableType::RequestedEscapeVehicle, {}, 2));
    // Half a second past the 6 s arrival on this map, so the helicopter is on the ground when the
    // player gets in.
    world.StepFor(6.5);
    auto* helicopter = manager->FindDynamicInteractable(9)->GetComponent<match::HelicopterLogic>();

    engine::LogCapture log;
    match::EnterableObjectHandler::OnPlayerGotIntoObject(1, 9, true, 0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_FALSE(local->gameObject()->activeSelf());
    // The camera follows the helicopter's visuals and not its root object.
    EXPECT_EQ(cameras->playerCameraLogic->overrideTarget.Get(), helicopter->visuals.Get());
    // The window is opened with the vehicle's id 9 first, and getting out must close it again.
    EXPECT_EQ(window.calls, std::vector<std::string>{"open 9 16 0"});
    match::EnterableObjectHandler::OnPlayerGotOutOfObject(1);
    EXPECT_TRUE(local->gameObject()->activeSelf());
    EXPECT_EQ(window.calls.back(), "close");
}

} // namespace
