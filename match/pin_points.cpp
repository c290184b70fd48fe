/*
 * Keeps a screen marker for each pinned world object. Pins live in one list, at most one per
 * target, and are looked up by the target's instance id. A routine started by Start repositions
 * the markers at the end of each frame: PlacePinPoint computes the spot and PlaceMarker applies
 * it. Pins leave by request, by timeout, by kind or when their target is gone, and their marker is
 * destroyed with them.
 */
#include "match/pin_points.h"

#include "engine/base/log.h"
#include "engine/platform/screen.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"

#include <algorithm>
#include <cmath>

namespace match {

// Gives a visible target its own screen point plus the offset, unrotated. Otherwise the marker
// goes where the line from the screen centre to the target meets an inset rectangle, turned to
// point along that line.
PinPlacement PlacePinPoint(engine::Vector3 p, float width, float height, engine::Vector2 onScreenOffset,
                           float offScreenPinPointsOffset, float rotationOffset) {
    // The comparisons are strict, so a point exactly on the screen edge already counts as off
    // screen.
    if (p.z > 0.0f && p.x > 0.0f && p.x < width && p.y > 0.0f && p.y < height) {
        return {{p.x + onScreenOffset.x, p.y + onScreenOffset.y}, 0.0f, true};
    }
    // A point behind the camera projects mirrored through the centre. Flipping both axes restores
    // the side to turn toward: at width 1920, x = 500 becomes 1420.
    if (p.z < 0.0f) {
        p.x = width - p.x;
        p.y = height - p.y;
    }
    const float cx = width / 2.0f;
    const float cy = height / 2.0f;
    // A quarter turn is taken off so that 0 means straight up; a target straight to the right
    // gives -90 degrees.
    const float angle = std::atan2(p.y - cy, p.x - cx) - engine::Mathf::PI / 2.0f;
    // The inset is a share of the shorter half side. For 1920 x 1080 and 0.1 it is 54, leaving
    // bounds of 906 and 486 from the centre.
    const float margin = std::min(cx, cy) * std::clamp(offScreenPinPointsOffset, 0.0f, 1.0f);
    const float bx = cx - margin;
    const float by = cy - margin;
    const float cosA = std::cos(angle);
    const float sinA = std::sin(angle);
    // The slope of the line from the centre towards the target; straight up or down it is infinite
    // (x = y / m gives 0) and straight sideways it is 0 (x is cut to the side bound at once).
    const float m = cosA / -sinA;
    // Tries the top or bottom edge first and falls back to a side edge when x lands outside. With
    // bounds 906 and 486, slope 1 gives (486, 486) and is kept, while slope 0.25 gives x = 1944,
    // cut to (906, 226.5).
    float y = cosA > 0.0f ? by : -by;
    float x = y / m;
    if (x > bx) {
        x = bx;
        y = bx * m;
    } else if (x < -bx) {
        x = -bx;
        y = -bx * m;
    }
    return {{cx + x, cy + y}, angle * engine::Mathf::Rad2Deg + rotationOffset, false};
}

namespace {

// The marker's rectangle is pinned to its parent's bottom-left corner, so that its anchored position
// is the screen point measured from there.
void PlaceMarker(engine::GameObject* marker, const PinPlacement& placed) {
    engine::RectTransform* rect = engine::RectOf(marker);
    engine::RectTransform* parent = rect->parentRect();
    const engine::Rect area = parent != nullptr ? parent->worldRect() : engine::Rect{};
    rect->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
    // The placement is in screen coordinates, so the parent's own corner is subtracted to make it
    // relative to the anchor.
    rect->SetAnchoredPosition({placed.position.x - area.x, placed.position.y - area.y});
    marker->transform()->SetLocalRotation(engine::Quaternion::Euler(0.0f, 0.0f, placed.rotation));
}

} // namespace

void RegisterPinPointTemplate() {
    // Repeated calls keep the first registration.
    if (engine::TemplateRegistry::Has(kPinPointTemplate)) {
        return;
    }
    engine::TemplateRegistry::Register(kPinPointTemplate, [] {
        engine::GameObject* marker = engine::GameObject::Create("PinPoint");
        engine::RectTransform* rect = engine::RectOf(marker);
        rect->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
        rect->SetSizeDelta({36.0f, 36.0f});
        auto* image = marker->AddComponent<engine::Image>();
        image->sprite = "UI/DropdownArrow";
        // The marker must not catch pointer input meant for what lies beneath it.
        image->raycastTarget = false;
        return marker;
    });
}

void PinPointsManager::Start() {
    StartRoutine(PlaceAfterEveryFrame());
}

engine::Routine PinPointsManager::PlaceAfterEveryFrame() {
    for (;;) {
        // Waiting until the end of the frame lets the markers use the positions that the frame's
        // updates left behind.
        co_await engine::EndOfFrame();
        UpdatePinPoints();
    }
}

// Pins a target, replacing any pin it already has. A time of 0 keeps the pin until it is removed;
// any other value starts a timeout. With ownsTarget the target object is destroyed together with
// its pin.
void PinPointsManager::AddPinPoint(engine::GameObject* target, PinPointKind kind, float time,
                                   bool ownsTarget) {
    const auto kindIndex = static_cast<std::size_t>(kind);
    // The kind is checked here because it indexes the colour array below.
    if (target == nullptr || !target->IsAlive() || kindIndex >= kPinPointKindCount) {
        engine::Log::Error("Pin point without a target");
        return;
    }
    if (auto old = Find(target->instanceId()); old != pins_.end()) {
        // The newer pin's kind and expiry hold; the target itself stays, it carries the new pin.
        old->ownsTarget = false;
        Erase(old);
    }
    engine::GameObject* marker = engine::Instantiate(pinPointTemplate, pinPointsParent.Get());
    if (marker == nullptr) {
        return;
    }
    if (auto* image = marker->GetComponent<engine::Image>()) {
        image->color = pinPointArtstyleColors[kindIndex];
    }
    // The target id alone cannot tell a replaced pin from its successor, so the serial ties the
    // timeout to this very pin.
    const std::uint64_t serial = nextSerial_++;
    pins_.push_back({engine::Handle<engine::GameObject>(target), engine::Handle<engine::GameObject>(marker),
                     kind, serial, ownsTarget, target->instanceId()});
    if (time != 0.0f) {
        StartRoutine(RemoveAfter(target->instanceId(), serial, time));
    }
}

engine::Routine PinPointsManager::RemoveAfter(std::uint64_t targetId, std::uint64_t serial, float seconds) {
    co_await engine::WaitSeconds(seconds);
    auto it = Find(targetId);
    // If pin 4 was replaced by pin 5 on the same target, the timeout of pin 4 finds serial 5 and
    // leaves it alone.
    if (it != pins_.end() && it->serial == serial) {
        Erase(it);
    }
}

void PinPointsManager::RemovePinPoint(engine::GameObject* target) {
    auto it = target != nullptr ? Find(target->instanceId()) : pins_.end();
    if (it == pins_.end()) {
        engine::Log::Warning("Wasn't able to delete pinpoint");
        return;
    }
    Erase(it);
}

void PinPointsManager::RemoveAllPinPointsOfType(PinPointKind kind) {
    // Does the same cleanup as Erase, but inside the predicate, so the list is compacted in one
    // pass without handling iterators that an erase would invalidate.
    std::erase_if(pins_, [&](PinPointEntry& pin) {
        if (pin.kind != kind) {
            return false;
        }
        if (pin.marker) {
            engine::Object::Destroy(pin.marker.Get());
        }
        if (pin.ownsTarget && pin.target) {
            engine::Object::Destroy(pin.target.Get());
        }
        return true;
    });
}

void PinPointsManager::SetPinPointsOfTypeActive(PinPointKind kind, bool active) {
    // Affects only the pins present now; one added later keeps the state its marker is created
    // with. Hidden markers are still repositioned.
    for (const PinPointEntry& pin : pins_) {
        if (pin.kind == kind && pin.marker) {
            pin.marker->SetActive(active);
        }
    }
}

void PinPointsManager::SetAllPinPointsActive(bool active) {
    // Switches the common parent, so each marker keeps the flag set for its kind.
    if (pinPointsParent) {
        pinPointsParent->SetActive(active);
    }
}

void PinPointsManager::UpdatePinPoints() {
    engine::Camera* camera = engine::Camera::main();
    // Without a main camera the markers stay where they are, and pins with dead targets wait for a
    // later frame.
    if (camera == nullptr) {
        return;
    }
    const auto width = static_cast<float>(engine::Screen::width());
    const auto height = static_cast<float>(engine::Screen::height());
    // The index advances only when nothing was erased, since an erase moves the next pin into the
    // current slot.
    for (std::size_t i = 0; i < pins_.size();) {
        PinPointEntry& pin = pins_[i];
        if (!pin.target) {
            // Its target went without removing the pin: the pin goes too, the others still move.
            Erase(pins_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (pin.marker) {
            const PinPlacement placed =
                PlacePinPoint(camera->WorldToScreenPoint(pin.target->transform()->position()), width, height,
                              onScreenOffset, offScreenPinPointsOffset, rotationOffset);
            PlaceMarker(pin.marker.Get(), placed);
        }
        ++i;
    }
}

engine::GameObject* PinPointsManager::MarkerOf(const engine::GameObject* target) const {
    if (target == nullptr) {
        return nullptr;
    }
    for (const PinPointEntry& pin : pins_) {
        if (pin.targetId == target->instanceId()) {
            return pin.marker.Get();
        }
    }
    return nullptr;
}

// Compares the stored id rather than the handle, so a pin can still be found after its target is
// gone.
std::vector<PinPointsManager::PinPointEntry>::iterator PinPointsManager::Find(std::uint64_t targetId) {
    return std::find_if(pins_.begin(), pins_.end(),
                        [&](const PinPointEntry& pin) { return pin.targetId == targetId; });
}

// Destroys the target only if the pin owns it; AddPinPoint clears that flag first when the target
// is to carry a new pin. Iterators from this position on are invalid afterwards.
void PinPointsManager::Erase(std::vector<PinPointEntry>::iterator it) {
    if (it->marker) {
        engine::Object::Destroy(it->marker.Get());
    }
    if (it->ownsTarget && it->target) {
        engine::Object::Destroy(it->target.Get());
    }
    pins_.erase(it);
}

} // namespace match
