/*
 * Turns a used item into an object in the world: the request's slot is looked up in the inventory,
 * the item's use kind picks the object's kind, and an added message goes out under a fresh id. A
 * bomb also queues a second step through the caller's post, which removes the object and zeroes
 * its walls. The id counter is the one member that calls change after construction, and the mutex
 * guards it.
 */
#include "tests/support/use_item_answers.h"

#include "core/game_constants.h"
#include "tests/support/byte_builder.h"
#include "tests/support/data_files.h"

#include <stdexcept>

namespace test_support {
namespace {

constexpr std::uint8_t kInteractableHealthChange = 21;
constexpr std::uint8_t kDynamicInteractableAdded = 27;
constexpr std::uint8_t kDynamicInteractableRemoved = 28;

std::vector<std::uint8_t> Added(int id, core::InteractableType kind, engine::Vector3 at) {
    return ByteBuilder()
        .Message(kDynamicInteractableAdded,
                 ByteBuilder().Packed(id).U8(static_cast<std::uint8_t>(kind)).Vec3(at.x, at.y, at.z))
        .Bytes();
}

} // namespace

UseItemAnswers::UseItemAnswers(core::ItemsDatabase items, int bombSeconds, double timeScale)
    : items_(std::move(items)), bombSeconds_(bombSeconds), timeScale_(timeScale) {
    // The database may come in set up or not; the lookups in OnUseItem run on a set-up one either
    // way.
    if (!items_.IsSetup()) {
        items_.SetupItems();
    }
}

std::shared_ptr<UseItemAnswers> UseItemAnswers::FromDataDir(const std::string& dataDir, double timeScale) {
    const core::GameConstants constants = ReadSharedConstants(dataDir);
    return std::make_shared<UseItemAnswers>(
        core::ItemsDatabase::FromJson(ReadDataFile(dataDir + "/ItemsData.json")),
        constants.BombDetonationTime, timeScale);
}

void UseItemAnswers::Reset() {
    std::lock_guard lock(mutex_);
    nextId_ = kFirstObjectId;
}

bool UseItemAnswers::OnUseItem(const std::vector<std::uint8_t>& payload, engine::Vector3 at,
                               const core::ItemCollection& inventory, const Send& send, const Post& post,
                               const Log& log) {
    ByteReader in(payload);
    const std::uint8_t slot = in.U8();
    const core::ItemSlot stack = inventory.GetSlot(slot);
    const std::optional<core::UseableType> use = stack ? items_.FindUseableType(stack->itemId) : std::nullopt;
    core::InteractableType kind = core::InteractableType::Bomb;
    // An empty slot or an item without a use kind counts as Phone here, so it reaches the default
    // and returns false before an id is spent or anything is sent.
    switch (use.value_or(core::UseableType::Phone)) {
    case core::UseableType::Bomb:
        kind = core::InteractableType::Bomb;
        break;
    case core::UseableType::SoundDetector:
        kind = core::InteractableType::SoundDetector;
        break;
    case core::UseableType::Trap:
        kind = core::InteractableType::Trap;
        break;
    default:
        return false;
    }
    int id = 0;
    {
        // The lock covers just the counter, so the callbacks below run without it.
        std::lock_guard lock(mutex_);
        id = nextId_++;
    }
    send(Added(id, kind, at));
    log("sent DynamicInteractableAdded " + std::to_string(id) + " of kind " +
        std::to_string(static_cast<int>(kind)) + " for a used item");
    if (kind != core::InteractableType::Bomb) {
        return true;
    }
    std::vector<int> walls;
    // What follows the slot byte is a run of packed wall ids up to the payload's end; with none,
    // the later step sends just the removal.
    while (!in.AtEnd()) {
        walls.push_back(in.Packed());
    }
    // A fuse of 0 goes off at once, as the client counts it.
    const int delayMs = static_cast<int>(std::max(0, bombSeconds_) * 1000 * timeScale_);
    // With 5 bomb seconds and a time scale of 0.1 the delay is 500 ms. The action runs after this
    // call may have returned, so it holds copies of the callbacks and the walls and does not touch
    // this object.
    post(delayMs, [send, log, id, walls] {
        send(ByteBuilder().Message(kDynamicInteractableRemoved, ByteBuilder().Packed(id).Bool(true)).Bytes());
        for (const int wall : walls) {
            send(ByteBuilder()
                     .Message(kInteractableHealthChange, ByteBuilder().Packed(wall).Packed(0))
                     .Bytes());
        }
        log("sent DynamicInteractableRemoved " + std::to_string(id) + " and health 0 for " +
            std::to_string(walls.size()) + " walls after the fuse");
    });
    return true;
}

} // namespace test_support
