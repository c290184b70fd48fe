/*
 * Turns the argument list into an Options value in one pass from left to right, or into a message
 * and no value at the first argument it cannot accept. Options that take a value read it through a
 * local helper that moves the index past it. What the command line does not name keeps its
 * default, and an option given twice keeps its last value.
 */
#include "app/options.h"

#include "server_client/orvane_network_manager.h"

#include <charconv>
#include <cmath>

namespace app {

const char* Usage() {
    return "usage: prison_client [--headless] [--window WxH] [--fullscreen] [--seconds N] [--data DIR] "
           "[--prefs DIR] [--server ADDRESS] "
           "[--quick-play] [--capture MAP] [--capture-mode fly|walk] [--help]";
}

bool ParseWindowSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    int w = 0;
    int h = 0;
    const char* end = text.data() + text.size();
    // from_chars stops at the first character that is no digit, so both end pointers are compared
    // as well: "1280x720p" parses 720 but ends before the "p" and is refused. An empty side such
    // as "1280x" fails with an error code.
    auto [wEnd, wErr] = std::from_chars(text.data(), text.data() + x, w);
    auto [hEnd, hErr] = std::from_chars(text.data() + x + 1, end, h);
    // A window no display can show (or one too small to hold the interface) is refused.
    if (wErr != std::errc() || hErr != std::errc() || wEnd != text.data() + x || hEnd != end || w < 320 ||
        h < 240 || w > 16384 || h > 16384) {
        return false;
    }
    // Written only after every check has passed, which keeps the caller's defaults intact on a
    // refusal.
    width = w;
    height = h;
    return true;
}

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    bool captureModeGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the argument after the current one and advances `i`, so the loop does not read the
        // value as an option of its own.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--window") {
            if (!value(text) || !ParseWindowSize(text, options.windowWidth, options.windowHeight)) {
                error = "--window needs a size such as 1280x720, not " + text;
                return std::nullopt;
            }
        } else if (arg == "--seconds") {
            if (!value(text)) {
                return std::nullopt;
            }
            double seconds = 0.0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            // from_chars also accepts "inf" and "nan", hence the isfinite test; "5s" is refused
            // because parsing ends before the "s".
            if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
                seconds < 0.0) {
                error = "--seconds needs a number of seconds, not " + text;
                return std::nullopt;
            }
            options.seconds = seconds;
        } else if (arg == "--data") {
            if (!value(options.dataDir)) {
                return std::nullopt;
            }
        } else if (arg == "--prefs") {
            if (!value(options.prefsDir)) {
                return std::nullopt;
            }
        } else if (arg == "--server") {
            if (!value(options.serverAddress)) {
                return std::nullopt;
            }
            if (!server_client::OrvaneNetworkManager::ParseServerAddress(options.serverAddress)) {
                error = "--server needs an IPv4 address, not " + options.serverAddress;
                return std::nullopt;
            }
        } else if (arg == "--quick-play") {
            options.quickPlay = true;
        } else if (arg == "--capture") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (text != "1" && text != "2" && text != "3") {
                error = "--capture needs a map number 1, 2 or 3, not " + text;
                return std::nullopt;
            }
            // The text is exactly one of three digits here, so the subtraction gives 1 to 3 and
            // never the 0 that means no capture.
            options.captureMap = text[0] - '0';
        } else if (arg == "--capture-mode") {
            if (!value(text)) {
                return std::nullopt;
            }
            if (text != "fly" && text != "walk") {
                error = "--capture-mode needs fly or walk, not " + text;
                return std::nullopt;
            }
            captureModeGiven = true;
            options.captureWalk = text == "walk";
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    // Checked after the loop, so --capture-mode may stand before or after --capture.
    if (captureModeGiven && options.captureMap == 0) {
        error = "--capture-mode needs --capture MAP";
        return std::nullopt;
    }
    return options;
}

} // namespace app
