/*
 * Draws a frame's list of UI commands with SDL, in list order: text, flat rectangles, sliced or
 * partly filled images and turned quads. Each PaintUi pass takes only the commands of one camera
 * id; the pass for id 0 closes the frame, advances the frame counter and now and then drops unused
 * text. DrawRect picks the way a rectangle is drawn, while DrawText goes through TextFor's cache
 * of rendered strings. Sprite and text textures are made on first use, kept in maps and owned by
 * the painter. Layout coordinates have y up and are flipped with height_, which each pass sets
 * before drawing.
 */
#include "engine/sdl/sdl_ui_painter.h"

#include "engine/assets/catalogue.h"
#include "engine/base/log.h"
#include "engine/base/utf8.h"
#include "engine/ui/font.h"
#include "engine/ui/ui_system.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Measured in steps of frame_, which advances only in the pass for camera id 0.
constexpr std::uint64_t kTextKeepFrames = 120;
constexpr Color kFocusColor{1.0f, 0.85f, 0.2f, 1.0f};
constexpr int kFocusWidth = 2;

Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

SDL_Color ToSdl(Color c) {
    return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
}

// Rectangles that don't meet give a width or height of 0, never a negative one.
Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.xMin(), b.xMin());
    const float y0 = std::max(a.yMin(), b.yMin());
    const float x1 = std::min(a.xMax(), b.xMax());
    const float y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The pixels whose centres lie inside `r` (screen coordinates, y up), as an SDL rectangle (y down).
SDL_Rect PixelRect(const Rect& r, int height) {
    // Subtracting half a pixel and rounding up picks the first pixel centre at or after the edge:
    // 10.5 to 20.5 covers pixels 10 to 19. Two rectangles sharing an edge round it the same way,
    // so they neither overlap nor leave a gap.
    const int x0 = static_cast<int>(std::ceil(r.xMin() - 0.5f));
    const int x1 = static_cast<int>(std::ceil(r.xMax() - 0.5f));
    const int y0 = static_cast<int>(std::ceil(r.yMin() - 0.5f));
    const int y1 = static_cast<int>(std::ceil(r.yMax() - 0.5f));
    return {x0, height - y1, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Unlike PixelRect this keeps fractions, for pieces that must meet exactly instead of snapping to
// pixels.
SDL_FRect FloatRect(float x, float y, float w, float h, int height) {
    return {x, static_cast<float>(height) - y - h, w, h};
}

// The part of an image a linear fill shows.
Rect LinearFill(const UiDrawCommand& c) {
    // Origin 0 keeps the left or bottom part, any other origin the right or top. A 200 wide image
    // filled to 0.25 from the right starts at xMax - 50 and is 50 wide. Other fill methods get the
    // whole rectangle back.
    Rect r = c.rect;
    const float amount = std::clamp(c.fillAmount, 0.0f, 1.0f);
    if (c.fillMethod == ImageFillMethod::Horizontal) {
        const float w = r.width * amount;
        // The right edge is computed from the full width, so r.x has to be set before r.width
        // shrinks.
        r.x = c.fillOrigin == 0 ? r.x : r.xMax() - w;
        r.width = w;
    } else if (c.fillMethod == ImageFillMethod::Vertical) {
        const float h = r.height * amount;
        r.y = c.fillOrigin == 0 ? r.y : r.yMax() - h;
        r.height = h;
    }
    return r;
}

// An image filled to 1 or more counts as whole, so it keeps its nine slices and never takes the
// radial path.
bool Cut(const UiDrawCommand& c) {
    return c.filled && c.fillAmount < 1.0f;
}

// A white panel with rounded corners and a grey outline inside its border area, so that a tinted
// panel shows its tint in the middle and its slicing at the edges.
std::vector<std::uint32_t> PanelPixels(int w, int h, const SpriteBorder& border) {
    std::vector<std::uint32_t> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // Half the smallest border, so the rounding stays within the corner slices and isn't
    // stretched. A side without a border makes the radius 0 and the corners square.
    const float radius = std::max(
        0.0f, std::min({border.left, border.right, border.top, border.bottom, w / 2.0f, h / 2.0f}) * 0.5f);
    const float outline = 2.0f;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float cx = static_cast<float>(x) + 0.5f;
            const float cy = static_cast<float>(y) + 0.5f;
            // Distance outside the rectangle shrunk by the radius: the rounded-rectangle field.
            const float dx = std::max({radius - cx, cx - (static_cast<float>(w) - radius), 0.0f});
            const float dy = std::max({radius - cy, cy - (static_cast<float>(h) - radius), 0.0f});
            const float edge = radius - std::sqrt(dx * dx + dy * dy); // >= 0 inside the corner arc
            const float inset = std::min({cx, cy, static_cast<float>(w) - cx, static_cast<float>(h) - cy});
            // Near the sides and corners the depth comes from the rounded field, elsewhere from
            // the nearest side. With a radius of 4, the first corner pixel has dx = dy = 3.5, a
            // distance of about 4.95 and a depth of about -0.95, so it is transparent.
            const float depth = dx > 0.0f || dy > 0.0f ? edge : inset;
            std::uint32_t a = depth < 0.0f ? 0u : 255u;
            std::uint32_t grey = depth < outline ? 190u : 255u;
            // RGBA32 is byte order R, G, B, A.
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(grey),
                                           static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(a)};
            // Copying bytes instead of shifting them into an integer keeps the order R, G, B, A on
            // either endianness.
            std::memcpy(
                &px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)],
                bytes, 4);
        }
    }
    return px;
}

} // namespace

