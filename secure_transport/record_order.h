#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace secure_transport {

// Puts records on the wire in the order their numbers were taken, while each is sealed by its own
// thread outside the lock that numbers them. A receiver's replay window is 64 records wide, so
// several threads sending to one peer must not let a record overtake many others on the way to the
// send queue.
//
//   under the numbering lock:   sequence = next++;  auto ticket = order.Take();
//   outside it:                 seal the record;    RecordOrder::Turn turn(order, ticket);  queue it
//
// Every ticket taken must be given a Turn, also when sealing fails, or the tickets after it wait
// for ever; the Turn's destructor hands the turn on.
class RecordOrder {
public:
    // Called with the lock that numbers the records held.
    std::uint64_t Take() { return taken_++; }

    class Turn {
    public:
        // Waits until every earlier ticket has had its turn.
        Turn(RecordOrder& order, std::uint64_t ticket) : order_(order), ticket_(ticket) {
            int spins = 0;
            for (std::uint64_t at = order_.done_.load(std::memory_order_acquire); at != ticket_;
                 at = order_.done_.load(std::memory_order_acquire)) {
                if (++spins < 64) {
                    std::this_thread::yield();
                } else {
                    order_.done_.wait(at, std::memory_order_acquire);
                }
            }
        }
        ~Turn() {
            order_.done_.store(ticket_ + 1, std::memory_order_release);
            order_.done_.notify_all();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        RecordOrder& order_;
        std::uint64_t ticket_;
    };

private:
    std::uint64_t taken_ = 0;
    std::atomic<std::uint64_t> done_{0};
};

} // namespace secure_transport
