/*
 * Checks camera projection, the per-frame record of what is drawn, particle playback and pointer
 * picking, all without a window. Projection, particle state and raycasts are queried directly on
 * the components. The record tests instead change components, call world.Step() and read
 * world.lastFrame(), since a change reaches the record with the next step. Objects are made anew
 * in each test, and the fixture supplies the world that they live in.
 */
#include "engine/physics/collider.h"
#include "engine/platform/backend.h"
#include "engine/platform/screen.h"
#include "engine/render/camera.h"
#include "engine/render/physics_raycaster.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Camera;
using engine::GameObject;
using engine::Quaternion;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;

class RenderTest : public test_support::HeadlessWorldTest {
protected:
    // Creates an object that carries a camera and returns the camera; tests reach the object
    // through gameObject(). With the default rotation the camera looks along +z, which the tests
    // with known values rely on.
    Camera* MakeCamera(const std::string& name, Vector3 position, Quaternion rotation = {}) {
        GameObject* o = GameObject::Create(name);
        o->transform()->SetPosition(position);
        o->transform()->SetRotation(rotation);
        return o->AddComponent<Camera>();
    }
};

// Removes from d its part along the ray and measures what is left, which needs a direction of unit
// length. For a ray from the origin along +z and p = (3, 4, 10), (0, 0, 10) is removed and the
// length of (3, 4, 0) is 5. The ray counts as an endless line, so a point behind the origin can
// also give 0; callers check the side separately.
float DistanceToRay(const engine::Ray& ray, Vector3 p) {
    Vector3 d = p - ray.origin;
    return (d - ray.direction * Vector3::Dot(d, ray.direction)).magnitude();
}

TEST_F(RenderTest, ProjectionsRoundTripThroughTheSameScreenPoint) {
    Camera* perspective = MakeCamera("Perspective", {1, 2, -3}, Quaternion::Euler(20, 35, 0));
    // Turned 90 degrees about x, this camera looks straight down from height 30, above the highest
    // test point at y = 4.
    Camera* ortho = MakeCamera("Ortho", {0, 30, 0}, Quaternion::Euler(90, 0, 0));
    ortho->orthographic = true;
    ortho->orthographicSize = 12;
    Camera* corner = MakeCamera("Corner", {-4, 1, 0}, Quaternion::Euler(0, 30, 0));
    // The viewport covers a quarter of the screen and doesn't start at x = 0, so a projection that
    // left out the offset or the size of the rect would fail the round trip.
    corner->rect = Rect{0.5f, 0.0f, 0.5f, 0.5f};
    corner->fieldOfView = 80;
    const Vector3 points[] = {{0, 0, 10}, {3, -1, 6}, {-7, 4, 20}, {2, 0.5f, 1}};
    for (Camera* camera : {perspective, ortho, corner}) {
        for (Vector3 world : points) {
            SCOPED_TRACE(camera->gameObject()->name());
            Vector3 screen = camera->WorldToScreenPoint(world);
            engine::Ray ray = camera->ScreenPointToRay(screen);
            EXPECT_LT(DistanceToRay(ray, world), 1e-3f);
            // DistanceToRay() ignores the side, so the dot product has to confirm that the point
            // lies ahead of the origin.
            EXPECT_GT(Vector3::Dot(world - ray.origin, ray.direction), 0.0f)
                << "the ray runs towards the point";
            // The z of the screen point carries the depth, which is what lets the way back find
            // one world point instead of a whole ray.
            EXPECT_TRUE(Vector3::ApproxEqual(camera->ScreenToWorldPoint(screen), world, 1e-3f));
        }
    }
}

TEST_F(RenderTest, ProjectionKnownValues) {
    Camera* camera = MakeCamera("Main", {0, 0, 0});
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    // A point on the view axis lands mid-screen, and z is its distance in front of the camera.
    EXPECT_TRUE(Vector3::ApproxEqual(camera->WorldToScreenPoint({0, 0, 5}), {w / 2, h / 2, 5}, 1e-3f));
    // The top edge of a 60 degree view at distance 10 is tan(30 degrees) * 10 up.
    float top = std::tan(30.0f * engine::Mathf::Deg2Rad) * 10.0f;
    EXPECT_TRUE(Vector3::ApproxEqual(camera->WorldToScreenPoint({0, top, 10}), {w / 2, h, 10}, 1e-2f));
    // The 60 degrees span the height, so the half width is the half height times the aspect. On a
    // 16:9 screen that is 5.77 * 16 / 9 = 10.26 units at distance 10, which meets the right edge.
    EXPECT_TRUE(
        Vector3::ApproxEqual(camera->WorldToScreenPoint({top * w / h, 0, 10}), {w, h / 2, 10}, 1e-2f));
    EXPECT_LT(camera->WorldToScreenPoint({0, 0, -5}).z, 0.0f) << "behind the camera";
    engine::Ray centre = camera->ScreenPointToRay(Vector2{w / 2, h / 2});
    // The ray starts on the near plane, 0.3 in front of the camera, and not at the camera's
    // position. Hit distances are measured from there.
    EXPECT_TRUE(Vector3::ApproxEqual(centre.origin, {0, 0, 0.3f}, 1e-4f));
    EXPECT_TRUE(Vector3::ApproxEqual(centre.direction, {0, 0, 1}, 1e-4f));
}

