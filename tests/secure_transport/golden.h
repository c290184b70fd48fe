/*
 * Reads golden_handshake.txt once, on first use, into a static map from names to bytes that both
 * overloads serve, so the references they return stay valid between calls.
 */
#pragma once

#include "tests/secure_transport/fixtures.h"
#include "tests/secure_transport/vector_files.h"

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace secure_transport_test {

// The values the independent reference script computed (reference/make_golden.py).
inline const std::map<std::string, std::vector<std::uint8_t>>& Golden() {
    static const auto values = [] {
        std::map<std::string, std::vector<std::uint8_t>> read;
        std::ifstream in(FixturePath("golden_handshake.txt"));
        std::string name, hex;
        while (in >> name >> hex) {
            read[name] = FromHex(hex);
        }
        // A file that can't be opened and an empty one both end here.
        if (read.empty()) {
            throw std::runtime_error("golden_handshake.txt is missing");
        }
        return read;
    }();
    return values;
}

// A name the file lacks throws std::out_of_range.
inline const std::vector<std::uint8_t>& Golden(const std::string& name) {
    return Golden().at(name);
}

} // namespace secure_transport_test
