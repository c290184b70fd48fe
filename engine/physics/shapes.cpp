/*
 * Answers the geometric questions of the physics: containment, closest point, ray hit, overlap and
 * penetration, for turned boxes and for segments swept by a radius (a sphere when both ends meet).
 * Box tests carry points into the box's own frame, where its faces lie on the axes, and turn
 * normals back to world space at the end. Swept shapes are reduced to their middle segment, with
 * the radius compared afterwards. The functions keep no state between calls; they rely on the
 * non-negative sizes that the Box and Swept factories ensure, and on unit ray directions.
 */
#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {
namespace {

// Mostly compared with squared lengths, so a segment no longer than 1e-4 counts as a point; it
// also guards the divisors that shrink to zero for parallel directions.
constexpr float kParallel = 1e-8f;

Vector3 Abs(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
}
float Get(Vector3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}
void Set(Vector3& v, int i, float value) {
    (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value;
}

// Most map boxes are not turned: for them the rotation leaves every vector as it is (the product
// would only add zeros), so it is skipped.
bool Unturned(const WorldShape& box) {
    return box.rotation.x == 0.0f && box.rotation.y == 0.0f && box.rotation.z == 0.0f;
}
Vector3 ToLocalDir(const WorldShape& box, Vector3 d) {
    return Unturned(box) ? d : Quaternion::Inverse(box.rotation) * d;
}
// The shift to the center comes before the turn, since the box turns about its center. Directions
// go through ToLocalDir alone, as they have no position.
Vector3 ToLocal(const WorldShape& box, Vector3 p) {
    return ToLocalDir(box, p - box.center);
}
Vector3 ToWorldDir(const WorldShape& box, Vector3 d) {
    return Unturned(box) ? d : box.rotation * d;
}

// Signed distance from a local point to a box of half size h (negative inside).
float BoxSignedDistance(Vector3 local, Vector3 h) {
    // Each component of q is how far the point lies beyond that pair of faces. With h = (1,1,1),
    // the point (3,0,0) gives q = (2,-1,-1) and distance 2; (0.5,0,0) gives (-0.5,-1,-1) and
    // distance -0.5, the way to the nearest face.
    Vector3 q = Abs(local) - h;
    Vector3 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f), std::max(q.z, 0.0f)};
    return outside.magnitude() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
}

// Unit direction out of the box at a local point: towards the point from its nearest surface point
// outside, across the nearest face inside.
Vector3 BoxOutward(Vector3 local, Vector3 h) {
    Vector3 clamped{std::clamp(local.x, -h.x, h.x), std::clamp(local.y, -h.y, h.y),
                    std::clamp(local.z, -h.z, h.z)};
    Vector3 d = local - clamped;
    // Clamping leaves an inside point where it is, so a difference this short has no usable
    // direction and the face search below decides.
    if (d.sqrMagnitude() > 1e-12f) {
        return d.normalized();
    }
    int axis = 0;
    float best = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 3; ++i) {
        // Inside, the gaps are negative and the largest marks the nearest face: h = (1,2,3) and
        // local (-0.9,0,0) give -0.1, -2 and -3, so the result is -x. On a tie the earlier axis
        // wins.
        float gap = std::fabs(Get(local, i)) - Get(h, i);
        if (gap > best) {
            best = gap;
            axis = i;
        }
    }
    Vector3 n{};
    Set(n, axis, Get(local, axis) < 0.0f ? -1.0f : 1.0f);
    return n;
}

// Projects p onto the line through a and b and clamps to the ends. A segment too short to divide
// by its squared length answers with a.
Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
    Vector3 ab = b - a;
    float len2 = ab.sqrMagnitude();
    if (len2 <= kParallel) {
        return a;
    }
    float t = std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f);
    return a + ab * t;
}

