// Doors, the keypad code and metal detectors against the server's answers and the local triggers.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/doors.h"
#include "match/game_manager.h"
#include "match/interactable_logic.h"
#include "match/map_object_events.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/metal_detectors.h"
#include "match/trigger_reporters.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_events.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using match::InteractableRole;

// The angle comes from the rotation, so it may be a whole turn away from the one that was set, for
// instance 315 for -45. Compare it through SameAngle.
float Yaw(const engine::Transform* transform) {
    return transform->localEulerAngles().y;
}

bool SameAngle(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return d < 0.01f || d > 359.99f;
}

class DoorsTest : public test_support::HeadlessWorldTest {
protected:
    // The session state is static and outlives a test. It is reset on both sides, so the role or
    // time of day set in one test cannot reach another, in this fixture or elsewhere.
    void SetUp() override { core::GameSessionState::ResetToDefaults(); }
    void TearDown() override {
        // The base teardown runs before the reset, so whatever it does to the session state is
        // wiped too.
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
    }

    // A map whose interactables are placed from entries the way the map builder places them.
    match::MapReferences* Map() {
        // Created on first use and then shared, so the entries and the objects a test adds itself
        // end up in the same map. The fixture is built anew for each test, so the pointer starts
        // out null.
        if (map_ == nullptr) {
            map_ = engine::GameObject::Create("Map")->AddComponent<match::MapReferences>();
        }
        return map_;
    }
    engine::GameObject* AddEntry(const nlohmann::json& kindMembers, core::InteractableType type,
                                 float yaw = 0.0f) {
        match::MapInteractable entry;
        // The id is the list's size before the object is appended at the end, so it equals the
        // object's index: the first entry gets 0, the next 1. The server's door events address
        // interactables by that number.
        entry.id = static_cast<int>(Map()->interactables.size());
        entry.type = type;
        entry.role = InteractableRole::Prisoner;
        entry.box.yaw = yaw;
        entry.box.material = "Map/Door";
        entry.kindMembers = kindMembers;
        engine::GameObject* object = match::CreateBoxObject(entry.box, Map()->gameObject(),
                                                            "Interactable " + std::to_string(entry.id));
        match::AddInteractableLogic(entry, object);
        // Adds a door just for entries whose door member has a usable open angle, so callers may
        // get an object back without DoorLogic.
        match::AddDoorLogic(entry, object);
        Map()->interactables.emplace_back(object);
        return object;
    }
    match::MapReferences* map_ = nullptr;
};

TEST_F(DoorsTest, DoorEntriesTakeTheirAnglesFromTheMapFile) {
    // One capture spans the whole test, so the counts below are running totals over the rows.
    engine::LogCapture log;
    const struct {
        nlohmann::json member;
        float entryYaw;
        bool door;
        float shut, open;
    } rows[] = {
        {{{"openYaw", 90}}, 0.0f, true, 0.0f, 90.0f},
        {{{"openYaw", 90}}, 180.0f, true, 180.0f, 90.0f}, // the entry's own yaw is the shut angle
        {{{"openYaw", -45}, {"shutYaw", 30}}, 0.0f, true, 30.0f, -45.0f},
        {{{"cellDoor", true}}, 0.0f, false, 0.0f, 0.0f}, // no open angle: no door
        {{{"openYaw", "wide"}}, 0.0f, false, 0.0f, 0.0f},
    };
    for (const auto& row : rows) {
        engine::GameObject* object =
            AddEntry({{"door", row.member}}, core::InteractableType::KeypadDoor, row.entryYaw);
        auto* door = object->GetComponent<match::DoorLogic>();
        // Asserted and not just expected, because the angles are read through this pointer next.
        ASSERT_EQ(door != nullptr, row.door) << row.member.dump();
        if (door) {
            EXPECT_FLOAT_EQ(door->shutDoorAngle, row.shut) << row.member.dump();
            EXPECT_FLOAT_EQ(door->openDoorAngle, row.open) << row.member.dump();
        }
    }
    // Two rows are broken: the one without an open angle and the one whose open angle is text.
    // Both log an error and leave the object without a door.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    EXPECT_EQ(AddEntry({}, core::InteractableType::Lootable)->GetComponent<match::DoorLogic>(), nullptr)
        << "an entry without a door member is no door, silently";
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
}

