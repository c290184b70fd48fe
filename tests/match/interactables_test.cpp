/*
 * Plays server messages against three groups of map objects: breakable ones with health, dynamic
 * ones that come and go by id, and vehicles a player can get into. Messages arrive through the
 * static targets of ServerEventApplier, which the dynamic manager fills while it lives, or through
 * static handlers called directly. Static objects are addressed by their position in the map's
 * interactables list, dynamic ones by the id the server gave them, so the order in which a test
 * adds objects decides their ids. Effects run on scaled time, and tests step frames between a
 * message and its check. The last group needs no world: it feeds interactions to the test server's
 * script and compares its answers.
 */
#include "core/game_services.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "engine/scene/template_registry.h"
#include "match/cameras.h"
#include "match/dynamic_interactables.h"
#include "match/enterable_objects.h"
#include "match/interactable_health.h"
#include "match/interactable_logic.h"
#include "server_client/server_event_applier.h"
#include "tests/match/players_fixture.h"
#include "tests/support/byte_builder.h"
#include "tests/support/interactables_script.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using core::InteractableType;
using match::InteractableRole;

// Seconds that outlast the health tweens, so a check after this wait sees the final state and not
// a point on the way there.
constexpr float kPastTween = 1.0f;

// A breakable map object: one renderer, one solid collider, its health visuals on the interactable.
struct Breakable {
    engine::GameObject* object = nullptr;
    match::InteractableLogic* interactable = nullptr;
    match::InteractableHealthVisuals* health = nullptr;
    engine::Renderer* renderer = nullptr;
    engine::BoxCollider* collider = nullptr;
    // Raised by the onNoHealth listener. It tells a completed destruction from one that a restore
    // cut short.
    int noHealthCalls = 0;
};

class InteractablesTest : public players_test::PlayersTest {
protected:
    void SetUp() override {
        PlayersTest::SetUp();
        StartMatch(core::PlayerRole::Prisoner);
        core::GameSessionState::localPlayerId = 1;
        // The targets are static and would carry callbacks from one test into the next, so each
        // test starts with an empty set and leaves an empty set.
        server_client::ServerEventApplier::Targets() = server_client::ServerEventTargets{};
    }
    void TearDown() override {
        server_client::ServerEventApplier::Targets() = server_client::ServerEventTargets{};
        PlayersTest::TearDown();
    }

    // Builds the object in a single member and returns a reference to it. The listener captures
    // that member, whose address does not change, so the counter stays valid; a second call
    // overwrites the first breakable, and tests hold only one at a time.
    Breakable& MakeBreakable(engine::Vector3 at = {2.0f, 0.0f, 3.0f}) {
        breakable_ = Breakable{};
        auto& b = breakable_;
        engine::BuildScope scope;
        b.object = engine::GameObject::Create("Vent");
        b.object->transform()->SetPosition(at);
        b.collider = b.object->AddComponent<engine::BoxCollider>();
        b.renderer = b.object->AddComponent<engine::Renderer>();
        b.renderer->SetMaterial("Map/Wall");
        b.interactable = b.object->AddComponent<match::InteractableLogic>();
        b.interactable->interactableType = InteractableType::Vent;
        b.interactable->interactableRole = InteractableRole::Prisoner;
        b.health = b.object->AddComponent<match::InteractableHealthVisuals>();
        b.health->renderers = {engine::Handle<engine::Renderer>(b.renderer)};
        b.health->colliders = {engine::Handle<engine::Collider>(b.collider)};
        // The role the interactable takes while the object is hidden. None means that nobody can
        // use a destroyed vent.
        b.health->hiddenInteractableRoles = InteractableRole::None;
        b.health->onNoHealth.AddListener([&b] { ++b.noHealthCalls; });
        // The position in this list is the id that health messages use. The first breakable of a
        // test is therefore interactable 0.
        Map()->interactables.push_back(match::ObjectRef(b.object));
        return b;
    }

    // Scaled time passes in frames of a sixtieth of a second.
    void Pass(float seconds) { world.StepFrames(static_cast<int>(std::ceil(seconds * 60.0f))); }

    // Made on first use, because creating the manager also registers its server targets, and tests
    // without dynamic objects should not have them. The pointer is plain, so a test that destroys
    // the manager must set it back to null itself.
    match::DynamicInteractablesManager* Manager() {
        if (manager_ == nullptr) {
            manager_ = match::AddDynamicInteractablesManager(engine::GameObject::Create("Managers"));
        }
        return manager_;
    }

    Breakable breakable_;
    match::DynamicInteractablesManager* manager_ = nullptr;
};

// Health sequences: each step is a health value and the scaled seconds that pass after it.
struct HealthCase {
    const char* name;
    std::vector<std::pair<int, float>> steps;
    bool transparent;
    int noHealthCalls;
    bool trigger;
    InteractableRole role;
    // Compared only in rows that do not end transparent; in the others the value has no effect.
    float alpha;
};

