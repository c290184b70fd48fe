#include "tests/sdl/sdl_fixture.h"
#include "tests/support/headless_world.h"

#include "engine/base/log.h"
#include "engine/platform/screen.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/ui/event_system.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_raster.h"
#include "engine/ui/ui_system.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace sdl_test {
namespace {

using engine::Color;
using engine::GameObject;

constexpr Color kNormal{0.2f, 0.4f, 0.8f};
constexpr Color kHover{0.3f, 0.8f, 0.3f};
constexpr Color kPressed{0.9f, 0.2f, 0.2f};

// The scene's button shows its state in its image's tint.
class TintByState : public engine::Component {
public:
    engine::Button* button = nullptr;
    engine::Image* image = nullptr;
    void Update() override {
        image->color = button->isPointerDown() ? kPressed : button->isPointerInside() ? kHover : kNormal;
    }
};

struct Box {
    int x0 = 1 << 30;
    int y0 = 1 << 30;
    int x1 = -1;
    int y1 = -1;
    bool empty() const { return x1 < 0; }
};

// The lit pixels (any channel above a quarter) inside [x0, x1) x [y0, y1), screen rows y up.
template <class Pixel> Box LitBox(const Pixel& pixel, int x0, int y0, int x1, int y1) {
    Box b;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color c = pixel(x, y);
            if (std::max({c.r, c.g, c.b}) > 0.25f) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
        }
    }
    return b;
}

class SdlDrawingTest : public SdlWorldTest {
protected:
    // An orthographic camera at the origin looking along +z: a world point (x, y, z > 0) lands on
    // screen pixel (160 + 24x, 120 + 24y).
    engine::Camera* AddFlatCamera(Color background) {
        auto* camera = GameObject::Create("Eye")->AddComponent<engine::Camera>();
        camera->orthographic = true;
        camera->orthographicSize = 5.0f;
        camera->backgroundColor = background;
        return camera;
    }

    engine::Image* AddImage(const std::string& name, float x, float y, float w, float h, Color color,
                            GameObject* parent = nullptr) {
        GameObject* o = Place(name, parent != nullptr ? parent : canvasObject, x, y, w, h);
        auto* image = o->AddComponent<engine::Image>();
        image->color = color;
        return image;
    }
};

