// Scenery that runs by itself: streams, lobby art, loops, colour cycles, billboards, frozen poses, the
// light switch and the screenshot tool.
#include "core/game_session_state.h"
#include "engine/animation/animator.h"
#include "engine/base/hsv.h"
#include "engine/base/log.h"
#include "engine/physics/collider.h"
#include "engine/platform/input_devices.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "match/map_layout.h"
#include "match/map_objects.h"
#include "match/scenery_animation.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Vector3;

// Builds scenery components in a headless world, steps the clock by hand and compares transforms,
// materials and enabled flags with values worked out from the speeds set. Tests that measure
// elapsed time first take a step of zero seconds, so the component has started before the timed
// steps begin. The last two tests go further out: one sends a layout through the reader and the
// placing functions, the other loads the first map's scenes. Objects belong to the world and end
// with it, while the session settings are static and outlive a test.
class SceneryTest : public test_support::HeadlessWorldTest {
protected:
    // The world goes down first and the settings are reset after it. Without the reset, the zeroed
    // settings left by the screenshot tool would carry over into the next test.
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
    }
    // Compares axis by axis, so a failure names the component that is off. The tolerance absorbs
    // the rounding that builds up when a movement is summed over many small steps.
    static void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-3f) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
};

TEST_F(SceneryTest, PooledObjectsMoveForwardAndJumpBackByExactlyTheDistance) {
    engine::GameObject* stream = engine::GameObject::Create("Traffic");
    // The turned parent tells local movement from world movement: a car pushed along the world's z
    // would change its local x and fail the rows below.
    stream->transform()->SetEulerAngles({0.0f, 90.0f, 0.0f}); // forward is world +x, local +z
    auto* pool = stream->AddComponent<match::LoopingMovingObjectsPooled>();
    pool->useChildrenInstead = true;
    pool->speed = 2.0f;
    pool->distance = 50.0f;
    // Speed 2 over 0.1 s moves each car by 0.2. The second row goes from 49.9 to 50.1 and then
    // back by 50 to 0.1, so the overshoot is kept rather than the car being set to 0. The car at
    // exactly 50 ends at 0.2 whether it jumps in the zero step or in the timed one.
    const struct {
        Vector3 start, after;
    } rows[] = {
        {{1.0f, 2.0f, 10.0f}, {1.0f, 2.0f, 10.2f}},  // on its way
        {{1.0f, 2.0f, 49.9f}, {1.0f, 2.0f, 0.1f}},   // past the end: back by 50, x and y kept
        {{-3.0f, 0.5f, 50.0f}, {-3.0f, 0.5f, 0.2f}}, // on the end itself, then past it
        {{0.0f, 0.0f, -5.0f}, {0.0f, 0.0f, -4.8f}},  // behind the start keeps going
    };
    std::vector<engine::GameObject*> cars;
    for (const auto& row : rows) {
        engine::GameObject* car = engine::GameObject::Create("Car", stream);
        car->transform()->SetLocalPosition(row.start);
        cars.push_back(car);
    }
    world.Step(0.0); // the pool is taken when it starts
    world.Step(0.1);
    for (std::size_t i = 0; i < cars.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectNear(cars[i]->transform()->localPosition(), rows[i].after);
    }
}