TEST_F(InteractablesTest, HealthSequencesEndInTheRightState) {
    // The destruction counts only once its tween has ended. A restore after 0.2 seconds cancels it
    // and onNoHealth stays silent; a restore after the full wait finds it already reported once,
    // and a repeated 0 adds no second report.
    const std::vector<HealthCase> cases = {
        {"first message 0 destroys", {{0, kPastTween}}, true, 1, true, InteractableRole::None, 1.0f},
        {"0 then 0 destroys once",
         {{0, kPastTween}, {0, kPastTween}},
         true,
         1,
         true,
         InteractableRole::None,
         0.0f},
        {"restore within the destroy tween",
         {{0, 0.2f}, {100, kPastTween}},
         false,
         0,
         false,
         InteractableRole::Prisoner,
         1.0f},
        {"restore after destroy",
         {{0, kPastTween}, {60, kPastTween}},
         false,
         1,
         false,
         InteractableRole::Prisoner,
         1.0f},
        {"damage tints only the alpha",
         {{50, kPastTween}},
         false,
         0,
         false,
         InteractableRole::Prisoner,
         0.5f},
    };
    for (const HealthCase& c : cases) {
        SCOPED_TRACE(c.name);
        Breakable& b = MakeBreakable();
        const engine::Color original = b.renderer->material().color;
        // Taken before the first message, because the destroy and restore tweens change the scale
        // and must leave it as they found it.
        const engine::Vector3 scale = b.object->transform()->localScale();
        for (const auto& [health, seconds] : c.steps) {
            // The call only starts the tween. The seconds that follow decide how far it gets
            // before the next message arrives.
            b.health->OnHealthChange(health);
            Pass(seconds);
        }
        EXPECT_EQ(b.renderer->material().name == "Transparent", c.transparent);
        EXPECT_EQ(b.noHealthCalls, c.noHealthCalls);
        EXPECT_EQ(b.collider->isTrigger(), c.trigger);
        EXPECT_EQ(b.interactable->interactableRole, c.role);
        EXPECT_EQ(b.health->IsHidden(), c.steps.back().first == 0);
        // This holds for destroyed objects as well: they are hidden by the transparent material in
        // the end, not by a scale left at zero.
        EXPECT_EQ(b.object->transform()->localScale(), scale);
        // Damage to a standing object sets the alpha to health over 100, so 50 gives 0.5, and
        // leaves the red channel alone. A restore ends fully opaque even at 60 health.
        if (!c.transparent) {
            EXPECT_FLOAT_EQ(b.renderer->material().color.r, original.r);
            EXPECT_FLOAT_EQ(b.renderer->material().color.a, c.alpha);
        }
        // Layer 3 is where objects lie that the local player can interact with. The local player
        // is a prisoner here, so the layer follows the role: back on 3 after a restore, 0 while
        // the role is None.
        EXPECT_EQ(b.object->layer(), c.role == InteractableRole::Prisoner ? 3 : 0);
        // Destroyed at once and taken off the list, so the next row's breakable is alone in the
        // world and is interactable 0 again.
        engine::Object::DestroyImmediate(b.object);
        Map()->interactables.clear();
    }
}

TEST_F(InteractablesTest, RestoredObjectGrowsFromZeroWithItsOwnMaterial) {
    Breakable& b = MakeBreakable();
    b.health->OnHealthChange(0);
    Pass(kPastTween);
    ASSERT_EQ(b.renderer->material().name, "Transparent");
    b.health->OnHealthChange(100);
    // The material comes back with the message itself, before any frame passes; otherwise the
    // growth would play on an object nobody can see.
    EXPECT_EQ(b.renderer->material().name, "Map/Wall");
    Pass(0.1f);
    // Six frames into the growth the scale must lie strictly between nothing and the full size,
    // which is 1 for this object. A restore that jumped to its end would fail here.
    const float mid = b.object->transform()->localScale().x;
    EXPECT_GT(mid, 0.0f);
    EXPECT_LT(mid, 1.0f);
}

// Each hit comes two frames after the last, while the earlier shake may still be running. If a
// shake took the displaced position as its home, the offsets would add up and the object would
// drift away from where it was placed.
TEST_F(InteractablesTest, ShakesInARowLeaveTheObjectWhereItWas) {
    Breakable& b = MakeBreakable({4.0f, 1.0f, -2.0f});
    const engine::Vector3 at = b.object->transform()->localPosition();
    for (int health : {90, 80, 70, 60}) {
        b.health->OnHealthChange(health);
        Pass(0.03f);
    }
    Pass(kPastTween);
    EXPECT_EQ(b.object->transform()->localPosition(), at);
}

TEST_F(InteractablesTest, BoundOverrideTakesTheTintInsteadOfTheAlpha) {
    Breakable& b = MakeBreakable();
    std::vector<float> values;
    b.health->interactableEffectOverride.AddListener([&values](float v) { values.push_back(v); });
    b.health->OnHealthChange(40);
    // A health of 40 arrives as 40 / 100 = 0.4, during the call and exactly once. The material
    // keeps its alpha of 1, since the listener now has charge of the look.
    EXPECT_EQ(values, std::vector<float>{0.4f});
    EXPECT_FLOAT_EQ(b.renderer->material().color.a, 1.0f);
}

