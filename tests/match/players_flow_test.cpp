// The players of a match end to end on 127.0.0.1: the scripted test game server, the real loader and
// scenes, the avatars the registry makes for the scripted players, the local avatar moved by device
// key events, and the interface managers driven through their widgets and keys.
#include "tests/match/scripted_match_fixture.h"

#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/popup_message.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/platform/input_devices.h"
#include "engine/render/renderer.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "match/doors.h"
#include "match/game_manager.h"
#include "match/interactable_logic.h"
#include "match/load_manager.h"
#include "match/lobby_ui_manager.h"
#include "match/map_objects.h"
#include "match/map_references.h"
#include "match/metal_detectors.h"
#include "match/persistent_notifications.h"
#include "match/player_references.h"
#include "match/player_visuals.h"
#include "match/quick_play.h"
#include "match/remote_players_registry.h"
#include "match/role_visibility.h"
#include "match/stamina_and_buffs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using test_support::TestGameServer;

// Client tags the server records.
constexpr std::uint8_t kGameData = 10, kStartGame = 11, kInteract = 12, kWitnessed = 25, kFinishedLoading = 8,
                       kTouchedMetalDetector = 23;

class PlayersFlowTest : public match_tests::ScriptedMatchFixture {
protected:
    // The shipped match script, changed by `change`, with every event held for the test to send.
    void Start(const std::function<void(nlohmann::json&)>& change = {}) { OpenScriptedLobby(change); }
    // Sends the held events one by one and lets the client apply each.
    void Send(int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(server->matchScript()->SendNext());
            Settle();
        }
    }
    // Waits until the client has applied what the server sent last (one round trip).
    void Settle() { StepFor(150ms); }
    // The match start on the start button's answer, then the role reveal (its input block lasts 6 s).
    void StartMatch() {
        server_client::ClientRequestsSender::StartGame();
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
        Run(6.5);
    }
    void Run(double seconds, double dt = 1.0 / 60.0) { world.StepFor(seconds, dt); }
    void Key(engine::Key key, bool down) { world.devices().keyboard.QueueKey(key, down); }
    // The walkers' next 0.1 s, applied.
    // The walkers' next `steps` tenths of a second; returns once the client holds the last sample of
    // each walker, then lets the smoothing settle for 6 s (it closes on its aim by dt each frame).
    void Walk(int steps) {
        for (int i = 0; i < steps; ++i) {
            ASSERT_TRUE(server->matchScript()->SendWalkStep());
            Run(0.1);
        }
        walked += steps * 0.1;
        ASSERT_TRUE(StepUntil([&] {
            for (const auto& player : server->matchScript()->script().players) {
                const auto walk = server->matchScript()->WalkAt(player.id, walked);
                match::RemotePlayer* remote = Remote(player.id);
                if (walk && remote &&
                    (remote->info->GetMovementState().position - walk->first).magnitude() > 1e-3f) {
                    return false;
                }
            }
            return true;
        }));
        Run(6.0);
    }
    // Where the smoothing puts a walker: its last sample, 0.1 s ahead along its input.
    engine::Vector3 Smoothed(int id) {
        const auto walk = server->matchScript()->WalkAt(id, walked);
        return walk->first + walk->second * (core::PlayerSpeedQuery::GetPlayerSpeed() * 0.1f);
    }
    double walked = 0.0;
    match::RemotePlayer* Remote(int id) { return match::RemotePlayersRegistry::GetPlayer(id, false); }
    engine::GameObject* Avatar(int id) {
        match::RemotePlayer* player = Remote(id);
        return player && player->references ? player->references->gameObject() : nullptr;
    }
    // Waits until the server's placing of the local avatar has been applied.
    void WaitLocalAt(engine::Vector3 at) {
        ASSERT_TRUE(StepUntil([&] {
            const engine::Vector3 p = LocalPosition();
            return std::abs(p.x - at.x) < 0.05f && std::abs(p.z - at.z) < 0.05f;
        }));
    }
    engine::Vector3 LocalPosition() {
        return match::PlayerReferences::LocalPlayer()->transform()->position();
    }
    std::string Name(int id) {
        match::RemotePlayer* player = Remote(id);
        return player && player->references && player->references->playerVisuals &&
                       player->references->playerVisuals->nameTag
                   ? player->references->playerVisuals->nameTag->text
                   : "<none>";
    }
    bool Visible(int id) { return Remote(id)->references->playerVisuals->IsVisible(); }
    // Sends a ForcePosition of the local player to `at` (a script event the test adds at the end).
    std::vector<std::uint8_t> LastPayload(std::uint8_t tag) const {
        std::vector<std::uint8_t> last;
        for (const auto& message : server->ReceivedMessages()) {
            if (message.tag == tag) {
                last = message.payload;
            }
        }
        return last;
    }
    static nlohmann::json ForceLocal(engine::Vector3 at) {
        return {{"type", "ForcePosition"}, {"player", "local"}, {"at", {at.x, at.y, at.z}}};
    }
};