// Closest points of two segments (p1-q1 and p2-q2).
void ClosestSegmentSegment(Vector3 p1, Vector3 q1, Vector3 p2, Vector3 q2, Vector3& c1, Vector3& c2) {
    Vector3 d1 = q1 - p1;
    Vector3 d2 = q2 - p2;
    Vector3 r = p1 - p2;
    float a = d1.sqrMagnitude();
    float e = d2.sqrMagnitude();
    float f = Vector3::Dot(d2, r);
    float s = 0.0f;
    float t = 0.0f;
    if (a <= kParallel && e <= kParallel) {
        c1 = p1;
        c2 = p2;
        return;
    }
    // The first segment is a point, so s stays 0 and only the second is searched for the point
    // nearest p1.
    if (a <= kParallel) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        float c = Vector3::Dot(d1, r);
        if (e <= kParallel) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            float b = Vector3::Dot(d1, d2);
            float denom = a * e - b * b;
            // Solves for the nearest points of the two infinite lines, then clamps s to the first
            // segment. Parallel lines have no single answer, so s = 0 is taken and t follows from
            // it.
            s = denom > kParallel ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // When t falls off an end of the second segment it is pinned there, and s is found
            // again for that end. For (0,0,0)-(4,0,0) against (1,1,0)-(1,3,0), s = 0.25 and t =
            // -0.5; t becomes 0, s stays 0.25, and the points are (1,0,0) and (1,1,0).
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    c1 = p1 + d1 * s;
    c2 = p2 + d2 * t;
}

// The point of segment a-b (box-local) deepest into, or nearest to, the box. The signed distance is
// convex along the segment, so a ternary search finds its minimum.
Vector3 SegmentPointNearestBox(Vector3 a, Vector3 b, Vector3 h) {
    if ((b - a).sqrMagnitude() <= kParallel) {
        return a;
    }
    float lo = 0.0f;
    float hi = 1.0f;
    // Each round keeps two thirds of the interval, so 28 rounds narrow it to about 1.2e-5 of the
    // segment's length.
    for (int i = 0; i < 28; ++i) {
        float m1 = lo + (hi - lo) / 3.0f;
        float m2 = hi - (hi - lo) / 3.0f;
        if (BoxSignedDistance(a + (b - a) * m1, h) <= BoxSignedDistance(a + (b - a) * m2, h)) {
            hi = m2;
        } else {
            lo = m1;
        }
    }
    Vector3 best = a + (b - a) * ((lo + hi) * 0.5f);
    // The search only closes in on an end and never lands on it. Comparing both ends makes the
    // result no farther than either, which the early accept in ShapesOverlap depends on.
    for (Vector3 end : {a, b}) {
        if (BoxSignedDistance(end, h) < BoxSignedDistance(best, h)) {
            best = end;
        }
    }
    return best;
}

// Solves the quadratic with a leading factor of 1, so the direction must have unit length. Only
// the nearer root counts: it is negative when the sphere lies behind the origin or holds it, and
// both report no hit. A unit sphere 5 ahead gives b = -5, c = 24, h = 1 and t = 4.
bool RaySphere(Vector3 center, float radius, const Ray& ray, float& t) {
    Vector3 oc = ray.origin - center;
    float b = Vector3::Dot(oc, ray.direction);
    float c = oc.sqrMagnitude() - radius * radius;
    float h = b * b - c;
    if (h < 0.0f) {
        return false;
    }
    t = -b - std::sqrt(h);
    return t >= 0.0f;
}

