#pragma once

#include "engine/base/handle.h"
#include "engine/platform/frame_record.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_component.h"

#include <cstdint>
#include <vector>

namespace engine {

// The root of a tree of UI elements. A canvas on an object without a canvas above it is a root
// canvas: it covers the screen and draws its elements in hierarchy order (a parent before its
// children, earlier siblings first). Root canvases draw in ascending sort order, equal orders in the
// order they were enabled. A canvas below another one is an ordinary element of it.
// A root canvas given a `worldCamera` is part of that camera's view: it is drawn right after that
// camera's scene, under the cameras drawn after it and under every canvas without a camera (those
// are drawn over all cameras, and take the pointer first). While its camera does not draw to the
// screen it is drawn as one without.
class Canvas : public UiComponent {
public:
    int sortOrder = 0;
    Handle<Camera> worldCamera;

    void HashState(StateHasher& hash) const override;
    bool isRootCanvas() const;
    // Brings every canvas up to date now: layouts, positions and the draw list.
    static void ForceUpdateCanvases();

protected:
    void EngineOnEnable() override;
    void EngineOnDisable() override;

private:
    friend class UiSystem;

    struct HitTarget {
        Handle<Graphic> graphic;
        Rect rect;
    };
    bool built_ = false;
    std::uint64_t buildId_ = 0; // the UI system's build count at this canvas's last build
    std::uint64_t laidOut_ = 0; // the same at its last layout
    std::uint64_t builtHash_ = 0;
    std::uint64_t builtLayoutHash_ = 0;
    std::uint64_t order_ = 0;
    std::vector<UiDrawCommand> commands_;
    std::vector<HitTarget> hits_;
};

// Fades, disables or makes click-through a whole subtree: alpha multiplies into everything drawn
// below, `interactable` false makes every control below unusable, `blocksRaycasts` false lets the
// pointer pass through. `ignoreParentGroups` stops the groups above from counting.
class CanvasGroup : public UiComponent {
public:
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    void HashState(StateHasher& hash) const override;
    // Whether the groups on `object` and above let its controls be used.
    static bool AllowsInteraction(const GameObject* object);
};

// Clips everything drawn below it (not itself) to its rectangle, for drawing and for the pointer.
class RectMask2D : public UiComponent {};

} // namespace engine
