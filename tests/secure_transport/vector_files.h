/*
 * Turns "name = value" text files into a list of entries that a test can loop over. VectorFile
 * locates a file below the package directory, ReadVectors splits it into entries that carry the
 * sections in force, and FromHex and ToHex convert between the hex text of the fields and bytes.
 */
#pragma once

// Reads the published known-answer files (NIST response files and RFC test texts) from the Debian
// vectors package. Tests skip with a message naming the package when it is not installed.

#include "transport/byte_span.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace secure_transport_test {

inline const char* VectorPackageDir = "/usr/lib/python3/dist-packages/cryptography_vectors";

inline std::optional<std::filesystem::path> VectorFile(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(VectorPackageDir) / relative;
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    return path;
}

// A macro, because GTEST_SKIP returns from the function it is written in and so has to expand
// inside the test body. After it, var is an optional path that holds a value.
#define REQUIRE_VECTOR_FILE(var, relative)                                                                   \
    const auto var = secure_transport_test::VectorFile(relative);                                            \
    if (!var) {                                                                                              \
        GTEST_SKIP() << "known-answer file " << (relative)                                                   \
                     << " not found: install the Debian package python3-cryptography-vectors";               \
    }

// One entry of a vector file: its fields (names upper-cased), the [sections] in force, and whether a
// bare FAIL line was part of it.
struct VectorEntry {
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> sections;
    bool fail = false;
    bool Has(const std::string& name) const { return fields.count(name) != 0; }
    // Names must be asked for in upper case. An absent field throws std::out_of_range and does not
    // create an empty one; use Has for optional fields.
    const std::string& operator[](const std::string& name) const { return fields.at(name); }
};

// Carriage returns are stripped too, so files with CRLF line ends read the same as others.
inline std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

inline std::string Upper(std::string text) {
    for (auto& c : text) {
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// An entry ends at a blank line, a section line or the end of the file. Sections stay in force
// until the same name is set again: "[Keylen = 128]" stores 128 under KEYLEN for the entries that
// follow.
inline std::vector<VectorEntry> ReadVectors(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<VectorEntry> entries;
    std::map<std::string, std::string> sections;
    VectorEntry current;
    auto flush = [&] {
        // Entries without fields are dropped, so repeated blank lines add nothing.
        if (!current.fields.empty()) {
            current.sections = sections;
            entries.push_back(current);
        }
        current = VectorEntry();
    };
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            // Flushing comes before the section changes, so the entry above keeps the sections it
            // was read under.
            flush();
            const auto inner = line.substr(1, line.size() - 2);
            const auto eq = inner.find('=');
            if (eq != std::string::npos) {
                sections[Upper(Trim(inner.substr(0, eq)))] = Trim(inner.substr(eq + 1));
            } else {
                sections[Upper(Trim(inner))] = "";
            }
            continue;
        }
        if (line == "FAIL") {
            current.fail = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        // The split is at the first equals sign, so a value may contain more of them. A name
        // repeated within an entry keeps its last value.
        current.fields[Upper(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
    }
    // The last entry may have no blank line after it.
    flush();
    return entries;
}

inline std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits at a time, so "0aff" gives 10 and 255; a single digit left at the end is
    // ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const std::uint8_t* data, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        // The high half comes first: 0xa5 gives "a" and then "5".
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

template <class Bytes> std::string ToHex(const Bytes& bytes) {
    return ToHex(bytes.data(), bytes.size());
}

// A span over a copy of the bytes.
inline transport::ByteSpan Span(const std::vector<std::uint8_t>& bytes) {
    return transport::ByteSpan::FromBytes(bytes);
}

} // namespace secure_transport_test
