// A prisoner builds the raft and leaves in it, end to end on 127.0.0.1: the scripted test game server,
// the real scenes with the interface placed, the interaction key on the keyboard device and the
// inside-object window's button clicked with the synthetic pointer.
#include "tests/match/scripted_match_fixture.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/popup_message.h"
#include "core/ui_window.h"
#include "engine/physics/collider.h"
#include "engine/platform/input_devices.h"
#include "engine/render/renderer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/synthetic_input.h"
#include "match/cameras.h"
#include "match/doors.h"
#include "match/dynamic_interactables.h"
#include "match/escape_vehicles.h"
#include "match/interactable_logic.h"
#include "match/map_references.h"
#include "match/pin_points.h"
#include "match/player_references.h"
#include "match/remote_players_registry.h"
#include "match/visual_effects.h"
#include "tests/support/effect_events.h"
#include "ui/inside_object_window.h"
#include "ui/lobby_placement.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

constexpr int kRaft = 45;
constexpr std::uint8_t kInteract = 12;

class EscapeFlowTest : public match_tests::ScriptedMatchFixture {
protected:
    EscapeFlowTest() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    void Run(double seconds) { world.StepFor(seconds, 1.0 / 60.0); }
    void Press(engine::Key key) {
        world.devices().keyboard.QueueKey(key, true);
        world.Step();
        world.devices().keyboard.QueueKey(key, false);
        world.Step();
    }
    static bool InsideWindowOpen() {
        auto* windows = core::UIWindowsManager::Instance();
        return windows != nullptr && windows->IsWindowOpen(core::WindowType::InsideEnterableObject);
    }
};

TEST_F(EscapeFlowTest, APrisonerBuildsTheRaftGetsInAndLeavesTheMapInIt) {
    OpenScriptedLobby([](nlohmann::json& s) {
        // Beside the raft's long side, facing it, at the shore.
        s["match"] = nlohmann::json::array(
            {{{"type", "ForcePosition"}, {"player", "local"}, {"at", {-45.0f, 0.0f, -49.5f}}}});
    });
    server_client::ClientRequestsSender::StartGame();
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    Run(7.5);
    ASSERT_TRUE(server->matchScript()->SendNext());
    ASSERT_TRUE(StepUntil([] {
        auto* local = match::PlayerReferences::LocalPlayer();
        return local != nullptr &&
               (local->transform()->position() - engine::Vector3{-45.0f, 0.0f, -49.5f}).magnitude() < 0.05f;
    }));
    auto* map = match::MapReferences::Instance();
    ASSERT_NE(map, nullptr);
    engine::GameObject* raft = match::MapReferences::Entry(map->interactables, kRaft, "interactables");
    ASSERT_NE(raft, nullptr);
    ASSERT_NE(raft->GetComponent<match::RaftEscapeLogic>(), nullptr);
    auto* interactable = raft->GetComponent<match::InteractableLogic>();
    EXPECT_EQ(interactable->interactableRole, match::InteractableRole::Prisoner);
    EXPECT_EQ(raft->GetComponent<engine::Renderer>()->material().name, "RaftPreview");
    Run(0.5); // the detector picks the raft

    // The interaction key: the server builds the raft and seats the prisoner in it.
    const int interacts = server->CountReceived(kInteract);
    Press(engine::Key::E);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kInteract) == interacts + 1; }, 60s));
    ASSERT_TRUE(StepUntil([] { return InsideWindowOpen(); }));
    EXPECT_EQ(interactable->interactableRole, match::InteractableRole::Both);
    EXPECT_EQ(raft->GetComponent<engine::Renderer>()->material().name, "RaftBuilt");
    match::PlayerReferences* local = match::PlayerReferences::LocalPlayer();
    EXPECT_FALSE(local->gameObject()->activeSelf());
    EXPECT_EQ(match::CameraManager::Instance()->playerCameraLogic->overrideTarget.Get(), raft);

    // The window's button from inside: the raft casts off, sails 20 units and is gone.
    const engine::Vector3 moored = raft->transform()->position();
    auto* window = core::UIWindowsManager::Instance()->GetWindow(core::WindowType::InsideEnterableObject);
    engine::GameObject* go = window->gameObject()->FindChild("BuildableEscapeVehicle/GoButton");
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(go->activeInHierarchy());
    engine::SyntheticPointer pointer([this] { world.Step(); });
    pointer.Click(go);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kInteract) == interacts + 2; }, 60s));
    ASSERT_TRUE(StepUntil([&] { return !raft->GetComponent<engine::Collider>()->enabled(); }));
    const float duration = core::GlobalManager::gameConstants.BuildableVehicleAnimationDuration;
    Run(duration / 2.0);
    EXPECT_GT((raft->transform()->position() - moored).magnitude(), 5.0f);
    EXPECT_TRUE(raft->activeSelf());
    Run(duration / 2.0 + 0.5);
    EXPECT_FALSE(raft->activeSelf());
    EXPECT_NEAR((raft->transform()->position() - moored).magnitude(), match::RaftEscapeLogic::kTravelDistance,
                0.01f);
    // The server's departure lasts the raft's animation on its own clock, held here like its events:
    // until it ends the prisoner is still aboard.
    EXPECT_FALSE(core::GameSessionState::HasLocalPrisonerEscaped());
    EXPECT_TRUE(InsideWindowOpen());
    ASSERT_TRUE(server->WaitFor([&] { return server->matchScript()->Waiting() == 1; }, 60s));
    ASSERT_TRUE(server->matchScript()->SendNext());
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::HasLocalPrisonerEscaped(); }));
    EXPECT_FALSE(local->gameObject()->activeSelf()) << "an escaped prisoner stays out of sight";
    EXPECT_FALSE(InsideWindowOpen());
}

