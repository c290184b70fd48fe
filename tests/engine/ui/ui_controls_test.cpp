/*
 * Works the UI controls with simulated pointer and keyboard input and checks their values, events
 * and drawing. A typical test puts a control on the fixture's canvas, adds a listener that records
 * its calls, sends input and compares the record; the WithoutNotify setters must leave that record
 * as it was. InputFieldTest and ScrollRectTest share the set-up of a text field and of a scrolling
 * column. Where a test sets state directly, it runs world.Step() before it reads the frame record.
 */
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "tests/engine/ui/ui_fixture.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

using namespace engine;

namespace {

class UiControlsTest : public ui_test::UiTest {};

TEST_F(UiControlsTest, ButtonClicksOnlyWhileUsable) {
    GameObject* object = Box("Button", canvasObject, 0, 0, 100, 40);
    auto* button = object->AddComponent<Button>();
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });
    pointer.Click(object);
    EXPECT_EQ(clicks, 1);
    button->interactable = false;
    pointer.Click(object);
    EXPECT_EQ(clicks, 1);
    button->interactable = true;
    auto* group = canvasObject->AddComponent<CanvasGroup>();
    group->interactable = false; // a group far above forbids it too
    pointer.Click(object);
    EXPECT_EQ(clicks, 1);
    // The button's own switch has been true again since before the group's ban, so lifting the ban
    // is enough for the next click to count.
    group->interactable = true;
    pointer.Click(object);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiControlsTest, TogglesNotifyOnUserChangesAndGroupsKeepOneOn) {
    std::vector<Toggle*> toggles;
    std::vector<std::string> log;
    GameObject* groupObject = Place("Roles", canvasObject, 0, 0, 300, 50);
    auto* group = groupObject->AddComponent<ToggleGroup>();
    for (int i = 0; i < 3; ++i) {
        GameObject* o =
            Box("Toggle" + std::to_string(i), groupObject, 100.0f * static_cast<float>(i), 0, 90, 50);
        auto* toggle = o->AddComponent<Toggle>();
        GameObject* check = Box("Check", o, 10, 10, 20, 20);
        toggle->graphic = check->GetComponent<Image>();
        // The handler outlives the loop, so i is captured by value; log is captured by reference,
        // so that all three toggles write to one record.
        toggle->onValueChanged.AddListener(
            [&log, i](bool on) { log.push_back(std::to_string(i) + (on ? "+" : "-")); });
        toggle->SetGroup(group);
        toggles.push_back(toggle);
    }
    // Set up from stored state: no handler runs.
    toggles[1]->SetIsOnWithoutNotify(true);
    world.Step();
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(toggles[1]->graphic->enabled());
    EXPECT_FALSE(toggles[0]->graphic->enabled());

    pointer.Click(toggles[2]->gameObject());
    // The order is part of the check: the old toggle reports off before the new one reports on.
    EXPECT_EQ(log, (std::vector<std::string>{"1-", "2+"}));
    EXPECT_FALSE(toggles[1]->isOn());
    EXPECT_FALSE(toggles[1]->graphic->enabled());
    // The one that is on cannot be clicked off while the group needs one.
    log.clear();
    pointer.Click(toggles[2]->gameObject());
    EXPECT_TRUE(toggles[2]->isOn());
    EXPECT_TRUE(log.empty());
    group->allowSwitchOff = true;
    pointer.Click(toggles[2]->gameObject());
    EXPECT_EQ(log, (std::vector<std::string>{"2-"}));
    EXPECT_FALSE(group->AnyTogglesOn());

    // A check mark the scene destroyed is simply gone for its toggle.
    Object::DestroyImmediate(toggles[0]->graphic->gameObject());
    // The graphic handle tests false once its object is destroyed. This toggle was off until now,
    // so the click has to switch it on with no mark to show.
    pointer.Click(toggles[0]->gameObject());
    EXPECT_TRUE(toggles[0]->isOn());
    EXPECT_FALSE(toggles[0]->graphic);
}