TEST_F(SdlDrawingTest, WidgetSceneShowsTintsFillsClippingAndTheMeasuredText) {
    engine::LogCapture logs;
    // A sliced button whose tint follows the pointer.
    engine::Image* buttonImage = AddImage("Button", 20, 20, 100, 40, kNormal);
    buttonImage->sprite = "UI/Button";
    auto* tint = buttonImage->gameObject()->AddComponent<TintByState>();
    tint->image = buttonImage;
    tint->button = buttonImage->gameObject()->AddComponent<engine::Button>();

    // Half of a horizontal bar, and a quarter of a wheel from the top, clockwise.
    engine::Image* bar = AddImage("Bar", 150, 20, 100, 20, {1, 0, 0});
    bar->type = engine::Image::Type::Filled;
    bar->fillMethod = engine::ImageFillMethod::Horizontal;
    bar->fillAmount = 0.5f;
    engine::Image* wheel = AddImage("Wheel", 260, 20, 40, 40, {1, 1, 0});
    wheel->type = engine::Image::Type::Filled;
    wheel->fillMethod = engine::ImageFillMethod::Radial360;
    wheel->fillOrigin = 2;
    wheel->fillAmount = 0.25f;

    // A 100x50 view onto a 100x200 green list that starts at the view's top.
    GameObject* view = Place("View", canvasObject, 20, 100, 100, 50);
    view->AddComponent<engine::RectMask2D>();
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    engine::Image* list = AddImage("List", 0, -150, 100, 200, {0, 1, 0}, view);
    scroll->content = engine::RectOf(list->gameObject());
    scroll->viewport = engine::RectOf(view);

    GameObject* label = Place("Label", canvasObject, 150, 100, 160, 40);
    auto* text = label->AddComponent<engine::Text>();
    text->text = "Hello";
    text->fontSize = 24;

    engine::Image* missing = AddImage("Missing", 150, 170, 40, 20, {0, 1, 1});
    missing->sprite = "UI/NoSuchSprite";

    Step(2);
    PushMouseMove(5, 230); // away from every widget
    Step();
    Capture shot = Grab();
    ExpectColor(shot.At(70, 40), kNormal, "button at rest");
    PushMouseMove(70, 40);
    Step(2);
    ExpectColor(Grab().At(70, 40), kHover, "button under the pointer");
    PushMouseButton(70, 40, true);
    Step(2);
    ExpectColor(Grab().At(70, 40), kPressed, "button pressed");
    PushMouseButton(70, 40, false);
    Step(2);

    shot = Grab();
    ExpectColor(shot.At(175, 30), {1, 0, 0}, "filled half of the bar");
    ExpectColor(shot.At(225, 30), {0, 0, 0}, "empty half of the bar");
    ExpectColor(shot.At(290, 50), {1, 1, 0}, "filled quarter of the wheel");
    ExpectColor(shot.At(270, 30), {0, 0, 0}, "empty part of the wheel");
    ExpectColor(shot.At(70, 125), {0, 1, 0}, "list inside the view");
    ExpectColor(shot.At(70, 95), {0, 0, 0}, "list below the view is clipped");
    ExpectColor(shot.At(170, 180), {0, 1, 1}, "a sprite the catalogue lacks is a flat rectangle");

    // The glyphs stand where the headless layout put them: their box is the one the shared
    // rasteriser paints from the same draw list, inside the text's rectangle.
    engine::UiSystem* ui = engine::UiSystem::Current();
    std::vector<std::uint8_t> headless;
    engine::RasterizeUi(ui->drawList(), ui->fonts(), kWidth, kHeight, 1, headless);
    Capture reference{kWidth, kHeight, headless};
    const Box windowBox = LitBox([&](int x, int y) { return shot.At(x, y); }, 150, 100, 310, 140);
    const Box headlessBox = LitBox([&](int x, int y) { return reference.At(x, y); }, 150, 100, 310, 140);
    ASSERT_FALSE(windowBox.empty());
    EXPECT_EQ(windowBox.x0, headlessBox.x0);
    EXPECT_EQ(windowBox.x1, headlessBox.x1);
    EXPECT_EQ(windowBox.y0, headlessBox.y0);
    EXPECT_EQ(windowBox.y1, headlessBox.y1);
    const engine::TextLayoutResult& layout = text->Layout(ui->fonts(), 160, true);
    ASSERT_EQ(layout.lines.size(), 1u);
    EXPECT_NEAR(windowBox.x1 - windowBox.x0, layout.lines[0].width, 3.0f);
    EXPECT_GE(windowBox.y1, 140 - 24); // the first line hangs from the rectangle's top
    EXPECT_LE(windowBox.y1, 140);

    // The object holding the keyboard focus is outlined.
    engine::EventSystem::Current()->SetSelectedGameObject(bar->gameObject());
    Step();
    shot = Grab();
    ExpectColor(shot.At(148, 30), {1.0f, 0.85f, 0.2f}, "focus outline left of the bar");
    ExpectColor(shot.At(145, 30), {0, 0, 0}, "nothing beyond the outline");

    EXPECT_EQ(logs.Count(engine::LogLevel::Warning), 1u) << "one warning for the missing sprite";
    EXPECT_TRUE(logs.ContainsPart("UI/NoSuchSprite"));
}

TEST_F(SdlDrawingTest, CanvasesDrawInSortOrderWithGroupAlpha) {
    AddImage("Back", 40, 40, 100, 100, {1, 0, 0});
    GameObject* top = GameObject::Create("Top");
    top->AddComponent<engine::Canvas>()->sortOrder = 5;
    top->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
    GameObject* front = Place("Front", top, 40, 40, 100, 100);
    front->AddComponent<engine::Image>()->color = {0, 0, 1};
    canvas->sortOrder = 1;
    Step(2);
    ExpectColor(Grab().At(90, 90), {0.5f, 0, 0.5f}, "half the blue canvas over the red one", 0.03f);
    canvas->sortOrder = 9;
    Step(2);
    ExpectColor(Grab().At(90, 90), {1, 0, 0}, "the red canvas now in front");
}

