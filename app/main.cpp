// The client executable: parses the options, starts the engine runtime and runs the frame loop.
#include "app/client.h"
#include "app/options.h"
#include "engine/base/log.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = app::ParseOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "%s\n%s\n", error.c_str(), app::Usage());
        return 2;
    }
    if (options->help) {
        std::puts(app::Usage());
        return 0;
    }
    engine::Log::Info("Client starting");
    {
        auto runtime = app::StartClient(*options);
        runtime->Run(options->seconds);
        runtime->Shutdown();
    }
    engine::Log::Info("Client stopped");
    return 0;
}
