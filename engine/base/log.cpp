#include "engine/base/log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::shared_ptr<LogSink>> sinks;
    std::atomic<LogLevel> minimum{LogLevel::Info};
    std::atomic<bool> console{true};
};

LogState& State() {
    static LogState state;
    return state;
}

std::string TimeStamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms));
    return buf;
}

} // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Verbose:
        return "VERBOSE";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARNING";
    case LogLevel::Error:
        return "ERROR";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    auto& state = State();
    if (level < state.minimum.load(std::memory_order_relaxed)) {
        return;
    }
    LogEntry entry{level, std::string(text)};
    std::lock_guard lock(state.mutex);
    if (state.console.load(std::memory_order_relaxed)) {
        std::string line = TimeStamp();
        line += " [";
        line += LogLevelName(level);
        line += "] ";
        line += text;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    for (auto& sink : state.sinks) {
        sink->Write(entry);
    }
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    std::erase(state.sinks, sink);
}

void Log::SetMinimumLevel(LogLevel level) {
    State().minimum = level;
}
LogLevel Log::MinimumLevel() {
    return State().minimum;
}
void Log::SetConsoleEnabled(bool enabled) {
    State().console = enabled;
}

class LogCapture::Sink : public LogSink {
public:
    void Write(const LogEntry& entry) override {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
};

LogCapture::LogCapture()
    : sink_(std::make_shared<Sink>()), previousMinimum_(Log::MinimumLevel()),
      previousConsole_(State().console.load()) {
    Log::SetMinimumLevel(LogLevel::Verbose);
    // Captured runs keep the console quiet unless asked otherwise, so test output stays readable.
    if (std::getenv("GAME_TEST_LOG") == nullptr) {
        Log::SetConsoleEnabled(false);
    }
    Log::AddSink(sink_);
}

LogCapture::~LogCapture() {
    Log::RemoveSink(sink_);
    Log::SetMinimumLevel(previousMinimum_);
    Log::SetConsoleEnabled(previousConsole_);
}

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->entries;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::vector<std::string> out;
    for (auto& e : Entries()) {
        if (e.level == level) {
            out.push_back(e.text);
        }
    }
    return out;
}

bool LogCapture::Contains(std::string_view text) const {
    auto entries = Entries();
    return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& e) { return e.text == text; });
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const {
    auto entries = Entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const LogEntry& e) { return e.level == level && e.text == text; });
}

bool LogCapture::ContainsPart(std::string_view part) const {
    auto entries = Entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const LogEntry& e) { return e.text.find(part) != std::string::npos; });
}

std::size_t LogCapture::Count(LogLevel level) const {
    auto entries = Entries();
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const LogEntry& e) { return e.level == level; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->entries.clear();
}

} // namespace engine
