#pragma once

#include "transport/byte_span.h"
#include "transport/message_reader.h"

#include <cstring>
#include <span>

namespace secure_transport {

// The unread bytes of a received reader as a span of their own, for the record layer to work on.
inline transport::ByteSpan CopyOfUnread(const transport::MessageReader& reader) {
    return transport::ByteSpan::FromBytes(std::span<const std::uint8_t>(
        reader.Buffer() + reader.ReadHead(), static_cast<std::size_t>(reader.BytesRemaining())));
}

// A pooled reader holding `plaintext` as one received datagram. It is filled the way a socket fills
// one, so only the stale bytes behind the datagram are cleared, not the whole pooled buffer.
inline transport::MessageReader* ReaderHolding(const transport::ByteSpan& plaintext) {
    const int length = plaintext.Length();
    transport::MessageReader* reader = transport::MessageReader::GetForReceive(std::max(length, 1));
    if (length > 0) {
        std::memcpy(reader->ReceiveBuffer(), plaintext.AsSpan().data(), static_cast<std::size_t>(length));
    }
    reader->CompleteReceive(length);
    return reader;
}

} // namespace secure_transport
