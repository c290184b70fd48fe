// The scripted test game server as a program, for `make run`: listens on an address and port and
// answers the client as the tests' server does, logging what it does.
#include "tests/support/form_receiver.h"
#include "tests/support/test_game_server.h"
#include "transport/transport_connection.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace {

std::atomic<bool> stopRequested{false};

void OnSignal(int) {
    stopRequested.store(true);
}

// Why the server could not start, in the user's terms: a port another program holds is named as such.
std::string StartFailure(const std::exception& error, const std::string& address, int port) {
    std::string cause = error.what();
    if (const auto* wrapped = dynamic_cast<const transport::OrvaneException*>(&error);
        wrapped && wrapped->Inner()) {
        try {
            std::rethrow_exception(wrapped->Inner());
        } catch (const std::system_error& inner) {
            if (inner.code().value() == EADDRINUSE) {
                return "port " + std::to_string(port) + " on " + address +
                       " is taken by another program (another test server or game server?)";
            }
            cause += std::string(": ") + inner.what();
        } catch (...) {
        }
    }
    return "could not listen on " + address + ":" + std::to_string(port) + ": " + cause;
}

} // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    int port = 23456;
    double seconds = 0.0;
    bool timeline = false;
    bool lobbyScript = false;
    bool voiceLobby = false;
    int browserRows = -1;
    int formPort = 23457;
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
        } else if (arg == "--lobby-script") {
            lobbyScript = true;
        } else if (arg == "--browser-rows" && i + 1 < argc) {
            browserRows = std::atoi(argv[++i]);
        } else if (arg == "--form-port" && i + 1 < argc) {
            formPort = std::atoi(argv[++i]);
        } else if (arg == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else if (arg == "--data" && i + 1 < argc) {
            dataDir = argv[++i];
        } else if (arg == "--voice") {
            voiceLobby = true;
        } else {
            std::fprintf(stderr,
                         "usage: test_game_server [--address A] [--port P] [--seconds N] [--timeline]\n"
                         "       [--lobby-script] [--browser-rows N] [--form-port P (0: none)]\n"
                         "       [--script FILE] [--data DIR] [--voice]\n");
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    test_support::TestGameServer::Options options;
    options.timelineAfterJoin = timeline;
    options.timelineIntervalMs = 200;
    options.lobbyScriptAfterJoin = lobbyScript;
    options.menus.browserRows = browserRows;
    if (voiceLobby) {
        // Clients share the lobby and hear each other; scripted player 2 speaks two seconds in. With a
        // script the first client plays its match and the others join that lobby as guests.
        options.sharedVoiceLobby = true;
        options.toneAfterJoinMs = 2000;
    }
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
    // The web forms' receiver on the address the shipped configuration posts to.
    test_support::FormReceiver forms(options.log);
    try {
        server.Start(address, static_cast<std::uint16_t>(port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[test server] %s\n", StartFailure(e, address, port).c_str());
        return 1;
    }
    if (formPort > 0) {
        // Without the form receiver the game server still serves; the forms then fail to post.
        try {
            forms.Start(address, static_cast<std::uint16_t>(formPort));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[test server] no form receiver: %s\n", e.what());
        }
    }
    const auto start = std::chrono::steady_clock::now();
    while (!stopRequested.load()) {
        if (seconds > 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    forms.Stop();
    server.Stop();
    return 0;
}