TEST_F(UiControlsTest, SliderClampsRoundsAndNotifiesOnlyOnChange) {
    GameObject* object = Box("Slider", canvasObject, 100, 100, 200, 20);
    auto* slider = object->AddComponent<Slider>();
    GameObject* fill = Box("Fill", object, 0, 0, 0, 0);
    slider->fillRect = RectOf(fill);
    std::vector<float> changes;
    slider->onValueChanged.AddListener([&](float v) { changes.push_back(v); });
    // The limits come first, so that 15 falls inside the range. Setting them raises no event
    // either, as the empty record below shows.
    slider->minValue = 10;
    slider->maxValue = 30;
    slider->SetValueWithoutNotify(15);
    EXPECT_FLOAT_EQ(slider->value(), 15);
    EXPECT_TRUE(changes.empty());
    slider->SetValue(15); // unchanged: no event
    EXPECT_TRUE(changes.empty());
    slider->SetValue(99);
    EXPECT_EQ(changes, (std::vector<float>{30}));

    // A press at three quarters of the width picks three quarters of the range; the fill follows.
    slider->wholeNumbers = true;
    // 150.4 of 200 is 0.752 of the width, which gives 10 + 0.752 * 20 = 25.04 and rounds to 25.
    // The fill follows the rounded value, not the pointer: (25 - 10) / 20 = 0.75, or 150 wide.
    pointer.Click(Vector2{100 + 150.4f, 110});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_FLOAT_EQ(changes.back(), 25);
    EXPECT_NEAR(RectOf(fill)->anchorMax().x, 0.75f, 1e-5f);
    EXPECT_NEAR(WorldRect(fill).width, 150, 0.01f);
}

class InputFieldTest : public UiControlsTest {
protected:
    // The initialisers of the members declared below run before this body, so the listeners write
    // into vectors that already exist.
    InputFieldTest() {
        GameObject* object = Box("Field", canvasObject, 0, 0, 300, 30);
        field = object->AddComponent<InputField>();
        GameObject* label = Place("Text", object, 0, 0, 300, 30);
        field->textComponent = label->AddComponent<Text>();
        field->onValueChanged.AddListener([this](const std::string& t) { changes.push_back(t); });
        field->onEndEdit.AddListener([this](const std::string& t) { ends.push_back(t); });
        Box("Elsewhere", canvasObject, 500, 0, 50, 50);
    }
    InputField* field = nullptr;
    std::vector<std::string> changes;
    std::vector<std::string> ends;
};

constexpr const char* kGrin = "\xF0\x9F\x98\x80"; // U+1F600: two UTF-16 units

TEST_F(InputFieldTest, LimitCountsUtf16UnitsAndNeverSplitsACharacter) {
    field->characterLimit = 5;
    pointer.Click(field->gameObject());
    ASSERT_TRUE(field->isFocused());
    keyboard.Type(std::string("ab") + kGrin + "cd");
    EXPECT_EQ(field->text(), std::string("ab") + kGrin + "c"); // a, b, two units, c: five
    field->characterLimit = 3;
    field->SetText(std::string("ab") + kGrin); // the face would need units 3 and 4: cut before it
    EXPECT_EQ(field->text(), "ab");
    // The field holds two units and the face needs two more, which exceeds the limit of 3, so it
    // is refused whole. The z needs one and fits.
    keyboard.Type(kGrin);
    EXPECT_EQ(field->text(), "ab");
    keyboard.Type("z");
    EXPECT_EQ(field->text(), "abz");
    // Backspace removes a whole character.
    field->characterLimit = 0;
    // With the limit at 0 the field still takes these three units, so 0 does not mean that nothing
    // fits.
    field->SetText(std::string("x") + kGrin);
    // The face is four bytes long. One press has to take all of them, because removing fewer would
    // leave text that is not valid UTF-8.
    keyboard.Press(Key::Backspace);
    EXPECT_EQ(field->text(), "x");
}

TEST_F(InputFieldTest, SetTextHoldsOnlyValidUtf8) {
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
    struct Case {
        std::string given;
        std::string held;
    };
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and b is one. In the over-long case E0 may not be followed by 80, so the sequence breaks at
    // once and each of its three bytes gets a replacement of its own.
    const Case cases[] = {
        {"ok", "ok"},
        {"a\xFF"
         "b",
         "a" + replacement + "b"},                                 // a byte no character starts with
        {"\xC3", replacement},                                     // cut short
        {"\xE0\x80\xAF", replacement + replacement + replacement}, // over-long slash
        {std::string("ab") + kGrin, std::string("ab") + kGrin},
    };
    for (const Case& c : cases) {
        field->SetText(c.given);
        EXPECT_EQ(field->text(), c.held) << c.given;
        field->SetTextWithoutNotify(c.given);
        EXPECT_EQ(field->text(), c.held) << c.given;
    }
}

