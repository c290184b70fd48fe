#pragma once

#include "core/items.h"
#include "engine/base/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The test game server's answers to the use of a placed item (request UseItem) from the local player's
// inventory as the server keeps it: a bomb becomes a Bomb object where the player stands and, once its fuse
// has burnt, goes with its effect and takes every wall the request listed to health 0; a sound detector and a
// trap become their objects there. Other items are left to the other answers. Safe from the server's threads.
class UseItemAnswers {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    using Post = std::function<void(int delayMs, std::function<void()> action)>;
    using Log = std::function<void(const std::string&)>;

    // Ids of the objects it adds, counting up from here: far from the map's own interactables.
    static constexpr int kFirstObjectId = 5000;

    // `items` names each item's use kind; the fuse lasts `bombSeconds` scaled by `timeScale`.
    UseItemAnswers(core::ItemsDatabase items, int bombSeconds, double timeScale = 1.0);
    // The same reading the data folder's items and shared constants; throws std::runtime_error when
    // they cannot be read.
    static std::shared_ptr<UseItemAnswers> FromDataDir(const std::string& dataDir, double timeScale = 1.0);

    // True when the used item was one of these and was answered; its object stands `at` (where the
    // player's last movement sample put them).
    bool OnUseItem(const std::vector<std::uint8_t>& payload, engine::Vector3 at,
                   const core::ItemCollection& inventory, const Send& send, const Post& post, const Log& log);
    void Reset();

private:
    core::ItemsDatabase items_;
    int bombSeconds_;
    double timeScale_;
    std::mutex mutex_;
    int nextId_ = kFirstObjectId;
};

} // namespace test_support
