/*
 * Sizes and places nested UI rectangles, one axis at a time (0 horizontal, 1 vertical). For each
 * axis CalcTree first collects wishes from the leaves up, and each group stores its totals;
 * SetTree then hands out real sizes from the root down, using those totals. The horizontal axis
 * must be finished before the vertical one starts, because the height of wrapped text and the row
 * count of a grid depend on the final width. LayoutUtility::GetSizes is where groups, graphics and
 * layout elements are merged into one answer per object. The rebuild calls that stand on their own
 * finish with SyncPositions.
 */
#include "engine/ui/layout.h"

#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The UI system of the world the element belongs to (its fonts measure the texts).
UiSystem* UiSystemOf(const Component* element) {
    World* w = element != nullptr ? element->world() : nullptr;
    return w != nullptr ? w->Get<UiSystem>() : nullptr;
}

// A missing object, a missing component and a disabled one all give null, so callers treat the
// three alike.
template <class T> T* Enabled(GameObject* object) {
    T* c = object != nullptr ? object->GetComponent<T>() : nullptr;
    return c != nullptr && c->enabled() ? c : nullptr;
}

// Sizes, spacings and counts set by game code or data may be NaN, infinite or absurd: a group reads
// every one through these, so a non-finite value counts as 0 and the rest stay within bounds where
// sums stay finite and casts defined.
constexpr float kMaxLayoutSize = 1.0e6f;
constexpr int kMaxGridLines = 1 << 16;

// The finite test has to come first, because std::clamp would pass NaN through. Negative values
// survive: a spacing of -5 stays -5 and makes children overlap.
float Sane(float v) {
    return std::isfinite(v) ? std::clamp(v, -kMaxLayoutSize, kMaxLayoutSize) : 0.0f;
}

Vector2 Sane(Vector2 v) {
    return {Sane(v.x), Sane(v.y)};
}

// At least 1, because the grid divides by this count: 0 and -3 both become 1.
int SaneCount(int count) {
    return std::clamp(count, 1, kMaxGridLines);
}

float AxisSize(RectTransform* rect, int axis) {
    const Rect r = rect->rect();
    return Sane(axis == 0 ? r.width : r.height);
}

// Places a child on one axis from the parent's upper-left corner: position `pos` and size `size`.
void SetChildAlongAxis(RectTransform* child, int axis, float pos, float size) {
    // Positions run rightward from the left edge or downward from the top edge, so the groups can
    // use the same arithmetic on both axes.
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top,
                                         Sane(pos), Sane(size));
}

// Looks only at the object's own active flag; the tree walks do not descend below an inactive
// child. The walks and LayoutChildren share this test, so both passes see the same children.
bool LayoutActive(GameObject* object) {
    return object != nullptr && object->IsAlive() && object->activeSelf();
}

void CalcTree(RectTransform* node, int axis, FontMetrics& fonts) {
    // Children come first, because a group adds up the sizes of its children, and a child group
    // answers with the totals it has just stored. A child without a RectTransform ends the walk
    // for everything below it.
    for (GameObject* child : node->gameObject()->children()) {
        if (LayoutActive(child)) {
            if (auto* rect = child->GetComponent<RectTransform>()) {
                CalcTree(rect, axis, fonts);
            }
        }
    }
    if (auto* group = Enabled<LayoutGroup>(node->gameObject())) {
        group->CalculateLayout(axis, fonts);
    }
}

void SetTree(RectTransform* node, int axis, FontMetrics& fonts) {
    // The fitter runs before the group on the same object: it changes the rectangle's size, and
    // the group then divides that new size among its children.
    if (auto* fitter = Enabled<ContentSizeFitter>(node->gameObject())) {
        fitter->SetLayout(axis, fonts);
    }
    if (auto* group = Enabled<LayoutGroup>(node->gameObject())) {
        group->SetLayout(axis, fonts);
    }
    // Descends only after the group has sized its children, since each child's own fitter and
    // group start from that size.
    for (GameObject* child : node->gameObject()->children()) {
        if (LayoutActive(child)) {
            if (auto* rect = child->GetComponent<RectTransform>()) {
                SetTree(rect, axis, fonts);
            }
        }
    }
}

} // namespace

