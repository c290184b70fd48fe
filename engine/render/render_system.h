#pragma once

#include "engine/base/handle.h"
#include "engine/platform/frame_record.h"
#include "engine/world/engine_system.h"
#include "engine/world/system_members.h"

#include <string>
#include <vector>

namespace engine {

class Camera;
class Light;
class ParticleSystem;
class PostProcessVolume;
class Renderer;
class World;

// The rendering state of one runtime: the cameras, renderers, lights, particle systems and
// post-processing volumes that are active and enabled, the quality settings and the scene-wide
// render settings. It advances particle systems each frame and writes everything, with the cursor
// and the screen, into the frame record at the end of the frame. Main thread only.
class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(World& world);
    // Takes its renderer record out of the frame: nothing keeps it up to date any more.
    ~RenderSystem() override;
    static RenderSystem* Current();

    QualityState& quality() { return quality_; }
    RenderSettingsState& renderSettings() { return renderSettings_; }
    const std::vector<Handle<Camera>>& cameras() const { return cameras_; }

    void Update() override;
    void EndOfFrame() override;

    // For the rendering components: joins (or leaves) the system of the component's world.
    template <class T> static void Enroll(T* item, bool join) {
        auto* w = item->world();
        if (RenderSystem* s = w != nullptr ? w->template Get<RenderSystem>() : nullptr) {
            join ? s->Add(item) : s->Remove(item);
        }
    }
    // Each list keeps creation order.
    void Add(Camera* c) { Insert(cameras_, c); }
    void Remove(Camera* c) { Erase(cameras_, c); }
    void Add(Renderer* r);
    void Remove(Renderer* r);
    void Add(Light* l);
    void Remove(Light* l);
    void Add(ParticleSystem* p);
    void Remove(ParticleSystem* p);
    void Add(PostProcessVolume* v);
    void Remove(PostProcessVolume* v);

private:
    template <class T> static void Insert(std::vector<Handle<T>>& list, T* item);
    template <class T> static void Erase(std::vector<Handle<T>>& list, T* item);
    void RecordRenderers(RendererList& list);

    World& world_;
    QualityState quality_;
    RenderSettingsState renderSettings_;
    std::vector<Handle<Camera>> cameras_;
    SystemMembers<Renderer> renderers_;
    // What the renderer record was last checked against (see RecordRenderers).
    std::uint64_t recordedMembers_ = 0;
    std::uint64_t recordedTransformStamp_ = 0;
    std::uint64_t recordedFieldEdits_ = 0;
    std::uint64_t recordedVersion_ = 0;
    std::vector<std::uint64_t> transformVersions_; // per record entry: the version its bounds were read at
    SystemMembers<Light> lights_;
    SystemMembers<ParticleSystem> particles_;
    SystemMembers<PostProcessVolume> volumes_;
};

// The current runtime's graphics quality. The level is an index into `names()`; the fields are set
// one by one by the settings.
struct QualitySettings {
    static const std::vector<std::string>& names();
    static int GetQualityLevel();
    // Out-of-range levels are clamped.
    static void SetQualityLevel(int level);
    // Null when no runtime runs.
    static QualityState* state();
};

// The current runtime's fog, ambient light and sky.
struct RenderSettings {
    // Null when no runtime runs.
    static RenderSettingsState* state();
};

} // namespace engine
