/*
 * Checks a door keypad window and a window with category tabs by calling their handlers directly
 * and stepping a headless world by hand. The keypad is opened with an id and fed digits; on enter
 * they are compared through a fake code service. A match sends a request to a second fake, which
 * records it, and a mismatch shows a popup and locks the enter button for a while. The fakes
 * belong to the fixture, and each keypad test registers the ones it needs before it opens the
 * window.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_services.h"
#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/keypad_door_window.h"
#include "core/popup_message.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

namespace {

struct FakeKeypad : core::IKeypadDoorService {
    std::string code = "1234";
    void OnCodeReset() override {}
    bool IsCode(const std::string& digits) const override { return digits == code; }
};

// Keeps each request as plain ints, so the two byte arguments compare and print as numbers and not
// as characters.
struct FakeRequests : core::IInteractionRequestService {
    std::vector<std::tuple<int, int, int>> sent;
    void Interact(int id, std::uint8_t kind, std::uint8_t slot) override {
        sent.emplace_back(id, kind, slot);
    }
};

class KeypadTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        global_ = engine::GameObject::Create("Global")->AddComponent<core::GlobalManager>();
        input_ = engine::GameObject::Create("Input")->AddComponent<core::InputManager>();
        auto* object = engine::GameObject::Create("Keypad");
        keypad_ = object->AddComponent<core::KeypadDoorWindowUI>();
        keypad_->numbersText = engine::GameObject::Create("Digits", object)->AddComponent<engine::Text>();
        keypad_->enterCodeButton =
            engine::GameObject::Create("Enter", object)->AddComponent<engine::Button>();
        object->SetActive(false); // windows start closed
        world.Step();
    }
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        engine::Locale::Reset();
    }
    // Hands the window one number per character: '7' - '0' gives 7. Only the characters 0 to 9
    // give a valid digit.
    void Type(const std::string& digits) {
        for (char c : digits) {
            keypad_->OnNumberEntered(c - '0');
        }
    }
    bool EnterUsable() const { return keypad_->enterCodeButton->interactable; }

    core::GlobalManager* global_ = nullptr;
    core::InputManager* input_ = nullptr;
    core::KeypadDoorWindowUI* keypad_ = nullptr;
    FakeKeypad codes_;
    FakeRequests requests_;
};

TEST_F(KeypadTest, FourDigitsAtMostAndTheRightCodeOpensTheDoor) {
    // These locals end with the test body, before TearDown runs and before the fixture's fakes
    // they point at are destroyed.
    core::ScopedGameService<core::IKeypadDoorService> keypadRegistration(&codes_);
    core::ScopedGameService<core::IInteractionRequestService> requestRegistration(&requests_);
    keypad_->OpenWindow(77);
    EXPECT_EQ(input_->MovementBlockCount(), 1);
    Type("12345");
    EXPECT_EQ(keypad_->digits(), "1234") << "a fifth digit changes nothing";
    EXPECT_EQ(keypad_->numbersText->text, "1234");
    keypad_->OnPressClear();
    EXPECT_EQ(keypad_->numbersText->text, "");
    Type("1234");
    keypad_->OnPressEnter();
    // Exactly one request in total, so neither the ignored fifth digit nor the clear sent one. Its
    // id is the one given to OpenWindow.
    EXPECT_EQ(requests_.sent, (std::vector<std::tuple<int, int, int>>{{77, 5, 255}}));
    EXPECT_FALSE(keypad_->IsWindowOpen());
    EXPECT_EQ(input_->MovementBlockCount(), 0);
}

TEST_F(KeypadTest, AWrongCodeLocksEnterForOneSecondEvenWhenReopened) {
    core::ScopedGameService<core::IKeypadDoorService> keypadRegistration(&codes_);
    struct Case {
        const char* name;
        double reopenAfter; // < 0: not closed at all
        double usableAt;    // seconds after the wrong code
    };
    // The expected 1.0 s counts from the wrong code in each case: closing at 0.4 s must neither
    // free the button early nor leave it locked for good.
    const Case cases[] = {{"stays open", -1.0, 1.0},
                          {"reopened within the lock", 0.4, 1.0},
                          {"reopened after the lock", 1.5, 1.0}};
    for (const auto& c : cases) {
        keypad_->OpenWindow(77);
        Type("9999");
        keypad_->OnPressEnter();
        EXPECT_FALSE(EnterUsable()) << c.name;
        EXPECT_EQ(keypad_->digits(), "") << c.name;
        EXPECT_EQ(global_->GetPopupMessage()->shownText(),
                  core::TranslationManager::GetTranslation("Popup.Keypad.WrongCode"));
        EXPECT_EQ(global_->GetPopupMessage()->shownColor(), engine::Color::red());
        double elapsed = 0.0;
        bool reopened = false;
        while (elapsed < 2.0) {
            world.Step(0.05);
            elapsed += 0.05;
            // Closes and reopens once per case, under another id, so the lock has to hold for the
            // window and not just for the door that was tried.
            if (c.reopenAfter >= 0.0 && !reopened && elapsed >= c.reopenAfter) {
                keypad_->CloseWindow();
                keypad_->OpenWindow(78);
                reopened = true;
            }
            // The margin of 0.06 s is a little more than one 0.05 s frame. It leaves out the first
            // frame and the last ones before the lock ends, where frame order and rounding of the
            // sum could tip the result.
            if (elapsed < c.usableAt - 0.06 && elapsed > 0.06) {
                EXPECT_FALSE(EnterUsable()) << c.name << " at " << elapsed;
            }
        }
        EXPECT_TRUE(EnterUsable()) << c.name << ": never stuck for the rest of the match";
        keypad_->CloseWindow();
    }
}

TEST_F(KeypadTest, CategoriesShowOnePanelAndMarkItsTab) {
    auto* window = engine::GameObject::Create("Settings");
    window->SetActive(false);
    auto* categories = window->AddComponent<core::WindowWithCategories>();
    for (int i = 0; i < 3; ++i) {
        categories->categoriesPanels.emplace_back(engine::GameObject::Create("Panel", window));
        categories->categoriesButtonsBackgrounds.emplace_back(
            engine::GameObject::Create("Tab", window)->AddComponent<engine::Button>());
    }
    // Two characters per category: P or - for a shown or hidden panel, then b or X for a tab that
    // can or cannot be pressed. "PX-b-b" is the first category open with its own tab disabled.
    auto state = [&] {
        std::string s;
        for (int i = 0; i < 3; ++i) {
            s += categories->categoriesPanels[i]->activeSelf() ? 'P' : '-';
            s += categories->categoriesButtonsBackgrounds[i]->interactable ? 'b' : 'X';
        }
        return s;
    };
    window->SetActive(true);
    EXPECT_EQ(state(), "PX-b-b");
    categories->SelectCategory(2);
    EXPECT_EQ(state(), "-b-bPX");
    // Index 5 is outside the three categories and must leave the selection as it was.
    categories->SelectCategory(5);
    EXPECT_EQ(state(), "-b-bPX");
    // Hiding and showing the window goes back to the first category; the earlier choice of 2 is
    // not kept.
    window->SetActive(false);
    window->SetActive(true);
    EXPECT_EQ(state(), "PX-b-b");
}

} // namespace
