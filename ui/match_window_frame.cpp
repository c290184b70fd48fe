/*
 * Builds the shell of a match window from the menu widgets: a centred panel with a title along its
 * top edge, and a close button that a second call adds to the finished panel.
 */
#include "ui/match_window_frame.h"

#include "engine/ui/selectable.h"
#include "ui/menu_widgets.h"

namespace ui {

namespace w = widgets;

engine::GameObject* BuildWindowFrame(engine::GameObject* windowsRoot, const std::string& name,
                                     const std::string& titleTerm, engine::Vector2 size,
                                     engine::Vector2 offset) {
    engine::GameObject* frame = w::Place(name, windowsRoot, {0.5f, 0.5f}, {0.5f, 0.5f}, size, offset);
    w::Background(frame, MenuStyle::Panel);
    w::Label(w::Place("Title", frame, {0.5f, 1.0f}, {0.5f, 1.0f}, {size.x - 80.0f, 40.0f}), titleTerm, true,
             MenuStyle::TitleSize);
    return frame;
}

void AddCloseButton(engine::GameObject* frame, std::function<void()> close) {
    // Anchor and pivot are both the top right corner, so the negative position moves the button 4
    // units inward from each edge.
    w::MakeButton(w::Place("Close", frame, {1.0f, 1.0f}, {1.0f, 1.0f}, {64.0f, 30.0f}, {-4.0f, -4.0f}),
                  "Feedback.Close", MenuStyle::ButtonColor, 12)
        ->onClick.AddListener(std::move(close));
}

} // namespace ui
