#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace voice {

// One voice frame on the wire, as the game server relays it unchanged to the players of the game.
// Layout (little-endian, as the rest of the game protocol):
//   u8 version (1)
//   u8 length, then the sender's name (UTF-8, 1..255 bytes)
//   u16 sequence number (wraps)
//   u8 recipient count, then each recipient as u8 length and name (1..255 bytes)
//   the Opus frame: every remaining byte (at least one)
struct Packet {
    static constexpr std::uint8_t kVersion = 1;
    static constexpr std::size_t kMaxNameBytes = 255;
    static constexpr std::size_t kMaxRecipients = 255;

    std::string sender;
    std::uint16_t sequence = 0;
    std::vector<std::string> recipients;
    std::vector<std::uint8_t> frame;

    bool Names(std::string_view player) const;
    friend bool operator==(const Packet&, const Packet&) = default;
};

// Empty when a name is empty or too long, there are too many recipients or the frame is empty.
std::vector<std::uint8_t> WritePacket(const Packet& packet);

// The reason a packet was refused, for the log.
enum class PacketError : std::uint8_t { None, Short, Version, Name, Recipients, Frame };
std::string_view PacketErrorText(PacketError error);

// None when the bytes are not one whole packet of this version; `error` says why.
std::optional<Packet> ReadPacket(std::span<const std::uint8_t> bytes, PacketError* error = nullptr);

} // namespace voice
