/*
 * Places elements on a canvas, runs frames and checks the draw list, how little work its upkeep
 * takes, and the pixels painted from it. In the canvas tests a change reaches the list when
 * world.Step() or simulated input runs a frame; the result is then read from world.lastFrame() or
 * from the counters of ui(). Two tests compare what was kept from frame to frame with a build from
 * nothing, which they force by switching the canvas off and on. CountedImage and CountedColumn
 * count the engine's calls into them, so needless work fails a test as a wrong result does.
 */
#include "engine/base/png_writer.h"
#include "engine/platform/screen.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_raster.h"
#include "tests/engine/ui/ui_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace engine;

namespace {

class UiCanvasTest : public ui_test::UiTest {};

TEST_F(UiCanvasTest, DrawListFollowsHierarchyOrderGroupsAndActivity) {
    GameObject* back = Box("Back", canvasObject, 0, 0, 100, 100, {1, 0, 0, 1});
    GameObject* front = Box("Front", back, 10, 10, 20, 20, {0, 1, 0, 1});
    GameObject* hidden = Box("Hidden", canvasObject, 0, 0, 5, 5);
    hidden->SetActive(false);
    // The group sits on Back but also multiplies into the child: Front's own alpha of 1 times 0.5
    // gives the 0.5 checked below.
    back->AddComponent<CanvasGroup>()->alpha = 0.5f;
    world.Step();
    const auto& list = world.lastFrame().uiDrawList;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].source, back->instanceId());
    EXPECT_EQ(list[1].source, front->instanceId());
    EXPECT_FLOAT_EQ(list[1].color.a, 0.5f) << "the group's alpha reaches its children";
    ui_test::ExpectRect(list[1].rect, {10, 10, 20, 20}, "front");

    // A root canvas with a higher sort order draws after; a disabled canvas draws nothing.
    GameObject* overlay = GameObject::Create("Overlay");
    auto* overlayCanvas = overlay->AddComponent<Canvas>();
    // The -1 sorts this canvas below the fixture's, so its one box takes index 0 and Back and
    // Front move to 1 and 2.
    overlayCanvas->sortOrder = -1;
    Box("Under", overlay, 0, 0, 1, 1);
    world.Step();
    ASSERT_EQ(world.lastFrame().uiDrawList.size(), 3u);
    EXPECT_EQ(world.lastFrame().uiDrawList[0].source, GameObject::Find("Under")->instanceId());
    overlayCanvas->SetEnabled(false);
    world.Step();
    EXPECT_EQ(world.lastFrame().uiDrawList.size(), 2u);
}

TEST_F(UiCanvasTest, CanvasIsRebuiltOnlyWhenSomethingInItChanged) {
    GameObject* label = Place("Label", canvasObject, 0, 0, 200, 30);
    auto* text = label->AddComponent<Text>();
    text->text = "<color=#FF0000>Hi</color> there";
    world.Step();
    // Read after the first Step, so that the initial build is not counted against the five idle
    // frames.
    const std::uint64_t builds = ui().buildCount();
    world.StepFrames(5);
    EXPECT_EQ(ui().buildCount(), builds);
    EXPECT_FALSE(world.lastFrame().uiDrawList.empty()) << "an unchanged canvas still draws";

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The entries run in order on the same label, each on top of the last. Deactivating it comes
    // at the end because the others are about a label that is showing.
    const std::vector<Change> changes = {
        {"text", [&] { text->text = "other"; }},
        {"colour", [&] { text->color = Color::red(); }},
        {"moved transform",
         [&] {
             label->transform()->SetPosition({5, 5, 0});
         }},
        {"size",
         [&] {
             RectOf(label)->SetSizeDelta({150, 30});
         }},
        {"new child", [&] { Box("New", label, 0, 0, 1, 1); }},
        {"deactivated", [&] { label->SetActive(false); }},
    };
    for (const Change& change : changes) {
        const std::uint64_t before = ui().buildCount();
        change.apply();
        world.Step();
        // An equal count would mean that the change was missed, a higher one that it was built
        // twice. The second Step shows that the change is not taken for new again.
        EXPECT_EQ(ui().buildCount(), before + 1) << change.what;
        world.Step();
        EXPECT_EQ(ui().buildCount(), before + 1) << change.what << " (settled)";
    }
}

