#include "engine/base/object.h"

#include "engine/world.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::uint64_t> g_lastInstanceId{0};
}

Object::Object() : life_(std::make_shared<LifeToken>()), instanceId_(++g_lastInstanceId) {}

Object::~Object() {
    life_->alive = false;
    life_->freed = true;
}

void Object::Destroy(Object* object) {
    if (object != nullptr && object->IsAlive()) {
        if (World* w = object->OwnerWorld()) {
            w->Destroy(object);
        }
    }
}

void Object::DestroyImmediate(Object* object) {
    if (object != nullptr) {
        if (World* w = object->OwnerWorld()) {
            w->DestroyImmediate(object);
        }
    }
}

} // namespace engine
