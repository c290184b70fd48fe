#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace engine {

// Progress of an asynchronous engine operation (scene load or unload). Copies share one state; it is
// done (succeeded or failed) once, after which completion listeners have been called. Main thread only.
class AsyncOperation {
public:
    AsyncOperation();

    bool isDone() const { return state_->done; }
    bool failed() const { return state_->failed; }
    bool succeeded() const { return state_->done && !state_->failed; }
    // 0..1; 1 once done.
    float progress() const { return state_->progress; }
    // Called once when the operation ends; at once when it already has.
    void AddCompletedListener(std::function<void(const AsyncOperation&)> listener);

    // Used by whoever drives the operation.
    void SetProgress(float progress);
    void Complete(bool failed);

    friend bool operator==(const AsyncOperation& a, const AsyncOperation& b) { return a.state_ == b.state_; }

private:
    struct State {
        bool done = false;
        bool failed = false;
        float progress = 0.0f;
        std::vector<std::function<void(const AsyncOperation&)>> listeners;
    };
    std::shared_ptr<State> state_;
};

} // namespace engine
