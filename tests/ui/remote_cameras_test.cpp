// Remote cameras in the scripted match on the real "InGame" scene: a guard uses the camera item, the
// server adds the cameras, the button opens the window, the view, the level effects and the sun take
// each camera's level, previous and next wrap, the watched index survives closing, closing gives the
// player back the own view, and a camera the server removed while watched is dropped.
#include "tests/match/scripted_match_fixture.h"

#include "core/game_session_state.h"
#include "core/ui_window.h"
#include "engine/base/log.h"
#include "engine/render/camera.h"
#include "engine/ui/selectable.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "match/active_game_ui_manager.h"
#include "match/cameras.h"
#include "match/dynamic_interactables.h"
#include "match/game_manager.h"
#include "match/map_references.h"
#include "match/post_processing.h"
#include "match/remote_cameras.h"
#include "match/remote_players_registry.h"
#include "tests/support/byte_builder.h"
#include "tests/support/remote_camera_answers.h"
#include "ui/lobby_placement.h"
#include "ui/remote_cameras_window.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace {

using test_support::ByteBuilder;
using test_support::RemoteCameraAnswers;

constexpr std::uint8_t kUseItem = 28;
constexpr std::uint8_t kDynamicInteractableAdded = 27, kDynamicInteractableRemoved = 28;
constexpr int kFirst = RemoteCameraAnswers::kFirstCameraId;

class RemoteCamerasTest : public match_tests::ScriptedMatchFixture {
protected:
    RemoteCamerasTest() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    // The shipped script with the local player a guard; the role reveal is over when this returns.
    void StartGuardMatch() {
        OpenScriptedLobby([](nlohmann::json& script) {
            script["game"]["localRole"] = "Guard";
            script["game"]["settings"]["fog"] = true;
        });
        server_client::ClientRequestsSender::StartGame();
        ASSERT_TRUE(StepUntil([] { return core::GameSessionState::matchStarted; }));
        world.StepFor(7.5);
    }
    void Click(engine::GameObject* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->activeInHierarchy()) << target->name();
        engine::SyntheticPointer pointer([this] { world.Step(); });
        pointer.Click(target);
    }
    // Gives the guard a camera item, selects it and presses the use button; true once the server's
    // cameras reached the client.
    bool UseCameraItem(int camerasAfter) {
        const int uses = server->CountReceived(kUseItem);
        if (!server->matchScript()->GiveItem(RemoteCameraAnswers::kRemoteCameraItem) ||
            !StepUntil([] { return core::GameSessionState::localInventory.GetSlot(0).has_value(); })) {
            return false;
        }
        if (match::ActiveGameUIManager::SelectedSlot() != 0) {
            Tap(engine::Key::Alpha1);
        }
        auto* hud = match::ActiveGameUIManager::Instance();
        if (!hud->useItemButton || !hud->useItemButton->gameObject()->activeInHierarchy()) {
            ADD_FAILURE() << "the use button does not show for the camera item";
            return false;
        }
        // One click is one use, though the left button is the use key as well.
        Click(hud->useItemButton->gameObject());
        if (!StepUntil([&] { return Cameras().size() == std::size_t(camerasAfter); })) {
            return false;
        }
        world.StepFrames(10);
        EXPECT_EQ(server->CountReceived(kUseItem), uses + 1);
        // The camera item is used up.
        return StepUntil([] { return !core::GameSessionState::localInventory.GetSlot(0).has_value(); });
    }
    static const std::vector<match::RemoteCameraEntry>& Cameras() {
        return match::RemoteCamerasManager::Instance()->Cameras();
    }
    static ui::RemoteCamerasWIndowUI* Window() {
        return dynamic_cast<ui::RemoteCamerasWIndowUI*>(
            core::UIWindowsManager::Instance()->GetWindow(core::WindowType::RemoteCamera));
    }
    static std::string Title() { return Window()->watchingCameraNumberText->text; }
    static engine::GameObject* CameraObject(int id) {
        auto* dynamic = match::DynamicInteractablesManager::Instance()->FindDynamicInteractable(id);
        return dynamic != nullptr ? dynamic->gameObject() : nullptr;
    }
    static engine::GameObject* ViewTarget() {
        return match::CameraManager::Instance()->playerCameraLogic->overrideTarget.Get();
    }
    static bool VignetteShown() {
        return match::ActiveGameUIManager::Instance()->vignetteEffectUI->activeSelf();
    }
    // The match volume's look in the last frame record.
    const engine::PostProcessProfile* RecordedLook() const {
        for (const engine::PostProcessRecord& record : world.lastFrame().postProcessing) {
            if (record.name == "PostProcessVolume") {
                return &record.profile;
            }
        }
        return nullptr;
    }
    bool RemoteCameraLook() const {
        const engine::PostProcessProfile* look = RecordedLook();
        return look != nullptr && look->colorAdjustments && look->filmGrain &&
               look->colorAdjustments->saturation == -100.0f && look->filmGrain->active;
    }
    static bool MiniMapShown() {
        const auto& map = match::ActiveGameUIManager::Instance()->miniMap;
        return map && map->activeSelf();
    }
    static bool SunShown() { return match::MapReferences::Instance()->sun->activeSelf(); }
    static bool LightBelowShown() {
        return match::MapReferences::Instance()->lightForNotGroundLevel->activeSelf();
    }
    engine::GameObject* Button(const std::string& name) {
        return engine::GameObject::Find("RemoteCamerasWindow")->FindChild(name);
    }
    void SendRemoved(int id) {
        ASSERT_TRUE(
            server->SendRaw(ByteBuilder()
                                .Message(kDynamicInteractableRemoved, ByteBuilder().Packed(id).Bool(false))
                                .Bytes()));
    }
};

