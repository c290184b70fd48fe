#include "engine/sdl/sdl_scene_painter.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float kMarker = 6.0f;

Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

const CameraRecord* ActiveCamera(const FrameRecord& frame) {
    const CameraRecord* best = nullptr;
    for (const CameraRecord& c : frame.cameras) {
        if (c.targetTexture.empty() && (best == nullptr || c.depth >= best->depth)) {
            best = &c;
        }
    }
    return best;
}

} // namespace

std::optional<Vector2> SdlScenePainter::Project(const CameraRecord& camera, Vector3 world, int width,
                                                int height) {
    const Vector3 local = Quaternion::Inverse(camera.rotation) * (world - camera.position);
    const float vw = camera.viewport.width * static_cast<float>(width);
    const float vh = camera.viewport.height * static_cast<float>(height);
    const float vx = camera.viewport.x * static_cast<float>(width);
    const float vy = camera.viewport.y * static_cast<float>(height);
    const float aspect = vh > 0.0f ? vw / vh : 1.0f;
    float nx = 0.0f;
    float ny = 0.0f;
    if (camera.orthographic) {
        const float half = std::max(camera.orthographicSize, 1e-3f);
        nx = local.x / (half * aspect);
        ny = local.y / half;
    } else {
        if (local.z < camera.nearClipPlane) {
            return std::nullopt;
        }
        const float t = std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
        nx = local.x / (local.z * t * aspect);
        ny = local.y / (local.z * t);
    }
    return Vector2{vx + (nx + 1.0f) * 0.5f * vw, vy + (ny + 1.0f) * 0.5f * vh};
}

void SdlScenePainter::Fill(float x, float y, float w, float h, Color color) {
    const SDL_FRect r{x, static_cast<float>(height_) - y - h, w, h};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    SDL_RenderFillRectF(renderer_, &r);
}

void SdlScenePainter::Paint(const FrameRecord& frame, int width, int height) {
    height_ = height;
    const CameraRecord* camera = ActiveCamera(frame);
    if (camera == nullptr) {
        return;
    }
    const Color bg = camera->backgroundColor;
    Fill(camera->viewport.x * width, camera->viewport.y * height, camera->viewport.width * width,
         camera->viewport.height * height, {bg.r, bg.g, bg.b, 1.0f});
    for (const RendererRecord& r : frame.renderers) {
        if ((camera->cullingMask & (1u << (r.layer & 31))) == 0) {
            continue;
        }
        float x0 = 1e9f;
        float y0 = 1e9f;
        float x1 = -1e9f;
        float y1 = -1e9f;
        bool any = false;
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 half = r.boundsSize * 0.5f;
            const Vector3 p{r.boundsCenter.x + ((corner & 1) != 0 ? half.x : -half.x),
                            r.boundsCenter.y + ((corner & 2) != 0 ? half.y : -half.y),
                            r.boundsCenter.z + ((corner & 4) != 0 ? half.z : -half.z)};
            if (auto s = Project(*camera, p, width, height)) {
                x0 = std::min(x0, s->x);
                y0 = std::min(y0, s->y);
                x1 = std::max(x1, s->x);
                y1 = std::max(y1, s->y);
                any = true;
            }
        }
        if (!any) {
            continue;
        }
        const Color c = r.materials.empty() ? Color{0.7f, 0.7f, 0.7f} : r.materials.front().color;
        Fill(x0, y0, std::max(1.0f, x1 - x0), std::max(1.0f, y1 - y0), c);
    }
    for (const LightRecord& l : frame.lights) {
        if (auto s = Project(*camera, l.position, width, height)) {
            Fill(s->x - kMarker / 2, s->y - 1, kMarker, 2, l.color);
            Fill(s->x - 1, s->y - kMarker / 2, 2, kMarker, l.color);
        }
    }
    for (const ParticleRecord& p : frame.particles) {
        if (auto s = Project(*camera, p.position, width, height)) {
            const Color c = p.playing ? Color{1, 1, 1, 0.9f} : Color{0.5f, 0.5f, 0.5f, 0.9f};
            Fill(s->x - kMarker / 2, s->y - kMarker / 2, kMarker, kMarker, c);
        }
    }
    // Post-processing as one tint: bloom brightens, vignette darkens, exposure goes either way.
    float light = 0.0f;
    float dark = 0.0f;
    for (const PostProcessRecord& v : frame.postProcessing) {
        if (!v.isGlobal) {
            continue;
        }
        const float w = std::clamp(v.weight, 0.0f, 1.0f);
        if (v.profile.bloom && v.profile.bloom->active) {
            light += 0.15f * w * v.profile.bloom->intensity;
        }
        if (v.profile.vignette && v.profile.vignette->active) {
            dark += 0.3f * w * v.profile.vignette->intensity;
        }
        if (v.profile.colorAdjustments && v.profile.colorAdjustments->active) {
            const float e = v.profile.colorAdjustments->postExposure * 0.1f * w;
            (e > 0.0f ? light : dark) += std::abs(e);
        }
    }
    if (light > 0.0f) {
        Fill(0, 0, static_cast<float>(width), static_cast<float>(height), {1, 1, 1, std::min(light, 0.5f)});
    }
    if (dark > 0.0f) {
        Fill(0, 0, static_cast<float>(width), static_cast<float>(height), {0, 0, 0, std::min(dark, 0.5f)});
    }
}

} // namespace engine
