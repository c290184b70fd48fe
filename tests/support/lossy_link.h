#pragma once

#include "tests/support/manual_scheduler.h"
#include "transport/udp_connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

namespace test_support {

// A UDP connection whose datagrams go to a callable instead of a socket, on a manual scheduler.
// It records every datagram it puts on the "wire". `Deliver` feeds one received datagram in.
class LinkedConnection : public transport::UdpConnection {
public:
    using Outlet = std::function<void(const transport::ByteArrayPtr& bytes, int length)>;

    // `connected` makes a server-side connection (connected from birth); otherwise it connects with
    // a hello like a client. The resend pass and keep-alive timer run on the scheduler.
    static std::shared_ptr<LinkedConnection> Create(std::shared_ptr<ManualScheduler> scheduler,
                                                    bool connected, transport::ITransportLogger& logger);
    using TransportConnection::Dispose;

    void SetOutlet(Outlet outlet);
    void Deliver(const std::vector<std::uint8_t>& datagram);

    void Connect(const std::vector<std::uint8_t>& handshake, int timeoutMs) override;
    void ConnectAsync(const std::vector<std::uint8_t>& handshake) override;

    std::vector<std::vector<std::uint8_t>> Sent() const;
    void ClearSent();

    // Protected steps, opened for tests.
    void SendRaw(std::span<const std::uint8_t> data, std::uint8_t kind) { SendBytes(data, kind); }
    void Ping() { SendPing(); }

protected:
    LinkedConnection(std::shared_ptr<ManualScheduler> scheduler, transport::ITransportLogger& logger);
    void WriteBytesToConnection(const transport::ByteArrayPtr& bytes, int length) override;
    bool SendDisconnect(transport::MessageWriter* writer) override;
    void Dispose(bool disposing) override;

private:
    mutable std::mutex mutex_;
    Outlet outlet_;
    std::vector<std::vector<std::uint8_t>> sent_;
    bool closed_ = false;
};

struct LinkConditions {
    double loss = 0.0;      // chance that a datagram is lost
    double duplicate = 0.0; // chance that it arrives twice
    int minDelayMs = 1;     // each copy arrives after a delay drawn from [min, max]: unequal
    int maxDelayMs = 1;     // delays reorder datagrams
};

// Two connections joined in both directions through a seeded, lossy, reordering, duplicating link
// on the manual clock. The link can be cut to play a dead peer.
class LossyLink {
public:
    LossyLink(std::shared_ptr<ManualScheduler> scheduler, std::uint32_t seed, LinkConditions conditions);
    void Join(const std::shared_ptr<LinkedConnection>& a, const std::shared_ptr<LinkedConnection>& b);
    void SetCut(bool cut);
    int Carried() const;
    int Lost() const;

private:
    void Carry(const std::weak_ptr<LinkedConnection>& to, const transport::ByteArrayPtr& bytes, int length);

    std::shared_ptr<ManualScheduler> scheduler_;
    LinkConditions conditions_;
    mutable std::mutex mutex_;
    std::mt19937 random_;
    bool cut_ = false;
    int carried_ = 0;
    int lost_ = 0;
};

} // namespace test_support