// Separating axis test: two boxes are apart exactly when their projections are apart on a face
// axis of either box or on a cross product of one axis from each. The first gap found ends the
// test; touching boxes overlap.
bool BoxesOverlap(const WorldShape& x, const WorldShape& y) {
    const Vector3 ax[3] = {x.rotation * Vector3::right(), x.rotation * Vector3::up(),
                           x.rotation * Vector3::forward()};
    const Vector3 bx[3] = {y.rotation * Vector3::right(), y.rotation * Vector3::up(),
                           y.rotation * Vector3::forward()};
    const float ea[3] = {x.halfExtents.x, x.halfExtents.y, x.halfExtents.z};
    const float eb[3] = {y.halfExtents.x, y.halfExtents.y, y.halfExtents.z};
    float rot[3][3];
    float absRot[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            rot[i][j] = Vector3::Dot(ax[i], bx[j]);
            // The cross product of two nearly parallel edges is almost zero, and rounding alone
            // could show a gap on it. The small addition tips such cases towards overlap.
            absRot[i][j] = std::fabs(rot[i][j]) + 1e-6f;
        }
    }
    Vector3 tw = y.center - x.center;
    // From here on everything is expressed in the frame of x, so the first three projections are
    // simply the components of t.
    const float t[3] = {Vector3::Dot(tw, ax[0]), Vector3::Dot(tw, ax[1]), Vector3::Dot(tw, ax[2])};
    for (int i = 0; i < 3; ++i) {
        float rb = eb[0] * absRot[i][0] + eb[1] * absRot[i][1] + eb[2] * absRot[i][2];
        // Compares the center distance along the axis with the sum of both half widths: unturned
        // boxes of half size 1 with centers 2.5 apart on x are separate, since 2.5 exceeds about
        // 2.
        if (std::fabs(t[i]) > ea[i] + rb) {
            return false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        float ra = ea[0] * absRot[0][j] + ea[1] * absRot[1][j] + ea[2] * absRot[2][j];
        float proj = t[0] * rot[0][j] + t[1] * rot[1][j] + t[2] * rot[2][j];
        if (std::fabs(proj) > ra + eb[j]) {
            return false;
        }
    }
    // The nine edge against edge axes. They are not unit length, but both sides of the comparison
    // scale alike, so no normalizing is needed.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3;
        int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3;
            int j2 = (j + 2) % 3;
            float ra = ea[i1] * absRot[i2][j] + ea[i2] * absRot[i1][j];
            float rb = eb[j1] * absRot[i][j2] + eb[j2] * absRot[i][j1];
            float proj = t[i2] * rot[i1][j] - t[i1] * rot[i2][j];
            if (std::fabs(proj) > ra + rb) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

WorldShape WorldShape::Box(Vector3 center, Quaternion rotation, Vector3 halfExtents) {
    WorldShape s;
    s.kind = Kind::Box;
    s.center = center;
    s.rotation = rotation;
    // A negative half size would put the lower bound above the upper one in the clamps of this
    // file, which std::clamp does not allow.
    s.halfExtents = Abs(halfExtents);
    return s;
}

// The center is the midpoint of the ends, kept in step with a and b here; the tests on swept
// shapes in this file read a, b and radius.
WorldShape WorldShape::Swept(Vector3 a, Vector3 b, float radius) {
    WorldShape s;
    s.kind = Kind::Swept;
    s.a = a;
    s.b = b;
    s.center = (a + b) * 0.5f;
    s.radius = std::fabs(radius);
    return s;
}

Bounds WorldShape::Aabb() const {
    if (kind == Kind::Box) {
        Vector3 x = rotation * Vector3{halfExtents.x, 0, 0};
        Vector3 y = rotation * Vector3{0, halfExtents.y, 0};
        Vector3 z = rotation * Vector3{0, 0, halfExtents.z};
        // The reach along a world axis is the sum of what each turned half edge adds to it. A box
        // of half size 1 turned 45 degrees about y reaches about 0.707 + 0.707 = 1.414 on x and z,
        // and still 1 on y. Doubling makes it the full size.
        Vector3 ext = Abs(x) + Abs(y) + Abs(z);
        return Bounds(center, ext * 2.0f);
    }
    Vector3 r{radius, radius, radius};
    Vector3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    Vector3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    return Bounds::FromMinMax(lo - r, hi + r);
}

// The surface counts as inside, so RayShape reports nothing for a ray that starts exactly on it.
bool ShapeContains(const WorldShape& shape, Vector3 point) {
    if (shape.kind == WorldShape::Kind::Box) {
        return BoxSignedDistance(ToLocal(shape, point), shape.halfExtents) <= 0.0f;
    }
    return (point - ClosestOnSegment(shape.a, shape.b, point)).sqrMagnitude() <= shape.radius * shape.radius;
}

// A point already inside is its own closest point: the clamp leaves it unchanged for a box, and
// the length check returns it for a swept shape.
Vector3 ShapeClosestPoint(const WorldShape& shape, Vector3 point) {
    if (shape.kind == WorldShape::Kind::Box) {
        Vector3 l = ToLocal(shape, point);
        const Vector3& h = shape.halfExtents;
        Vector3 c{std::clamp(l.x, -h.x, h.x), std::clamp(l.y, -h.y, h.y), std::clamp(l.z, -h.z, h.z)};
        return shape.center + shape.rotation * c;
    }
    Vector3 onSegment = ClosestOnSegment(shape.a, shape.b, point);
    Vector3 d = point - onSegment;
    float len = d.magnitude();
    // Returning early also keeps the division away from len = 0, because the radius is never
    // negative.
    return len <= shape.radius ? point : onSegment + d * (shape.radius / len);
}

float ShapeDistance(const WorldShape& shape, Vector3 point) {
    return (point - ShapeClosestPoint(shape, point)).magnitude();
}

// Finds where the ray first enters the shape. The hit is written only on success, so a caller's
// earlier value survives a miss.
bool RayShape(const WorldShape& shape, const Ray& ray, float maxDistance, ShapeHit& hit) {
    if (ShapeContains(shape, ray.origin)) {
        return false;
    }
    float best = std::numeric_limits<float>::infinity();
    Vector3 normal{};
    if (shape.kind == WorldShape::Kind::Box) {
        Vector3 o = ToLocal(shape, ray.origin);
        Vector3 d = ToLocalDir(shape, ray.direction);
        float tNear = -std::numeric_limits<float>::infinity();
        float tFar = std::numeric_limits<float>::infinity();
        int axis = -1;
        float sign = 1.0f;
        for (int i = 0; i < 3; ++i) {
            float oi = Get(o, i);
            float di = Get(d, i);
            float hi = Get(shape.halfExtents, i);
            // A ray parallel to these faces never crosses them: it misses if it runs outside the
            // pair, otherwise the pair sets no limit. Dividing by such a small component is
            // avoided.
            if (std::fabs(di) < 1e-12f) {
                if (oi < -hi || oi > hi) {
                    return false;
                }
                continue;
            }
            float t1 = (-hi - oi) / di;
            float t2 = (hi - oi) / di;
            float s = -1.0f; // entering through the negative face
            // A ray moving down the axis meets the positive face first. From 5 towards -x at a box
            // of half size 1, the raw values are 6 and 4; swapped, it enters at 4 with normal +x.
            if (t1 > t2) {
                std::swap(t1, t2);
                s = 1.0f;
            }
            // The ray is inside the box only once it has passed into all three slabs, so the
            // latest entry is the hit and its face gives the normal.
            if (t1 > tNear) {
                tNear = t1;
                axis = i;
                sign = s;
            }
            tFar = std::min(tFar, t2);
            // One slab is left before another is entered, so the ray passes the box by.
            if (tNear > tFar) {
                return false;
            }
        }
        if (axis < 0 || tNear < 0.0f) {
            return false;
        }
        best = tNear;
        Vector3 n{};
        Set(n, axis, sign);
        normal = ToWorldDir(shape, n);
    } else {
        float t = 0.0f;
        // A swept shape is two end spheres and the side between them. As the origin is outside,
        // the smallest entry distance among the three lies on the real surface, even though parts
        // of the spheres are buried inside.
        for (Vector3 end : {shape.a, shape.b}) {
            if (RaySphere(end, shape.radius, ray, t) && t < best) {
                best = t;
                normal = (ray.GetPoint(t) - end).normalized();
            }
        }
        Vector3 ba = shape.b - shape.a;
        Vector3 oa = ray.origin - shape.a;
        float baba = ba.sqrMagnitude();
        if (baba > kParallel) {
            float bard = Vector3::Dot(ba, ray.direction);
            float baoa = Vector3::Dot(ba, oa);
            float rdoa = Vector3::Dot(ray.direction, oa);
            float oaoa = oa.sqrMagnitude();
            // Quadratic for the infinite cylinder, scaled by baba to avoid dividing by the
            // segment's length. It vanishes for a ray along the axis, which can only enter through
            // an end sphere.
            float qa = baba - bard * bard;
            float qb = baba * rdoa - baoa * bard;
            float qc = baba * oaoa - baoa * baoa - shape.radius * shape.radius * baba;
            float h = qb * qb - qa * qc;
            if (qa > kParallel && h >= 0.0f) {
                float tc = (-qb - std::sqrt(h)) / qa;
                // The hit's position along the axis, scaled so that 0 is end a and baba is end b;
                // outside that range the end spheres decide. For a = (0,0,0), b = (0,2,0), radius
                // 0.5 and a ray from (-3,1,0) towards +x: qa = 4, qb = -12, qc = 35, h = 4, tc =
                // 2.5 and y = 2 of 4, a hit.
                float y = baoa + tc * bard;
                if (tc >= 0.0f && y > 0.0f && y < baba && tc < best) {
                    best = tc;
                    normal = (oa + ray.direction * tc - ba * (y / baba)) / shape.radius;
                    normal = normal.normalized();
                }
            }
        }
    }
    // An infinite best means nothing was met, which must be caught even with an infinite
    // maxDistance. The negated comparison also turns down a NaN limit.
    if (!std::isfinite(best) || !(best <= maxDistance)) {
        return false;
    }
    hit.distance = best;
    hit.normal = normal;
    return true;
}

bool ShapesOverlap(const WorldShape& x, const WorldShape& y) {
    if (x.kind == WorldShape::Kind::Box && y.kind == WorldShape::Kind::Box) {
        return BoxesOverlap(x, y);
    }
    if (x.kind == WorldShape::Kind::Swept && y.kind == WorldShape::Kind::Swept) {
        Vector3 c1;
        Vector3 c2;
        ClosestSegmentSegment(x.a, x.b, y.a, y.b, c1, c2);
        float r = x.radius + y.radius;
        // Comparing squares spares the root; shapes that just touch overlap.
        return (c1 - c2).sqrMagnitude() <= r * r;
    }
    const WorldShape& box = x.kind == WorldShape::Kind::Box ? x : y;
    const WorldShape& swept = x.kind == WorldShape::Kind::Box ? y : x;
    Vector3 la = ToLocal(box, swept.a);
    Vector3 lb = ToLocal(box, swept.b);
    // The search below returns a point no farther than either end, so an end within reach settles it.
    // The signed distance changes no faster than the point moves: from the middle, the segment cannot
    // come nearer than half its length (a small margin keeps rounding on the search's side).
    const float ends =
        std::min(BoxSignedDistance(la, box.halfExtents), BoxSignedDistance(lb, box.halfExtents));
    if (ends <= swept.radius) {
        return true;
    }
    // A segment of length 2 whose middle is 1.6 from the box comes no nearer than 0.6, so a radius
    // of 0.5 is ruled out without the search.
    const float half = (lb - la).magnitude() * 0.5f;
    if (BoxSignedDistance((la + lb) * 0.5f, box.halfExtents) - half > swept.radius + 1e-3f) {
        return false;
    }
    return BoxSignedDistance(SegmentPointNearestBox(la, lb, box.halfExtents), box.halfExtents) <=
           swept.radius;
}

// The first shape must be a swept one, as its ends and radius are read without a check of its
// kind. The normal points from the other shape towards it, and depth is the overlap along that
// normal. Mere touching is no penetration here, unlike in ShapesOverlap. On false the normal is
// untouched, but depth has been overwritten.
bool SweptPenetration(const WorldShape& swept, const WorldShape& other, Vector3& normal, float& depth) {
    if (other.kind == WorldShape::Kind::Swept) {
        Vector3 c1;
        Vector3 c2;
        ClosestSegmentSegment(swept.a, swept.b, other.a, other.b, c1, c2);
        Vector3 d = c1 - c2;
        float len = d.magnitude();
        depth = swept.radius + other.radius - len;
        if (depth <= 0.0f) {
            return false;
        }
        // Crossing segments leave no direction between their closest points, so up is chosen to
        // keep the normal a unit vector.
        normal = len > 1e-6f ? d / len : Vector3::up();
        return true;
    }
    Vector3 la = ToLocal(other, swept.a);
    Vector3 lb = ToLocal(other, swept.b);
    Vector3 p = SegmentPointNearestBox(la, lb, other.halfExtents);
    float sd = BoxSignedDistance(p, other.halfExtents);
    // The distance is negative once the segment itself is in the box, which adds to the depth:
    // radius 0.5 and distance -0.2 give 0.7.
    depth = swept.radius - sd;
    if (depth <= 0.0f) {
        return false;
    }
    normal = ToWorldDir(other, BoxOutward(p, other.halfExtents));
    return true;
}

// Points on the faces count as contained.
bool Bounds::Contains(Vector3 p) const {
    Vector3 d = Abs(p - center);
    return d.x <= extents.x && d.y <= extents.y && d.z <= extents.z;
}

// The box is held as center and extents, so it is rebuilt from its corners; a point already inside
// leaves it the same up to rounding.
void Bounds::Encapsulate(Vector3 p) {
    Vector3 lo = min();
    Vector3 hi = max();
    *this = FromMinMax({std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)},
                       {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)});
}

void Bounds::Encapsulate(const Bounds& other) {
    // Two opposite corners are enough, as they carry the lowest and highest value on each axis.
    Encapsulate(other.min());
    Encapsulate(other.max());
}

} // namespace engine
