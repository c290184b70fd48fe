#pragma once

#include "transport/byte_span.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace secure_transport {

// Puts records on the way out in the order their numbers were taken, while each is sealed by its
// own thread outside the lock that numbers them. A receiver's replay window is 64 records wide, so
// several threads sending to one peer must not let a record overtake many others on the way to the
// socket or send queue. No thread waits for another: a record that is done before those numbered
// ahead of it, or while another thread is sending, is parked, and the thread that is sending hands
// on every parked record whose turn has come before it returns. One thread sends at a time, outside
// this object's lock, so a slow send (a socket call) holds up no other thread's sealing or parking.
//
//   under the numbering lock:   sequence = next++;  ticket = order.Take();
//   outside it:                 seal the record;    order.Complete(ticket, record, send);
//
// Every ticket taken must be completed, with an empty record when sealing failed, or the records
// after it are held for good. `Record` is anything with IsEmpty(); `send` must not throw.
template <class Record> class BasicRecordOrder {
public:
    // Called with the lock that numbers the records held.
    std::uint64_t Take() { return taken_++; }

    // Hands `record` (nothing when empty) and every parked record whose turn follows to `send`, in
    // ticket order, once all earlier tickets are complete and no other thread is sending. False
    // when `record` was parked for another thread to send.
    template <class Send> bool Complete(std::uint64_t ticket, const Record& record, Send&& send) {
        std::unique_lock lock(mutex_);
        if (sending_ || ticket != next_) {
            parked_.emplace(ticket, record);
            return false;
        }
        sending_ = true;
        Record current = record;
        for (;;) {
            lock.unlock();
            if (!current.IsEmpty()) {
                send(current);
            }
            lock.lock();
            ++next_;
            const auto first = parked_.begin();
            if (first == parked_.end() || first->first != next_) {
                break;
            }
            current = std::move(first->second);
            parked_.erase(first);
        }
        sending_ = false;
        return true;
    }

    // Whether the record of `ticket` has been handed on.
    bool Sent(std::uint64_t ticket) {
        std::lock_guard lock(mutex_);
        return ticket < next_;
    }

private:
    std::uint64_t taken_ = 0;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    bool sending_ = false;
    std::map<std::uint64_t, Record> parked_;
};

using RecordOrder = BasicRecordOrder<transport::ByteSpan>;

} // namespace secure_transport