TEST_F(InteractablesTest, HealthApplierIgnoresBadIdsAndStillAppliesTheNext) {
    Breakable& b = MakeBreakable();
    engine::GameObject* plain = engine::GameObject::Create("Plain");
    // The plain object becomes interactable 1: a valid id whose object has no health visuals.
    Map()->interactables.push_back(match::ObjectRef(plain));
    // Called for its side effect: creating the manager is what fills the health target used below.
    Manager();
    auto& targets = server_client::ServerEventApplier::Targets();
    ASSERT_TRUE(targets.onInteractableHealthChange);
    engine::LogCapture log;
    // The three bad ids are one past the end, one negative and one without health visuals. Each
    // costs exactly one error, and none may reach the breakable at 0, whose health must still be
    // unset.
    targets.onInteractableHealthChange({7, 0});
    targets.onInteractableHealthChange({-1, 0});
    targets.onInteractableHealthChange({1, 0});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Interactable 1 has no health visuals"));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);
    EXPECT_EQ(b.health->currentHealth, match::InteractableHealthVisuals::kNoHealthYet);
    targets.onInteractableHealthChange({0, 30});
    EXPECT_EQ(b.health->currentHealth, 30);
}

// Dynamic objects added by kind: what is made, where, and with which id and layer.
struct AddCase {
    const char* name;
    InteractableType type;
    core::MapId map;
    // For a called vehicle this is the index of the spawn point.
    int argument;
    const char* expectedObject; // null: nothing made
    const char* expectedLog;
};

TEST_F(InteractablesTest, DynamicAddByKindAndMap) {
    // The three spawn points are turned by 30, 60 and 90 degrees, so the angle of a vehicle tells
    // which of them was used.
    for (int i = 0; i < 3; ++i) {
        engine::GameObject* spawn = engine::GameObject::Create("Spawn " + std::to_string(i));
        spawn->transform()->SetEulerAngles({0.0f, 30.0f * static_cast<float>(i + 1), 0.0f});
        Map()->requestedEscapeVehicleSpawnPoints.push_back(match::ObjectRef(spawn));
    }
    // A vehicle's kind depends on the map: a helicopter on Map2, a ship on Map3. Argument 3 is the
    // first index past the three spawn points. That row names no log text, but like the other
    // failures it must log at least one error.
    const std::vector<AddCase> cases = {
        {"bomb", InteractableType::Bomb, core::MapId::Map1, 0, match::kBombTemplate, nullptr},
        {"package", InteractableType::PackageDrop, core::MapId::Map1, 0, match::kPackageDropTemplate,
         nullptr},
        {"trap", InteractableType::Trap, core::MapId::Map1, 0, match::kTrapTemplate, nullptr},
        {"camera", InteractableType::RemoteCamera, core::MapId::Map1, 2, match::kRemoteCameraTemplate,
         nullptr},
        {"sound detector", InteractableType::SoundDetector, core::MapId::Map3, 0,
         match::kSoundDetectorTemplate, nullptr},
        {"vehicle map 2", InteractableType::RequestedEscapeVehicle, core::MapId::Map2, 1,
         match::kCalledHelicopterTemplate, nullptr},
        {"vehicle map 3", InteractableType::RequestedEscapeVehicle, core::MapId::Map3, 2,
         match::kCalledShipTemplate, nullptr},
        {"vehicle spawn past the list", InteractableType::RequestedEscapeVehicle, core::MapId::Map1, 3,
         nullptr, nullptr},
        {"vehicle on an unknown map", InteractableType::RequestedEscapeVehicle, static_cast<core::MapId>(9),
         0, nullptr, "Missing escape vehicles"},
        {"kind without template", InteractableType::Lootable, core::MapId::Map1, 0, nullptr,
         "Missing dynamic interactable template for kind 0"},
    };
    int id = 100;
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        core::GameSessionState::map = c.map;
        engine::LogCapture log;
        // The id also serves as the z coordinate, so each object has a position of its own and
        // cannot be mistaken for one from an earlier row.
        const engine::Vector3 at{1.0f, 0.0f, static_cast<float>(id)};
        const bool added = Manager()->AddDynamicInteractable(id, c.type, at, c.argument);
        match::DynamicInteractableLogic* dynamic = Manager()->FindDynamicInteractable(id);
        EXPECT_EQ(added, c.expectedObject != nullptr);
        EXPECT_EQ(dynamic != nullptr, c.expectedObject != nullptr);
        if (c.expectedLog != nullptr) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.expectedLog));
        }
        // A failed add leaves no object to look at, so the row ends after the error check. The id
        // still moves on and stays unique.
        if (c.expectedObject == nullptr) {
            EXPECT_GE(log.Count(engine::LogLevel::Error), 1u);
            ++id;
            continue;
        }
        engine::GameObject* object = dynamic->gameObject();
        EXPECT_EQ(object->name(), c.expectedObject);
        // Vehicles too stand at the position in the message; the spawn point contributes only the
        // direction they face.
        EXPECT_EQ(object->transform()->position(), at);
        auto* interactable = object->GetComponent<match::InteractableLogic>();
        ASSERT_NE(interactable, nullptr);
        EXPECT_EQ(interactable->interactableId, id);
        // The expected layer comes from the same question the game asks, whether the local role
        // may use this object, so the check fits each kind without a table of roles.
        EXPECT_EQ(object->layer(),
                  match::InteractableLogic::CanInteract(interactable->interactableRole) ? 3 : 0);
        if (c.type == InteractableType::RequestedEscapeVehicle) {
            // Argument 1 picks the second spawn point and gives 30 x 2 = 60 degrees; argument 2
            // gives 90.
            EXPECT_NEAR(object->transform()->eulerAngles().y, 30.0f * static_cast<float>(c.argument + 1),
                        0.01f);
        }
        // A trap works by being touched, so besides the component it needs the tag that marks it
        // for touch.
        if (c.type == InteractableType::Trap) {
            EXPECT_TRUE(object->CompareTag("InteractOnTouch"));
            EXPECT_NE(object->GetComponent<match::InteractableOnTouch>(), nullptr);
        }
        ++id;
    }
}