TEST_F(DoorsTest, TheServersDoorStateTurnsTheDoorAndHandsItToTheOtherRoleBadIdsChangeNothing) {
    engine::GameObject* door = AddEntry({{"door", {{"openYaw", 90}}}}, core::InteractableType::KeypadDoor);
    engine::GameObject* crate = AddEntry({}, core::InteractableType::Lootable);
    // The door has index 0, the crate 1 and this hole 2; the rows below rely on that order.
    Map()->interactables.emplace_back(); // a hole the map file got wrong
    world.Step();
    // The layers checked at the end depend on the local player's role matching the interactable's
    // role.
    core::GameSessionState::localRole = core::PlayerRole::Guard;
    auto* doorLogic = door->GetComponent<match::InteractableLogic>();
    auto* crateLogic = crate->GetComponent<match::InteractableLogic>();
    // Sends the state the way a server event arrives. The target is looked up at the moment of the
    // call, so the lambda may be defined before the component that sets it exists.
    const auto apply = [](int id, int value) {
        server_client::ServerEventApplier::Targets().onInteractableDoorStateChange(
            server_client::InteractableValueRecord{id, value});
    };
    // Adding the component is enough to set the server callbacks, with no frame in between; the
    // assert makes sure of it before the first call.
    engine::GameObject::Create("Events")->AddComponent<match::MapObjectEvents>();
    ASSERT_TRUE(server_client::ServerEventApplier::Targets().onInteractableDoorStateChange);

    // The rows run in order on one door, and each starts from what the one before left. The bad
    // ids come while the door is open for the guard, so a wrong change of angle or role would
    // show.
    const struct {
        int id, value;
        bool logged;
        float yaw;
        InteractableRole role;
    } rows[] = {
        {0, 1, false, 90.0f, InteractableRole::Guard},
        {1, 1, true, 90.0f, InteractableRole::Guard},  // a crate is no door
        {2, 1, true, 90.0f, InteractableRole::Guard},  // a hole
        {7, 0, true, 90.0f, InteractableRole::Guard},  // past the list
        {-1, 0, true, 90.0f, InteractableRole::Guard}, // negative
        {0, 0, false, 0.0f, InteractableRole::Prisoner},
        {0, 0, false, 0.0f, InteractableRole::Prisoner}, // shut twice stays shut
    };
    for (const auto& row : rows) {
        // A new capture for each row, so the count is that row's own: one error for a bad id, none
        // for a good one.
        engine::LogCapture log;
        apply(row.id, row.value);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), row.logged ? 1u : 0u) << row.id;
        EXPECT_TRUE(SameAngle(Yaw(door->transform()), row.yaw)) << row.id << " " << Yaw(door->transform());
        EXPECT_EQ(doorLogic->interactableRole, row.role) << row.id;
        EXPECT_EQ(crateLogic->interactableRole, InteractableRole::Prisoner) << row.id;
    }
    // The guard may use the door only while it is open.
    apply(0, 1);
    EXPECT_EQ(door->layer(), match::InteractableLogic::kInteractableLayer);
    apply(0, 0);
    EXPECT_EQ(door->layer(), match::InteractableLogic::kNotInteractableLayer);
}

TEST_F(DoorsTest, CellDoorsStandOpenByDayAndShutAtNight) {
    // A cell is marked in its door member and also listed in the map's cellDoors; the second door
    // has neither and serves as the control.
    engine::GameObject* cell =
        AddEntry({{"door", {{"openYaw", 90}, {"cellDoor", true}}}}, core::InteractableType::KeypadDoor);
    engine::GameObject* other = AddEntry({{"door", {{"openYaw", 90}}}}, core::InteractableType::KeypadDoor);
    Map()->cellDoors.emplace_back(cell);
    Map()->cellDoors.emplace_back(); // a hole is skipped
    auto* game = engine::GameObject::Create("GameManager")->AddComponent<match::GameManager>();
    world.Step();
    // Night, day, night: the doors must stay shut, open, and then shut again, so both directions
    // are covered.
    for (const bool day : {false, true, false}) {
        core::GameSessionState::isDay = day;
        // The handler takes the time of day from the session state, which is why isDay is set
        // before the call.
        game->OnTimeOfDayChanged();
        EXPECT_TRUE(SameAngle(Yaw(cell->transform()), day ? 90.0f : 0.0f)) << day;
        EXPECT_TRUE(SameAngle(Yaw(other->transform()), 0.0f)) << "only the cells follow the time of day";
    }
}