// ------------------------------------------------------------------------------------ settings hashes

void LayoutElement::HashState(StateHasher& hash) const {
    // Covers every setting that GetSizes and LayoutChildren read from this component.
    hash.Add(ignoreLayout);
    hash.Add(minWidth);
    hash.Add(minHeight);
    hash.Add(preferredWidth);
    hash.Add(preferredHeight);
    hash.Add(flexibleWidth);
    hash.Add(flexibleHeight);
}

void LayoutGroup::HashState(StateHasher& hash) const {
    hash.Add(padding.left);
    hash.Add(padding.right);
    hash.Add(padding.top);
    hash.Add(padding.bottom);
    hash.Add(static_cast<int>(childAlignment));
}

void HorizontalOrVerticalLayoutGroup::HashState(StateHasher& hash) const {
    // The base adds padding and alignment; the fields below are the rest of what the two passes of
    // this group read.
    LayoutGroup::HashState(hash);
    hash.Add(spacing);
    hash.Add(childControlWidth);
    hash.Add(childControlHeight);
    hash.Add(childForceExpandWidth);
    hash.Add(childForceExpandHeight);
}

void GridLayoutGroup::HashState(StateHasher& hash) const {
    LayoutGroup::HashState(hash);
    hash.Add(cellSize);
    hash.Add(spacing);
    hash.Add(static_cast<int>(constraint));
    hash.Add(constraintCount);
}

void ContentSizeFitter::HashState(StateHasher& hash) const {
    hash.Add(static_cast<int>(horizontalFit));
    hash.Add(static_cast<int>(verticalFit));
}

// ------------------------------------------------------------------------------------ utility

LayoutSizes LayoutUtility::GetSizes(RectTransform* rect, int axis, FontMetrics& fonts) {
    LayoutSizes sizes{0.0f, 0.0f, 0.0f};
    GameObject* object = rect->gameObject();
    // A group takes precedence over a graphic on the same object, so a panel with a background
    // image is sized by its children, not by its sprite. The values are the totals of the group's
    // last calculation; nothing is recalculated here.
    if (auto* group = Enabled<LayoutGroup>(object)) {
        sizes.min = axis == 0 ? group->minWidth() : group->minHeight();
        sizes.preferred = axis == 0 ? group->preferredWidth() : group->preferredHeight();
        sizes.flexible = axis == 0 ? group->flexibleWidth() : group->flexibleHeight();
    } else if (auto* graphic = Enabled<Graphic>(object)) {
        // Passes the current width, so a wrapped text gives the right height only once its width
        // has been set.
        const LayoutSizes own = graphic->OwnLayoutSizes(axis, fonts, rect->rect().width);
        // Turns "no opinion" (-1) into 0, so the values can be summed.
        sizes.min = std::max(own.min, 0.0f);
        sizes.preferred = std::max(own.preferred, 0.0f);
        sizes.flexible = std::max(own.flexible, 0.0f);
    }
    if (auto* element = Enabled<LayoutElement>(object)) {
        const float min = axis == 0 ? element->minWidth : element->minHeight;
        const float preferred = axis == 0 ? element->preferredWidth : element->preferredHeight;
        const float flexible = axis == 0 ? element->flexibleWidth : element->flexibleHeight;
        // Each value overrides on its own and 0 is a valid override; negative values and NaN fail
        // the test and leave the size alone. With a text preferring 120 and a minWidth of 150, min
        // becomes 150 and preferred is raised to 150 below.
        if (min >= 0.0f) {
            sizes.min = min;
        }
        if (preferred >= 0.0f) {
            sizes.preferred = preferred;
        }
        if (flexible >= 0.0f) {
            sizes.flexible = flexible;
        }
    }
    sizes.min = Sane(sizes.min);
    // Keeps preferred at or above min, which the interpolation between the two in
    // SetChildrenAlongAxis relies on.
    sizes.preferred = std::max(Sane(sizes.preferred), sizes.min);
    sizes.flexible = std::max(Sane(sizes.flexible), 0.0f);
    return sizes;
}

