/*
 * Keeps the open state of each door in the map layout and flips it when a client interacts, while
 * metal detectors are answered from their index alone. The constructor fills the door table, and
 * later calls change just the open flags, under the mutex.
 */
#include "tests/support/world_object_answers.h"

#include "tests/support/byte_builder.h"

namespace test_support {
namespace {

constexpr std::uint8_t kPlayerTouchedMetalDetector = 18;
constexpr std::uint8_t kInteractableDoorStateChange = 24;

} // namespace

WorldObjectAnswers::WorldObjectAnswers(const match::MapLayout& layout) {
    for (const auto& entry : layout.interactables) {
        if (!entry) {
            continue;
        }
        // Entries whose door member is absent or not an object stay out of the table, so
        // interacting with them returns false. A door without a cellDoor value starts shut.
        const auto door = entry->kindMembers.find("door");
        if (door != entry->kindMembers.end() && door->is_object()) {
            doors_[entry->id] = Door{entry->type, door->value("cellDoor", false)};
        }
    }
}

bool WorldObjectAnswers::AnswerInteract(int interactableId, core::InteractableType kind, const Send& send,
                                        const LogLine& log) {
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = doors_.find(interactableId);
        if (it == doors_.end() || it->second.kind != kind) {
            return false;
        }
        it->second.open = !it->second.open;
        // Copied out so that the message is sent after the lock is released.
        open = it->second.open;
    }
    send(ByteBuilder()
             .Message(kInteractableDoorStateChange, ByteBuilder().Packed(interactableId).Bool(open))
             .Bytes());
    log("sent InteractableDoorStateChange " + std::to_string(interactableId) + (open ? " open" : " shut"));
    return true;
}

void WorldObjectAnswers::AnswerMetalDetector(std::uint8_t index, const Send& send, const LogLine& log) {
    // Index 4 is reported as detected, index 3 as passed.
    const bool detected = index % 2 == 0;
    send(ByteBuilder().Message(kPlayerTouchedMetalDetector, ByteBuilder().U8(index).Bool(detected)).Bytes());
    log("sent PlayerTouchedMetalDetector " + std::to_string(index) + (detected ? " detected" : " passed"));
}

bool WorldObjectAnswers::IsOpen(int interactableId) const {
    std::lock_guard lock(mutex_);
    const auto it = doors_.find(interactableId);
    // An id that is not a door reads as shut.
    return it != doors_.end() && it->second.open;
}

} // namespace test_support
