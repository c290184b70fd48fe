// The phone window built headless: its signal by map and height, the place buttons per map and a
// map number from the server outside the three.
#include "core/game_session_state.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"
#include "ui/menu_widgets.h"
#include "ui/phone_window.h"

#include <gtest/gtest.h>

namespace {

// Builds the phone window alone, with no server or match. The window reads its map and height from
// global game state, so that state is reset before and after each test.
class PhoneWindowTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        core::GameSessionState::ResetToDefaults();
        phone = ui::BuildPhoneWindow(engine::GameObject::Create("Windows"));
        app = phone->requestAnObjectApp.Get();
    }
    void TearDown() override {
        // The world goes first, while the game state and locale its objects were built with are
        // still in place.
        HeadlessWorldTest::TearDown();
        core::GameSessionState::ResetToDefaults();
        engine::Locale::Reset();
    }
    // Reads the labels in button order, so comparing the result checks the order of the places
    // too.
    std::vector<std::string> PlaceNames() const {
        std::vector<std::string> names;
        for (const auto& button : app->placeButtons()) {
            names.push_back(ui::widgets::ButtonLabel(button.Get())->text);
        }
        return names;
    }

    // Plain pointers into the built window, set anew by SetUp for each test.
    ui::PhoneWindowUI* phone = nullptr;
    ui::RequestAnObjectPhoneAppUI* app = nullptr;
};

TEST_F(PhoneWindowTest, SignalByMapAndHeight) {
    using core::HeightLevel;
    using core::MapId;
    // On Map1 only the roof has a signal; the other two maps have one even at levels where Map1
    // has none.
    struct Case {
        MapId map;
        HeightLevel level;
        bool signal;
    } cases[] = {
        {MapId::Map1, HeightLevel::GroundLevel, false}, {MapId::Map1, HeightLevel::Underground, false},
        {MapId::Map1, HeightLevel::Vents, false},       {MapId::Map1, HeightLevel::Roof, true},
        {MapId::Map2, HeightLevel::GroundLevel, true},  {MapId::Map3, HeightLevel::Underground, true},
    };
    for (const Case& c : cases) {
        core::GameSessionState::map = c.map;
        core::GameSessionState::localHeightLevel = c.level;
        EXPECT_EQ(ui::PhoneWindowUI::HasSignal(), c.signal)
            << "map " << static_cast<int>(c.map) << " level " << static_cast<int>(c.level);
    }
}

TEST_F(PhoneWindowTest, EachMapGetsItsPlacesAndAMapOutsideTheThreeGetsNone) {
    core::GameSessionState::map = core::MapId::Map2;
    // Init takes the map from the game state, so the map must be set before the call.
    app->Init();
    EXPECT_EQ(PlaceNames(), (std::vector<std::string>{"the north shore", "the south pier"}));
    EXPECT_EQ(app->locationButtonsParent->childCount(), 2u);
    EXPECT_EQ(app->objectImage->sprite, "Vehicles/Map2");

    // A second start (the next match of the scene) rebuilds rather than adds, and forgets the choice.
    core::GameSessionState::map = core::MapId::Map3;
    // The buttons are still those of Map2 here, as Init has not run for Map3. This leaves a choice
    // of 0 that Init must turn back into -1.
    app->SelectLocation(app->placeButtons()[0].Get());
    app->Init();
    // Three places, not the five that adding to the earlier two would give.
    EXPECT_EQ(PlaceNames().size(), 3u);
    EXPECT_EQ(app->locationButtonsParent->childCount(), 3u);
    EXPECT_EQ(app->selectedLocation(), -1);
    EXPECT_FALSE(app->requestButton->interactable);

    engine::LogCapture log;
    core::GameSessionState::map = static_cast<core::MapId>(4);
    // An unknown map is logged and the three buttons of Map3 are still removed, leaving an empty
    // list.
    app->Init();
    EXPECT_TRUE(log.Contains("Missing Map"));
    EXPECT_TRUE(app->placeButtons().empty());
    EXPECT_EQ(app->locationButtonsParent->childCount(), 0u);

    // Called directly, past the disabled button, to reach the branch for a request with no place
    // chosen.
    app->RequestHelicopter();
    EXPECT_TRUE(log.Contains("This shouldn't happen, no location selected for helicopter"));
}

} // namespace
