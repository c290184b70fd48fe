#pragma once

namespace engine {

// What kind of platform the program runs as. These are settings, fixed at start-up by the app (and
// flipped by tests), not probes of the machine: the same binary can present the phone layout.
// Defaults: desktop, not the editor, debug build when compiled without NDEBUG. Thread-safe.
class Platform {
public:
    static bool IsMobile();
    // Always the negation of IsMobile.
    static bool IsDesktop() { return !IsMobile(); }
    static bool IsEditor();
    static bool IsDebugBuild();

    static void SetMobile(bool mobile);
    static void SetEditor(bool editor);
    static void SetDebugBuild(bool debugBuild);
    // Back to the defaults above.
    static void Reset();
};

} // namespace engine