TEST_F(RenderTest, FrameRecordHoldsWhatIsActiveAndEnabled) {
    Camera* main = MakeCamera("MainCam", {0, 5, -10});
    main->gameObject()->SetTag("MainCamera");
    // The camera made first gets the higher depth, so creation order and drawing order differ and
    // the record has to sort.
    main->depth = 1;
    Camera* ui = MakeCamera("UiCam", {0, 0, 0});
    ui->depth = -1;
    ui->targetTexture = "Minimap";
    MakeCamera("Off", {0, 0, 0})->SetEnabled(false);
    // Camera::main() finds the camera by its tag, before a frame has run.
    EXPECT_EQ(Camera::main(), main);

    GameObject* box = GameObject::Create("Crate");
    box->transform()->SetPosition({2, 0, 0});
    // The expected bounds size below equals this scale, since the renderer's default local bounds
    // are one unit wide on each axis.
    box->transform()->SetLocalScale({2, 1, 1});
    auto* renderer = box->AddComponent<engine::Renderer>();
    renderer->SetMaterials({"RealShadowCaster", "Transparent"});
    // material() is the first of the two materials. Its record must show red, so the emission
    // colour set next must not replace the main one.
    renderer->material().SetColor("_Color", engine::Color::red());
    renderer->material().SetColor("_EmissionColor", engine::Color::green());
    // The object is inactive although its renderer is enabled; it has to stay out of the record,
    // which leaves one renderer.
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->AddComponent<engine::Renderer>();
    hidden->SetActive(false);

    GameObject* sun = GameObject::Create("Sun");
    auto* light = sun->AddComponent<engine::Light>();
    light->type = engine::LightType::Directional;
    light->intensity = 1.5f;
    GameObject* fx = GameObject::Create("Sparks");
    auto* volume = fx->AddComponent<engine::PostProcessVolume>();
    volume->weight = 0.25f;
    volume->profile.colorAdjustments = engine::ColorAdjustmentsEffect{true, -100, 0, 0};
    engine::QualitySettings::state()->shadowDistance = 30;
    // A level past the end is held at the last one: the record must show the number of level names
    // minus 1.
    engine::QualitySettings::SetQualityLevel(99);
    engine::RenderSettings::state()->fog = true;
    engine::Cursor::SetVisible(false);

    world.Step();
    const engine::FrameRecord& f = world.lastFrame();
    ASSERT_EQ(f.cameras.size(), 2u);
    EXPECT_EQ(f.cameras[0].name, "UiCam") << "drawn by depth";
    EXPECT_EQ(f.cameras[0].targetTexture, "Minimap");
    EXPECT_EQ(f.cameras[1].name, "MainCam");
    EXPECT_EQ(f.cameras[1].position, (Vector3{0, 5, -10}));
    ASSERT_EQ(f.renderers.size(), 1u);
    EXPECT_EQ(f.renderers[0].name, "Crate");
    EXPECT_TRUE(Vector3::ApproxEqual(f.renderers[0].boundsCenter, {2, 0, 0}));
    EXPECT_TRUE(Vector3::ApproxEqual(f.renderers[0].boundsSize, {2, 1, 1}));
    ASSERT_EQ(f.renderers[0].materials.size(), 2u);
    EXPECT_EQ(f.renderers[0].materials[0],
              (engine::MaterialRecord{"RealShadowCaster", engine::Color::red()}));
    // No colour was set on the second material, so it is recorded as white with alpha 0.
    EXPECT_EQ(f.renderers[0].materials[1], (engine::MaterialRecord{"Transparent", {1, 1, 1, 0}}));
    ASSERT_EQ(f.lights.size(), 1u);
    EXPECT_EQ(f.lights[0].type, engine::LightType::Directional);
    ASSERT_EQ(f.postProcessing.size(), 1u);
    EXPECT_EQ(f.postProcessing[0].weight, 0.25f);
    EXPECT_EQ(f.postProcessing[0].profile.colorAdjustments->saturation, -100);
    // An effect that the profile leaves unset stays without a value in the record, apart from
    // effects that are set to zero.
    EXPECT_FALSE(f.postProcessing[0].profile.filmGrain.has_value());
    EXPECT_EQ(f.quality.shadowDistance, 30);
    EXPECT_EQ(f.quality.level, static_cast<int>(engine::QualitySettings::names().size()) - 1);
    EXPECT_TRUE(f.renderSettings.fog);
    EXPECT_FALSE(f.cursor.visible);
    EXPECT_EQ(f.screenWidth, engine::Screen::width());

    // One thing is switched off through its component and the other through its object; both ways
    // have to drop it from the next record. UiCam remains as the one camera, and without the tag
    // it isn't picked as main.
    volume->SetEnabled(false);
    main->gameObject()->SetActive(false);
    world.Step();
    EXPECT_TRUE(world.lastFrame().postProcessing.empty());
    EXPECT_EQ(world.lastFrame().cameras.size(), 1u);
    EXPECT_EQ(Camera::main(), nullptr);
}

