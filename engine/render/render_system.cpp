/*
 * Keeps the enrolled rendering components of one world and copies their state into the frame
 * record at the end of each frame. Components join and leave through Enroll, Update advances the
 * particle systems, and EndOfFrame appends cameras, lights, particles and volumes before copying
 * the settings, cursor and screen. Renderers take a separate path: their list is kept between
 * frames and rewritten only where something may have changed. The static settings accessors reach
 * the same state through the current system.
 */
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
    // A new system starts at the highest level, index 2 of the three names.
    quality_.level = static_cast<int>(QualitySettings::names().size()) - 1;
}

RenderSystem::~RenderSystem() {
    world_.state().frame.renderers = RendererList{};
}

RenderSystem* RenderSystem::Current() {
    return CurrentSystem<RenderSystem>();
}

// Empty handles are dropped first because the search dereferences each handle it visits. The list
// stays sorted by instance id, so a camera enabled again returns to its old place: id 5 goes
// between 3 and 8. An item already present is not added twice.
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

// The header's inline Add and Remove for cameras call these templates, whose bodies exist only in
// this source file. Without the explicit instantiations, other source files that use them would
// not link.
template void RenderSystem::Insert(std::vector<Handle<Camera>>&, Camera*);
template void RenderSystem::Erase(std::vector<Handle<Camera>>&, Camera*);

void RenderSystem::Add(Renderer* r) {
    renderers_.Add(r);
}
void RenderSystem::Remove(Renderer* r) {
    renderers_.Remove(r);
}
void RenderSystem::Add(Light* l) {
    lights_.Add(l);
}
void RenderSystem::Remove(Light* l) {
    lights_.Remove(l);
}
void RenderSystem::Add(ParticleSystem* p) {
    particles_.Add(p);
}
void RenderSystem::Remove(ParticleSystem* p) {
    particles_.Remove(p);
}
void RenderSystem::Add(PostProcessVolume* v) {
    volumes_.Add(v);
}
void RenderSystem::Remove(PostProcessVolume* v) {
    volumes_.Remove(v);
}

namespace {
template <class T, class Each> void ForLive(SystemMembers<T>& members, Each each) {
    members.ForEach([&each](T& item) {
        if (item.isActiveAndEnabled()) {
            each(item);
        }
    });
}
} // namespace

void RenderSystem::Update() {
    // Reads the frame's delta straight from the clock, so the fixed-step substitution in
    // Time::deltaTime() does not apply.
    float dt = static_cast<float>(world_.state().frameClock.time().deltaTime);
    ForLive(particles_, [dt](ParticleSystem& p) { p.Advance(dt); });
}

namespace {
// Brings one entry up to date; true when anything in it changed.
bool UpdateRecord(RendererRecord& record, const Renderer& r) {
    bool changed = false;
    // Compares before writing, so that `changed` reports real differences and an equal record can
    // keep its version.
    auto set = [&changed](auto& field, const auto& value) {
        if (!(field == value)) {
            field = value;
            changed = true;
        }
    };
    set(record.name, r.gameObject()->name());
    set(record.id, r.instanceId());
    set(record.layer, r.gameObject()->layer());
    const std::array<Vector3, 8> corners = r.worldCorners();
    const Bounds b = Renderer::BoundsAround(corners);
    set(record.boundsCenter, b.center);
    set(record.boundsSize, b.size());
    set(record.corners, corners);
    const std::vector<MaterialInstance>& materials = r.materials();
    // The sizes must match before the loop indexes the record. Only each material's name and main
    // colour are copied, so an edit to its other values does not change the record.
    if (record.materials.size() != materials.size()) {
        record.materials.resize(materials.size());
        changed = true;
    }
    for (std::size_t i = 0; i < materials.size(); ++i) {
        set(record.materials[i].name, materials[i].name);
        set(record.materials[i].color, materials[i].color);
    }
    return changed;
}
} // namespace

