#pragma once

#include "engine/base/math.h"
#include "engine/world/engine_system.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Edges of a sprite that stay unscaled when it is stretched (pixels).
struct SpriteBorder {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    friend bool operator==(const SpriteBorder&, const SpriteBorder&) = default;
};

struct Sprite {
    std::string name;
    Vector2 size;
    SpriteBorder border;
};

// A sound by name; the engine never decodes samples headless, so a clip is its name and length.
struct AudioClip {
    std::string name;
    float length = 0.0f; // seconds at pitch 1
    bool IsSet() const { return !name.empty(); }
    friend bool operator==(const AudioClip&, const AudioClip&) = default;
};

struct Material {
    std::string name;
    Color color = Color::white();
};

struct Font {
    std::string name;
    std::string file;     // the font file the text renderer opens
    std::string material; // the material texts in this font draw with
};

struct AnimationEvent {
    float time = 0.0f;
    std::string function; // the message sent to the animator's object
};

struct AnimationClip {
    std::string name;
    float length = 0.0f;
    std::vector<AnimationEvent> events; // in time order
    // The bool parameter that plays it while set, or the trigger that plays it once; empty for the
    // clips that play when nothing else does (the first of them).
    std::string when;
    bool loop = true;  // a clip played by a trigger plays once unless its entry says "loop"
    bool hold = false; // a clip played by a trigger stays on its last frame instead of going back
};

enum class AnimatorParameterType : std::uint8_t { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
};

struct AnimatorController {
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimationClip> clips; // in the controller's order
};

// The named assets of one runtime: sprites, clips, materials, fonts and animator controllers, read
// through Resources from "catalogues/<Kind>" the first time a kind is asked for. An entry that is
// malformed is logged and left out; the rest of its file still loads. Pointers handed out stay valid
// for the catalogue's life. Main thread only.
class Catalogue : public EngineSystem {
public:
    Catalogue() = default;
    explicit Catalogue(World& /*world*/) {}
    // The current runtime's catalogue, or null when no runtime runs.
    static Catalogue* Current();

    const Sprite* FindSprite(std::string_view name);
    const AudioClip* FindClip(std::string_view name);
    const Material* FindMaterial(std::string_view name);
    const Font* FindFont(std::string_view name);
    const AnimatorController* FindAnimatorController(std::string_view name);

private:
    template <class T> using Table = std::optional<std::map<std::string, T, std::less<>>>;
    template <class T, class Parse>
    const T* Find(Table<T>& table, std::string_view resource, std::string_view listKey, std::string_view name,
                  Parse parse);

    Table<Sprite> sprites_;
    Table<AudioClip> clips_;
    Table<Material> materials_;
    Table<Font> fonts_;
    Table<AnimatorController> controllers_;
};

} // namespace engine