TEST_F(EscapeFlowTest, TheShippedScriptsCodeFlashRadioAndCalledVehicleReachThePrisoner) {
    using nlohmann::json;
    OpenScriptedLobby([](json& s) {
        // The shipped match's effect events alone, in its order.
        json effects = json::array();
        for (const json& event : s["match"]) {
            if (test_support::IsEffectEvent(event.at("type").get<std::string>())) {
                effects.push_back(event);
            }
        }
        s["match"] = effects;
    });
    server_client::ClientRequestsSender::StartGame();
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    Run(7.5);
    const auto next = [&](const std::function<bool()>& applied) {
        ASSERT_TRUE(server->matchScript()->SendNext());
        ASSERT_TRUE(StepUntil(applied));
    };
    const auto popup = [] {
        core::PopupMessage* shown = core::GlobalManager::Instance()->GetPopupMessage();
        return shown != nullptr ? shown->shownText() : std::string();
    };

    // The entrance code shows until the entrance shuts.
    auto* keypad = match::KeypadDoorManager::Instance();
    ASSERT_NE(keypad, nullptr);
    next([&] { return keypad->IsCode("4721"); });
    EXPECT_TRUE(keypad->codeRevealUI->activeSelf());

    // Another prisoner's flash, seen: the screen goes white and clears again.
    auto* effects = match::VisualEffectsManager::Instance();
    ASSERT_NE(effects, nullptr);
    next([&] { return effects->IsFlashing(); });
    EXPECT_TRUE(effects->flashEffect->gameObject()->activeSelf());
    ASSERT_TRUE(StepUntil([&] { return !effects->IsFlashing(); }));
    EXPECT_FALSE(effects->flashEffect->gameObject()->activeSelf());

    // A radio: the other prisoner in the game stands on the ground floor too.
    auto* pins = match::PinPointsManager::Instance();
    next([&] { return !pins->pinsByTarget().empty(); });
    EXPECT_EQ(pins->pinsByTarget().size(), 1u);
    EXPECT_EQ(popup(), "1 prisoners were detected on this floor.");

    next([&] { return !keypad->IsCode("4721"); });
    EXPECT_FALSE(keypad->codeRevealUI->activeSelf());

    // The called vehicle lands; a scripted prisoner gets in and out again.
    next([] {
        auto* dynamic = match::DynamicInteractablesManager::Instance();
        return dynamic != nullptr && dynamic->FindDynamicInteractable(300) != nullptr;
    });
    engine::GameObject* vehicle =
        match::DynamicInteractablesManager::Instance()->FindDynamicInteractable(300)->gameObject();
    auto* called = vehicle->GetComponent<match::CalledVehicleLogic>();
    ASSERT_NE(called, nullptr);
    EXPECT_FALSE(called->IsUsable());
    const auto remoteShown = [] {
        match::RemotePlayer* other = match::RemotePlayersRegistry::GetPlayer(4, false);
        return other != nullptr && other->references && other->references->nonLocalPlayer &&
               other->references->nonLocalPlayer->rootTransform->gameObject()->activeSelf();
    };
    ASSERT_TRUE(remoteShown());
    next([&] { return !remoteShown(); });
    next([&] { return remoteShown(); });

    // Once landed the local prisoner boards it: the server seats it, the camera follows the vehicle.
    const engine::Handle<match::CalledVehicleLogic> landed(called);
    ASSERT_TRUE(StepUntil([&] { return !landed || landed->IsUsable(); }));
    ASSERT_TRUE(landed);
    server_client::ClientRequestsSender::Interact(300, core::InteractableType::RequestedEscapeVehicle, 0);
    ASSERT_TRUE(StepUntil([] { return InsideWindowOpen(); }));
    EXPECT_FALSE(match::PlayerReferences::LocalPlayer()->gameObject()->activeSelf());
    EXPECT_EQ(match::CameraManager::Instance()->playerCameraLogic->overrideTarget.Get(),
              called->GetVisuals());
    auto* window = core::UIWindowsManager::Instance()->GetWindow(core::WindowType::InsideEnterableObject);
    EXPECT_TRUE(window->gameObject()->FindChild("Helicopter")->activeSelf());
}

} // namespace