TEST_F(PlayersFlowTest, LobbyAvatarsFollowJoinsAndLeavesAndTheCreatorsStartButtonSendsOneStart) {
    engine::LogCapture log;
    Start([](nlohmann::json& s) {
        s["lobby"] = nlohmann::json::array({{{"type", "PlayerJoined"}, {"player", 3}},
                                            {{"type", "PlayerLeft"}, {"player", 4}, {"newHost", "local"}}});
    });
    auto* lobby = match::LobbyUIManager::Instance();
    ASSERT_NE(lobby, nullptr);
    // One avatar per scripted player in the lobby, with its name; the local one is "YOU".
    EXPECT_EQ(match::RemotePlayersRegistry::Count(), 2u);
    EXPECT_EQ(Name(2), "Scripted Guard");
    EXPECT_EQ(Name(4), "Second Prisoner");
    ASSERT_NE(match::PlayerReferences::LocalPlayer(), nullptr);
    EXPECT_EQ(match::PlayerReferences::LocalPlayer()->playerVisuals->nameTag->text, "YOU");
    EXPECT_EQ(lobby->playerCountText->text, "3/8");
    EXPECT_EQ(lobby->playerCountText->color, lobby->playerCountRecommendedColor);

    Send(1); // player 3 joins
    ASSERT_TRUE(StepUntil([&] { return match::RemotePlayersRegistry::Count() == 3u; }));
    EXPECT_EQ(Name(3), "Scripted Prisoner");
    EXPECT_EQ(lobby->playerCountText->text, "4/8");
    engine::Handle<engine::GameObject> leaving(Avatar(4));
    Send(1); // player 4 leaves
    ASSERT_TRUE(StepUntil([&] { return match::RemotePlayersRegistry::Count() == 2u; }));
    world.StepFrames(2);
    EXPECT_FALSE(leaving) << "the avatar goes with its player";
    EXPECT_EQ(lobby->playerCountText->text, "3/8");

    // The creator's start button: a second press at once finds it locked, for 1 s.
    ASSERT_TRUE(lobby->startGameButton->interactable);
    engine::SyntheticPointer pointer([this] { world.Step(); });
    pointer.Click(lobby->startGameButton->gameObject());
    EXPECT_FALSE(lobby->startGameButton->interactable);
    pointer.Click(lobby->startGameButton->gameObject());
    Run(0.85);
    EXPECT_FALSE(lobby->startGameButton->interactable);
    Run(0.2);
    EXPECT_TRUE(lobby->startGameButton->interactable);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kStartGame) >= 1; }, 60s));
    ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
    Settle();

    // At the start every remote avatar stands at its start pose in its role's look.
    const auto layout = match::MapLayoutReader::Load(core::MapId::Map1);
    Run(0.5);
    const engine::Vector3 guardAt = Avatar(2)->transform()->position();
    EXPECT_NEAR(guardAt.x, layout.guardStarts[0]->position.x, 0.05f);
    EXPECT_NEAR(guardAt.z, layout.guardStarts[0]->position.z, 0.05f);
    const engine::Vector3 prisonerAt = Avatar(3)->transform()->position();
    EXPECT_NEAR(prisonerAt.x, layout.prisonerStarts[1]->position.x, 0.05f);
    EXPECT_NEAR(prisonerAt.z, layout.prisonerStarts[1]->position.z, 0.05f);
    const auto& guardLook = Remote(2)->references->playerVisuals;
    const auto& prisonerLook = Remote(3)->references->playerVisuals;
    ASSERT_FALSE(guardLook->guardObjects.empty());
    ASSERT_FALSE(prisonerLook->prisonerObjects.empty());
    EXPECT_TRUE(guardLook->guardObjects[0]->activeSelf());
    EXPECT_FALSE(guardLook->prisonerObjects[0]->activeSelf());
    EXPECT_TRUE(prisonerLook->prisonerObjects[0]->activeSelf());
    EXPECT_FALSE(prisonerLook->guardObjects[0]->activeSelf());
    EXPECT_EQ(server->CountReceived(kStartGame), 1);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u)
        << ::testing::PrintToString(log.Texts(engine::LogLevel::Error));
}

