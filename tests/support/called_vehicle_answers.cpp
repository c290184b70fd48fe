/*
 * Answers a player's use of a called escape vehicle by sending the message that puts the player
 * inside. The payload form decodes the id, kind and slot and hands them to the other form, which
 * filters, sends and logs.
 */
#include "tests/support/called_vehicle_answers.h"

#include "tests/support/byte_builder.h"

namespace test_support {
namespace {

constexpr std::uint8_t kPlayerGotIntoObject = 46;
constexpr std::uint8_t kHelicopterPanel = 0;
constexpr std::uint8_t kFromInside = 255;

} // namespace

bool CalledVehicleAnswers::AnswerInteract(int localPlayerId, int interactableId, core::InteractableType kind,
                                          std::uint8_t slot, const Send& send, const LogLine& log) {
    if (kind != core::InteractableType::RequestedEscapeVehicle || slot == kFromInside) {
        return false;
    }
    send(ByteBuilder()
             .Message(
                 kPlayerGotIntoObject,
                 ByteBuilder().Packed(localPlayerId).Packed(interactableId).Bool(true).U8(kHelicopterPanel))
             .Bytes());
    log("sent PlayerGotIntoObject for called vehicle " + std::to_string(interactableId));
    return true;
}

bool CalledVehicleAnswers::AnswerInteract(int localPlayerId, const std::vector<std::uint8_t>& payload,
                                          const Send& send, const LogLine& log) {
    // The three reads must follow this order. A payload that ends early isn't refused here: the
    // values it lacks come out as 0 and go through the same filter.
    ByteReader in(payload);
    const int id = static_cast<int>(in.Packed());
    const auto kind = static_cast<core::InteractableType>(in.U8());
    const std::uint8_t slot = in.U8();
    return AnswerInteract(localPlayerId, id, kind, slot, send, log);
}

} // namespace test_support
