#pragma once

#include "engine/component.h"
#include "engine/math.h"
#include "engine/text_anchor.h"

#include <cstdint>
#include <string>

namespace engine {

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
