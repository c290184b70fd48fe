// Time per frame of a widget scene (300 widgets, 100 of them texts) laid out by the UI toolkit and
// drawn by the desktop backend offscreen, against a plain SDL2 program that draws the same
// rectangles and the same texts, rendered once with SDL2_ttf and kept as textures, on the same kind
// of software renderer. Both sides draw into 1280x720 memory surfaces.

#include "bench/widget_scene.h"
#include "engine/platform/time.h"
#include "engine/runtime.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Steps a widget scene through the runtime, then lets a small SDL program draw the same picture
// and compares the time per frame. The runtime must step before the peer exists, because PlainSdl
// is built from the draw list those steps leave behind. Its constructor turns each command into a
// ready rectangle or texture, so text rendering stays out of its timed frames. The runtime's clock
// is advanced by hand, so scene time does not depend on the speed of the machine.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 200;
constexpr int kRuns = 5;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The plain program: a software renderer on a surface, the rectangles filled directly and every text
// an SDL2_ttf texture made once.
class PlainSdl {
public:
    explicit PlainSdl(const std::vector<UiDrawCommand>& commands) {
        // The renderer draws into this surface, so the surface must exist first and outlive it.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGBA32);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        TTF_Init();
        font_ = TTF_OpenFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 14);
        for (const UiDrawCommand& c : commands) {
            Item item;
            // Channels go from 0..1 to 0..255 and the fraction is cut off: 0.5 becomes 127.
            item.color = {static_cast<Uint8>(c.color.r * 255), static_cast<Uint8>(c.color.g * 255),
                          static_cast<Uint8>(c.color.b * 255), static_cast<Uint8>(c.color.a * 255)};
            if (c.kind == UiDrawKind::Text) {
                // Text is rendered in white because Frame multiplies the texture by the item's
                // colour, and white takes on that colour unchanged.
                SDL_Surface* s = TTF_RenderUTF8_Blended(font_, c.text.c_str(), {255, 255, 255, 255});
                if (s == nullptr) {
                    continue;
                }
                item.texture = SDL_CreateTextureFromSurface(renderer_, s);
                // The UI counts y upwards from the bottom and SDL downwards from the top, hence
                // the subtraction from kHeight. `origin` is treated as the baseline, so the font's
                // ascent is taken off as well to reach the top edge.
                item.rect = {static_cast<int>(c.origin.x),
                             kHeight - static_cast<int>(c.origin.y) - TTF_FontAscent(font_), s->w, s->h};
                // The texture has its own copy of the pixels. The surface is freed only now
                // because its width and height were needed for the rectangle.
                SDL_FreeSurface(s);
            } else {
                // The upper edge in UI space becomes SDL's top: a rectangle at y = 100 with height
                // 40 has yMax 140 and lands at 720 - 140 = 580.
                item.rect = {static_cast<int>(c.rect.x), kHeight - static_cast<int>(c.rect.yMax()),
                             static_cast<int>(c.rect.width), static_cast<int>(c.rect.height)};
            }
            items_.push_back(item);
        }
    }
    // Things go before what they depend on: textures before their renderer, the font before
    // TTF_Quit, the renderer before the surface it draws into.
    ~PlainSdl() {
        for (Item& i : items_) {
            if (i.texture != nullptr) {
                SDL_DestroyTexture(i.texture);
            }
        }
        TTF_CloseFont(font_);
        TTF_Quit();
        SDL_DestroyRenderer(renderer_);
        SDL_FreeSurface(surface_);
    }
    void Frame() {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        // Items are drawn in the order of the command list, so later ones cover earlier ones as
        // the list intends.
        for (const Item& i : items_) {
            if (i.texture != nullptr) {
                SDL_SetTextureColorMod(i.texture, i.color.r, i.color.g, i.color.b);
                SDL_RenderCopy(renderer_, i.texture, nullptr, &i.rect);
            } else {
                SDL_SetRenderDrawColor(renderer_, i.color.r, i.color.g, i.color.b, i.color.a);
                SDL_RenderFillRect(renderer_, &i.rect);
            }
        }
        SDL_RenderPresent(renderer_);
    }

private:
    // A null texture marks a filled rectangle. Otherwise the texture belongs to PlainSdl, whose
    // destructor destroys it.
    struct Item {
        SDL_Rect rect{};
        SDL_Color color{};
        SDL_Texture* texture = nullptr;
    };
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    TTF_Font* font_ = nullptr;
    std::vector<Item> items_;
};

} // namespace

int main() {
    SdlWindowOptions options;
    options.offscreen = true;
    options.noAudio = true;
    options.width = kWidth;
    options.height = kHeight;
    auto backend = SdlBackend::Create(options);
    if (backend == nullptr) {
        std::fprintf(stderr, "no offscreen renderer\n");
        return 1;
    }
    RuntimeOptions ro;
    auto manual = std::make_shared<ManualClock>(0.0);
    // The runtime shares ownership of the clock through the options; this reference lets main go
    // on advancing it.
    ManualClock& clock = *manual;
    ro.clock = manual;
    ro.backend = backend;
    ro.screenWidth = kWidth;
    ro.screenHeight = kHeight;
    Runtime runtime(ro);
    bench::BuildWidgetScene();
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1.0 / 60.0);
        runtime.Step();
    }
    // A copy, so the steps timed below cannot change what the peer was built from or the command
    // count printed at the end.
    const std::vector<UiDrawCommand> commands = UiSystem::Current()->drawList();
    PlainSdl plain(commands);

    std::vector<double> ours;
    std::vector<double> peer;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            clock.Advance(1.0 / 60.0);
            runtime.Step();
        }
        // Seconds for the whole batch become microseconds per frame: 0.1 s for 200 frames is 500
        // us. The clock is read once per batch, so its own cost hardly counts.
        ours.push_back(Seconds(start) / kFrames * 1e6);
        start = std::chrono::steady_clock::now();
        for (int f = 0; f < kFrames; ++f) {
            plain.Frame();
        }
        peer.push_back(Seconds(start) / kFrames * 1e6);
    }
    const double o = Median(ours);
    const double p = Median(peer);
    std::printf("widget frame of %zu draw commands drawn offscreen: ours %.1f us, sdl %.1f us, ratio %.2f\n",
                commands.size(), o, p, o / p);
    return 0;
}