TEST_F(InputFieldTest, TypingRaisesChangesAndEnterOrLeavingEndsTheEdit) {
    keyboard.Type("ignored"); // not focused yet
    EXPECT_TRUE(changes.empty());
    pointer.Click(field->gameObject());
    keyboard.Type("Hi");
    keyboard.Type(" <b>");
    // One event per Type call, carrying the whole text and not just the part that was added.
    EXPECT_EQ(changes, (std::vector<std::string>{"Hi", "Hi <b>"}));
    EXPECT_EQ(field->textComponent->text, "Hi <b>");
    EXPECT_FALSE(field->textComponent->richText) << "typed tags stay literal";
    keyboard.Press(Key::KeypadEnter);
    EXPECT_EQ(ends, (std::vector<std::string>{"Hi <b>"}));
    EXPECT_FALSE(field->isFocused());
    keyboard.Type("more");
    EXPECT_EQ(field->text(), "Hi <b>");

    // Here code gives the focus and a click elsewhere ends the edit. It is reported as a second
    // end although the text has not changed.
    field->ActivateInputField();
    world.Step();
    pointer.Click(GameObject::Find("Elsewhere"));
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_FALSE(field->isFocused());

    // Without notify: no change event.
    changes.clear();
    field->SetTextWithoutNotify("quiet");
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(field->textComponent->text, "quiet");
}

TEST_F(InputFieldTest, ContentTypesFilterWhatCanBeTyped) {
    struct Case {
        InputField::ContentType type;
        const char* typed;
        const char* expected;
    };
    // A refused character is dropped and the rest still goes in. The minus is taken at the front
    // but not at the end, the second point and the second @ are refused, and even Standard text
    // takes no tab.
    const Case cases[] = {
        {InputField::ContentType::IntegerNumber, "-12a3-", "-123"},
        {InputField::ContentType::DecimalNumber, "1.5.2x", "1.52"},
        {InputField::ContentType::Alphanumeric, "ab-c_1 2", "abc12"},
        {InputField::ContentType::Pin, "12ab34", "1234"},
        {InputField::ContentType::EmailAddress, "a@b@c d", "a@bcd"},
        {InputField::ContentType::Standard, "tab\there", "tabhere"},
    };
    for (const Case& c : cases) {
        field->SetTextWithoutNotify("");
        field->contentType = c.type;
        field->ActivateInputField();
        keyboard.Type(c.typed);
        EXPECT_EQ(field->text(), c.expected) << c.typed;
    }
    field->contentType = InputField::ContentType::Password;
    field->SetText("secret");
    EXPECT_EQ(field->textComponent->text, "******");
}

TEST_F(InputFieldTest, CopyAndPasteGoThroughTheBackendClipboard) {
    field->SetText("CODE42");
    field->ActivateInputField();
    world.Step();
    keyboard.Chord(Key::LeftControl, Key::C);
    EXPECT_EQ(world.backend().GetClipboard(), "CODE42");
    world.backend().SetClipboard("+x");
    keyboard.Chord(Key::LeftControl, Key::V);
    // The copy took the whole text without a selection being made, yet the paste adds at the end.
    // Selecting everything on activation would break this check, since the paste would then
    // replace the text.
    EXPECT_EQ(field->text(), "CODE42+x");
}

// The window learns where the edited field is (for the input method's candidates) only from the
// frame record, so the record must carry it exactly while an edit runs.
TEST_F(InputFieldTest, FrameRecordCarriesTheEditedFieldsRectangleOnlyWhileItHasFocus) {
    // Moved away from the origin, so that a rectangle left at zero could not pass by chance.
    RectOf(field->gameObject())->SetAnchoredPosition({40, 70});
    world.Step();
    EXPECT_FALSE(world.lastFrame().textInputRect) << "no field edited";
    EXPECT_EQ(world.lastFrame().keyboardFocus, 0u);

    pointer.Click(field->gameObject());
    ASSERT_TRUE(field->isFocused());
    ASSERT_TRUE(world.lastFrame().textInputRect);
    ui_test::ExpectRect(*world.lastFrame().textInputRect, WorldRect(field->gameObject()), "edited field");
    EXPECT_EQ(world.lastFrame().textInputRect->x, 40.0f);
    EXPECT_EQ(world.lastFrame().keyboardFocus, field->gameObject()->instanceId());

    // Enter ends the edit; the field stays selected (outlined) but takes no text.
    keyboard.Press(Key::Return);
    ASSERT_FALSE(field->isFocused());
    EXPECT_FALSE(world.lastFrame().textInputRect);
    // The two values part here: keyboardFocus follows the selected object, while textInputRect
    // follows the running edit.
    EXPECT_EQ(world.lastFrame().keyboardFocus, field->gameObject()->instanceId());

    field->ActivateInputField();
    world.Step();
    ASSERT_TRUE(world.lastFrame().textInputRect);
    // Hidden in the middle of an edit, with no Enter or click to end it; the rectangle has to go
    // all the same.
    field->gameObject()->SetActive(false);
    world.Step();
    EXPECT_FALSE(world.lastFrame().textInputRect) << "a hidden field is not edited";
}

