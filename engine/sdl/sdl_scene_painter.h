#pragma once

#include "engine/platform/frame_record.h"

#include <SDL.h>

#include <optional>

namespace engine {

// A simple view of the recorded scene through the active camera (the deepest one that draws to
// the screen): every renderer's bounding box as the screen rectangle around its projected corners in
// its first material's colour, lights and particle systems as small markers, and the global
// post-processing volumes as a tint over the view. Enough to see where things are; no meshes,
// textures or lighting exist in this build.
class SdlScenePainter {
public:
    explicit SdlScenePainter(SDL_Renderer* renderer) : renderer_(renderer) {}
    void Paint(const FrameRecord& frame, int width, int height);

    // The screen point (y up) of a world point seen by `camera`, or nothing behind its near plane.
    static std::optional<Vector2> Project(const CameraRecord& camera, Vector3 world, int width, int height);

private:
    void Fill(float x, float y, float w, float h, Color color);

    SDL_Renderer* renderer_;
    int height_ = 0;
};

} // namespace engine
