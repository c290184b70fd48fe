#pragma once

// The built client as a child process, its standard output and error going to one file.

#include "server_client/orvane_network_manager.h"
#include "tests/support/test_game_server.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace app_tests {

class ClientProcess {
public:
    // Only bounds a failing case.
    static constexpr std::chrono::seconds kPatience{60};

    // `environment` is added to (or replaces in) this process's environment for the child only.
    ClientProcess(const std::vector<std::string>& args, const std::filesystem::path& output,
                  const std::map<std::string, std::string>& environment = {}) {
        std::vector<std::string> argv{CLIENT_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (auto& arg : argv) {
            pointers.push_back(arg.data());
        }
        pointers.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            if (environment.count(variable.substr(0, variable.find('='))) == 0) {
                variables.push_back(variable);
            }
        }
        for (const auto& [name, value] : environment) {
            variables.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (auto& variable : variables) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, CLIENT_PROGRAM, &actions, nullptr, pointers.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ClientProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return pid_ > 0; }
    void Signal(int number) const { ::kill(pid_, number); }

    // The wait status once the process ended; none (and the process killed) when it outlives the bound.
    std::optional<int> Wait() {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                status_ = -1;
                return std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The client talks to the game server's one port, so the server takes that port on a loopback address
// of its own (all of 127/8 is this machine) under `prefix` ("127.91."), away from `make run` and the
// other suites. The address, or empty when none was free.
inline std::string StartOnPrivateLoopback(test_support::TestGameServer& server, const std::string& prefix) {
    const auto pid = static_cast<unsigned>(::getpid());
    for (unsigned attempt = 0; attempt < 64; ++attempt) {
        const unsigned n = pid + attempt * 7919u;
        const std::string address =
            prefix + std::to_string((n >> 8) & 0xFF) + "." + std::to_string(1 + n % 254);
        try {
            server.Start(address, server_client::OrvaneNetworkManager::DefaultServerPort);
            return address;
        } catch (const std::exception&) {
            server.Stop();
        }
    }
    return {};
}

} // namespace app_tests
