#pragma once

#include "engine/base/math.h"
#include "engine/base/tracked_field.h"
#include "engine/physics/geometry.h"
#include "engine/platform/frame_record.h"
#include "engine/world/component.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Catalogue;

// A renderer's own copy of a catalogue material: its colour and the named shader values game code
// sets on it. Changing it changes this renderer only.
struct MaterialInstance {
    std::string name;
    Color color = Color::white();
    Vector2 mainTextureOffset{};
    std::map<std::string, Color, std::less<>> colors;
    std::map<std::string, float, std::less<>> floats;
    std::set<std::string, std::less<>> keywords;

    // The catalogue's material of that name; an unknown name (or no catalogue) is logged and gives a
    // white material.
    static MaterialInstance FromCatalogue(Catalogue* catalogue, std::string_view name);

    // "_Color" is the main colour; other names are kept beside it.
    void SetColor(std::string_view property, Color value);
    Color GetColor(std::string_view property) const;
    void SetFloat(std::string_view property, float value) { floats[std::string(property)] = value; }
    float GetFloat(std::string_view property) const;
    void EnableKeyword(std::string_view keyword) { keywords.emplace(keyword); }
    void DisableKeyword(std::string_view keyword);
    bool IsKeywordEnabled(std::string_view keyword) const { return keywords.contains(keyword); }
    friend bool operator==(const MaterialInstance&, const MaterialInstance&) = default;
};

// Draws its object with a list of materials. `localBounds` is the box around what it draws in the
// object's space. Recorded each frame while active and enabled. The render system keeps its record
// from frame to frame and looks at it again when something it shows may have changed: a transform,
// `localBounds`, the object's name or layer, or the materials, which count as changed whenever they
// are reached for writing (a reference kept for later frames changes nothing that is drawn until the
// materials are reached for writing again).
class Renderer : public Component {
public:
    TrackedField<Bounds> localBounds{Bounds{Vector3::zero(), Vector3::one()}};

    // Replaces the materials with fresh copies of the catalogue's materials of those names.
    void SetMaterials(const std::vector<std::string>& names);
    // Takes these materials as they are (for example ones kept from earlier).
    void SetMaterialInstances(std::vector<MaterialInstance> materials) {
        materials_ = std::move(materials);
        FieldEdits::Note();
    }
    void SetMaterial(std::string_view name) { SetMaterials(std::vector<std::string>{std::string(name)}); }
    std::vector<MaterialInstance>& materials() {
        FieldEdits::Note();
        return materials_;
    }
    const std::vector<MaterialInstance>& materials() const { return materials_; }
    // The first material (a white one is made when there is none).
    MaterialInstance& material();
    // The world-space box around `localBounds`.
    Bounds bounds() const;
    // The corners of `localBounds` in world space (see RendererRecord::corners for their order).
    std::array<Vector3, 8> worldCorners() const;
    static Bounds BoundsAround(const std::array<Vector3, 8>& corners);

private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
    std::vector<MaterialInstance> materials_;
};

// A light source, recorded each frame while active and enabled. A directional light shines along
// its object's forward.
class Light : public Component, public LightProperties {
private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
};

// An emitter whose playing state the game drives. With `playOnAwake` it plays whenever it is enabled;
// deactivating it stops it. One that does not loop stops by itself after `duration` seconds of
// scaled time; pausing holds its time.
class ParticleSystem : public Component {
public:
    bool playOnAwake = true;
    bool loop = true;
    float duration = 5.0f;

    void Play();
    void Stop();
    void Pause();
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    bool isStopped() const { return !playing_; }
    float time() const { return time_; }

    // Advances a playing, unpaused system by dt (the rendering system calls it every frame).
    void Advance(float dt);

private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0.0f;
};

// A post-processing volume: its profile's effects blend in by `weight` (0..1); a global volume
// applies everywhere. Recorded each frame while active and enabled.
class PostProcessVolume : public Component {
public:
    bool isGlobal = true;
    float weight = 1.0f;
    float priority = 0.0f;
    PostProcessProfile profile;

private:
    void EngineOnEnable() override;
    void EngineOnDisable() override;
};

} // namespace engine
