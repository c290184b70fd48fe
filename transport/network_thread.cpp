/*
 * Runs an asio io_context on a thread of its own and queues timer expiries and posted work onto
 * it. The constructor starts the thread, Run keeps the context turning, and Shutdown stops and
 * joins it. An AsioTimer guards its schedule with a mutex, because other threads may change it
 * while an expiry is being handled. Create attaches Destroy as the deleter, which picks the thread
 * that does the final join.
 */
#include "transport/network_thread.h"

#include "transport/message_reader.h"
#include "transport/message_writer.h"
#include "transport/udp_connection.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <mutex>

namespace transport {

std::int64_t SteadyNowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Every schedule carries a generation; a wake-up of an older generation does nothing, which is what
// makes Stop, Change and a new Start safe against an expiry that is already queued.
class AsioTimer : public TransportTimer, public std::enable_shared_from_this<AsioTimer> {
public:
    explicit AsioTimer(asio::io_context& context) : timer_(context) {}

    void Start(int dueMs, int periodMs, std::function<void()> callback) override {
        std::lock_guard lock(mutex_);
        callback_ = std::make_shared<std::function<void()>>(std::move(callback));
        periodMs_ = periodMs;
        ArmLocked(dueMs);
    }

    // Works after a one-shot has fired too, since Fire leaves callback_ set; before Start or after
    // Stop it does nothing.
    void Change(int dueMs) override {
        std::lock_guard lock(mutex_);
        if (callback_) {
            ArmLocked(dueMs);
        }
    }

    // Does not wait: a callback that Fire has already picked up still runs to its end.
    void Stop() override {
        std::lock_guard lock(mutex_);
        ++generation_;
        callback_.reset();
        timer_.cancel();
    }

private:
    // Needs mutex_ held. If Start takes generation 1 and Change takes 2, an expiry queued with 1
    // finds 2 in Fire and returns.
    void ArmLocked(int dueMs) {
        const std::uint64_t generation = ++generation_;
        timer_.expires_after(std::chrono::milliseconds(dueMs > 0 ? dueMs : 0));
        // The weak reference lets the timer be destroyed while a wait is pending.
        timer_.async_wait([weak = weak_from_this(), generation](const std::error_code& error) {
            if (error) {
                return;
            }
            if (auto self = weak.lock()) {
                self->Fire(generation);
            }
        });
    }

    void Fire(std::uint64_t generation) {
        std::shared_ptr<std::function<void()>> callback;
        {
            std::lock_guard lock(mutex_);
            if (generation != generation_ || !callback_) {
                return;
            }
            // This copy keeps the function alive if the callback itself calls Stop or Start, which
            // it can do because the lock is released before the call.
            callback = callback_;
            // Re-arming comes before the callback, so a period counts from this firing and a Stop
            // inside the callback cancels the next one.
            if (periodMs_ > 0) {
                ArmLocked(periodMs_);
            } else {
                ++generation_;
            }
        }
        try {
            (*callback)();
        } catch (...) {
            // A timer callback must never unwind into the io_context.
        }
    }

    std::mutex mutex_;
    asio::steady_timer timer_;
    std::shared_ptr<std::function<void()>> callback_;
    int periodMs_ = 0;
    std::uint64_t generation_ = 0;
};

} // namespace

NetworkThread::NetworkThread() {
    thread_ = std::thread([this] { Run(); });
    threadId_.store(thread_.get_id());
}

NetworkThread::~NetworkThread() {
    Shutdown();
}

void NetworkThread::Shutdown() {
    stopping_.store(true);
    context_.stop();
    std::lock_guard lock(joinMutex_);
    // A repeated call finds the thread no longer joinable and skips the join.
    if (thread_.joinable() && !IsCurrentThread()) {
        thread_.join();
    }
}

std::shared_ptr<NetworkThread> NetworkThread::Create() {
    return std::shared_ptr<NetworkThread>(new NetworkThread(), &NetworkThread::Destroy);
}

void NetworkThread::Destroy(NetworkThread* thread) {
    if (thread->IsCurrentThread()) {
        thread->stopping_.store(true);
        thread->context_.stop();
        std::thread([thread] { delete thread; }).detach();
    } else {
        delete thread;
    }
}

std::shared_ptr<NetworkThread> NetworkThread::Shared() {
    // The pools are made first so that they are destroyed after the thread has been shut down.
    struct Holder {
        Holder() {
            MessageReader::ReaderPool();
            MessageWriter::WriterPool();
            PingPacket::Pool();
            thread = Create();
        }
        // Explicit, because connections may still share ownership and dropping this reference
        // alone would then leave the thread running.
        ~Holder() { thread->Shutdown(); }
        std::shared_ptr<NetworkThread> thread;
    };
    static Holder holder;
    return holder.thread;
}

void NetworkThread::Run() {
    // Without the guard, run() would return as soon as no work was pending and the thread would
    // end.
    auto guard = asio::make_work_guard(context_);
    while (!stopping_.load()) {
        try {
            context_.run();
            return;
        } catch (...) {
            // Handlers catch their own errors; this only keeps the thread alive if one slipped.
        }
    }
}

std::int64_t NetworkThread::NowMs() const {
    return SteadyNowMs();
}

std::shared_ptr<TransportTimer> NetworkThread::CreateTimer() {
    return std::make_shared<AsioTimer>(context_);
}

void NetworkThread::Post(int delayMs, std::function<void()> work) {
    if (delayMs <= 0) {
        asio::post(context_, [work = std::move(work)] {
            try {
                work();
            } catch (...) {
            }
        });
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(context_, std::chrono::milliseconds(delayMs));
    // The handler holds its own timer; otherwise the timer would be destroyed on return and the
    // wait cancelled.
    timer->async_wait([timer, work = std::move(work)](const std::error_code& error) {
        if (error) {
            return;
        }
        try {
            work();
        } catch (...) {
        }
    });
}

} // namespace transport
