#include "transport/datagram_batch.h"

#include "transport/message_reader.h"
#include "transport/udp_connection.h"

#include <cerrno>
#include <cstring>

namespace transport {

namespace {

thread_local BatchScope* currentScope = nullptr;

bool WouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}

} // namespace

ReceiveBatch::ReceiveBatch(int capacity)
    : capacity_(capacity), slots_(new std::uint8_t[static_cast<std::size_t>(capacity) * SlotBytes]),
      senders_(static_cast<std::size_t>(capacity)), iov_(static_cast<std::size_t>(capacity)),
      messages_(static_cast<std::size_t>(capacity)) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(capacity); ++i) {
        iov_[i] = {slots_.get() + i * SlotBytes, SlotBytes};
    }
}

int ReceiveBatch::Receive(int fd, int limit, std::error_code& error) {
    const int count = std::min(limit, capacity_);
    for (int i = 0; i < count; ++i) {
        msghdr& header = messages_[static_cast<std::size_t>(i)].msg_hdr;
        header = {};
        header.msg_name = &senders_[static_cast<std::size_t>(i)];
        header.msg_namelen = sizeof(sockaddr_storage);
        header.msg_iov = &iov_[static_cast<std::size_t>(i)];
        header.msg_iovlen = 1;
        messages_[static_cast<std::size_t>(i)].msg_len = 0;
    }
    for (;;) {
        const int received =
            ::recvmmsg(fd, messages_.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
        if (received >= 0) {
            return received;
        }
        if (errno == EINTR) {
            continue;
        }
        if (!WouldBlock(errno)) {
            error = std::error_code(errno, std::system_category());
        }
        return 0;
    }
}

std::span<const std::uint8_t> ReceiveBatch::Datagram(int index) const {
    const auto& message = messages_[static_cast<std::size_t>(index)];
    return {slots_.get() + static_cast<std::size_t>(index) * SlotBytes, message.msg_len};
}

asio::ip::udp::endpoint ReceiveBatch::Sender(int index) const {
    const msghdr& header = messages_[static_cast<std::size_t>(index)].msg_hdr;
    asio::ip::udp::endpoint sender;
    const std::size_t length = std::min<std::size_t>(header.msg_namelen, sender.capacity());
    std::memcpy(sender.data(), header.msg_name, length);
    sender.resize(length);
    return sender;
}

void SendBatch::Add(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to) {
    entries_.push_back(Entry{bytes, length, to});
}

std::int64_t SendBatch::Flush(int fd, Unsent unsent, void* context) {
    std::int64_t bytesSent = 0;
    std::size_t next = 0;
    while (next < entries_.size()) {
        const std::size_t count = entries_.size() - next;
        iov_.resize(count);
        messages_.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            Entry& entry = entries_[next + i];
            iov_[i] = {entry.Bytes->data(), static_cast<std::size_t>(entry.Length)};
            msghdr& header = messages_[i].msg_hdr;
            header = {};
            header.msg_name = entry.To.data();
            header.msg_namelen = static_cast<socklen_t>(entry.To.size());
            header.msg_iov = &iov_[i];
            header.msg_iovlen = 1;
        }
        const int sent = ::sendmmsg(fd, messages_.data(), static_cast<unsigned>(count), MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent > 0) {
            for (std::size_t i = 0; i < static_cast<std::size_t>(sent); ++i) {
                bytesSent += entries_[next + i].Length;
            }
            next += static_cast<std::size_t>(sent);
            continue;
        }
        // The first remaining datagram was refused: a full buffer holds back all the rest; any
        // other error concerns that one datagram only.
        const std::error_code error(errno, std::system_category());
        if (WouldBlock(errno)) {
            for (; next < entries_.size(); ++next) {
                unsent(context, entries_[next], error);
            }
            break;
        }
        unsent(context, entries_[next], error);
        ++next;
    }
    entries_.clear();
    return bytesSent;
}

BatchScope::BatchScope(const void* owner, SendBatch& sends)
    : owner_(owner), sends_(&sends), outer_(currentScope) {
    currentScope = this;
}

BatchScope::~BatchScope() {
    currentScope = outer_;
    // Deliveries that were never run (an owner that failed between the two steps) give their
    // readers back rather than leak them.
    for (Delivery& delivery : deferred_) {
        if (delivery.Reader != nullptr) {
            delivery.Reader->Recycle();
        }
    }
}

BatchScope* BatchScope::Current() {
    return currentScope;
}

SendBatch* BatchScope::SendsFor(const void* owner) {
    BatchScope* scope = currentScope;
    return scope != nullptr && scope->owner_ == owner ? scope->sends_ : nullptr;
}

void BatchScope::Defer(std::shared_ptr<UdpConnection> connection, MessageReader* reader, int bytesReceived) {
    deferred_.push_back(Delivery{std::move(connection), reader, bytesReceived});
}

void BatchScope::RunDeferred(Flush flush, void* context) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point sinceFlush{};
    int deliveredSinceFlush = 0;
    // By index: a delivery may defer more (a handler feeding another connection).
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        if (flush != nullptr) {
            if (deliveredSinceFlush == 0) {
                sinceFlush = Clock::now();
            } else if (deliveredSinceFlush >= AcknowledgementDeliveries ||
                       Clock::now() - sinceFlush >= AcknowledgementDelay) {
                if (!sends_->Empty()) {
                    flush(context);
                }
                sinceFlush = Clock::now();
                deliveredSinceFlush = 0;
            }
            ++deliveredSinceFlush;
        }
        Delivery delivery = std::move(deferred_[i]);
        deferred_[i].Reader = nullptr;
        if (delivery.Connection->IsDisposed()) {
            // Ended by an earlier delivery of this batch (its owner disconnected it): what came
            // after is dropped, as it would have been had it been read after the end.
            delivery.Reader->Recycle();
            continue;
        }
        delivery.Connection->CompleteDeferredReceive(delivery.Reader, delivery.BytesReceived);
    }
    deferred_.clear();
}

} // namespace transport