SdlUiPainter::SdlUiPainter(SDL_Renderer* renderer) : renderer_(renderer) {}

// The renderer is only borrowed, but the textures belong to the painter. It has to go before the
// renderer does, since SDL frees a renderer's textures along with it.
SdlUiPainter::~SdlUiPainter() {
    for (auto& [key, t] : texts_) {
        SDL_DestroyTexture(t.texture);
    }
    for (auto& [name, s] : sprites_) {
        SDL_DestroyTexture(s.texture);
    }
}

// Fonts given by the caller win; otherwise the world's UiSystem supplies them. The result can
// still be null when there is no state, world or UI system, and PaintUi then leaves text out.
FontMetrics* SdlUiPainter::FontsOf(FontMetrics* fonts) const {
    if (fonts == nullptr) {
        if (UiSystem* ui =
                state_ != nullptr && state_->world != nullptr ? state_->world->Get<UiSystem>() : nullptr) {
            fonts = &ui->fonts();
        }
    }
    return fonts;
}

void SdlUiPainter::Paint(const FrameRecord& frame, int width, int height, FontMetrics* fonts) {
    PaintUi(frame.uiDrawList, width, height, FontsOf(fonts));
}

void SdlUiPainter::PaintCameraUi(const FrameRecord& frame, std::uint64_t camera, int width, int height) {
    // Id 0 stands for the closing pass, so letting it through would draw those commands again and
    // count an extra frame.
    if (camera != 0) {
        PaintUi(frame.uiDrawList, width, height, FontsOf(nullptr), camera);
    }
}

