/*
 * Paints the commands in list order, each blended over what is already there, so later ones lie on
 * top. Text goes glyph by glyph and everything else is filled as a rectangle, but both paths end
 * in Canvas2D::Blend, which does the bounds check and the blending. Commands stay in unscaled
 * screen units with y up; `scale` turns these into pixels, and pixel centres are divided by it
 * again before they are tested against a fill or clip.
 */
#include "engine/ui/ui_raster.h"

#include "engine/base/utf8.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// A view of the caller's buffer, four bytes per pixel. The buffer must hold w * h * 4 bytes,
// because Blend checks positions against w and h only.
struct Canvas2D {
    int w;
    int h;
    std::vector<std::uint8_t>& px;

    // Blends `color` at `coverage` (0..1) into the pixel at screen-space column x, row y (y up).
    void Blend(int x, int y, Color color, float coverage) {
        // DrawText relies on this test, as it does not cut glyphs to the frame.
        if (x < 0 || y < 0 || x >= w || y >= h) {
            return;
        }
        const float a = std::clamp(color.a * coverage, 0.0f, 1.0f);
        if (a <= 0.0f) {
            return;
        }
        // Rows are stored from the top while y grows upwards: with h = 100, y = 0 is stored row
        // 99.
        std::uint8_t* p = &px[(static_cast<std::size_t>(h - 1 - y) * static_cast<std::size_t>(w) +
                               static_cast<std::size_t>(x)) *
                              4];
        const float src[3] = {color.r, color.g, color.b};
        for (int c = 0; c < 3; ++c) {
            const float dst = static_cast<float>(p[c]) / 255.0f;
            // White at a = 0.5 over black gives 0.5, stored as 128.
            const float out = std::clamp(src[c], 0.0f, 1.0f) * a + dst * (1.0f - a);
            p[c] = static_cast<std::uint8_t>(std::lround(out * 255.0f));
        }
        p[3] = 255;
    }
};

// Whether the pixel centre (px, py) is inside the filled part of an image.
bool InFill(const UiDrawCommand& c, float px, float py) {
    if (!c.filled || c.fillAmount >= 1.0f) {
        return true;
    }
    const Rect& r = c.rect;
    const float amount = c.fillAmount;
    switch (c.fillMethod) {
    case ImageFillMethod::Horizontal:
        // With x = 10, width 100 and amount 0.25, origin 0 fills centres left of 35, and other
        // origins fill from 85 on.
        return c.fillOrigin == 0 ? px < r.x + r.width * amount : px >= r.xMax() - r.width * amount;
    case ImageFillMethod::Vertical:
        return c.fillOrigin == 0 ? py < r.y + r.height * amount : py >= r.yMax() - r.height * amount;
    case ImageFillMethod::Radial360: {
        const Vector2 centre = r.center();
        // Angle of the pixel seen from the centre, measured from the origin side in the fill direction.
        constexpr float originAngles[4] = {-90.0f, 0.0f, 90.0f, 180.0f}; // bottom, right, top, left
        // The clamp keeps an out-of-range origin from reading past the table.
        const float origin = originAngles[std::clamp(c.fillOrigin, 0, 3)];
        float angle = std::atan2(py - centre.y, px - centre.x) * Mathf::Rad2Deg - origin;
        if (c.fillClockwise) {
            angle = -angle;
        }
        // For a clockwise fill from the bottom, a pixel straight left of the centre has 180 + 90 =
        // 270, negated to -270 and wrapped to 90. An amount of 0.5 fills angles below 180, so it
        // is painted.
        angle = Mathf::Repeat(angle, 360.0f);
        return angle < amount * 360.0f;
    }
    }
    return true;
}

// Blends `c`'s colour into every pixel of its box (cut by its clip) whose centre `covers` accepts.
template <class Covers> void FillCovered(Canvas2D& canvas, const UiDrawCommand& c, int scale, Covers covers) {
    Rect area = c.rect;
    if (c.clipped) {
        area = IntersectRects(area, c.clip);
    }
    const float s = static_cast<float>(scale);
    // The box is rounded outwards and cut to the frame; the centre test below decides the border
    // pixels. An area from x = 1.4 to 3.6 at scale 2 scans columns 2 to 7, but the centres of 2
    // and 7 (1.25 and 3.75) lie outside.
    const int x0 = std::max(0, static_cast<int>(std::floor(area.xMin() * s)));
    const int y0 = std::max(0, static_cast<int>(std::floor(area.yMin() * s)));
    const int x1 = std::min(canvas.w, static_cast<int>(std::ceil(area.xMax() * s)));
    const int y1 = std::min(canvas.h, static_cast<int>(std::ceil(area.yMax() * s)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float cx = (static_cast<float>(x) + 0.5f) / s;
            const float cy = (static_cast<float>(y) + 0.5f) / s;
            if (area.Contains({cx, cy}) && covers(cx, cy)) {
                canvas.Blend(x, y, c.color, 1.0f);
            }
        }
    }
}

