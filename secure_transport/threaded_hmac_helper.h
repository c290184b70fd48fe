#pragma once

#include "secure_transport/crypto_random.h"
#include "secure_transport/periodic_timer.h"
#include "secure_transport/platform_crypto.h"
#include "transport/transport_logger.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace secure_transport {

// The cookie MACs of a listener: HMAC-SHA1 under a 64-byte random key that is replaced every hour.
// Each thread has its own MAC objects (current, previous and the expired one kept for one more
// period), so a cookie verifies under the current or the previous key; a thread that first asks
// after a rotation has both of its objects under the new key. The key is an immutable object
// swapped atomically, and every slot is such a reference, so rotation and workers never share a
// MAC object unsafely.
// A shared reference that one thread replaces while others read it; each read sees the old or the new
// object whole.
template <class T> class SharedSlot {
public:
    std::shared_ptr<T> load() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void store(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_.swap(value);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

class ThreadedHmacHelper {
public:
    static constexpr int RotationIntervalMs = 3600000;
    static constexpr int KeySize = 64;

    ThreadedHmacHelper(transport::ITransportLogger& logger, std::shared_ptr<IRandomGenerator> random,
                       bool startTimer = true);
    ~ThreadedHmacHelper();
    ThreadedHmacHelper(const ThreadedHmacHelper&) = delete;
    ThreadedHmacHelper& operator=(const ThreadedHmacHelper&) = delete;

    // The calling thread's MAC objects; valid while the caller holds the returned reference.
    std::shared_ptr<const Hmac> CurrentHmac();
    std::shared_ptr<const Hmac> PreviousHmac();

    // The timer's step; public so that tests can rotate at once.
    void RotateKeys();
    void Dispose();

private:
    struct ThreadHmacs {
        SharedSlot<const Hmac> current;
        SharedSlot<const Hmac> previous;
        SharedSlot<const Hmac> expired;
    };

    std::shared_ptr<const Hmac> CreateHmac() const;
    ThreadHmacs& GetHmacsForThread();
    void SetNewKey();

    transport::ITransportLogger& logger_;
    std::shared_ptr<IRandomGenerator> random_;
    SharedSlot<const std::vector<std::uint8_t>> currentKey_;
    std::mutex threadsMutex_;
    std::unordered_map<std::thread::id, std::unique_ptr<ThreadHmacs>> hmacsByThread_;
    std::unique_ptr<PeriodicTimer> rotationTimer_;
};

} // namespace secure_transport