// A change deep in nested layout groups: whether or not it needs a new layout, what is drawn is
// what a full build would draw.
TEST_F(UiCanvasTest, ChangeDeepInLayoutGroupsIsDrawnWithItsNewValues) {
    // Rows are stacked from the panel's top edge at y 300. At 50 each, the second row covers y
    // 200..250, and its two cells share the width of 200 evenly, so the second cell starts out as
    // {100, 200, 100, 50}.
    GameObject* panel = Place("Panel", canvasObject, 0, 0, 200, 300);
    panel->AddComponent<VerticalLayoutGroup>()->childForceExpandHeight = false;
    std::vector<GameObject*> rows;
    std::vector<GameObject*> cells;
    for (int r = 0; r < 3; ++r) {
        GameObject* row = Place("Row", panel, 0, 0, 10, 10);
        auto* element = row->AddComponent<LayoutElement>();
        element->preferredHeight = 50;
        // With no flexible height and no forced expansion the rows keep their preferred 50, and
        // the other 150 of the panel stay empty.
        element->flexibleHeight = 0;
        row->AddComponent<HorizontalLayoutGroup>();
        rows.push_back(row);
        for (int c = 0; c < 2; ++c) {
            cells.push_back(Box("Cell", row, 0, 0, 10, 10));
        }
    }
    // Cells were appended row by row, so the index is row * 2 + column: 1 * 2 + 1 = 3.
    GameObject* deep = cells[3]; // second row, second cell
    Image* image = deep->GetComponent<Image>();
    world.Step();

    struct Step {
        const char* what;
        std::function<void()> apply;
        Rect rect;
    };
    // No step is undone, so the rectangles build on one another. With 80 above it, the second
    // row's top falls to 220 and its y to 170. The sprite asks for 64 of the 200 wide row and the
    // other 136 are split evenly: the first cell gets 68, this one 64 + 68 = 132. Moving the panel
    // by 10 turns x 68 into 78.
    const std::vector<Step> steps = {
        {"colour", [&] { image->color = Color::red(); }, {100, 200, 100, 50}},
        {"row above taller",
         [&] { rows[0]->GetComponent<LayoutElement>()->preferredHeight = 80; },
         {100, 170, 100, 50}},
        {"moved inside its group (put back)",
         [&] {
             deep->transform()->SetPosition({5, 5, 0});
         },
         {100, 170, 100, 50}},
        {"sprite of 64 x 32 (wider share)", [&] { image->sprite = "UI/Button"; }, {68, 170, 132, 50}},
        {"panel moved (not in a group)",
         [&] {
             panel->transform()->SetPosition(panel->transform()->position() + Vector3{10, 0, 0});
         },
         {78, 170, 132, 50}},
        {"colour again", [&] { image->color = Color::blue(); }, {78, 170, 132, 50}},
    };
    for (const Step& step : steps) {
        step.apply();
        world.Step();
        const auto& list = world.lastFrame().uiDrawList;
        // The panel and the rows have no graphic, so the six cells are all that draws.
        ASSERT_EQ(list.size(), cells.size()) << step.what;
        const auto drawn = std::find_if(
            list.begin(), list.end(), [&](const UiDrawCommand& c) { return c.source == deep->instanceId(); });
        ASSERT_NE(drawn, list.end()) << step.what;
        ui_test::ExpectRect(drawn->rect, step.rect, step.what);
        EXPECT_EQ(drawn->color, image->color) << step.what;
        EXPECT_EQ(drawn->sprite, image->sprite) << step.what;
        // One pixel inside the lower-left corner. After the sprite step that is x 69, which
        // belonged to the first cell before, so hit testing against the old layout would fail
        // here.
        const Graphic* hit = ui().Raycast({step.rect.x + 1, step.rect.y + 1});
        EXPECT_EQ(hit, image) << step.what;
    }
}

