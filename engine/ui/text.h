#pragma once

#include "engine/ui/graphic.h"
#include "engine/ui/text_anchor.h"
#include "engine/ui/text_layout.h"

#include <cstdint>
#include <string>

namespace engine {

// A text element. Font and material are asset names (the current language's ones come from Locale);
// an unknown font name draws with the default family. With `richText` the toolkit's tag set is
// interpreted (see RichText); text from other players goes through RichText::Escape first. With
// `wrap` lines break to fit the rectangle's width; text that is too tall overflows downwards.
class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    bool bold = false;
    bool richText = true;
    bool wrap = true;
    float lineSpacing = 1.0f;
    std::string fontName;
    std::string materialName;
    TextAnchor alignment = TextAnchor::UpperLeft;

    void HashState(StateHasher& hash) const override;
    void Draw(UiDrawContext& context) const override;
    LayoutSizes OwnLayoutSizes(int axis, FontMetrics& fonts, float width) const override;

    // The text laid out for a given width (cached while nothing changes).
    const TextLayoutResult& Layout(FontMetrics& fonts, float width, bool wrapLines) const;

private:
    mutable std::uint64_t cacheKey_ = 0;
    mutable bool cacheValid_ = false;
    mutable TextLayoutResult cache_;
};

} // namespace engine
