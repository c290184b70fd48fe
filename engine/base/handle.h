#pragma once

#include "engine/base/object.h"

#include <memory>
#include <type_traits>

namespace engine {

// Weak reference to a game object or component. It reads as empty from the moment its object is
// destroyed (Destroy called), so "does X still exist" is always `if (handle)`. Main thread only.
template <class T> class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) {
        if (object != nullptr) {
            object_ = object;
            life_ = static_cast<const Object*>(object)->lifeToken();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : Handle(other.Get()) {}

    // The object, or null once it is destroyed.
    T* Get() const { return life_ && life_->alive ? object_ : nullptr; }
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    void Reset() {
        object_ = nullptr;
        life_.reset();
    }

    // Two handles are equal when they were made from the same object, destroyed or not; a handle to
    // a freed object never equals one to a new object that reuses its memory.
    friend bool operator==(const Handle& a, const Handle& b) { return a.life_ == b.life_; }
    friend bool operator==(const Handle& a, std::nullptr_t) { return a.Get() == nullptr; }

private:
    T* object_ = nullptr;
    std::shared_ptr<LifeToken> life_;
};

// True when the object behind a raw pointer is set and not destroyed.
inline bool IsAlive(const Object* object) {
    return object != nullptr && object->IsAlive();
}

} // namespace engine
