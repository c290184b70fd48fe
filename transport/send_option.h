#pragma once

#include <cstdint>

namespace transport {

// First byte of a data datagram. The header a writer reserves follows from it: 1 byte for `None`,
// 3 bytes (the option and a 2-byte reliable id) for `Reliable`.
enum class SendOption : std::uint8_t {
    None = 0,
    Reliable = 1,
};

// First bytes of the transport's own datagrams; they share the first-byte space with `SendOption`.
enum class UdpSendOption : std::uint8_t {
    Hello = 8,
    Disconnect = 9,
    Acknowledgement = 10,
    Fragment = 11,
    Ping = 12,
};

// Whether a datagram of this first byte carries a reliable id and is resent until acknowledged.
constexpr bool IsReliableKind(std::uint8_t kind) {
    return kind == static_cast<std::uint8_t>(SendOption::Reliable) ||
           kind == static_cast<std::uint8_t>(UdpSendOption::Hello) ||
           kind == static_cast<std::uint8_t>(UdpSendOption::Ping);
}

} // namespace transport