// An image that counts how often the canvas asks it to draw.
class CountedImage : public Image {
public:
    // Mutable because Draw is const. The count only grows, so a test compares it with an earlier
    // reading.
    mutable int draws = 0;
    void Draw(UiDrawContext& context) const override {
        ++draws;
        Image::Draw(context);
    }
};

// Holds by value the command fields that are compared, so that one list can be kept while another
// Step makes the list to compare it with.
struct DrawnCommand {
    UiDrawKind kind;
    Rect rect;
    Color color;
    bool clipped;
    Rect clip;
    std::uint64_t source;
    std::string text;
};

std::vector<DrawnCommand> Drawn(const std::vector<UiDrawCommand>& list) {
    std::vector<DrawnCommand> out;
    for (const UiDrawCommand& c : list) {
        // An unclipped command's clip has no effect on the drawing. An empty rectangle replaces
        // it, so that a leftover value cannot make equal drawings differ.
        out.push_back({c.kind, c.rect, c.color, c.clipped, c.clipped ? c.clip : Rect{}, c.source, c.text});
    }
    return out;
}

void ExpectSameCommands(const std::vector<DrawnCommand>& kept, const std::vector<DrawnCommand>& full,
                        const char* what) {
    // The loop indexes both lists by positions in kept, so the sizes must agree first. A failed
    // ASSERT leaves only this helper; the calling test goes on with its next step.
    ASSERT_EQ(kept.size(), full.size()) << what;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].kind, full[i].kind) << what << ", command " << i;
        ui_test::ExpectRect(kept[i].rect, full[i].rect, what);
        EXPECT_EQ(kept[i].color, full[i].color) << what << ", command " << i;
        EXPECT_EQ(kept[i].clipped, full[i].clipped) << what << ", command " << i;
        ui_test::ExpectRect(kept[i].clip, full[i].clip, what);
        EXPECT_EQ(kept[i].source, full[i].source) << what << ", command " << i;
        EXPECT_EQ(kept[i].text, full[i].text) << what << ", command " << i;
    }
}

// A change draws again only the elements whose drawing it changes (itself, or what a group or mask
// above passes down); everything else keeps its commands, and the list is the one a full build makes.
TEST_F(UiCanvasTest, ChangeDrawsOnlyWhatItChangesAndKeepsTheRest) {
    GameObject* panel = Place("Panel", canvasObject, 10, 10, 200, 100);
    auto* group = panel->AddComponent<CanvasGroup>();
    panel->AddComponent<RectMask2D>();
    std::vector<CountedImage*> inside;
    for (int i = 0; i < 3; ++i) {
        // The cells cover 10..60, 70..120 and 130..180. When the mask is narrowed to 100, the
        // second is still partly visible and so is still drawn.
        GameObject* cell = Place("Cell", panel, 10.0f + 60.0f * static_cast<float>(i), 10, 50, 50);
        inside.push_back(cell->AddComponent<CountedImage>());
    }
    auto* outside = Place("Other", canvasObject, 300, 10, 50, 50)->AddComponent<CountedImage>();
    auto* label = Place("Label", canvasObject, 300, 100, 200, 30)->AddComponent<Text>();
    label->text = "Score 1";
    world.Step();
    const std::vector<CountedImage*> all = {inside[0], inside[1], inside[2], outside};

    struct Step {
        const char* what;
        std::function<void()> apply;
        // The images that must be asked to draw exactly once in this step; the others must not be
        // asked at all.
        std::vector<CountedImage*> drawn;
    };
    const std::vector<Step> steps = {
        {"one colour", [&] { inside[1]->color = Color::red(); }, {inside[1]}},
        {"a text", [&] { label->text = "Score 2"; }, {}},
        {"the group's alpha", [&] { group->alpha = 0.5f; }, inside},
        {"the panel moved",
         [&] {
             panel->transform()->SetPosition(panel->transform()->position() + Vector3{5, 0, 0});
         },
         inside},
        // The third cell now lies outside the mask: it is not drawn at all.
        {"the mask narrowed",
         [&] {
             RectOf(panel)->SetSizeDelta({100, 100});
         },
         {inside[0], inside[1]}},
        {"an element put in front of all",
         [&] { Box("First", canvasObject, 0, 0, 5, 5)->SetAsFirstSibling(); },
         {}},
        {"one hidden", [&] { inside[0]->gameObject()->SetActive(false); }, {}},
        {"shown again", [&] { inside[0]->gameObject()->SetActive(true); }, {inside[0]}},
        {"one moved out of the panel",
         [&] { inside[2]->gameObject()->SetParent(canvasObject); },
         {inside[2]}},
    };
    for (const Step& step : steps) {
        // The counts are read anew for each step, because the full build at the end of the loop
        // body makes the images draw again.
        std::vector<int> before;
        for (const CountedImage* image : all) {
            before.push_back(image->draws);
        }
        step.apply();
        world.Step();
        for (std::size_t i = 0; i < all.size(); ++i) {
            const bool expected = std::find(step.drawn.begin(), step.drawn.end(), all[i]) != step.drawn.end();
            EXPECT_EQ(all[i]->draws - before[i], expected ? 1 : 0) << step.what << ", image " << i;
        }
        const std::vector<DrawnCommand> kept = Drawn(world.lastFrame().uiDrawList);
        // A canvas enabled again builds from nothing.
        canvas->SetEnabled(false);
        // No frame runs between the two calls, and the hierarchy stays as it was, so the next step
        // starts from the same scene.
        canvas->SetEnabled(true);
        world.Step();
        ExpectSameCommands(kept, Drawn(world.lastFrame().uiDrawList), step.what);
    }
}

