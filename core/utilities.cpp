/*
 * Clamps vectors one component at a time and writes program errors to the engine log, the message
 * first and then the exception's own text.
 */
#include "core/utilities.h"

#include "engine/base/log.h"

#include <string>

namespace core {
namespace {

float ClampComponent(float value, float minimum, float maximum) {
    // The maximum is tested first and so wins when the bounds are crossed: 5 with minimum 10 and
    // maximum 0 gives 0. NaN fails both tests and is returned unchanged.
    if (value > maximum) {
        return maximum;
    }
    if (value < minimum) {
        return minimum;
    }
    return value;
}

} // namespace

engine::Vector3 GroundVector::Clamp(engine::Vector3 value, engine::Vector3 minimum, engine::Vector3 maximum) {
    return {ClampComponent(value.x, minimum.x, maximum.x), ClampComponent(value.y, minimum.y, maximum.y),
            ClampComponent(value.z, minimum.z, maximum.z)};
}

void ErrorReporter::LogError(std::string_view message) {
    engine::Log::Error(message);
}

void ErrorReporter::LogError(std::string_view message, const std::exception* exception) {
    engine::Log::Error(message);
    if (exception != nullptr) {
        engine::Log::Error(exception->what());
    }
}

void ErrorReporter::LogError(std::string_view message, const std::exception_ptr& exception) {
    engine::Log::Error(message);
    // Rethrowing an empty exception_ptr is not allowed, so it has to be ruled out first.
    if (!exception) {
        return;
    }
    try {
        // An exception_ptr cannot be read directly; throwing it again and catching it here gives
        // access to its text. The last handler keeps types not derived from std::exception from
        // escaping the reporter.
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    } catch (...) {
        engine::Log::Error("unknown exception");
    }
}

} // namespace core
