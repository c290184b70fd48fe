#pragma once

#include "engine/world/component.h"

namespace match {

// Asks for a game once, at the run's first fully-connected moment, as the menu's Play button does.
class QuickPlayStarter : public engine::Component {
public:
    void Update() override;
    bool Requested() const { return requested_; }

private:
    bool requested_ = false;
};

} // namespace match
