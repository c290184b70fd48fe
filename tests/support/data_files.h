#pragma once

#include "core/game_constants.h"

#include <string>

namespace test_support {

// A whole file of the data folder; throws std::runtime_error when it cannot be read.
std::string ReadDataFile(const std::string& path);
// The gameplay constants the server shares with its clients, from `dataDir`; throws as above.
core::GameConstants ReadSharedConstants(const std::string& dataDir);

} // namespace test_support
