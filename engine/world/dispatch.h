#pragma once

#include "engine/base/handle.h"
#include "engine/world/engine_system.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

class Component;
class GameObject;
class World;

enum class SendMessageOptions : std::uint8_t { RequireReceiver = 0, DontRequireReceiver = 1 };

// Named messages to the components of one object. A component that wants a message registers a
// handler for its name (usually in Awake); a send calls every handler of that name on the target's
// live components, in component order and then registration order, each inside the exception barrier.
// A handler registered with an argument type receives only sends with that type; a handler without an
// argument receives every send of its name. With RequireReceiver a send that reaches nobody logs
// `No component of "<object>" receives the message "<name>"`. Main thread only.
class MessageTable : public EngineSystem {
public:
    MessageTable() = default;
    explicit MessageTable(World& /*world*/) {}
    // The table of the runtime that owns `object`, or null (for a null object too).
    static MessageTable* Of(const GameObject* object);

    template <class Arg>
    void Register(Component* owner, std::string name, std::function<void(const Arg&)> handler) {
        Add(owner, std::move(name), std::type_index(typeid(Arg)),
            [h = std::move(handler)](const void* arg) { h(*static_cast<const Arg*>(arg)); });
    }
    void Register(Component* owner, std::string name, std::function<void()> handler) {
        Add(owner, std::move(name), std::type_index(typeid(void)),
            [h = std::move(handler)](const void*) { h(); });
    }
    // Drops every handler of `owner` (the owner's destruction does the same implicitly).
    void Unregister(const Component* owner);

    // True when at least one handler received the message.
    template <class Arg>
    bool Send(GameObject* target, std::string_view name, const Arg& arg,
              SendMessageOptions options = SendMessageOptions::RequireReceiver) {
        return Deliver(target, name, std::type_index(typeid(Arg)), &arg, options);
    }
    bool Send(GameObject* target, std::string_view name,
              SendMessageOptions options = SendMessageOptions::RequireReceiver) {
        return Deliver(target, name, std::type_index(typeid(void)), nullptr, options);
    }

    std::size_t HandlerCount() const;

private:
    struct Entry {
        Handle<Component> owner;
        std::string name;
        std::type_index argType;
        std::function<void(const void*)> call;
    };

    void Add(Component* owner, std::string name, std::type_index argType,
             std::function<void(const void*)> call);
    bool Deliver(GameObject* target, std::string_view name, std::type_index argType, const void* arg,
                 SendMessageOptions options);
    void SweepDead();

    // Keyed by the owning component's instance id.
    std::unordered_map<std::uint64_t, std::vector<Entry>> entries_;
    std::size_t addsSinceSweep_ = 0;
};

// Sends through the table of the target's runtime; false when nothing received it.
template <class Arg>
bool SendMessage(GameObject* target, std::string_view name, const Arg& arg,
                 SendMessageOptions options = SendMessageOptions::RequireReceiver) {
    MessageTable* table = MessageTable::Of(target);
    return table != nullptr && table->Send(target, name, arg, options);
}
bool SendMessage(GameObject* target, std::string_view name,
                 SendMessageOptions options = SendMessageOptions::RequireReceiver);

} // namespace engine
