/*
 * Small formatting helpers that turn endpoints, numbers and byte spans into text for log lines.
 */
#pragma once

#include "transport/byte_span.h"

#include <asio/ip/udp.hpp>

#include <sstream>
#include <string>

namespace secure_transport {

// Pieces of the secure layer's log lines.
inline std::string Quoted(const asio::ip::udp::endpoint& endPoint) {
    std::ostringstream text;
    text << '`' << endPoint << '`';
    return text.str();
}

inline std::string N(long long value) {
    return std::to_string(value);
}

// Writes two uppercase digits per byte, high half first, with no separator: bytes 10 and 63 become
// "0A3F". An empty span gives an empty string.
inline std::string Hex(const transport::ByteSpan& span) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < span.Length(); ++i) {
        text += digits[span[i] >> 4];
        text += digits[span[i] & 15];
    }
    return text;
}

} // namespace secure_transport