// An id names one object for as long as that object lives. Replacing the first would leave it in
// the world with no id to remove it by, so the second add is refused.
TEST_F(InteractablesTest, SecondAddOfAnIdKeepsTheFirstObject) {
    ASSERT_TRUE(Manager()->AddDynamicInteractable(5, InteractableType::Bomb, {}, 0));
    match::DynamicInteractableLogic* first = Manager()->FindDynamicInteractable(5);
    engine::LogCapture log;
    EXPECT_FALSE(Manager()->AddDynamicInteractable(5, InteractableType::Trap, {}, 0));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Dynamic interactable already registered: 5"));
    EXPECT_EQ(Manager()->FindDynamicInteractable(5), first);
    // The frame lets a pending destruction finish. After it no trap may be found by name, so the
    // refused add has left nothing behind.
    world.Step();
    EXPECT_EQ(engine::GameObject::Find(match::kTrapTemplate), nullptr);
}

// Removal: with the bound effect the object plays it and goes after its delay; otherwise at once.
struct RemoveCase {
    const char* name;
    bool showEffect;
    bool effectBound;
    bool goneNextFrame;
};

TEST_F(InteractablesTest, DynamicRemoveWithAndWithoutEffect) {
    const std::vector<RemoveCase> cases = {
        {"effect shown", true, true, false},
        {"effect not asked", false, true, true},
        {"effect asked, none bound", true, false, true},
    };
    int id = 1;
    for (const RemoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Manager()->AddDynamicInteractable(id, InteractableType::PackageDrop, {}, 0));
        match::DynamicInteractableLogic* dynamic = Manager()->FindDynamicInteractable(id);
        // A handle turns empty when its object is destroyed, so it can be asked after the removal,
        // when a plain pointer would be invalid.
        engine::Handle<engine::GameObject> object(dynamic->gameObject());
        auto* interactable = object->GetComponent<match::InteractableLogic>();
        if (!c.effectBound) {
            // Without listeners there is no effect to wait for, so a removal that asks for one
            // must fall back to going at once.
            dynamic->destroyEffects.RemoveAllListeners();
        }
        engine::GameObject* looks = object->FindChild(match::kDynamicVisualsChild);
        engine::GameObject* effect = object->FindChild(match::kDynamicDestroyEffectChild);
        ASSERT_NE(looks, nullptr);
        ASSERT_NE(effect, nullptr);
        ASSERT_NE(looks->GetComponent<engine::Renderer>(), nullptr);
        EXPECT_TRUE(looks->activeSelf());
        EXPECT_FALSE(effect->activeSelf());
        // The manager forgets the id and takes away the role during the call, even when the object
        // stays for its effect. During that time nobody can use it.
        Manager()->RemoveDynamicInteractable(id, c.showEffect);
        EXPECT_EQ(Manager()->FindDynamicInteractable(id), nullptr);
        EXPECT_EQ(interactable->interactableRole, InteractableRole::None);
        EXPECT_EQ(interactable->gameObject()->layer(), 0);
        // An ordinary destruction takes hold with the frame, so one step separates the rows that
        // go at once from the row that waits.
        world.Step();
        EXPECT_EQ(!object, c.goneNextFrame);
        if (object) {
            // The looks are gone at once while the effect plays on until the object goes.
            EXPECT_FALSE(looks->activeSelf());
            EXPECT_TRUE(effect->activeSelf());
            EXPECT_TRUE(effect->GetComponent<engine::ParticleSystem>()->isPlaying());
            // Halfway through the effect's time the object must still be there. The wait after
            // this block then carries it past the end, with a tenth of a second to spare.
            Pass(match::kDynamicDestroyEffectSeconds / 2.0f);
            EXPECT_TRUE(object);
        }
        Pass(match::kDynamicDestroyEffectSeconds + 0.1f);
        EXPECT_FALSE(object);
        ++id;
    }
}

