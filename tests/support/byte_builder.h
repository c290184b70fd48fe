/*
 * Puts together expected wire bytes and reads received ones back, field by field. The builder's
 * calls append to one vector and return the builder, so a message is written as a chain, and
 * Message wraps a finished builder as a nested record. The reader walks a vector it does not own
 * with a single position, so its calls must come in the order of the fields.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace test_support {

// Writes expected wire bytes by hand, independently of the client's writer and serializer, so that a
// mistake made the same way on both ends cannot pass a wire test. Little-endian throughout.
class ByteBuilder {
public:
    ByteBuilder() = default;
    ByteBuilder(std::initializer_list<std::uint8_t> bytes) : bytes_(bytes) {}

    ByteBuilder& U8(std::uint8_t v) {
        bytes_.push_back(v);
        return *this;
    }
    ByteBuilder& Bool(bool v) { return U8(v ? 1 : 0); }
    ByteBuilder& U16(std::uint16_t v) { return Le(v, 2); }
    ByteBuilder& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    ByteBuilder& U32(std::uint32_t v) { return Le(v, 4); }
    ByteBuilder& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
    ByteBuilder& U64(std::uint64_t v) { return Le(v, 8); }
    ByteBuilder& F32(float v) {
        std::uint32_t bits = 0;
        // Copies the bit pattern, not the number: 1.0f becomes 0x3F800000 and goes out as 00 00 80
        // 3F.
        std::memcpy(&bits, &v, sizeof bits);
        return Le(bits, 4);
    }
    // 7-bit groups, least significant first; a negative int takes its 32-bit pattern (5 bytes).
    ByteBuilder& Packed(std::int64_t value) {
        auto v = static_cast<std::uint32_t>(value);
        // The body runs at least once, so 0 still gives one 00 byte. 300 gives AC 02: the low
        // seven bits 0x2C with the continue bit set, then 2.
        do {
            std::uint8_t b = v & 0x7F;
            v >>= 7;
            if (v != 0) {
                b |= 0x80;
            }
            bytes_.push_back(b);
        } while (v != 0);
        return *this;
    }
    ByteBuilder& Str(std::string_view text) {
        // The length counts bytes, not characters.
        Packed(static_cast<std::int64_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    ByteBuilder& Raw(const std::vector<std::uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    ByteBuilder& Raw(std::initializer_list<std::uint8_t> more) {
        return Raw(std::vector<std::uint8_t>(more));
    }
    ByteBuilder& Raw(const ByteBuilder& more) { return Raw(more.bytes_); }
    // A nested message: u16 payload length, tag, payload.
    ByteBuilder& Message(std::uint8_t tag, const ByteBuilder& payload) {
        // The length leaves out the tag: a payload of three bytes gives 03 00, the tag, and the
        // three bytes.
        U16(static_cast<std::uint16_t>(payload.bytes_.size()));
        U8(tag);
        return Raw(payload);
    }
    // Common records.
    ByteBuilder& Vec3(float x, float y, float z) { return F32(x).F32(y).F32(z); }
    ByteBuilder& NoSkins() { return U8(255).U8(255).U8(255).U8(255).U8(255); }
    ByteBuilder& Movement(float x, float y, float z, float yaw, std::int8_t ix, std::int8_t iy,
                          bool running) {
        return Vec3(x, y, z)
            .F32(yaw)
            .U8(static_cast<std::uint8_t>(ix))
            .U8(static_cast<std::uint8_t>(iy))
            .Bool(running);
    }
    // A match-settings record with small counts (20 bytes).
    ByteBuilder& Settings() {
        // Each count is below 128 and packs into one byte, so the record is 12 bytes of floats, 4
        // of counts and 4 of flags.
        return F32(1.0f)
            .F32(1.5f)
            .F32(1.0f)
            .Packed(3)
            .Packed(120)
            .Packed(60)
            .Packed(30)
            .Bool(true)
            .Bool(false)
            .Bool(true)
            .Bool(false);
    }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    operator const std::vector<std::uint8_t>&() const { return bytes_; }

private:
    ByteBuilder& Le(std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<std::uint8_t> bytes_;
};

// Reads what a request carries, the same way by hand; a read past the end gives 0.
class ByteReader {
public:
    explicit ByteReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    // Past the end the position stays put, so a short message reads as zeros and AtEnd still
    // holds.
    std::uint8_t U8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    std::int32_t Packed() {
        std::uint32_t value = 0;
        // Five groups are the most a 32-bit value takes, so the loop ends even if each byte has
        // its continue bit set.
        for (int shift = 0; shift < 35; shift += 7) {
            const std::uint8_t b = U8();
            value |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                break;
            }
        }
        return static_cast<std::int32_t>(value);
    }
    float F32() {
        std::uint32_t bits = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            bits |= static_cast<std::uint32_t>(U8()) << shift;
        }
        float v = 0.0f;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool AtEnd() const { return at_ >= bytes_.size(); }

private:
    // Held by reference, so the vector must outlive the reader; don't pass a temporary.
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

} // namespace test_support
