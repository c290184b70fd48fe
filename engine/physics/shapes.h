#pragma once

#include "engine/base/math.h"
#include "engine/physics/geometry.h"

namespace engine {

// A collider's volume in world space. A sphere is a capsule whose two ends coincide, so the
// narrow phase knows two kinds: oriented boxes and swept spheres (a segment with a radius).
struct WorldShape {
    enum class Kind : unsigned char { Box = 0, Swept = 1 };
    Kind kind = Kind::Box;
    Vector3 center{};      // box centre
    Quaternion rotation{}; // box orientation
    Vector3 halfExtents{}; // box half size along its own axes
    Vector3 a{};           // swept sphere segment ends
    Vector3 b{};
    float radius = 0.0f; // swept sphere radius

    static WorldShape Box(Vector3 center, Quaternion rotation, Vector3 halfExtents);
    static WorldShape Swept(Vector3 a, Vector3 b, float radius);
    Bounds Aabb() const;
    friend bool operator==(const WorldShape&, const WorldShape&) = default;
};

// Where a ray first enters a shape. A ray whose origin lies inside the shape does not hit it.
struct ShapeHit {
    float distance = 0.0f;
    Vector3 normal{};
};
bool RayShape(const WorldShape& shape, const Ray& ray, float maxDistance, ShapeHit& hit);

bool ShapeContains(const WorldShape& shape, Vector3 point);
// The nearest point of the shape's volume (the point itself when inside).
Vector3 ShapeClosestPoint(const WorldShape& shape, Vector3 point);
// Distance from the point to the shape's volume; 0 inside.
float ShapeDistance(const WorldShape& shape, Vector3 point);
bool ShapesOverlap(const WorldShape& x, const WorldShape& y);

// How far a swept sphere reaches into another shape: true when it does, with the depth and the unit
// direction that pushes the swept sphere out.
bool SweptPenetration(const WorldShape& swept, const WorldShape& other, Vector3& normal, float& depth);

} // namespace engine
