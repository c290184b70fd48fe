/*
 * Holds the state of the renderers, lights, particle systems and post-processing volumes that the
 * render system records. Each enrols in its world's render system when enabled and leaves when
 * disabled. Reaching a renderer's materials for writing notes a field edit, which tells the render
 * system to compare its kept record again. Particle systems move between stopped, playing and
 * paused, with Advance driving their time.
 */
#include "engine/render/renderer.h"

#include "engine/assets/catalogue.h"
#include "engine/base/log.h"
#include "engine/render/render_system.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

namespace engine {

MaterialInstance MaterialInstance::FromCatalogue(Catalogue* catalogue, std::string_view name) {
    MaterialInstance m;
    // The requested name is kept even when the lookup fails.
    m.name = std::string(name);
    const Material* found = catalogue != nullptr ? catalogue->FindMaterial(name) : nullptr;
    if (found == nullptr) {
        Log::Error("No material \"" + m.name + "\"");
        return m;
    }
    m.color = found->color;
    return m;
}

void MaterialInstance::SetColor(std::string_view property, Color value) {
    if (property == "_Color") {
        color = value;
    } else {
        colors[std::string(property)] = value;
    }
}

Color MaterialInstance::GetColor(std::string_view property) const {
    if (property == "_Color") {
        return color;
    }
    auto it = colors.find(property);
    return it != colors.end() ? it->second : Color::black();
}

float MaterialInstance::GetFloat(std::string_view property) const {
    auto it = floats.find(property);
    return it != floats.end() ? it->second : 0.0f;
}

void MaterialInstance::DisableKeyword(std::string_view keyword) {
    // Erasing by iterator avoids building a std::string from the view; an unknown keyword is
    // ignored.
    auto it = keywords.find(keyword);
    if (it != keywords.end()) {
        keywords.erase(it);
    }
}

void Renderer::SetMaterials(const std::vector<std::string>& names) {
    FieldEdits::Note();
    materials_.clear();
    World* w = world();
    Catalogue* catalogue = w != nullptr ? w->Get<Catalogue>() : nullptr;
    for (const std::string& n : names) {
        materials_.push_back(MaterialInstance::FromCatalogue(catalogue, n));
    }
}

MaterialInstance& Renderer::material() {
    FieldEdits::Note();
    if (materials_.empty()) {
        materials_.emplace_back();
    }
    return materials_.front();
}

std::array<Vector3, 8> Renderer::worldCorners() const {
    const Bounds local = localBounds;
    const Vector3 lo = local.min();
    const Vector3 hi = local.max();
    const Transform* t = transform();
    std::array<Vector3, 8> corners{};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the index picks the high or low side of one axis: corner 5 (binary 101) is
        // high x, low y, high z.
        corners[static_cast<std::size_t>(corner)] =
            t->TransformPoint({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z});
    }
    return corners;
}

Bounds Renderer::BoundsAround(const std::array<Vector3, 8>& corners) {
    // Starts as a zero-size box at the first corner; starting at the origin would stretch the
    // result to include it.
    Bounds world(corners[0], Vector3::zero());
    for (std::size_t i = 1; i < corners.size(); ++i) {
        world.Encapsulate(corners[i]);
    }
    return world;
}

Bounds Renderer::bounds() const {
    // The box is axis-aligned, so rotation can enlarge it: a unit cube turned 45 degrees about y
    // becomes about 1.41 wide.
    return BoundsAround(worldCorners());
}

void Renderer::EngineOnEnable() {
    RenderSystem::Enroll(this, true);
}
void Renderer::EngineOnDisable() {
    RenderSystem::Enroll(this, false);
}
void Light::EngineOnEnable() {
    RenderSystem::Enroll(this, true);
}
void Light::EngineOnDisable() {
    RenderSystem::Enroll(this, false);
}
void PostProcessVolume::EngineOnEnable() {
    RenderSystem::Enroll(this, true);
}
void PostProcessVolume::EngineOnDisable() {
    RenderSystem::Enroll(this, false);
}

void ParticleSystem::Play() {
    // Only a stopped system restarts at zero; a paused one resumes from its held time.
    if (!playing_) {
        time_ = 0.0f;
    }
    playing_ = true;
    paused_ = false;
}

void ParticleSystem::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0.0f;
}

void ParticleSystem::Pause() {
    // Pausing a stopped system does nothing, so `paused_` implies `playing_`.
    if (playing_) {
        paused_ = true;
    }
}

void ParticleSystem::Advance(float dt) {
    if (!playing_ || paused_) {
        return;
    }
    time_ += dt;
    // With a duration of 5, a step from 4.95 to 5.05 stops the system and resets its time to 0. A
    // looping system's time is not wrapped and keeps growing.
    if (!loop && time_ >= duration) {
        Stop();
    }
}

void ParticleSystem::EngineOnEnable() {
    RenderSystem::Enroll(this, true);
    if (playOnAwake) {
        Play();
    }
}

void ParticleSystem::EngineOnDisable() {
    // Stopping here means that a system without `playOnAwake` stays stopped when enabled again.
    Stop();
    RenderSystem::Enroll(this, false);
}

} // namespace engine
