/*
 * Turns a use of the camera item into an inventory message followed by one or two messages that
 * add cameras. The loot script decides whether the slot held the item; its answer goes out first,
 * then the cameras in id order, each followed by its log line. The count of cameras is the only
 * state, and a mutex guards it.
 */
#include "tests/support/remote_camera_answers.h"

#include "core/game_enums.h"
#include "tests/support/byte_builder.h"

namespace test_support {
namespace {

constexpr std::uint8_t kDynamicInteractableAdded = 27;

std::vector<std::uint8_t> CameraAdded(int id, engine::Vector3 at, core::HeightLevel level) {
    return ByteBuilder()
        .Message(kDynamicInteractableAdded,
                 ByteBuilder()
                     .Packed(id)
                     .U8(static_cast<std::uint8_t>(core::InteractableType::RemoteCamera))
                     .Vec3(at.x, at.y, at.z)
                     .U8(static_cast<std::uint8_t>(level)))
        .Bytes();
}

} // namespace

bool RemoteCameraAnswers::OnUseItem(const std::vector<std::uint8_t>& payload, engine::Vector3 at,
                                    LootScript& inventory, const Send& send, const LogLine& log) {
    // The first byte is the slot, so an empty payload names none and is left unanswered.
    if (payload.empty()) {
        return false;
    }
    const auto usedUp = inventory.UseUp(payload[0], kRemoteCameraItem);
    if (!usedUp) {
        return false;
    }
    send(*usedUp);
    std::vector<std::vector<std::uint8_t>> cameras;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        // Read before the count moves: the first use takes ids 9000 and 9001, the second only
        // 9002.
        const bool first = added_ == 0;
        const int id = kFirstCameraId + added_++;
        cameras.push_back(CameraAdded(id, at, core::HeightLevel::GroundLevel));
        lines.push_back("added remote camera " + std::to_string(id) + " at the ground level");
        if (first) {
            const int below = kFirstCameraId + added_++;
            cameras.push_back(
                CameraAdded(below, {at.x, at.y - kUndergroundDepth, at.z}, core::HeightLevel::Underground));
            lines.push_back("added remote camera " + std::to_string(below) + " underground");
        }
    }
    // Sent after the lock is released, so a callback may call CamerasAdded without deadlock.
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        send(cameras[i]);
        log(lines[i]);
    }
    return true;
}

int RemoteCameraAnswers::CamerasAdded() const {
    std::lock_guard lock(mutex_);
    return added_;
}

} // namespace test_support
