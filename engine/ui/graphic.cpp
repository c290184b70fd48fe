/*
 * Turns images and texts into draw commands and tells the layout how large they would like to be.
 * Draw combines the component's fields with the context and appends to the context's list: at most
 * one command for an image, one per run for a text. Text keeps its last line layout, which
 * measuring and drawing share through Layout.
 */
#include "engine/ui/graphic.h"

#include "engine/assets/catalogue.h"
#include "engine/ui/text.h"
#include "engine/world/world.h"

namespace engine {

void Graphic::HashState(StateHasher& hash) const {
    hash.Add(color);
    hash.Add(raycastTarget);
}

void Image::HashState(StateHasher& hash) const {
    Graphic::HashState(hash);
    hash.Add(std::string_view(sprite));
    hash.Add(static_cast<int>(type));
    hash.Add(static_cast<int>(fillMethod));
    hash.Add(fillAmount);
    hash.Add(fillOrigin);
    hash.Add(fillClockwise);
}

void Image::HashLayoutState(StateHasher& hash) const {
    // Colour and fill settings are left out, so changing them does not alter the layout hash.
    hash.Add(std::string_view(sprite));
}

void Image::Draw(UiDrawContext& context) const {
    UiDrawCommand command;
    command.kind = UiDrawKind::Rect;
    command.rect = context.rect;
    command.color = color;
    // The canvas alpha multiplies the colour's own: 0.8 under a group alpha of 0.5 gives 0.4.
    command.color.a *= context.alpha;
    command.clipped = context.clipped;
    command.clip = context.clip;
    command.source = context.source;
    command.rotated = context.rotated;
    command.corners = context.corners;
    command.sprite = sprite;
    command.filled = type == Type::Filled;
    command.fillMethod = fillMethod;
    command.fillAmount = Mathf::Clamp01(fillAmount);
    command.fillOrigin = fillOrigin;
    command.fillClockwise = fillClockwise;
    // Tested after the clamp, so -0.2 counts as 0 too. The other types are drawn whatever their
    // fill amount.
    if (command.filled && command.fillAmount <= 0.0f) {
        return;
    }
    context.out.push_back(std::move(command));
}

LayoutSizes Image::OwnLayoutSizes(int axis, FontMetrics& /*fonts*/, float /*width*/) const {
    Catalogue* catalogue = world() != nullptr ? world()->Get<Catalogue>() : nullptr;
    const Sprite* found = catalogue != nullptr && !sprite.empty() ? catalogue->FindSprite(sprite) : nullptr;
    if (found == nullptr) {
        return {};
    }
    // A 64 by 32 sprite prefers 64 on axis 0 and 32 on axis 1. It may shrink to 0, and -1 leaves
    // growing without an opinion.
    return {0.0f, axis == 0 ? found->size.x : found->size.y, -1.0f};
}

void Text::HashState(StateHasher& hash) const {
    // Layout builds its cache key from this hash, so a field that changes the line layout must be
    // added here, or Layout keeps returning the old lines.
    Graphic::HashState(hash);
    hash.Add(std::string_view(text));
    hash.Add(fontSize);
    hash.Add(bold);
    hash.Add(richText);
    hash.Add(wrap);
    hash.Add(lineSpacing);
    hash.Add(std::string_view(fontName));
    hash.Add(static_cast<int>(alignment));
}

const TextLayoutResult& Text::Layout(FontMetrics& fonts, float width, bool wrapLines) const {
    StateHasher key;
    HashState(key);
    // Hashed apart from the wrap field, because measuring the width passes false whatever the
    // field says. The width counts only when wrapping, so resizing an unwrapped text keeps its
    // cached layout.
    key.Add(wrapLines);
    key.Add(wrapLines ? width : 0.0f);
    if (!cacheValid_ || key.value() != cacheKey_) {
        TextLayoutSettings settings;
        settings.font = fontName;
        settings.size = static_cast<float>(fontSize);
        settings.bold = bold;
        settings.color = color;
        settings.richText = richText;
        settings.wrap = wrapLines;
        settings.width = width;
        settings.lineSpacing = lineSpacing;
        cache_ = LayoutText(fonts, text, settings);
        cacheKey_ = key.value();
        cacheValid_ = true;
    }
    // The reference points to the single cache entry, which the next call with another key
    // overwrites.
    return cache_;
}

LayoutSizes Text::OwnLayoutSizes(int axis, FontMetrics& fonts, float width) const {
    LayoutSizes sizes;
    sizes.min = 0.0f;
    if (axis == 0) {
        // The preferred width is that of the unwrapped lines, so it needs no given width. The
        // height below does when the text wraps.
        sizes.preferred = Layout(fonts, 0.0f, false).width;
    } else {
        sizes.preferred = Layout(fonts, width, wrap).height;
    }
    return sizes;
}

void Text::Draw(UiDrawContext& context) const {
    const Rect& r = context.rect;
    const TextLayoutResult& layout = Layout(context.fonts, r.width, wrap);
    // The alignment value numbers a 3 by 3 grid row by row from the upper left: 5 gives column 2
    // (right) and row 1 (middle).
    const int column = static_cast<int>(alignment) % 3;
    const int row = static_cast<int>(alignment) / 3;
    // Top edge of the text block, with y growing upward. In the middle row a rectangle at y 100
    // with height 50 and a text 20 high give 135, which leaves 15 above and below.
    const float blockTop = row == 0   ? r.yMax()
                           : row == 1 ? r.y + (r.height + layout.height) * 0.5f
                                      : r.y + layout.height;
    for (const TextLine& line : layout.lines) {
        const float left = column == 0   ? r.x
                           : column == 1 ? r.x + (r.width - line.width) * 0.5f
                                         : r.xMax() - line.width;
        // line.top counts downward from the block's top: blockTop 135, top 0 and ascent 15 put the
        // baseline at 120.
        const float baseline = blockTop - line.top - line.ascent;
        for (const TextRun& run : line.runs) {
            UiDrawCommand command;
            command.kind = UiDrawKind::Text;
            command.rect = Rect{left + run.x, blockTop - line.top - line.height, run.width, line.height};
            command.color = run.color;
            command.color.a *= context.alpha;
            command.clipped = context.clipped;
            command.clip = context.clip;
            command.source = context.source;
            command.text = run.text;
            command.font = fontName;
            command.fontSize = run.size;
            command.bold = run.bold;
            command.origin = {left + run.x, baseline};
            context.out.push_back(std::move(command));
        }
    }
}

} // namespace engine
