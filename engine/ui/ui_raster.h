#pragma once

#include "engine/platform/frame_record.h"
#include "engine/ui/font.h"
#include "engine/ui/rect_transform.h"

#include <cstdint>
#include <vector>

namespace engine {

// Paints a UI draw list over an opaque black frame, as the window shows it: rectangles in their
// colour (sprites are names without pixels here, so an image is its tint), cut by their fill and
// clip (a turned rectangle as its quad), and text runs with the glyphs of the shared font metrics. `rgba`
// gets (width * scale) x (height * scale) pixels, rows top to bottom; screen y grows upwards.
void RasterizeUi(const std::vector<UiDrawCommand>& commands, FontMetrics& fonts, int width, int height,
                 int scale, std::vector<std::uint8_t>& rgba);

} // namespace engine
