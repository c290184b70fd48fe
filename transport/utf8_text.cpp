/*
 * Validates or repairs UTF-8 in one forward pass. Both public functions step through the bytes
 * with SequenceAt: the validator stops at the first ill-formed spot, the sanitizer replaces it and
 * reads on right behind it.
 */
#include "transport/utf8_text.h"

namespace transport {
namespace {

// Length of the well-formed sequence at `i`, or 0 with `bad` set to the bytes of the maximal
// ill-formed subpart (at least 1) that one replacement character stands for.
std::size_t SequenceAt(std::span<const std::uint8_t> bytes, std::size_t i, std::size_t& bad) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t need = 0;
    // Only the second byte's range narrows: E0 and F0 raise the floor to bar overlong forms, ED
    // lowers the ceiling to bar surrogates, F4 to stay within U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        const std::size_t at = i + k;
        const std::uint8_t lo = k == 1 ? low : 0x80;
        const std::uint8_t hi = k == 1 ? high : 0xBF;
        if (at >= bytes.size() || bytes[at] < lo || bytes[at] > hi) {
            // The failing byte is not consumed. For E2 82 41 the check fails at k = 2, so one
            // replacement covers E2 82 and 41 is read next as "A".
            bad = k;
            return 0;
        }
    }
    return need + 1;
}

} // namespace

bool IsValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII runs are the common case for names and chat.
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = SequenceAt(bytes, i, bad);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string SanitizeUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    // A first guess only: one bad byte grows to three.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad = 0;
        const std::size_t n = SequenceAt(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
            continue;
        }
        out.append(reinterpret_cast<const char*>(bytes.data() + i), n);
        i += n;
    }
    return out;
}

} // namespace transport
