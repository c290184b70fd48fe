// The secure datagram layer next to the plain transport it wraps, on 127.0.0.1 in one process: the
// round trip of a 32 B reliable echo, and the throughput of 1200 B reliable messages (at most 64 in
// flight). The same threaded listener (2 workers) and polled client on both sides; the secure pair
// adds the handshake (not timed), one record per datagram and AES-128-GCM. Each figure is the median
// of 5 alternating runs. One line per figure on stdout:
//   <figure name>: ours <value> <unit>, plain <value> <unit>, ratio <ours/plain>
// where "ours" is the secure layer. Runs are bounded by a deadline, so the program always ends.
#include "secure_transport/dtls_client_connection.h"
#include "secure_transport/dtls_connection_listener.h"
#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/polled_client_connection.h"
#include "transport/threaded_listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The path comes from a macro set at build time, so the program needs the source tree's test
// fixtures when it runs.
const std::string Fixtures = std::string(GAME_SOURCE_DIR) + "/tests/secure_transport/fixtures/";

// One listener with its client, and the counters their handlers update. The handlers keep a raw
// pointer to this object, so it lives on the heap at a fixed address and has to outlive both
// connections. `serverReceived` is atomic because listener workers raise it while the main thread
// reads it; `clientReceived` is guarded by `mutex`.
struct Pair {
    std::shared_ptr<transport::ThreadedUdpConnectionListener> listener;
    std::shared_ptr<transport::PolledUdpClientConnection> client;
    std::atomic<int> serverReceived{0};
    std::mutex mutex;
    std::condition_variable changed;
    int clientReceived = 0;
};

// The writer is borrowed through Get and handed back through Recycle once Send has returned; it
// must not be touched after that.
void Send(transport::TransportConnection& connection, const std::vector<std::uint8_t>& payload,
          transport::SendOption option) {
    transport::MessageWriter* writer = transport::MessageWriter::Get(option);
    writer->Write(std::span<const std::uint8_t>(payload));
    connection.Send(*writer);
    writer->Recycle();
}

// Text that is not a number reads as 0 and is raised to 1, so there is at least one worker.
int Workers() {
    const char* text = std::getenv("SECURE_BENCH_WORKERS");
    return text != nullptr ? std::max(1, std::atoi(text)) : 2;
}

// Builds both ends in a fixed order: certificate and handlers, listener start, then the client,
// which needs the port the listener got. The pair is returned even if the connection failed, so
// callers check the client's state first.
std::unique_ptr<Pair> MakePair(bool secure, bool echo) {
    auto pair = std::make_unique<Pair>();
    // Port 0 lets the system pick a free port, which is read back after Start.
    const asio::ip::udp::endpoint any(asio::ip::make_address("127.0.0.1"), 0);
    if (secure) {
        auto listener = secure_transport::DtlsConnectionListener::Create(Workers(), any,
                                                                         transport::NullLogger::Instance());
        listener->SetCertificate(secure_transport::Certificate::FromPemFile(Fixtures + "server_cert.pem"),
                                 secure_transport::PrivateKey::FromPemFile(Fixtures + "server_key.pem"));
        pair->listener = listener;
    } else {
        pair->listener = transport::ThreadedUdpConnectionListener::Create(Workers(), any,
                                                                          transport::NullLogger::Instance());
    }
    Pair* raw = pair.get();
    pair->listener->AddNewConnectionHandler([raw, echo](const transport::NewConnectionEventArgs& e) {
        // The handler is stored in the connection it answers on. A shared pointer here would make
        // the connection own itself and never be freed.
        std::weak_ptr<transport::UdpConnection> weak = e.Connection;
        e.Connection->AddDataReceivedHandler([raw, echo, weak](transport::DataReceivedEventArgs args) {
            // Counted on arrival, before any echo is sent, and this count is what ThroughputRun
            // uses for its window and its end.
            raw->serverReceived.fetch_add(1);
            if (echo) {
                const auto payload = args.Message->Payload();
                // Send takes a vector, so the payload is copied out; the message is recycled only
                // after its last use.
                const std::vector<std::uint8_t> bytes(payload.begin(), payload.end());
                if (auto connection = weak.lock()) {
                    Send(*connection, bytes, args.Option);
                }
            }
            args.Message->Recycle();
        });
    });
    pair->listener->Start();
    const asio::ip::udp::endpoint server(asio::ip::make_address("127.0.0.1"),
                                         pair->listener->LocalEndPoint().port());
    if (secure) {
        auto client =
            secure_transport::DtlsClientConnection::Create(transport::NullLogger::Instance(), server);
        // The client is given the same certificate file that the listener presents, so the
        // handshake can accept it.
        client->SetValidServerCertificates(
            {secure_transport::Certificate::FromPemFile(Fixtures + "server_cert.pem")});
        pair->client = client;
    } else {
        pair->client =
            transport::PolledUdpClientConnection::Create(transport::NullLogger::Instance(), server);
    }
    pair->client->AddDataReceivedHandler([raw](transport::DataReceivedEventArgs e) {
        e.Message->Recycle();
        {
            // The count changes under the lock so that EchoRun cannot miss it between its check
            // and its wait. Notifying after the block lets the woken thread take the mutex at
            // once.
            std::lock_guard lock(raw->mutex);
            ++raw->clientReceived;
        }
        raw->changed.notify_all();
    });
    pair->client->Connect({}, 5000);
    return pair;
}