void SdlUiPainter::PaintUi(const std::vector<UiDrawCommand>& commands, int width, int height,
                           FontMetrics* fonts, std::uint64_t camera) {
    width_ = width;
    height_ = height;
    // The pass over every camera ends the frame; a camera's pass comes before it.
    if (camera == 0) {
        // Texts drawn in camera passes are therefore stamped with the count of the previous
        // closing pass, a difference of one that hardly matters to their age.
        ++frame_;
    }
    bool haveFocus = false;
    Rect focus;
    for (const UiDrawCommand& c : commands) {
        if (c.camera != camera || !IsPaintable(c)) {
            continue;
        }
        // SDL keeps the clip rectangle between draws, so each command sets or clears it, or it
        // would inherit the one before.
        SetClip(c);
        // Text ends its turn here, so it never takes part in finding the focused rectangle.
        if (c.kind == UiDrawKind::Text) {
            if (fonts != nullptr) {
                DrawText(c, *fonts);
            }
            continue;
        }
        DrawRect(c);
        if (focused_ != 0 && c.source == focused_) {
            focus = haveFocus ? Rect{std::min(focus.x, c.rect.x), std::min(focus.y, c.rect.y), 0, 0} : c.rect;
            if (haveFocus) {
                // Union with the earlier rectangles of the same object.
                focus.width = std::max(focus.xMax(), c.rect.xMax()) - focus.x;
                focus.height = std::max(focus.yMax(), c.rect.yMax()) - focus.y;
            }
            haveFocus = true;
        }
    }
    // Lifting the clip lets the focus frame show outside its element's clip area and keeps the
    // last clip from affecting later drawing.
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (haveFocus) {
        DrawFocus(focus);
    }
    // Eviction waits until all drawing of the pass is done, when no pointer from TextFor is in use
    // any more. With a check every 60 frames, an unused text goes at an age of 121 to 180 frames.
    if (camera == 0 && frame_ % 60 == 0) {
        EvictTexts();
    }
}

void SdlUiPainter::SetClip(const UiDrawCommand& c) {
    if (!c.clipped) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    // The clip is rounded by the same rule as filled areas, so an area cut by its clip ends on the
    // same pixel either way.
    SDL_Rect clip = PixelRect(c.clip, height_);
    if (clip.w == 0 || clip.h == 0) {
        clip = {-2, -2, 1, 1}; // nothing shows; an empty clip rectangle would mean "no clip" to SDL
    }
    SDL_RenderSetClipRect(renderer_, &clip);
}

void SdlUiPainter::FillArea(const Rect& area, Color color) {
    const SDL_Rect r = PixelRect(area, height_);
    // An area that covers no pixel centre, such as one 0.4 wide lying between two centres, draws
    // nothing.
    if (r.w == 0 || r.h == 0) {
        return;
    }
    const SDL_Color sc = ToSdl(color);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, sc.r, sc.g, sc.b, sc.a);
    SDL_RenderFillRect(renderer_, &r);
}

void SdlUiPainter::DrawFocus(const Rect& r) {
    const int w = kFocusWidth;
    // The frame lies wholly outside the element: one of 100 by 20 gets a border of 104 by 24. The
    // four bars overlap at the corners, which doesn't show because the colour is opaque.
    const Rect grown{r.x - w, r.y - w, r.width + 2 * w, r.height + 2 * w};
    FillArea({grown.x, grown.y, grown.width, static_cast<float>(w)}, kFocusColor);
    FillArea({grown.x, grown.yMax() - w, grown.width, static_cast<float>(w)}, kFocusColor);
    FillArea({grown.x, grown.y, static_cast<float>(w), grown.height}, kFocusColor);
    FillArea({grown.xMax() - w, grown.y, static_cast<float>(w), grown.height}, kFocusColor);
}

const SdlUiPainter::SpriteTexture* SdlUiPainter::SpriteFor(const std::string& name) {
    if (auto it = sprites_.find(name); it != sprites_.end()) {
        return &it->second;
    }
    if (missing_.contains(name)) {
        return nullptr;
    }
    Catalogue* catalogue =
        state_ != nullptr && state_->world != nullptr ? state_->world->Get<Catalogue>() : nullptr;
    const Sprite* sprite = catalogue != nullptr ? catalogue->FindSprite(name) : nullptr;
    if (sprite == nullptr) {
        missing_.insert(name);
        Log::Warning("Missing sprite " + name + ", drawn as a flat rectangle");
        return nullptr;
    }
    SpriteTexture t;
    // At least 8 pixels each way leaves room for the outline and a middle, even for a tiny or zero
    // size.
    t.width = std::max(8, static_cast<int>(std::lround(sprite->size.x)));
    t.height = std::max(8, static_cast<int>(std::lround(sprite->size.y)));
    const SpriteBorder& b = sprite->border;
    // Stored as left, bottom, right, top, the order NineSlices reads. Limiting each to half the
    // size keeps opposite borders from crossing.
    t.border[0] = std::clamp(b.left, 0.0f, t.width / 2.0f);
    t.border[1] = std::clamp(b.bottom, 0.0f, t.height / 2.0f);
    t.border[2] = std::clamp(b.right, 0.0f, t.width / 2.0f);
    t.border[3] = std::clamp(b.top, 0.0f, t.height / 2.0f);
    const std::vector<std::uint32_t> px = PanelPixels(t.width, t.height, b);
    t.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
    // A texture that can't be created is treated like a missing sprite, so it isn't tried again on
    // the next draw.
    if (t.texture == nullptr) {
        missing_.insert(name);
        return nullptr;
    }
    SDL_UpdateTexture(t.texture, nullptr, px.data(), t.width * 4);
    SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
    return &sprites_.emplace(name, t).first->second;
}

