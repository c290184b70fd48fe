// The built client as a user starts it: a data folder it cannot run on, and the signals that stop it.
// Each case runs the real program headless against the scripted test game server of this process.
#include "core/local_save_storage.h"
#include "engine/assets/preferences.h"
#include "server_client/orvane_network_manager.h"
#include "tests/app/client_process.h"
#include "tests/sdl/x_server.h"
#include "tests/support/headless_world.h"
#include "tests/support/test_game_server.h"
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Only bounds a failing case.
constexpr auto kPatience = 60s;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using app_tests::ClientProcess;

class ClientProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = test_support::PrivateTempPath("client_process_" + name);
        fs::remove_all(root_);
        fs::create_directories(root_);
        prefs_ = root_ / "prefs";
        output_ = root_ / "client.log";
    }
    void TearDown() override { fs::remove_all(root_); }

    void StartServer() {
        address_ = app_tests::StartOnPrivateLoopback(server_, "127.91.");
        ASSERT_FALSE(address_.empty()) << "no loopback address with a free game server port";
    }

    std::vector<std::string> ClientArgs(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> args{
            "--headless",           "--server", address_, "--prefs", prefs_.string(), "--data",
            test_support::DataDir()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // Waits until the client signed in, so that it is in its frame loop with its connection open.
    bool WaitUntilSignedIn() const {
        return server_.WaitFor([this] { return !server_.IssuedTokens().empty(); }, kPatience);
    }

    fs::path root_;
    fs::path prefs_;
    fs::path output_;
    std::string address_ = "127.0.0.1";
    test_support::TestGameServer server_;
};

TEST_F(ClientProcessTest, AQuitSignalEndsTheClientAsClosingTheWindowDoes) {
    StartServer();
    int runs = 0;
    for (int number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(number));
        const std::size_t before = server_.DisconnectReasons().size();
        ClientProcess client(ClientArgs(), output_);
        ASSERT_TRUE(client.started());
        ++runs;
        ASSERT_TRUE(server_.WaitFor([&] { return server_.ConnectionCount() == runs; }, kPatience))
            << ReadFile(output_);
        // Signalled once the session is up: the first run has stored its token by then.
        ASSERT_TRUE(server_.WaitFor(
            [&] { return ReadFile(output_).find("connected to the server") != std::string::npos; },
            kPatience))
            << ReadFile(output_);
        client.Signal(number);
        const auto status = client.Wait();
        ASSERT_TRUE(status) << "the client did not end\n" << ReadFile(output_);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << ReadFile(output_);
        EXPECT_TRUE(server_.WaitFor([&] { return server_.DisconnectReasons().size() > before; }, kPatience));
        const auto reasons = server_.DisconnectReasons();
        ASSERT_GT(reasons.size(), before);
        EXPECT_EQ(reasons.back(), "The remote sent a disconnect request") << "the client said goodbye";
        const std::string log = ReadFile(output_);
        EXPECT_NE(log.find("Client quitting"), std::string::npos) << log;
        EXPECT_NE(log.find("Client stopped"), std::string::npos) << log;
    }
    // The second run came back with the token the first one stored.
    EXPECT_EQ(server_.IssuedTokens().size(), 1u);
}

TEST_F(ClientProcessTest, ASecondSignalEndsTheClientAtOnce) {
    StartServer();
    ClientProcess client(ClientArgs(), output_);
    ASSERT_TRUE(client.started());
    ASSERT_TRUE(WaitUntilSignedIn()) << ReadFile(output_);
    // Held stopped, the process takes both signals before it runs another instruction of its quit.
    client.Signal(SIGSTOP);
    client.Signal(SIGTERM);
    client.Signal(SIGINT);
    client.Signal(SIGCONT);
    const auto status = client.Wait();
    ASSERT_TRUE(status) << ReadFile(output_);
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exited with " << *status << "\n" << ReadFile(output_);
    EXPECT_TRUE(WTERMSIG(*status) == SIGTERM || WTERMSIG(*status) == SIGINT) << WTERMSIG(*status);
    EXPECT_EQ(ReadFile(output_).find("Client stopped"), std::string::npos);
}