// The render system keeps its renderer record between frames and rewrites only what changed: every
// kind of change must still show in the next frame, and nothing else may move.
TEST_F(RenderTest, TheKeptRendererRecordFollowsEveryChange) {
    std::vector<engine::Renderer*> r;
    GameObject* holder = GameObject::Create("Holder");
    for (const char* name : {"A", "B", "C", "D"}) {
        GameObject* o = GameObject::Create(name);
        o->SetParent(holder);
        // r.size() is read before the push below, so A to D get x = 0, 1, 2 and 3.
        o->transform()->SetPosition({static_cast<float>(r.size()), 0, 0});
        r.push_back(o->AddComponent<engine::Renderer>());
        r.back()->SetMaterials({"Transparent"}); // white
    }
    // One line per recorded renderer: name, layer, bounds centre x and size x, first colour's red.
    auto summary = [&] {
        std::vector<std::string> out;
        for (const engine::RendererRecord& rec : world.lastFrame().renderers) {
            char line[96];
            // An object without materials prints -1 as its red, a value no colour in this test
            // has, so an empty list can't pass for black.
            std::snprintf(line, sizeof line, "%s L%d x%.1f s%.1f r%.1f", rec.name.c_str(), rec.layer,
                          rec.boundsCenter.x, rec.boundsSize.x,
                          rec.materials.empty() ? -1.0f : rec.materials[0].color.r);
            out.emplace_back(line);
        }
        return out;
    };
    world.Step();
    // A copy of the first summary, against which the idle frames are compared.
    const std::vector<std::string> start = summary();
    ASSERT_EQ(start.size(), 4u);
    EXPECT_EQ(start[0], "A L0 x0.0 s1.0 r1.0");
    world.StepFrames(3);
    EXPECT_EQ(summary(), start) << "idle frames keep the record";

    // One change and the full list of lines expected after it. Listing the untouched renderers too
    // shows that nothing else moved.
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> expected;
    };
    // The cases run in order on the same four objects, so each expected list carries the effects
    // of the earlier ones: B stays at red 0.0 after the first case. A case inserted or moved
    // changes the lines of those after it.
    const std::vector<Case> cases = {
        {"a colour through material()",
         [&] { r[1]->material().color = engine::Color::black(); },
         {"A L0 x0.0 s1.0 r1.0", "B L0 x1.0 s1.0 r0.0", "C L0 x2.0 s1.0 r1.0", "D L0 x3.0 s1.0 r1.0"}},
        {"the parent of all moves",
         [&] {
             // The renderers' own transforms aren't touched; their centres must still go from 0..3
             // to 10..13 through the parent.
             holder->transform()->SetPosition({10, 0, 0});
         },
         {"A L0 x10.0 s1.0 r1.0", "B L0 x11.0 s1.0 r0.0", "C L0 x12.0 s1.0 r1.0", "D L0 x13.0 s1.0 r1.0"}},
        {"one object moves",
         [&] {
             // A local position counts from the holder at 10, so the centre is recorded at 10 + 5
             // = 15.
             r[2]->transform()->SetLocalPosition({5, 0, 0});
         },
         {"A L0 x10.0 s1.0 r1.0", "B L0 x11.0 s1.0 r0.0", "C L0 x15.0 s1.0 r1.0", "D L0 x13.0 s1.0 r1.0"}},
        {"local bounds, name and layer",
         [&] {
             // The bounds grow to 4 around the same centre, so D's size changes while x stays 13.
             r[3]->localBounds = engine::Bounds{Vector3::zero(), {4, 1, 1}};
             r[0]->gameObject()->SetName("A2");
             r[1]->gameObject()->SetLayer(5);
         },
         {"A2 L0 x10.0 s1.0 r1.0", "B L5 x11.0 s1.0 r0.0", "C L0 x15.0 s1.0 r1.0", "D L0 x13.0 s4.0 r1.0"}},
        {"one disabled, one deactivated",
         [&] {
             r[1]->SetEnabled(false);
             r[3]->gameObject()->SetActive(false);
         },
         {"A2 L0 x10.0 s1.0 r1.0", "C L0 x15.0 s1.0 r1.0"}},
        {"both back: creation order, not the order they came back in",
         [&] {
             // D returns before B, yet B has to be listed before D.
             r[3]->gameObject()->SetActive(true);
             r[1]->SetEnabled(true);
         },
         {"A2 L0 x10.0 s1.0 r1.0", "B L5 x11.0 s1.0 r0.0", "C L0 x15.0 s1.0 r1.0", "D L0 x13.0 s4.0 r1.0"}},
        {"the first destroyed, materials replaced",
         [&] {
             // r[0] must not be used after this, as its object is gone. A case that needs A2
             // belongs before this one.
             GameObject::DestroyImmediate(r[0]->gameObject());
             r[2]->SetMaterialInstances({});
         },
         {"B L5 x11.0 s1.0 r0.0", "C L0 x15.0 s1.0 r-1.0", "D L0 x13.0 s4.0 r1.0"}},
    };
    for (const Case& c : cases) {
        c.apply();
        world.Step();
        EXPECT_EQ(summary(), c.expected) << c.change;
        // A second step with no change in between catches a record that is right for one frame and
        // then falls back to old values.
        world.Step();
        EXPECT_EQ(summary(), c.expected) << c.change << ", a frame later";
    }
}