TEST_F(UiControlsTest, DropdownListsOptionsAndSelectsTheClickedOne) {
    GameObject* object = Box("Language", canvasObject, 100, 500, 200, 30);
    auto* dropdown = object->AddComponent<Dropdown>();
    GameObject* caption = Place("Label", object, 0, 0, 200, 30);
    dropdown->captionText = caption->AddComponent<Text>();
    dropdown->AddOptions({"English", "French", "German"});
    std::vector<int> changes;
    dropdown->onValueChanged.AddListener([&](int v) { changes.push_back(v); });
    dropdown->SetValueWithoutNotify(1);
    EXPECT_EQ(dropdown->captionText->text, "French");
    EXPECT_TRUE(changes.empty());

    pointer.Click(object);
    ASSERT_TRUE(dropdown->IsExpanded());
    // The pointer is of use only while the dropdown is open: closing removes the list, so the test
    // leaves it alone after choosing an option.
    GameObject* list = dropdown->list();
    ASSERT_EQ(list->childCount(), 3u);
    // The list opens below the control, one row per option.
    ui_test::ExpectRect(WorldRect(list->GetChild(0)), {100, 470, 200, 30}, "first option");
    pointer.Click(list->GetChild(2));
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(changes, (std::vector<int>{2}));
    EXPECT_EQ(dropdown->captionText->text, "German");

    // Clicking beside the open list only closes it.
    pointer.Click(object);
    ASSERT_TRUE(dropdown->IsExpanded());
    pointer.Click(Vector2{900, 100});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(changes.size(), 1u);
    world.Step();
    // The search comes after a Step, which gives the closed list's object a frame in which to go.
    EXPECT_EQ(GameObject::Find("Dropdown List"), nullptr);
}

// A view of 200 x 200 at y 100..300 holds ten rows of 50. The content is thus 500 high with 300 of
// it out of view, and the positions expected below rest on these numbers.
class ScrollRectTest : public UiControlsTest {
protected:
    ScrollRectTest() {
        GameObject* view = Box("View", canvasObject, 100, 100, 200, 200);
        view->AddComponent<RectMask2D>();
        scroll = view->AddComponent<ScrollRect>();
        scroll->horizontal = false;
        GameObject* contentObject = GameObject::Create("Content", view);
        content = RectOf(contentObject);
        // Both anchors lie on the view's top edge and span its width, and the pivot is at the top
        // too. The content is as wide as the view and grows downwards, which keeps the first row
        // at the top.
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 0});
        auto* column = contentObject->AddComponent<VerticalLayoutGroup>();
        column->childForceExpandHeight = false;
        // Takes the height from the column's preferred 10 * 50 = 500. Without it the size delta of
        // 0 would leave the content no height to scroll.
        contentObject->AddComponent<ContentSizeFitter>()->verticalFit =
            ContentSizeFitter::FitMode::PreferredSize;
        for (int i = 0; i < 10; ++i) {
            GameObject* row = Box("Row" + std::to_string(i), contentObject, 0, 0, 10, 10);
            row->AddComponent<LayoutElement>()->preferredHeight = 50;
            rows.push_back(row);
        }
        scroll->content = content;
        world.Step();
    }
    ScrollRect* scroll = nullptr;
    RectTransform* content = nullptr;
    std::vector<GameObject*> rows;
};

TEST_F(ScrollRectTest, NormalisedPositionRunsFromTopToEnd) {
    // The position runs against the offset: 1 is the top, 0 the end, and the content has moved up
    // by 300 * (1 - position).
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);
    scroll->ScrollToEnd();
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-4f);
    // The newest row stands at the bottom of the view.
    EXPECT_NEAR(WorldRect(rows.back()).y, 100, 0.01f);
    scroll->SetVerticalNormalizedPosition(0.5f);
    // 500 of content in 200 of view: half of the 300 hidden above.
    EXPECT_NEAR(WorldRect(rows[0]).yMax(), 300 + 150, 0.01f);
}

TEST_F(ScrollRectTest, WheelMovesTheContentWithinItsBounds) {
    pointer.Scroll({200, 200}, {0, -2}); // wheel down: later rows come up
    EXPECT_NEAR(WorldRect(rows[0]).yMax(), 300 + 2 * scroll->scrollSensitivity, 0.01f);
    pointer.Scroll({200, 200}, {0, 100}); // far up: stops at the top
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-4f);
    pointer.Scroll({200, 200}, {0, -100}); // far down: stops at the end
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-4f);
}

