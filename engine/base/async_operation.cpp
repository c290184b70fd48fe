#include "engine/base/async_operation.h"

#include "engine/base/exception_barrier.h"

#include <algorithm>

namespace engine {

AsyncOperation::AsyncOperation() : state_(std::make_shared<State>()) {}

void AsyncOperation::AddCompletedListener(std::function<void(const AsyncOperation&)> listener) {
    if (!listener) {
        return;
    }
    if (state_->done) {
        RunGuarded("operation completion", [&] { listener(*this); });
        return;
    }
    state_->listeners.push_back(std::move(listener));
}

void AsyncOperation::SetProgress(float progress) {
    if (!state_->done) {
        state_->progress = std::clamp(progress, 0.0f, 1.0f);
    }
}

void AsyncOperation::Complete(bool failed) {
    if (state_->done) {
        return;
    }
    state_->done = true;
    state_->failed = failed;
    state_->progress = 1.0f;
    auto listeners = std::move(state_->listeners);
    state_->listeners.clear();
    for (auto& listener : listeners) {
        RunGuarded("operation completion", [&] { listener(*this); });
    }
}

} // namespace engine
