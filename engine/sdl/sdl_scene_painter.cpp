/*
 * Draws one recorded frame as flat shapes through an SDL renderer. Paint walks the frame's cameras
 * in list order, and PaintCamera takes each visible renderer's box corners through Project and
 * ConvexHull to a filled outline. Screen points keep y pointing up until Fill and FillPolygon flip
 * them with height_, so Paint has to store the height before anything is drawn. PaintTint then
 * covers the whole view once, after the last post-processed camera and its afterCamera call, so
 * whatever that call draws is tinted too.
 */
#include "engine/sdl/sdl_scene_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace engine {

namespace {

// In pixels: a light is a cross of two bars, 6 by 2 and 2 by 6, and a particle system is a 6 by 6
// square.
constexpr float kMarker = 6.0f;
constexpr float kLampsOnlyDarkness = 0.35f;

// Clamping first keeps the rounded value inside a byte; 0.5 gives 127.5, which rounds to 128.
Uint8 ToByte(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool OnScreen(const CameraRecord& c) {
    return c.targetTexture.empty();
}

} // namespace

// Turns the point into camera space, scales it so that the view spans -1 to 1 on both axes, then
// maps that onto the viewport. Points outside the view are not rejected, they just land outside
// the viewport. With orthographic size 5 and a full 800 by 600 viewport, a point 5 units above the
// camera's centre gets ny = 1 and y = 600, the top edge.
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
        // The floor keeps a zero or negative size from dividing by zero or mirroring the view.
        // This branch has no depth test, so an orthographic camera also projects what lies behind
        // it.
        const float half = std::max(camera.orthographicSize, 1e-3f);
        nx = local.x / (half * aspect);
        ny = local.y / half;
    } else {
        if (local.z < camera.nearClipPlane) {
            return std::nullopt;
        }
        // The field of view is the full vertical angle in degrees: 60 gives tan(30) = 0.577, so at
        // depth 10 the view reaches 5.77 units above and below its centre.
        const float t = std::tan(camera.fieldOfView * 0.5f * Mathf::Deg2Rad);
        nx = local.x / (local.z * t * aspect);
        ny = local.y / (local.z * t);
    }
    return Vector2{vx + (nx + 1.0f) * 0.5f * vw, vy + (ny + 1.0f) * 0.5f * vh};
}

// Takes the lower left corner with y up; SDL wants the upper left with y down. With a height of
// 600, a bar at y = 0 that is 2 high starts at SDL row 598.
void SdlScenePainter::Fill(float x, float y, float w, float h, Color color) {
    const SDL_FRect r{x, static_cast<float>(height_) - y - h, w, h};
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    SDL_RenderFillRectF(renderer_, &r);
}

