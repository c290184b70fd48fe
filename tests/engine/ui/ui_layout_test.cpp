#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_raster.h"
#include "tests/engine/ui/ui_fixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace engine;
using ui_test::ExpectRect;

namespace {

class UiLayoutTest : public ui_test::UiTest {};

LayoutElement* Wish(GameObject* object, float preferredWidth, float preferredHeight,
                    float flexibleWidth = -1) {
    auto* element = object->AddComponent<LayoutElement>();
    element->preferredWidth = preferredWidth;
    element->preferredHeight = preferredHeight;
    element->flexibleWidth = flexibleWidth;
    return element;
}

// A padded column sized by its fitter, holding a fixed row, a row that shares its width among two
// children, and an element that ignores the layout.
TEST_F(UiLayoutTest, NestedGroupsWithFitterMatchHandComputedRectangles) {
    GameObject* panel = GameObject::Create("Panel", canvasObject);
    RectTransform* panelRect = RectOf(panel);
    panelRect->SetAnchors({0, 1}, {0, 1});
    panelRect->SetPivot({0, 1});
    panelRect->SetSizeDelta({300, 10});
    panelRect->SetAnchoredPosition({100, -50});
    auto* column = panel->AddComponent<VerticalLayoutGroup>();
    column->padding = {10, 10, 5, 5};
    column->spacing = 4;
    column->childForceExpandHeight = false;
    panel->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;

    GameObject* rowA = GameObject::Create("RowA", panel);
    Wish(rowA, -1, 20);
    GameObject* rowB = GameObject::Create("RowB", panel);
    RectOf(rowB);
    rowB->AddComponent<HorizontalLayoutGroup>()->childForceExpandWidth = false;
    GameObject* left = GameObject::Create("Left", rowB);
    Wish(left, 50, 30, 1);
    GameObject* right = GameObject::Create("Right", rowB);
    Wish(right, 100, 30);
    GameObject* loose = GameObject::Create("Loose", panel);
    RectOf(loose)->SetSizeDelta({40, 40});
    loose->AddComponent<LayoutElement>()->ignoreLayout = true;

    world.Step();

    // Column height: padding 5 + 20 + spacing 4 + row B's 30 + padding 5.
    ExpectRect(WorldRect(panel), {100, 720 - 50 - 64, 300, 64}, "panel");
    ExpectRect(WorldRect(rowA), {110, 645, 280, 20}, "row A");
    ExpectRect(WorldRect(rowB), {110, 611, 280, 30}, "row B");
    // Row B: 280 wide, preferred 50 + 100; the 130 left over goes to the only flexible child.
    ExpectRect(WorldRect(left), {110, 611, 180, 30}, "left");
    ExpectRect(WorldRect(right), {290, 611, 100, 30}, "right");
    // Not placed by the column: centred in the panel as its anchors say.
    ExpectRect(WorldRect(loose), {230, 606 + 32 - 20, 40, 40}, "ignored element");
    EXPECT_FLOAT_EQ(column->preferredHeight(), 64);

    // Hiding a row closes the gap at the next update.
    rowA->SetActive(false);
    world.Step();
    ExpectRect(WorldRect(panel), {100, 720 - 50 - 40, 300, 40}, "panel without row A");
    ExpectRect(WorldRect(rowB), {110, 635, 280, 30}, "row B moved up");
}

// An element's measures are kept between reads; every change above it (a size, a move, a scale) is
// seen at the next read.
TEST_F(UiLayoutTest, MeasuresFollowEveryChangeAboveThem) {
    GameObject* grand = Place("Grand", canvasObject, 10, 10, 200, 100);
    GameObject* middle = GameObject::Create("Middle", grand);
    RectOf(middle)->Stretch();
    GameObject* parent = Place("Parent", middle, 0, 0, 100, 50);
    GameObject* child = GameObject::Create("Child", parent);
    RectOf(child)->Stretch();
    ui_test::ExpectRect(WorldRect(child), {10, 10, 100, 50}, "at first");
    struct Step {
        const char* what;
        std::function<void()> apply;
        Rect expected;
    };
    const std::vector<Step> steps = {
        {"parent resized",
         [&] {
             RectOf(parent)->SetSizeDelta({80, 40});
         },
         {10, 10, 80, 40}},
        {"grand moved",
         [&] {
             grand->transform()->SetPosition(grand->transform()->position() + Vector3{5, 0, 0});
         },
         {15, 10, 80, 40}},
        {"grand scaled",
         [&] {
             grand->transform()->SetLocalScale({2, 1, 1});
         },
         {15, 10, 160, 40}},
        // The middle keeps its centre: only its size moves the corner the parent stands on.
        {"middle narrowed",
         [&] {
             RectOf(middle)->SetSizeDelta({-100, 0});
         },
         {115, 10, 160, 40}},
        {"parent stretched over the middle", [&] { RectOf(parent)->Stretch(); }, {115, 10, 200, 100}},
    };
    for (const Step& step : steps) {
        step.apply();
        ui_test::ExpectRect(WorldRect(child), step.expected, step.what);
    }
}

TEST_F(UiLayoutTest, GridFillsRowsAndFitterTakesItsSize) {
    GameObject* grid = Place("Grid", canvasObject, 20, 30, 10, 10);
    auto* layout = grid->AddComponent<GridLayoutGroup>();
    layout->cellSize = {50, 40};
    layout->spacing = {10, 5};
    layout->padding = {2, 0, 3, 0};
    layout->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    layout->constraintCount = 3;
    auto* fitter = grid->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    std::vector<GameObject*> cells;
    for (int i = 0; i < 5; ++i) {
        cells.push_back(GameObject::Create("Cell" + std::to_string(i), grid));
        RectOf(cells.back());
    }
    world.Step();
    // 2 + 3 * 50 + 2 * 10 wide; 3 + 2 * 40 + 5 high; pivot at the lower left stays put.
    ExpectRect(WorldRect(grid), {20, 30, 172, 88}, "grid");
    // Cell 4: second row, second column, measured from the upper-left corner.
    ExpectRect(WorldRect(cells[4]), {20 + 2 + 60, 30 + 88 - 3 - 45 - 40, 50, 40}, "cell 4");
    ExpectRect(WorldRect(cells[0]), {22, 30 + 88 - 3 - 40, 50, 40}, "cell 0");
}

TEST_F(UiLayoutTest, TextSizesItsFitterAndWrapsInAColumn) {
    FontMetrics& fonts = ui().fonts();
    const float aWidth = fonts.Advance("", false, 20, 'a');
    const float space = fonts.Advance("", false, 20, ' ');
    const float line = fonts.LineHeight("", false, 20);

    GameObject* label = Place("Label", canvasObject, 0, 0, 10, 10);
    auto* text = label->AddComponent<Text>();
    text->fontSize = 20;
    text->wrap = false;
    text->text = "aaaa";
    auto* fitter = label->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    world.Step();
    EXPECT_NEAR(WorldRect(label).width, 4 * aWidth, 0.01f);
    EXPECT_NEAR(WorldRect(label).height, line, 0.01f);

    // Changing the text alone resizes it at the next frame.
    text->text = "aa";
    world.Step();
    EXPECT_NEAR(WorldRect(label).width, 2 * aWidth, 0.01f);

    // In a column whose width fits "aa aa" but not "aa aa aa", the text takes two lines.
    GameObject* column = Place("Column", canvasObject, 0, 100, 5 * aWidth + space + 1, 10);
    column->AddComponent<VerticalLayoutGroup>();
    column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    GameObject* paragraph = GameObject::Create("Paragraph", column);
    auto* body = paragraph->AddComponent<Text>();
    body->fontSize = 20;
    body->text = "aa aa aa";
    world.Step();
    EXPECT_NEAR(WorldRect(column).height, 2 * line, 0.01f);
}

TEST_F(UiLayoutTest, ImageWishesForItsCatalogueSpriteSize) {
    GameObject* icon = Place("Icon", canvasObject, 0, 0, 1, 1);
    icon->AddComponent<Image>()->sprite = "UI/Button"; // 64 x 32 in the sprite catalogue
    auto* fitter = icon->AddComponent<ContentSizeFitter>();
    fitter->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    world.Step();
    ExpectRect(WorldRect(icon), {0, 0, 64, 32}, "sprite size");
}

TEST_F(UiLayoutTest, ImmediateRebuildPlacesNewRowsBeforeTheFrameEnds) {
    GameObject* list = Place("List", canvasObject, 0, 0, 200, 100);
    auto* column = list->AddComponent<VerticalLayoutGroup>();
    column->childForceExpandHeight = false;
    world.Step();
    for (int i = 0; i < 3; ++i) {
        Wish(GameObject::Create("Row" + std::to_string(i), list), -1, 50)->minHeight = 50;
    }
    LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(list));
    EXPECT_FLOAT_EQ(column->preferredHeight(), 150);
    // Rows are placed from the top and cannot shrink below 50: the third one hangs below the list.
    EXPECT_NEAR(RectOf(list->GetChild(2))->worldRect().y, -50, 0.01f);
}

