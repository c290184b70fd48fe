#pragma once

#include "engine/component.h"
#include "engine/math.h"

#include <cstdint>
#include <string>

namespace engine {

// Where a text sits inside its rectangle.
enum class TextAnchor : std::uint8_t {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

// A retained text element: game code writes its fields and the backend draws (or, headless, records)
// them. It holds no layout of its own; font and material are asset names (the current language's ones
// come from Locale). With `richText` the toolkit's small tag set is interpreted when drawn.
class Text : public Component {
public:
    std::string text;
    Color color = Color::white();
    int fontSize = 14;
    bool richText = true;
    std::string fontName;
    std::string materialName;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

} // namespace engine
