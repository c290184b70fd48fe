#pragma once

#include "transport/byte_span.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace secure_transport {

// Puts records on the way out in the order their numbers were taken, while each is sealed by its
// own thread outside the lock that numbers them. A receiver's replay window is 64 records wide, so
// several threads sending to one peer must not let a record overtake many others on the way to the
// send queue. No thread waits for another's sealing: a record that is done before those numbered
// ahead of it is parked, and the thread that completes the gap queues them all.
//
//   under the numbering lock:   sequence = next++;  ticket = order.Take();
//   outside it:                 seal the record;    order.Complete(ticket, record, send);
//
// Every ticket taken must be completed, with an empty record when sealing failed, or the records
// after it are held for good.
class RecordOrder {
public:
    // Called with the lock that numbers the records held.
    std::uint64_t Take() { return taken_++; }

    // Hands `record` (nothing when empty) and every parked record whose turn follows to `send`, in
    // ticket order, once all earlier tickets are complete; `send` runs under this object's lock.
    template <class Send>
    void Complete(std::uint64_t ticket, const transport::ByteSpan& record, Send&& send) {
        std::lock_guard lock(mutex_);
        if (ticket != next_) {
            parked_.emplace(ticket, record);
            return;
        }
        if (!record.IsEmpty()) {
            send(record);
        }
        ++next_;
        for (auto first = parked_.begin(); first != parked_.end() && first->first == next_;
             first = parked_.erase(first)) {
            if (!first->second.IsEmpty()) {
                send(first->second);
            }
            ++next_;
        }
    }

private:
    std::uint64_t taken_ = 0;
    std::mutex mutex_;
    std::uint64_t next_ = 0;
    std::map<std::uint64_t, transport::ByteSpan> parked_;
};

} // namespace secure_transport