// The destroy effect on its own: what it shows and hides, and when the object goes; a second start
// neither restarts it nor pushes the end back.
TEST_F(InteractablesTest, DestroyEffectShowsHidesAndDestroysAfterItsDelay) {
    const struct {
        const char* name;
        float destroyDelay;
        bool withTargets;
    } rows[] = {
        {"half a second", 0.5f, true},
        {"no delay", 0.0f, true},
        {"nothing to show or hide", 0.5f, false},
    };
    // In the row without targets, toShow and toHide stay empty. Init must then leave both children
    // as they are and still destroy the object after the delay.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        engine::GameObject* root = engine::GameObject::Create("Removed");
        engine::GameObject* looks = engine::GameObject::Create("Looks", root);
        looks->AddComponent<engine::Renderer>();
        engine::GameObject* shown = engine::GameObject::Create("Effect", root);
        auto* particles = shown->AddComponent<engine::ParticleSystem>();
        particles->loop = false;
        shown->SetActive(false);
        auto* effect = root->AddComponent<match::ParticleDestroyDelay>();
        effect->destroyDelay = row.destroyDelay;
        if (row.withTargets) {
            effect->toShow = engine::Handle<engine::GameObject>(shown);
            effect->toHide = engine::Handle<engine::GameObject>(looks);
        }
        engine::Handle<engine::GameObject> object(root);
        // A frame passes before Init to show that having the component alone does not start the
        // countdown.
        world.Step();
        ASSERT_TRUE(object);
        effect->Init();
        EXPECT_EQ(shown->activeSelf(), row.withTargets);
        EXPECT_EQ(particles->isPlaying(), row.withTargets);
        EXPECT_EQ(looks->activeSelf(), !row.withTargets);
        // Half a second makes 30 frames. Without a delay the count is 0, and the object has to be
        // gone after the very next frame.
        const int frames = static_cast<int>(std::ceil(row.destroyDelay * 60.0f));
        if (frames == 0) {
            world.Step();
            EXPECT_FALSE(object);
            continue;
        }
        world.StepFrames(frames / 2);
        // The second start comes at frame 15. Another 30 - 15 - 2 = 13 frames lead to frame 28,
        // where the object must still exist, and 4 more to frame 32, where it must be gone. A
        // restarted countdown would have run until frame 45.
        effect->Init();
        world.StepFrames(frames - frames / 2 - 2);
        EXPECT_TRUE(object) << "gone before its delay";
        world.StepFrames(4);
        EXPECT_FALSE(object) << "a second start pushed the end back";
    }
}

TEST_F(InteractablesTest, RemovedOrSelfDestroyedIdsCountAsAbsent) {
    ASSERT_TRUE(Manager()->AddDynamicInteractable(3, InteractableType::RemoteCamera, {}, 0));
    // Destroys the object behind the manager's back, so the manager still has an entry for id 3
    // whose object is dead.
    engine::Object::DestroyImmediate(Manager()->FindDynamicInteractable(3)->gameObject());
    engine::LogCapture log;
    EXPECT_EQ(Manager()->GetDynamicInteractable(3), nullptr);
    Manager()->RemoveDynamicInteractable(3, true);
    Manager()->RemoveDynamicInteractable(42, false);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Failed to get dynamic interactable"));
    // One error for each failed lookup: the get for 3, the removal of 3 and the removal of 42,
    // which was never added.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error).size(), 3u);
    // The dead entry must not block its id; the server may use 3 again.
    EXPECT_TRUE(Manager()->AddDynamicInteractable(3, InteractableType::RemoteCamera, {}, 0));
}

TEST_F(InteractablesTest, ServerEventsReachTheManagerWhileItLives) {
    Manager();
    auto& targets = server_client::ServerEventApplier::Targets();
    ASSERT_TRUE(targets.onDynamicInteractableAdded);
    // The message carries id, kind, position and argument, the same values that
    // AddDynamicInteractable takes.
    targets.onDynamicInteractableAdded({11, InteractableType::Bomb, {0.0f, 0.0f, 0.0f}, 0});
    EXPECT_NE(Manager()->FindDynamicInteractable(11), nullptr);
    targets.onDynamicInteractableRemoved({11, false});
    EXPECT_EQ(Manager()->FindDynamicInteractable(11), nullptr);
    engine::Object::DestroyImmediate(manager_->gameObject());
    // The cached pointer is cleared, because Manager() would otherwise hand out the destroyed
    // object.
    manager_ = nullptr;
    // The manager takes its callbacks back when it goes, so an event arriving later finds an empty
    // target instead of a call into a dead object.
    EXPECT_FALSE(targets.onDynamicInteractableAdded);
    EXPECT_FALSE(targets.onPlayerGotIntoObject);
}