TEST_F(PlayersFlowTest, KeysMoveAndRunTheAvatarSamplesGoOutWhileHeldAndTheInteractionKeySendsOnce) {
    // Out of the cell into the open yard, facing +z as it spawned.
    Start([](nlohmann::json& s) {
        s["match"] = nlohmann::json::array({ForceLocal({-12.0f, 0.0f, -10.0f})});
    });
    StartMatch();
    Send(1);
    WaitLocalAt({-12.0f, 0.0f, -10.0f});
    Settle();
    const engine::Vector3 from = LocalPosition();
    Run(1.0);
    const int idleBefore = server->CountReceived(kGameData);
    Run(1.0);
    Settle();
    EXPECT_EQ(server->CountReceived(kGameData), idleBefore) << "no sample while the avatar stands";

    // W held for 1 s: the walking speed for a second toward +z, a sample every 0.1 s.
    Key(engine::Key::W, true);
    Run(1.0);
    Key(engine::Key::W, false);
    Run(0.1);
    const float speed = core::PlayerSpeedQuery::GetPlayerSpeed();
    EXPECT_NEAR(LocalPosition().z - from.z, speed * 1.0f, speed * 0.05f);
    EXPECT_NEAR(LocalPosition().x, from.x, 0.01f);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kGameData) >= idleBefore + 10; }, 60s));
    Run(1.0);
    Settle();
    const int afterWalk = server->CountReceived(kGameData);
    EXPECT_LE(afterWalk, idleBefore + 12);
    Run(1.0);
    Settle();
    EXPECT_EQ(server->CountReceived(kGameData), afterWalk) << "none once it stands again";

    // Shift runs until the 3 s of stamina are gone.
    auto* stamina = match::RunStaminaLogic::Instance();
    ASSERT_NE(stamina, nullptr);
    EXPECT_FLOAT_EQ(stamina->secondsOfStamina, 3.0f);
    Key(engine::Key::LeftShift, true);
    Key(engine::Key::W, true);
    Run(2.9);
    EXPECT_TRUE(stamina->IsRunning());
    Run(0.2);
    EXPECT_FALSE(stamina->IsRunning());
    EXPECT_FLOAT_EQ(stamina->stamina, 0.0f);
    Key(engine::Key::W, false);
    Key(engine::Key::LeftShift, false);
    Run(0.1);

    // Back beside the crate: E twice quickly sends one Interact; half a second later it sends again.
    match::PlayerReferences::LocalPlayer()->ForcePosition({-11.5f, 0.0f, 0.6f},
                                                          core::HeightLevel::GroundLevel);
    Run(0.2);
    const int before = server->CountReceived(kInteract);
    Key(engine::Key::E, true);
    world.Step();
    Key(engine::Key::E, false);
    world.Step();
    Key(engine::Key::E, true);
    world.Step();
    Key(engine::Key::E, false);
    Run(0.2);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kInteract) == before + 1; }, 60s));
    Settle();
    EXPECT_EQ(server->CountReceived(kInteract), before + 1);
    Run(0.5);
    Key(engine::Key::E, true);
    world.Step();
    Key(engine::Key::E, false);
    EXPECT_TRUE(server->WaitFor([&] { return server->CountReceived(kInteract) == before + 2; }, 60s));
}

