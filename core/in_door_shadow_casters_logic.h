#pragma once

#include "engine/world/singleton.h"

#include <string>

namespace core {

// Indoor objects of a match scene cast either real shadows or a cheap baked look, by the user's shadow
// setting. Every child of this object gets the real or the fake material (catalogue names set in the
// scene); the settings manager calls ApplySettings at every graphics step, and the object applies
// itself once before its first frame.
class InDoorShadowCastersLogic : public engine::Singleton<InDoorShadowCastersLogic> {
public:
    std::string realShadowCaster;
    std::string fakeShadowCaster;

    void Start() override { ApplySettings(); }
    void ApplySettings();
};

} // namespace core
