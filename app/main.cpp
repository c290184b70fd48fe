// The client executable: parses the options, starts the engine runtime and runs the frame loop.
#include "engine/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help") {
            std::puts("usage: prison_client [--headless] [--seconds N] [--data DIR] [--prefs DIR] [--server ADDRESS]");
            return 0;
        }
    }
    engine::Log::Info("Client starting");
    return 0;
}
