#include "core/in_door_shadow_casters_logic.h"

#include "core/settings_manager.h"
#include "engine/render/renderer.h"
#include "engine/world/game_object.h"

namespace core {

void InDoorShadowCastersLogic::ApplySettings() {
    SettingsManager* settings = SettingsManager::Instance();
    const bool realShadows = settings != nullptr && settings->GetSettings().shadowQuality != 0;
    const std::string& material = realShadows ? realShadowCaster : fakeShadowCaster;
    for (engine::GameObject* child : gameObject()->children()) {
        for (auto* renderer : child->GetComponents<engine::Renderer>()) {
            renderer->SetMaterial(material);
        }
    }
}

} // namespace core
