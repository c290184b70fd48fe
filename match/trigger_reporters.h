#pragma once

#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <vector>

namespace engine {
class Collider;
}

namespace match {

// What a TriggerEventsReporter forwards to.
class ITriggerEventsReceiver {
public:
    virtual ~ITriggerEventsReceiver() = default;
    virtual void TriggerEntered(engine::Collider* other) = 0;
    virtual void TriggerExited(engine::Collider* other) = 0;
};

// Forwards the enter and exit events of its trigger volume to the components the set-up names; each
// must implement ITriggerEventsReceiver (others are logged and skipped), destroyed ones are skipped.
class TriggerEventsReporter : public engine::Component {
public:
    std::vector<engine::Handle<engine::Component>> components;

    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;
};

// Whether a player of a chosen role is inside its trigger volume; before the match starts anything
// inside counts. Leaving is noticed two physics steps after the last report.
class TriggerStayReporter : public engine::Component {
public:
    static constexpr int kStaySteps = 2;

    bool detectGuards = true;
    bool detectPrisoners = true;
    int stayCounter = 0;

    bool IsSomethingInside() const { return stayCounter > 0; }
    bool Counts(const engine::Collider* other) const;

    void FixedUpdate() override;
    void OnTriggerStay(engine::Collider* other) override;
};

} // namespace match
