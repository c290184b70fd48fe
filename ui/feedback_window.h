#pragma once

#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <functional>
#include <string>

namespace engine {
class Button;
class Dropdown;
class InputField;
} // namespace engine

namespace ui {

// Sends a short text with a category, the version and the device block to the feedback form. The text
// stays in the field and Send stays disabled while the post runs; a 2xx answer empties the field and
// thanks the player, any other outcome (no connection, time-out, another status) shows a red popup
// and keeps the text for another try.
class FeedbackWindowUI : public engine::Component {
public:
    engine::Handle<engine::InputField> inputField;
    engine::Handle<engine::Dropdown> dropDown;
    engine::Handle<engine::Button> sendButton;
    double timeoutSeconds = 10.0;
    // Outside the main menu the window that holds this one closes it.
    std::function<void()> closed;

    void SendFeedback();
    void OpenFeedbackFormLink();
    void CloseWindow();
    bool isPosting() const { return posting_; }
    // The text of the last post (for tests and logs).
    const std::string& lastPostedText() const { return lastPostedText_; }

private:
    bool posting_ = false;
    std::string lastPostedText_;
};

} // namespace ui