// Both ends are shut down while the pair still exists, since their handlers point into it.
void Close(Pair& pair) {
    pair.client->Dispose();
    pair.listener->Dispose();
}

// Median round trip in microseconds, or a negative value on failure.
double EchoRun(bool secure, int echoes) {
    // One echo is in flight at a time, so each sample is a whole round trip without queueing
    // behind other messages. `echoes` must be at least 1 for the median to exist.
    auto pair = MakePair(secure, true);
    if (pair->client->State() != transport::TransportConnectionState::Connected) {
        Close(*pair);
        return -1;
    }
    const std::vector<std::uint8_t> payload(32, 0x42);
    std::vector<double> samples;
    for (int i = 0; i < echoes; ++i) {
        const auto start = Clock::now();
        Send(*pair->client, payload, transport::SendOption::Reliable);
        std::unique_lock lock(pair->mutex);
        // Echo number i is back once the count exceeds i: the first needs a count of 1. Testing
        // the count before waiting also covers a reply that arrived before the lock was taken.
        while (pair->clientReceived <= i) {
            if (pair->changed.wait_for(lock, 100ms) == std::cv_status::timeout) {
                // The client's handler needs this mutex, so it is released around Tick. Otherwise
                // a message delivered during the call could block on it.
                lock.unlock();
                pair->client->Tick();
                lock.lock();
            }
        }
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    Close(*pair);
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Messages per second, or a negative value on failure.
double ThroughputRun(bool secure, int messages) {
    // Sends from this thread and counts arrivals on the server side. The time runs from the first
    // send to the last arrival, without a warm-up.
    auto pair = MakePair(secure, false);
    if (pair->client->State() != transport::TransportConnectionState::Connected) {
        Close(*pair);
        return -1;
    }
    const std::vector<std::uint8_t> payload(1200, 0x17);
    const auto start = Clock::now();
    // Bounds the loop if messages stop arriving; such a run then reports -1 instead of a rate.
    const auto deadline = start + 30s;
    auto lastTick = start;
    int sent = 0;
    while (pair->serverReceived.load() < messages && Clock::now() < deadline) {
        // Keeps at most 64 messages between sender and server. With 164 sent and 100 received the
        // difference is 64, so the loop yields until another one arrives.
        if (sent < messages && sent - pair->serverReceived.load() < 64) {
            Send(*pair->client, payload, transport::SendOption::Reliable);
            ++sent;
        } else {
            std::this_thread::yield();
        }
        // Nothing else in this program drives the client's Tick during the run, so the send loop
        // does so about every 10 ms.
        if (Clock::now() - lastTick > 10ms) {
            pair->client->Tick();
            lastTick = Clock::now();
        }
    }
    // Taken before Close, so the teardown does not count. 10000 messages in 0.5 s give 20000 per
    // second.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool complete = pair->serverReceived.load() >= messages;
    Close(*pair);
    return complete ? messages / seconds : -1;
}

// A failed run is stored as -1 and sorts to the front. With five values the middle one is
// therefore negative only if at least three runs failed.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    // SECURE_BENCH_PROFILE=secure or plain: only that side's throughput, once, for a profiler
    // (SECURE_BENCH_MESSAGES messages, 30000 by default); secure-echo or plain-echo: its round trip.
    if (const char* profile = std::getenv("SECURE_BENCH_PROFILE")) {
        const std::string side = profile;
        // Tests for the prefix, so `secure-echo` also selects the secure side; any text that does
        // not start with `secure` selects the plain one.
        const bool secure = side.rfind("secure", 0) == 0;
        if (side.find("echo") != std::string::npos) {
            std::printf("%s round trip 32 B: %.1f us\n", profile, EchoRun(secure, 2000));
            return 0;
        }
        const char* count = std::getenv("SECURE_BENCH_MESSAGES");
        const int messages = count != nullptr ? std::max(1, std::atoi(count)) : 30000;
        std::printf("%s throughput 1200 B: %.0f msg/s\n", profile, ThroughputRun(secure, messages));
        return 0;
    }
    std::vector<double> echoSecure, echoPlain, rateSecure, ratePlain;
    // All four measurements are taken in each round, so a slow spell of the machine touches both
    // sides instead of one side's whole series.
    for (int run = 0; run < 5; ++run) {
        echoSecure.push_back(EchoRun(true, 500));
        echoPlain.push_back(EchoRun(false, 500));
        rateSecure.push_back(ThroughputRun(true, 10000));
        ratePlain.push_back(ThroughputRun(false, 10000));
    }
    const double es = Median(echoSecure), ep = Median(echoPlain);
    const double rs = Median(rateSecure), rp = Median(ratePlain);
    // Checked before any division, so a failure marker never ends up in a printed ratio.
    if (es < 0 || ep < 0 || rs < 0 || rp < 0) {
        std::fprintf(stderr, "a run did not complete\n");
        return 1;
    }
    // For the round trip a ratio above 1 means the secure layer is slower; for the throughput
    // below, a ratio under 1 does.
    std::printf("secure echo round trip 32 B: ours %.1f us, plain %.1f us, ratio %.2f\n", es, ep, es / ep);
    std::printf("secure throughput 1200 B: ours %.0f msg/s, plain %.0f msg/s, ratio %.2f\n", rs, rp, rs / rp);
    return 0;
}