TEST_F(PlayersFlowTest, UnderFogOfSightTheGuardBehindTheGuardRoomWallsIsHiddenUntilItWalksIntoTheOpen) {
    Start([](nlohmann::json& s) {
        s["game"]["settings"]["fog"] = true;
        s["match"] = nlohmann::json::array({ForceLocal({-12.0f, 0.0f, 5.0f})});
    });
    StartMatch();
    Send(1); // the local prisoner out in the yard
    WaitLocalAt({-12.0f, 0.0f, 5.0f});
    // The map's objects shown by role and by time: the guards' floor mark is gone for a prisoner,
    // the night lamps are off by day and the day's crate shows.
    const auto* map = match::MapReferences::Instance();
    ASSERT_EQ(map->visibilityForRoles.size(), 2u);
    EXPECT_FALSE(map->visibilityForRoles[0]) << "the guards' mark is destroyed";
    ASSERT_TRUE(map->visibilityForRoles[1]);
    EXPECT_TRUE(map->visibilityForRoles[1]->gameObject()->activeSelf());
    ASSERT_EQ(map->visibilityForTimeOfDay.size(), 5u);
    EXPECT_FALSE(map->visibilityForTimeOfDay[0]->gameObject()->activeSelf());
    EXPECT_TRUE(map->visibilityForTimeOfDay[4]->gameObject()->activeSelf());
    // The guard stands in its walled room; the other prisoner is of the local role and always shows.
    EXPECT_FALSE(Visible(2));
    EXPECT_TRUE(Visible(4));
    // Out through the room's north side and along the yard: the scripted path, sampled by the server.
    Walk(40);
    for (int id : {2, 4}) {
        SCOPED_TRACE(id);
        const engine::Vector3 at = Avatar(id)->transform()->position();
        EXPECT_NEAR(at.x, Smoothed(id).x, 0.05f);
        EXPECT_NEAR(at.z, Smoothed(id).z, 0.05f);
    }
    EXPECT_TRUE(Visible(2)) << "in the open";
}

TEST_F(PlayersFlowTest, AGuardAtNightReportsAPrisonerInARestrictedAreaOnceAndTheAnswerTurnsTheNameRed) {
    Start([](nlohmann::json& s) {
        s["game"]["localRole"] = "Guard";
        s["players"][0]["role"] = "Prisoner";
        s["players"][0].erase("path");
        s["players"][2]["path"] = {{-7.5, 0, 18}, {-7.5, 0, 2}};
        s["match"] = nlohmann::json::array({{{"type", "TimeChanged"}, {"isDay", true}, {"day", 1}},
                                            ForceLocal({-10.0f, 0.0f, -5.0f}),
                                            {{"type", "TimeChanged"}, {"isDay", false}, {"day", 1}},
                                            {{"type", "AddBuff"}, {"amount", 10}}});
    });
    StartMatch();
    auto* stamina = match::RunStaminaLogic::Instance();
    EXPECT_FLOAT_EQ(stamina->secondsOfStamina, 6.0f) << "a guard runs twice as long";
    Send(2); // day 1, the guard to the yard
    WaitLocalAt({-10.0f, 0.0f, -5.0f});
    Walk(65); // the prisoner out of its cell into the yard, 7.4 from the guard
    Run(1.0);
    EXPECT_EQ(server->CountReceived(kWitnessed), 0) << "by day nobody is reported";
    Send(1); // night
    Run(4.0);
    ASSERT_TRUE(server->WaitFor([&] { return server->CountReceived(kWitnessed) >= 1; }, 60s));
    auto* visuals = Remote(4)->references->playerVisuals.Get();
    ASSERT_TRUE(StepUntil([&] { return visuals->nameTag->color == visuals->wantedNameColor; }));
    Run(1.0);
    Settle();
    EXPECT_EQ(server->CountReceived(kWitnessed), 1) << "reported once";
    EXPECT_TRUE(Remote(4)->info->isWanted);
    // At nightfall: prisoner 2 stands in its cell, prisoner 4 in the yard.
    const auto* popup = core::GlobalManager::Instance()->GetPopupMessage();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->shownText(), "1/2 prisoners are in place.");
    EXPECT_EQ(popup->shownColor(), engine::Color::red());

    // An energy buff: its notice counts down, running costs nothing, and stamina is full again.
    Key(engine::Key::LeftShift, true);
    Key(engine::Key::A, true);
    Run(1.0);
    EXPECT_LT(stamina->stamina, 6.0f);
    ASSERT_TRUE(server->matchScript()->SendNext());
    auto* notices = match::PresistentNotificationsUIManager::Instance();
    ASSERT_TRUE(StepUntil([&] { return notices->energizedNotification->activeInHierarchy(); }));
    EXPECT_FLOAT_EQ(stamina->stamina, 6.0f);
    Run(1.0);
    EXPECT_TRUE(stamina->IsRunning());
    EXPECT_FLOAT_EQ(stamina->stamina, 6.0f);
    EXPECT_EQ(notices->energizedNotificationText->text.substr(0, 11), "Energized: ");
    Key(engine::Key::A, false);
    Key(engine::Key::LeftShift, false);
    Run(10.0);
    EXPECT_FALSE(notices->energizedNotification->activeSelf());
}

} // namespace

