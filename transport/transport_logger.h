#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>

namespace transport {

// The transport's only way to report: every connection and listener is given one of these when it
// is made. Implementations are called from any transport thread at any time, so they must be
// thread-safe, and they must never call back into the connection that logs.
class ITransportLogger {
public:
    virtual ~ITransportLogger() = default;
    virtual void WriteVerbose(std::string_view message) = 0;
    virtual void WriteError(std::string_view message) = 0;
    virtual void WriteWarning(std::string_view message) = 0;
    virtual void WriteInfo(std::string_view message) = 0;
};

// Drops everything; use the shared instance.
class NullLogger final : public ITransportLogger {
public:
    static NullLogger& Instance();
    void WriteVerbose(std::string_view) override {}
    void WriteError(std::string_view) override {}
    void WriteWarning(std::string_view) override {}
    void WriteInfo(std::string_view) override {}
};

// The four levels, named as they appear in a console line.
enum class TransportLogLevel { Verbose, Error, Warning, Info };

// One console line: "{0} [LEVEL] {1}" with {0} the time stamp and {1} the message, where LEVEL is
// VERBOSE, ERROR, WARN or INFO.
std::string FormatConsoleLine(TransportLogLevel level, std::string_view timeStamp, std::string_view message);

// Writes one line per call to a stream (standard output unless another is given), stamped with the
// local date and time; verbose lines only when `verbose` is set. Lines from different threads never
// interleave.
class ConsoleLogger final : public ITransportLogger {
public:
    explicit ConsoleLogger(bool verbose);
    // `out` must outlive the logger.
    ConsoleLogger(bool verbose, std::ostream& out);

    void WriteVerbose(std::string_view message) override;
    void WriteError(std::string_view message) override;
    void WriteWarning(std::string_view message) override;
    void WriteInfo(std::string_view message) override;

private:
    void WriteLine(TransportLogLevel level, std::string_view message);

    const bool verbose_;
    std::ostream& out_;
    std::mutex mutex_;
};

} // namespace transport
