#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The command line of the client. `dataDir` and `prefsDir` are handed to the resources and
// preferences layers by RegisterScenes; empty means their defaults.
struct Options {
    bool headless = true; // the desktop backend is not built yet: always headless for now
    double seconds = 0.0; // <= 0: run until a quit is asked
    std::string dataDir;
    std::string prefsDir;
    std::string serverAddress;
    bool help = false;
};

// Parses argv; on a bad command line returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* Usage();

} // namespace app
