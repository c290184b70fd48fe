/*
 * Shows one short message on an overlay canvas, then fades and hides it. Init starts a showing: it
 * activates the object, moves it under the tagged canvas, writes text and colour and sets the time
 * to hide. Update compares the clock with that time and does the fading. CreateDefault and
 * EnsureOverlayCanvas build the needed objects in code.
 */
#include "core/popup_message.h"

#include "core/text_localizer.h"
#include "engine/platform/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

#include <algorithm>

namespace core {
namespace {

// Above every scene's canvas.
constexpr int kOverlaySortOrder = 1000;
constexpr float kTextHeight = 48.0f;
constexpr float kTopInset = 90.0f;

} // namespace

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

engine::GameObject* PopupMessage::EnsureOverlayCanvas(engine::GameObject* persistentParent) {
    for (engine::GameObject* tagged : engine::GameObject::FindGameObjectsWithTag(CanvasTag)) {
        // The tag alone is not enough: an object that carries it without a Canvas is passed over
        // and the search goes on.
        if (tagged->GetComponent<engine::Canvas>() != nullptr) {
            return tagged;
        }
    }
    engine::GameObject* canvasObject = engine::GameObject::Create("PopupCanvas", persistentParent);
    canvasObject->SetTag(CanvasTag);
    canvasObject->AddComponent<engine::Canvas>()->sortOrder = kOverlaySortOrder;
    return canvasObject;
}

engine::GameObject* PopupMessage::CreateDefault(engine::GameObject* parent) {
    engine::GameObject* popupObject = engine::GameObject::Create("PopupMessage", parent);
    engine::RectOf(popupObject)->Stretch();
    engine::GameObject* textObject = engine::GameObject::Create("Text", popupObject);
    engine::RectTransform* rect = engine::RectOf(textObject);
    rect->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    rect->SetPivot({0.5f, 1.0f});
    // The anchors span the parent's width, so -40 leaves 20 units free on each side of the centred
    // pivot.
    rect->SetSizeDelta({-40.0f, kTextHeight});
    rect->SetAnchoredPosition({0.0f, -kTopInset});
    auto* text = textObject->AddComponent<engine::Text>();
    text->fontSize = 26;
    text->bold = true;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->raycastTarget = false;
    auto* popup = popupObject->AddComponent<PopupMessage>();
    popup->uiText = engine::Handle<engine::Text>(text);
    return popupObject;
}

void PopupMessage::Init(std::string_view text, engine::Color color) {
    gameObject()->SetActive(true);
    if (engine::GameObject* canvas = engine::GameObject::FindWithTag(CanvasTag);
        canvas != nullptr && gameObject()->parent() != canvas) {
        gameObject()->SetParent(canvas, false);
    }
    engine::Text* element = EnsureText();
    TextLocalizer::SetText(element, text);
    if (element != nullptr) {
        element->color = color;
        // Read back from the element, since SetText may have written a localized text that differs
        // from the one passed in.
        shownText_ = element->text;
    } else {
        shownText_ = std::string(text);
    }
    engine::RectTransform* rect = engine::RectOf(gameObject());
    rect->SetSizeDelta({0.0f, 0.0f});
    rect->SetAnchoredPosition({0.0f, 0.0f});
    gameObject()->transform()->SetLocalScale({1.0f, 1.0f, 1.0f});
    shownColor_ = color;
    ++shownCount_;
    // Shown at 100.0 with the default 5 seconds, it hides at 105.0; a second Init at 103.0 moves
    // that to 108.0.
    hideTime_ = engine::Time::realtimeSinceStartupAsDouble() + startTimeToHide;
}

void PopupMessage::Update() {
    const double now = engine::Time::realtimeSinceStartupAsDouble();
    if (now >= hideTime_) {
        gameObject()->SetActive(false);
        return;
    }
    if (hideTime_ - now < lastSecondsToFade && uiText) {
        // Takes a share of the alpha that is left, so at speed 1 about 37% remains after one
        // second and the hide above removes the rest. The clamp keeps a long frame from pushing
        // alpha below zero.
        const float step = std::clamp(fadeSpeed * engine::Time::unscaledDeltaTime(), 0.0f, 1.0f);
        uiText->color.a += (0.0f - uiText->color.a) * step;
    }
}

} // namespace core
