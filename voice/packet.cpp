/*
 * Turns a Packet into its wire bytes and back. WritePacket checks every length limit before it
 * emits a byte, so the one-byte length and count fields cannot truncate. ReadPacket walks the
 * input through a Reader, whose cursor moves only past bytes known to exist, and stops at the
 * first field that does not fit. Both directions must handle the fields in the same order, since
 * nothing but position identifies them.
 */
#include "voice/packet.h"

#include <algorithm>

namespace voice {

bool Packet::Names(std::string_view player) const {
    return std::find(recipients.begin(), recipients.end(), player) != recipients.end();
}

namespace {
bool ValidName(const std::string& name) {
    return !name.empty() && name.size() <= Packet::kMaxNameBytes;
}

void PutName(std::vector<std::uint8_t>& out, const std::string& name) {
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Byte(std::uint8_t& v) {
        if (at_ >= bytes_.size()) {
            return false;
        }
        v = bytes_[at_++];
        return true;
    }
    bool U16(std::uint16_t& v) {
        std::uint8_t lo = 0;
        std::uint8_t hi = 0;
        if (!Byte(lo) || !Byte(hi)) {
            return false;
        }
        v = static_cast<std::uint16_t>(lo | (hi << 8));
        return true;
    }
    // False when the length byte is missing; `fits` false when the name runs past the end or is empty.
    bool Name(std::string& name, bool& fits) {
        std::uint8_t n = 0;
        if (!Byte(n)) {
            return false;
        }
        // at_ never passes the end, so the subtraction cannot wrap. With n = 5 and 4 bytes left,
        // fits is false and the cursor stays just after the length byte.
        fits = n > 0 && bytes_.size() - at_ >= n;
        if (fits) {
            name.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
            at_ += n;
        }
        return true;
    }
    std::span<const std::uint8_t> Rest() const { return bytes_.subspan(at_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};
} // namespace

std::vector<std::uint8_t> WritePacket(const Packet& packet) {
    if (!ValidName(packet.sender) || packet.recipients.size() > Packet::kMaxRecipients ||
        packet.frame.empty() || !std::all_of(packet.recipients.begin(), packet.recipients.end(), ValidName)) {
        return {};
    }
    std::vector<std::uint8_t> out;
    out.push_back(Packet::kVersion);
    PutName(out, packet.sender);
    // Low byte first, whatever the host's byte order: 0x1234 goes out as 0x34, 0x12, and U16 joins
    // them again.
    out.push_back(static_cast<std::uint8_t>(packet.sequence & 0xFF));
    out.push_back(static_cast<std::uint8_t>(packet.sequence >> 8));
    out.push_back(static_cast<std::uint8_t>(packet.recipients.size()));
    for (const std::string& r : packet.recipients) {
        PutName(out, r);
    }
    out.insert(out.end(), packet.frame.begin(), packet.frame.end());
    return out;
}

std::string_view PacketErrorText(PacketError error) {
    switch (error) {
    case PacketError::None:
        return "none";
    case PacketError::Short:
        return "the packet ends inside its header";
    case PacketError::Version:
        return "unknown voice packet version";
    case PacketError::Name:
        return "the sender's name runs past the end";
    case PacketError::Recipients:
        return "the recipients run past the end";
    case PacketError::Frame:
        return "the packet carries no voice frame";
    }
    return "unknown";
}

std::optional<Packet> ReadPacket(std::span<const std::uint8_t> bytes, PacketError* error) {
    auto fail = [&](PacketError e) {
        if (error != nullptr) {
            *error = e;
        }
        return std::nullopt;
    };
    Reader in(bytes);
    Packet p;
    std::uint8_t version = 0;
    if (!in.Byte(version)) {
        return fail(PacketError::Short);
    }
    // Checked before the rest because the layout that follows holds only for this version.
    if (version != Packet::kVersion) {
        return fail(PacketError::Version);
    }
    bool fits = false;
    if (!in.Name(p.sender, fits)) {
        return fail(PacketError::Short);
    }
    if (!fits) {
        return fail(PacketError::Name);
    }
    std::uint8_t count = 0;
    if (!in.U16(p.sequence) || !in.Byte(count)) {
        return fail(PacketError::Short);
    }
    // A one-byte count bounds this at 255 strings, however short the input is; a count of 0 skips
    // the loop and is accepted.
    p.recipients.resize(count);
    for (std::string& r : p.recipients) {
        // Unlike for the sender, a missing length byte and a name that does not fit give the same
        // error here.
        if (!in.Name(r, fits) || !fits) {
            return fail(PacketError::Recipients);
        }
    }
    // The frame has no length field, so it takes whatever is left; bytes appended to a packet
    // would become part of it.
    const auto rest = in.Rest();
    if (rest.empty()) {
        return fail(PacketError::Frame);
    }
    p.frame.assign(rest.begin(), rest.end());
    if (error != nullptr) {
        *error = PacketError::None;
    }
    return p;
}

} // namespace voice
