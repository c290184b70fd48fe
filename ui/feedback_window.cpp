/*
 * Gathers the category, the player's text and the device block into one message, posts it to the
 * configured form, and reports the outcome in a popup. A flag and the disabled send button hold
 * back a second post until the callback of the first one clears them. Closing falls back from the
 * menu's navigation to a callback and then to hiding the object.
 */
#include "ui/feedback_window.h"

#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/system_information.h"
#include "core/translation_manager.h"
#include "core/web_forms_config.h"
#include "engine/base/log.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "ui/main_menu_manager.h"
#include "ui/web_form_routine.h"

namespace ui {
namespace {

constexpr engine::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

} // namespace

void FeedbackWindowUI::SendFeedback() {
    if (posting_ || !inputField || inputField->text().empty()) {
        return;
    }
    std::string category;
    // The dropdown's value is checked against its options; with a value such as -1 the category
    // stays empty and the post still goes out.
    if (dropDown && dropDown->value() >= 0 &&
        dropDown->value() < static_cast<int>(dropDown->options.size())) {
        category = dropDown->options[static_cast<std::size_t>(dropDown->value())].text;
    }
    const std::string text = "Category: " + category + "\n" + "Content:\n" + inputField->text() + "\n" +
                             core::DeviceInformationBlock(core::SystemInformationSource::Current().Read(),
                                                          core::ApplicationVersion::Get());
    lastPostedText_ = text;
    const core::WebFormsConfig config = core::WebFormsConfig::Load();
    // Set before the post starts, so that a callback that runs at once would still find it set and
    // clear it.
    posting_ = true;
    if (sendButton) {
        sendButton->interactable = false;
    }
    engine::Handle<FeedbackWindowUI> self(this);
    PostWebForm(
        config.feedbackPostUrl, {{config.feedbackField, text}},
        [self](const engine::FormPostResult& result) {
            // The popup comes before the handle check because it does not need this window: the
            // player learns the outcome even if the window was destroyed meanwhile.
            if (result.Succeeded()) {
                core::GlobalManager::ShowPopup(
                    core::TranslationManager::GetTranslation("Popup.Feedback.Submitted"), kGreen);
            } else {
                engine::Log::Warning("Feedback post failed: status " + std::to_string(result.status) + " " +
                                     result.error);
                core::GlobalManager::ShowPopup(
                    core::TranslationManager::GetTranslation("Popup.Feedback.Failed"), kRed);
            }
            if (!self) {
                return;
            }
            self->posting_ = false;
            if (self->sendButton) {
                self->sendButton->interactable = true;
            }
            if (result.Succeeded() && self->inputField) {
                self->inputField->SetText("");
            }
        },
        timeoutSeconds);
}

void FeedbackWindowUI::OpenFeedbackFormLink() {
    core::SystemBrowser::OpenURL(core::WebFormsConfig::Load().feedbackFormUrl);
}

void FeedbackWindowUI::CloseWindow() {
    if (auto* navigation = MainMenuNavigation::Instance()) {
        navigation->GoBack();
        return;
    }
    if (closed) {
        closed();
        return;
    }
    gameObject()->SetActive(false);
}

} // namespace ui
