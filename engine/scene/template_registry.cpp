#include "engine/scene/template_registry.h"

#include "engine/base/log.h"
#include "engine/world/world.h"

namespace engine {

void TemplateRegistry::Register(std::string name, TemplateBuilder builder) {
    if (World* w = World::Current()) {
        w->RegisterTemplate(std::move(name), std::move(builder));
    }
}

bool TemplateRegistry::Has(std::string_view name) {
    World* w = World::Current();
    return w != nullptr && w->HasTemplate(name);
}

GameObject* Instantiate(const Template& tmpl, GameObject* parent) {
    World* w = World::Current();
    return w != nullptr ? w->Instantiate(tmpl, parent, nullptr, nullptr) : nullptr;
}

GameObject* Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation, GameObject* parent) {
    World* w = World::Current();
    return w != nullptr ? w->Instantiate(tmpl, parent, &position, &rotation) : nullptr;
}

} // namespace engine
