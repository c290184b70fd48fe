/*
 * Reads a data file whole, in binary mode so that its bytes stay unchanged, and parses the shared
 * constants from one; an unreadable file throws before any parsing.
 */
#include "tests/support/data_files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string ReadDataFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

core::GameConstants ReadSharedConstants(const std::string& dataDir) {
    return core::GameConstants::FromJson(ReadDataFile(dataDir + "/ServerClientSharedData.json"));
}

} // namespace test_support
