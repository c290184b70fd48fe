#pragma once

#include "engine/platform/frame_record.h"

#include <SDL.h>

#include <functional>
#include <optional>
#include <vector>

namespace engine {

// A simple view of the recorded scene through every camera that draws to the screen, in their
// drawing order: a camera that clears fills its viewport with its background colour, one that clears
// only depth adds its layers over what is there. Each renderer of a camera's layers is the outline of
// its projected box (a turned box shows turned) in its first material's colour; lights and particle
// systems are small markers. The global post-processing volumes tint the view once, after the last
// camera that takes post-processing, so cameras after it draw untinted on top. Enough to see where
// things are; no meshes, textures or lighting exist in this build.
class SdlScenePainter {
public:
    explicit SdlScenePainter(SDL_Renderer* renderer) : renderer_(renderer) {}
    // `afterCamera` (when set) runs once each camera's scene is drawn, with the camera's instance id,
    // so that what belongs to that camera's view is drawn before the next camera.
    void Paint(const FrameRecord& frame, int width, int height,
               const std::function<void(std::uint64_t camera)>& afterCamera = {});

    // The screen point (y up) of a world point seen by `camera`, or nothing behind its near plane.
    static std::optional<Vector2> Project(const CameraRecord& camera, Vector3 world, int width, int height);
    // The convex outline of the points, counter-clockwise, without repeated or inner points.
    static std::vector<Vector2> ConvexHull(std::vector<Vector2> points);

private:
    void Fill(float x, float y, float w, float h, Color color);
    void FillPolygon(const std::vector<Vector2>& outline, Color color);
    void PaintCamera(const FrameRecord& frame, const CameraRecord& camera, int width, int height);
    void PaintTint(const FrameRecord& frame, int width, int height);

    SDL_Renderer* renderer_;
    int height_ = 0;
};

} // namespace engine