TEST_F(PlayersFlowTest, APrisonerWalkingThroughTheMetalDetectorsHearsTheServersAnswerPassedThenFound) {
    Start([](nlohmann::json& s) {
        // In the yard south of detector 1, then beside detector 0 on the near side of its door.
        s["match"] =
            nlohmann::json::array({ForceLocal({0.0f, 0.0f, 12.0f}), ForceLocal({-30.0f, 0.0f, -17.0f})});
    });
    StartMatch();
    auto* map = match::MapReferences::Instance();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->metalDetectors.size(), 2u);
    auto* first = map->metalDetectors[0]->GetComponent<match::MetalDetectorLogic>();
    auto* second = map->metalDetectors[1]->GetComponent<match::MetalDetectorLogic>();
    ASSERT_TRUE(first && second);

    // Through detector 1 northwards: no metal found at an odd index, a steady green.
    Send(1);
    WaitLocalAt({0.0f, 0.0f, 12.0f});
    const int touches = server->CountReceived(kTouchedMetalDetector);
    Key(engine::Key::W, true);
    Run(1.0);
    Key(engine::Key::W, false);
    ASSERT_GT(LocalPosition().z, 14.6f) << "walked through the arch";
    ASSERT_TRUE(
        server->WaitFor([&] { return server->CountReceived(kTouchedMetalDetector) == touches + 1; }, 60s));
    EXPECT_EQ(LastPayload(kTouchedMetalDetector), std::vector<std::uint8_t>{1});
    ASSERT_TRUE(StepUntil([&] { return second->alarmRenderer->material().color == engine::Color::green(); }));
    EXPECT_FALSE(second->shouldAnimate);
    EXPECT_FALSE(first->shouldAnimate);

    // Southwards into detector 0: found, it flashes until 3 s after the answer.
    Send(1);
    WaitLocalAt({-30.0f, 0.0f, -17.0f});
    Key(engine::Key::S, true);
    Run(0.8);
    Key(engine::Key::S, false);
    ASSERT_TRUE(
        server->WaitFor([&] { return server->CountReceived(kTouchedMetalDetector) == touches + 2; }, 60s));
    EXPECT_EQ(LastPayload(kTouchedMetalDetector), std::vector<std::uint8_t>{0});
    ASSERT_TRUE(StepUntil([&] { return first->shouldAnimate; }));
    Run(3.2);
    EXPECT_FALSE(first->shouldAnimate);
    EXPECT_EQ(first->alarmRenderer->material().color, engine::Color::white());
}

TEST_F(PlayersFlowTest, AGuardOpensADoorAndShutsItTheServersStateTurnsItAndHandsItToTheOtherRole) {
    Start([](nlohmann::json& s) { s["game"]["localRole"] = "Guard"; });
    StartMatch();
    auto* map = match::MapReferences::Instance();
    ASSERT_NE(map, nullptr);
    engine::GameObject* door = match::MapReferences::Entry(map->interactables, 42, "interactables");
    ASSERT_NE(door, nullptr);
    auto* logic = door->GetComponent<match::InteractableLogic>();
    ASSERT_TRUE(door->GetComponent<match::DoorLogic>() && logic);
    const struct {
        bool open;
        float yaw;
        match::InteractableRole role;
    } steps[] = {{true, 90.0f, match::InteractableRole::Guard},
                 {false, 0.0f, match::InteractableRole::Prisoner}};
    for (const auto& step : steps) {
        server_client::ClientRequestsSender::Interact(42, core::InteractableType::KeypadDoor, 255);
        ASSERT_TRUE(StepUntil([&] { return logic->interactableRole == step.role; })) << step.open;
        EXPECT_EQ(server->matchScript()->worldObjects().IsOpen(42), step.open);
        EXPECT_NEAR(door->transform()->localEulerAngles().y, step.yaw, 0.01f) << step.open;
        // Guards may use an open door only; a shut one is the prisoners'.
        EXPECT_EQ(door->layer(), step.open ? match::InteractableLogic::kInteractableLayer
                                           : match::InteractableLogic::kNotInteractableLayer);
    }
}
