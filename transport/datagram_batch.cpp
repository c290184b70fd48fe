#include "transport/datagram_batch.h"

#include "transport/message_reader.h"
#include "transport/udp_connection.h"

#include <netinet/in.h>
#include <netinet/udp.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace transport {

namespace {

thread_local BatchScope* currentScope = nullptr;

BatchScope::Clock::time_point SteadyNow() {
    return BatchScope::Clock::now();
}

std::atomic<BatchScope::ClockSource> batchClock{&SteadyNow};

bool WouldBlock(int code) {
    return code == EAGAIN || code == EWOULDBLOCK;
}

bool SameTarget(const SendBatch::Entry& a, const SendBatch::Entry& b) {
    return a.Length == b.Length && a.To.size() == b.To.size() &&
           std::memcmp(a.To.data(), b.To.data(), a.To.size()) == 0;
}

} // namespace

ReceiveBatch::ReceiveBatch(int capacity)
    : capacity_(capacity), slots_(new std::uint8_t[static_cast<std::size_t>(capacity) * SlotBytes]),
      senders_(static_cast<std::size_t>(capacity)), iov_(static_cast<std::size_t>(capacity)),
      messages_(static_cast<std::size_t>(capacity)) {
    for (std::size_t i = 0; i < static_cast<std::size_t>(capacity); ++i) {
        iov_[i] = {slots_.get() + i * SlotBytes, SlotBytes};
        msghdr& header = messages_[i].msg_hdr;
        header = {};
        header.msg_name = &senders_[i];
        header.msg_namelen = sizeof(sockaddr_storage);
        header.msg_iov = &iov_[i];
        header.msg_iovlen = 1;
    }
}

