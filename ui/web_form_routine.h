#pragma once

#include "engine/web/form_poster.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {

// Posts a web form and hands its result to `done` on the main thread once it has ended. The wait
// belongs to the persistent global object, so leaving the window that posted does not lose the
// outcome; without a global object the post still goes out and its result is dropped (logged).
void PostWebForm(const std::string& url, const std::vector<engine::FormField>& fields,
                 std::function<void(const engine::FormPostResult&)> done,
                 double timeoutSeconds = engine::WebFormPoster::DefaultTimeoutSeconds);

} // namespace ui