float LayoutUtility::GetPreferredWidth(RectTransform* rect) {
    // UiSystemOf accepts null, so the test of rect can wait until the next line. Without a UI
    // system there are no fonts to measure with, and the answer is 0.
    UiSystem* ui = UiSystemOf(rect);
    return ui != nullptr && rect != nullptr ? GetSizes(rect, 0, ui->fonts()).preferred : 0.0f;
}

float LayoutUtility::GetPreferredHeight(RectTransform* rect) {
    UiSystem* ui = UiSystemOf(rect);
    return ui != nullptr && rect != nullptr ? GetSizes(rect, 1, ui->fonts()).preferred : 0.0f;
}

// ------------------------------------------------------------------------------------ groups

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
    // Keeps the order of the hierarchy, which becomes the order on screen. Skipped children take
    // neither space nor a gap.
    std::vector<RectTransform*> out;
    for (GameObject* child : gameObject()->children()) {
        if (!LayoutActive(child)) {
            continue;
        }
        auto* rect = child->GetComponent<RectTransform>();
        if (rect == nullptr) {
            continue;
        }
        // Only the parent's group passes over such a child. The tree walks still visit it, so
        // groups inside it are laid out. A disabled LayoutElement does not exclude its object.
        if (auto* element = Enabled<LayoutElement>(child); element != nullptr && element->ignoreLayout) {
            continue;
        }
        out.push_back(rect);
    }
    return out;
}

float LayoutGroup::AlignmentOnAxis(int axis) const {
    // The alignment value is a cell of a 3 by 3 grid, turned into 0, 0.5 or 1. Value 5 gives 1
    // horizontally (5 % 3 = 2) and 0.5 vertically (5 / 3 = 1).
    const int value = static_cast<int>(childAlignment);
    return axis == 0 ? static_cast<float>(value % 3) * 0.5f : static_cast<float>(value / 3) * 0.5f;
}