TEST_F(UiLayoutTest, AnchoredPositionFollowsAMovedTransformAndAGrowingParent) {
    GameObject* parent = Place("Parent", canvasObject, 0, 0, 200, 100);
    GameObject* child = GameObject::Create("Child", parent);
    RectTransform* rect = RectOf(child);
    rect->SetAnchors({1, 1}, {1, 1}); // pinned to the parent's upper-right corner
    rect->SetPivot({1, 1});
    rect->SetSizeDelta({20, 10});
    world.Step();
    ExpectRect(WorldRect(child), {180, 90, 20, 10}, "pinned corner");

    // Moving the Transform (as a dragged item does) moves the rectangle and its anchored position.
    child->transform()->SetPosition({150, 60, 0});
    EXPECT_TRUE(Vector2::ApproxEqual(rect->anchoredPosition(), {-50, -40}));
    ExpectRect(WorldRect(child), {130, 50, 20, 10}, "moved");

    // A wider parent keeps the anchored position, so the child stays 50 pixels in from the corner.
    RectOf(parent)->SetSizeDelta({300, 100});
    world.Step();
    ExpectRect(WorldRect(child), {230, 50, 20, 10}, "parent grown");
}

} // namespace

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool FiniteRect(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Sizes, spacings and counts no sane layout asks for: every group places its children at finite
// rectangles, and nothing that reaches the draw list is non-finite.
TEST_F(UiLayoutTest, GroupsSanitiseNonFiniteAndHugeInput) {
    struct Case {
        const char* name;
        float wish;    // a child's preferred size
        float spacing; // the group's spacing (both axes for the grid)
        int count;     // the grid's constraint count
    };
    const Case cases[] = {
        {"NaN wish", kNaN, 2, 2},
        {"infinite wish", kInf, 2, 2},
        {"huge wish", 3.0e38f, 2, 2},
        {"NaN spacing", 10, kNaN, 2},
        {"infinite spacing", 10, -kInf, 2},
        {"huge count", 10, 2, std::numeric_limits<int>::max()},
        {"negative count", 10, 2, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* root = Place("Root", canvasObject, 0, 0, 400, 400);
        GameObject* column = Place("Column", root, 0, 0, 200, 400);
        auto* vertical = column->AddComponent<VerticalLayoutGroup>();
        vertical->spacing = c.spacing;
        column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        GameObject* row = Place("Row", root, 200, 0, 200, 50);
        row->AddComponent<HorizontalLayoutGroup>()->spacing = c.spacing;
        GameObject* grid = Place("Grid", root, 0, 200, 200, 200);
        auto* cells = grid->AddComponent<GridLayoutGroup>();
        cells->spacing = {c.spacing, c.spacing};
        cells->cellSize = {c.wish, 20};
        cells->constraintCount = c.count;
        std::vector<GameObject*> children;
        for (GameObject* parent : {column, row, grid}) {
            for (int i = 0; i < 3; ++i) {
                GameObject* child = Box("Child", parent, 0, 0, 10, 10);
                Wish(child, c.wish, c.wish);
                children.push_back(child);
            }
        }
        cells->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
        world.Step();
        cells->constraint = GridLayoutGroup::Constraint::FixedRowCount;
        world.Step();
        cells->constraint = GridLayoutGroup::Constraint::Flexible;
        world.Step();
        for (GameObject* child : children) {
            EXPECT_TRUE(FiniteRect(WorldRect(child))) << child->parent()->name();
        }
        for (const UiDrawCommand& command : world.lastFrame().uiDrawList) {
            EXPECT_TRUE(FiniteRect(command.rect));
        }
        GameObject::DestroyImmediate(root);
    }
}

// A draw list that holds rectangles no painter can turn into pixels: they are skipped, the rest drawn.
TEST_F(UiLayoutTest, RasterSkipsNonFiniteAndHugeRectangles) {
    std::vector<UiDrawCommand> commands;
    for (const Rect& r :
         {Rect{kNaN, 0, 4, 4}, Rect{0, 0, kInf, 4}, Rect{-3.0e38f, 0, 3.0e38f, 4}, Rect{0, 0, 4, 4}}) {
        UiDrawCommand c;
        c.rect = r;
        c.color = Color{1, 0, 0, 1};
        commands.push_back(c);
    }
    UiDrawCommand text;
    text.kind = UiDrawKind::Text;
    text.text = "x";
    text.fontSize = kInf;
    text.origin = {1, 1};
    commands.push_back(text);
    std::vector<std::uint8_t> rgba;
    RasterizeUi(commands, ui().fonts(), 8, 8, 1, rgba);
    ASSERT_EQ(rgba.size(), 8u * 8u * 4u);
    // Only the sane square is red: the bottom-left 4x4 pixels (rows are stored top first).
    int red = 0;
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        red += rgba[i] == 255 ? 1 : 0;
    }
    EXPECT_EQ(red, 16);
    EXPECT_EQ(rgba[(7 * 8 + 0) * 4], 255);
    EXPECT_EQ(rgba[(0 * 8 + 7) * 4], 0);
}

} // namespace
