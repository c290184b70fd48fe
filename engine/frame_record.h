#pragma once

#include "engine/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// How a filled image shows its fill amount (a progress bar, a cool-down wheel).
enum class ImageFillMethod : std::uint8_t {
    Horizontal = 0,
    Vertical = 1,
    Radial360 = 4,
};

enum class UiDrawKind : std::uint8_t {
    Rect = 0, // a rectangle in `color`, showing `sprite` when it names one, cut by its fill
    Text = 1, // one styled run of a text line, pen starting at `origin` on the baseline
};

// One entry of the UI draw list, in back-to-front order, in screen pixels with the origin at the
// bottom-left corner. `clip` limits what may be drawn when `clipped` is set (masks of scroll views).
struct UiDrawCommand {
    UiDrawKind kind = UiDrawKind::Rect;
    Rect rect;
    Color color = Color::white();
    bool clipped = false;
    Rect clip;
    std::uint64_t source = 0; // instance id of the object that drew it
    // Rectangles.
    std::string sprite;
    bool filled = false;
    ImageFillMethod fillMethod = ImageFillMethod::Horizontal;
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool fillClockwise = true;
    // Text runs.
    std::string text;
    std::string font;
    float fontSize = 0.0f;
    bool bold = false;
    Vector2 origin;
};

// A camera that renders this frame.
struct CameraRecord {
    std::string name;
};

// A renderer drawn this frame.
struct RendererRecord {
    std::string name;
};

// Everything one frame shows: the window draws it, the headless backend keeps it for tests. The
// world clears it when a frame begins and its systems fill it during the frame.
struct FrameRecord {
    int frame = 0; // the frame count it belongs to
    std::vector<UiDrawCommand> uiDrawList;
    std::vector<CameraRecord> cameras;
    std::vector<RendererRecord> renderers;
};

} // namespace engine
