#pragma once

#include "bench/pair_driver.h"
#include "bench/udp_relay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// The path between client and server: direct loopback, or through a lossy relay.
struct PathSettings {
    double lossRate = 0.0;
    std::uint32_t seed = 1;
};

struct ThroughputSettings {
    std::size_t payloadSize = 64;
    std::uint32_t warmupMessages = 0;
    std::uint32_t timedMessages = 0;
    std::chrono::milliseconds deadline{15000};
};

struct ThroughputResult {
    bool connected = false;
    bool complete = false;
    double messagesPerSecond = 0.0;
    double seconds = 0.0;
    std::uint64_t delivered = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t reordered = 0;
    // How far behind the newest message the stalest duplicate was (in messages).
    std::int64_t duplicateLag = 0;
    std::uint64_t malformed = 0;
    std::uint64_t relayDropped = 0;
    std::string diagnostics;
};

struct EchoSettings {
    std::size_t payloadSize = 32;
    std::uint32_t warmupEchoes = 0;
    std::uint32_t timedEchoes = 0;
    std::chrono::microseconds interval{1000};
    std::chrono::milliseconds deadline{15000};
};

struct EchoResult {
    bool connected = false;
    bool complete = false;
    double medianUs = 0.0;
    double p99Us = 0.0;
    std::size_t samples = 0;
    std::uint64_t duplicates = 0;
    std::uint64_t relayDropped = 0;
    std::string diagnostics;
};

// Every payload carries its sequence number (little-endian) in its first 4 bytes and a pattern
// derived from it after that, so that a receiver can tell a corrupted or foreign message.
inline void FillPayload(std::vector<std::uint8_t>& payload, std::uint32_t seq) {
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(seq * 31u + i);
    }
    for (std::size_t i = 0; i < 4 && i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(seq >> (8 * i));
    }
}

// The sequence number of a payload made by FillPayload, or -1 when it is not one of ours.
inline std::int64_t PayloadSeq(const std::uint8_t* data, std::size_t size, std::size_t expectedSize) {
    if (size != expectedSize || size < 4) {
        return -1;
    }
    std::uint32_t seq = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        seq |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    for (std::size_t i = 4; i < size; ++i) {
        if (data[i] != static_cast<std::uint8_t>(seq * 31u + i)) {
            return -1;
        }
    }
    return seq;
}

inline std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now().time_since_epoch()).count();
}

namespace detail {

// Starts the server, puts the relay in front of it when the path is lossy, and connects the client.
inline bool OpenPair(PairDriver& driver, ServerMode mode, const PathSettings& path,
                     std::unique_ptr<UdpRelay>& relay) {
    std::uint16_t port = driver.StartServer(mode);
    if (path.lossRate > 0.0) {
        relay = std::make_unique<UdpRelay>(port, path.lossRate, path.seed);
        port = relay->ClientFacingPort();
    }
    return driver.Connect(port, std::chrono::milliseconds(3000));
}

inline std::uint64_t RelayDropped(const std::unique_ptr<UdpRelay>& relay) {
    if (!relay) {
        return 0;
    }
    return relay->ToServer().dropped.load() + relay->ToClient().dropped.load();
}

// Waits, letting the client make progress, until `done` holds or the deadline passes.
template <typename Done> bool PollUntil(PairDriver& driver, BenchClock::time_point deadline, Done done) {
    while (!done()) {
        if (BenchClock::now() >= deadline || !driver.Connected()) {
            return false;
        }
        driver.Poll(std::chrono::microseconds(1000));
    }
    return true;
}

} // namespace detail

// Reliable messages from the client to the server as fast as the client can hand them over and the
// library lets them go. A warm-up batch runs first and is waited for; the figure is the timed batch,
// from its first send to the arrival of its last message at the server.
inline ThroughputResult RunThroughput(PairDriver& driver, const ThroughputSettings& settings,
                                      const PathSettings& path) {
    const std::uint32_t total = settings.warmupMessages + settings.timedMessages;
    std::unique_ptr<std::atomic<std::uint8_t>[]> seen(new std::atomic<std::uint8_t>[total]);
    for (std::uint32_t i = 0; i < total; ++i) {
        seen[i].store(0);
    }
    std::atomic<std::uint64_t> delivered{0}, duplicates{0}, reordered{0}, malformed{0};
    std::atomic<std::int64_t> highest{-1}, lastArrivalNs{0}, duplicateLag{0};

    driver.onServerReceive = [&](const std::uint8_t* data, std::size_t size) {
        std::int64_t seq = PayloadSeq(data, size, settings.payloadSize);
        if (seq < 0 || seq >= total) {
            malformed.fetch_add(1);
            return;
        }
        if (seen[seq].exchange(1) != 0) {
            duplicates.fetch_add(1);
            const std::int64_t lag = highest.load() - seq;
            for (std::int64_t old = duplicateLag.load();
                 lag > old && !duplicateLag.compare_exchange_weak(old, lag);) {
            }
            return;
        }
        if (seq < highest.load()) {
            reordered.fetch_add(1);
        } else {
            highest.store(seq);
        }
        lastArrivalNs.store(NowNs());
        delivered.fetch_add(1);
    };

    ThroughputResult result;
    std::unique_ptr<UdpRelay> relay;
    const auto deadline = BenchClock::now() + settings.deadline;
    result.connected = detail::OpenPair(driver, ServerMode::Count, path, relay);
    if (result.connected) {
        std::vector<std::uint8_t> payload(settings.payloadSize);
        auto sendRange = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t seq = from; seq < to; ++seq) {
                FillPayload(payload, seq);
                while (!driver.TrySend(payload.data(), payload.size())) {
                    if (BenchClock::now() >= deadline || !driver.Connected()) {
                        return;
                    }
                    driver.Poll(std::chrono::microseconds(100));
                }
                // Libraries serviced by the caller's thread need a turn now and then to read
                // acknowledgements and free their window, as a game loop would give them.
                if ((seq & 31u) == 31u) {
                    driver.Poll(std::chrono::microseconds(0));
                }
            }
            driver.Flush();
        };

        sendRange(0, settings.warmupMessages);
        const bool warm =
            detail::PollUntil(driver, deadline, [&] { return delivered.load() >= settings.warmupMessages; });
        if (warm) {
            const std::int64_t startNs = NowNs();
            sendRange(settings.warmupMessages, total);
            result.complete = detail::PollUntil(driver, deadline, [&] { return delivered.load() >= total; });
            const std::uint64_t timedDelivered = delivered.load() - settings.warmupMessages;
            const std::int64_t endNs = result.complete ? lastArrivalNs.load() : NowNs();
            result.seconds = static_cast<double>(endNs - startNs) / 1e9;
            if (result.seconds > 0) {
                result.messagesPerSecond = static_cast<double>(timedDelivered) / result.seconds;
            }
        }
    }
    result.relayDropped = detail::RelayDropped(relay);
    result.diagnostics = driver.Diagnostics();
    driver.Stop();
    relay.reset();
    result.delivered = delivered.load();
    result.duplicates = duplicates.load();
    result.reordered = reordered.load();
    result.duplicateLag = duplicateLag.load();
    result.malformed = malformed.load();
    return result;
}

