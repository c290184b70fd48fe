#include "core/popup_message.h"

#include "core/text_localizer.h"
#include "engine/platform/time.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

namespace core {

void PopupMessage::Awake() {
    EnsureText();
}

engine::Text* PopupMessage::EnsureText() {
    if (!uiText) {
        uiText = gameObject()->GetComponentInChildren<engine::Text>(true);
    }
    if (!uiText) {
        auto* child = engine::GameObject::Create("Text", gameObject());
        uiText = child->AddComponent<engine::Text>();
    }
    return uiText.Get();
}

void PopupMessage::Init(std::string_view text, engine::Color color) {
    gameObject()->SetActive(true);
    engine::Text* element = EnsureText();
    TextLocalizer::SetText(element, text);
    if (element != nullptr) {
        element->color = color;
        shownText_ = element->text;
    } else {
        shownText_ = std::string(text);
    }
    shownColor_ = color;
    ++shownCount_;
    hideTime_ = engine::Time::realtimeSinceStartupAsDouble() + startTimeToHide;
}

void PopupMessage::Update() {
    if (engine::Time::realtimeSinceStartupAsDouble() >= hideTime_) {
        gameObject()->SetActive(false);
    }
}

} // namespace core
