#include "engine/base/object.h"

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

} // namespace engine
