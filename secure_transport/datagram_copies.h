#pragma once

#include "transport/byte_span.h"
#include "transport/message_reader.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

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

// As ReaderHolding, but into `spare` when there is one: the reader the datagram arrived in, whose
// bytes have been copied out already and whose buffer the plaintext always fits. It becomes a reader
// of the plaintext alone, the rest of the old datagram zeroed behind it, and `spare` is used up. Saves
// two trips through the reader pool for nearly every record.
inline transport::MessageReader* ReaderHolding(const transport::ByteSpan& plaintext,
                                               transport::MessageReader*& spare) {
    const int length = plaintext.Length();
    if (spare == nullptr || spare->Parent() != nullptr || length < 1 || length > spare->BufferLength()) {
        return ReaderHolding(plaintext);
    }
    transport::MessageReader* reader = std::exchange(spare, nullptr);
    // Refilled as a socket fills a reader: what is left of the old datagram is zeroed, the bytes past
    // it are left alone, and the reader's record of which bytes may be non-zero stays true, so that
    // its next receive clears only those (marking the whole buffer written would make it clear all).
    const int end = std::min(reader->BufferLength(), reader->Offset() + reader->Length());
    std::uint8_t* buffer = reader->ReceiveBuffer();
    std::memcpy(buffer, plaintext.AsSpan().data(), static_cast<std::size_t>(length));
    if (end > length) {
        std::memset(buffer + length, 0, static_cast<std::size_t>(end - length));
    }
    reader->CompleteReceive(length);
    reader->SetTag(255);
    return reader;
}

} // namespace secure_transport
