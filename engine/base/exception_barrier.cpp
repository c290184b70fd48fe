#include "engine/base/exception_barrier.h"

#include "engine/base/log.h"

#include <exception>
#include <string>

namespace engine {

void LogEscapedException(std::string_view where, std::exception_ptr error) noexcept {
    try {
        std::string what = "unknown exception";
        try {
            if (error) {
                std::rethrow_exception(error);
            }
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Log::Error("Exception in " + std::string(where) + ": " + what);
    } catch (...) {
        // Logging itself failed (out of memory); nothing sensible is left to do.
    }
}

} // namespace engine