// Rectangles no painter can turn into pixels (NaN, infinite, far beyond any screen) are left out of
// the window, and what is sane beside them is drawn.
TEST_F(SdlDrawingTest, UnpaintableRectanglesAreSkippedAndTheRestDrawn) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    AddImage("NaN", kNaN, 0, 100, 100, {1, 0, 0});
    AddImage("Infinite", 0, 0, kInf, 240, {1, 0, 0});
    AddImage("Huge", -1.0e8f, -1.0e8f, 2.0e8f, 2.0e8f, {1, 0, 0}); // would cover the window
    AddImage("Sane", 100, 100, 40, 40, {0, 1, 0});
    Step(2);
    const auto shot = Grab();
    ExpectColor(shot.At(120, 120), {0, 1, 0}, "the sane square");
    ExpectColor(shot.At(20, 20), {0, 0, 0}, "nothing of the unpaintable ones");
    ExpectColor(shot.At(300, 220), {0, 0, 0}, "nothing of the unpaintable ones, far corner");
}

TEST_F(SdlDrawingTest, ScreenCaptureWritesTheWindowPixels) {
    AddImage("Block", 0, 0, 160, 120, {0, 1, 0});
    Step(2);
    const std::string path = test_support::PrivateTempPath("sdl_capture.png").string();
    ASSERT_TRUE(engine::Screen::CaptureScreenshot(path, 2));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char header[24];
    ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
    std::fclose(f);
    // IHDR width and height, big-endian.
    EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], kWidth * 2);
    EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], kHeight * 2);
}

TEST_F(SdlDrawingTest, SceneShowsARendererInItsMaterialColourThroughTheCameraBeneathTheUi) {
    GameObject* eye = GameObject::Create("Eye");
    eye->AddComponent<engine::Camera>();
    // A box straight ahead of the camera, so its bounds project around the screen's centre.
    GameObject* crate = GameObject::Create("Crate");
    crate->transform()->SetPosition({0, 0, 10});
    auto* renderer = crate->AddComponent<engine::Renderer>();
    renderer->localBounds = engine::Bounds{engine::Vector3::zero(), {2, 2, 2}};
    renderer->material().color = {1, 0, 0};
    AddImage("Badge", 165, 115, 10, 10, {0, 0, 1});
    Step(2);

    const Capture shot = Grab();
    ExpectColor(shot.At(kWidth / 2 - 8, kHeight / 2), {1, 0, 0},
                "the renderer's bounds in its material colour");
    ExpectColor(shot.At(170, 120), {0, 0, 1}, "the interface over the scene");
    ExpectColor(shot.At(10, 10), {0, 0, 0}, "the camera's background away from the box");

    renderer->SetEnabled(false);
    Step(2);
    ExpectColor(Grab().At(kWidth / 2 - 8, kHeight / 2), {0, 0, 0}, "a disabled renderer is not drawn");
}