// A column that counts its layout passes.
class CountedColumn : public VerticalLayoutGroup {
public:
    int passes = 0;
    // This counts calls, and each call handles one axis, so a single layout can add more than one.
    // The test therefore asks only whether the count has grown.
    void CalculateLayout(int axis, FontMetrics& fonts) override {
        ++passes;
        VerticalLayoutGroup::CalculateLayout(axis, fonts);
    }
};

// A change that needs a new layout lays out again from its layout root (the highest group up the
// chain of groups above it), and nothing beside it; what it places is what a full layout places.
TEST_F(UiCanvasTest, LayoutChangeLaysOutOnlyFromItsLayoutRoot) {
    struct Column {
        CountedColumn* group = nullptr;
        std::vector<GameObject*> rows;
    };
    const auto makeColumn = [&](const char* name, float x) {
        Column column;
        GameObject* panel = Place(name, canvasObject, x, 0, 100, 300);
        column.group = panel->AddComponent<CountedColumn>();
        column.group->childForceExpandHeight = false;
        for (int i = 0; i < 3; ++i) {
            GameObject* row = Box("Row", panel, 0, 0, 10, 10);
            row->AddComponent<LayoutElement>()->preferredHeight = 40;
            column.rows.push_back(row);
        }
        return column;
    };
    Column left = makeColumn("Left", 0);
    Column right = makeColumn("Right", 200);
    // The left column's last row holds a column of its own.
    auto* inner = left.rows[2]->AddComponent<CountedColumn>();
    GameObject* cell = Box("Cell", left.rows[2], 0, 0, 10, 10);
    cell->AddComponent<LayoutElement>()->preferredHeight = 20;
    world.Step();

    struct Step {
        const char* what;
        std::function<void()> apply;
        std::vector<const CountedColumn*> laidOut;
    };
    // Hiding a row of the left column also lays out inner, although nothing inside it changed,
    // because the work runs down from the root through the groups below it.
    const std::vector<Step> steps = {
        {"a row of the right column taller",
         [&] { right.rows[0]->GetComponent<LayoutElement>()->preferredHeight = 70; },
         {right.group}},
        {"a cell deep in the left column taller",
         [&] { cell->GetComponent<LayoutElement>()->preferredHeight = 30; },
         {left.group, inner}},
        {"a row added to the right column",
         [&] { Box("Added", right.group->gameObject(), 0, 0, 5, 5); },
         {right.group}},
        {"a row of the left column hidden", [&] { left.rows[0]->SetActive(false); }, {left.group, inner}},
        {"only a colour", [&] { right.rows[1]->GetComponent<Image>()->color = Color::red(); }, {}},
    };
    const std::vector<const CountedColumn*> groups = {left.group, right.group, inner};
    std::vector<GameObject*> placed = left.rows;
    placed.insert(placed.end(), right.rows.begin(), right.rows.end());
    placed.push_back(cell);
    for (const Step& step : steps) {
        std::vector<int> before;
        for (const CountedColumn* group : groups) {
            before.push_back(group->passes);
        }
        step.apply();
        world.Step();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            const bool expected =
                std::find(step.laidOut.begin(), step.laidOut.end(), groups[i]) != step.laidOut.end();
            EXPECT_EQ(groups[i]->passes > before[i], expected) << step.what << ", group " << i;
        }
        std::vector<Rect> kept;
        for (GameObject* object : placed) {
            kept.push_back(RectOf(object)->worldRect());
        }
        // A canvas enabled again lays everything out from nothing.
        canvas->SetEnabled(false);
        canvas->SetEnabled(true);
        world.Step();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            ui_test::ExpectRect(kept[i], RectOf(placed[i])->worldRect(), step.what);
        }
    }
    // The first row has been 70 high since the first step, so the second row's top edge stands at
    // 230 instead of the 260 it began with.
    EXPECT_NEAR(RectOf(right.rows[1])->worldRect().yMax(), 300 - 70, 0.01f);
}

