#pragma once

#include "engine/base/math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace engine {

// A half line from `origin` along `direction` (kept unit length; a zero direction stays zero).
struct Ray {
    Vector3 origin{};
    Vector3 direction{0.0f, 0.0f, 1.0f};

    Ray() = default;
    Ray(Vector3 origin_, Vector3 direction_) : origin(origin_), direction(direction_.normalized()) {}
    Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// An axis-aligned box in world space.
struct Bounds {
    Vector3 center{};
    Vector3 extents{}; // half the size

    Bounds() = default;
    Bounds(Vector3 center_, Vector3 size) : center(center_), extents(size * 0.5f) {}
    static Bounds FromMinMax(Vector3 min, Vector3 max) { return Bounds((min + max) * 0.5f, max - min); }

    Vector3 size() const { return extents * 2.0f; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    bool Contains(Vector3 p) const;
    // Inline: the physics step makes it for every mover and trigger it pairs.
    bool Intersects(const Bounds& other) const {
        const Vector3 d = other.center - center;
        return std::fabs(d.x) <= extents.x + other.extents.x &&
               std::fabs(d.y) <= extents.y + other.extents.y && std::fabs(d.z) <= extents.z + other.extents.z;
    }
    // Grows to hold `p` (or `other`).
    void Encapsulate(Vector3 p);
    void Encapsulate(const Bounds& other);
    // Entry distance of `ray` into the box within [0, maxDistance], or a negative value for a miss.
    // Inline: the sight and floor queries make it several hundred times a frame.
    float IntersectRay(const Ray& ray, float maxDistance) const {
        float tNear = 0.0f;
        float tFar = maxDistance;
        const float origin[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
        const float direction[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
        const float centre[3] = {center.x, center.y, center.z};
        const float half[3] = {extents.x, extents.y, extents.z};
        for (int i = 0; i < 3; ++i) {
            const float lo = centre[i] - half[i];
            const float hi = centre[i] + half[i];
            const float o = origin[i];
            const float d = direction[i];
            if (std::fabs(d) < 1e-12f) {
                if (o < lo || o > hi) {
                    return -1.0f;
                }
                continue;
            }
            float t1 = (lo - o) / d;
            float t2 = (hi - o) / d;
            if (t1 > t2) {
                std::swap(t1, t2);
            }
            tNear = std::max(tNear, t1);
            tFar = std::min(tFar, t2);
            if (tNear > tFar) {
                return -1.0f;
            }
        }
        return tNear;
    }
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

// A set of layers as a bit per layer (0..31).
struct LayerMask {
    std::uint32_t value = 0;

    constexpr LayerMask() = default;
    constexpr explicit LayerMask(std::uint32_t bits) : value(bits) {}
    static constexpr LayerMask Everything() { return LayerMask(0xFFFFFFFFu); }
    static constexpr LayerMask Nothing() { return LayerMask(0u); }
    // The mask of one layer; layers outside 0..31 give an empty mask.
    static constexpr LayerMask Layer(int layer) {
        return layer >= 0 && layer < 32 ? LayerMask(1u << static_cast<unsigned>(layer)) : LayerMask();
    }
    constexpr bool Contains(int layer) const { return (value & Layer(layer).value) != 0; }
    constexpr LayerMask With(int layer) const { return LayerMask(value | Layer(layer).value); }
    constexpr LayerMask Without(int layer) const { return LayerMask(value & ~Layer(layer).value); }
    friend constexpr LayerMask operator|(LayerMask a, LayerMask b) { return LayerMask(a.value | b.value); }
    friend constexpr LayerMask operator&(LayerMask a, LayerMask b) { return LayerMask(a.value & b.value); }
    friend constexpr LayerMask operator~(LayerMask a) { return LayerMask(~a.value); }
    friend constexpr bool operator==(LayerMask, LayerMask) = default;
};

// Whether a query reports trigger colliders.
enum class QueryTriggers : std::uint8_t { Ignore = 0, Collide = 1 };

} // namespace engine
