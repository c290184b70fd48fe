/*
 * Runs a door keypad and a tabbed window. Typed digits gather in digits_, and each change is
 * pushed to the text through ShowDigits. Enter passes them to the keypad service: a match sends an
 * interaction for doorId_ and closes the window, anything else locks the enter button. The lock is
 * kept both as the button's state and as the end time lockedUntil_, from which OnEnable rebuilds
 * it.
 */
#include "core/keypad_door_window.h"

#include <fmt/format.h>

#include "core/audio_manager.h"
#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

namespace core {

namespace {

void PlayOnUi(SoundEffect effect) {
    if (auto* effects = AudioEffectsManager::Instance()) {
        effects->PlaySound(effect, 0.0f, AudioLayer::UI);
    }
}

} // namespace

void KeypadDoorWindowUI::OnEnable() {
    // Drops a pending unlock from an earlier opening, as the time left is worked out anew below. A
    // wrong code at 10.0 s sets the end to 11.0, so enabling at 10.4 schedules the unlock 0.6 s
    // ahead.
    CancelInvokes();
    digits_.clear();
    ShowDigits();
    const double left = lockedUntil_ - engine::Time::timeAsDouble();
    if (left > 0.0) {
        Invoke([this] { EnableEnterCodeButton(); }, static_cast<float>(left));
    } else {
        EnableEnterCodeButton();
    }
}

void KeypadDoorWindowUI::OpenWindow(int doorInteractableId) {
    // The id may be stored after opening because OnEnable does not read doorId_; only OnPressEnter
    // does.
    UIWindow::OpenWindow();
    doorId_ = doorInteractableId;
}

void KeypadDoorWindowUI::OnNumberEntered(int digit) {
    if (digits_.size() >= MaxDigits || digit < 0 || digit > 9) {
        return;
    }
    // Digits are kept as characters, so leading zeros count: 0, 0, 4, 2 gives "0042".
    digits_.push_back(static_cast<char>('0' + digit));
    ShowDigits();
}

void KeypadDoorWindowUI::OnPressClear() {
    digits_.clear();
    ShowDigits();
}

void KeypadDoorWindowUI::OnPressEnter() {
    const auto* keypad = GameServices<IKeypadDoorService>::Get();
    // Without a keypad service, enter is treated as a wrong code.
    if (keypad != nullptr && keypad->IsCode(digits_)) {
        PlayOnUi(SoundEffect::KeypadDoorPositive);
        if (auto* requests = GameServices<IInteractionRequestService>::Get()) {
            requests->Interact(doorId_, KeypadDoorKind, NoSlot);
        }
        CloseWindow();
    } else {
        if (enterCodeButton) {
            enterCodeButton->interactable = false;
        }
        lockedUntil_ = engine::Time::timeAsDouble() + WrongCodeLock;
        Invoke([this] { EnableEnterCodeButton(); }, WrongCodeLock);
        PlayOnUi(SoundEffect::KeypadDoorNegative);
        GlobalManager::ShowPopup(TranslationManager::GetTranslation("Popup.Keypad.WrongCode"),
                                 engine::Color::red());
    }
    digits_.clear();
    ShowDigits();
}

void KeypadDoorWindowUI::EnableEnterCodeButton() {
    if (enterCodeButton) {
        enterCodeButton->interactable = true;
    }
}

void KeypadDoorWindowUI::ShowDigits() {
    if (numbersText) {
        numbersText->text = digits_;
    }
}

// ---------------------------------------------------------------------------------------------------

void WindowWithCategories::OnEnable() {
    SelectCategory(0);
}

void WindowWithCategories::SelectCategory(std::size_t index) {
    if (index >= categoriesPanels.size()) {
        engine::Log::Error(fmt::format("Missing category {0}", index));
        return;
    }
    // Everything is reset before the chosen tab is set, so no record of the previous tab is
    // needed.
    for (auto& panel : categoriesPanels) {
        if (panel) {
            panel->SetActive(false);
        }
    }
    for (auto& button : categoriesButtonsBackgrounds) {
        if (button) {
            button->interactable = true;
        }
    }
    // The button list may be shorter than the panel list; such a panel still shows, with no button
    // marked.
    if (index < categoriesButtonsBackgrounds.size() && categoriesButtonsBackgrounds[index]) {
        categoriesButtonsBackgrounds[index]->interactable = false;
    }
    if (categoriesPanels[index]) {
        categoriesPanels[index]->SetActive(true);
    }
}

} // namespace core