// The pointer hits what the last frame drew, so a frame walks its canvases once; only a canvas not
// built yet is brought up to date before the pointer is handled.
TEST_F(UiCanvasTest, FrameWalksTheCanvasesOnceAndANewCanvasIsHitAtOnce) {
    Box("Target", canvasObject, 0, 0, 100, 100);
    world.Step();
    // Each pointer move runs one frame, so three moves may add three walks. A separate walk for
    // hit testing would add three more.
    const std::uint64_t checks = ui().checkCount();
    for (const float x : {10.0f, 20.0f, 30.0f}) {
        pointer.MoveTo({x, 10});
    }
    EXPECT_EQ(ui().checkCount(), checks + 3);
    ASSERT_NE(ui().Raycast({10, 10}), nullptr);

    GameObject* overlay = GameObject::Create("Overlay");
    // No Step follows the creation of this canvas, so the click below has to get it built before
    // it can find the button at 200..250.
    overlay->AddComponent<Canvas>()->sortOrder = 1;
    int clicks = 0;
    Box("OverlayButton", overlay, 200, 200, 50, 50)->AddComponent<Button>()->onClick.AddListener([&] {
        ++clicks;
    });
    pointer.Click(Vector2{225, 225});
    EXPECT_EQ(clicks, 1);
}

// The markup splits the text into one command per run of equal style: the red word, the plain
// space and the bold word.
TEST_F(UiCanvasTest, RichTextBecomesStyledRunsOnTheBaseline) {
    GameObject* label = Place("Label", canvasObject, 10, 100, 400, 40);
    auto* text = label->AddComponent<Text>();
    text->fontSize = 20;
    text->color = Color::white();
    text->text = "<color=#FF0000>Red</color> <b>bold</b>";
    text->alignment = TextAnchor::MiddleLeft;
    world.Step();
    const auto& list = world.lastFrame().uiDrawList;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, "Red");
    EXPECT_EQ(list[0].color, Color::red());
    EXPECT_EQ(list[1].text, " ");
    EXPECT_EQ(list[2].text, "bold");
    EXPECT_TRUE(list[2].bold);
    EXPECT_NEAR(list[0].origin.x, 10, 0.01f);
    EXPECT_NEAR(list[1].origin.x, 10 + list[0].rect.width, 0.01f);
    // Vertically centred: the line's box sits in the middle of the 40-pixel rectangle.
    EXPECT_NEAR(list[0].rect.y + list[0].rect.height / 2, 120, 0.01f);
}

