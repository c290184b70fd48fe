#pragma once

#include "engine/platform/frame_record.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class FontMetrics;
struct RuntimeState;
struct Sprite;

// Draws a frame record with an SDL renderer: the scene view first, then the UI draw list back to
// front. Pixel coverage follows the headless rasteriser (a pixel is drawn when its centre is inside),
// and text is composed from the glyphs of the same font metrics the layout measured with, so the
// window shows the layout the headless tests read. Sprites have no pixels in this build: a
// catalogue sprite is drawn as a generated panel with an outline in its border area (sliced, so the
// border keeps its size), a name the catalogue lacks as a flat rectangle (logged once per name). A
// turned element's rectangle is drawn as its quad, with its slices and fill laid along its sides.
// Composed texts and sprite panels are kept between frames; a text unused for a while is dropped.
class SdlUiPainter {
public:
    explicit SdlUiPainter(SDL_Renderer* renderer);
    ~SdlUiPainter();
    SdlUiPainter(const SdlUiPainter&) = delete;
    SdlUiPainter& operator=(const SdlUiPainter&) = delete;

    // The runtime whose catalogue and UI fonts the painter uses (null: none).
    void Attach(RuntimeState* state) { state_ = state; }
    // `fonts` null: the attached runtime's UI system's metrics (texts are skipped without one).
    // Paints the commands drawn over every camera; those of one camera's view are painted with it,
    // by PaintCameraUi, before.
    void Paint(const FrameRecord& frame, int width, int height, FontMetrics* fonts = nullptr);
    void PaintCameraUi(const FrameRecord& frame, std::uint64_t camera, int width, int height);
    // The commands of `camera` (0: those drawn over every camera).
    void PaintUi(const std::vector<UiDrawCommand>& commands, int width, int height, FontMetrics* fonts,
                 std::uint64_t camera = 0);

    // Instance id of the object that holds the keyboard focus (0: none); its rectangles get an outline.
    void SetFocused(std::uint64_t source) { focused_ = source; }
    std::size_t cachedTexts() const { return texts_.size(); }

private:
    RuntimeState* state_ = nullptr;
    struct TextTexture {
        SDL_Texture* texture = nullptr;
        int left = 0; // pixels right of the pen's whole-pixel start
        int top = 0;  // pixels above the baseline's row
        int width = 0;
        int height = 0;
        std::uint64_t lastUsed = 0;
    };
    struct SpriteTexture {
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        float border[4] = {}; // left, bottom, right, top
    };

    void DrawRect(const UiDrawCommand& c);
    // A rectangle of a turned element: its fill, slices or fan laid out in the quad.
    void DrawQuad(const UiDrawCommand& c, const SpriteTexture* sprite);
    FontMetrics* FontsOf(FontMetrics* fonts) const;
    void DrawText(const UiDrawCommand& c, FontMetrics& fonts);
    void DrawFocus(const Rect& r);
    void FillArea(const Rect& area, Color color);
    void DrawSprite(const UiDrawCommand& c, const SpriteTexture& sprite);
    void DrawRadial(const UiDrawCommand& c, const SpriteTexture* sprite);
    // The fan of a radial fill laid out in `r`, each point placed on the screen by `place`.
    void DrawRadialIn(const UiDrawCommand& c, const Rect& r, const std::function<Vector2(Vector2)>& place,
                      const SpriteTexture* sprite);
    // Where the nine slices of a sprite stand in `r` and which texture pixels each shows.
    struct Sprite9 {
        float dx[4];
        float dy[4];
        int sx[4];
        int sy[4];
    };
    static Sprite9 NineSlices(const Rect& r, const SpriteTexture& s);
    const SpriteTexture* SpriteFor(const std::string& name);
    const TextTexture* TextFor(const UiDrawCommand& c, FontMetrics& fonts, int& penStart);
    void SetClip(const UiDrawCommand& c);
    void EvictTexts();

    SDL_Renderer* renderer_;
    int width_ = 0;
    int height_ = 0;
    std::uint64_t frame_ = 0;
    std::uint64_t focused_ = 0;
    std::unordered_map<std::string, TextTexture> texts_;
    std::unordered_map<std::string, SpriteTexture> sprites_;
    std::set<std::string, std::less<>> missing_;
    std::string key_; // reused text cache key
};

} // namespace engine
