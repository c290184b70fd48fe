#pragma once

#include "engine/scene/template_registry.h"

#include <cstddef>

namespace engine {
class GameObject;
}

namespace match {

inline constexpr const char* kPlayerTemplateName = "Player";
inline constexpr const char* kPetTemplateName = "Pet";

// Level values of the avatar template.
struct PlayerTemplateValues {
    static constexpr int kAvatarLayer = 8; // the avatars' own colliders
    static constexpr float kControllerRadius = 0.4f;
    // Taller than the sight test's highest ray (2 units), so a ray that reaches an avatar ends on it.
    static constexpr float kControllerHeight = 2.1f;
    static constexpr float kNameTagHeight = 2.4f;
    static constexpr float kChatBubbleHeight = 2.8f;
    static constexpr float kSpeakingIndicatorHeight = 3.2f;
    static constexpr float kChatBubbleSeconds = 5.0f;
    static constexpr float kTopDownTurnSpeed = 10.0f;
    // Cosmetic models by skin id; prisoner hat 17 is the costume that replaces the whole body.
    static constexpr std::size_t kPrisonerHats = 18;
    static constexpr std::size_t kGuardHats = 3;
    static constexpr std::size_t kRunningTrailColors = 3;
    static constexpr std::size_t kPets = 5;
};

// Registers the "Player" avatar template, the "Pet" template and the pets' models with the running
// engine (again after a new runtime; a second call in one runtime changes nothing).
void RegisterPlayerTemplates();
// The "Player" template, registered first when it is not yet.
engine::Template PlayerTemplate();

} // namespace match