float LayoutGroup::StartOffset(int axis, float requiredSpaceWithoutPadding) const {
    const float required = requiredSpaceWithoutPadding +
                           static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    // With size 200, padding 10 on both sides and 100 required, the surplus is 80, and centring
    // starts at 10 + 40 = 50. A negative surplus moves the start back, so centred content
    // overflows equally at both ends.
    const float surplus = AxisSize(rectTransform(), axis) - required;
    return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetTotals(int axis, float min, float preferred, float flexible) {
    totalMin_[axis] = min;
    // Rounding or a negative spacing must not leave preferred below min. The stored totals include
    // the padding.
    totalPreferred_[axis] = std::max(min, preferred);
    totalFlexible_[axis] = flexible;
}

void HorizontalOrVerticalLayoutGroup::ChildSizes(RectTransform* child, int axis, bool controlSize,
                                                 bool forceExpand, FontMetrics& fonts, float& min,
                                                 float& preferred, float& flexible) const {
    // A child whose size is not controlled counts with the size it has now and does not stretch.
    // Both passes call this method, so the shares handed out match the totals.
    if (!controlSize) {
        min = AxisSize(child, axis);
        preferred = min;
        flexible = 0.0f;
    } else {
        const LayoutSizes sizes = LayoutUtility::GetSizes(child, axis, fonts);
        min = sizes.min;
        preferred = sizes.preferred;
        flexible = sizes.flexible;
    }
    // Applies to uncontrolled children too: they get a larger slot but keep their own size in it.
    // A flexible value already above 1 is kept.
    if (forceExpand) {
        flexible = std::max(flexible, 1.0f);
    }
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical, FontMetrics& fonts) {
    const float gap = Sane(spacing);
    const float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = combinedPadding;
    float totalPreferred = combinedPadding;
    float totalFlexible = 0.0f;
    // True on the axis across the stacking direction: axis 0 of a vertical group or axis 1 of a
    // horizontal one.
    const bool alongOtherAxis = isVertical != (axis == 1);
    const auto children = LayoutChildren();
    for (RectTransform* child : children) {
        float min = 0, preferred = 0, flexible = 0;
        ChildSizes(child, axis, controlSize, forceExpand, fonts, min, preferred, flexible);
        // Across the stack the largest child counts, along it the sum. Children of 50 and 80 with
        // padding 20 in total and spacing 10 need 100 across and 160 along.
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(flexible, totalFlexible);
        } else {
            totalMin += min + gap;
            totalPreferred += preferred + gap;
            totalFlexible += flexible;
        }
    }
    // The loop added a gap after every child, but the last one has none after it. An empty group
    // added no gap, so there is nothing to take back.
    if (!alongOtherAxis && !children.empty()) {
        totalMin -= gap;
        totalPreferred -= gap;
    }
    SetTotals(axis, totalMin, totalPreferred, totalFlexible);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical, FontMetrics& fonts) {
    const float gap = Sane(spacing);
    const float size = AxisSize(rectTransform(), axis);
    const bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    const bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    const float alignment = AlignmentOnAxis(axis);
    const float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    const bool alongOtherAxis = isVertical != (axis == 1);
    const auto children = LayoutChildren();
    if (alongOtherAxis) {
        const float innerSize = size - combinedPadding;
        for (RectTransform* child : children) {
            float min = 0, preferred = 0, flexible = 0;
            ChildSizes(child, axis, controlSize, forceExpand, fonts, min, preferred, flexible);
            // The child fills the inner size if it is flexible and otherwise stops at its
            // preferred size, but never goes below min. With 180 inside, min 50 and preferred 100,
            // it gets 100, or 180 when flexible. The inner std::max keeps the upper bound at or
            // above the lower one, as std::clamp requires.
            const float required =
                std::clamp(innerSize, min, std::max(min, flexible > 0.0f ? size : preferred));
            const float start = StartOffset(axis, required);
            if (controlSize) {
                SetChildAlongAxis(child, axis, start, required);
            } else {
                const float own = AxisSize(child, axis);
                // The child keeps its size and is aligned inside its slot: a slot of 100, a size
                // of 60 and centring shift it by 20.
                SetChildAlongAxis(child, axis, start + (required - own) * alignment, own);
            }
        }
        return;
    }
    float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
    float flexibleMultiplier = 0.0f;
    // Uses the totals stored by CalculateLayout, so that pass must have run on this axis first.
    const float surplus = size - totalPreferred_[axis];
    if (surplus > 0.0f) {
        if (totalFlexible_[axis] == 0.0f) {
            // No child wants the extra space, so the whole block is aligned instead. StartOffset
            // adds the padding itself, hence the subtraction.
            pos = StartOffset(axis, totalPreferred_[axis] - combinedPadding);
        } else {
            // Pixels per unit of flexibility: a surplus of 90 shared by children with 1 and 2
            // gives 30 and 60.
            flexibleMultiplier = surplus / totalFlexible_[axis];
        }
    }
    float minMaxLerp = 0.0f;
    // Equal totals would divide by zero. The factor can then stay 0, because no child has a gap
    // between min and preferred.
    if (totalMin_[axis] != totalPreferred_[axis]) {
        // Shows how far the group has got from min to preferred: totals of 100 and 200 at size 150
        // give 0.5, so a child with 40 and 80 gets 60. Below the minimum it is 0, and the children
        // overflow at their min size.
        minMaxLerp = Mathf::Clamp01((size - totalMin_[axis]) / (totalPreferred_[axis] - totalMin_[axis]));
    }
    for (RectTransform* child : children) {
        float min = 0, preferred = 0, flexible = 0;
        ChildSizes(child, axis, controlSize, forceExpand, fonts, min, preferred, flexible);
        const float childSize = Mathf::Lerp(min, preferred, minMaxLerp) + flexible * flexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            const float own = AxisSize(child, axis);
            SetChildAlongAxis(child, axis, pos + (childSize - own) * alignment, own);
        }
        // Advances by the slot, not by the child's own size, so an uncontrolled child does not
        // pull the next one closer.
        pos += childSize + gap;
    }
}

