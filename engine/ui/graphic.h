#pragma once

#include "engine/platform/frame_record.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_component.h"

#include <string>
#include <vector>

namespace engine {

// What an element asks of a layout on one axis; a negative value means "no opinion".
struct LayoutSizes {
    float min = -1.0f;
    float preferred = -1.0f;
    float flexible = -1.0f;
};

// Where a graphic draws: its screen rectangle (for a turned element the box around its quad
// `corners`), the alpha of its canvas groups and the clip of its masks.
struct UiDrawContext {
    std::vector<UiDrawCommand>& out;
    FontMetrics& fonts;
    Rect rect;
    float alpha = 1.0f;
    bool clipped = false;
    Rect clip;
    std::uint64_t source = 0;
    bool rotated = false;
    std::array<Vector2, 4> corners{};
};

// Base of everything a canvas draws: a colour and whether the element catches the pointer (is hit
// by the event system) where it is drawn.
class Graphic : public UiComponent {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    void HashState(StateHasher& hash) const override;
    virtual void Draw(UiDrawContext& context) const = 0;
    // The element's own wish on one axis (0 horizontal, 1 vertical) for a layout; `width` is the
    // width it was given, for the vertical axis of wrapping content.
    virtual LayoutSizes OwnLayoutSizes(int /*axis*/, FontMetrics& /*fonts*/, float /*width*/) const {
        return {};
    }
};

// A rectangle showing a sprite (by catalogue name), optionally filled part-way.
class Image : public Graphic {
public:
    enum class Type : std::uint8_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class OriginHorizontal : std::uint8_t { Left = 0, Right = 1 };
    enum class OriginVertical : std::uint8_t { Bottom = 0, Top = 1 };
    // For Radial360 the origin is 0 bottom, 1 right, 2 top, 3 left.

    std::string sprite;
    Type type = Type::Simple;
    ImageFillMethod fillMethod = ImageFillMethod::Radial360;
    // 0..1; values outside are clamped when drawn.
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool fillClockwise = true;

    void HashState(StateHasher& hash) const override;
    // Only the sprite gives an image a size of its own.
    void HashLayoutState(StateHasher& hash) const override;
    void Draw(UiDrawContext& context) const override;
    // The sprite's size from the sprite catalogue (none for an unknown sprite).
    LayoutSizes OwnLayoutSizes(int axis, FontMetrics& fonts, float width) const override;
};

} // namespace engine
