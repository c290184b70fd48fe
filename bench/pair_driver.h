#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bench {

using BenchClock = std::chrono::steady_clock;

// What the server of a pair does with each reliable message it gets from the client.
enum class ServerMode {
    Count, // hand it to the server hook only
    Echo,  // hand it to the server hook, then send the same bytes back reliably
};

// One client and one server of one library, both in this process on 127.0.0.1. The scenarios drive
// every library through this, so that each sees the same payloads, counts and pacing.
//
// Threads: the server runs on threads of its own. The client side is driven from the scenario's
// thread through TrySend/Flush/Poll; a library that does its own networking on background threads may
// call the client hook from there, so hooks must be thread-safe. Every wait is bounded by its argument.
class PairDriver {
public:
    using Hook = std::function<void(const std::uint8_t* data, std::size_t size)>;

    virtual ~PairDriver() = default;

    virtual std::string Name() const = 0;
    // Starts the server on an ephemeral loopback port and returns that port.
    virtual std::uint16_t StartServer(ServerMode mode) = 0;
    // Connects the client to 127.0.0.1:port (the server, or a relay in front of it).
    virtual bool Connect(std::uint16_t port, std::chrono::milliseconds timeout) = 0;
    // Queues one reliable message; false when the library's send window is full right now.
    virtual bool TrySend(const std::uint8_t* data, std::size_t size) = 0;
    // Puts whatever was queued on the wire now, where the library batches sends.
    virtual void Flush() = 0;
    // Lets the client make progress for at most `maxWait` (returns early once something happened).
    virtual void Poll(std::chrono::microseconds maxWait) = 0;
    // Whether the connection is still up; a scenario stops early when it is not.
    virtual bool Connected() const = 0;
    // A short line of the library's own counters (resends, datagrams), read before Stop.
    virtual std::string Diagnostics() const = 0;
    // Ends the client and the server; after this no hook is called.
    virtual void Stop() = 0;

    Hook onServerReceive;
    Hook onClientReceive;
};

} // namespace bench