// A sliding door with its trigger; `Inside` stands for a player reported by the physics step.
class SlidingDoorTest : public DoorsTest {
protected:
    void SetUp() override {
        DoorsTest::SetUp();
        engine::GameObject* frame = engine::GameObject::Create("SlidingDoor");
        // The physics step has nothing to report here, as the tests call the reporter by hand; the
        // two players are bare colliders that serve as identities.
        frame->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
        reporter = frame->AddComponent<match::TriggerStayReporter>();
        panel = engine::GameObject::Create("Panel", frame)->transform();
        // The positions are set by hand to give a round travel of 2 along x. The durations and the
        // closing delay keep the asset's defaults, which the timelines below count on.
        auto settings = std::make_shared<match::AutomaticDoorAsset>();
        settings->openPosition = {2.0f, 0.0f, 0.0f};
        settings->closedPosition = {0.0f, 0.0f, 0.0f};
        logic = frame->AddComponent<match::AutomaticDoorLogic>();
        logic->door = engine::Handle<engine::GameObject>(panel->gameObject());
        logic->settings = settings;
        a = engine::GameObject::Create("A")->AddComponent<engine::BoxCollider>();
        b = engine::GameObject::Create("B")->AddComponent<engine::BoxCollider>();
    }
    // Runs until `until` seconds of the test's clock with the players inside as given.
    void RunTo(double until, bool aInside, bool bInside) {
        while (now + 1e-9 < until) {
            // A player counts as inside through a report made before the step, repeated for every
            // frame of the stay. Leaving is simply the absence of further reports.
            if (aInside) {
                reporter->OnTriggerStay(a);
            }
            if (bInside) {
                reporter->OnTriggerStay(b);
            }
            world.Step(kFrame);
            now += kFrame;
        }
    }
    float X() const { return panel->localPosition().x; }
    static constexpr double kFrame = 0.02;
    double now = 0.0;
    match::TriggerStayReporter* reporter = nullptr;
    match::AutomaticDoorLogic* logic = nullptr;
    engine::Transform* panel = nullptr;
    engine::BoxCollider* a = nullptr;
    engine::BoxCollider* b = nullptr;
};

TEST_F(SlidingDoorTest, StaysOpenWhileEitherOfTwoPlayersIsInsideAndShutsFiveSecondsAfterTheLastLeft) {
    const struct {
        double until;
        bool a, b;
        float x; // where the panel is at `until`
    } timeline[] = {
        {1.0, false, false, 0.0f},  // nobody yet
        {1.5, true, false, 2.0f},   // A walks in: open within 0.2 s
        {3.0, false, false, 2.0f},  // A left at 1.5
        {5.0, false, true, 2.0f},   // B walks in before the 5 s are up
        {8.0, false, true, 2.0f},   // past A's 5 s: B still holds it open
        {12.9, false, false, 2.0f}, // B left at 8.0: not yet 5 s
        {13.6, false, false, 0.0f}, // 5 s later it has shut (0.5 s)
    };
    for (const auto& step : timeline) {
        RunTo(step.until, step.a, step.b);
        EXPECT_NEAR(X(), step.x, 1e-3f) << "at " << step.until;
    }
}

TEST_F(SlidingDoorTest, APlayerComingBackWhileItShutsOpensItAgainAndNoOldCloseFollows) {
    RunTo(0.5, true, false);
    // Stops in the middle of the half second of shutting, about 0.16 s in; the two checks make
    // sure the panel is really on its way and at neither end.
    RunTo(5.7, false, false); // shutting since about 5.54
    EXPECT_GT(X(), 0.05f);
    EXPECT_LT(X(), 1.95f);
    RunTo(6.5, true, false);
    EXPECT_NEAR(X(), 2.0f, 1e-3f);
    // A close left over from the first departure would pull the panel away from 2.0 during these
    // seconds.
    RunTo(11.0, true, false); // inside well past the first close's time
    EXPECT_NEAR(X(), 2.0f, 1e-3f);
}

TEST_F(SlidingDoorTest, TheSharedSettingsComeFromTheDataFolder) {
    // The other tests build their settings in code, so a change to the data file shows up here and
    // not in the timelines.
    const auto shipped = match::AutomaticDoorAsset::Load();
    EXPECT_FLOAT_EQ(shipped->openPosition.z, 1.9f);
    EXPECT_FLOAT_EQ(shipped->closeDuration, 0.5f);
    EXPECT_FLOAT_EQ(shipped->automaticCloseAfterSeconds, 5.0f);
    EXPECT_EQ(shipped->ease, engine::Ease::OutSine);
}

class KeypadTest : public DoorsTest {
protected:
    // The locale is static as well. It is loaded because the keypad's text is made from a
    // translated line, and dropped again after the test.
    void SetUp() override {
        DoorsTest::SetUp();
        engine::Locale::Reset();
        engine::Locale::Initialize();
    }
    void TearDown() override {
        DoorsTest::TearDown();
        engine::Locale::Reset();
    }
};

