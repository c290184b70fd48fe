/*
 * Implements the non-template part of the scene graph node. Changes to activation, hierarchy and
 * components are forwarded to the World that owns the object, while look-ups among relatives
 * follow the parent and child pointers directly. The static creation and search functions act on
 * the current world instead, and without one they return null or an empty list.
 */
#include "engine/world/game_object.h"

#include "engine/base/log.h"
#include "engine/scene/scene_manager.h"
#include "engine/world/world.h"

namespace engine {

namespace {
// The world the static entry points of this file act on.
World* CurrentWorld() {
    return World::Current();
}
} // namespace

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    World* w = CurrentWorld();
    if (w == nullptr) {
        Log::Error("Couldn't create " + name + ": no engine runtime");
        return nullptr;
    }
    return w->CreateObject(std::move(name), parent);
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("Layer " + std::to_string(layer) + " is outside 0..31");
        return;
    }
    // Reached only by an accepted value, so a refused layer leaves the old one in place and notes
    // no edit.
    layer_ = layer;
    FieldEdits::Note();
}

void GameObject::SetActive(bool active) {
    if (World* w = world_) {
        w->SetActive(this, active);
    }
}

Scene GameObject::scene() const {
    return Scene(sceneId_);
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    if (World* w = world_) {
        w->SetParent(this, parent, worldPositionStays);
    }
}

GameObject* GameObject::GetChild(std::size_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

std::size_t GameObject::siblingIndex() const {
    World* w = world_;
    // The cast is there for SiblingsOf, which is called on a const object; the list is only read.
    // A result of 0 may also mean that there is no world or that the object is not in the list.
    auto* siblings = w != nullptr ? w->SiblingsOf(const_cast<GameObject*>(this)) : nullptr;
    if (siblings == nullptr) {
        return 0;
    }
    for (std::size_t i = 0; i < siblings->size(); ++i) {
        if ((*siblings)[i] == this) {
            return i;
        }
    }
    return 0;
}

void GameObject::SetSiblingIndex(std::size_t index) {
    if (World* w = world_) {
        w->SetSiblingIndex(this, index);
    }
}

void GameObject::SetAsLastSibling() {
    // Converts to the largest size_t, past the end of any sibling list; turning that into the last
    // place is left to World::SetSiblingIndex.
    SetSiblingIndex(static_cast<std::size_t>(-1));
}

GameObject* GameObject::root() {
    GameObject* o = this;
    while (o->parent_ != nullptr) {
        o = o->parent_;
    }
    return o;
}

bool GameObject::IsChildOf(const GameObject* ancestor) const {
    // Starts at the parent, so an object is not a child of itself, and a null ancestor gives
    // false.
    for (const GameObject* o = parent_; o != nullptr; o = o->parent_) {
        if (o == ancestor) {
            return true;
        }
    }
    return false;
}

// Consumes one part of the path per pass: "a/b" looks for "a" among the direct children, then for
// "b" among the children of that one. Only the first live child with a matching name is followed,
// with no backtracking: if two children are called "a", a "b" under the second is not found.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty()) {
        std::size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (GameObject* child : current->children_) {
            if (child->IsAlive() && child->name_ == part) {
                next = child;
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        current = next;
        // A trailing slash leaves an empty rest, so "a/" finds the same object as "a".
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    // An empty path never left this object, which is reported as not found.
    return current == this ? nullptr : const_cast<GameObject*>(current);
}

bool GameObject::AttachComponent(std::unique_ptr<Component> component, std::uint8_t phases,
                                 std::uint8_t triggerCallbacks) {
    // The masks are written before the component is moved into Attach. The object's own mask only
    // gains bits: 0b01 combined with 0b10 becomes 0b11, and it stays so even if attaching fails.
    component->phases_ = phases;
    component->triggerCallbacks_ = triggerCallbacks;
    triggerCallbacks_ |= triggerCallbacks;
    World* w = world_;
    if (w == nullptr) {
        Log::Error("Couldn't add a component: no engine runtime");
        return false;
    }
    return w->Attach(this, std::move(component));
}

std::vector<GameObject*> GameObject::AllObjectsInOrder() {
    World* w = CurrentWorld();
    return w != nullptr ? w->AllObjectsInOrder() : std::vector<GameObject*>{};
}

GameObject* GameObject::Find(std::string_view name) {
    for (GameObject* o : AllObjectsInOrder()) {
        if (o->name_ == name && o->activeInHierarchy()) {
            return o;
        }
    }
    return nullptr;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    for (GameObject* o : AllObjectsInOrder()) {
        if (o->tag_ == tag && o->activeInHierarchy()) {
            return o;
        }
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* o : AllObjectsInOrder()) {
        if (o->tag_ == tag && o->activeInHierarchy()) {
            out.push_back(o);
        }
    }
    return out;
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
    // Uses the object's own world, not the current one.
    if (object != nullptr && object->world_ != nullptr) {
        object->world_->DontDestroyOnLoad(object);
    }
}

// The scope keeps no pointer to its world. Constructor and destructor each ask for the current
// one, so the same world must be current at both ends for begin and end to pair up.
BuildScope::BuildScope() {
    if (World* w = CurrentWorld()) {
        w->BeginBuild();
    }
}

BuildScope::~BuildScope() {
    if (World* w = CurrentWorld()) {
        w->EndBuild();
    }
}

} // namespace engine