void FillRect(Canvas2D& canvas, const UiDrawCommand& c, int scale) {
    if (!c.rotated) {
        FillCovered(canvas, c, scale, [&](float x, float y) { return InFill(c, x, y); });
        return;
    }
    // A turned rectangle covers the pixel centres inside its quad; its fill is laid out in its own
    // unturned rectangle.
    const std::optional<QuadFrame> frame = QuadFrame::Of(c);
    // A missing frame also gives zero, so the return below covers both that and a collapsed quad,
    // before frame is dereferenced or det divides.
    const float det = frame ? frame->right.x * frame->up.y - frame->right.y * frame->up.x : 0.0f;
    if (std::fabs(det) < 1e-9f) {
        return;
    }
    UiDrawCommand local = c;
    local.rect = {0.0f, 0.0f, frame->width, frame->height};
    // The scan still runs over c.rect and its clip, so only the part of the quad inside them is
    // painted.
    FillCovered(canvas, c, scale, [&](float x, float y) {
        // The quad is a parallelogram: its own coordinates from the inverse of [right up].
        const float dx = x - frame->origin.x;
        const float dy = y - frame->origin.y;
        const float u = (dx * frame->up.y - dy * frame->up.x) / det;
        const float v = (frame->right.x * dy - frame->right.y * dx) / det;
        // u and v are fractions along the quad's sides, so multiplying by its size gives a point
        // in local.rect: u = 0.25 of a width of 200 is x = 50.
        return u >= 0.0f && u < 1.0f && v >= 0.0f && v < 1.0f &&
               InFill(local, u * frame->width, v * frame->height);
    });
}

void DrawText(Canvas2D& canvas, const UiDrawCommand& c, FontMetrics& fonts, int scale) {
    const float s = static_cast<float>(scale);
    // Glyphs are rendered at the scaled size rather than enlarged afterwards.
    const float size = c.fontSize * s;
    float penX = c.origin.x * s;
    const float baseline = c.origin.y * s;
    GlyphBitmap glyph;
    for (char32_t cp : DecodeUtf8(c.text)) {
        if (fonts.Render(c.font, c.bold, size, cp, glyph)) {
            // Only the drawn position is rounded; penX keeps its fraction, so rounding errors do
            // not add up along the text.
            const int left = static_cast<int>(std::lround(penX)) + glyph.left;
            const int top = static_cast<int>(std::lround(baseline)) + glyph.top;
            for (int row = 0; row < glyph.height; ++row) {
                for (int col = 0; col < glyph.width; ++col) {
                    const std::uint8_t cov =
                        glyph.coverage[static_cast<std::size_t>(row * glyph.width + col)];
                    if (cov == 0) {
                        continue;
                    }
                    const int x = left + col;
                    // Bitmap rows run down while y runs up: with a baseline of 20 and glyph.top of
                    // 9, row 0 lands at y = 28 and row 8 at y = 20.
                    const int y = top - 1 - row;
                    if (c.clipped && !c.clip.Contains({(static_cast<float>(x) + 0.5f) / s,
                                                       (static_cast<float>(y) + 0.5f) / s})) {
                        continue;
                    }
                    canvas.Blend(x, y, c.color, static_cast<float>(cov) / 255.0f);
                }
            }
        }
        // The pen moves even when Render returned false, so a character without a bitmap still
        // takes its width.
        penX += fonts.Advance(c.font, c.bold, size, cp);
    }
}

} // namespace

void RasterizeUi(const std::vector<UiDrawCommand>& commands, FontMetrics& fonts, int width, int height,
                 int scale, std::vector<std::uint8_t>& rgba) {
    // A negative size becomes zero, which leaves an empty buffer that Blend never writes to.
    const int w = std::max(0, width * scale);
    const int h = std::max(0, height * scale);
    // assign drops the earlier contents, so a buffer can be reused from frame to frame.
    rgba.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    for (std::size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = 255;
    }
    Canvas2D canvas{w, h, rgba};
    for (const UiDrawCommand& c : commands) {
        if (!IsPaintable(c)) {
            continue;
        }
        if (c.kind == UiDrawKind::Text) {
            DrawText(canvas, c, fonts, scale);
        } else {
            FillRect(canvas, c, scale);
        }
    }
}

} // namespace engine
