/*
 * Feeds argument lists to app::ParseOptions and checks either the options it returns or its
 * refusal and message. The cases stand in tables, so a new one is usually one more row. The last
 * test instead runs the built client through a shell and reads its exit status, which shows that a
 * refusal also ends the real program.
 */
#include "app/options.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(OptionsTest, WindowFullscreenAndHeadlessParse) {
    struct Case {
        Args args;
        int width;
        int height;
        bool fullscreen;
        bool headless;
    };
    // The window size falls back to 1280x720 when no --window is given, and --fullscreen leaves it
    // as it is. The bounds themselves, 320x240 and 16384x16384, are accepted; kMalformed holds the
    // values one step outside them.
    const Case cases[] = {
        {{}, 1280, 720, false, false},
        {{"--window", "800x600"}, 800, 600, false, false},
        {{"--window", "320x240"}, 320, 240, false, false},         // the smallest window
        {{"--window", "16384x16384"}, 16384, 16384, false, false}, // the largest
        {{"--fullscreen"}, 1280, 720, true, false},
        {{"--headless", "--window", "1024x768", "--fullscreen"}, 1024, 768, true, true},
        {{"--window", "800x600", "--window", "640x480"}, 640, 480, false, false}, // the last one holds
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = app::ParseOptions(c.args, error);
        const std::string what = ::testing::PrintToString(c.args);
        // Fatal, because the lines below read through options, which is empty after a refusal.
        ASSERT_TRUE(options) << what << ": " << error;
        EXPECT_EQ(options->windowWidth, c.width) << what;
        EXPECT_EQ(options->windowHeight, c.height) << what;
        EXPECT_EQ(options->fullscreen, c.fullscreen) << what;
        EXPECT_EQ(options->headless, c.headless) << what;
        EXPECT_TRUE(error.empty()) << what;
    }
}

// Every malformed window size is refused with a message naming the option; the program turns any
// refusal into its usage text and exit status 2.
const Args kMalformed[] = {
    {"--window"},
    {"--window", ""},
    {"--window", "800"},
    {"--window", "800x"},
    {"--window", "x600"},
    {"--window", "800X600"},
    {"--window", "800x600x"},
    {"--window", " 800x600"},
    {"--window", "800 x600"},
    {"--window", "+800x600"},
    {"--window", "-800x600"},
    {"--window", "319x240"},
    {"--window", "320x239"},
    {"--window", "16385x600"},
    {"--window", "800x16385"},
    {"--window", "99999999999x600"},
    {"--window", "1e3x600"},
    {"--window", "0x0"},
};

TEST(OptionsTest, MalformedWindowSizesAreRefused) {
    for (const Args& args : kMalformed) {
        std::string error;
        EXPECT_FALSE(app::ParseOptions(args, error)) << ::testing::PrintToString(args);
        EXPECT_NE(error.find("--window"), std::string::npos)
            << ::testing::PrintToString(args) << ": " << error;
    }
    // 7 and 9 lie below the smallest size, so they can't be mistaken for a parsed result. The text
    // 100x100 is well formed and is refused for its range alone, after the point where its numbers
    // could be read.
    int width = 7;
    int height = 9;
    EXPECT_FALSE(app::ParseWindowSize("100x100", width, height));
    EXPECT_EQ(width, 7) << "a refused size leaves the outputs as they were";
    EXPECT_EQ(height, 9);
}

TEST(OptionsTest, CaptureTakesAMapOneToThreeAndAFlyOrWalkMode) {
    struct Case {
        Args args;
        // 0 stands for a run without --capture, so a refusal needs a value of its own.
        int map; // -1: refused
        bool walk;
    };
    const Case cases[] = {
        {{}, 0, false},
        {{"--capture", "1"}, 1, false},
        {{"--capture", "3", "--capture-mode", "walk"}, 3, true},
        {{"--capture-mode", "fly", "--capture", "2"}, 2, false},
        {{"--capture"}, -1, false},
        {{"--capture", "0"}, -1, false},
        {{"--capture", "4"}, -1, false},
        {{"--capture", "01"}, -1, false},
        {{"--capture", "Map1"}, -1, false},
        {{"--capture", "1", "--capture-mode", "run"}, -1, false},
        {{"--capture", "1", "--capture-mode"}, -1, false},
        {{"--capture-mode", "walk"}, -1, false}, // a mode without a map
    };
    for (const Case& c : cases) {
        const std::string what = ::testing::PrintToString(c.args);
        std::string error;
        const auto options = app::ParseOptions(c.args, error);
        if (c.map < 0) {
            EXPECT_FALSE(options) << what;
            // This also matches a message that names --capture-mode, since that contains the same
            // text.
            EXPECT_NE(error.find("--capture"), std::string::npos) << what << ": " << error;
            continue;
        }
        ASSERT_TRUE(options) << what << ": " << error;
        EXPECT_EQ(options->captureMap, c.map) << what;
        EXPECT_EQ(options->captureWalk, c.walk) << what;
    }
    EXPECT_NE(std::string(app::Usage()).find("[--capture MAP] [--capture-mode fly|walk]"), std::string::npos);
}

// Runs the built client; should a bad line pass, it runs headless for a moment on a private store.
int RunClient(const std::string& arguments) {
    // The arguments under test come last, after valid defaults: \"--seconds -1\" follows
    // \"--seconds 0.2\" and must still be refused. The shell takes the redirections out, so a
    // trailing --window reaches the client with no value.
    const std::string command =
        std::string(CLIENT_PROGRAM) + " --headless --seconds 0.2 --server 127.0.0.1 --prefs '" +
        test_support::PrivateTempPath("options_test_prefs").string() + "' " + arguments + " >/dev/null 2>&1";
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512
    // and is unpacked here. A client ended by a signal gives -1, which matches neither expected
    // value.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OptionsTest, BadCommandLinesExitWithStatusTwoBeforeStarting) {
    // Quoted so that the shell hands over each value as it stands (an empty one included).
    for (const char* arguments :
         {"--window 100x100", "--window 800x", "--window ''", "--window", "--window 20000x600 --headless",
          "--seconds -1", "--bogus", "--capture 4", "--capture 1 --capture-mode swim"}) {
        EXPECT_EQ(RunClient(arguments), 2) << arguments;
    }
    // The accepted lines show that status 2 comes from the bad arguments and not from the way
    // RunClient starts the client.
    EXPECT_EQ(RunClient("--help"), 0);
    EXPECT_EQ(RunClient("--capture 2 --capture-mode walk"), 0) << "a map flown alone, no server needed";
}

} // namespace
