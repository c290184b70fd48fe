/*
 * Turns one scripted JSON event into the bytes of a server message. IsEffectEvent tells a caller
 * whether a type name belongs here, and EffectEventMessage picks the branch for that name, builds
 * the payload and wraps it under the message's tag. Nothing is kept between calls, so the result
 * depends only on the entry and the local player's id.
 */
#include "tests/support/effect_events.h"

#include <array>
#include <stdexcept>
#include <string>

namespace test_support {
namespace {

// Seven of these are message tags; kEntranceDoorClosedNotification and kRequestedEscapeVehicle are
// bytes inside a payload instead.
constexpr std::uint8_t kShowNotification = 14;
constexpr std::uint8_t kDynamicInteractableAdded = 27;
constexpr std::uint8_t kEntranceDoorCodeReveal = 40;
constexpr std::uint8_t kPlayerUsedFlash = 45;
constexpr std::uint8_t kPlayerGotIntoObject = 46;
constexpr std::uint8_t kPlayerGotOutOfObject = 47;
constexpr std::uint8_t kRadioUsed = 50;
constexpr std::uint8_t kEntranceDoorClosedNotification = 4;
constexpr std::uint8_t kRequestedEscapeVehicle = 16;

// Each name here needs a branch in EffectEventMessage, or an event that IsEffectEvent accepts
// would end in the throw there.
constexpr std::array<std::string_view, 7> kTypes = {
    "EntranceDoorCodeReveal", "EntranceDoorClosed",  "PlayerUsedFlash",     "RadioUsed",
    "CalledVehicleArrived",   "PlayerGotIntoObject", "PlayerGotOutOfObject"};

// With a local id of 1, "local" gives 1 and a number such as 3 gives 3; any other string throws in
// the conversion to int.
int PlayerOf(const nlohmann::json& entry, int localPlayerId) {
    const nlohmann::json& player = entry.at("player");
    return player.is_string() && player.get<std::string>() == "local" ? localPlayerId : player.get<int>();
}

} // namespace

bool IsEffectEvent(std::string_view type) {
    for (std::string_view known : kTypes) {
        if (known == type) {
            return true;
        }
    }
    return false;
}

ByteBuilder EffectEventMessage(const nlohmann::json& entry, int localPlayerId) {
    const std::string type = entry.at("type").get<std::string>();
    if (type == "EntranceDoorCodeReveal") {
        return ByteBuilder().Message(kEntranceDoorCodeReveal,
                                     ByteBuilder().Str(entry.at("code").get<std::string>()));
    }
    if (type == "EntranceDoorClosed") {
        // A closed door has no tag of its own: it travels as a general notification whose single
        // byte names the kind.
        return ByteBuilder().Message(kShowNotification, ByteBuilder().U8(kEntranceDoorClosedNotification));
    }
    if (type == "PlayerUsedFlash") {
        return ByteBuilder().Message(kPlayerUsedFlash, ByteBuilder().Packed(PlayerOf(entry, localPlayerId)));
    }
    if (type == "RadioUsed") {
        // Two bytes the client reads and ignores.
        return ByteBuilder().Message(kRadioUsed, ByteBuilder().U8(0).U8(0));
    }
    if (type == "CalledVehicleArrived") {
        const nlohmann::json& at = entry.at("at");
        // The order of these calls is the order of the bytes. A missing "spawn" becomes 0, and the
        // cast keeps only the low eight bits, so 256 would also be sent as 0.
        return ByteBuilder().Message(
            kDynamicInteractableAdded,
            ByteBuilder()
                .Packed(entry.at("id").get<int>())
                .U8(kRequestedEscapeVehicle)
                .Vec3(at.at(0).get<float>(), at.at(1).get<float>(), at.at(2).get<float>())
                .U8(static_cast<std::uint8_t>(entry.value("spawn", 0))));
    }
    if (type == "PlayerGotIntoObject") {
        return ByteBuilder().Message(kPlayerGotIntoObject,
                                     ByteBuilder()
                                         .Packed(PlayerOf(entry, localPlayerId))
                                         .Packed(entry.at("id").get<int>())
                                         .Bool(entry.value("dynamic", false))
                                         .U8(static_cast<std::uint8_t>(entry.value("enterable", 0))));
    }
    if (type == "PlayerGotOutOfObject") {
        return ByteBuilder().Message(kPlayerGotOutOfObject,
                                     ByteBuilder().Packed(PlayerOf(entry, localPlayerId)));
    }
    throw std::runtime_error("no such event: " + type);
}

} // namespace test_support
