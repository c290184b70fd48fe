#pragma once

#include "engine/base/math.h"
#include "tests/support/loot_script.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// The test game server's remote cameras: a guard's UseItem of the remote camera item uses the item up
// (the inventory follows) and adds a camera (DynamicInteractableAdded, kind RemoteCamera) where the
// client's last movement sample stood, at the ground level; the first use adds a second one below it,
// underground. Other uses are left to the other answers. Thread-safe.
class RemoteCameraAnswers {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    using LogLine = std::function<void(const std::string&)>;

    static constexpr std::uint8_t kRemoteCameraItem = 26;
    // Ids of the cameras it adds, counting up; far from the map's own objects.
    static constexpr int kFirstCameraId = 9000;
    // How far below the guard the underground camera is put.
    static constexpr float kUndergroundDepth = 6.0f;

    // True when it answered a UseItem (`payload`) of a slot holding the camera item; the camera stands
    // `at`, where the player's last movement sample put them.
    bool OnUseItem(const std::vector<std::uint8_t>& payload, engine::Vector3 at, LootScript& inventory,
                   const Send& send, const LogLine& log);
    // Cameras added so far.
    int CamerasAdded() const;

private:
    mutable std::mutex mutex_;
    int added_ = 0;
};

} // namespace test_support
