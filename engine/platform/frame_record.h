#pragma once

#include "engine/base/math.h"
#include "engine/platform/backend.h"
#include "engine/platform/screen.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// How a filled image shows its fill amount (a progress bar, a cool-down wheel).
enum class ImageFillMethod : std::uint8_t {
    Horizontal = 0,
    Vertical = 1,
    Radial360 = 4,
};

enum class UiDrawKind : std::uint8_t {
    Rect = 0, // a rectangle in `color`, showing `sprite` when it names one, cut by its fill
    Text = 1, // one styled run of a text line, pen starting at `origin` on the baseline
};

// One entry of the UI draw list, in back-to-front order, in screen pixels with the origin at the
// bottom-left corner. `clip` limits what may be drawn when `clipped` is set (masks of scroll views).
// A rectangle of a turned element is the quad `corners` (its own rectangle's bottom-left,
// bottom-right, top-right and top-left corners on the screen) when `rotated` is set; `rect` is then
// the box around that quad, and sprites, fills and origins are laid out in the quad.
struct UiDrawCommand {
    UiDrawKind kind = UiDrawKind::Rect;
    Rect rect;
    Color color = Color::white();
    bool clipped = false;
    Rect clip;
    std::uint64_t source = 0; // instance id of the object that drew it
    // Instance id of the camera whose view the command belongs to (its canvas's camera), drawn right
    // after that camera's scene; 0 for commands drawn over every camera.
    std::uint64_t camera = 0;
    bool rotated = false;
    std::array<Vector2, 4> corners{};
    // Rectangles.
    std::string sprite;
    bool filled = false;
    ImageFillMethod fillMethod = ImageFillMethod::Horizontal;
    float fillAmount = 1.0f;
    int fillOrigin = 0;
    bool fillClockwise = true;
    // Text runs.
    std::string text;
    std::string font;
    float fontSize = 0.0f;
    bool bold = false;
    Vector2 origin;
};

// A turned rectangle's own frame: its bottom-left corner, its bottom and left edges as vectors and
// their lengths. A point (x, y) of its unturned rectangle [0, width] x [0, height] is on the screen at
// origin + right * (x / width) + up * (y / height). Empty for a quad with a side of no length.
struct QuadFrame {
    Vector2 origin;
    Vector2 right;
    Vector2 up;
    float width = 0.0f;
    float height = 0.0f;

    static std::optional<QuadFrame> Of(const UiDrawCommand& c) {
        QuadFrame f{c.corners[0], c.corners[1] - c.corners[0], c.corners[3] - c.corners[0]};
        f.width = f.right.magnitude();
        f.height = f.up.magnitude();
        if (!(f.width > 0.0f) || !(f.height > 0.0f)) {
            return std::nullopt;
        }
        return f;
    }
    Vector2 Place(Vector2 local) const {
        return origin + right * (local.x / width) + up * (local.y / height);
    }
};

// Whether a painter can draw the command: every coordinate it reads is finite and small enough to
// become a pixel index (a layout fed NaN, infinite or absurd sizes must never reach a cast to int).
inline bool IsPaintable(const UiDrawCommand& c) {
    constexpr float kLimit = 1.0e7f; // pixels, far beyond any screen, well inside int after scaling
    const auto ok = [](float v) { return v >= -kLimit && v <= kLimit; }; // false for NaN
    const auto rectOk = [&](const Rect& r) { return ok(r.x) && ok(r.y) && ok(r.width) && ok(r.height); };
    if (!rectOk(c.rect) || (c.clipped && !rectOk(c.clip))) {
        return false;
    }
    if (c.rotated) {
        for (const Vector2& p : c.corners) {
            if (!ok(p.x) || !ok(p.y)) {
                return false;
            }
        }
    }
    return c.kind != UiDrawKind::Text ||
           (ok(c.origin.x) && ok(c.origin.y) && c.fontSize >= 0.0f && c.fontSize <= 1.0e4f);
}

// What a camera does to the screen before it draws: fill its viewport with its background colour,
// or keep what the cameras before it drew (an overlay that adds its layers on top).
enum class CameraClearFlags : std::uint8_t { SolidColor = 0, Depth = 1 };

// A camera that renders this frame (active and enabled), in drawing order: by depth, then creation.
struct CameraRecord {
    std::string name;
    std::uint64_t id = 0;
    Vector3 position{};
    Quaternion rotation{};
    bool orthographic = false;
    float fieldOfView = 60.0f;     // vertical, degrees
    float orthographicSize = 5.0f; // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    float depth = 0.0f;
    std::uint32_t cullingMask = 0xFFFFFFFFu;
    Rect viewport{0.0f, 0.0f, 1.0f, 1.0f}; // normalised: 0..1 of the screen
    std::string targetTexture;             // empty: the screen
    Color backgroundColor = Color::black();
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    bool renderPostProcessing = true; // false: drawn after the post-processing of the cameras before
};

struct MaterialRecord {
    std::string name;
    Color color = Color::white();
    friend bool operator==(const MaterialRecord&, const MaterialRecord&) = default;
};