TEST_F(SdlDrawingTest, LightsAreCrossesInTheirColourAndParticleSystemsSquaresWhiteWhilePlaying) {
    constexpr Color kBackground{0.0f, 0.0f, 0.4f};
    AddFlatCamera(kBackground);
    // A sun behind the camera keeps the view at full light (a scene lit by lamps alone is darker).
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetPosition({0, 0, -100});
    sun->AddComponent<engine::Light>()->type = engine::LightType::Directional;
    GameObject* lamp = GameObject::Create("Lamp");
    lamp->transform()->SetPosition({-2, 0, 5}); // pixel (112, 120)
    auto* light = lamp->AddComponent<engine::Light>();
    light->color = {1.0f, 0.5f, 0.0f};
    GameObject* smoke = GameObject::Create("Smoke");
    smoke->transform()->SetPosition({2, 0, 5}); // pixel (208, 120)
    auto* particles = smoke->AddComponent<engine::ParticleSystem>();
    particles->Play();
    Step(2);

    Capture shot = Grab();
    // A cross six pixels across and two thick: arms in the light's colour, corners left clear.
    const std::pair<int, int> arms[] = {{112, 120}, {109, 120}, {114, 119}, {111, 117}, {112, 122}};
    for (const auto& [x, y] : arms) {
        ExpectColor(shot.At(x, y), light->color,
                    ("light cross at " + std::to_string(x) + "," + std::to_string(y)).c_str());
    }
    ExpectColor(shot.At(109, 117), kBackground, "the cross leaves its corners clear");
    ExpectColor(shot.At(115, 120), kBackground, "the cross ends three pixels out");
    // A six-pixel square, corners included; nine tenths white over the background while playing.
    const Color playing{0.9f, 0.9f, 0.9f + 0.1f * kBackground.b};
    ExpectColor(shot.At(205, 117), playing, "lower-left corner of the playing emitter");
    ExpectColor(shot.At(210, 122), playing, "upper-right corner of the playing emitter");
    ExpectColor(shot.At(204, 120), kBackground, "left of the emitter's square");
    ExpectColor(shot.At(208, 123), kBackground, "above the emitter's square");

    particles->Stop();
    light->color = {0.0f, 1.0f, 0.0f};
    Step(2);
    shot = Grab();
    ExpectColor(shot.At(208, 120), {0.45f, 0.45f, 0.45f + 0.1f * kBackground.b}, "a stopped emitter is grey");
    ExpectColor(shot.At(112, 120), {0, 1, 0}, "the cross follows the light's colour");

    lamp->transform()->SetPosition({-2, 3, 5}); // pixel (112, 192)
    Step(2);
    shot = Grab();
    ExpectColor(shot.At(112, 192), {0, 1, 0}, "the cross moves with its light");
    ExpectColor(shot.At(112, 120), kBackground, "nothing left where the light was");
}

// A turned box is drawn as the box it is, not as the screen rectangle around it: a thin bar turned
// 45 degrees covers its diagonal and leaves the rest of its bounding square empty; an upright bar
// fills its rectangle as it always did.
TEST_F(SdlDrawingTest, ATurnedRendererShowsItsTurnedOutlineAndAnUprightOneItsRectangle) {
    constexpr Color kBackground{0.0f, 0.0f, 0.0f};
    AddFlatCamera(kBackground);
    const auto bar = [](const std::string& name, engine::Vector3 at, float degrees, Color color) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetPosition(at);
        object->transform()->SetRotation(engine::Quaternion::Euler(0.0f, 0.0f, degrees));
        auto* renderer = object->AddComponent<engine::Renderer>();
        renderer->localBounds = engine::Bounds{engine::Vector3::zero(), {6.0f, 0.25f, 0.25f}};
        renderer->material().color = color;
        return renderer;
    };
    // Around pixel (112, 120), 144 pixels long and 6 thick; upright around (208, 192).
    bar("Turned", {-2.0f, 0.0f, 5.0f}, 45.0f, {1, 0, 0});
    bar("Upright", {2.0f, 3.0f, 5.0f}, 0.0f, {0, 1, 0});
    Step(2);
    const Capture shot = Grab();
    ExpectColor(shot.At(112, 120), {1, 0, 0}, "the turned bar's middle");
    ExpectColor(shot.At(112 + 30, 120 + 30), {1, 0, 0}, "along its diagonal");
    ExpectColor(shot.At(112 - 30, 120 - 30), {1, 0, 0}, "along its diagonal, the other way");
    ExpectColor(shot.At(112 + 30, 120 - 30), kBackground, "off the bar inside its bounding square");
    ExpectColor(shot.At(112 - 30, 120 + 30), kBackground, "off the bar inside its bounding square");
    ExpectColor(shot.At(208 - 70, 192), {0, 1, 0}, "the upright bar's left end");
    ExpectColor(shot.At(208 + 70, 192), {0, 1, 0}, "the upright bar's right end");
    ExpectColor(shot.At(208, 192 + 5), kBackground, "above the upright bar");
}

