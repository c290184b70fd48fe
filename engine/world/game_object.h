#pragma once

#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/base/object.h"
#include "engine/base/tracked_field.h"
#include "engine/world/component.h"
#include "engine/world/transform.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Component;
class Scene;
class World;

// A node of the scene graph: name, tag, layer, active flag, ordered children and components. The
// World owns every GameObject; code keeps raw pointers only within a call and Handles across frames.
// New objects go to the scene being built (inside a scene or template builder), else to the parent's
// scene, else to the active scene.
class GameObject : public Object {
public:
    // Creates an active object (under `parent` when given, keeping a zero local position).
    static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);
    ~GameObject() override;

    const std::string& name() const { return name_; }
    void SetName(std::string name) {
        name_ = std::move(name);
        FieldEdits::Note(); // systems that keep names in their records look again
    }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    // Layers are 0..31; other values are logged and ignored.
    void SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    // Active itself and every ancestor active (kept up to date by SetActive and SetParent).
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Activation runs Awake (first time) and OnEnable through the subtree that becomes active;
    // deactivation runs OnDisable and stops the subtree's routines.
    void SetActive(bool active);

    // The world that owns this object.
    World* world() const { return world_; }

    Transform* transform() { return &transform_; }
    const Transform* transform() const { return &transform_; }
    Scene scene() const;

    // Hierarchy. A destroyed child still counts among its parent's children until the end of the frame.
    GameObject* parent() const { return parent_; }
    // `worldPositionStays` keeps the world position/rotation/scale; otherwise local values are kept.
    // Null makes it a root of its current scene. Cycles are refused (logged).
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    std::size_t childCount() const { return children_.size(); }
    GameObject* GetChild(std::size_t index) const;
    const std::vector<GameObject*>& children() const { return children_; }
    // Index among the parent's children, or among the scene's roots for a root.
    std::size_t siblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    GameObject* root();
    bool IsChildOf(const GameObject* ancestor) const;
    // A descendant by name or by "a/b/c" path of names, inactive ones included.
    GameObject* FindChild(std::string_view path) const;

    // Components.
    template <class T, class... Args> T* AddComponent(Args&&... args);
    // First live component of type T (or derived) on this object.
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    // Depth first over this object and its descendants; inactive objects skipped unless asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object, then its ancestors.
    template <class T> T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    // Whether a component of this object may handle the trigger callback: the bits of every
    // component ever added stay, so a removed one only leaves a wider mask, which costs a walk.
    bool MayHandleTrigger(TriggerCallback callback) const {
        return (triggerCallbacks_ & (1u << static_cast<unsigned>(callback))) != 0;
    }

    // Look-ups over the loaded scenes and the persistent scene, in creation order.
    // Only active objects are found, as the names say.
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    template <class T> static T* FindObjectOfType(bool includeInactive = false);
    template <class T> static std::vector<T*> FindObjectsOfType(bool includeInactive = false);

    // Moves the object's root (with its subtree) to the persistent scene, which survives unloads.
    static void DontDestroyOnLoad(GameObject* object);

private:
    friend class World;
    friend class Component;
    explicit GameObject(std::string name);
    World* OwnerWorld() const override { return world_; }
    bool AttachComponent(std::unique_ptr<Component> component, std::uint8_t phases,
                         std::uint8_t triggerCallbacks);
    static std::vector<GameObject*> AllObjectsInOrder();

    World* world_ = nullptr;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool freeing_ = false;              // its memory is about to be freed
    bool building_ = false;             // created inside a build scope that has not closed yet
    std::uint8_t triggerCallbacks_ = 0; // TriggerCallback bits of the components ever added
    std::uint32_t sceneId_ = 0;
    std::uint32_t storeSlot_ = 0; // where the world keeps it
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    Transform transform_{this};
};

// While a BuildScope is open, objects created in it get no Awake/OnEnable; when the outermost scope
// closes, every one of them that is active gets them in creation order. Scene and template builders
// run inside one, so all their objects are wired before the first Awake.
class BuildScope {
public:
    BuildScope();
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;
};

template <class T, class... Args> T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    return AttachComponent(std::move(component), detail::PhasesOf<T>(), detail::TriggerCallbacksOf<T>())
               ? raw
               : nullptr;
}

template <class T> T* GameObject::GetComponent() const {
    for (const auto& c : components_) {
        if (c->IsAlive()) {
            if (auto* typed = dynamic_cast<T*>(c.get())) {
                return typed;
            }
        }
    }
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (c->IsAlive()) {
            if (auto* typed = dynamic_cast<T*>(c.get())) {
                out.push_back(typed);
            }
        }
    }
    return out;
}

template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) {
        return nullptr;
    }
    if (T* own = GetComponent<T>()) {
        return own;
    }
    for (GameObject* child : children_) {
        if (child->IsAlive()) {
            if (T* found = child->GetComponentInChildren<T>(includeInactive)) {
                return found;
            }
        }
    }
    return nullptr;
}

template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy()) {
        return out;
    }
    for (T* own : GetComponents<T>()) {
        out.push_back(own);
    }
    for (GameObject* child : children_) {
        if (child->IsAlive()) {
            for (T* found : child->GetComponentsInChildren<T>(includeInactive)) {
                out.push_back(found);
            }
        }
    }
    return out;
}

template <class T> T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o != nullptr; o = o->parent_) {
        if (T* found = o->GetComponent<T>()) {
            return found;
        }
    }
    return nullptr;
}

template <class T> T* GameObject::FindObjectOfType(bool includeInactive) {
    for (GameObject* o : AllObjectsInOrder()) {
        if (includeInactive || o->activeInHierarchy()) {
            if (T* found = o->GetComponent<T>()) {
                return found;
            }
        }
    }
    return nullptr;
}

template <class T> std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
    std::vector<T*> out;
    for (GameObject* o : AllObjectsInOrder()) {
        if (includeInactive || o->activeInHierarchy()) {
            for (T* found : o->GetComponents<T>()) {
                out.push_back(found);
            }
        }
    }
    return out;
}

// Component's look-ups are defined here, after GameObject, so that component.h need not include this
// header: a file that calls them includes game_object.h.
template <class T> T* Component::GetComponent() const {
    return gameObject_ != nullptr ? gameObject_->GetComponent<T>() : nullptr;
}

template <class T> T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_ != nullptr ? gameObject_->template GetComponentInChildren<T>(includeInactive)
                                  : nullptr;
}

} // namespace engine