// The record is kept from frame to frame. It is looked at only when a renderer joined or left, a
// transform moved or a recorded field was edited since the last look, and then only the entries
// that differ are written: an idle scene of thousands of renderers costs nothing per frame.
void RenderSystem::RecordRenderers(RendererList& list) {
    // These counters are read once, before the walk, and stored after it as what the record was
    // checked against.
    const std::uint64_t stamp = world_.transformStamp();
    const std::uint64_t edits = FieldEdits::count();
    if (list.version != 0 && list.version == recordedVersion_ && renderers_.version() == recordedMembers_ &&
        stamp == recordedTransformStamp_ && edits == recordedFieldEdits_) {
        return;
    }
    // A list with version 0, or with a version other than the one stored last, is not the list
    // this system left behind, so it needs a full pass and a new version.
    bool changed = list.version == 0 || list.version != recordedVersion_;
    if (!changed && renderers_.version() == recordedMembers_ && edits == recordedFieldEdits_ &&
        transformVersions_.size() == list.items.size()) {
        // Only transforms moved: the renderers whose transform kept its version are skipped.
        std::size_t at = 0;
        bool aligned = true;
        // Returning from the callback does not end ForEach, so `aligned` turns the remaining
        // visits into no-ops after a mismatch. Entries are paired with live renderers by position,
        // and the id check confirms each pair.
        renderers_.ForEach([&](Renderer& r) {
            if (!aligned || !r.isActiveAndEnabled()) {
                return;
            }
            if (at >= list.items.size() || list.items[at].id != r.instanceId()) {
                aligned = false;
                return;
            }
            const std::uint64_t version = r.transform()->version();
            if (version != transformVersions_[at]) {
                transformVersions_[at] = version;
                // UpdateRecord stands left of `||` so that it runs even when `changed` is already
                // true; swapped, later entries would go stale. std::as_const picks the const
                // materials(), because the other overload notes a field edit and each look would
                // then cause another one next frame.
                changed = UpdateRecord(list.items[at], std::as_const(r)) || changed;
            }
            ++at;
        });
        // Entries left over at the end mean that a recorded renderer is no longer live, which also
        // calls for the full pass.
        if (aligned && at == list.items.size()) {
            if (changed) {
                list.version = RendererList::NextVersion();
            }
            // The member version and edit count were equal on entry to this branch, so only these
            // two need storing.
            recordedVersion_ = list.version;
            recordedTransformStamp_ = stamp;
            return;
        }
        // The live renderers no longer match the recorded ones, so a new version is due whatever
        // the merge finds.
        changed = true;
    }
    // Both the members and the record go by instance id: one merge pass keeps the entries of the
    // renderers that stayed and drops those of the ones that left.
    std::vector<RendererRecord> old = std::move(list.items);
    list.items.clear();
    transformVersions_.clear();
    list.items.reserve(renderers_.size());
    std::size_t next = 0;
    renderers_.ForEach([&](Renderer& r) {
        if (!r.isActiveAndEnabled()) {
            return;
        }
        const std::uint64_t id = r.instanceId();
        // Skips entries whose renderer left. With old ids 2, 5, 9 and live ids 2, 9, 12, entry 2
        // is reused, 5 is skipped, 9 is reused and 12 gets a fresh entry.
        while (next < old.size() && old[next].id < id) {
            ++next;
            changed = true;
        }
        if (next < old.size() && old[next].id == id) {
            list.items.push_back(std::move(old[next++]));
        } else {
            list.items.emplace_back();
            changed = true;
        }
        changed = UpdateRecord(list.items.back(), std::as_const(r)) || changed;
        // Pushed once per entry so that both vectors stay parallel; the transform-only path above
        // indexes them with the same position.
        transformVersions_.push_back(r.transform()->version());
    });
    // Old entries past the last live id are never skipped in the loop: old ids 2, 5 with only 2
    // live end with `next` at 1 of 2.
    changed = changed || next != old.size();
    // When the pass finds no difference the version stays, while the counters below are still
    // refreshed so that the next idle frame returns early.
    if (changed) {
        list.version = RendererList::NextVersion();
    }
    recordedVersion_ = list.version;
    recordedMembers_ = renderers_.version();
    recordedTransformStamp_ = stamp;
    recordedFieldEdits_ = edits;
}

void RenderSystem::EndOfFrame() {
    FrameRecord& frame = world_.state().frame;
    for (Camera* c : Camera::allCameras()) {
        const Transform* t = c->transform();
        // The values are matched to the record's fields by position, so their order here must
        // follow its declaration.
        frame.cameras.push_back({c->gameObject()->name(), c->instanceId(), t->position(), t->rotation(),
                                 c->orthographic, c->fieldOfView, c->orthographicSize, c->nearClipPlane,
                                 c->farClipPlane, c->depth, c->cullingMask.value, c->rect, c->targetTexture,
                                 c->backgroundColor, c->clearFlags, c->renderPostProcessing});
    }
    RecordRenderers(frame.renderers);
    ForLive(lights_, [&](Light& l) {
        const Transform* t = l.transform();
        LightRecord record;
        // Assigns just the LightProperties part of the light; the identity and placement fields
        // are filled in below.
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
        // With three levels, 7 becomes 2 and -1 becomes 0, so the stored level stays a valid index
        // into names().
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