void SdlUiPainter::DrawRect(const UiDrawCommand& c) {
    const bool radial = Cut(c) && c.fillMethod == ImageFillMethod::Radial360;
    const SpriteTexture* sprite = c.sprite.empty() ? nullptr : SpriteFor(c.sprite);
    // Rotation is tested before the radial fill because DrawQuad handles turned radial fills
    // itself; the other paths assume an upright rectangle.
    if (c.rotated) {
        DrawQuad(c, sprite);
        return;
    }
    if (radial) {
        DrawRadial(c, sprite);
        return;
    }
    if (sprite == nullptr) {
        Rect area = Cut(c) ? LinearFill(c) : c.rect;
        if (c.clipped) {
            area = Intersect(area, c.clip);
        }
        FillArea(area, c.color);
        return;
    }
    DrawSprite(c, *sprite);
}

// Nine slices: corners keep their size, edges stretch one way, the middle both ways.
SdlUiPainter::Sprite9 SdlUiPainter::NineSlices(const Rect& r, const SpriteTexture& s) {
    // Borders shrink when the rectangle is too small for both: with 10 on each side and a width of
    // 12, each gets 6. At a width of 100 they keep their 10, and the cuts lie at 0, 10, 90 and 100
    // from the left. The texture cuts below don't shrink, so the corners are squeezed, not
    // cropped.
    const float l = std::min(s.border[0], r.width / 2.0f);
    const float rt = std::min(s.border[2], r.width / 2.0f);
    const float b = std::min(s.border[1], r.height / 2.0f);
    const float t = std::min(s.border[3], r.height / 2.0f);
    return {{r.x, r.x + l, r.xMax() - rt, r.xMax()},
            {r.y, r.y + b, r.yMax() - t, r.yMax()},
            {0, static_cast<int>(s.border[0]), s.width - static_cast<int>(s.border[2]), s.width},
            // Texture rows grow downwards: its bottom border is at the end.
            {s.height, s.height - static_cast<int>(s.border[1]), static_cast<int>(s.border[3]), 0}};
}

