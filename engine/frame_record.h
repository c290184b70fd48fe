#pragma once

#include "engine/math.h"
#include "engine/text_anchor.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// How an image shows only part of its sprite (a progress bar, a cool-down wheel).
enum class ImageFillMethod : std::uint8_t {
    None = 0, // the whole sprite
    Horizontal = 1,
    Vertical = 2,
    Radial90 = 3,
    Radial180 = 4,
    Radial360 = 5,
};

enum class UiDrawKind : std::uint8_t {
    Rect = 0,     // a filled rectangle in `color`
    Image = 1,    // `sprite` stretched over `rect`, tinted by `color`, cut by the fill
    Text = 2,     // `text` laid out in `rect`
    ClipPush = 3, // later commands are clipped to `rect` (intersected with the clip around it)
    ClipPop = 4,  // ends the innermost ClipPush
};

// One entry of the UI draw list, in back-to-front order. Rectangles are screen pixels with the
// origin at the bottom-left corner.
struct UiDrawCommand {
    UiDrawKind kind = UiDrawKind::Rect;
    Rect rect;
    Color color = Color::white();
    std::string sprite;
    ImageFillMethod fillMethod = ImageFillMethod::None;
    float fillAmount = 1.0f;
    std::string text;
    std::string font;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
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