// A renderer drawn this frame (active and enabled), in creation order.
struct RendererRecord {
    std::string name;
    std::uint64_t id = 0;
    int layer = 0;
    Vector3 boundsCenter{}; // world-space box around what it draws
    Vector3 boundsSize{};
    // The corners of the renderer's own box through its transform, turned as the object is: corner
    // i is the local box's maximum on x for bit 0, on y for bit 1, on z for bit 2, else its minimum.
    std::array<Vector3, 8> corners{};
    std::vector<MaterialRecord> materials;
    friend bool operator==(const RendererRecord&, const RendererRecord&) = default;
};

// The renderers of a frame. The render system keeps the list from frame to frame and changes only
// the entries that changed, giving the list a new `version` each time (versions are unique in the
// process); copying a list onto a copy of the same version copies nothing, so that a backend that
// keeps the frame pays nothing for renderers that stayed as they were. Version 0 is always copied.
struct RendererList {
    std::vector<RendererRecord> items;
    std::uint64_t version = 0;

    RendererList() = default;
    RendererList(const RendererList&) = default;
    RendererList(RendererList&&) noexcept = default;
    RendererList& operator=(RendererList&&) noexcept = default;
    RendererList& operator=(const RendererList& other) {
        if (this != &other && (other.version == 0 || other.version != version)) {
            items = other.items;
        }
        version = other.version;
        return *this;
    }
    static std::uint64_t NextVersion() {
        static std::uint64_t last = 0;
        return ++last;
    }

    std::size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    const RendererRecord& operator[](std::size_t i) const { return items[i]; }
    RendererRecord& operator[](std::size_t i) { return items[i]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    const RendererRecord& front() const { return items.front(); }
    const RendererRecord& back() const { return items.back(); }
};

enum class LightType : std::uint8_t { Directional = 0, Point = 1, Spot = 2 };
enum class LightShadows : std::uint8_t { None = 0, Hard = 1, Soft = 2 };

// What a light is, apart from where it is.
struct LightProperties {
    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    LightShadows shadows = LightShadows::None;
};

struct LightRecord : LightProperties {
    std::string name;
    std::uint64_t id = 0;
    Vector3 position{};
    Vector3 direction{0.0f, 0.0f, 1.0f};
};

struct ParticleRecord {
    std::string name;
    std::uint64_t id = 0;
    Vector3 position{};
    bool playing = false;
    bool paused = false;
};

// The effects a post-processing profile may carry; an absent effect is not part of the profile.
struct ColorAdjustmentsEffect {
    bool active = true;
    float saturation = 0.0f; // -100..100
    float postExposure = 0.0f;
    float contrast = 0.0f;
    friend bool operator==(const ColorAdjustmentsEffect&, const ColorAdjustmentsEffect&) = default;
};
struct IntensityEffect {
    bool active = true;
    float intensity = 0.5f;
    friend bool operator==(const IntensityEffect&, const IntensityEffect&) = default;
};
struct PostProcessProfile {
    std::optional<ColorAdjustmentsEffect> colorAdjustments;
    std::optional<IntensityEffect> filmGrain;
    std::optional<IntensityEffect> bloom;
    std::optional<IntensityEffect> vignette;
    friend bool operator==(const PostProcessProfile&, const PostProcessProfile&) = default;
};

struct PostProcessRecord {
    std::string name;
    std::uint64_t id = 0;
    bool isGlobal = true;
    float weight = 1.0f;
    float priority = 0.0f;
    PostProcessProfile profile;
};

// The graphics quality the renderer works at.
struct QualityState {
    int level = 0;               // index into the quality level names
    int vSyncCount = 0;          // 0: off, 1: every refresh
    int antiAliasing = 1;        // multisampling samples (1 is none)
    int masterTextureLimit = 0;  // mip levels left out of every texture
    float shadowDistance = 0.0f; // 0: no shadows
    float lodBias = 1.0f;
    float renderScale = 1.0f;
    bool ambientOcclusion = false;
    friend bool operator==(const QualityState&, const QualityState&) = default;
};

// Scene-wide look: fog, ambient light and sky.
struct RenderSettingsState {
    bool fog = false;
    Color fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.01f;
    Color ambientLight{0.2f, 0.2f, 0.2f, 1.0f};
    std::string skybox; // material name
    friend bool operator==(const RenderSettingsState&, const RenderSettingsState&) = default;
};

// Everything one frame shows: the window draws it, the headless backend keeps it for tests. The
// world clears it when a frame begins (all but the renderers, see RendererList) and its systems fill
// it during the frame.
struct FrameRecord {
    int frame = 0; // the frame count it belongs to
    std::vector<UiDrawCommand> uiDrawList;
    std::vector<CameraRecord> cameras;
    RendererList renderers;
    std::vector<LightRecord> lights;
    std::vector<ParticleRecord> particles;
    std::vector<PostProcessRecord> postProcessing;
    QualityState quality;
    RenderSettingsState renderSettings;
    CursorState cursor;
    int screenWidth = 0;
    int screenHeight = 0;
    FullScreenMode screenMode = FullScreenMode::Windowed;
    // The object holding the keyboard focus (instance id, 0 for none), outlined by the window.
    std::uint64_t keyboardFocus = 0;
    // While a text field is being edited: its screen rectangle (origin bottom-left), where the input
    // method places its candidate window. Text input is off while it is absent.
    std::optional<Rect> textInputRect;
};

} // namespace engine
