#pragma once

#include "engine/base/math.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/component.h"

#include <bit>
#include <cstdint>
#include <string_view>

namespace engine {

// Folds values into one 64-bit digest; the canvas compares digests to tell whether anything that is
// drawn or laid out changed since its last build.
class StateHasher {
public:
    void Add(std::uint64_t v) { hash_ = (hash_ ^ v) * 0x100000001B3ull + (hash_ >> 29); }
    void Add(float v) { Add(static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(v))); }
    void Add(bool v) { Add(static_cast<std::uint64_t>(v ? 0x9E37u : 0x7F4Au)); }
    void Add(int v) { Add(static_cast<std::uint64_t>(static_cast<std::uint32_t>(v))); }
    void Add(Vector2 v) {
        Add(v.x);
        Add(v.y);
    }
    void Add(Vector3 v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(Color c) {
        Add(c.r);
        Add(c.g);
        Add(c.b);
        Add(c.a);
    }
    void Add(std::string_view s) {
        Add(static_cast<std::uint64_t>(s.size()));
        for (char c : s) {
            hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Base of the toolkit's components. Their settings are plain fields that game code writes; the
// canvas notices a change through HashState at its next update, so nothing needs to be marked. An
// object that gets one also gets a RectTransform (when it is first enabled) if it has none.
class UiComponent : public Component {
public:
    RectTransform* rectTransform() const { return RectOf(gameObject()); }
    // Folds every setting that changes what is drawn or how it is laid out.
    virtual void HashState(StateHasher& /*hash*/) const {}
    // Folds the settings that change how anything is laid out; a canvas whose layout settings did
    // not change keeps its layout and only draws again. Every setting counts unless a component
    // knows better.
    virtual void HashLayoutState(StateHasher& hash) const { HashState(hash); }

protected:
    void EngineOnEnable() override { RectOf(gameObject()); }
};

} // namespace engine
