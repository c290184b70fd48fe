#pragma once

#include "engine/base/math.h"
#include "engine/world/scene_set.h"

#include <string>
#include <string_view>

namespace engine {

class GameObject;

// A reference to a registered template (prefab) by name, as scene data stores it.
struct Template {
    std::string name;
    bool IsValid() const { return !name.empty(); }
};

// Named templates of the running engine.
class TemplateRegistry {
public:
    static void Register(std::string name, TemplateBuilder builder);
    static bool Has(std::string_view name);
};

// Builds a copy of the template; Awake/OnEnable run once the whole copy is built. The copy goes under
// `parent` (keeping its local values) or, without a parent, to the scene that receives new objects.
// An unknown or failing template logs an error and returns null.
GameObject* Instantiate(const Template& tmpl, GameObject* parent = nullptr);
GameObject* Instantiate(const Template& tmpl, Vector3 position, Quaternion rotation,
                        GameObject* parent = nullptr);

// Instantiate and return the root's component T (null when it has none).
template <class T> T* InstantiateAs(const Template& tmpl, GameObject* parent = nullptr);

} // namespace engine

#include "engine/world/game_object.h"

namespace engine {
template <class T> T* InstantiateAs(const Template& tmpl, GameObject* parent) {
    GameObject* root = Instantiate(tmpl, parent);
    return root != nullptr ? root->GetComponent<T>() : nullptr;
}
} // namespace engine