int ReceiveBatch::Receive(int fd, int limit, std::error_code& error) {
    const int count = std::min(limit, capacity_);
    // The headers are built once: of their inputs a receive changes only the room for the sender's
    // address, and only in the slots it filled. A busy poll calls this with an empty socket over and
    // over, so rebuilding every slot each time was most of its own work.
    for (int i = 0; i < filled_; ++i) {
        messages_[static_cast<std::size_t>(i)].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
    }
    filled_ = 0;
    for (;;) {
        const int received =
            ::recvmmsg(fd, messages_.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
        if (received >= 0) {
            filled_ = received;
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

bool SendBatch::Segments(int fd) {
    if (fd != probedFd_) {
        // A kernel without the option would not cut the group but send it as one datagram, so it
        // is asked first; a kernel that knows it answers with the socket's current size.
        probedFd_ = fd;
        int size = 0;
        socklen_t length = sizeof(size);
        segments_ = fd >= 0 && ::getsockopt(fd, SOL_UDP, UDP_SEGMENT, &size, &length) == 0;
    }
    return segments_;
}

void SendBatch::Prepare(std::size_t next, bool segment) {
    groups_.clear();
    for (std::size_t i = next; i < entries_.size();) {
        const Entry& first = entries_[i];
        std::size_t count = 1;
        if (segment && first.Length > 0 && first.Length <= MaxSegmentBytes) {
            const auto length = static_cast<std::size_t>(first.Length);
            while (i + count < entries_.size() && count < MaxSegments &&
                   (count + 1) * length <= static_cast<std::size_t>(MaxGroupBytes) &&
                   SameTarget(entries_[i + count], first)) {
                ++count;
            }
        }
        groups_.push_back(Group{i, count});
        i += count;
    }
    iov_.resize(entries_.size() - next);
    messages_.resize(groups_.size());
    controls_.resize(groups_.size());
    std::size_t slot = 0;
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        const Group& group = groups_[g];
        Entry& first = entries_[group.First];
        for (std::size_t k = 0; k < group.Count; ++k) {
            Entry& entry = entries_[group.First + k];
            iov_[slot + k] = {entry.Bytes->data(), static_cast<std::size_t>(entry.Length)};
        }
        msghdr& header = messages_[g].msg_hdr;
        header = {};
        header.msg_name = first.To.data();
        header.msg_namelen = static_cast<socklen_t>(first.To.size());
        header.msg_iov = &iov_[slot];
        header.msg_iovlen = group.Count;
        if (group.Count > 1) {
            header.msg_control = controls_[g].Bytes;
            header.msg_controllen = sizeof(controls_[g].Bytes);
            cmsghdr* control = CMSG_FIRSTHDR(&header);
            control->cmsg_level = SOL_UDP;
            control->cmsg_type = UDP_SEGMENT;
            control->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
            const auto segmentSize = static_cast<std::uint16_t>(first.Length);
            std::memcpy(CMSG_DATA(control), &segmentSize, sizeof(segmentSize));
        }
        slot += group.Count;
    }
}

std::vector<SendBatch::Entry> SendBatch::Take() {
    std::vector<Entry> taken;
    taken.swap(entries_);
    return taken;
}

void SendBatch::Append(std::vector<Entry>& entries) {
    if (entries_.empty()) {
        entries_.swap(entries);
        return;
    }
    entries_.insert(entries_.end(), std::make_move_iterator(entries.begin()),
                    std::make_move_iterator(entries.end()));
    entries.clear();
}

std::int64_t SendBatch::Flush(int fd, Unsent unsent, void* context) {
    std::int64_t bytesSent = 0;
    std::size_t next = 0;
    // The messages for the entries from `next` on, built once and rebuilt only when segmentation
    // is turned off halfway.
    bool prepared = false;
    std::size_t group = 0;
    while (next < entries_.size()) {
        if (!prepared) {
            Prepare(next, fd >= 0 && Segments(fd));
            group = 0;
            prepared = true;
        }
        const int sent = ::sendmmsg(fd, messages_.data() + group,
                                    static_cast<unsigned>(groups_.size() - group), MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent > 0) {
            // Whole messages: a group leaves entirely or not at all.
            for (int k = 0; k < sent; ++k, ++group) {
                for (std::size_t i = 0; i < groups_[group].Count; ++i) {
                    bytesSent += entries_[groups_[group].First + i].Length;
                }
            }
            next = groups_[group - 1].First + groups_[group - 1].Count;
            continue;
        }
        const int code = errno;
        const Group refused = groups_[group];
        if (refused.Count > 1 && (code == EIO || code == EINVAL)) {
            // The device cannot segment, or refuses this group: these and every later datagram to
            // this socket go one by one.
            segments_ = false;
            prepared = false;
            continue;
        }
        // The first remaining message was refused: a full buffer holds back all the rest; any other
        // error concerns that message's datagrams only.
        const std::error_code error(code, std::system_category());
        if (WouldBlock(code)) {
            for (; next < entries_.size(); ++next) {
                unsent(context, entries_[next], error);
            }
            break;
        }
        for (; next < refused.First + refused.Count; ++next) {
            unsent(context, entries_[next], error);
        }
        ++group;
    }
    entries_.clear();
    return bytesSent;
}

std::vector<std::vector<BatchScope::Delivery>>& BatchScope::SpareLists() {
    thread_local std::vector<std::vector<Delivery>> spare;
    return spare;
}

BatchScope::BatchScope(const void* owner, SendBatch& sends)
    : owner_(owner), sends_(&sends), outer_(currentScope) {
    auto& spare = SpareLists();
    if (!spare.empty()) {
        deferred_.swap(spare.back());
        spare.pop_back();
    }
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
    // Emptied first: a kept list must not hold a connection alive.
    deferred_.clear();
    auto& spare = SpareLists();
    if (spare.size() < MaxSpareLists && deferred_.capacity() > 0 &&
        deferred_.capacity() <= MaxSpareDeliveries) {
        try {
            spare.push_back(std::move(deferred_));
        } catch (...) {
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

BatchScope::ClockSource BatchScope::UseClock(ClockSource clock) {
    return batchClock.exchange(clock != nullptr ? clock : &SteadyNow);
}

void BatchScope::RunDeferred(Flush flush, void* context) {
    const ClockSource now = batchClock.load(std::memory_order_relaxed);
    Clock::time_point sinceFlush{};
    int deliveredSinceFlush = 0;
    // By index: a delivery may defer more (a handler feeding another connection).
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
        if (flush != nullptr) {
            if (deliveredSinceFlush == 0) {
                sinceFlush = now();
            } else if (deliveredSinceFlush >= AcknowledgementDeliveries ||
                       now() - sinceFlush >= AcknowledgementDelay) {
                if (!sends_->Empty()) {
                    flush(context);
                }
                sinceFlush = now();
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
