/*
 * Forwards template registration, lookup and instantiation to the current world, which does the
 * building. Without a world, registration is dropped, lookup gives false and instantiation gives
 * null.
 */
#include "engine/scene/template_registry.h"

#include "engine/world/world.h"

namespace engine {

namespace {
// The world the static entry points of this file act on.
World* CurrentWorld() {
    return World::Current();
}
} // namespace

void TemplateRegistry::Register(std::string name, TemplateBuilder builder) {
    if (World* w = CurrentWorld()) {
        w->scenes().RegisterTemplate(std::move(name), std::move(builder));
    }
}

bool TemplateRegistry::Has(std::string_view name) {
    World* w = CurrentWorld();
    return w != nullptr && w->scenes().HasTemplate(name);
}

GameObject* Instantiate(const Template& tmpl, GameObject* parent) {
    World* w = CurrentWorld();
    return w != nullptr ? w->Instantiate(tmpl, parent, nullptr, nullptr) : nullptr;
}

GameObject* Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation, GameObject* parent) {
    World* w = CurrentWorld();
    // Passing addresses marks the pose as given, where the overload above passes null. They point
    // at this call's own parameters.
    return w != nullptr ? w->Instantiate(tmpl, parent, &position, &rotation) : nullptr;
}

} // namespace engine
