#include "engine/render/render_system.h"

#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {

namespace {
// The render system the static entry points of this file act on.
RenderSystem* CurrentRenderSystem() {
    return RenderSystem::Current();
}
} // namespace

RenderSystem::RenderSystem(World& world) : world_(world) {
    quality_.level = static_cast<int>(QualitySettings::names().size()) - 1;
}

RenderSystem* RenderSystem::Current() {
    return CurrentSystem<RenderSystem>();
}

template <class T> void RenderSystem::Insert(std::vector<Handle<T>>& list, T* item) {
    std::erase_if(list, [](const Handle<T>& h) { return !h; });
    auto at =
        std::lower_bound(list.begin(), list.end(), item->instanceId(),
                         [](const Handle<T>& h, std::uint64_t id) { return h.Get()->instanceId() < id; });
    if (at == list.end() || at->Get() != item) {
        list.insert(at, Handle<T>(item));
    }
}

template <class T> void RenderSystem::Erase(std::vector<Handle<T>>& list, T* item) {
    std::erase_if(list, [item](const Handle<T>& h) { return !h || h.Get() == item; });
}

template void RenderSystem::Insert(std::vector<Handle<Camera>>&, Camera*);
template void RenderSystem::Erase(std::vector<Handle<Camera>>&, Camera*);
template void RenderSystem::Insert(std::vector<Handle<Renderer>>&, Renderer*);
template void RenderSystem::Erase(std::vector<Handle<Renderer>>&, Renderer*);
template void RenderSystem::Insert(std::vector<Handle<Light>>&, Light*);
template void RenderSystem::Erase(std::vector<Handle<Light>>&, Light*);
template void RenderSystem::Insert(std::vector<Handle<ParticleSystem>>&, ParticleSystem*);
template void RenderSystem::Erase(std::vector<Handle<ParticleSystem>>&, ParticleSystem*);
template void RenderSystem::Insert(std::vector<Handle<PostProcessVolume>>&, PostProcessVolume*);
template void RenderSystem::Erase(std::vector<Handle<PostProcessVolume>>&, PostProcessVolume*);

namespace {
template <class T, class Each> void ForLive(const std::vector<Handle<T>>& list, Each each) {
    std::vector<Handle<T>> copy = list;
    for (const Handle<T>& h : copy) {
        if (T* item = h.Get(); item != nullptr && item->isActiveAndEnabled()) {
            each(*item);
        }
    }
}
} // namespace

void RenderSystem::Update() {
    float dt = static_cast<float>(world_.state().frameClock.time().deltaTime);
    ForLive(particles_, [dt](ParticleSystem& p) { p.Advance(dt); });
}

void RenderSystem::EndOfFrame() {
    FrameRecord& frame = world_.state().frame;
    for (Camera* c : Camera::allCameras()) {
        const Transform* t = c->transform();
        frame.cameras.push_back({c->gameObject()->name(), c->instanceId(), t->position(), t->rotation(),
                                 c->orthographic, c->fieldOfView, c->orthographicSize, c->nearClipPlane,
                                 c->farClipPlane, c->depth, c->cullingMask.value, c->rect, c->targetTexture,
                                 c->backgroundColor});
    }
    ForLive(renderers_, [&](Renderer& r) {
        RendererRecord record{r.gameObject()->name(), r.instanceId(), r.gameObject()->layer(), {}, {}, {}};
        Bounds b = r.bounds();
        record.boundsCenter = b.center;
        record.boundsSize = b.size();
        for (const MaterialInstance& m : r.materials()) {
            record.materials.push_back({m.name, m.color});
        }
        frame.renderers.push_back(std::move(record));
    });
    ForLive(lights_, [&](Light& l) {
        const Transform* t = l.transform();
        LightRecord record;
        static_cast<LightProperties&>(record) = l;
        record.name = l.gameObject()->name();
        record.id = l.instanceId();
        record.position = t->position();
        record.direction = t->forward();
        frame.lights.push_back(std::move(record));
    });
    ForLive(particles_, [&](ParticleSystem& p) {
        frame.particles.push_back(
            {p.gameObject()->name(), p.instanceId(), p.transform()->position(), p.isPlaying(), p.isPaused()});
    });
    ForLive(volumes_, [&](PostProcessVolume& v) {
        frame.postProcessing.push_back(
            {v.gameObject()->name(), v.instanceId(), v.isGlobal, v.weight, v.priority, v.profile});
    });
    frame.quality = quality_;
    frame.renderSettings = renderSettings_;
    frame.cursor = world_.state().cursor;
    frame.screenWidth = world_.state().screen.width;
    frame.screenHeight = world_.state().screen.height;
    frame.screenMode = world_.state().screen.mode;
}

const std::vector<std::string>& QualitySettings::names() {
    static const std::vector<std::string> levels{"Low", "Medium", "High"};
    return levels;
}

int QualitySettings::GetQualityLevel() {
    RenderSystem* s = CurrentRenderSystem();
    return s != nullptr ? s->quality().level : 0;
}

void QualitySettings::SetQualityLevel(int level) {
    if (RenderSystem* s = CurrentRenderSystem()) {
        s->quality().level = std::clamp(level, 0, static_cast<int>(names().size()) - 1);
    }
}

QualityState* QualitySettings::state() {
    RenderSystem* s = CurrentRenderSystem();
    return s != nullptr ? &s->quality() : nullptr;
}

RenderSettingsState* RenderSettings::state() {
    RenderSystem* s = CurrentRenderSystem();
    return s != nullptr ? &s->renderSettings() : nullptr;
}

} // namespace engine