// Two clients on one --prefs folder: the second says the store is in use and keeps its token for its
// run only; the first one's token is the one stored, and a later run signs in with it.
TEST_F(ClientProcessTest, ASecondClientOnTheSameStoreRunsOnMemory) {
    StartServer();
    ClientProcess first(ClientArgs(), output_);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(server_.WaitFor([&] { return server_.IssuedTokens().size() == 1; }, kPatience))
        << ReadFile(output_);
    const fs::path secondOutput = root_ / "second.log";
    ClientProcess second(ClientArgs(), secondOutput);
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(server_.WaitFor([&] { return server_.IssuedTokens().size() == 2; }, kPatience))
        << ReadFile(secondOutput);
    ASSERT_TRUE(server_.WaitFor(
        [&] { return ReadFile(secondOutput).find("account token") != std::string::npos; }, kPatience))
        << ReadFile(secondOutput);
    for (ClientProcess* client : {&second, &first}) {
        client->Signal(SIGTERM);
        const auto status = client->Wait();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    }
    const std::string log = ReadFile(secondOutput);
    EXPECT_NE(log.find("is in use by another running program"), std::string::npos) << log;
    EXPECT_NE(log.find("account token kept for this run only"), std::string::npos) << log;
    EXPECT_EQ(log.find("account token stored"), std::string::npos) << log;
    EXPECT_NE(ReadFile(output_).find("account token stored"), std::string::npos);

    engine::PreferencesStore store(prefs_);
    EXPECT_EQ(store.GetString(core::LocalSaveStorage::AccountTokenKey), server_.IssuedTokens().at(0));
}

// A data folder that is missing, empty or short of one required asset: one line naming the folder
// and what it lacks, exit status 2, and the stored settings as they were.
TEST_F(ClientProcessTest, ADataFolderWithoutTheRequiredAssetsIsRefusedBeforeAnythingIsStored) {
    const std::string stored = R"({"renderScale":1.5,"language":"English"})";
    {
        engine::PreferencesStore store(prefs_);
        ASSERT_TRUE(store.IsPersistent());
        store.SetString(core::LocalSaveStorage::SettingsKey, stored);
    }
    const fs::path empty = root_ / "empty";
    fs::create_directories(empty);
    const fs::path partial = root_ / "partial";
    fs::copy(test_support::DataDir(), partial, fs::copy_options::recursive);
    fs::remove(partial / "input" / "PlayerControls.json");
    struct Case {
        fs::path folder;
        const char* names; // a part of the line that says what is missing
    };
    for (const Case& c : {Case{root_ / "missing", "does not exist"},
                          Case{empty, "ServerClientSharedData, DefaultPCSettingsData"},
                          Case{partial, "lacks what the client needs to start: input/PlayerControls"}}) {
        SCOPED_TRACE(c.folder.string());
        ClientProcess client({"--headless", "--seconds", "5", "--prefs", prefs_.string(), "--data",
                              c.folder.string(), "--server", "127.0.0.1"},
                             output_);
        ASSERT_TRUE(client.started());
        const auto status = client.Wait();
        ASSERT_TRUE(status);
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << *status;
        const std::string output = ReadFile(output_);
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_NE(output.find(c.folder.string()), std::string::npos) << output;
        EXPECT_NE(output.find(c.names), std::string::npos) << output;
        engine::PreferencesStore store(prefs_);
        EXPECT_EQ(store.GetString(core::LocalSaveStorage::SettingsKey), stored);
    }
}

// In a window without a sound device the log has the client's one warning, and nothing that the
// audio libraries would print of their own.
TEST_F(ClientProcessTest, WithoutASoundDeviceTheLogHoldsOnlyTheClientsWarning) {
    sdl_test::XServer& x = sdl_test::XServer::Shared();
    if (!x.available()) {
        GTEST_SKIP() << "No X server for the window: " << x.reason();
    }
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    // This case reads the log alone. Under the leak checker, what the system's X and message-bus
    // libraries keep at exit would be reported into it (the window suites check leaks in process,
    // where those libraries are matched by name).
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string previousSanitizer = sanitizer != nullptr ? sanitizer : "";
    ::setenv("ASAN_OPTIONS", (previousSanitizer + ":detect_leaks=0").c_str(), 1);
    // No game server answers there; the client only tries.
    ClientProcess client({"--seconds", "0.5", "--server", "127.93.0.1", "--prefs", prefs_.string(), "--data",
                          test_support::DataDir()},
                         output_);
    ::unsetenv("SDL_AUDIODRIVER");
    sanitizer != nullptr ? ::setenv("ASAN_OPTIONS", previousSanitizer.c_str(), 1)
                         : ::unsetenv("ASAN_OPTIONS");
    ASSERT_TRUE(client.started());
    const auto status = client.Wait();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    const std::string log = ReadFile(output_);
    if (log.find("No audio device, sounds are not played") == std::string::npos) {
        GTEST_SKIP() << "this machine has a sound device";
    }
    const std::regex entry(R"(^\d\d:\d\d:\d\d\.\d{3} \[[A-Z]+\] .*)");
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(std::regex_match(line, entry)) << "not the client's: " << line;
    }
}

} // namespace