// An escape object that records what it was told.
class FakeVehicle : public engine::Component,
                    public match::IEnterableVisuals,
                    public match::IBuildableEscapeVehicle,
                    public match::IEscapeAnimation {
public:
    // The object that the player's camera follows while inside. The fixture sets it to a child of
    // the raft, so it goes when the raft goes.
    engine::GameObject* visuals = nullptr;
    std::vector<std::string> calls;
    engine::GameObject* GetVisuals() override { return visuals; }
    void SetBuiltStage(bool built) override { calls.push_back(built ? "built" : "not built"); }
    void StartAnimation() override { calls.push_back("animation"); }
};

// Adds what getting into a vehicle touches: a camera manager, the avatars of the local player 1
// and of player 2, and two static interactables. The order of the list is relied upon throughout:
// 0 is a plain object that nobody can enter, and 1 is the raft.
class EnterableTest : public InteractablesTest {
protected:
    void SetUp() override {
        InteractablesTest::SetUp();
        auto* cameraObject = engine::GameObject::Create("Cameras");
        cameras_ = cameraObject->AddComponent<match::CameraManager>();
        cameras_->playerCameraLogic = cameraObject->AddComponent<match::PlayerCameraLogic>();
        local_ = SpawnLocal();
        Join(2, "OTHER");
        engine::GameObject* plain = engine::GameObject::Create("Plain");
        plain->AddComponent<match::InteractableLogic>();
        Map()->interactables.push_back(match::ObjectRef(plain));
        raft_ = engine::GameObject::Create("Raft");
        raft_->AddComponent<match::InteractableLogic>()->interactableType = InteractableType::EscapeRaft;
        vehicle_ = raft_->AddComponent<FakeVehicle>();
        vehicle_->visuals = engine::GameObject::Create("RaftVisuals", raft_);
        Map()->interactables.push_back(match::ObjectRef(raft_));
    }

    // Looks at the root of the remote avatar's visuals, since hiding a remote player switches that
    // off and not the whole player object.
    bool RemoteShown() { return Avatar(2)->nonLocalPlayer->rootTransform->gameObject()->activeSelf(); }

    match::CameraManager* cameras_ = nullptr;
    match::PlayerReferences* local_ = nullptr;
    engine::GameObject* raft_ = nullptr;
    FakeVehicle* vehicle_ = nullptr;
    players_test::FakeInsideWindow window_;
};

TEST_F(EnterableTest, GettingInHidesOnlyThatPlayersAvatar) {
    // The window is registered as a service for the length of the test only. The handler finds it
    // through the registry, and the scope removes it again at the end.
    core::ScopedGameService<match::IInsideObjectWindow> registration(&window_);
    // The arguments are the player, the object's id, whether that id is a dynamic one, and the
    // enterable number. A remote player's entry hides that avatar and leaves the local window and
    // camera alone.
    match::EnterableObjectHandler::OnPlayerGotIntoObject(2, 1, false, 1);
    EXPECT_FALSE(RemoteShown());
    EXPECT_TRUE(local_->gameObject()->activeSelf());
    EXPECT_TRUE(window_.calls.empty());
    match::EnterableObjectHandler::OnPlayerGotIntoObject(1, 1, false, 1);
    EXPECT_FALSE(local_->gameObject()->activeSelf());
    // For the local player the same message also moves the camera to the vehicle's visuals and
    // opens the window.
    EXPECT_EQ(cameras_->playerCameraLogic->overrideTarget.Get(), vehicle_->visuals);
    EXPECT_EQ(window_.calls, std::vector<std::string>{"open 1 17 1"});
    // The two players leave in the other order than they entered; each exit undoes only that
    // player's own entry.
    match::EnterableObjectHandler::OnPlayerGotOutOfObject(1);
    match::EnterableObjectHandler::OnPlayerGotOutOfObject(2);
    EXPECT_TRUE(local_->gameObject()->activeSelf());
    EXPECT_TRUE(RemoteShown());
    EXPECT_FALSE(cameras_->playerCameraLogic->overrideTarget);
    EXPECT_EQ(window_.calls.back(), "close");
}

TEST_F(EnterableTest, EscapedPlayerStaysHiddenWhenGettingOut) {
    match::EnterableObjectHandler::OnPlayerGotIntoObject(2, 1, false, 1);
    // Getting out normally shows the avatar again. The escaped flag is set before the exit
    // message, and the avatar must then stay hidden, since that player has left the match.
    core::GameSessionState::FindPlayer(2)->escaped = true;
    match::EnterableObjectHandler::OnPlayerGotOutOfObject(2);
    EXPECT_FALSE(RemoteShown());
}