// A scroll moves only the content: every row must still be drawn where it now stands, with what was
// changed in it while it was out of view, and the pointer must find the row under it.
TEST_F(ScrollRectTest, EachScrollDrawsEveryRowWhereItNowStands) {
    struct Step {
        const char* what;
        std::function<void()> apply;
        float offset; // how far the content has moved up from the top
    };
    // Two wheel notches move the content by 40, so one is worth 20. Row 9 and row 0 are out of
    // view when they are recoloured; the later step that brings each of them back must draw it in
    // the new colour.
    const std::vector<Step> steps = {
        {"wheel down",
         [&] {
             pointer.Scroll({200, 200}, {0, -2});
         },
         40},
        {"hidden row 9 recoloured", [&] { rows[9]->GetComponent<Image>()->color = Color::red(); }, 40},
        {"half way", [&] { scroll->SetVerticalNormalizedPosition(0.5f); }, 150},
        {"to the end", [&] { scroll->ScrollToEnd(); }, 300},
        {"row 0 recoloured at the end", [&] { rows[0]->GetComponent<Image>()->color = Color::green(); }, 300},
        {"back to the top", [&] { scroll->SetVerticalNormalizedPosition(1.0f); }, 0},
    };
    for (const Step& step : steps) {
        step.apply();
        world.Step();
        const auto& list = world.lastFrame().uiDrawList;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto drawn = std::find_if(list.begin(), list.end(), [&](const UiDrawCommand& c) {
                return c.source == rows[i]->instanceId();
            });
            // The first row's top starts at 300 and rises with the offset; each further row is 50
            // lower. At offset 40, row 4 has its top at 140 and shows partly, while row 5 at 90 is
            // out.
            const float top = 300 + step.offset - 50.0f * static_cast<float>(i);
            // The view spans y 100..300: a row shows when any of it lies inside, and only then is drawn.
            if (top <= 100 || top - 50 >= 300) {
                // Merely touching the edge counts as out: at offset 150, row 2 covers 300..350 and
                // is not drawn.
                EXPECT_EQ(drawn, list.end()) << step.what << ", row " << i << " is out of view";
                continue;
            }
            ASSERT_NE(drawn, list.end()) << step.what << ", row " << i;
            // A partly visible row is expected with its full rectangle too; the mask does not trim
            // the rectangle itself.
            ui_test::ExpectRect(drawn->rect, {100, top - 50, 200, 50}, step.what);
            EXPECT_EQ(drawn->color, rows[i]->GetComponent<Image>()->color) << step.what << ", row " << i;
        }
        // The row 25 pixels below the top of the view is the one the offset brings there.
        const auto under = static_cast<std::size_t>((step.offset + 25) / 50);
        // This point is 25 below the view's top. At offset 40 the division gives 65 / 50 = 1, and
        // row 1 covers y 240..290.
        const Graphic* hit = ui().Raycast({200, 275});
        ASSERT_NE(hit, nullptr) << step.what;
        EXPECT_EQ(hit->gameObject(), rows[under]) << step.what;
    }
    EXPECT_EQ(rows[9]->GetComponent<Image>()->color, Color::red());
}

TEST_F(ScrollRectTest, MaskClipsDrawingAndThePointer) {
    int clicks = 0;
    auto* button = rows[9]->AddComponent<Button>();
    button->onClick.AddListener([&] { ++clicks; });
    world.Step();
    // Looks at the latest frame on every call and returns a copy of the command, or nothing if row
    // 9 was not drawn.
    const auto drawnRow9 = [&] {
        const auto& list = world.lastFrame().uiDrawList;
        const auto found = std::find_if(list.begin(), list.end(), [&](const UiDrawCommand& c) {
            return c.source == rows[9]->instanceId();
        });
        return found != list.end() ? std::optional<UiDrawCommand>(*found) : std::nullopt;
    };
    // Row 9 lies below the view (y -150..-100): not drawn, and not clickable there.
    EXPECT_FALSE(drawnRow9().has_value());
    pointer.Click(Vector2{200, 100 - 125}); // where the row is, outside the mask
    EXPECT_EQ(clicks, 0);
    scroll->ScrollToEnd();
    world.Step();
    const auto shown = drawnRow9();
    ASSERT_TRUE(shown.has_value());
    EXPECT_TRUE(shown->clipped);
    // The clip is the view's rectangle, not the row's. At the end row 9 covers y 100..150, wholly
    // inside the view, and its command still carries the clip.
    ui_test::ExpectRect(shown->clip, {100, 100, 200, 200}, "clip");
    pointer.Click(rows[9]);
    EXPECT_EQ(clicks, 1);
}

} // namespace