// A floor that reaches behind the camera is cut at the near plane: it covers the view from its far
// edge down to the screen's bottom, not only the band its far corners span.
TEST_F(SdlDrawingTest, ABoxReachingBehindTheCameraCoversWhatIsInFrontOfIt) {
    auto* eye = GameObject::Create("Eye")->AddComponent<engine::Camera>();
    eye->backgroundColor = {0, 0, 0};
    GameObject* floor = GameObject::Create("Floor");
    floor->transform()->SetPosition({0.0f, -1.05f, 7.5f});
    auto* renderer = floor->AddComponent<engine::Renderer>();
    renderer->localBounds = engine::Bounds{engine::Vector3::zero(), {6.0f, 0.1f, 25.0f}};
    renderer->material().color = {0, 1, 0};
    Step(2);
    const Capture shot = Grab();
    // Its far edge, 20 units ahead, is about 10 pixels under the middle row.
    ExpectColor(shot.At(160, 20), {0, 1, 0}, "the floor just in front of the camera");
    ExpectColor(shot.At(160, 100), {0, 1, 0}, "the floor further ahead");
    ExpectColor(shot.At(160, 200), {0, 0, 0}, "above the floor's far edge");
}

// A turned interface element is drawn as its turned rectangle, in the window and by the headless
// rasteriser alike, with its fill laid along its own sides.
TEST_F(SdlDrawingTest, ATurnedImageIsDrawnAsItsTurnedRectangleWithItsFill) {
    const auto turned = [&](const std::string& name, engine::Vector2 centre, Color color) {
        engine::Image* image = AddImage(name, 0, 0, 120, 16, color);
        engine::RectTransform* rect = engine::RectOf(image->gameObject());
        rect->SetPivot({0.5f, 0.5f});
        rect->SetAnchoredPosition(centre);
        image->transform()->SetLocalRotation(engine::Quaternion::Euler(0.0f, 0.0f, 45.0f));
        return image;
    };
    turned("Plain", {80, 120}, {1, 0, 0});
    engine::Image* panel = turned("Panel", {240, 120}, {0, 1, 0});
    panel->sprite = "UI/Button";
    // Half filled from its own left end: the lower-left half of the diagonal.
    engine::Image* bar = turned("Bar", {160, 60}, {0, 0, 1});
    bar->type = engine::Image::Type::Filled;
    bar->fillMethod = engine::ImageFillMethod::Horizontal;
    bar->fillAmount = 0.5f;
    Step(2);
    const Capture shot = Grab();
    engine::UiSystem* ui = engine::UiSystem::Current();
    std::vector<std::uint8_t> headless;
    engine::RasterizeUi(ui->drawList(), ui->fonts(), kWidth, kHeight, 1, headless);
    const Capture reference{kWidth, kHeight, headless};
    const struct {
        int x, y;
        Color color;
        const char* what;
    } points[] = {
        {80, 120, {1, 0, 0}, "the plain image's middle"},
        {80 + 30, 120 + 30, {1, 0, 0}, "along its length"},
        {80 + 30, 120 - 30, {0, 0, 0}, "off it inside its bounding square"},
        {80 - 30, 120 + 30, {0, 0, 0}, "off it inside its bounding square, the other side"},
        {240 + 25, 120 + 25, {0, 1, 0}, "the sliced panel's middle takes its tint"},
        {240 + 30, 120 - 30, {0, 0, 0}, "off the panel"},
        {160 - 20, 60 - 20, {0, 0, 1}, "the filled half of the bar"},
        {160 + 20, 60 + 20, {0, 0, 0}, "the empty half of the bar"},
    };
    for (const auto& p : points) {
        ExpectColor(shot.At(p.x, p.y), p.color, p.what);
        ExpectColor(reference.At(p.x, p.y), p.color, p.what);
    }
}