// Reads one RGBA pixel by UI coordinates, where y grows upwards, while the buffer starts with the
// top row. In a 120 x 40 picture (5, 5) lies in row 40 - 1 - 5 = 34, at byte (34 * 120 + 5) * 4 =
// 16340. The caller keeps x below w and y below h.
std::array<std::uint8_t, 4> PixelAt(const std::vector<std::uint8_t>& rgba, int w, int h, int x, int y) {
    const std::size_t i =
        (static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(UiRaster, PaintsRectanglesFillsClipsAndGlyphs) {
    FreeTypeFontMetrics fonts;
    std::vector<UiDrawCommand> list(4);
    list[0].rect = {10, 10, 20, 20};
    list[0].color = {1, 0, 0, 1};
    // Half-transparent green over the red's right half.
    list[1].rect = {20, 10, 20, 20};
    // Half of what lies beneath remains: over the red, both channels come to 255 * 0.5, rounded to
    // 128; over the black background only green does.
    list[1].color = {0, 1, 0, 0.5f};
    // A quarter of a wheel, clockwise from the top: only the upper-right quarter.
    list[2].rect = {50, 10, 20, 20};
    list[2].color = {0, 0, 1, 1};
    list[2].filled = true;
    list[2].fillMethod = ImageFillMethod::Radial360;
    list[2].fillOrigin = 2;
    list[2].fillAmount = 0.25f;
    list[3].kind = UiDrawKind::Text;
    list[3].text = "W";
    list[3].fontSize = 20;
    list[3].color = Color::white();
    list[3].origin = {80, 12};
    list[3].clipped = true;
    list[3].clip = {80, 0, 100, 20}; // the glyph's top is cut off above y = 20

    std::vector<std::uint8_t> rgba;
    RasterizeUi(list, fonts, 120, 40, 1, rgba);
    ASSERT_EQ(rgba.size(), 120u * 40u * 4u);
    EXPECT_EQ(PixelAt(rgba, 120, 40, 5, 5), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(PixelAt(rgba, 120, 40, 15, 15), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(rgba, 120, 40, 25, 15), (std::array<std::uint8_t, 4>{128, 128, 0, 255}));
    EXPECT_EQ(PixelAt(rgba, 120, 40, 35, 15), (std::array<std::uint8_t, 4>{0, 128, 0, 255}));
    EXPECT_EQ(PixelAt(rgba, 120, 40, 65, 25)[2], 255) << "upper right of the wheel";
    EXPECT_EQ(PixelAt(rgba, 120, 40, 55, 25)[2], 0) << "upper left";
    EXPECT_EQ(PixelAt(rgba, 120, 40, 65, 15)[2], 0) << "lower right";
    int lit = 0;
    int litAbove = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 78; x < 105; ++x) {
            if (PixelAt(rgba, 120, 40, x, y)[0] > 0) {
                // The condition picks the counter to raise. Row 20 is the first one beyond the
                // clip, which covers y 0 up to 20.
                ++(y >= 20 ? litAbove : lit);
            }
        }
    }
    EXPECT_GT(lit, 20) << "the glyph is drawn";
    EXPECT_EQ(litAbove, 0) << "and clipped";
    // Scale doubles the picture.
    RasterizeUi(list, fonts, 120, 40, 2, rgba);
    // At scale 2 the picture is 240 x 80, and (30, 30) is where (15, 15) was, in the red alone.
    EXPECT_EQ(PixelAt(rgba, 240, 80, 30, 30), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST_F(UiCanvasTest, ScreenshotIsTheDrawnUi) {
    Screen::SetResolution(64, 48, FullScreenMode::Windowed);
    Box("Panel", canvasObject, 0, 0, 32, 48, {0, 0, 1, 1});
    world.Step();
    const std::string path = (std::filesystem::temp_directory_path() / "ui_canvas_test_shot.png").string();
    ASSERT_TRUE(Screen::CaptureScreenshot(path));
    std::vector<std::uint8_t> expected;
    RasterizeUi(ui().drawList(), ui().fonts(), 64, 48, 1, expected);
    // Without a known pixel, two equally blank pictures would match as well. The point (10, 10)
    // lies inside the blue panel, which is 32 wide.
    EXPECT_EQ(PixelAt(expected, 64, 48, 10, 10), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // Binary mode matters: on some platforms text mode would translate line ends inside the PNG
    // data.
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(written, PngWriter::Encode(64, 48, expected));
    std::filesystem::remove(path);
}

} // namespace