TEST_F(RenderTest, ParticleSystemsPlayStopPauseAndEnd) {
    GameObject* o = GameObject::Create("Trail");
    auto* loop = o->AddComponent<engine::ParticleSystem>();
    EXPECT_TRUE(loop->isPlaying()) << "plays on awake";
    loop->Stop();
    EXPECT_FALSE(loop->isPlaying());
    // Paused is a state of its own, neither playing nor stopped, and Play() leaves it again. Each
    // call takes effect without a frame being stepped.
    loop->Play();
    loop->Pause();
    EXPECT_FALSE(loop->isPlaying());
    EXPECT_TRUE(loop->isPaused());
    loop->Play();
    EXPECT_TRUE(loop->isPlaying());

    GameObject* burst = GameObject::Create("Burst");
    auto* once = burst->AddComponent<engine::ParticleSystem>();
    once->loop = false;
    once->duration = 0.5f;
    // Four frames reach 0.4 s, short of the 0.5 s duration, and two more reach 0.6 s. Neither
    // check sits on 0.5 itself, where rounding could decide it.
    world.StepFrames(4, 0.1);
    EXPECT_TRUE(once->isPlaying());
    world.StepFrames(2, 0.1);
    EXPECT_FALSE(once->isPlaying()) << "a system that does not loop ends after its duration";
    EXPECT_TRUE(loop->isPlaying());
    o->SetActive(false);
    EXPECT_FALSE(loop->isPlaying()) << "deactivation stops it";
}

TEST_F(RenderTest, PhysicsRaycasterTurnsThePointerIntoARayIntoColliders) {
    Camera* camera = MakeCamera("Cam", {0, 0, 0});
    // The camera draws to the left half of the screen, so its centre is at a quarter of the
    // screen's width and the right half is outside its view.
    camera->rect = Rect{0, 0, 0.5f, 1};
    auto* raycaster = camera->gameObject()->AddComponent<engine::PhysicsRaycaster>();
    GameObject* target = GameObject::Create("Target");
    target->transform()->SetPosition({0, 0, 10});
    target->AddComponent<engine::BoxCollider>()->size = {4, 4, 1};
    Vector2 centre = camera->pixelRect().center();

    engine::RaycastHit hit;
    // No frame is stepped in this test, so the query has to see the new collider's position and
    // size at once.
    ASSERT_TRUE(raycaster->Raycast(centre, &hit));
    EXPECT_EQ(hit.collider->gameObject(), target);
    // The box is 1 deep around z = 10, so its face is at 9.5, and 9.5 - 0.3 = 9.2.
    EXPECT_NEAR(hit.distance, 9.2f, 1e-3f); // from the near plane to the box's face
    EXPECT_FALSE(raycaster->Raycast({static_cast<float>(engine::Screen::width()) - 1, centre.y}, &hit))
        << "outside the camera's viewport";
    // The far plane at 5 now lies in front of the face at 9.5. Each limit is put back before the
    // next one is tried, so that every miss has a single cause.
    camera->farClipPlane = 5;
    EXPECT_FALSE(raycaster->Raycast(centre, &hit)) << "beyond the far plane";
    camera->farClipPlane = 1000;
    // The target was left on the default layer 0, the one taken out of the mask here.
    camera->cullingMask = engine::LayerMask::Everything().Without(0);
    EXPECT_FALSE(raycaster->Raycast(centre, &hit)) << "a layer the camera does not see";
    camera->cullingMask = engine::LayerMask::Everything();
    raycaster->SetEnabled(false);
    EXPECT_FALSE(raycaster->Raycast(centre, &hit));
}

} // namespace
