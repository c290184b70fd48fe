#include "tests/support/remote_camera_answers.h"

#include "core/game_enums.h"
#include "tests/support/byte_builder.h"

#include <cstring>

namespace test_support {
namespace {

constexpr std::uint8_t kGameDataRequest = 10, kUseItem = 28;
constexpr std::uint8_t kDynamicInteractableAdded = 27;

float F32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        bits |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::vector<std::uint8_t> CameraAdded(int id, float x, float y, float z, core::HeightLevel level) {
    return ByteBuilder()
        .Message(kDynamicInteractableAdded,
                 ByteBuilder()
                     .Packed(id)
                     .U8(static_cast<std::uint8_t>(core::InteractableType::RemoteCamera))
                     .Vec3(x, y, z)
                     .U8(static_cast<std::uint8_t>(level)))
        .Bytes();
}

} // namespace

bool RemoteCameraAnswers::Handles(std::uint8_t tag) {
    return tag == kGameDataRequest || tag == kUseItem;
}

bool RemoteCameraAnswers::OnRequest(std::uint8_t tag, const std::vector<std::uint8_t>& payload,
                                    LootScript& inventory, const Send& send, const LogLine& log) {
    if (tag == kGameDataRequest) {
        // The sample starts with the position, three floats.
        if (payload.size() >= 12) {
            std::lock_guard lock(mutex_);
            x_ = F32At(payload, 0);
            y_ = F32At(payload, 4);
            z_ = F32At(payload, 8);
        }
        return false;
    }
    if (tag != kUseItem || payload.empty()) {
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
        const bool first = added_ == 0;
        const int id = kFirstCameraId + added_++;
        cameras.push_back(CameraAdded(id, x_, y_, z_, core::HeightLevel::GroundLevel));
        lines.push_back("added remote camera " + std::to_string(id) + " at the ground level");
        if (first) {
            const int below = kFirstCameraId + added_++;
            cameras.push_back(
                CameraAdded(below, x_, y_ - kUndergroundDepth, z_, core::HeightLevel::Underground));
            lines.push_back("added remote camera " + std::to_string(below) + " underground");
        }
    }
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