std::vector<Vector2> SdlScenePainter::ConvexHull(std::vector<Vector2> points) {
    std::sort(points.begin(), points.end(),
              [](Vector2 a, Vector2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
    // Positive when o, a, b turn left. Dropping the middle point on zero as well removes points
    // along a straight edge and repeated ones.
    const auto cross = [](Vector2 o, Vector2 a, Vector2 b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    if (points.size() < 3) {
        return points;
    }
    // Andrew's monotone chain: the lower hull left to right, then the upper one back.
    std::vector<Vector2> hull(points.size() * 2);
    std::size_t k = 0;
    for (const Vector2& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0.0f) {
            --k;
        }
        hull[k++] = p;
    }
    // The last sorted point already ends the lower hull, so the walk back starts one before it.
    // `lower` stops the upper chain from popping points of the finished lower one.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) {
            --k;
        }
        hull[k++] = points[i];
    }
    // The upper chain ends on the starting point again, so that copy is dropped. Points all on one
    // line leave just two, which PaintCamera draws as a plain rectangle.
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

void SdlScenePainter::FillPolygon(const std::vector<Vector2>& outline, Color color) {
    const SDL_Color c{ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    std::vector<SDL_Vertex> vertices;
    vertices.reserve(outline.size() * 3);
    const auto vertex = [&](Vector2 p) {
        SDL_Vertex v{};
        v.position = {p.x, static_cast<float>(height_) - p.y};
        v.color = c;
        return v;
    };
    // A fan of triangles from the first point, which only fills correctly because the outline is
    // convex. Four points make two triangles; fewer than three make none.
    for (std::size_t i = 1; i + 1 < outline.size(); ++i) {
        vertices.push_back(vertex(outline[0]));
        vertices.push_back(vertex(outline[i]));
        vertices.push_back(vertex(outline[i + 1]));
    }
    SDL_RenderGeometry(renderer_, nullptr, vertices.data(), static_cast<int>(vertices.size()), nullptr, 0);
}

void SdlScenePainter::Paint(const FrameRecord& frame, int width, int height,
                            const std::function<void(std::uint64_t camera)>& afterCamera) {
    height_ = height;
    // The tint follows the last camera that takes post-processing.
    const CameraRecord* lastTinted = nullptr;
    // Found beforehand because the tint must come right after this camera, before later ones draw.
    // The pointer is compared by address below, so the camera list must stay unchanged while
    // painting.
    for (const CameraRecord& c : frame.cameras) {
        if (OnScreen(c) && c.renderPostProcessing) {
            lastTinted = &c;
        }
    }
    for (const CameraRecord& c : frame.cameras) {
        if (!OnScreen(c)) {
            continue;
        }
        PaintCamera(frame, c, width, height);
        if (afterCamera) {
            afterCamera(c.id);
        }
        if (&c == lastTinted) {
            PaintTint(frame, width, height);
        }
    }
}

void SdlScenePainter::PaintCamera(const FrameRecord& frame, const CameraRecord& camera, int width,
                                  int height) {
    // Other clear flags leave the earlier cameras' picture in place. The alpha is forced to 1 so
    // that a see-through background colour still covers it.
    if (camera.clearFlags == CameraClearFlags::SolidColor) {
        const Color bg = camera.backgroundColor;
        Fill(camera.viewport.x * width, camera.viewport.y * height, camera.viewport.width * width,
             camera.viewport.height * height, {bg.r, bg.g, bg.b, 1.0f});
    }
    std::vector<Vector2> projected;
    for (const RendererRecord& r : frame.renderers) {
        // The layer picks one bit of the mask, so layer 3 tests the value 8; masking with 31 keeps
        // the shift within the 32 bits.
        if ((camera.cullingMask & (1u << (r.layer & 31))) == 0) {
            continue;
        }
        // The buffer was moved into ConvexHull for the previous renderer, and clearing it gives it
        // a known empty state again.
        projected.clear();
        const auto add = [&](Vector3 world) {
            if (auto s = Project(camera, world, width, height)) {
                projected.push_back(*s);
            }
        };
        for (const Vector3& corner : r.corners) {
            add(corner);
        }
        if (!camera.orthographic) {
            // A box reaching behind the near plane is cut there: where its edges cross the plane
            // belongs to its outline too.
            const Quaternion toCamera = Quaternion::Inverse(camera.rotation);
            std::array<float, 8> depth{};
            for (std::size_t i = 0; i < r.corners.size(); ++i) {
                depth[i] = (toCamera * (r.corners[i] - camera.position)).z - camera.nearClipPlane;
            }
            const Vector3 forward = camera.rotation * Vector3{0.0f, 0.0f, 1.0f};
            for (std::size_t i = 0; i < r.corners.size(); ++i) {
                // A corner's index holds one bit per box axis, so setting a clear bit gives the
                // neighbour along that axis and each of the 12 edges is visited once: corner 2
                // pairs with 3 through bit 1, while corner 3 skips that bit. This depends on the
                // corners being stored in that order.
                for (std::size_t bit : {1u, 2u, 4u}) {
                    const std::size_t j = i | bit;
                    if ((i & bit) != 0 || (depth[i] < 0.0f) == (depth[j] < 0.0f)) {
                        continue;
                    }
                    // Just in front of the plane, so that the projection keeps it.
                    const float t = std::clamp(depth[i] / (depth[i] - depth[j]), 0.0f, 1.0f);
                    // t is how far along the edge the crossing lies: depths of -1 and 3 give -1 /
                    // -4 = 0.25.
                    add(r.corners[i] + (r.corners[j] - r.corners[i]) * t + forward * 1e-4f);
                }
            }
        }
        if (projected.empty()) {
            continue;
        }
        // The bounds must be taken before ConvexHull consumes the points. They are exact copies of
        // point coordinates, which lets the square test below compare floats with ==.
        float x0 = projected[0].x;
        float y0 = projected[0].y;
        float x1 = x0;
        float y1 = y0;
        for (const Vector2& p : projected) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        const Color c = r.materials.empty() ? Color{0.7f, 0.7f, 0.7f} : r.materials.front().color;
        std::vector<Vector2> outline = ConvexHull(std::move(projected));
        // A box seen square-on is the rectangle of its corners; one thinner than a pixel still shows.
        const bool square =
            outline.size() == 4 && std::all_of(outline.begin(), outline.end(), [&](Vector2 p) {
                return (p.x == x0 || p.x == x1) && (p.y == y0 || p.y == y1);
            });
        if (square || outline.size() < 3 || x1 - x0 < 1.0f || y1 - y0 < 1.0f) {
            Fill(x0, y0, std::max(1.0f, x1 - x0), std::max(1.0f, y1 - y0), c);
        } else {
            FillPolygon(outline, c);
        }
    }
    // Lights and particle systems are not filtered by the culling mask, so every painted camera
    // marks those it can project.
    for (const LightRecord& l : frame.lights) {
        if (auto s = Project(camera, l.position, width, height)) {
            Fill(s->x - kMarker / 2, s->y - 1, kMarker, 2, l.color);
            Fill(s->x - 1, s->y - kMarker / 2, 2, kMarker, l.color);
        }
    }
    for (const ParticleRecord& p : frame.particles) {
        if (auto s = Project(camera, p.position, width, height)) {
            const Color c = p.playing ? Color{1, 1, 1, 0.9f} : Color{0.5f, 0.5f, 0.5f, 0.9f};
            Fill(s->x - kMarker / 2, s->y - kMarker / 2, kMarker, kMarker, c);
        }
    }
}

void SdlScenePainter::PaintTint(const FrameRecord& frame, int width, int height) {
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
            // A positive exposure adds to the white layer, a negative one to the black: at full
            // weight, +1 adds 0.1 to light and -2 adds 0.2 to dark.
            const float e = v.profile.colorAdjustments->postExposure * 0.1f * w;
            (e > 0.0f ? light : dark) += std::abs(e);
        }
    }
    if (light > 0.0f) {
        Fill(0, 0, static_cast<float>(width), static_cast<float>(height), {1, 1, 1, std::min(light, 0.5f)});
    }
    // The view has no shading, so a scene lit only by lamps (the sun is off at night and below ground)
    // is drawn darker as a whole; a scene without any light (menus, bare test scenes) stays as it is.
    const bool lampsOnly = !frame.lights.empty() &&
                           std::none_of(frame.lights.begin(), frame.lights.end(), [](const LightRecord& l) {
                               return l.type == LightType::Directional;
                           });
    if (lampsOnly) {
        dark += kLampsOnlyDarkness;
    }
    // Black goes over the white layer, and both are capped at half opacity so the scene stays
    // visible. Lamps only (0.35) with a full vignette (0.3) add up to 0.65 and are drawn at 0.5.
    if (dark > 0.0f) {
        Fill(0, 0, static_cast<float>(width), static_cast<float>(height), {0, 0, 0, std::min(dark, 0.5f)});
    }
}

} // namespace engine
