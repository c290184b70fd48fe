#pragma once

#include "engine/scene/template_registry.h"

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
    static constexpr float kControllerHeight = 1.8f;
    static constexpr float kDetectionRadius = 2.5f;
    static constexpr float kIgnoreRaycastCheckDistance = 0.75f;
    static constexpr float kChatBubbleSeconds = 5.0f;
};

// Registers the "Player" avatar template and the "Pet" template with the engine (idempotent).
void RegisterPlayerTemplates();
// The "Player" template (registered on the first call).
engine::Template PlayerTemplate();
// Builds one avatar as the template does (for tests that need no registry).
engine::GameObject* BuildPlayer();
engine::GameObject* BuildPet();

} // namespace match