TEST_F(SceneryTest, APoolFromTemplatesPlacesItsObjectsAlongTheLine) {
    // Each factory gives its object a different name, which is how the count further down tells
    // the two templates apart.
    engine::TemplateRegistry::Register("Scenery/Cloud", [] { return engine::GameObject::Create("Cloud"); });
    engine::TemplateRegistry::Register("Scenery/Plane", [] { return engine::GameObject::Create("Plane"); });
    engine::GameObject* sky = engine::GameObject::Create("Sky");
    engine::GameObject* holder = engine::GameObject::Create("Holder");
    auto* pool = sky->AddComponent<match::LoopingMovingObjectsPooled>();
    pool->templatesToUse = {engine::Template{"Scenery/Cloud"}, engine::Template{"Scenery/Plane"}};
    pool->amount = 40;
    pool->distance = 30.0f;
    pool->lineRadius = 6.0f;
    // With no speed the objects stay where they were placed, so the ranges below test the placing
    // alone although the step lets time pass.
    pool->speed = 0.0f;
    pool->childsParentOverride = engine::Handle<engine::GameObject>(holder);
    world.Step();
    ASSERT_EQ(pool->pool().size(), 40u);
    // The objects hang under the override parent, not under the object that carries the pool.
    EXPECT_EQ(holder->children().size(), 40u);
    int clouds = 0;
    for (const auto& object : pool->pool()) {
        const Vector3 p = object->transform()->localPosition();
        // A line radius of 6 gives x from -3 to 3, so the value works as the full width of the
        // line and not as the reach to each side.
        EXPECT_GE(p.x, -3.0f);
        EXPECT_LE(p.x, 3.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_GE(p.z, 0.0f);
        EXPECT_LE(p.z, 30.0f);
        clouds += object->name() == "Cloud" ? 1 : 0;
    }
    // With even and independent draws, forty picks of the same template would come up about once
    // in 550 billion runs, so these two checks do not make the test flaky.
    EXPECT_GT(clouds, 0);
    EXPECT_LT(clouds, 40) << "both templates are drawn from";
}

TEST_F(SceneryTest, TheLobbyArtScrollsEachStripByItsFactorAndTurnsTheWheels) {
    auto* art = engine::GameObject::Create("LobbyArt")->AddComponent<match::Map1LobbyArtManager>();
    auto* slow = engine::GameObject::Create("Slow")->AddComponent<engine::Renderer>();
    auto* fast = engine::GameObject::Create("Fast")->AddComponent<engine::Renderer>();
    slow->SetMaterial("Map/Floor");
    fast->SetMaterial("Map/Floor");
    engine::GameObject* wheel = engine::GameObject::Create("Wheel");
    art->meshesToChangeTextureOffset = {engine::Handle<engine::Renderer>(slow),
                                        engine::Handle<engine::Renderer>(fast)};
    // Factors pair with the renderers by index: 1 belongs to the slow strip and 2 to the fast one.
    art->textureOffsetMult = {1.0f, 2.0f};
    art->wheels = {engine::Handle<engine::GameObject>(wheel)};
    art->wheelsRotateSpeed = 90.0f;
    world.Step(0.0);
    world.StepFor(0.5, 0.05);
    // Half a second at factor 1 gives 2.5, which means a base rate of 5 per second that this test
    // leaves at the component's own value. Factor 2 doubles it to 5.0. A change of that base rate
    // has to be followed here.
    EXPECT_NEAR(slow->material().mainTextureOffset.y, 2.5f, 1e-3f);
    EXPECT_NEAR(fast->material().mainTextureOffset.y, 5.0f, 1e-3f);
    EXPECT_EQ(slow->material().mainTextureOffset.x, 0.0f);
    // 90 degrees per second for 0.5 s is 45 degrees about the x axis. A positive turn tips forward
    // downwards, to about (0, -0.707, 0.707).
    ExpectNear(wheel->transform()->forward(),
               {0.0f, -std::sin(45.0f * engine::Mathf::Deg2Rad), std::cos(45.0f * engine::Mathf::Deg2Rad)});
}

TEST_F(SceneryTest, ALoopAnimatorSpinsAboutItsOwnAxesAndBobsAroundWhereItWasMade) {
    engine::GameObject* object = engine::GameObject::Create("Coin");
    // The position is set before the component is added, because the bobbing is measured from the
    // place the object has at that time.
    object->transform()->SetLocalPosition({1.0f, 2.0f, 3.0f});
    auto* loop = object->AddComponent<match::GenericLoopAnimator>();
    loop->rotationSpeed = {0.0f, 90.0f, 0.0f};
    loop->staticMovement = {0.0f, 0.5f, 0.0f};
    loop->staticMovementSpeed = 2.0f;
    world.Step(0.0);
    world.StepFor(1.0, 0.05);
    // The bob follows the time since startup, not the time since the component began, so the
    // expected height is taken from the same clock after the last step. At 1.0 s, for instance, it
    // would be 2 + 0.5 * sin(2), about 2.455.
    const float now = static_cast<float>(engine::Time::realtimeSinceStartup());
    ExpectNear(object->transform()->localPosition(), {1.0f, 2.0f + 0.5f * std::sin(now * 2.0f), 3.0f});
    // 90 degrees per second for one second turns forward from +z to +x.
    ExpectNear(object->transform()->forward(), {1.0f, 0.0f, 0.0f});
}

TEST_F(SceneryTest, AColourCycleGoesRoundTheHuesAndStandsStillAtSpeedZero) {
    const auto figure = [](float speed) {
        engine::GameObject* root = engine::GameObject::Create("Figure");
        // The renderer sits on a child while the cycle sits on the root, so the colour has to
        // reach renderers further down.
        engine::GameObject* body = engine::GameObject::Create("Body", root);
        body->AddComponent<engine::Renderer>();
        auto* cycle = root->AddComponent<match::ColorChangingLoopLogic>();
        cycle->speed = speed;
        return cycle;
    };
    match::ColorChangingLoopLogic* still = figure(0.0f);
    match::ColorChangingLoopLogic* moving = figure(0.3f);
    world.Step(0.0);
    const engine::Color start = still->GetComponentInChildren<engine::Renderer>()->material().color;
    const float movingStart = moving->hue();
    // The starting hue is not set by the test, so only its range is checked and the later
    // expectation is worked out from the value read here.
    EXPECT_GE(movingStart, 0.0f);
    EXPECT_LE(movingStart, 1.0f);
    // Speed zero still paints the figure once, from its starting hue at full saturation and value.
    EXPECT_EQ(start, engine::HSVToRGB(still->hue(), 1.0f, 1.0f));
    world.StepFor(5.0, 0.05);
    EXPECT_EQ(still->GetComponentInChildren<engine::Renderer>()->material().color, start);
    // 0.3 per second for 5 s is one and a half rounds: a start at 0.2 would reach 1.7 and wrap to
    // 0.7.
    const float expected = std::fmod(movingStart + 1.5f, 1.0f);
    EXPECT_NEAR(moving->hue(), expected, 2e-3f);
    EXPECT_LE(moving->hue(), 1.0f);
    const engine::Color shown = moving->GetComponentInChildren<engine::Renderer>()->material().color;
    // The colour is compared with the hue of the same moment, so a colour written one frame behind
    // its hue would fail.
    const engine::Color want = engine::HSVToRGB(moving->hue(), 1.0f, 1.0f);
    EXPECT_NEAR(shown.r, want.r, 1e-5f);
    EXPECT_NEAR(shown.g, want.g, 1e-5f);
    EXPECT_NEAR(shown.b, want.b, 1e-5f);
}

TEST_F(SceneryTest, ABillboardLooksTheWayTheCameraLooksAfterTheFrame) {
    engine::GameObject* cameraObject = engine::GameObject::Create("Main Camera");
    cameraObject->SetTag("MainCamera");
    cameraObject->AddComponent<engine::Camera>();
    engine::GameObject* label = engine::GameObject::Create("Label");
    label->AddComponent<match::Billboard>();
    world.Step();
    // Two angles in turn show that the label goes on following the camera instead of taking its
    // direction once.
    for (const Vector3 euler : {Vector3{30.0f, 45.0f, 0.0f}, Vector3{60.0f, -120.0f, 0.0f}}) {
        cameraObject->transform()->SetEulerAngles(euler);
        world.Step();
        // The label copies the camera's direction, it does not turn to face the camera's position.
        // The camera is turned before the step, so a label lagging one frame behind would fail.
        ExpectNear(label->transform()->forward(), cameraObject->transform()->forward());
    }
    // Without a camera it keeps its last turn.
    const Vector3 last = label->transform()->forward();
    engine::Object::Destroy(cameraObject);
    world.StepFrames(2);
    ExpectNear(label->transform()->forward(), last);
}

TEST_F(SceneryTest, AFrozenAnimatorKeepsItsFirstPose) {
    engine::GameObject* object = engine::GameObject::Create("Statue");
    auto* animator = object->AddComponent<engine::Animator>();
    animator->SetController("Ship");
    object->AddComponent<match::DisableAnimatorAfterFrame>();
    world.Step();
    EXPECT_EQ(animator->speed, 0.0f);
    world.StepFor(10.0);
    EXPECT_EQ(animator->currentClip()->name, "Arrival");
    // The time is exactly 0, not just small: neither the first step nor the ten seconds after it
    // moved the clip on.
    EXPECT_EQ(animator->normalizedTime(), 0.0f);
}

TEST_F(SceneryTest, ALightIsOnOnlyWithinItsRangeOfThePlayerFoundOnceItExists) {
    engine::GameObject* lamp = engine::GameObject::Create("Lamp");
    auto* light = lamp->AddComponent<engine::Light>();
    auto* optimize = lamp->AddComponent<match::LightOptimize>();
    optimize->lightRange = 10.0f;
    // Several frames pass without a player, so the search has to be repeated until it succeeds and
    // may not give up after the first miss.
    world.StepFrames(3);
    EXPECT_TRUE(light->enabled()) << "untouched while there is no player";
    engine::GameObject* player = engine::GameObject::Create("Avatar");
    player->SetTag("Player");
    // The lamp is never moved from the origin, so the player's coordinate is the distance: 20 is
    // out of the range of 10, 9 is inside and 11 is out again. The case of exactly 10 is left
    // open.
    player->transform()->SetPosition({20.0f, 0.0f, 0.0f});
    world.Step();
    EXPECT_FALSE(light->enabled());
    player->transform()->SetPosition({0.0f, 0.0f, 9.0f});
    world.Step();
    EXPECT_TRUE(light->enabled());
    player->transform()->SetPosition({0.0f, 0.0f, 11.0f});
    world.Step();
    EXPECT_FALSE(light->enabled());
}

TEST_F(SceneryTest, TheScreenshotToolZeroesTheSettingsTogglesItsEffectOnSpaceAndCyclesColours) {
    engine::GameObject* tool = engine::GameObject::Create("Screenshots");
    auto* renderer = tool->AddComponent<engine::Renderer>();
    auto* particles = tool->AddComponent<engine::ParticleSystem>();
    auto* shots = tool->AddComponent<match::EditorScreenshotsManager>();
    shots->renderer = engine::Handle<engine::Renderer>(renderer);
    shots->particles = engine::Handle<engine::ParticleSystem>(particles);
    shots->colors = {engine::Color::red(), engine::Color::blue()};
    world.Step();
    const core::GameSettings& settings = core::GameSessionState::gameSettings;
    EXPECT_EQ(settings.SpeedMultiplier, 0.0f);
    EXPECT_EQ(settings.AmountOfDaysPerGame, 0u);
    EXPECT_EQ(settings.DayDurationInSeconds, 0u);
    EXPECT_FALSE(settings.FogOfSight);
    EXPECT_FALSE(settings.ProximityChat);

    // The effect plays without a call from the test. This is asserted because the toggles below
    // only mean something from a known state.
    ASSERT_TRUE(particles->isPlaying());
    // Press and release go into separate frames, so each call makes one fresh key press. If the
    // key stayed down, the second call would bring no new press to toggle on.
    const auto space = [&] {
        world.devices().keyboard.QueueKey(engine::Key::Space, true);
        world.Step();
        world.devices().keyboard.QueueKey(engine::Key::Space, false);
        world.Step();
    };
    space();
    EXPECT_TRUE(particles->isPaused());
    space();
    EXPECT_TRUE(particles->isPlaying());

    // The index starts one before the list, so the first advance lands on entry 0. With two
    // colours it then runs 0, 1, 0, which is red, blue, red.
    EXPECT_EQ(shots->colorIndex(), -1);
    for (const engine::Color expected : {engine::Color::red(), engine::Color::blue(), engine::Color::red()}) {
        shots->BeforeScreenshot();
        EXPECT_EQ(renderer->material().color, expected);
    }
}

TEST_F(SceneryTest, TheLayoutsSceneryAndLightsArePlacedAndABadEntryIsLeftOutWithItsLine) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, any
    // other list becomes an array. So {{"range", 3}} is an object with one key, and here it is a
    // light without a position.
    const nlohmann::json file = {
        {"map", 1},
        {"lights", {{{"position", {1, 4, 2}}, {"range", 12}}, {{"range", 3}}}},
        {"scenery",
         {{{"kind", "GenericLoop"},
           {"center", {0, 1, 0}},
           {"size", {1, 1, 1}},
           {"material", "Map/Lamp"},
           {"rotationSpeed", {0, 45, 0}}},
          {{"kind", "Teapot"}, {"center", {0, 1, 0}}, {"size", {1, 1, 1}}, {"material", "Map/Lamp"}},
          {{"kind", "Stream"}, {"center", {0, 1, 0}}, {"size", {1, 1, 1}}, {"material", "Map/Lamp"}},
          {{"kind", "ColorChanging"},
           {"center", {0, 1, 0}},
           {"size", {1, 1, 1}},
           {"material", "Map/Lamp"},
           {"speed", "fast"}},
          {{"kind", "Billboard"}, {"center", {3, 1, 0}}, {"size", {1, 1, 1}}, {"material", "Map/Lamp"}}}},
    };
    // The capture has to exist before the parsing, since the skipped light is reported there.
    engine::LogCapture log;
    const match::MapLayout layout = match::MapLayoutReader::Parse("maps/Scenery.json", file.dump());
    ASSERT_EQ(layout.lights.size(), 1u);
    EXPECT_EQ(layout.lights[0].range, 12.0f);
    EXPECT_TRUE(log.ContainsPart("lights[1] skipped"));
    // The reader keeps all five scenery entries, bad ones included, and they are judged only when
    // placed. The bad light, in contrast, is already gone after parsing.
    ASSERT_EQ(layout.scenery.size(), 5u);
    engine::GameObject* holder = engine::GameObject::Create("Scenery");
    match::PlaceScenery(layout.scenery, holder);
    match::PlaceLights(layout.lights, holder);
    // The number in the message is the entry's place in the list counted from 0, so the teapot,
    // second in the list, is 1.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Scenery 1 left out: unknown kind \"Teapot\""));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "Scenery 2 left out: 'templates' is not a list of names"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Scenery 3 left out: 'speed' is not a number"));
    EXPECT_NE(holder->GetComponentInChildren<match::GenericLoopAnimator>(), nullptr);
    EXPECT_NE(holder->GetComponentInChildren<match::Billboard>(), nullptr);
    // An entry with a bad value leaves no component behind, not even one with a default speed.
    EXPECT_EQ(holder->GetComponentInChildren<match::ColorChangingLoopLogic>(), nullptr);
    auto* light = holder->GetComponentInChildren<match::LightOptimize>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightRange, 12.0f);
    // Scenery is drawn but never in anyone's way.
    for (auto* loop : holder->GetComponentsInChildren<match::GenericLoopAnimator>()) {
        EXPECT_EQ(loop->GetComponent<engine::Collider>(), nullptr);
        EXPECT_NE(loop->GetComponent<engine::Renderer>(), nullptr);
    }
}