// Cameras draw in depth order: one that clears only depth adds its layers over the view below it,
// the canvas of a camera's view comes right after that camera, the post-processing tint after the
// last camera that takes it, and canvases without a camera over everything.
TEST_F(SdlDrawingTest, AnOverlayCameraDrawsOverTheMainViewAndItsCanvasUntintedUnderTheScreenCanvas) {
    constexpr int kOverlayLayer = 5;
    engine::Camera* main = AddFlatCamera({0.4f, 0.4f, 0.4f});
    main->cullingMask = engine::LayerMask::Everything();
    auto* overlay = GameObject::Create("Overlay")->AddComponent<engine::Camera>();
    overlay->orthographic = true;
    overlay->orthographicSize = 5.0f;
    overlay->depth = 1.0f;
    overlay->cullingMask = engine::LayerMask::Layer(kOverlayLayer);
    overlay->clearFlags = engine::CameraClearFlags::Depth;
    overlay->renderPostProcessing = false;
    // A green square on the overlay's layer around pixel (160, 120), 48 pixels wide.
    GameObject* game = GameObject::Create("Game");
    game->SetLayer(kOverlayLayer);
    game->transform()->SetPosition({0, 0, 5});
    auto* square = game->AddComponent<engine::Renderer>();
    square->localBounds = engine::Bounds{engine::Vector3::zero(), {2, 2, 0.1f}};
    square->material().color = {0, 1, 0};
    // The main view's label over the whole middle, and a screen badge over the square's corner.
    GameObject* labels = GameObject::Create("Labels");
    auto* labelsCanvas = labels->AddComponent<engine::Canvas>();
    labelsCanvas->sortOrder = 100;
    labelsCanvas->worldCamera = engine::Handle<engine::Camera>(main);
    AddImage("Label", 100, 100, 120, 40, {0, 0, 1}, labels);
    AddImage("Badge", 170, 130, 20, 20, {1, 1, 0});
    engine::PostProcessProfile vignette;
    vignette.vignette = engine::IntensityEffect{true, 1.0f};
    GameObject::Create("Volume")->AddComponent<engine::PostProcessVolume>()->profile = vignette;
    Step(2);

    Capture shot = Grab();
    ExpectColor(shot.At(160, 120), {0, 1, 0}, "the overlay's square over the main view's label, untinted");
    ExpectColor(shot.At(110, 120), {0, 0, 0.7f}, "the label beside it, tinted with the main view", 0.02f);
    ExpectColor(shot.At(20, 20), {0.28f, 0.28f, 0.28f}, "the main view's background, tinted", 0.02f);
    ExpectColor(shot.At(180, 140), {1, 1, 0}, "the screen canvas over everything");

    // Without its camera the label's canvas is drawn over every camera by its sort order.
    overlay->SetEnabled(false);
    labelsCanvas->worldCamera = engine::Handle<engine::Camera>();
    Step(2);
    shot = Grab();
    ExpectColor(shot.At(160, 120), {0, 0, 1}, "the label over the main view's square");
}

// Global volumes tint the scene view (not the interface): bloom and a raised exposure lighten it,
// vignette and a lowered exposure darken it, each in proportion to the volume's weight.
TEST_F(SdlDrawingTest, GlobalPostProcessingTintsTheSceneByWeight) {
    constexpr float kGrey = 0.4f;
    AddFlatCamera({kGrey, kGrey, kGrey});
    AddImage("Badge", 10, 10, 20, 20, {0, 0, 1});
    GameObject* volumeObject = GameObject::Create("Volume");
    auto* volume = volumeObject->AddComponent<engine::PostProcessVolume>();
    const auto bloom = [](float intensity, bool active = true) {
        engine::PostProcessProfile p;
        p.bloom = engine::IntensityEffect{active, intensity};
        return p;
    };
    engine::PostProcessProfile vignette;
    vignette.vignette = engine::IntensityEffect{true, 1.0f};
    engine::PostProcessProfile darker;
    darker.colorAdjustments = engine::ColorAdjustmentsEffect{true, 0.0f, -2.0f, 0.0f};
    engine::PostProcessProfile brighter;
    brighter.colorAdjustments = engine::ColorAdjustmentsEffect{true, 0.0f, 2.0f, 0.0f};
    struct Case {
        const char* what;
        engine::PostProcessProfile profile;
        float weight;
        bool global;
        float tint; // > 0: white at that alpha over the view, < 0: black
    };
    const Case cases[] = {
        {"full bloom", bloom(1.0f), 1.0f, true, 0.15f},
        {"bloom at half weight", bloom(1.0f), 0.5f, true, 0.075f},
        {"a local volume", bloom(1.0f), 1.0f, false, 0.0f},
        {"an inactive effect", bloom(1.0f, false), 1.0f, true, 0.0f},
        {"full vignette", vignette, 1.0f, true, -0.3f},
        {"vignette at weight 0", vignette, 0.0f, true, 0.0f},
        {"exposure lowered", darker, 1.0f, true, -0.2f},
        {"exposure raised", brighter, 1.0f, true, 0.2f},
    };
    for (const Case& c : cases) {
        volume->profile = c.profile;
        volume->weight = c.weight;
        volume->isGlobal = c.global;
        Step(2);
        const Capture shot = Grab();
        const float a = std::abs(c.tint);
        const float v = c.tint > 0.0f ? kGrey * (1.0f - a) + a : kGrey * (1.0f - a);
        ExpectColor(shot.At(200, 150), {v, v, v}, c.what, 0.012f);
        ExpectColor(shot.At(20, 20), {0, 0, 1}, c.what);
    }
}

