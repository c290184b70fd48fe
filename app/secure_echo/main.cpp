// secure_echo: a small peer for trying the secure datagram layer from outside.
//
//   secure_echo listen --port P --cert CERT.pem --key KEY.pem [--seconds N]
//   secure_echo connect --server HOST:P --pin CERT.pem [--message TEXT] [--count K]
//
// `listen` runs the DTLS listener on 127.0.0.1:P and echoes every message with its send option;
// `connect` pins the server's certificate, sends TEXT K times as reliable messages (each with its
// number) and prints each echo on its own line, checking that every number comes back once. The
// client's warnings and errors go to standard error. Exit codes: 0 success, 1 failure (the reason on
// standard error), 2 usage.
#include "secure_transport/dtls_client_connection.h"
#include "secure_transport/dtls_connection_listener.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <asio/ip/udp.hpp>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Set by the signal handler and polled by the loop in Listen; nothing resets it.
std::atomic<bool> stopRequested{false};

// Does no more than store to an atomic, since little else is permitted inside a signal handler.
// The orderly end happens in Listen once its loop sees the flag.
void OnSignal(int) {
    stopRequested.store(true);
}

// The most echoes one run asks for.
constexpr int MaxCount = 1'000'000;

// Returns the exit code for a usage error, so a caller can print and leave with one `return
// Usage(...)`.
int Usage(const std::string& problem = {}) {
    if (!problem.empty()) {
        std::cerr << "secure_echo: " << problem << "\n";
    }
    std::cerr << "usage: secure_echo listen --port P --cert CERT.pem --key KEY.pem [--seconds N]\n"
                 "       secure_echo connect --server HOST:P --pin CERT.pem [--message TEXT] [--count K]\n";
    return 2;
}

// --name value pairs after the command, each name one of `known`; the problem otherwise.
std::variant<std::map<std::string, std::string>, std::string>
ParseOptions(int argc, char** argv, const std::set<std::string>& known) {
    std::map<std::string, std::string> options;
    // Starts at 2, past the program name and the command, and steps over a name and its value
    // together.
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        // The prefix test has to come first: substr(2) throws on a name shorter than two
        // characters, and the short circuit keeps such a name away from it.
        if (name.rfind("--", 0) != 0 || !known.count(name.substr(2))) {
            return "unknown option " + name;
        }
        if (i + 1 >= argc) {
            return "option " + name + " needs a value";
        }
        // Stored without the dashes, as in `known`. A name given twice keeps its last value.
        options[name.substr(2)] = argv[i + 1];
    }
    return options;
}

// The whole text must be a number within the two bounds, both included. stol throws on empty text
// and on overflow, which the catch turns into no value.
std::optional<int> ParseNumber(const std::string& text, int minimum, int maximum) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        // `used` is how many characters stol consumed: "12ab" gives 12 with 2 of 4 used and is
        // refused.
        if (used != text.size() || value < minimum || value > maximum) {
            return std::nullopt;
        }
        return static_cast<int>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Sends one message through a writer obtained for the given option. Recycle hands the writer back,
// so it comes last and the writer is not touched afterwards.
void Send(transport::TransportConnection& connection, std::span<const std::uint8_t> payload,
          transport::SendOption option) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    writer->Write(payload);
    connection.Send(*writer);
    writer->Recycle();
}

