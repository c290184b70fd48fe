#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class World;

// Shared liveness flag of one engine object. Handles keep it after the object is freed, so a handle
// can always ask whether its object is still there without touching freed memory.
struct LifeToken {
    bool alive = true;
    bool freed = false; // the object's memory is gone (engine use: queued destroys check it)
};

// Base of everything the engine owns and destroys: game objects and components. An object counts as
// destroyed from the moment Destroy is called on it (or on an ancestor), even though its memory lives
// until the end of the frame.
class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // False from the Destroy call on.
    bool IsAlive() const { return alive_; }
    // Unique per process, increasing in creation order.
    std::uint64_t instanceId() const { return instanceId_; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return life_; }

    // Destroys a game object (with its children) or a component at the end of the current frame.
    // Null and already destroyed objects are ignored.
    static void Destroy(Object* object);
    // Destroys at once: callbacks run before the call returns, and the memory is freed then too, or,
    // when the call comes from inside an engine dispatch (a frame, an activation, another destroy),
    // once the outermost dispatch returns, so that no engine caller up the stack is left holding it.
    static void DestroyImmediate(Object* object);

protected:
    void MarkDestroyed() {
        alive_ = false;
        life_->alive = false;
    }
    // The world that owns the object, null while it has none.
    virtual World* OwnerWorld() const { return nullptr; }

private:
    friend class World;
    std::shared_ptr<LifeToken> life_;
    std::uint64_t instanceId_;
    bool alive_ = true;      // the token's flag, kept beside the object for the per-frame checks
    bool finalized_ = false; // destroyed at once: its destroy callbacks have run, its memory goes next
};

} // namespace engine