TEST_F(RemoteCamerasTest, AGuardPlacesCamerasAndWatchesThemOneAfterAnother) {
    StartGuardMatch();
    auto* manager = match::RemoteCamerasManager::Instance();
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->cameraButton);
    EXPECT_FALSE(manager->cameraButton->activeSelf()) << "no camera yet";

    // The first use adds a camera where the guard stands and one underground below it.
    const engine::Vector3 guardAt = match::CameraManager::Instance()->localPlayer->transform()->position();
    ASSERT_TRUE(UseCameraItem(2));
    ASSERT_TRUE(manager->cameraButton->activeSelf());
    EXPECT_EQ(Cameras()[0].heightLevel, core::HeightLevel::GroundLevel);
    EXPECT_EQ(Cameras()[1].heightLevel, core::HeightLevel::Underground);
    EXPECT_EQ(Cameras()[0].transform.Get(), CameraObject(kFirst));
    EXPECT_EQ(Cameras()[1].transform.Get(), CameraObject(kFirst + 1));
    const engine::Vector3 placed = CameraObject(kFirst)->transform()->position();
    EXPECT_NEAR(placed.x, guardAt.x, 0.5f);
    EXPECT_NEAR(placed.z, guardAt.z, 0.5f);
    EXPECT_TRUE(SunShown());

    // The fog of sight hides prisoners from the guard, save while a camera is watched.
    const auto prisoner = core::GameSessionState::GetPlayer(4);
    ASSERT_TRUE(prisoner && prisoner->role == core::PlayerRole::Prisoner);
    EXPECT_TRUE(match::LineOfSightVisibility::FogApplies(*prisoner));
    Click(manager->cameraButton.Get());
    ASSERT_TRUE(Window()->IsWindowOpen());
    EXPECT_FALSE(match::LineOfSightVisibility::FogApplies(*prisoner));
    EXPECT_EQ(Title(), "Camera 1/2");
    EXPECT_EQ(ViewTarget(), CameraObject(kFirst));
    EXPECT_FALSE(VignetteShown());
    world.Step();
    ASSERT_NE(RecordedLook(), nullptr);
    EXPECT_TRUE(RemoteCameraLook()) << "grey and grainy";

    Click(Button("NextButton"));
    EXPECT_EQ(Title(), "Camera 2/2");
    EXPECT_EQ(ViewTarget(), CameraObject(kFirst + 1));
    EXPECT_TRUE(VignetteShown()) << "the underground camera brings the underground vignette";
    EXPECT_FALSE(SunShown());
    EXPECT_TRUE(LightBelowShown());
    // The view follows the camera: the camera rig stands at its offset from it.
    world.Step();
    const auto* rig = match::CameraManager::Instance();
    const engine::Vector3 expected =
        CameraObject(kFirst + 1)->transform()->position() + rig->playerCameraLogic->positionOffset;
    const engine::Vector3 at = rig->cameraComp->transform()->position();
    EXPECT_NEAR(at.x, expected.x, 1e-3f);
    EXPECT_NEAR(at.y, expected.y, 1e-3f);
    EXPECT_NEAR(at.z, expected.z, 1e-3f);

    Click(Button("NextButton"));
    EXPECT_EQ(Title(), "Camera 1/2") << "past the last comes the first";
    Click(Button("PreviousButton"));
    EXPECT_EQ(Title(), "Camera 2/2") << "before the first comes the last";

    // Closing gives the guard back the own view, level effects and sun; the index is kept.
    Click(Button("CloseButton"));
    EXPECT_FALSE(Window()->IsWindowOpen());
    EXPECT_TRUE(match::LineOfSightVisibility::FogApplies(*prisoner));
    EXPECT_EQ(ViewTarget(), nullptr);
    EXPECT_FALSE(VignetteShown());
    EXPECT_TRUE(SunShown());
    EXPECT_FALSE(LightBelowShown());
    world.Step();
    ASSERT_NE(RecordedLook(), nullptr);
    EXPECT_FALSE(RecordedLook()->filmGrain->active);
    EXPECT_EQ(RecordedLook()->colorAdjustments->saturation,
              match::PostProcessingManager::Instance()->baseSaturation);
    Click(manager->cameraButton.Get());
    EXPECT_EQ(Title(), "Camera 2/2");
    EXPECT_EQ(ViewTarget(), CameraObject(kFirst + 1));
    Click(Button("CloseButton"));

    // A second use adds one more: three cameras, and back from the first is the third.
    ASSERT_TRUE(UseCameraItem(3));
    Click(manager->cameraButton.Get());
    EXPECT_EQ(Title(), "Camera 2/3");
    Click(Button("PreviousButton"));
    Click(Button("PreviousButton"));
    EXPECT_EQ(Title(), "Camera 3/3");
    EXPECT_EQ(ViewTarget(), CameraObject(kFirst + 2));
    Click(Button("NextButton"));
    EXPECT_EQ(Title(), "Camera 1/3");
}