// Round trips of small reliable messages that the server echoes back reliably. Echoes are started at
// a fixed pace (as a game sends its requests) rather than one after the other, so that a lost datagram
// costs its own resend delay plus whatever it holds up, but never stalls the whole run. The first
// `warmupEchoes` are not counted.
inline EchoResult RunEcho(PairDriver& driver, const EchoSettings& settings, const PathSettings& path) {
    const std::uint32_t total = settings.warmupEchoes + settings.timedEchoes;
    std::unique_ptr<std::atomic<std::int64_t>[]> sentNs(new std::atomic<std::int64_t>[total]);
    std::unique_ptr<std::atomic<std::int64_t>[]> rttNs(new std::atomic<std::int64_t>[total]);
    for (std::uint32_t i = 0; i < total; ++i) {
        sentNs[i].store(0);
        rttNs[i].store(-1);
    }
    std::atomic<std::uint64_t> received{0}, duplicates{0};

    driver.onServerReceive = nullptr;
    driver.onClientReceive = [&](const std::uint8_t* data, std::size_t size) {
        const std::int64_t now = NowNs();
        std::int64_t seq = PayloadSeq(data, size, settings.payloadSize);
        if (seq < 0 || seq >= total) {
            return;
        }
        std::int64_t expected = -1;
        if (!rttNs[seq].compare_exchange_strong(expected, now - sentNs[seq].load())) {
            duplicates.fetch_add(1);
            return;
        }
        received.fetch_add(1);
    };

    EchoResult result;
    std::unique_ptr<UdpRelay> relay;
    const auto deadline = BenchClock::now() + settings.deadline;
    result.connected = detail::OpenPair(driver, ServerMode::Echo, path, relay);
    if (result.connected) {
        std::vector<std::uint8_t> payload(settings.payloadSize);
        auto next = BenchClock::now();
        bool stopped = false;
        for (std::uint32_t seq = 0; seq < total && !stopped; ++seq) {
            for (auto now = BenchClock::now(); now < next; now = BenchClock::now()) {
                driver.Poll(std::min(std::chrono::duration_cast<std::chrono::microseconds>(next - now),
                                     std::chrono::microseconds(1000)));
            }
            FillPayload(payload, seq);
            // Stamped before the send: a library with its own network thread may deliver the echo
            // before the send call returns.
            sentNs[seq].store(NowNs());
            while (!driver.TrySend(payload.data(), payload.size())) {
                if (BenchClock::now() >= deadline || !driver.Connected()) {
                    stopped = true;
                    break;
                }
                driver.Poll(std::chrono::microseconds(100));
            }
            driver.Flush();
            next += settings.interval;
        }
        result.complete =
            !stopped && detail::PollUntil(driver, deadline, [&] { return received.load() >= total; });
    }
    result.relayDropped = detail::RelayDropped(relay);
    result.diagnostics = driver.Diagnostics();
    driver.Stop();
    relay.reset();

    std::vector<std::int64_t> samples;
    samples.reserve(settings.timedEchoes);
    for (std::uint32_t seq = settings.warmupEchoes; seq < total; ++seq) {
        if (std::int64_t rtt = rttNs[seq].load(); rtt >= 0) {
            samples.push_back(rtt);
        }
    }
    std::sort(samples.begin(), samples.end());
    result.samples = samples.size();
    result.duplicates = duplicates.load();
    if (!samples.empty()) {
        auto at = [&](double q) {
            auto index = static_cast<std::size_t>(std::ceil(q * static_cast<double>(samples.size()))) - 1;
            return static_cast<double>(samples[std::min(index, samples.size() - 1)]) / 1e3;
        };
        result.medianUs = at(0.5);
        result.p99Us = at(0.99);
    }
    return result;
}

} // namespace bench
