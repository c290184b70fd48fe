#pragma once

#include <mutex>

namespace transport {

// A mutex for critical sections of a few dozen instructions that several threads enter all the time
// (pools, the in-flight map, the receive window). A plain mutex sends the loser of every collision
// through a kernel wait and wake, which costs far more than the section itself; this one tries again
// for a short while first and only then sleeps. Meets the standard Lockable requirements.
class SpinThenBlockMutex {
public:
    void lock() {
        for (int i = 0; i < SpinTries; ++i) {
            if (mutex_.try_lock()) {
                return;
            }
            Relax();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static constexpr int SpinTries = 64;

    static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
        asm volatile("yield");
#endif
    }

    std::mutex mutex_;
};

} // namespace transport