TEST_F(RemoteCamerasTest, ACameraTheServerRemovesWhileWatchedIsDroppedAndTheNextMessageApplies) {
    StartGuardMatch();
    auto* manager = match::RemoteCamerasManager::Instance();
    ASSERT_TRUE(UseCameraItem(2));
    Click(manager->cameraButton.Get());
    Click(Button("NextButton"));
    ASSERT_EQ(ViewTarget(), CameraObject(kFirst + 1));

    {
        engine::LogCapture log;
        SendRemoved(kFirst + 1);
        ASSERT_TRUE(StepUntil([] { return CameraObject(kFirst + 1) == nullptr; }));
        world.StepFrames(3);
        const auto warnings = log.Texts(engine::LogLevel::Warning);
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), "Dropped 1 removed remote camera(s)"), 1);
        EXPECT_TRUE(Window()->IsWindowOpen());
        EXPECT_EQ(Title(), "Camera 1/1");
        EXPECT_EQ(ViewTarget(), CameraObject(kFirst));
        EXPECT_FALSE(VignetteShown()) << "the ground camera's effects";
    }
    // With one camera next and previous both stay on it.
    Click(Button("NextButton"));
    EXPECT_EQ(Title(), "Camera 1/1");
    Click(Button("PreviousButton"));
    EXPECT_EQ(Title(), "Camera 1/1");
    EXPECT_EQ(ViewTarget(), CameraObject(kFirst));

    // The last camera goes: the window closes, the button hides and the guard has the own view.
    SendRemoved(kFirst);
    ASSERT_TRUE(StepUntil([] { return !Window()->IsWindowOpen(); }));
    EXPECT_FALSE(manager->cameraButton->activeSelf());
    EXPECT_EQ(ViewTarget(), nullptr);
    EXPECT_TRUE(SunShown());
    world.Step();
    EXPECT_FALSE(RemoteCameraLook());

    // The next add is applied as usual.
    ASSERT_TRUE(
        server->SendRaw(ByteBuilder()
                            .Message(kDynamicInteractableAdded,
                                     ByteBuilder()
                                         .Packed(kFirst + 50)
                                         .U8(static_cast<std::uint8_t>(core::InteractableType::RemoteCamera))
                                         .Vec3(0.0f, 0.0f, 0.0f)
                                         .U8(static_cast<std::uint8_t>(core::HeightLevel::Vents)))
                            .Bytes()));
    ASSERT_TRUE(StepUntil([] { return Cameras().size() == 1; }));
    EXPECT_TRUE(manager->cameraButton->activeSelf());
    Click(manager->cameraButton.Get());
    EXPECT_EQ(Title(), "Camera 1/1");
    EXPECT_TRUE(VignetteShown()) << "the vents camera's effects";
    Click(Button("CloseButton"));
    EXPECT_FALSE(VignetteShown());
}

// The guard goes underground while watching the ground camera: the camera keeps its level's effects,
// and the guard's own level takes over when the window closes.
TEST_F(RemoteCamerasTest, TheGuardsOwnLevelChangeWhileWatchingWaitsForTheWindowToClose) {
    StartGuardMatch();
    auto* manager = match::RemoteCamerasManager::Instance();
    ASSERT_TRUE(UseCameraItem(2));
    Click(manager->cameraButton.Get());
    ASSERT_EQ(Title(), "Camera 1/2");
    ASSERT_FALSE(VignetteShown());
    ASSERT_TRUE(MiniMapShown());

    match::GameManager::Instance()->OnHeightLevelChange(core::HeightLevel::Underground);
    EXPECT_EQ(core::GameSessionState::localHeightLevel, core::HeightLevel::Underground);
    EXPECT_FALSE(VignetteShown()) << "the ground camera's effects stay";
    EXPECT_TRUE(SunShown());
    EXPECT_FALSE(LightBelowShown());
    EXPECT_TRUE(MiniMapShown()) << "the ground camera shows the minimap";
    Click(Button("NextButton"));
    EXPECT_TRUE(VignetteShown()) << "the underground camera's effects";
    Click(Button("PreviousButton"));
    EXPECT_FALSE(VignetteShown());

    Click(Button("CloseButton"));
    EXPECT_TRUE(VignetteShown()) << "the guard is underground now";
    EXPECT_FALSE(MiniMapShown());
    EXPECT_FALSE(SunShown());
    EXPECT_TRUE(LightBelowShown());
}

} // namespace
