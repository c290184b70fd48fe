/*
 * Keeps a selected index within a list of options and builds the popup that changes it. Show
 * creates a click-catcher over the whole canvas and then a list with one item per option. A click
 * on either goes through DropdownItem, which passes its index to OnItemChosen; that closes the
 * popup and stores a real choice the way SetValue does.
 */
#include "engine/ui/dropdown.h"

#include "engine/ui/canvas.h"
#include "engine/world/game_object.h"

namespace engine {

void Dropdown::SetValue(int value) {
    Set(value, true);
}

void Dropdown::SetValueWithoutNotify(int value) {
    Set(value, false);
}

// With 3 options, 7 is stored as 2 and -4 as 0; with no options the value is 0. Value and caption
// are updated before the listeners run, so they see the new state.
void Dropdown::Set(int value, bool notify) {
    const int last = static_cast<int>(options.size()) - 1;
    const int v = last < 0 ? 0 : std::clamp(value, 0, last);
    const bool changed = v != value_;
    value_ = v;
    RefreshShownValue();
    if (changed && notify) {
        onValueChanged.Invoke(value_);
    }
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const auto& t : texts) {
        options.push_back({t, {}});
    }
    RefreshShownValue();
}

// Goes back to index 0 without raising onValueChanged.
void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    if (captionText) {
        const bool valid = value_ >= 0 && value_ < static_cast<int>(options.size());
        captionText->text = valid ? options[static_cast<std::size_t>(value_)].text : std::string();
    }
}

void Dropdown::OnPointerClick(PointerEventData& data) {
    if (data.button == MouseButton::Left && IsInteractable()) {
        if (IsExpanded()) {
            Hide();
        } else {
            Show();
        }
    }
}

void Dropdown::Show() {
    if (IsExpanded() || !IsInteractable()) {
        return;
    }
    // The list and its click-catcher go on the outermost canvas so that they draw above the rest.
    GameObject* canvasObject = nullptr;
    // The loop does not stop at the first canvas, as later matches lie further out.
    for (GameObject* o = gameObject(); o != nullptr; o = o->parent()) {
        if (o->GetComponent<Canvas>() != nullptr) {
            canvasObject = o;
        }
    }
    if (canvasObject == nullptr) {
        return;
    }
    // Created before the list, so that as the earlier sibling it lies beneath it.
    GameObject* blocker = GameObject::Create("Blocker", canvasObject);
    RectOf(blocker)->Stretch();
    blocker->AddComponent<Image>()->color = Color::clear();
    auto* catcher = blocker->AddComponent<DropdownItem>();
    // The index stays -1, which OnItemChosen takes as closing without a choice.
    catcher->owner = Handle<Dropdown>(this);

    const Rect own = rectTransform()->worldRect();
    const Rect canvasRect = RectOf(canvasObject)->worldRect();
    GameObject* list = GameObject::Create("Dropdown List", canvasObject);
    RectTransform* listRect = RectOf(list);
    listRect->SetAnchors({0.0f, 0.0f}, {0.0f, 0.0f});
    listRect->SetPivot({0.0f, 1.0f});
    listRect->SetSizeDelta({own.width, itemHeight * static_cast<float>(options.size())});
    // Anchored to the canvas corner with a top-left pivot, the list hangs down from the dropdown's
    // own corner. A dropdown at (120, 300) on a canvas at (20, 0) gives (100, 300), and three
    // items of height 30 reach down to 210.
    listRect->SetAnchoredPosition({own.x - canvasRect.x, own.y - canvasRect.y});
    list->AddComponent<Image>()->color = listColor;
    for (std::size_t i = 0; i < options.size(); ++i) {
        GameObject* item = GameObject::Create("Item " + std::to_string(i) + ": " + options[i].text, list);
        RectTransform* itemRect = RectOf(item);
        itemRect->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 0.0f, own.width);
        itemRect->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, itemHeight * static_cast<float>(i),
                                                itemHeight);
        item->AddComponent<Image>()->color = Color::clear();
        auto* chooser = item->AddComponent<DropdownItem>();
        chooser->owner = Handle<Dropdown>(this);
        chooser->index = static_cast<int>(i);
        GameObject* label = GameObject::Create("Item Label", item);
        RectOf(label)->Stretch();
        auto* text = label->AddComponent<Text>();
        text->text = options[i].text;
        text->color = itemTextColor;
        text->richText = false;
        text->raycastTarget = false;
        text->alignment = TextAnchor::MiddleLeft;
        if (captionText) {
            text->fontName = captionText->fontName;
            text->fontSize = captionText->fontSize;
        }
    }
    list_ = Handle<GameObject>(list);
    blocker_ = Handle<GameObject>(blocker);
}

// Does nothing when already closed. Resetting the handles makes IsExpanded false at once.
void Dropdown::Hide() {
    if (GameObject* list = list_.Get()) {
        Object::Destroy(list);
    }
    if (GameObject* blocker = blocker_.Get()) {
        Object::Destroy(blocker);
    }
    list_.Reset();
    blocker_.Reset();
}

// Closes first, so a listener of onValueChanged finds the dropdown already collapsed.
void Dropdown::OnItemChosen(int index) {
    Hide();
    if (index >= 0) {
        SetValue(index);
    }
}

void DropdownItem::OnPointerClick(PointerEventData& data) {
    if (data.button == MouseButton::Left) {
        if (Dropdown* d = owner.Get()) {
            d->OnItemChosen(index);
        }
    }
}

} // namespace engine
