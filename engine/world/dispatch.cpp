/*
 * Routes named messages to handlers stored per component instance id. A send, whether through the
 * free function or the table, ends in Deliver, which visits the target's live components and runs
 * the handlers whose name and argument type match. Each entry keeps a handle to its owner, so what
 * a destroyed component left behind is neither called nor counted while it waits for a sweep.
 */
#include "engine/world/dispatch.h"

#include "engine/base/exception_barrier.h"
#include "engine/base/log.h"
#include "engine/world/component.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

namespace engine {

MessageTable* MessageTable::Of(const GameObject* object) {
    World* world = object != nullptr ? object->world() : nullptr;
    return world != nullptr ? world->Get<MessageTable>() : nullptr;
}

bool SendMessage(GameObject* target, std::string_view name, SendMessageOptions options) {
    MessageTable* table = MessageTable::Of(target);
    // An object without a world gives false here with no log, even with RequireReceiver; that
    // error comes from Deliver alone.
    return table != nullptr && table->Send(target, name, options);
}

void MessageTable::Add(Component* owner, std::string name, std::type_index argType,
                       std::function<void(const void*)> call) {
    if (!IsAlive(owner)) {
        return;
    }
    entries_[owner->instanceId()].push_back(
        {Handle<Component>(owner), std::move(name), argType, std::move(call)});
    // Entries of destroyed components are unreachable by a send; sweep them now and then so that a
    // long run that creates and destroys many handlers does not keep them all.
    if (++addsSinceSweep_ > 64 && addsSinceSweep_ > entries_.size()) {
        SweepDead();
    }
}

void MessageTable::Unregister(const Component* owner) {
    if (owner != nullptr) {
        entries_.erase(owner->instanceId());
    }
}

void MessageTable::SweepDead() {
    // The key is the owner's id, so the entries of one list share one owner and testing the first
    // is enough.
    std::erase_if(entries_,
                  [](const auto& item) { return item.second.empty() || !item.second.front().owner; });
    addsSinceSweep_ = 0;
}

std::size_t MessageTable::HandlerCount() const {
    std::size_t n = 0;
    for (const auto& [id, list] : entries_) {
        if (!list.empty() && list.front().owner) {
            n += list.size();
        }
    }
    return n;
}

bool MessageTable::Deliver(GameObject* target, std::string_view name, std::type_index argType,
                           const void* arg, SendMessageOptions options) {
    if (!IsAlive(target)) {
        return false;
    }
    const std::type_index none(typeid(void));
    // Handlers called now may add components or handlers: walk a snapshot of the receivers.
    std::vector<Handle<Component>> receivers;
    for (const auto& component : target->components()) {
        if (component->IsAlive()) {
            receivers.emplace_back(component.get());
        }
    }
    bool received = false;
    for (const auto& receiver : receivers) {
        if (!receiver) {
            continue;
        }
        // Looked up afresh for each receiver, because a handler that registers or unregisters can
        // invalidate iterators into the map.
        auto it = entries_.find(receiver->instanceId());
        if (it == entries_.end()) {
            continue;
        }
        // Copies the callables, since a handler may change this very list. One unregistered during
        // the loop still runs; one added to this component waits for the next send.
        std::vector<std::function<void(const void*)>> calls;
        for (const Entry& entry : it->second) {
            // The match is one-sided: a handler stored as void accepts a send carrying an int, but
            // a send without argument reaches only void handlers, so a typed handler never
            // dereferences the null arg.
            if (entry.name == name && (entry.argType == argType || entry.argType == none)) {
                calls.push_back(entry.call);
            }
        }
        for (auto& call : calls) {
            received = true;
            // An earlier handler may have destroyed this component; its remaining handlers are
            // then dropped.
            if (!receiver) {
                break;
            }
            RunGuarded("message handler", [&] { call(arg); });
        }
    }
    if (!received && options == SendMessageOptions::RequireReceiver) {
        Log::Error("No component of \"" + target->name() + "\" receives the message \"" + std::string(name) +
                   "\"");
    }
    return received;
}

} // namespace engine
