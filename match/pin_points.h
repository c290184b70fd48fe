#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/world/routine.h"
#include "engine/world/singleton.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine {
class GameObject;
class Transform;
} // namespace engine

namespace match {

enum class PinPointKind : std::uint8_t { GuardTask = 0, RadioOtherPrisoners = 1 };
inline constexpr std::size_t kPinPointKindCount = 2;

// Where a marker goes for a target's screen point: on screen at the point (plus the offset), off
// screen on a rectangle just inside the screen's edge in the target's direction, turned to point at
// it. A point behind the camera (z < 0) is mirrored first, so its marker sits on the opposite edge.
struct PinPlacement {
    engine::Vector2 position;
    float rotation = 0.0f; // degrees about the screen normal
    bool onScreen = false;
};
PinPlacement PlacePinPoint(engine::Vector3 screenPoint, float width, float height,
                           engine::Vector2 onScreenOffset, float offScreenPinPointsOffset,
                           float rotationOffset);

// Markers on the heads-up canvas that point at map objects (guard tasks, prisoners a radio located).
// A target carries at most one pin: a second pin on it replaces the first. The markers are placed
// after every frame, once the cameras have moved.
class PinPointsManager : public engine::Singleton<PinPointsManager> {
public:
    struct PinPointEntry {
        engine::Handle<engine::GameObject> target;
        engine::Handle<engine::GameObject> marker;
        PinPointKind kind = PinPointKind::GuardTask;
        // Which pin of the target this is: an expiry of an earlier pin leaves a newer one alone.
        std::uint64_t serial = 0;
        // The target exists only to carry this pin (a located prisoner's last position) and goes with it.
        bool ownsTarget = false;
        std::uint64_t targetId = 0;
    };

    engine::Handle<engine::GameObject> pinPointsParent;
    engine::Template pinPointTemplate;
    engine::Vector2 onScreenOffset{0.0f, 0.0f};
    float offScreenPinPointsOffset = 0.1f;
    float rotationOffset = 180.0f;
    std::array<engine::Color, kPinPointKindCount> pinPointArtstyleColors{engine::Color::white(),
                                                                         engine::Color::white()};

    void Start() override;

    // `time` seconds of scaled time until the pin goes by itself; 0 keeps it until removed.
    void AddPinPoint(engine::GameObject* target, PinPointKind kind, float time, bool ownsTarget = false);
    void RemovePinPoint(engine::GameObject* target);
    void RemoveAllPinPointsOfType(PinPointKind kind);
    void SetPinPointsOfTypeActive(PinPointKind kind, bool active);
    void SetAllPinPointsActive(bool active);

    // Places every marker for the main camera now (what runs after each frame).
    void UpdatePinPoints();

    const std::vector<PinPointEntry>& pinsByTarget() const { return pins_; }
    // The marker of a target's pin, or null.
    engine::GameObject* MarkerOf(const engine::GameObject* target) const;

private:
    engine::Routine PlaceAfterEveryFrame();
    engine::Routine RemoveAfter(std::uint64_t targetId, std::uint64_t serial, float seconds);
    std::vector<PinPointEntry>::iterator Find(std::uint64_t targetId);
    void Erase(std::vector<PinPointEntry>::iterator it);

    std::vector<PinPointEntry> pins_;
    std::uint64_t nextSerial_ = 1;
};

// The marker image every pin is a copy of, registered once.
inline constexpr const char* kPinPointTemplate = "HUD/PinPoint";
void RegisterPinPointTemplate();

} // namespace match