// Bad got-into messages for the local player: one log line, nothing hidden, nothing opened.
TEST_F(EnterableTest, LocalGotIntoNothingUsableChangesNothing) {
    core::ScopedGameService<match::IInsideObjectWindow> registration(&window_);
    // The dynamic row needs a manager to ask; the id is then unknown to it.
    Manager();
    struct Row {
        const char* name;
        int id;
        bool dynamic;
        std::uint8_t enterable;
    };
    // Id 1 with the dynamic flag fails although the raft is static interactable 1, so the flag
    // alone decides where the id is looked up. Enterable 4 is the first number past the four
    // panels, 0 to 3. It fails on a usable raft, so this must be checked before the avatar is
    // hidden.
    const std::vector<Row> rows = {
        {"past the list", 9, false, 1},
        {"no enterable visuals", 0, false, 1},
        {"unknown dynamic id", 1, true, 1},
        {"enterable past the four panels", 1, false, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::LogCapture log;
        match::EnterableObjectHandler::OnPlayerGotIntoObject(1, row.id, row.dynamic, row.enterable);
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
        EXPECT_TRUE(local_->gameObject()->activeSelf());
        EXPECT_FALSE(cameras_->playerCameraLogic->overrideTarget);
        EXPECT_TRUE(window_.calls.empty());
    }
    // The next good message still applies.
    match::EnterableObjectHandler::OnPlayerGotIntoObject(1, 1, false, 2);
    EXPECT_EQ(window_.calls, std::vector<std::string>{"open 1 17 2"});
}

TEST_F(EnterableTest, CalledVehicleGoneAfterEnteringClearsTheCameraTarget) {
    // The camera holds the vehicle weakly: a vehicle that destroyed itself leaves no dangling target.
    match::EnterableObjectHandler::OnPlayerGotIntoObject(1, 1, false, 0);
    ASSERT_TRUE(cameras_->playerCameraLogic->overrideTarget);
    // The camera's target is the visuals child, not the raft itself; destroying the parent takes
    // the child along.
    engine::Object::DestroyImmediate(raft_);
    EXPECT_FALSE(cameras_->playerCameraLogic->overrideTarget);
}

TEST_F(EnterableTest, InteractableEventsByType) {
    struct Row {
        const char* name;
        int id;
        std::uint8_t event;
        const char* call; // null: none
        const char* log;
    };
    // Event 1 sets the built stage, 2 takes it back and 0 starts the animation. The last row names
    // no log text, because the failed lookup of an id past the list is only expected to log one
    // error.
    const std::vector<Row> rows = {
        {"built", 1, 1, "built", nullptr},
        {"not built", 1, 2, "not built", nullptr},
        {"animation", 1, 0, "animation", nullptr},
        {"unknown event", 1, 7, nullptr, "Misssing interactable event type!"},
        {"not a vehicle", 0, 1, nullptr, "Interactable 0 is not an escape vehicle"},
        {"past the list", 5, 1, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one vehicle, so its record is emptied first; a failing row must then
        // leave it empty.
        vehicle_->calls.clear();
        engine::LogCapture log;
        match::InteractableEventHandler::OnInteractableEvent(
            row.id, static_cast<server_client::InteractableEventType>(row.event));
        EXPECT_EQ(vehicle_->calls,
                  row.call != nullptr ? std::vector<std::string>{row.call} : std::vector<std::string>{});
        // A row that reaches the vehicle logs no error, and a row that does not logs exactly one.
        EXPECT_EQ(log.Count(engine::LogLevel::Error), row.call != nullptr ? 0u : 1u);
        if (row.log != nullptr) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, row.log));
        }
    }
}

} // namespace

namespace {

// The test server's answers, by the tag and the last value of each message it sent.
struct Sent {
    std::uint8_t tag;
    // The final byte of the message, or 0 if nothing follows the tag.
    std::int32_t last;
    bool operator==(const Sent&) const = default;
};

// Runs the test server's script on its own, without a world. The script remembers health and who
// is inside from one Interact to the next within a test, so the order of the calls matters.
// Delayed actions are collected and run only when the test calls them, which keeps real time out
// of it.
class ServerAnswersTest : public ::testing::Test {
protected:
    // Sends one interaction of player 1 and returns the direct answers to it. The list is emptied
    // first, so answers do not mix with those of the call before; what a delayed action sends
    // later goes into sent_ and has to be read there.
    std::vector<Sent> Interact(core::PlayerRole role, int id, InteractableType kind, std::uint8_t slot = 0) {
        sent_.clear();
        script_.OnInteract(
            1, role,
            test_support::ByteBuilder().Packed(id).U8(static_cast<std::uint8_t>(kind)).U8(slot).Bytes(),
            [this](const std::vector<std::uint8_t>& bytes) {
                test_support::ByteReader in(bytes);
                // Two leading bytes are skipped and the third is the tag. The payload therefore
                // starts at offset 3, where the loop below begins.
                in.U8();
                in.U8();
                const std::uint8_t tag = in.U8();
                std::int32_t last = 0;
                for (std::size_t at = 3; at < bytes.size(); ++at) {
                    last = bytes[at];
                }
                sent_.push_back({tag, last});
            },
            [this](int delayMs, std::function<void()> action) {
                // Delay and action are stored side by side, so a test can check how long the
                // server would wait and then run the action at once.
                delays_.push_back(delayMs);
                posted_.push_back(std::move(action));
            },
            [](const std::string&) {});
        return sent_;
    }

