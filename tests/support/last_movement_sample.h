#pragma once

#include "engine/base/math.h"
#include "tests/support/byte_builder.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace test_support {

// Where the local player's last movement sample (the GameData request) put them, as the test game
// server heard it: the answers that add an object where the player stands read it from here. Safe
// from the server's threads.
class LastMovementSample {
public:
    // A sample starts with the position, three floats; a shorter one is not a sample and is dropped.
    void Record(const std::vector<std::uint8_t>& payload) {
        if (payload.size() < 12) {
            return;
        }
        ByteReader in(payload);
        const engine::Vector3 position{in.F32(), in.F32(), in.F32()};
        std::lock_guard lock(mutex_);
        position_ = position;
    }
    engine::Vector3 Position() const {
        std::lock_guard lock(mutex_);
        return position_;
    }

private:
    mutable std::mutex mutex_;
    engine::Vector3 position_{};
};

} // namespace test_support
