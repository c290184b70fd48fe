#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel : std::uint8_t { Verbose = 0, Info = 1, Warning = 2, Error = 3 };

std::string_view LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string text;
};

// Receives every entry at or above the log's minimum level. Sinks may be called from any thread.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogEntry& entry) = 0;
};

// The process-wide log. Thread-safe; entries reach the sinks in the order they were written.
class Log {
public:
    static void Write(LogLevel level, std::string_view text);
    static void Verbose(std::string_view text) { Write(LogLevel::Verbose, text); }
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);

    // Entries below this level are dropped before they reach any sink (default Info).
    static void SetMinimumLevel(LogLevel level);
    static LogLevel MinimumLevel();

    // The console sink writes "<time> [LEVEL] text" to standard error; on by default.
    static void SetConsoleEnabled(bool enabled);
};

// Collects entries for tests while it lives; captures every level, verbose included.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Texts(LogLevel level) const;
    // True when some entry's text equals `text` exactly (any level, or the given one).
    bool Contains(std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const;
    // True when some entry's text contains `part`.
    bool ContainsPart(std::string_view part) const;
    std::size_t Count(LogLevel level) const;
    void Clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
    LogLevel previousMinimum_;
    bool previousConsole_;
};

} // namespace engine