void SdlUiPainter::DrawSprite(const UiDrawCommand& c, const SpriteTexture& s) {
    const SDL_Color sc = ToSdl(c.color);
    // Modulation is stored in the texture, which every image with this sprite name shares, so it
    // is set again for each draw.
    SDL_SetTextureColorMod(s.texture, sc.r, sc.g, sc.b);
    SDL_SetTextureAlphaMod(s.texture, sc.a);
    if (Cut(c)) {
        // A filled image shows the matching part of its whole sprite, unsliced.
        const Rect shown = LinearFill(c);
        // The shown part as fractions of the full rectangle; an empty side gives 0 instead of
        // dividing by zero.
        const float fx = c.rect.width > 0.0f ? (shown.x - c.rect.x) / c.rect.width : 0.0f;
        const float fy = c.rect.height > 0.0f ? (shown.y - c.rect.y) / c.rect.height : 0.0f;
        const float fw = c.rect.width > 0.0f ? shown.width / c.rect.width : 0.0f;
        const float fh = c.rect.height > 0.0f ? shown.height / c.rect.height : 0.0f;
        // The row is counted from the top of the texture: the lowest quarter of a 64 high sprite
        // has fy = 0 and fh = 0.25, so it starts at row 48 and takes 16 rows. At least one source
        // pixel is kept, so a thin sliver still has something to stretch.
        const SDL_Rect src{static_cast<int>(std::lround(fx * s.width)),
                           static_cast<int>(std::lround((1.0f - fy - fh) * s.height)),
                           std::max(1, static_cast<int>(std::lround(fw * s.width))),
                           std::max(1, static_cast<int>(std::lround(fh * s.height)))};
        const SDL_Rect dst = PixelRect(shown, height_);
        if (dst.w > 0 && dst.h > 0) {
            SDL_RenderCopy(renderer_, s.texture, &src, &dst);
        }
        return;
    }
    const Sprite9 slices = NineSlices(c.rect, s);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            const float w = slices.dx[i + 1] - slices.dx[i];
            const float h = slices.dy[j + 1] - slices.dy[j];
            const int sw = slices.sx[i + 1] - slices.sx[i];
            // Texture cuts run from the bottom row upwards, so the lower index holds the larger
            // row, and sy[j + 1] is the top of the source slice.
            const int sh = slices.sy[j] - slices.sy[j + 1];
            if (w <= 0.0f || h <= 0.0f || sw <= 0 || sh <= 0) {
                continue;
            }
            const SDL_Rect src{slices.sx[i], slices.sy[j + 1], sw, sh};
            // Float edges are shared by neighbouring slices, so no seam appears from rounding each
            // one by itself.
            const SDL_FRect dst = FloatRect(slices.dx[i], slices.dy[j], w, h, height_);
            SDL_RenderCopyF(renderer_, s.texture, &src, &dst);
        }
    }
}

// An upright image is already in screen coordinates, so its points are placed unchanged.
void SdlUiPainter::DrawRadial(const UiDrawCommand& c, const SpriteTexture* sprite) {
    DrawRadialIn(
        c, c.rect, [](Vector2 p) { return p; }, sprite);
}