int Listen(const std::map<std::string, std::string>& options) {
    if (!options.count("port") || !options.count("cert") || !options.count("key")) {
        return Usage();
    }
    // Port 0 is accepted here, unlike in Connect: it asks the system for a free port.
    const auto port = ParseNumber(options.at("port"), 0, 65535);
    std::optional<int> seconds;
    if (options.count("seconds")) {
        seconds = ParseNumber(options.at("seconds"), 0, 1 << 30);
    }
    // A bad --seconds leaves `seconds` empty, just like a missing one, so the option's presence is
    // tested again to keep a typo from meaning "run without limit".
    if (!port || (options.count("seconds") && !seconds)) {
        return Usage();
    }
    // Installed before the listener exists, so a signal during the set-up is remembered and ends
    // the loop at its first test.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    try {
        auto listener = secure_transport::DtlsConnectionListener::Create(
            2,
            asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(*port)),
            transport::NullLogger::Instance());
        // The certificate and its key are in place before Start, thus before the first handshake
        // can arrive.
        listener->SetCertificate(secure_transport::Certificate::FromPemFile(options.at("cert")),
                                 secure_transport::PrivateKey::FromPemFile(options.at("key")));
        listener->AddNewConnectionHandler([](const transport::NewConnectionEventArgs& e) {
            // The connection holds its own handler, so capturing a shared_ptr here would make it
            // keep itself alive. The weak one lets it go.
            std::weak_ptr<transport::UdpConnection> weak = e.Connection;
            e.Connection->AddDataReceivedHandler([weak](transport::DataReceivedEventArgs args) {
                const auto payload = args.Message->Payload();
                // The payload is copied out because the message is recycled before the echo is
                // sent.
                const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
                args.Message->Recycle();
                // A connection that is already gone gets no echo; the bytes are dropped.
                if (auto connection = weak.lock()) {
                    Send(*connection, bytes, args.Option);
                }
            });
        });
        listener->Start();
        // Printed after Start, with the port the listener reports rather than the one asked for.
        // endl flushes, so a program reading through a pipe gets the line at once.
        std::cout << "listening 127.0.0.1:" << listener->LocalEndPoint().port() << std::endl;
        // Without --seconds this is simply now, and the loop below does not look at it. With
        // --seconds 0 the loop ends at once.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds.value_or(0));
        while (!stopRequested.load() && (!seconds || std::chrono::steady_clock::now() < until)) {
            // Bounds how late a signal or the time limit is noticed to about 20 ms.
            std::this_thread::sleep_for(20ms);
        }
        listener->Dispose();
    } catch (const std::exception& error) {
        std::cerr << "secure_echo: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

// The client's warnings and errors, written to standard error as they come (a line repeated at
// once is counted, not printed again), and what a failed handshake needs to explain itself.
class ClientLog final : public transport::ITransportLogger {
public:
    void WriteVerbose(std::string_view) override {}
    void WriteInfo(std::string_view) override {}
    void WriteWarning(std::string_view message) override { Write("warning", message); }
    void WriteError(std::string_view message) override { Write("error", message); }

    // Searches everything recorded so far, including the level in front of each message.
    bool Saw(std::string_view text) const {
        std::lock_guard lock(mutex_);
        return seen_.find(std::string(text)) != std::string::npos;
    }
    bool SawAnything() const {
        std::lock_guard lock(mutex_);
        return !seen_.empty();
    }
    // Prints a pending repeat count. Called before the program's own last words, so that the count
    // stands directly below the line it belongs to.
    void Flush() {
        std::lock_guard lock(mutex_);
        FlushRepeats();
    }

private:
    // The same warning three times in a row prints once and leaves `repeats_` at 2; the next
    // different line, or Flush, then prints "(the line above 2 more times)".
    void Write(const char* level, std::string_view message) {
        std::lock_guard lock(mutex_);
        std::string line = std::string(level) + ": " + std::string(message);
        if (line == last_) {
            ++repeats_;
            return;
        }
        FlushRepeats();
        std::cerr << "secure_echo: client " << line << "\n";
        // Tested before appending, so the record stops growing soon after 64 KiB. Later lines are
        // still printed, but Saw does not find them.
        if (seen_.size() < 65536) {
            seen_ += line + "\n";
        }
        last_ = std::move(line);
    }
    // Takes no lock itself: the callers already hold `mutex_`, which cannot be locked twice by one
    // thread.
    void FlushRepeats() {
        if (repeats_ > 0) {
            std::cerr << "secure_echo: (the line above " << repeats_ << " more times)\n";
            repeats_ = 0;
        }
    }

    // Guards the three fields below, as log lines may come from the network thread while the main
    // thread asks Saw or flushes.
    mutable std::mutex mutex_;
    std::string last_;
    int repeats_ = 0;
    std::string seen_;
};

// Whether the server answers a hello of the plain transport: the secure handshake went unanswered,
// and this tells a server of the wrong kind from none at all. The probe's session is ended at once.
bool AnswersPlainTransport(const asio::ip::udp::endpoint& server) {
    try {
        asio::io_context context;
        asio::ip::udp::socket socket(context, asio::ip::udp::v4());
        const std::vector<std::uint8_t> hello{0x08, 0x00, 0x01, 0x00};
        socket.send_to(asio::buffer(hello), server);
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (std::chrono::steady_clock::now() < until) {
            pollfd readable{socket.native_handle(), POLLIN, 0};
            // Waits at most 100 ms, so the one-second limit is looked at again about every tenth
            // of a second. A timeout and a poll error both just go round again.
            if (::poll(&readable, 1, 100) <= 0) {
                continue;
            }
            std::vector<std::uint8_t> answer(2048);
            std::error_code error;
            const std::size_t n = socket.receive(asio::buffer(answer), 0, error);
            // The length test keeps a shorter datagram from matching on the zeros the buffer was
            // filled with. Other answers are ignored and the wait goes on.
            if (!error && n >= 3 && answer[0] == 0x0A && answer[1] == 0x00 && answer[2] == 0x01) {
                const std::vector<std::uint8_t> goodbye{0x09};
                // Reports into `error` instead of throwing, so a failed goodbye does not turn the
                // positive result into false.
                socket.send_to(asio::buffer(goodbye), server, 0, error);
                return true;
            }
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Why the handshake ended, in the words a user can act on.
std::string HandshakeFailure(const ClientLog& log, const asio::ip::udp::endpoint& server,
                             const std::string& reason) {
    const std::string where = server.address().to_string() + ":" + std::to_string(server.port());
    // The most specific cause goes first: a refused certificate has also left a log line, so the
    // broader test below would hide it.
    if (log.Saw("Certificate not authentic")) {
        return "the server at " + where + " presented a certificate other than the pinned one (" + reason +
               ")";
    }
    if (log.SawAnything()) {
        return "the server at " + where + " answered, but not with a handshake this client accepts (" +
               reason + ")";
    }
    // Comes last because it sends a datagram of its own and may wait about a second; it is reached
    // only when the client logged no warning or error.
    if (AnswersPlainTransport(server)) {
        return "the server at " + where + " speaks the plain transport, not the secure layer (" + reason +
               ")";
    }
    return "no answer from " + where + " (" + reason + ")";
}

// The payload of echo number `sequence`: its number (4 bytes, little-endian), then the text.
std::vector<std::uint8_t> Numbered(std::uint32_t sequence, const std::string& text) {
    // Number 258 becomes the bytes 2, 1, 0, 0. The data handler in Connect puts them together
    // again in the same order.
    std::vector<std::uint8_t> payload{
        static_cast<std::uint8_t>(sequence), static_cast<std::uint8_t>(sequence >> 8),
        static_cast<std::uint8_t>(sequence >> 16), static_cast<std::uint8_t>(sequence >> 24)};
    payload.insert(payload.end(), text.begin(), text.end());
    return payload;
}

int Connect(const std::map<std::string, std::string>& options) {
    if (!options.count("server") || !options.count("pin")) {
        return Usage("connect needs --server and --pin");
    }
    const std::string server = options.at("server");
    // Splits at the last colon, so "::1:9000" gives the host "::1", which the IPv6 test below can
    // then name in its message.
    const auto colon = server.rfind(':');
    if (colon == std::string::npos) {
        return Usage("--server must be HOST:PORT");
    }
    const std::string host = server.substr(0, colon);
    std::error_code notAnAddress;
    // Brackets are removed for this test only: "[::1]" is tried as "::1". A host name is no
    // address, sets `notAnAddress` and goes on to the resolver.
    const auto literal = asio::ip::make_address(
        host.size() > 2 && host.front() == '[' && host.back() == ']' ? host.substr(1, host.size() - 2) : host,
        notAnAddress);
    // The search for a colon also catches malformed IPv6 text that make_address rejects.
    if ((!notAnAddress && literal.is_v6()) || host.find(':') != std::string::npos) {
        std::cerr << "secure_echo: " << host
                  << " is an IPv6 address; the secure layer here speaks IPv4 only\n";
        return 1;
    }
    const auto port = ParseNumber(server.substr(colon + 1), 1, 65535);
    if (!port) {
        return Usage("--server must be HOST:PORT");
    }
    int count = 1;
    if (options.count("count")) {
        const auto parsed = ParseNumber(options.at("count"), 1, MaxCount);
        if (!parsed) {
            return Usage("--count must be a number from 1 to " + std::to_string(MaxCount));
        }
        count = *parsed;
    }
    // An empty text works too: each payload is then just the four bytes of its number, and each
    // echo prints an empty line.
    const std::string message = options.count("message") ? options.at("message") : "hello";
    ClientLog log;
    try {
        asio::io_context context;
        asio::ip::udp::resolver resolver(context);
        std::error_code unresolved;
        const auto results =
            resolver.resolve(asio::ip::udp::v4(), host, server.substr(colon + 1), unresolved);
        if (unresolved || results.empty()) {
            std::cerr << "secure_echo: cannot resolve " << host
                      << (unresolved ? ": " + unresolved.message() : std::string()) << "\n";
            return 1;
        }
        // The first address found is the one used; further results are not tried.
        const asio::ip::udp::endpoint endPoint = results.begin()->endpoint();
        // Guards `echoed`, `fresh`, `fault`, `received` and `ended`, which the client's handlers
        // write and the loop below reads.
        std::mutex mutex;
        // Echoes by number as they come; what has not been printed yet waits in `fresh`.
        std::vector<std::uint8_t> echoed(static_cast<std::size_t>(count), 0);
        std::vector<std::string> fresh;
        // The first thing found wrong with an echo. The handler assigns through value_or, so later
        // faults do not replace it.
        std::optional<std::string> fault;
        int received = 0;
        // Empty while no disconnect was reported, then its reason.
        std::optional<std::string> ended;
        // A network thread of our own, joined before the program ends (and before the state its
        // handlers write goes), so that nothing it holds outlives main.
        auto thread = transport::NetworkThread::Create();
        struct Join {
            std::shared_ptr<transport::NetworkThread> thread;
            ~Join() { thread->Shutdown(); }
        } join{thread};
        // Declared after `join` and so destroyed before it: on each way out of this block the
        // client goes first, then its thread is shut down, then the state above.
        auto client = secure_transport::DtlsClientConnection::Create(log, endPoint, transport::IPMode::IPv4,
                                                                     {}, thread);
        // The pin has to be set before ConnectAsync, so that the handshake has something to
        // compare the server's certificate with.
        client->SetValidServerCertificates({secure_transport::Certificate::FromPemFile(options.at("pin"))});

        client->AddDataReceivedHandler([&](transport::DataReceivedEventArgs e) {
            const auto payload = e.Message->Payload();
            std::lock_guard lock(mutex);
            if (payload.size() < 4) {
                fault = fault.value_or("an echo without its number");
            } else {
                // Bytes 2, 1, 0, 0 give 258. The last byte is widened to unsigned before its
                // shift, so a value of 128 or more does not land in the sign bit of an int.
                const std::uint32_t sequence = payload[0] | payload[1] << 8 | payload[2] << 16 |
                                               static_cast<std::uint32_t>(payload[3]) << 24;
                const std::string text(payload.begin() + 4, payload.end());
                // Has to precede the lookup below, since the number comes from the network and
                // indexes `echoed`.
                if (sequence >= echoed.size()) {
                    fault = fault.value_or("an echo of message " + std::to_string(sequence) + ", never sent");
                } else if (echoed[sequence]++ != 0) {
                    fault = fault.value_or("message " + std::to_string(sequence) + " was echoed twice");
                } else if (text != message) {
                    fault = fault.value_or("the echo of message " + std::to_string(sequence) +
                                           " differs from what was sent");
                } else {
                    // Counts only the first, correct echo of a number, so reaching `count` means
                    // that each number came back once.
                    ++received;
                    fresh.push_back(text);
                }
            }
            e.Message->Recycle();
        });
        client->AddDisconnectedHandler(
            [&](transport::TransportConnection*, const transport::DisconnectedEventArgs& e) {
                std::lock_guard lock(mutex);
                // An empty reason gets a word of its own, so the final message does not end in
                // nothing.
                ended = e.Reason.empty() ? std::string("disconnected") : e.Reason;
            });
        client->ConnectAsync({});

        bool sent = false;
        auto lastProgress = std::chrono::steady_clock::now();
        // Ends a failed run: pending repeats first, then the reason, then the client is disposed.
        // Its result, 1, is the exit code.
        const auto fail = [&](const std::string& reason) {
            log.Flush();
            std::cerr << "secure_echo: " << reason << "\n";
            client->Dispose();
            return 1;
        };
        for (;;) {
            // Called in every pass, about each 10 ms, for as long as the run lasts.
            client->Tick();
            std::vector<std::string> lines;
            std::optional<std::string> failure;
            std::optional<std::string> wrong;
            int done = 0;
            {
                // Takes a snapshot and empties `fresh` in one step; the printing follows outside
                // the lock, so slow output does not hold up the handlers.
                std::lock_guard lock(mutex);
                lines.swap(fresh);
                failure = ended;
                wrong = fault;
                done = received;
            }
            for (const auto& line : lines) {
                std::cout << line << "\n";
            }
            if (!lines.empty()) {
                std::cout.flush();
                lastProgress = std::chrono::steady_clock::now();
            }
            // The order of these three tests matters. A fault outweighs a full count, so a
            // duplicate seen together with the last echo still fails the run; a full count
            // outweighs a disconnect, so a server that closes right after the last echo does not
            // spoil a success.
            if (wrong) {
                return fail(*wrong);
            }
            if (done >= count) {
                log.Flush();
                client->Disconnect("done");
                return 0;
            }
            if (failure) {
                // Before the sending, a disconnect means the handshake failed and the cause is
                // worked out; after it, the reason is given as it is.
                return fail(sent ? *failure
                                 : "handshake failed: " + HandshakeFailure(log, endPoint, *failure));
            }
            // `sent` limits this to one pass, as the state stays Connected in later ones.
            if (!sent && client->State() == transport::TransportConnectionState::Connected) {
                for (int i = 0; i < count; ++i) {
                    Send(*client, Numbered(static_cast<std::uint32_t>(i), message),
                         transport::SendOption::Reliable);
                }
                sent = true;
                // Starts the 10 s wait at the sending, so the time the handshake took is not
                // counted.
                lastProgress = std::chrono::steady_clock::now();
            }
            // Measures the silence since the last printed echo, not the whole run: a large --count
            // may take far longer as long as echoes keep coming.
            if (sent && std::chrono::steady_clock::now() - lastProgress > 10s) {
                std::lock_guard lock(mutex);
                // Finds the lowest number without an echo. With a count of 5 and echoes of 0, 1
                // and 3, the message says 2 missing, the first 2.
                const auto missing = std::find(echoed.begin(), echoed.end(), 0);
                return fail("no echo for 10 s: " + std::to_string(count - received) + " missing, the first " +
                            std::to_string(missing - echoed.begin()));
            }
            std::this_thread::sleep_for(10ms);
        }
    } catch (const std::exception& error) {
        log.Flush();
        std::cerr << "secure_echo: " << error.what() << "\n";
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string command = argv[1];
    // Refused before the options are parsed, because the set of known names depends on the
    // command.
    if (command != "listen" && command != "connect") {
        return Usage("unknown command " + command);
    }
    // Each command accepts only its own names, so `listen --pin X` is reported as an unknown
    // option rather than ignored.
    const auto parsed =
        ParseOptions(argc, argv,
                     command == "listen" ? std::set<std::string>{"port", "cert", "key", "seconds"}
                                         : std::set<std::string>{"server", "pin", "message", "count"});
    if (const auto* problem = std::get_if<std::string>(&parsed)) {
        return Usage(*problem);
    }
    // The string alternative has returned above, so this get finds the map.
    const auto& options = std::get<std::map<std::string, std::string>>(parsed);
    return command == "listen" ? Listen(options) : Connect(options);
}
