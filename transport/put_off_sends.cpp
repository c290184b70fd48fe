/*
 * Holds datagrams that a full socket buffer refused and sends them later in their original order.
 * Senders add at the back through QueueBehind or PutOff while Send takes from the front, all under
 * one mutex. The atomic flag mirrors whether the queue holds anything, so that callers can test it
 * without the lock.
 */
#include "transport/put_off_sends.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace transport {

bool PutOffSends::QueueBehind(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to) {
    std::lock_guard lock(mutex_);
    // The test and the append share one lock, so a drain cannot empty the queue between them.
    if (entries_.empty()) {
        return false;
    }
    entries_.push_back({bytes, length, to});
    return true;
}

bool PutOffSends::PutOff(const ByteArrayPtr& bytes, int length, const asio::ip::udp::endpoint& to) {
    std::lock_guard lock(mutex_);
    entries_.push_back({bytes, length, to});
    // The first refused datagram makes the size 1 and returns true; a second makes it 2 and
    // returns false, as a wait is already under way.
    if (entries_.size() > 1) {
        return false;
    }
    any_.store(true, std::memory_order_release);
    return true;
}

PutOffSends::Drained PutOffSends::Send(int fd, std::error_code& failure, std::int64_t& bytesSent) {
    // Held for the whole drain, so that no sender sees an empty queue while older datagrams are
    // still leaving.
    std::lock_guard lock(mutex_);
    while (!entries_.empty()) {
        const Entry& entry = entries_.front();
        const ssize_t sent = ::sendto(fd, entry.Bytes->data(), static_cast<std::size_t>(entry.Length),
                                      MSG_DONTWAIT, entry.To.data(), static_cast<socklen_t>(entry.To.size()));
        if (sent < 0) {
            const int code = errno;
            if (code == EINTR) {
                continue;
            }
            if (code == EAGAIN || code == EWOULDBLOCK) {
                // The refused entry stays at the front and any_ stays set, so the next call
                // resumes with it.
                return Drained::Blocked;
            }
            if (!failure) {
                failure = std::error_code(code, std::system_category());
            }
        } else {
            bytesSent += entry.Length;
        }
        entries_.pop_front();
    }
    any_.store(false, std::memory_order_release);
    return Drained::Emptied;
}

bool PutOffSends::SendAhead(int fd, SendBatch& batch, std::error_code& failure, std::int64_t& bytesSent) {
    if (Send(fd, failure, bytesSent) != Drained::Blocked) {
        return false;
    }
    for (const Entry& entry : batch.Take()) {
        PutOff(entry.Bytes, entry.Length, entry.To);
    }
    return true;
}

PutOffSends::Drained PutOffSends::SendWaiting(int fd, int waitMs, std::error_code& failure,
                                              std::int64_t& bytesSent) {
    while (Send(fd, failure, bytesSent) == Drained::Blocked) {
        pollfd writable{fd, POLLOUT, 0};
        // The limit applies to each wait, not to the whole drain. A poll error gives up just as a
        // time-out does.
        if (::poll(&writable, 1, waitMs) <= 0) {
            return Drained::Blocked;
        }
    }
    return Drained::Emptied;
}

std::vector<PutOffSends::Entry> PutOffSends::TakeAll() {
    std::lock_guard lock(mutex_);
    std::vector<Entry> held(std::make_move_iterator(entries_.begin()),
                            std::make_move_iterator(entries_.end()));
    entries_.clear();
    any_.store(false, std::memory_order_release);
    return held;
}

} // namespace transport
