/*
 * Checks the text of log lines, first from the plain formatter and then from a console logger that
 * writes to a string stream, split back into lines for comparison.
 */
#include "transport/transport_logger.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace transport {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(TransportLoggerTest, ConsoleLineFormat) {
    EXPECT_EQ(FormatConsoleLine(TransportLogLevel::Error, "T", "boom"), "T [ERROR] boom");
    EXPECT_EQ(FormatConsoleLine(TransportLogLevel::Warning, "T", "w"), "T [WARN] w");
    EXPECT_EQ(FormatConsoleLine(TransportLogLevel::Info, "T", "i"), "T [INFO] i");
    EXPECT_EQ(FormatConsoleLine(TransportLogLevel::Verbose, "T", "v"), "T [VERBOSE] v");
}

// Both settings log the same four messages, and the error, warning and info lines are expected
// either way; verbose adds one line at the front.
TEST(TransportLoggerTest, VerboseOnlyWhenAskedFor) {
    for (bool verbose : {false, true}) {
        std::ostringstream out;
        ConsoleLogger logger(verbose, out);
        logger.WriteVerbose("detail");
        logger.WriteError("Socket is no longer able to send");
        logger.WriteWarning("careful");
        logger.WriteInfo("Received 0 bytes");
        const auto lines = Lines(out.str());
        std::vector<std::string> expected;
        if (verbose) {
            expected.push_back("[VERBOSE] detail");
        }
        expected.insert(expected.end(), {"[ERROR] Socket is no longer able to send", "[WARN] careful",
                                         "[INFO] Received 0 bytes"});
        // Has to stop the test on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(lines.size(), expected.size());
        // The time differs from run to run, so the pattern checks its shape and captures the rest
        // for the exact comparison.
        const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.*)$)");
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(lines[i], match, stamp)) << lines[i];
            EXPECT_EQ(match[1].str(), expected[i]);
        }
    }
}

} // namespace
} // namespace transport