TEST_F(SceneryTest, TheFirstMapsLobbyScrollsAndTurnsItsArtAndTheMapRunsItsScenery) {
    match::RegisterMapScenes();
    engine::LogCapture log;
    engine::SceneManager::LoadSceneAsync("Map1Lobby", true);
    engine::SceneManager::LoadSceneAsync("Map1", true);
    // The scenes load asynchronously and need frames to appear, so nothing can be looked up before
    // these steps.
    world.StepFrames(8);
    // Placing reports a left-out entry as an error, so a count of zero also says that no scenery
    // entry was refused.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    engine::GameObject* lobby = engine::GameObject::Find("Lobby");
    ASSERT_NE(lobby, nullptr);
    auto* art = lobby->GetComponentInChildren<match::Map1LobbyArtManager>();
    ASSERT_NE(art, nullptr);
    ASSERT_EQ(art->meshesToChangeTextureOffset.size(), 2u);
    EXPECT_EQ(art->wheels.size(), 2u);
    const float before = art->meshesToChangeTextureOffset[0]->material().mainTextureOffset.y;
    world.StepFor(1.0);
    // Only the direction is checked, because the strip's factor comes from the scene and not from
    // this test.
    EXPECT_GT(art->meshesToChangeTextureOffset[0]->material().mainTextureOffset.y, before);

    engine::GameObject* map = engine::GameObject::Find("Map");
    ASSERT_NE(map, nullptr);
    // These counts describe what the map's scene contains, so adding or removing a light, stream
    // or loop there means changing them here.
    EXPECT_EQ(map->GetComponentsInChildren<match::LightOptimize>(true).size(), 3u);
    EXPECT_EQ(map->GetComponentsInChildren<match::LoopingMovingObjectsPooled>(true).size(), 2u);
    EXPECT_EQ(map->GetComponentsInChildren<match::GenericLoopAnimator>(true).size(), 2u);
    EXPECT_NE(map->GetComponentInChildren<match::ColorChangingLoopLogic>(true), nullptr);
    EXPECT_NE(map->GetComponentInChildren<match::Billboard>(true), nullptr);
    EXPECT_NE(map->GetComponentInChildren<match::DisableAnimatorAfterFrame>(true), nullptr);
    EXPECT_EQ(lobby->GetComponentsInChildren<match::LightOptimize>(true).size(), 0u);
}

} // namespace