int GridLayoutGroup::ColumnsFor(float width, int childCount) const {
    const Vector2 cell = Sane(cellSize);
    const Vector2 gap = Sane(spacing);
    if (constraint == Constraint::FixedColumnCount) {
        return SaneCount(constraintCount);
    }
    if (constraint == Constraint::FixedRowCount) {
        const int rows = SaneCount(constraintCount);
        // Division rounded up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns. With no children
        // it still returns 1, since callers divide by the result.
        return std::max(1, (childCount + rows - 1) / rows);
    }
    // One extra gap makes every column cost cell plus gap. Width 320, padding 20, cell 90 and gap
    // 10 give 310 / 100, so 3 columns. The 0.001 keeps a column that fits exactly from being lost
    // to rounding.
    const float inner = width - static_cast<float>(padding.horizontal()) + gap.x + 0.001f;
    const float fit = std::floor(inner / (cell.x + gap.x));
    // A cell and gap that add up to 0 can give infinity, so the cap is applied before the cast to
    // int.
    return fit >= 1.0f ? static_cast<int>(std::min(fit, static_cast<float>(kMaxGridLines))) : 1; // NaN: 1
}

void GridLayoutGroup::CalculateLayout(int axis, FontMetrics& /*fonts*/) {
    const Vector2 cell = Sane(cellSize);
    const Vector2 gap = Sane(spacing);
    const int n = static_cast<int>(LayoutChildren().size());
    if (axis == 0) {
        int minColumns = 1;
        int preferredColumns = 1;
        if (constraint == Constraint::FixedColumnCount) {
            minColumns = preferredColumns = SaneCount(constraintCount);
        } else if (constraint == Constraint::FixedRowCount) {
            // The width is ignored when the row count is fixed, so 0 will do.
            minColumns = preferredColumns = ColumnsFor(0.0f, n);
        } else {
            // Without a constraint the grid prefers to be about square: 10 children give 4
            // columns. Its minimum stays at one column.
            preferredColumns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n)))));
        }
        auto width = [&](int columns) {
            return static_cast<float>(padding.horizontal()) + cell.x * static_cast<float>(columns) +
                   gap.x * static_cast<float>(columns - 1);
        };
        SetTotals(0, width(minColumns), width(preferredColumns), 0.0f);
        return;
    }
    // Reads the width the horizontal pass has set. With the columns known the rows follow, 10
    // children in 4 columns making 3, so min and preferred height are the same.
    const int columns = ColumnsFor(AxisSize(rectTransform(), 0), n);
    const int rows = constraint == Constraint::FixedRowCount ? SaneCount(constraintCount)
                                                             : std::max(1, (n + columns - 1) / columns);
    const float height = static_cast<float>(padding.vertical()) + cell.y * static_cast<float>(rows) +
                         gap.y * static_cast<float>(rows - 1);
    SetTotals(1, height, height, 0.0f);
}