// Builds the filled sector as a fan of triangles around the centre. All the angle work is done in
// the unturned rectangle `r`, and `place` moves only the finished points, so turned and upright
// images share this code.
void SdlUiPainter::DrawRadialIn(const UiDrawCommand& c, const Rect& r,
                                const std::function<Vector2(Vector2)>& place, const SpriteTexture* sprite) {
    const float amount = std::clamp(c.fillAmount, 0.0f, 1.0f);
    if (amount <= 0.0f || r.width <= 0.0f || r.height <= 0.0f) {
        return;
    }
    // Degrees counted counter-clockwise from the right. With y up, a clockwise fill therefore runs
    // through decreasing angles.
    constexpr float kOrigins[4] = {-90.0f, 0.0f, 90.0f, 180.0f}; // bottom, right, top, left
    const float origin = kOrigins[std::clamp(c.fillOrigin, 0, 3)];
    const float dir = c.fillClockwise ? -1.0f : 1.0f;
    const float sweep = amount * 360.0f;
    const Vector2 centre = r.center();
    const float hw = r.width / 2.0f;
    const float hh = r.height / 2.0f;
    // Sweep steps, plus the corners so that the fan's outline stays on the rectangle's edges.
    std::vector<float> steps;
    for (float t = 0.0f; t < sweep; t += 15.0f) {
        steps.push_back(t);
    }
    // The exact end is added because the loop stops short of it: a quarter fill steps 0, 15 and so
    // on to 75, and this adds 90.
    steps.push_back(sweep);
    for (float sxSign : {-1.0f, 1.0f}) {
        for (float sySign : {-1.0f, 1.0f}) {
            const float corner = std::atan2(sySign * hh, sxSign * hw) * Mathf::Rad2Deg;
            // Turns the corner's angle into its distance along the sweep, from 0 up to 360. In a
            // 200 by 100 rectangle filled clockwise from the bottom, the lower left corner lies at
            // about -153.4 degrees, so it is reached after about 63.4. Without this step the
            // triangle there would cut the corner off.
            const float t = Mathf::Repeat((corner - origin) * dir, 360.0f);
            if (t < sweep) {
                steps.push_back(t);
            }
        }
    }
    // Neighbouring steps become the two outer points of a triangle, so they must be in order or
    // the wedges would overlap.
    std::sort(steps.begin(), steps.end());
    const SDL_Color sc = ToSdl(c.color);
    auto vertex = [&](Vector2 p) {
        SDL_Vertex v{};
        const Vector2 at = place(p);
        v.position = {at.x, static_cast<float>(height_) - at.y};
        v.color = sc;
        // Taken from the point before placing, so the sprite turns with its element. It is
        // stretched whole over the rectangle, without slices.
        v.tex_coord = {(p.x - r.x) / r.width, 1.0f - (p.y - r.y) / r.height};
        return v;
    };
    auto edgePoint = [&](float t) {
        const float a = (origin + dir * t) * Mathf::Deg2Rad;
        const float cx = std::cos(a);
        const float cy = std::sin(a);
        // Stretches the direction to whichever side it meets first: with half sizes of 100 and 50,
        // 45 degrees gives the smaller of 141.4 and 70.7, the point (50, 50) from the centre. A
        // direction along an axis never meets the sides parallel to it, hence the huge value
        // instead of a division by zero.
        const float k = std::min(std::abs(cx) > 1e-6f ? hw / std::abs(cx) : 1e9f,
                                 std::abs(cy) > 1e-6f ? hh / std::abs(cy) : 1e9f);
        return Vector2{centre.x + cx * k, centre.y + cy * k};
    };
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(steps.size() * 3);
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        // A corner can fall on a regular step, as at 45 degrees in a square; the empty triangle
        // between the two is skipped.
        if (steps[i + 1] - steps[i] <= 1e-4f) {
            continue;
        }
        vertices.push_back(vertex(centre));
        vertices.push_back(vertex(edgePoint(steps[i])));
        vertices.push_back(vertex(edgePoint(steps[i + 1])));
    }
    SDL_Texture* texture = sprite != nullptr ? sprite->texture : nullptr;
    if (texture != nullptr) {
        // The tint comes from the vertex colours here, so the modulation left by an earlier
        // DrawSprite is set back to neutral.
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

void SdlUiPainter::DrawQuad(const UiDrawCommand& c, const SpriteTexture* sprite) {
    // Laid out in the element's own unturned rectangle, from (0, 0), then placed through the quad.
    const std::optional<QuadFrame> frame = QuadFrame::Of(c);
    if (!frame) {
        return;
    }
    const float w = frame->width;
    const float h = frame->height;
    const auto place = [&](Vector2 p) { return frame->Place(p); };
    // The copy keeps the fill settings but has an upright rectangle at (0, 0), so LinearFill and
    // DrawRadialIn work as they do for straight images.
    UiDrawCommand local = c;
    local.rect = {0.0f, 0.0f, w, h};
    if (Cut(c) && c.fillMethod == ImageFillMethod::Radial360) {
        DrawRadialIn(local, local.rect, place, sprite);
        return;
    }
    SDL_Texture* texture = sprite != nullptr ? sprite->texture : nullptr;
    const SDL_Color sc = ToSdl(c.color);
    std::vector<SDL_Vertex> vertices;
    // A piece of the rectangle [x0, x1] x [y0, y1] showing the texture's part [u0, u1] x [v0, v1]
    // (texture rows grow downwards).
    const auto piece = [&](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
        const auto vertex = [&](float x, float y, float u, float v) {
            SDL_Vertex out{};
            const Vector2 at = place({x, y});
            out.position = {at.x, static_cast<float>(height_) - at.y};
            out.color = sc;
            out.tex_coord = {u, v};
            return out;
        };
        // From the lower left counter-clockwise: a, b, d, e. The two triangles share the diagonal
        // from a to d.
        const SDL_Vertex a = vertex(x0, y0, u0, v1);
        const SDL_Vertex b = vertex(x1, y0, u1, v1);
        const SDL_Vertex d = vertex(x1, y1, u1, v0);
        const SDL_Vertex e = vertex(x0, y1, u0, v0);
        vertices.insert(vertices.end(), {a, b, d, a, d, e});
    };
    if (texture == nullptr || Cut(c)) {
        // A flat rectangle, or a filled image showing the matching part of its whole sprite.
        const Rect shown = Cut(c) ? LinearFill(local) : local.rect;
        // The texture part matches the shown part: a horizontal fill of 0.25 from the left samples
        // u from 0 to 0.25. The v values are turned over because the layout has y up.
        piece(shown.xMin(), shown.yMin(), shown.xMax(), shown.yMax(), shown.xMin() / w,
              1.0f - shown.yMax() / h, shown.xMax() / w, 1.0f - shown.yMin() / h);
    } else {
        // Nine slices, as straight images have them.
        const Sprite9 slices = NineSlices(local.rect, *sprite);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i) {
                if (slices.dx[i + 1] - slices.dx[i] <= 0.0f || slices.dy[j + 1] - slices.dy[j] <= 0.0f) {
                    continue;
                }
                // Geometry takes texture positions as fractions from 0 to 1, so the slices' pixel
                // cuts are divided by the sprite's size.
                const float sw = static_cast<float>(sprite->width);
                const float sh = static_cast<float>(sprite->height);
                piece(slices.dx[i], slices.dy[j], slices.dx[i + 1], slices.dy[j + 1], slices.sx[i] / sw,
                      slices.sy[j + 1] / sh, slices.sx[i + 1] / sw, slices.sy[j] / sh);
            }
        }
    }
    if (texture != nullptr) {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    // SDL draws untextured geometry with the renderer's blend mode and textured geometry with the
    // texture's own, so this matters for flat quads.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

// Returns the string rendered as one white texture, from the cache when it can. Colour is left out
// of the key because DrawText applies it when copying, so a text that fades or changes colour
// keeps its texture.
const SdlUiPainter::TextTexture* SdlUiPainter::TextFor(const UiDrawCommand& c, FontMetrics& fonts,
                                                       int& penStart) {
    // The pen's whole pixel moves the texture; its fraction changes where glyphs round to, so it is
    // part of what the texture shows.
    const float whole = std::floor(c.origin.x);
    // Sixteen steps per pixel limit how many versions of a moving text get cached: a pen at 10.3
    // gives whole 10 and fraction 5/16. Rounding down first also suits negative positions, as
    // -0.25 becomes -1 and 0.75.
    const float fraction = std::round((c.origin.x - whole) * 16.0f) / 16.0f;
    penStart = static_cast<int>(whole);
    // The member string is reused so that a cache hit needn't allocate a new one. The separators
    // keep the font name and the numbers from running into what follows; the text comes last and
    // needs no end mark.
    key_.clear();
    key_.append(c.font).push_back('\x1f');
    key_.append(std::to_string(std::lround(c.fontSize * 64.0f)));
    key_.push_back(c.bold ? 'b' : 'r');
    key_.append(std::to_string(static_cast<int>(fraction * 16.0f)));
    key_.push_back('\x1f');
    key_.append(c.text);
    if (auto it = texts_.find(key_); it != texts_.end()) {
        // Marks the text as in use, which holds off EvictTexts.
        it->second.lastUsed = frame_;
        return &it->second;
    }
    struct Placed {
        int left;
        GlyphBitmap glyph;
    };
    std::vector<Placed> placed;
    float pen = fraction;
    int minX = 0;
    int maxX = 0;
    int maxTop = 0;
    int minBottom = 0;
    bool any = false;
    for (char32_t cp : DecodeUtf8(c.text)) {
        Placed p{};
        // Characters without pixels, such as a space, are not placed but still move the pen below.
        if (fonts.Render(c.font, c.bold, c.fontSize, cp, p.glyph) && p.glyph.width > 0 &&
            p.glyph.height > 0) {
            p.left = static_cast<int>(std::lround(pen)) + p.glyph.left;
            const int right = p.left + p.glyph.width;
            // Heights are measured upwards from the baseline, so a glyph with top 9 and height 12
            // reaches down to -3.
            const int bottom = p.glyph.top - p.glyph.height;
            // The first glyph sets the bounds instead of being compared with the starting zeros;
            // otherwise the texture would always stretch to include the origin.
            minX = any ? std::min(minX, p.left) : p.left;
            maxX = any ? std::max(maxX, right) : right;
            maxTop = any ? std::max(maxTop, p.glyph.top) : p.glyph.top;
            minBottom = any ? std::min(minBottom, bottom) : bottom;
            any = true;
            placed.push_back(std::move(p));
        }
        pen += fonts.Advance(c.font, c.bold, c.fontSize, cp);
    }
    TextTexture t;
    t.lastUsed = frame_;
    // A text without visible glyphs is cached with a null texture, so it isn't laid out again on
    // each draw and DrawText just skips it.
    if (any) {
        t.width = maxX - minX;
        t.height = maxTop - minBottom;
        t.left = minX;
        t.top = maxTop;
        std::vector<std::uint8_t> px(
            static_cast<std::size_t>(t.width) * static_cast<std::size_t>(t.height) * 4, 0);
        for (const Placed& p : placed) {
            for (int row = 0; row < p.glyph.height; ++row) {
                // Row 0 belongs to the highest glyph top: with maxTop 12, a glyph with top 9
                // starts at row 3.
                const int ty = maxTop - p.glyph.top + row;
                for (int col = 0; col < p.glyph.width; ++col) {
                    const std::uint8_t cov =
                        p.glyph.coverage[static_cast<std::size_t>(row * p.glyph.width + col)];
                    std::uint8_t* dst =
                        &px[(static_cast<std::size_t>(ty) * static_cast<std::size_t>(t.width) +
                             static_cast<std::size_t>(p.left - minX + col)) *
                            4];
                    dst[0] = dst[1] = dst[2] = 255;
                    // Where glyph boxes overlap, the stronger coverage stays, so the empty edge of
                    // one glyph can't erase part of its neighbour.
                    dst[3] = std::max(dst[3], cov);
                }
            }
        }
        t.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width, t.height);
        if (t.texture != nullptr) {
            SDL_UpdateTexture(t.texture, nullptr, px.data(), t.width * 4);
            SDL_SetTextureBlendMode(t.texture, SDL_BLENDMODE_BLEND);
        }
    }
    return &texts_.emplace(key_, t).first->second;
}

