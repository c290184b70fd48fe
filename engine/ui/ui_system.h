#pragma once

#include "engine/base/handle.h"
#include "engine/platform/frame_record.h"
#include "engine/ui/font.h"
#include "engine/world/engine_system.h"

#include <memory>
#include <vector>

namespace engine {

class Canvas;
class GameObject;
class Graphic;
class RectTransform;
class StateHasher;
class World;

// The UI toolkit's engine system: it owns the font metrics, keeps the enabled canvases, brings them
// up to date at the end of each frame (a canvas whose elements did not change since its last build
// keeps its layout and draw list) and hands the composed draw list to the frame record.
class UiSystem : public EngineSystem {
public:
    explicit UiSystem(World& world);
    ~UiSystem() override;

    // The current runtime's UI system, or null.
    static UiSystem* Current();

    FontMetrics& fonts() { return *fonts_; }
    // The FreeType metrics behind fonts(), to register font families.
    FreeTypeFontMetrics& fontLibrary() { return *fonts_; }

    void RegisterCanvas(Canvas* canvas);
    void UnregisterCanvas(Canvas* canvas);

    // Rebuilds what changed; cheap when nothing did.
    void UpdateCanvases();
    // Before pointer input is handled: the pointer hits what the last frame drew, so only a canvas
    // never built yet (or a change of which canvases show) needs an update now; everything else is
    // brought up to date once, at the end of the frame.
    void UpdateCanvasesForInput();
    // Back to front, as of the last update.
    const std::vector<UiDrawCommand>& drawList() const { return drawList_; }
    // The topmost graphic under a screen point that catches the pointer, or null.
    Graphic* Raycast(Vector2 screenPoint) const;
    // How many canvas builds ran (a canvas build is skipped when nothing in it changed).
    std::uint64_t buildCount() const { return buildCount_; }
    // How many times the canvases were walked to find what changed.
    std::uint64_t checkCount() const { return checkCount_; }

    void EndOfFrame() override;

private:
    struct Digests {
        std::uint64_t all = 0;
        std::uint64_t layout = 0;
    };
    void PlaceRoot(Canvas& canvas);
    static std::uint64_t HashTree(RectTransform* rect, StateHasher& all, bool placedByGroup,
                                  std::uint64_t commit, std::uint64_t parentVersion);
    // `commit` non-zero: records every element's layout values as those of the layout of that build.
    Digests Digest(Canvas& canvas, std::uint64_t commit = 0) const;
    // The layout roots of what changed since the layout of build `laidOut`.
    static void CollectLayoutRoots(RectTransform* rect, const RectTransform* root, std::uint64_t laidOut,
                                   std::vector<RectTransform*>& roots);
    // Lays out again only when `layout` says so; draws again always.
    void Build(Canvas& canvas, bool layout, Digests digests);
    std::vector<Canvas*> SortedRoots() const;
    // The instance ids of the cameras whose views the canvases belong to (0: drawn over all).
    static std::vector<std::uint64_t> ViewCameras(const std::vector<Canvas*>& roots);

    World& world_;
    std::unique_ptr<FreeTypeFontMetrics> fonts_;
    std::vector<Handle<Canvas>> canvases_;
    std::uint64_t nextOrder_ = 0;
    std::vector<UiDrawCommand> drawList_;
    std::vector<Canvas*> drawOrder_;
    std::vector<std::uint64_t> drawCameras_;
    std::uint64_t composedFrom_ = 0;
    std::uint64_t buildCount_ = 0;
    std::uint64_t checkCount_ = 0;
};

} // namespace engine
