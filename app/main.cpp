// The client executable: parses the options, checks the data folder, starts the engine runtime and
// runs the frame loop until a quit (the window closed, a signal, --seconds).
#include "app/client.h"
#include "app/data_folder.h"
#include "app/options.h"
#include "app/quit_signals.h"
#include "engine/assets/resources.h"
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
    if (!options->dataDir.empty()) {
        engine::Resources::SetDataDirectory(options->dataDir);
    }
    // Before the preferences store is even opened: a wrong folder must never reach the stored settings.
    if (auto problem = app::DataFolderProblem()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 2;
    }
    app::InstallQuitSignals();
    engine::Log::Info("Client starting");
    {
        auto runtime = app::StartClient(*options);
        app::ForwardQuitSignals(*runtime);
        runtime->Run(options->seconds);
        runtime->Shutdown();
    }
    engine::Log::Info("Client stopped");
    return 0;
}
