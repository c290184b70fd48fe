#pragma once

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

#include <string>
#include <vector>

namespace engine {

// A control showing one of several options. A click opens a list of the options below it (on top of
// everything else of its canvas, with a click-catcher behind it); clicking an option selects it and
// closes the list, clicking anywhere else only closes it.
class Dropdown : public Selectable, public IPointerClickHandler {
public:
    struct OptionData {
        std::string text;
        std::string image;
    };

    std::vector<OptionData> options;
    // Shows the selected option's text.
    Handle<Text> captionText;
    Event<int> onValueChanged;
    float itemHeight = 30.0f;
    Color listColor = Color::white();
    Color itemTextColor = Color::black();

    int value() const { return value_; }
    // Clamped to the options; raises onValueChanged when it changes.
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return static_cast<bool>(list_); }
    // The open list (its children are the option items, in order), or null.
    GameObject* list() const { return list_.Get(); }

    void OnPointerClick(PointerEventData& data) override;
    void Start() override { RefreshShownValue(); }
    void OnDisable() override { Hide(); }

private:
    friend class DropdownItem;
    void Set(int value, bool notify);
    void OnItemChosen(int index);

    int value_ = 0;
    Handle<GameObject> list_;
    Handle<GameObject> blocker_;
};

// One option of an open dropdown list, or the click-catcher behind it (index -1).
class DropdownItem : public UiComponent, public IPointerClickHandler {
public:
    Handle<Dropdown> owner;
    int index = -1;
    void OnPointerClick(PointerEventData& data) override;
};

} // namespace engine