void GridLayoutGroup::SetLayout(int axis, FontMetrics& /*fonts*/) {
    const Vector2 cell = Sane(cellSize);
    const Vector2 gap = Sane(spacing);
    const auto children = LayoutChildren();
    const int n = static_cast<int>(children.size());
    // Besides saving work, this keeps the upper bound of the clamp below from dropping under 1.
    if (n == 0) {
        return;
    }
    const int columns = ColumnsFor(AxisSize(rectTransform(), 0), n);
    // Counts only columns that hold a child, so 2 children in a grid of 5 columns are aligned as a
    // block two cells wide.
    const int usedColumns = std::clamp(columns, 1, n);
    const int usedRows = (n + columns - 1) / columns;
    const float required =
        axis == 0 ? cell.x * static_cast<float>(usedColumns) + gap.x * static_cast<float>(usedColumns - 1)
                  : cell.y * static_cast<float>(usedRows) + gap.y * static_cast<float>(usedRows - 1);
    const float start = StartOffset(axis, required);
    for (int i = 0; i < n; ++i) {
        // Cells fill row by row: with 4 columns, child 5 is in column 1 of row 1. Each call sets
        // one coordinate, and both derive the columns from the same width. A short last row starts
        // where the full rows do.
        const int line = axis == 0 ? i % columns : i / columns;
        const float step = axis == 0 ? cell.x + gap.x : cell.y + gap.y;
        SetChildAlongAxis(children[static_cast<std::size_t>(i)], axis,
                          start + step * static_cast<float>(line), axis == 0 ? cell.x : cell.y);
    }
}

// ------------------------------------------------------------------------------------ fitter, rebuild

void ContentSizeFitter::SetLayout(int axis, FontMetrics& fonts) {
    const FitMode fit = axis == 0 ? horizontalFit : verticalFit;
    if (fit == FitMode::Unconstrained) {
        return;
    }
    RectTransform* rect = rectTransform();
    // Measures the element itself: its group's totals or its graphic, with any LayoutElement
    // overrides.
    const LayoutSizes sizes = LayoutUtility::GetSizes(rect, axis, fonts);
    rect->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal
                                              : RectTransform::Axis::Vertical,
                                    fit == FitMode::MinSize ? sizes.min : sizes.preferred);
}

void ContentSizeFitter::SetLayoutHorizontal() {
    if (UiSystem* ui = UiSystemOf(this)) {
        // Lays out the whole subtree on this axis, not just this element, since its children
        // depend on the new width.
        LayoutRebuilder::RebuildAxis(rectTransform(), 0, ui->fonts());
        LayoutRebuilder::SyncPositions(rectTransform());
    }
}

void ContentSizeFitter::SetLayoutVertical() {
    if (UiSystem* ui = UiSystemOf(this)) {
        // Heights are worked out from the present widths, so when both axes are stale the
        // horizontal call has to come first.
        LayoutRebuilder::RebuildAxis(rectTransform(), 1, ui->fonts());
        LayoutRebuilder::SyncPositions(rectTransform());
    }
}

void LayoutRebuilder::RebuildAxis(RectTransform* root, int axis, FontMetrics& fonts) {
    if (root == nullptr) {
        return;
    }
    // Every group below root must have fresh totals before SetTree divides any space. Objects
    // above root are not touched.
    CalcTree(root, axis, fonts);
    SetTree(root, axis, fonts);
}

void LayoutRebuilder::Rebuild(RectTransform* root, FontMetrics& fonts) {
    RebuildAxis(root, 0, fonts);
    RebuildAxis(root, 1, fonts);
}

void LayoutRebuilder::SyncPositions(RectTransform* root) {
    if (root == nullptr) {
        return;
    }
    // Runs from parent to child and, unlike the layout passes, includes inactive children as long
    // as they are alive.
    root->SyncLocalPosition();
    for (GameObject* child : root->gameObject()->children()) {
        if (child->IsAlive()) {
            if (auto* rect = child->GetComponent<RectTransform>()) {
                SyncPositions(rect);
            }
        }
    }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
    if (UiSystem* ui = UiSystemOf(root); ui != nullptr && root != nullptr) {
        Rebuild(root, ui->fonts());
        // One walk after both axes is enough, because the passes read rectangles and not the
        // synced positions.
        SyncPositions(root);
    }
}

} // namespace engine
