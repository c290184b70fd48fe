#pragma once

#include "engine/assets/preferences.h"
#include "engine/assets/resources.h"
#include "engine/platform/time.h"
#include "engine/runtime.h"
#include "engine/sdl/sdl_backend.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "tests/sdl/x_server.h"
#include "tests/support/ui_place.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace sdl_test {

inline std::string DataDir() {
    if (const char* dir = std::getenv("GAME_DATA_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    return std::string(GAME_SOURCE_DIR) + "/data";
}

// A runtime on a manual clock whose backend is a real SDL window on the suite's private X server,
// with one screen canvas. Skipped with the reason when no X server can be started.
class SdlWorldTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        XServer& x = XServer::Shared();
        if (!x.available()) {
            GTEST_SKIP() << "No X server for the window tests: " << x.reason();
        }
        engine::SdlWindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.noAudio = true;
        backend = engine::SdlBackend::Create(options);
        ASSERT_NE(backend, nullptr) << SDL_GetError();
        clock = std::make_shared<engine::ManualClock>(100.0);
        engine::RuntimeOptions ro;
        ro.clock = clock;
        ro.backend = backend;
        runtime = std::make_unique<engine::Runtime>(ro);
        engine::Preferences::SetStore(std::make_shared<engine::PreferencesStore>());
        engine::Resources::SetDataDirectory(DataDir());
        canvasObject = engine::GameObject::Create("Canvas");
        canvas = canvasObject->AddComponent<engine::Canvas>();
        Step();
    }

    void TearDown() override {
        if (runtime) {
            runtime->Shutdown();
        }
        runtime.reset();
        backend.reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            clock->Advance(1.0 / 60.0);
            runtime->Step();
        }
    }

    // An element with its lower-left corner at (x, y) of its parent's lower-left corner.
    static engine::GameObject* Place(const std::string& name, engine::GameObject* parent, float x, float y,
                                     float w, float h) {
        return test_support::PlaceElement(name, parent, x, y, w, h);
    }

    // Pushes an SDL event as the platform would deliver it.
    static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void PushWindowEvent(Uint8 what, int data1 = 0, int data2 = 0) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(backend->window());
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        Push(e);
    }
    // The pointer at screen point (x, y) of the engine (origin bottom-left).
    void PushMouseMove(float x, float y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(backend->window());
        e.motion.x = static_cast<int>(x);
        e.motion.y = kHeight - 1 - static_cast<int>(y);
        Push(e);
    }
    void PushMouseButton(float x, float y, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(backend->window());
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = static_cast<int>(x);
        e.button.y = kHeight - 1 - static_cast<int>(y);
        Push(e);
    }
    void PushKey(SDL_Scancode key, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(backend->window());
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = key;
        e.key.keysym.sym = SDL_GetKeyFromScancode(key);
        Push(e);
    }
    void PushText(const char* utf8, bool composing = false) {
        SDL_Event e{};
        if (composing) {
            e.type = SDL_TEXTEDITING;
            e.edit.windowID = SDL_GetWindowID(backend->window());
            SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
        } else {
            e.type = SDL_TEXTINPUT;
            e.text.windowID = SDL_GetWindowID(backend->window());
            SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        }
        Push(e);
    }

    // The window's pixels as Screen captures them, rows top to bottom.
    struct Capture {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> rgba;
        // The pixel whose centre is at engine screen point (x + 0.5, y + 0.5), y up.
        engine::Color At(int x, int y) const {
            const std::uint8_t* p =
                &rgba[(static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)) *
                      4];
            return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    };
    Capture Grab() {
        Capture c;
        c.width = backend->outputWidth();
        c.height = backend->outputHeight();
        EXPECT_TRUE(backend->CaptureFrame(c.width, c.height, c.rgba));
        return c;
    }

    std::shared_ptr<engine::SdlBackend> backend;
    std::shared_ptr<engine::ManualClock> clock;
    std::unique_ptr<engine::Runtime> runtime;
    engine::GameObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
};

inline void ExpectColor(engine::Color actual, engine::Color expected, const char* what,
                        float tolerance = 0.02f) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

} // namespace sdl_test