TEST_F(KeypadTest, TheRevealedCodeOpensOnlyAnExactEntryUntilTheEntranceShuts) {
    match::KeypadDoorManager* keypad = nullptr;
    engine::Text* text = nullptr;
    engine::GameObject* object = nullptr;
    // These pointers are declared outside the block because the build scope has to end, letting
    // the objects wake, before the first frame is stepped.
    engine::GameObject* panel = nullptr;
    {
        // Wired before it wakes, as the scene builder does.
        engine::BuildScope scope;
        object = engine::GameObject::Create("Keypad");
        panel = engine::GameObject::Create("CodeRevealUI", object);
        text = engine::GameObject::Create("CodeText", panel)->AddComponent<engine::Text>();
        keypad = object->AddComponent<match::KeypadDoorManager>();
        keypad->codeRevealUI = engine::Handle<engine::GameObject>(panel);
        keypad->codeText = engine::Handle<engine::Text>(text);
    }
    world.Step();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(core::GameServices<core::IKeypadDoorService>::Get(), keypad);
    for (const char* entry : {"", "0", "1234"}) {
        EXPECT_FALSE(keypad->IsCode(entry)) << "no code known yet: " << entry;
    }

    server_client::ServerEventApplier::Targets().onEntranceDoorCodeReveal("4071");
    EXPECT_TRUE(panel->activeSelf());
    // Looks for the code inside the text, since the translated words around it may change.
    EXPECT_NE(text->text.find("4071"), std::string::npos) << text->text;
    // The entry must match as a whole: a code cut short, one with a digit added and one with a
    // leading space are all refused.
    const struct {
        const char* entry;
        bool accepted;
    } rows[] = {{"4071", true}, {"407", false}, {"40710", false}, {" 4071", false}, {"", false}};
    for (const auto& row : rows) {
        EXPECT_EQ(keypad->IsCode(row.entry), row.accepted) << row.entry;
    }

    // Called through the service, as other code would reach the keypad. The reset hides the panel
    // and also forgets the code, so the entry accepted a moment ago is refused.
    core::GameServices<core::IKeypadDoorService>::Get()->OnCodeReset();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_FALSE(keypad->IsCode("4071"));

    // Destroy takes effect during the following step. The service must be cleared by then, or
    // callers would be left with a pointer to a destroyed keypad.
    engine::Object::Destroy(object);
    world.Step();
    EXPECT_EQ(core::GameServices<core::IKeypadDoorService>::Get(), nullptr);
}

class MetalDetectorTest : public DoorsTest {
protected:
    void SetUp() override {
        DoorsTest::SetUp();
        {
            // Holds back the waking of the detectors until the scope closes, so their id and alarm
            // renderer are already set when they start.
            engine::BuildScope scope;
            auto* detectors = engine::GameObject::Create("MetalDetectors", Map()->gameObject());
            for (int i = 0; i < 3; ++i) {
                if (i == 1) {
                    // The hole keeps its place in the list, so the detector with id 2 is also at
                    // index 2.
                    Map()->metalDetectors.emplace_back(); // a hole the map file got wrong
                    continue;
                }
                match::MapBox box;
                box.solid = false;
                box.material = "Map/Trigger";
                auto* object = match::CreateBoxObject(box, detectors, "MetalDetector " + std::to_string(i));
                auto* logic = object->AddComponent<match::MetalDetectorLogic>();
                logic->detectorId = static_cast<std::uint8_t>(i);
                logic->alarmRenderer =
                    engine::Handle<engine::Renderer>(object->GetComponent<engine::Renderer>());
                Map()->metalDetectors.emplace_back(object);
            }
        }
        // Sets the server callback that Answer calls, so it has to exist before a test sends an
        // answer.
        engine::GameObject::Create("Events")->AddComponent<match::MapObjectEvents>();
        world.Step();
        detector = Map()->metalDetectors[0]->GetComponent<match::MetalDetectorLogic>();
    }
    // The index is narrowed to the record's one-byte id, so it must lie between 0 and 255.
    void Answer(int index, bool detected) {
        server_client::ServerEventApplier::Targets().onMetalDetectorTouched(
            server_client::MetalDetectorRecord{static_cast<std::uint8_t>(index), detected});
    }
    engine::Color Colour() const { return detector->alarmRenderer->material().color; }
    void RunFor(double seconds) { world.StepFor(seconds, 0.05); }
    match::MetalDetectorLogic* detector = nullptr;
};

