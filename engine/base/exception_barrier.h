#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace engine {

// Logs an escaped exception as an error naming where it happened. Never throws.
void LogEscapedException(std::string_view where, std::exception_ptr error) noexcept;

// Runs `f`; an exception it throws is logged (Log::Error) and swallowed, so that one faulty callback,
// routine step or queued action never ends the frame. Returns false when `f` threw.
template <class F> bool RunGuarded(std::string_view where, F&& f) noexcept {
    try {
        std::forward<F>(f)();
        return true;
    } catch (...) {
        LogEscapedException(where, std::current_exception());
        return false;
    }
}

} // namespace engine
