// The minimap and the full map: the projection of a world position onto a map picture, the pictures
// built from the map's layout with the restricted areas for prisoners only, the day and night tint,
// and, in the scripted match, the minimap following the player and the full map's pin placed when
// the window opens.
#include "tests/ui/match_windows_fixture.h"

#include "core/game_session_state.h"
#include "core/ui_window.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/player_references.h"
#include "tests/support/byte_builder.h"
#include "tests/support/headless_world.h"
#include "ui/map_windows.h"

#include <gtest/gtest.h>

namespace {

using ui::MapUI;
using ui::MapUISettingsAsset;

// The camera sits over x 10, z -20 and the size is a half extent, so the picture covers x from -40
// to 60 and z from -70 to 30. The day and night colours differ in alpha as well, which keeps them
// easy to tell apart.
MapUISettingsAsset Settings() {
    MapUISettingsAsset settings;
    settings.capturingCameraPosition = {10.0f, 60.0f, -20.0f};
    settings.capturingCameraSize = 50.0f;
    settings.fullMapRectPosition = {0.0f, -10.0f};
    settings.mapDayColor = {1.0f, 1.0f, 1.0f, 0.0f};
    settings.mapNightColor = {0.0f, 0.0f, 0.3f, 0.5f};
    return settings;
}

// The distance from the capture centre is divided by the half extent and multiplied by half the
// picture's width. For x = 60 that is (60 - 10) / 50 * 100 = 100, the right edge; for x = -15 it
// is -25 / 50 * 100 = -50. World z becomes picture y, and the height is ignored, as the case with
// y = 3 shows.
TEST(MapProjection, TheCaptureCentreIsThePicturesCentreAndOneHalfExtentIsItsEdge) {
    struct Case {
        engine::Vector3 world;
        engine::Vector2 expected;
    };
    const MapUISettingsAsset settings = Settings();
    for (const Case& c :
         {Case{{10.0f, 0.0f, -20.0f}, {0.0f, 0.0f}}, Case{{60.0f, 3.0f, -20.0f}, {100.0f, 0.0f}},
          Case{{-15.0f, 0.0f, 30.0f}, {-50.0f, 100.0f}}, Case{{10.0f, 0.0f, -70.0f}, {0.0f, -100.0f}}}) {
        const engine::Vector2 at = MapUI::Project(c.world, settings, 100.0f);
        EXPECT_FLOAT_EQ(at.x, c.expected.x) << c.world.x << "," << c.world.z;
        EXPECT_FLOAT_EQ(at.y, c.expected.y) << c.world.x << "," << c.world.z;
    }
}

TEST(MapSettings, EachShippedMapHasItsSettingsAndABadSizeIsRefused) {
    for (core::MapId map : {core::MapId::Map1, core::MapId::Map2, core::MapId::Map3}) {
        const auto settings = MapUISettingsAsset::Load(map);
        ASSERT_TRUE(settings.has_value()) << static_cast<int>(map);
        EXPECT_GT(settings->capturingCameraSize, 0.0f);
    }
    // The size is left as a slot so that a number or a quoted word can be put in. The day colour
    // has three components on purpose, for the alpha check at the end.
    const char* base = R"({"capturingCameraPosition": [0, 60, 0], "capturingCameraSize": %s,
        "fullMapRectPosition": [0, 0], "mapDayColor": [1, 1, 1], "mapNightColor": [0, 0, 0, 1]})";
    // Zero, a negative number and a wrong type. The projection divides by this size, so a zero
    // must not get through, and a negative one would mirror the map.
    for (const char* size : {"0", "-3", "\"big\""}) {
        char text[512];
        std::snprintf(text, sizeof text, base, size);
        EXPECT_FALSE(MapUISettingsAsset::Parse(text, "test").has_value()) << size;
    }
    char good[512];
    // The same text with a valid size is accepted, which shows that the size alone caused the
    // refusals above.
    std::snprintf(good, sizeof good, base, "40");
    const auto parsed = MapUISettingsAsset::Parse(good, "test");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_FLOAT_EQ(parsed->mapDayColor.a, 1.0f) << "a colour without alpha is opaque";
}

class MapPictureTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>();
    }
    void TearDown() override {
        // The map is static session state and one of these tests changes it, so it is put back for
        // the tests that follow.
        core::GameSessionState::map = core::MapId::Map1;
        HeadlessWorldTest::TearDown();
    }
    // Three boxes of the same size: one at the capture centre, one turned by 90 degrees and 25
    // units to its right, and one that is not solid. Their order in the geometry gives the names
    // Box0, Box1 and Box2 that the test looks up.
    ui::MapUITemplate Template() const {
        ui::MapUITemplate source{Settings(), {}, {}};
        match::MapBox wall;
        wall.center = {10.0f, 1.5f, -20.0f};
        wall.size = {10.0f, 3.0f, 20.0f};
        wall.material = "Map/Wall";
        match::MapBox turned = wall;
        turned.center = {35.0f, 1.5f, -20.0f};
        turned.yaw = 90.0f;
        match::MapBox trigger = wall;
        trigger.solid = false;
        source.geometry = {wall, turned, trigger};
        source.allowedAreas = {wall};
        return source;
    }
    engine::GameObject* canvas = nullptr;
};

TEST_F(MapPictureTest, BoxesAreFlatRectanglesAtTheirPlaceAndTheOverlayShowsForPrisonersOnly) {
    MapUI* map = MapUI::Create(Template(), canvas, 200.0f);
    world.Step();
    // The picture is 200 wide over 100 world units: two picture units per world unit.
    const engine::RectTransform* wall = engine::RectOf(map->gameObject()->FindChild("Box0"));
    ASSERT_NE(wall, nullptr);
    // The wall's ground size of 10 by 20 becomes 20 by 40 in the picture. Its height of 3 plays no
    // part.
    EXPECT_FLOAT_EQ(wall->sizeDelta().x, 20.0f);
    EXPECT_FLOAT_EQ(wall->sizeDelta().y, 40.0f);
    EXPECT_FLOAT_EQ(wall->anchoredPosition().x, 0.0f);
    const engine::RectTransform* turned = engine::RectOf(map->gameObject()->FindChild("Box1"));
    ASSERT_NE(turned, nullptr);
    EXPECT_FLOAT_EQ(turned->sizeDelta().x, 40.0f) << "a quarter turn swaps the sides";
    // The box is 35 - 10 = 25 units right of the centre, which makes 50 in the picture.
    EXPECT_FLOAT_EQ(turned->anchoredPosition().x, 50.0f);
    EXPECT_EQ(map->gameObject()->FindChild("Box2"), nullptr) << "a trigger volume is not drawn";

    // Prisoner comes twice, so that the overlay is also seen coming back after a guard has hidden
    // it.
    for (const auto& [role, shown] :
         {std::pair{core::PlayerRole::Prisoner, true}, std::pair{core::PlayerRole::Guard, false},
          std::pair{core::PlayerRole::Prisoner, true}}) {
        map->Init(role);
        EXPECT_EQ(map->restrictedAreas->activeSelf(), shown);
    }
    // False stands for night. The expected colours are those of the template, so the picture has
    // to keep its settings.
    map->OnTimeChange(false);
    EXPECT_EQ(map->mapImage->color, Settings().mapNightColor);
    map->OnTimeChange(true);
    EXPECT_EQ(map->mapImage->color, Settings().mapDayColor);
}

TEST_F(MapPictureTest, TheFullMapIgnoresATintBeforeItsPictureAndAMapOutsideTheTemplatesBuildsNone) {
    auto references = std::make_shared<ui::MapsUITemplateReferencesAsset>();
    // The middle entry is empty: a map that is known but has no template.
    references->mapUITemplates = {Template(), std::nullopt, Template()};
    engine::GameObject* object = engine::GameObject::Create("FullMap");
    object->SetParent(canvas);
    auto* window = object->AddComponent<ui::FullMapWindowUI>();
    window->mapUIReferences = references;
    window->mapUIParent = engine::Handle<engine::GameObject>(canvas);
    // A change of time may come before the game starts, when there is no picture to tint yet. The
    // call must do nothing then.
    window->OnTimeChanged(false);
    EXPECT_EQ(window->Picture(), nullptr);

    // 2 leads to the empty entry, 0 and 4 lie just outside the three entries, and 200 lies far
    // outside. An index taken from the map without a range check would read past the vector.
    for (const int map : {2, 0, 4, 200}) {
        core::GameSessionState::map = static_cast<core::MapId>(map);
        window->OnGameStart();
        EXPECT_EQ(window->Picture(), nullptr) << map;
    }
    core::GameSessionState::map = core::MapId::Map3;
    window->OnGameStart();
    ASSERT_NE(window->Picture(), nullptr);
    // The picture is placed at the offset from the settings, here 10 below the centre.
    EXPECT_FLOAT_EQ(engine::RectOf(window->Picture()->gameObject())->anchoredPosition().y, -10.0f);
    window->OnTimeChanged(false);
    EXPECT_EQ(window->Picture()->mapImage->color, Settings().mapNightColor);
}

class MapWindowsTest : public match_tests::MatchWindowsFixture {};

TEST_F(MapWindowsTest, TheMinimapFollowsThePlayerAndTheFullMapsPinStaysWhileOpen) {
    StartMatchAt({-11.5f, 0.0f, 0.6f});
    auto* hud = match::ActiveGameUIManager::Instance();
    ASSERT_TRUE(hud && hud->miniMap);
    auto* mini = hud->miniMap->GetComponent<ui::MiniMapUI>();
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(core::GameServices<core::IMapWindowsService>::Get(), mini);
    ASSERT_NE(mini->Picture(), nullptr) << "built at the match's start";
    EXPECT_TRUE(mini->Picture()->restrictedAreas->activeSelf()) << "the local player is a prisoner";
    const auto* settings = &mini->Picture()->mapUISettings;
    // Reads the position at each call, because the player is moved later in the test.
    const auto local = [] { return match::PlayerReferences::LocalPlayer()->transform()->position(); };
    const engine::Vector2 onMini = MapUI::Project(local(), *settings, mini->pictureSize * 0.5f);
    const engine::Vector3 scrolled = mini->Picture()->transform()->localPosition();
    // The picture moves against the player: with the player's point at p, the picture sits at -p,
    // which keeps that point in the middle of the minimap.
    EXPECT_NEAR(scrolled.x, -onMini.x, 1e-3f);
    EXPECT_NEAR(scrolled.y, -onMini.y, 1e-3f);

    auto* windows = core::UIWindowsManager::Instance();
    auto* full = dynamic_cast<ui::FullMapWindowUI*>(windows->GetWindow(core::WindowType::FullMap));
    ASSERT_TRUE(full && full->Picture());
    Tap(engine::Key::M);
    ASSERT_TRUE(full->IsWindowOpen());
    // The place where the pin should be for a world position. The picture's own vertical offset is
    // added, because the pin's position does not include it by itself.
    const auto pinFor = [&](engine::Vector3 at) {
        const engine::Vector2 p =
            MapUI::Project(at, full->Picture()->mapUISettings, full->pictureSize * 0.5f);
        return engine::Vector3{p.x, p.y + full->Picture()->mapUISettings.fullMapRectPosition.y, 0.0f};
    };
    const engine::Vector3 pin = full->playerPositionPin->transform()->localPosition();
    EXPECT_NEAR(pin.x, pinFor(local()).x, 1e-3f);
    EXPECT_NEAR(pin.y, pinFor(local()).y, 1e-3f);

    // Moved by the server while the window is open: the pin stays; the next opening moves it.
    const std::vector<std::uint8_t> move =
        test_support::ByteBuilder()
            .Message(12, test_support::ByteBuilder()
                             .Packed(core::GameSessionState::localPlayerId.load())
                             .Vec3(5.0f, 0.0f, -12.0f)
                             .U8(0)
                             .U8(0))
            .Bytes();
    // Message 12 carries the player's id and the new position, so the move comes from the server
    // and not from input.
    ASSERT_TRUE(server->SendRaw(move));
    // Waits until the player is close to the target, not exactly on it, since the position may
    // take several frames to get there.
    ASSERT_TRUE(StepUntil([&] { return std::abs(local().x - 5.0f) < 0.05f; }));
    // Compared exactly: the pin must not have been touched at all while the window stayed open.
    EXPECT_EQ(full->playerPositionPin->transform()->localPosition(), pin);
    Tap(engine::Key::M);
    EXPECT_FALSE(full->IsWindowOpen());
    Tap(engine::Key::M);
    // Closing and opening again places the pin at the player's present position.
    EXPECT_NEAR(full->playerPositionPin->transform()->localPosition().x, pinFor(local()).x, 1e-3f);

    // A click on the minimap closes the full map and opens it again.
    Pointer().Click(mini->gameObject());
    EXPECT_FALSE(full->IsWindowOpen());
    Pointer().Click(mini->gameObject());
    EXPECT_TRUE(full->IsWindowOpen());

    // Night tints both pictures.
    ASSERT_TRUE(server->SendRaw(test_support::ByteBuilder()
                                    .Message(20, test_support::ByteBuilder().Bool(false).Packed(60).U8(1))
                                    .Bytes()));
    // The tint is checked only after the session has taken over the night. One message has to
    // reach both the minimap and the full map, which is open at this point.
    ASSERT_TRUE(StepUntil([&] { return !core::GameSessionState::isDay; }));
    EXPECT_EQ(mini->Picture()->mapImage->color, mini->Picture()->mapNightColor);
    EXPECT_EQ(full->Picture()->mapImage->color, full->Picture()->mapNightColor);
}

} // namespace