TEST_F(MetalDetectorTest, TwoDetectionsWithinThreeSecondsFlashUntilThreeSecondsAfterTheSecond) {
    const engine::Color white = engine::Color::white();
    EXPECT_EQ(Colour(), white);
    // For each row the time runs first, then the answer arrives, then the state is checked. The
    // second detection at 2.0 s moves the end from 3.0 to 5.0, so 4.5 still flashes and 5.1 does
    // not. The pass at 5.6 s ends at 8.6, between the last two rows.
    const struct {
        double after; // seconds since the step before
        int answer;   // -1 none, 0 passed, 1 detected
        bool animating;
    } timeline[] = {
        {0.0, 1, true},                     // found: flashing
        {2.0, -1, true},                    //
        {0.0, 1, true},                     // found again at 2 s
        {2.5, -1, true},                    // 4.5 s: past the first answer's 3 s
        {0.6, -1, false},                   // 5.1 s: the second answer's 3 s are over
        {0.5, 0, false},                    // passed: steady green
        {2.8, -1, false}, {0.4, -1, false}, // and white again after 3 s
    };
    double t = 0.0;
    for (const auto& step : timeline) {
        RunFor(step.after);
        t += step.after;
        if (step.answer >= 0) {
            Answer(0, step.answer == 1);
        }
        EXPECT_EQ(detector->shouldAnimate, step.animating) << "at " << t;
    }
    EXPECT_EQ(Colour(), white) << "the pass answer's green has gone after 3 s";
}

TEST_F(MetalDetectorTest, ThePassGreenAndTheFlashShowAsGlowOrAsPlainColour) {
    // The colour behaves the same in both modes; the emission colour is looked at just with
    // post-processing on.
    for (const bool post : {true, false}) {
        detector->postProcessingOn = post;
        Answer(0, false);
        const engine::MaterialInstance& material = detector->alarmRenderer->material();
        EXPECT_EQ(material.color, engine::Color::green()) << post;
        if (post) {
            // base 5 + 15 × factor 1
            const engine::Color glow = material.colors.at("_EmissionColor");
            EXPECT_FLOAT_EQ(glow.g, 20.0f);
            EXPECT_FLOAT_EQ(glow.r, 0.0f);
        }
        // The detection arrives while the pass green is still showing and has to replace it.
        Answer(0, true);
        // A quarter period of the flash: |sin(10 × 0.05π)| = 1, full red.
        const double quarter = 0.05 * 3.14159265358979;
        // A single step of exactly this length puts the sine at its peak: 10 × 0.157 is about
        // 1.571, or π/2. Several shorter steps might not land on it.
        world.Step(quarter);
        const engine::Color flash = detector->alarmRenderer->material().color;
        EXPECT_NEAR(flash.r, 1.0f, 1e-3f) << post;
        EXPECT_NEAR(flash.g, 0.0f, 1e-3f) << post;
        // Longer than the 3 s an answer lasts, so the detector is back to white before the second
        // mode begins.
        RunFor(3.5);
        EXPECT_EQ(detector->alarmRenderer->material().color, engine::Color::white()) << post;
    }
}

TEST_F(MetalDetectorTest, AnswersForNoDetectorAreLoggedAndDroppedTheNextStillApplies) {
    // 1 is the hole, 3 is the first index past the list and 200 lies far beyond it.
    for (const int index : {1, 3, 200}) {
        engine::LogCapture log;
        Answer(index, true);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u) << index;
        EXPECT_FALSE(detector->shouldAnimate);
    }
    // A valid answer after the bad ones still gets through, and it reaches just the detector it
    // names.
    Answer(2, true);
    EXPECT_TRUE(Map()->metalDetectors[2]->GetComponent<match::MetalDetectorLogic>()->shouldAnimate);
    EXPECT_FALSE(detector->shouldAnimate);
}

TEST_F(MetalDetectorTest, TheDetectorOfATriggerIsItsObjectsOrAParentsNeverAnotherObjects) {
    engine::GameObject* object = Map()->metalDetectors[2].Get();
    // The child has no detector logic of its own, so the search must go up to its parent.
    engine::GameObject* part = engine::GameObject::Create("Arch", object);
    EXPECT_EQ(match::MetalDetectorOf(object)->detectorId, 2);
    EXPECT_EQ(match::MetalDetectorOf(part)->detectorId, 2);
    // The map's object stands above the detectors. The search goes up and not down, so nothing is
    // found from there, and a null object also gives null.
    EXPECT_EQ(match::MetalDetectorOf(Map()->gameObject()), nullptr);
    EXPECT_EQ(match::MetalDetectorOf(nullptr), nullptr);
}

} // namespace