    static test_support::InteractablesScript::Departures Departures() {
        core::GameConstants constants;
        // At half speed the 8 seconds become 4000 milliseconds and the 5 seconds become 2500. The
        // two durations differ so that a vehicle using the wrong one is noticed.
        constants.BuildableVehicleAnimationDuration = 8.0f;
        constants.SoloEscapeVehicleAnimationDuration = 5.0f;
        // The server's clock at half speed.
        return test_support::InteractablesScript::DeparturesOf(constants, 0.5);
    }

    test_support::InteractablesScript script_{Departures()};
    std::vector<Sent> sent_;
    std::vector<int> delays_;
    std::vector<std::function<void()>> posted_;
};

TEST_F(ServerAnswersTest, BreakablesAndVehicles) {
    using R = core::PlayerRole;
    // For a vent, one action by a prisoner breaks it to 0 and one by a guard repairs it to 100. A
    // guard at a vent that is already whole gets no answer, as nothing changed.
    EXPECT_EQ(Interact(R::Prisoner, 4, InteractableType::Vent), (std::vector<Sent>{{21, 0}}));
    EXPECT_EQ(Interact(R::Guard, 4, InteractableType::Vent), (std::vector<Sent>{{21, 100}}));
    EXPECT_TRUE(Interact(R::Guard, 4, InteractableType::Vent).empty());
    // Digging takes 25 from 100 each time and stops at 0. The fifth dig is still answered, with 0
    // again, so the value does not go below zero.
    for (int health : {75, 50, 25, 0, 0}) {
        EXPECT_EQ(Interact(R::Prisoner, 6, InteractableType::Digable), (std::vector<Sent>{{21, health}}));
    }
    // Getting in sends two answers and posts nothing: the vehicle does not leave until the button
    // is pressed.
    EXPECT_EQ(Interact(R::Prisoner, 8, InteractableType::EscapeRaft), (std::vector<Sent>{{48, 1}, {46, 1}}));
    EXPECT_TRUE(posted_.empty());
    // The button from inside: the vehicle leaves, and the player is out and escaped after its time.
    EXPECT_EQ(Interact(R::Prisoner, 8, InteractableType::EscapeRaft, 255), (std::vector<Sent>{{48, 0}}));
    ASSERT_EQ(posted_.size(), 1u);
    // The stored action answers through the same callback and adds to sent_, so the press's own
    // answer is removed first.
    sent_.clear();
    posted_[0]();
    EXPECT_EQ(sent_, (std::vector<Sent>{{47, 1}, {26, 1}}));
    // Not inside any more: the same press is not a departure again.
    EXPECT_EQ(Interact(R::Prisoner, 8, InteractableType::EscapeRaft, 255),
              (std::vector<Sent>{{48, 1}, {46, 1}}));
    EXPECT_TRUE(Interact(R::Prisoner, 2, InteractableType::Lootable).empty());
}

// Each kind's departure lasts its own animation on the server's clock, not one fixed time.
TEST_F(ServerAnswersTest, EachVehicleKindDepartsAfterItsOwnDuration) {
    const struct {
        const char* name;
        InteractableType kind;
        std::vector<std::uint8_t> presses; // the slot of each Interact
        std::vector<Sent> lastAnswer;
        int delayMs;
    } rows[] = {
        {"raft", InteractableType::EscapeRaft, {0, 255}, {{48, 0}}, 4000},
        {"repairable spaceship", InteractableType::EscapeFixableSpaceship, {0, 255}, {{48, 0}}, 4000},
        {"one-person vehicle", InteractableType::EscapeSoloVehicle, {0}, {{46, 2}, {48, 0}}, 2500},
    };
    // Each row uses an id of its own, so no vehicle starts with what an earlier row did to
    // another.
    int id = 20;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        delays_.clear();
        posted_.clear();
        std::vector<Sent> answer;
        for (const std::uint8_t slot : row.presses) {
            // Only the answer to the last press is kept, the one that sends the vehicle off.
            answer = Interact(core::PlayerRole::Prisoner, id, row.kind, slot);
        }
        EXPECT_EQ(answer, row.lastAnswer);
        // Exactly one delayed action over all presses: getting in must not schedule a departure,
        // and the button must not schedule two.
        ASSERT_EQ(delays_.size(), 1u);
        EXPECT_EQ(delays_[0], row.delayMs);
        sent_.clear();
        // Whatever the kind and its delay, the departure ends with the same two answers.
        posted_[0]();
        EXPECT_EQ(sent_, (std::vector<Sent>{{47, 1}, {26, 1}}));
        ++id;
    }
}

} // namespace