// Night and below ground the sun is off and only lamps light the scene: the view is drawn darker then.
// A directional light among them, or no light at all (a menu's scene), leaves the colours as they are.
TEST_F(SdlDrawingTest, ASceneLitOnlyByLampsIsDrawnDarker) {
    constexpr float kGrey = 0.4f;
    AddFlatCamera({kGrey, kGrey, kGrey});
    AddImage("Badge", 10, 10, 20, 20, {0, 0, 1});
    // Behind the camera, so their markers stay off the picture.
    const auto addLight = [](const char* name, engine::LightType type) {
        GameObject* object = GameObject::Create(name);
        object->transform()->SetPosition({0, 0, -100});
        object->AddComponent<engine::Light>()->type = type;
        return object;
    };
    struct Case {
        const char* what;
        bool lamp;
        bool sun;
        float darkness;
    };
    const Case cases[] = {
        {"no light", false, false, 0.0f},
        {"a lamp only", true, false, 0.35f},
        {"a lamp and the sun", true, true, 0.0f},
        {"the sun only", false, true, 0.0f},
    };
    GameObject* lamp = addLight("Lamp", engine::LightType::Point);
    GameObject* sun = addLight("Sun", engine::LightType::Directional);
    for (const Case& c : cases) {
        lamp->SetActive(c.lamp);
        sun->SetActive(c.sun);
        Step(2);
        const Capture shot = Grab();
        const float v = kGrey * (1.0f - c.darkness);
        ExpectColor(shot.At(200, 150), {v, v, v}, c.what, 0.012f);
        ExpectColor(shot.At(20, 20), {0, 0, 1}, c.what);
    }
}

// The window follows the recorded quality state's vsync count when it presents a frame.
TEST_F(SdlDrawingTest, PresentAppliesTheQualityStatesVsync) {
    engine::LogCapture logs;
    const auto rendererVsync = [&] {
        SDL_RendererInfo info{};
        EXPECT_EQ(SDL_GetRendererInfo(backend->renderer(), &info), 0) << SDL_GetError();
        return (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    };
    for (const int count : {1, 0, 1}) {
        engine::QualitySettings::state()->vSyncCount = count;
        Step();
        if (logs.ContainsPart("cannot turn vsync")) {
            // What still holds: the refusal is reported and the backend reports the renderer as it is.
            EXPECT_EQ(backend->vsync(), rendererVsync());
            GTEST_SKIP() << "This renderer cannot change vsync (" << SDL_GetError()
                         << "); only the refusal and the reported state were checked";
        }
        EXPECT_EQ(rendererVsync(), count > 0) << "vsync count " << count;
        EXPECT_EQ(backend->vsync(), count > 0) << "vsync count " << count;
    }
}

} // namespace
} // namespace sdl_test
