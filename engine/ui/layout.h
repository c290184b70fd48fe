#pragma once

#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_component.h"

#include <algorithm>
#include <climits>

namespace engine {

// Overrides what an element asks of the layout group it sits in (values below 0 keep the element's
// own wish), or takes it out of the layout altogether.
class LayoutElement : public UiComponent {
public:
    bool ignoreLayout = false;
    float minWidth = -1.0f;
    float minHeight = -1.0f;
    float preferredWidth = -1.0f;
    float preferredHeight = -1.0f;
    float flexibleWidth = -1.0f;
    float flexibleHeight = -1.0f;

    void HashState(StateHasher& hash) const override;
};

struct RectOffset {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    // Summed wide, so that no pair of paddings overflows.
    int horizontal() const { return Sum(left, right); }
    int vertical() const { return Sum(top, bottom); }

private:
    static int Sum(int a, int b) {
        const long long sum = static_cast<long long>(a) + b;
        return static_cast<int>(std::clamp<long long>(sum, INT_MIN, INT_MAX));
    }
};

// Places the active children of its object (those not ignoring layout) and reports the size they
// need. The totals are those of the last layout pass.
class LayoutGroup : public UiComponent {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    void HashState(StateHasher& hash) const override;

    float minWidth() const { return totalMin_[0]; }
    float preferredWidth() const { return totalPreferred_[0]; }
    float flexibleWidth() const { return totalFlexible_[0]; }
    float minHeight() const { return totalMin_[1]; }
    float preferredHeight() const { return totalPreferred_[1]; }
    float flexibleHeight() const { return totalFlexible_[1]; }

    // Layout passes (the rebuilder runs them: calculate bottom-up, then set top-down, horizontal
    // before vertical).
    virtual void CalculateLayout(int axis, FontMetrics& fonts) = 0;
    virtual void SetLayout(int axis, FontMetrics& fonts) = 0;

protected:
    std::vector<RectTransform*> LayoutChildren() const;
    float StartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float AlignmentOnAxis(int axis) const;
    void SetTotals(int axis, float min, float preferred, float flexible);

    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
};

// Children in one row or column. With control of a size the group sets the children's size on that
// axis from their min/preferred/flexible wishes; force-expand makes every child flexible.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0.0f;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;

    void HashState(StateHasher& hash) const override;

protected:
    void CalcAlongAxis(int axis, bool isVertical, FontMetrics& fonts);
    void SetChildrenAlongAxis(int axis, bool isVertical, FontMetrics& fonts);

private:
    void ChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, FontMetrics& fonts,
                    float& min, float& preferred, float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayout(int axis, FontMetrics& fonts) override { CalcAlongAxis(axis, false, fonts); }
    void SetLayout(int axis, FontMetrics& fonts) override { SetChildrenAlongAxis(axis, false, fonts); }
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayout(int axis, FontMetrics& fonts) override { CalcAlongAxis(axis, true, fonts); }
    void SetLayout(int axis, FontMetrics& fonts) override { SetChildrenAlongAxis(axis, true, fonts); }
};

// Children in cells of one size, filled row by row from the upper left. The column count is fixed,
// follows from a fixed row count, or (flexible) is as many as fit the width.
class GridLayoutGroup : public LayoutGroup {
public:
    enum class Constraint : std::uint8_t { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };
    Vector2 cellSize{100.0f, 100.0f};
    Vector2 spacing{};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void HashState(StateHasher& hash) const override;
    void CalculateLayout(int axis, FontMetrics& fonts) override;
    void SetLayout(int axis, FontMetrics& fonts) override;

private:
    int ColumnsFor(float width, int childCount) const;
};

// Sizes its own rectangle to the element's min or preferred size on each axis it fits.
class ContentSizeFitter : public UiComponent {
public:
    enum class FitMode : std::uint8_t { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void HashState(StateHasher& hash) const override;
    void SetLayout(int axis, FontMetrics& fonts);
    // Recompute one axis at once (the children's layout on that axis included).
    void SetLayoutHorizontal();
    void SetLayoutVertical();
};

// Layout queries and the immediate rebuild.
class LayoutUtility {
public:
    // The element's combined wish on one axis (0 horizontal, 1 vertical): its layout group's totals
    // or its graphic's own size, overridden by a LayoutElement; min >= 0, preferred >= min,
    // flexible >= 0.
    static LayoutSizes GetSizes(RectTransform* rect, int axis, FontMetrics& fonts);
    static float GetPreferredWidth(RectTransform* rect);
    static float GetPreferredHeight(RectTransform* rect);
};

class LayoutRebuilder {
public:
    // Lays out `root` and everything below it now (horizontal then vertical) and writes the new
    // positions into the transforms.
    static void ForceRebuildLayoutImmediate(RectTransform* root);
    static void Rebuild(RectTransform* root, FontMetrics& fonts);
    // One axis only: calculate bottom-up, then set top-down.
    static void RebuildAxis(RectTransform* root, int axis, FontMetrics& fonts);
    static void SyncPositions(RectTransform* root);
};

} // namespace engine
