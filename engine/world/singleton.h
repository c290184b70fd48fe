#pragma once

#include "engine/base/handle.h"
#include "engine/base/log.h"
#include "engine/world/component.h"

namespace engine {

// Base of the scene managers that are reached through a static instance. The first instance to
// wake registers itself; a second live one logs "There are 2 Instances of this" and runs on
// unregistered. The registration is cleared only when the registered object itself is destroyed, and
// Instance() reads null from that object's Destroy call on.
template <class T> class Singleton : public Component {
public:
    static T* Instance() { return instance_.Get(); }
    static Handle<T> InstanceHandle() { return instance_; }
    // True when this very object is the registered instance.
    bool IsRegisteredInstance() const { return instance_.Get() == static_cast<const T*>(this); }

private:
    void EngineBeforeAwake() override {
        T* self = static_cast<T*>(this);
        T* current = instance_.Get();
        if (current != nullptr && current != self) {
            Log::Error("There are 2 Instances of this");
            return;
        }
        instance_ = Handle<T>(self);
    }
    void EngineAfterDestroy() override {
        if (instance_ == Handle<T>(static_cast<T*>(this))) {
            instance_.Reset();
        }
    }

    inline static Handle<T> instance_;
};

} // namespace engine
