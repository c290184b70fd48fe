#pragma once

#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/game_object.h"

#include <functional>
#include <string>

namespace ui {

// The panel of a match window on the window layer, centred with `offset`, with its title and a
// close button calling `close`.
engine::GameObject* BuildWindowFrame(engine::GameObject* windowsRoot, const std::string& name,
                                     const std::string& titleTerm, engine::Vector2 size,
                                     engine::Vector2 offset);
void AddCloseButton(engine::GameObject* frame, std::function<void()> close);

// A closed window of type W in such a frame, put in its slot of the windows manager in place of the
// scene's empty one.
template <class W>
W* BuildMatchWindow(core::UIWindowsManager* windows, core::WindowType type, engine::GameObject* windowsRoot,
                    const std::string& name, const std::string& titleTerm, engine::Vector2 size,
                    engine::Vector2 offset) {
    engine::GameObject* frame = BuildWindowFrame(windowsRoot, name, titleTerm, size, offset);
    W* window = frame->AddComponent<W>();
    AddCloseButton(frame, [self = engine::Handle<W>(window)] {
        if (self) {
            self->CloseWindow();
        }
    });
    frame->SetActive(false);
    if (core::UIWindow* placeholder = windows->GetWindow(type);
        placeholder != nullptr && placeholder != window) {
        engine::Object::Destroy(placeholder->gameObject());
    }
    windows->SetWindow(type, window);
    return window;
}

} // namespace ui