void SdlUiPainter::DrawText(const UiDrawCommand& c, FontMetrics& fonts) {
    int penStart = 0;
    const TextTexture* t = TextFor(c, fonts, penStart);
    if (t == nullptr || t->texture == nullptr) {
        return;
    }
    const SDL_Color sc = ToSdl(c.color);
    SDL_SetTextureColorMod(t->texture, sc.r, sc.g, sc.b);
    SDL_SetTextureAlphaMod(t->texture, sc.a);
    // The glyph row just under `top` above the baseline is screen row baseline + top - 1 (y up).
    const int baseline = static_cast<int>(std::lround(c.origin.y));
    // penStart puts back the whole pixels that TextFor kept out of the texture. With a height of
    // 600, a baseline at 100 and a top of 12, the texture starts at SDL row 488.
    const SDL_Rect dst{penStart + t->left, height_ - (baseline + t->top), t->width, t->height};
    SDL_RenderCopy(renderer_, t->texture, nullptr, &dst);
}

void SdlUiPainter::EvictTexts() {
    for (auto it = texts_.begin(); it != texts_.end();) {
        // lastUsed is a copy of an earlier or equal frame_, so the difference can't drop below
        // zero. The texture is destroyed before its entry, which holds the only lasting pointer to
        // it.
        if (frame_ - it->second.lastUsed > kTextKeepFrames) {
            SDL_DestroyTexture(it->second.texture);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine
