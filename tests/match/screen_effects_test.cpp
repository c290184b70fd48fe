// The flash of a flash item, the radio's located prisoners and the windows closed by events of play.
#include "tests/match/players_fixture.h"

#include "core/game_services.h"
#include "core/guide_popup_triggers.h"
#include "core/popup_message.h"
#include "core/special_events.h"
#include "core/ui_window.h"
#include "engine/assets/locale.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "match/pin_points.h"
#include "match/player_visuals.h"
#include "match/visual_effects.h"
#include "server_client/server_event_applier.h"
#include "server_client/server_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using core::PlayerRole;

// Feeds events of play into a match world and checks what the local player sees: the flash image,
// the popup text, the pins and which windows stay open. SetUp builds the canvas, the managers and
// their wiring, then steps once so that they have started before a test sends anything. Flash and
// radio events enter through the server event applier's targets, the others through the special
// events handler or a forced position. Windows are not part of SetUp, so a test that needs them
// creates them first.
class ScreenEffectsTest : public players_test::PlayersTest {
protected:
    // The locale is initialised afresh because the tests compare popup texts word for word, and
    // another language left over would break them.
    void SetUp() override {
        PlayersTest::SetUp();
        engine::Locale::Reset();
        engine::Locale::Initialize();
        core::GameSessionState::localPlayerId = 1;
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        engine::RectOf(canvas)->Stretch();
        canvas->AddComponent<engine::Canvas>();
        engine::GameObject* flashObject = engine::GameObject::Create("FlashEffect", canvas);
        engine::RectOf(flashObject)->Stretch();
        flash = flashObject->AddComponent<engine::Image>();
        // The image starts hidden, as the samples take the object's active flag as the sign that a
        // flash is running.
        flashObject->SetActive(false);
        engine::GameObject* managers = engine::GameObject::Create("Managers");
        effects = managers->AddComponent<match::VisualEffectsManager>();
        effects->flashEffect = engine::Handle<engine::Image>(flash);
        // Both fade values act as durations in seconds, whatever their names say: the samples
        // expect full strength once 0.5 s have passed.
        effects->flashFadeInSpeed = 0.5f;
        effects->flashPrisonerLength = 1.0f;
        effects->flashGuardLength = 2.0f;
        effects->flashFadeOutSpeed = 0.5f;
        radio = managers->AddComponent<match::RadioUseEffectManager>();
        pins = managers->AddComponent<match::PinPointsManager>();
        match::RegisterPinPointTemplate();
        pins->pinPointTemplate = engine::Template{match::kPinPointTemplate};
        pins->pinPointsParent =
            engine::Handle<engine::GameObject>(engine::GameObject::Create("Pins", canvas));
        global = engine::GameObject::Create("Global")->AddComponent<core::GlobalManager>();
        world.Step();
    }
    // The locale is reset only after the world and its players are gone.
    void TearDown() override {
        PlayersTest::TearDown();
        engine::Locale::Reset();
    }
    // One closed window of every type.
    static core::UIWindowsManager* Windows() {
        auto* windows = engine::GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
        for (int type = 0; type < core::WindowTypeCount; ++type) {
            engine::GameObject* slot = engine::GameObject::Create("Window " + std::to_string(type));
            // The slot in the array is the window type's number, so the order of the enum decides
            // which window a type opens.
            windows->windows[static_cast<std::size_t>(type)] =
                engine::Handle<core::UIWindow>(slot->AddComponent<core::UIWindow>());
            slot->SetActive(false);
        }
        return windows;
    }
    // A missing popup gives a readable text instead of a null access, so a failed comparison shows
    // what happened.
    std::string Popup() {
        core::PopupMessage* popup = global->GetPopupMessage();
        return popup != nullptr ? popup->shownText() : "<none>";
    }

    engine::Image* flash = nullptr;
    match::VisualEffectsManager* effects = nullptr;
    match::RadioUseEffectManager* radio = nullptr;
    match::PinPointsManager* pins = nullptr;
    core::GlobalManager* global = nullptr;
};

TEST_F(ScreenEffectsTest, FlashSequences) {
    // Player 1 is local; 2 a visible remote player, 3 a remote player the local player cannot see.
    // Fade in 0.5 s, then 1 s (prisoner) or 2 s (guard), fade out 0.5 s.
    // Alpha within [low, high] while shown: rising, full or falling.
    struct Sample {
        // Seconds from the start of the row. The alpha bounds are read only for samples that are
        // shown.
        double at;
        bool shown;
        float low = 0.0f, high = 0.0f;
    };
    constexpr float kFull = 0.99f;
    // A guard who sees another player's flash has 0.5 + 2 + 0.5 = 3 s of it, a prisoner 0.5 + 1 +
    // 0.5 = 2 s. The own flash takes the shorter time even with the guard role, so it is gone at
    // 2.1. In the restart row the image is full when the second flash comes at 1.0, and an alpha
    // of at most 0.3 at 1.02 shows that it began again from clear.
    const struct {
        const char* name;
        PlayerRole localRole;
        // Time of sending and the id of the player who used the flash, in ascending order of time,
        // since they are sent front to back.
        std::vector<std::pair<double, int>> flashes;
        std::vector<Sample> samples;
    } rows[] = {
        {"own flash",
         PlayerRole::Guard,
         {{0.0, 1}},
         {{0.25, true, 0.2f, 0.95f}, {1.0, true, kFull, 1.0f}, {1.75, true, 0.05f, 0.8f}, {2.1, false}}},
        {"a seen guard's flash, local guard",
         PlayerRole::Guard,
         {{0.0, 2}},
         {{2.4, true, kFull, 1.0f}, {3.1, false}}},
        {"a seen flash, local prisoner",
         PlayerRole::Prisoner,
         {{0.0, 2}},
         {{1.4, true, kFull, 1.0f}, {2.1, false}}},
        {"an unseen player's flash", PlayerRole::Guard, {{0.0, 3}}, {{0.25, false}, {1.0, false}}},
        {"a second flash starts again from clear",
         PlayerRole::Guard,
         {{0.0, 1}, {1.0, 1}},
         {{1.02, true, 0.0f, 0.3f}, {1.25, true, 0.2f, 0.95f}, {2.4, true, kFull, 1.0f}, {3.1, false}}},
        {"an unseen flash leaves the running one alone",
         PlayerRole::Guard,
         {{0.0, 1}, {0.6, 3}},
         {{1.0, true, kFull, 1.0f}, {2.1, false}}},
        {"an unknown player", PlayerRole::Guard, {{0.0, 99}}, {{0.25, false}}},
    };
    auto seen = Join(2, "Seen", {0.0f, 0.0f, 3.0f});
    auto unseen = Join(3, "Unseen", {0.0f, 0.0f, 6.0f});
    world.Step();
    // The avatar is reached only after the step that follows the join, so visibility cannot be set
    // earlier.
    Avatar(3)->playerVisuals->SetVisible(false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        core::GameSessionState::localRole = row.localRole;
        std::size_t next = 0;
        double t = 0.0;
        for (const Sample& sample : row.samples) {
            // Adding 1/60 again and again may end a hair below the sample's time. The small margin
            // prevents an extra frame in that case.
            while (t + 1e-9 < sample.at) {
                // Events that are due go out before the step, so a flash at 0.0 already counts for
                // the first frame. One timed at or after the row's last sample would never be
                // sent.
                while (next < row.flashes.size() && row.flashes[next].first <= t + 1e-9) {
                    server_client::ServerEventApplier::Targets().onPlayerUsedFlash(row.flashes[next].second);
                    ++next;
                }
                world.Step(1.0 / 60.0);
                t += 1.0 / 60.0;
            }
            EXPECT_EQ(flash->gameObject()->activeSelf(), sample.shown) << "at " << sample.at;
            if (sample.shown) {
                EXPECT_GE(flash->color.a, sample.low) << "at " << sample.at;
                EXPECT_LE(flash->color.a, sample.high) << "at " << sample.at;
            }
        }
        // The rows share one world. Four seconds outlast the longest flash of 3 s, so the next row
        // starts with a hidden image.
        world.StepFor(4.0);
        ASSERT_FALSE(flash->gameObject()->activeSelf());
        ASSERT_FALSE(effects->IsFlashing());
    }
}

TEST_F(ScreenEffectsTest, TheRadioPinsThePrisonersOnTheOwnFloorForAWhileAndCountsThem) {
    StartMatch(PlayerRole::Prisoner);
    core::GameSessionState::localHeightLevel = core::HeightLevel::GroundLevel;
    // One player for each reason to be left out: 3 is on another floor, 4 is a guard and 5 has
    // escaped. Only 2 remains, hence the count of 1.
    auto onFloor = Join(2, "OnFloor", {4.0f, 0.0f, 2.0f});
    auto below = Join(3, "Below", {0.0f, 0.0f, 5.0f});
    auto guard = Join(4, "Guard", {1.0f, 0.0f, 5.0f});
    auto escaped = Join(5, "Escaped", {2.0f, 0.0f, 5.0f});
    for (const auto& info : {onFloor, below, escaped}) {
        info->role = PlayerRole::Prisoner;
    }
    guard->role = PlayerRole::Guard;
    escaped->escaped = true;
    world.Step();
    // The floor is set on the avatar itself, which is why a step comes first.
    Avatar(3)->nonLocalPlayer->heightLevel = core::HeightLevel::Underground;

    server_client::ServerEventApplier::Targets().onRadioUsed();
    EXPECT_EQ(Popup(), "1 prisoners were detected on this floor.");
    ASSERT_EQ(pins->pinsByTarget().size(), 1u);
    const auto& pin = pins->pinsByTarget()[0];
    EXPECT_EQ(pin.kind, match::PinPointKind::RadioOtherPrisoners);
    ASSERT_TRUE(pin.target);
    // The pin hangs on a marker object of its own, placed where the avatar stood, and not on the
    // avatar.
    EXPECT_EQ(pin.target->name(), match::RadioUseEffectManager::kMarkerName);
    EXPECT_EQ(pin.target->transform()->position(), Avatar(2)->transform()->position());
    // The handle is copied out because the pin's entry leaves the list below, and unlike a plain
    // pointer it can tell that its object is gone.
    engine::Handle<engine::GameObject> marker = pin.target;

    // The pin and its marker object go after the display time.
    world.StepFor(2.5);
    // Still there after 2.5 s and gone after 3.5 s: the display time has to lie between the two.
    EXPECT_EQ(pins->pinsByTarget().size(), 1u);
    world.StepFor(1.0);
    EXPECT_TRUE(pins->pinsByTarget().empty());
    // The marker is checked one step after its pin has gone, which leaves a frame for its
    // destruction to take effect.
    world.Step();
    EXPECT_FALSE(marker);

    // Nobody on the floor: the count is 0 and nothing is pinned.
    core::GameSessionState::localHeightLevel = core::HeightLevel::Roof;
    // Calls the manager directly, without the server event, and the popup must still report the
    // zero.
    radio->OnRadioUsed();
    EXPECT_EQ(Popup(), "0 prisoners were detected on this floor.");
    EXPECT_TRUE(pins->pinsByTarget().empty());
}

// Stands in for the guide popups manager, which lives in the interface layer.
class CountingPopups : public core::IGuidePopupsService {
public:
    void ShowGuidePopupIfNeeded(core::GuidePopupType, bool) override {}
    void ClosePopupIfOpen(core::GuidePopupType) override {}
    // Only this call is counted. The others do nothing, so a guide popup closed by its type would
    // not show up in the number.
    void CloseCurrentPopupIfNeeded() override { ++closed; }
    void RunAfterRealtime(float, std::function<void()>) override {}
    int closed = 0;
};

TEST_F(ScreenEffectsTest, EachSpecialEventClosesItsWindows) {
    using core::WindowType;
    core::UIWindowsManager* windows = Windows();
    world.Step();
    CountingPopups popups;
    // Declared after the popups object and so destroyed before it, which means the registration
    // never outlasts the service it points to.
    core::ScopedGameService<core::IGuidePopupsService> registration(&popups, [] { return true; });
    const std::vector<WindowType> teleportCloses = {WindowType::Loot, WindowType::Crafting, WindowType::Trade,
                                                    WindowType::Storage, WindowType::Task};
    const struct {
        core::SpecialEventType type;
        std::vector<WindowType> closed; // empty: every window
        int popupsClosed;
    } rows[] = {
        {core::SpecialEventType::PositionTeleportation, teleportCloses, 0},
        {core::SpecialEventType::Transition, {}, 1},
        {core::SpecialEventType::InventoryChangeFromServer, {WindowType::Trade}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        // Each row opens every window again, because the row before it has closed some or all of
        // them.
        for (int type = 0; type < core::WindowTypeCount; ++type) {
            windows->OpenWindow(static_cast<WindowType>(type));
        }
        popups.closed = 0;
        core::SpecialEventsHandler::HandleSpeicalEvents(row.type);
        for (int type = 0; type < core::WindowTypeCount; ++type) {
            const auto window = static_cast<WindowType>(type);
            // An empty list makes this true for every type, as for the transition. For the
            // inventory change it is true for the trade window alone.
            const bool shouldClose = row.closed.empty() || std::find(row.closed.begin(), row.closed.end(),
                                                                     window) != row.closed.end();
            // Checks both directions: a listed window left open fails, and so does an unlisted one
            // that was closed.
            EXPECT_EQ(windows->IsWindowOpen(window), !shouldClose) << "window " << type;
        }
        EXPECT_EQ(popups.closed, row.popupsClosed);
    }
}

TEST_F(ScreenEffectsTest, AForcedLocalPositionClosesTheWindowsOfWhereThePlayerStood) {
    core::UIWindowsManager* windows = Windows();
    match::PlayerReferences* local = SpawnLocal();
    world.Step();
    windows->OpenWindow(core::WindowType::Loot);
    windows->OpenWindow(core::WindowType::Chat);
    local->ForcePosition({5.0f, 0.0f, 5.0f}, core::HeightLevel::GroundLevel);
    // Loot is among the windows a teleport closes and chat is not, so this pair shows that the
    // forced position closes some windows and spares others.
    EXPECT_FALSE(windows->IsWindowOpen(core::WindowType::Loot));
    EXPECT_TRUE(windows->IsWindowOpen(core::WindowType::Chat));
}

} // namespace
