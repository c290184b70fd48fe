#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

// The command line of the client. `dataDir` and `prefsDir` are handed to the resources and
// preferences layers by RegisterScenes; empty means their defaults.
struct Options {
    bool headless = false; // --headless: never open a window (also the case without a display)
    // --window WxH and --fullscreen: the window of the first start; stored settings rule later ones.
    int windowWidth = 1280;
    int windowHeight = 720;
    bool fullscreen = false;
    double seconds = 0.0; // <= 0: run until a quit is asked
    std::string dataDir;
    std::string prefsDir;
    std::string serverAddress;
    // --quick-play: ask for a game as soon as the server first declares the session fully connected.
    bool quickPlay = false;
    // --capture MAP (1-3): that map's scene alone, outside any match, with the capture cameras;
    // --capture-mode fly|walk picks the active one. 0: no capture.
    int captureMap = 0;
    bool captureWalk = false;
    bool help = false;
};

// Parses argv; on a bad command line returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* Usage();

// "1280x720" into its two numbers; false (outputs untouched) for anything else.
bool ParseWindowSize(const std::string& text, int& width, int& height);

} // namespace app
