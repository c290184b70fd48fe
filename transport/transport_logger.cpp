/*
 * Turns log calls into stamped text lines on a stream, or drops them. The four public writers
 * differ in their level alone and meet in WriteLine, which builds the whole line first and takes
 * the mutex just for the output. The verbose switch is tested before any formatting, so a muted
 * call costs one branch.
 */
#include "transport/transport_logger.h"

#include <ctime>
#include <iostream>

namespace transport {
namespace {

std::string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills a local buffer; plain localtime would share one static result between the logging
    // threads.
    localtime_r(&now, &local);
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(text, n);
}

std::string_view LevelName(TransportLogLevel level) {
    switch (level) {
    case TransportLogLevel::Verbose:
        return "VERBOSE";
    case TransportLogLevel::Error:
        return "ERROR";
    case TransportLogLevel::Warning:
        return "WARN";
    case TransportLogLevel::Info:
        return "INFO";
    }
    // Reached just by a value outside the enum, which a cast can produce.
    return "INFO";
}

} // namespace

NullLogger& NullLogger::Instance() {
    static NullLogger instance;
    return instance;
}

std::string FormatConsoleLine(TransportLogLevel level, std::string_view timeStamp, std::string_view message) {
    std::string line;
    const std::string_view name = LevelName(level);
    // The 4 counts the two brackets and two spaces: a 19-character stamp, WARN and a 10-character
    // message make 37.
    line.reserve(timeStamp.size() + name.size() + message.size() + 4);
    line.append(timeStamp).append(" [").append(name).append("] ").append(message);
    return line;
}

ConsoleLogger::ConsoleLogger(bool verbose) : ConsoleLogger(verbose, std::cout) {}

ConsoleLogger::ConsoleLogger(bool verbose, std::ostream& out) : verbose_(verbose), out_(out) {}

void ConsoleLogger::WriteVerbose(std::string_view message) {
    if (verbose_) {
        WriteLine(TransportLogLevel::Verbose, message);
    }
}
void ConsoleLogger::WriteError(std::string_view message) {
    WriteLine(TransportLogLevel::Error, message);
}
void ConsoleLogger::WriteWarning(std::string_view message) {
    WriteLine(TransportLogLevel::Warning, message);
}
void ConsoleLogger::WriteInfo(std::string_view message) {
    WriteLine(TransportLogLevel::Info, message);
}

void ConsoleLogger::WriteLine(TransportLogLevel level, std::string_view message) {
    const std::string line = FormatConsoleLine(level, LocalTimeStamp(), message);
    std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

} // namespace transport
