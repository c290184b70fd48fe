/*
 * Runs real UDP connection logic without sockets: a connection hands its outgoing datagrams to an
 * outlet, and the link posts them to the peer on a manual clock. The link draws loss, duplication
 * and delay from one seeded generator, so the same traffic meets the same fate on each run.
 * Nothing arrives until the test advances the scheduler, and then the peer's `Deliver` feeds the
 * bytes into the normal receive path. Join the two connections before they send, as a datagram
 * written without an outlet is recorded and goes nowhere.
 */
#include "tests/support/lossy_link.h"

#include "transport/connection_statistics.h"
#include "transport/message_reader.h"

#include <algorithm>

namespace test_support {

using transport::ByteArrayPtr;
using transport::TransportConnectionState;

std::shared_ptr<LinkedConnection> LinkedConnection::Create(std::shared_ptr<ManualScheduler> scheduler,
                                                           bool connected,
                                                           transport::ITransportLogger& logger) {
    // Plain `new`, because `make_shared` cannot reach the protected constructor.
    std::shared_ptr<LinkedConnection> connection(new LinkedConnection(std::move(scheduler), logger));
    if (connected) {
        connection->SetState(TransportConnectionState::Connected);
    }
    connection->StartResendTimer();
    connection->InitializeKeepAliveTimer();
    return connection;
}

LinkedConnection::LinkedConnection(std::shared_ptr<ManualScheduler> scheduler,
                                   transport::ITransportLogger& logger)
    : UdpConnection(logger, std::move(scheduler)) {}

void LinkedConnection::SetOutlet(Outlet outlet) {
    std::lock_guard lock(mutex_);
    outlet_ = std::move(outlet);
}

void LinkedConnection::Deliver(const std::vector<std::uint8_t>& datagram) {
    // An empty datagram still asks for a one-byte buffer; the length set below is the true one, 0.
    auto* reader = transport::MessageReader::GetSized(std::max<int>(static_cast<int>(datagram.size()), 1));
    std::copy(datagram.begin(), datagram.end(), reader->Buffer());
    reader->SetLength(static_cast<int>(datagram.size()));
    HandleReceive(reader, static_cast<int>(datagram.size()));
}

void LinkedConnection::Connect(const std::vector<std::uint8_t>& handshake, int) {
    // Returns at once and ignores the timeout. The connection becomes Connected later, when the
    // hello's callback runs.
    ConnectAsync(handshake);
}

void LinkedConnection::ConnectAsync(const std::vector<std::uint8_t>& handshake) {
    SetState(TransportConnectionState::Connecting);
    // The weak pointer keeps the pending callback from prolonging the connection's life. The
    // exchange succeeds only from Connecting, so a connection that left that state meanwhile is
    // not revived.
    SendHello(handshake, [weak = weak_from_this()] {
        auto self = std::static_pointer_cast<LinkedConnection>(weak.lock());
        if (self &&
            self->ExchangeState(TransportConnectionState::Connecting, TransportConnectionState::Connected)) {
            self->InitializeKeepAliveTimer();
        }
    });
}

std::vector<std::vector<std::uint8_t>> LinkedConnection::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

void LinkedConnection::ClearSent() {
    std::lock_guard lock(mutex_);
    sent_.clear();
}

void LinkedConnection::WriteBytesToConnection(const ByteArrayPtr& bytes, int length) {
    Outlet outlet;
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            throw transport::ConnectionClosedError();
        }
        // Recorded before the outlet runs, so `Sent()` also lists datagrams that the link goes on
        // to lose.
        sent_.emplace_back(bytes->begin(), bytes->begin() + length);
        // Copied here and called outside the lock: an outlet that makes this connection send again
        // would otherwise deadlock.
        outlet = outlet_;
    }
    Statistics().LogDatagramSent(length);
    if (outlet) {
        outlet(bytes, length);
    }
}

bool LinkedConnection::SendDisconnect(transport::MessageWriter* writer) {
    CheckDisconnectWriter(writer);
    // If there was no live state to end, no datagram is built and the caller gets false.
    if (!EndLiveState()) {
        return false;
    }
    const ByteArrayPtr datagram = BuildDisconnectDatagram(writer);
    try {
        // The live state is already over at this point, so a failed write is swallowed and the
        // result stays true.
        WriteBytesToConnection(datagram, static_cast<int>(datagram->size()));
    } catch (...) {
    }
    return true;
}

void LinkedConnection::Dispose(bool disposing) {
    if (disposing) {
        try {
            // Has to come before `closed_` is set, since `WriteBytesToConnection` throws from then
            // on.
            SendDisconnect(nullptr);
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    UdpConnection::Dispose(disposing);
}

LossyLink::LossyLink(std::shared_ptr<ManualScheduler> scheduler, std::uint32_t seed,
                     LinkConditions conditions)
    : scheduler_(std::move(scheduler)), conditions_(conditions), random_(seed) {}

void LossyLink::Join(const std::shared_ptr<LinkedConnection>& a, const std::shared_ptr<LinkedConnection>& b) {
    std::weak_ptr<LinkedConnection> toA = a;
    std::weak_ptr<LinkedConnection> toB = b;
    // Each outlet holds its peer weakly, so the two connections do not keep each other alive. It
    // holds the link by plain `this`, so the link must outlive all sending.
    a->SetOutlet([this, toB](const ByteArrayPtr& bytes, int length) { Carry(toB, bytes, length); });
    b->SetOutlet([this, toA](const ByteArrayPtr& bytes, int length) { Carry(toA, bytes, length); });
}

void LossyLink::SetCut(bool cut) {
    std::lock_guard lock(mutex_);
    cut_ = cut;
}

int LossyLink::Carried() const {
    std::lock_guard lock(mutex_);
    return carried_;
}

int LossyLink::Lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

void LossyLink::Carry(const std::weak_ptr<LinkedConnection>& to, const ByteArrayPtr& bytes, int length) {
    std::vector<int> delays;
    {
        std::lock_guard lock(mutex_);
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::uniform_int_distribution<int> delay(conditions_.minDelayMs, conditions_.maxDelayMs);
        // A cut link counts what it swallows as lost and, by short circuit, draws no random number
        // for it.
        if (cut_ || chance(random_) < conditions_.loss) {
            ++lost_;
            return;
        }
        // The order of draws (loss, delay, duplicate, second delay) is part of what a seed
        // reproduces; changing it changes every seeded run.
        delays.push_back(delay(random_));
        if (chance(random_) < conditions_.duplicate) {
            delays.push_back(delay(random_));
        }
        // Counts copies, so a duplicated datagram adds 2.
        carried_ += static_cast<int>(delays.size());
    }
    // The delayed jobs share this copy and do not depend on the sender's buffer staying unchanged.
    auto copy = std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->begin() + length);
    for (int delay : delays) {
        scheduler_->Post(delay, [to, copy] {
            // A peer destroyed while the datagram was under way simply does not get it, though it
            // was counted as carried.
            if (auto connection = to.lock()) {
                connection->Deliver(*copy);
            }
        });
    }
}

} // namespace test_support
