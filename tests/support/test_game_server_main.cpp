// The scripted test game server as a program, for `make run`: listens on an address and port and
// answers the client as the tests' server does, logging what it does.
#include "tests/support/test_game_server.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
    stopRequested.store(true);
}

} // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    int port = 23456;
    double seconds = 0.0;
    bool timeline = false;
    std::string script;
    const char* dataEnv = std::getenv("GAME_DATA_DIR");
    std::string dataDir = dataEnv ? dataEnv : "data";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--address" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--timeline") {
            timeline = true;
        } else if (arg == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else if (arg == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: test_game_server [--address A] [--port P] [--seconds N] [--timeline] "
                         "[--script FILE] [--data DIR]\n");
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    test_support::TestGameServer::Options options;
    options.timelineAfterJoin = timeline;
    options.timelineIntervalMs = 200;
    options.log = [](const std::string& line) {
        std::printf("[test server] %s\n", line.c_str());
        std::fflush(stdout);
    };
    if (!script.empty()) {
        try {
            options.matchScript = test_support::MatchScript::Load(script, dataDir);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[test server] match script %s: %s\n", script.c_str(), e.what());
            return 1;
        }
    }
    test_support::TestGameServer server(options);
    try {
        server.Start(address, static_cast<std::uint16_t>(port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[test server] %s\n", e.what());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested.load()) {
        if (seconds > 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.Stop();
    return 0;
}
