// The match's interface managers in a headless world: the lobby's controls by status and count, the
// interaction buttons' icons and their busy counts against the animations, and the guard's count of
// prisoners in place at nightfall.
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/input_manager.h"
#include "core/keypad_door_window.h"
#include "core/popup_message.h"
#include "core/ui_window.h"
#include "engine/assets/locale.h"
#include "engine/physics/collider.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/game_manager.h"
#include "match/game_ui_manager.h"
#include "match/interactable_logic.h"
#include "match/interaction_detector.h"
#include "match/lobby_ui_manager.h"
#include "match/persistent_notifications.h"
#include "match/player_animation.h"
#include "match/player_area_detector.h"
#include "match/player_references.h"
#include "match/player_template.h"
#include "match/remote_players_registry.h"
#include "match/stamina_and_buffs.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

namespace {

using core::GameSessionState;
using core::InteractableType;
using core::LobbyStatus;
using core::PlayerRole;
using match::InteractionSlot;

// Only the id and the name made from it differ between these players, so id 2 is "P2". The
// movement state, skins and platform id are left at their defaults, since the tests set the role,
// wanted and escape flags themselves.
core::SessionPlayerInfo Player(int id) {
    return core::SessionPlayerInfo(id, "P" + std::to_string(id), core::MovementState{}, core::SkinSet{},
                                   core::OptionalPlatformId{}, false);
}

// The session state and the remote player registry are static and outlive a test's world, so this
// fixture resets the state on both sides of each test. Fixtures built on it must call its SetUp
// first, or their own state would be wiped.
class MatchInterfaceTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        GameSessionState::ResetToDefaults();
        input = engine::GameObject::Create("Input")->AddComponent<core::InputManager>();
        // One frame passes with only the input manager in the world, before a derived fixture or a
        // test adds its own objects.
        world.Step();
    }
    void TearDown() override {
        // The order matters: the world's objects go first, then the registry, which was filled
        // from FindPlayer results, and last the session state that holds those players.
        HeadlessWorldTest::TearDown();
        match::RemotePlayersRegistry::Clear();
        GameSessionState::ResetToDefaults();
    }
    // Time moves in fixed frames of 1/60 s, so Run(0.45) is 27 frames on any machine. The waits in
    // the tests are chosen a little to either side of a limit, not exactly on it.
    void Run(double seconds) { world.StepFor(seconds, 1.0 / 60.0); }

    core::InputManager* input = nullptr;
};

// The two handlers are called directly with a chosen status or player list, so no server and no
// lobby scene are needed. One lobby object serves all rows, so each row must also undo what the
// row before it left behind.
TEST_F(MatchInterfaceTest, TheLobbyShowsTheCreatorsControlsByStatusAndRankAndColoursTheCount) {
    engine::GameObject* root = engine::GameObject::Create("Lobby");
    auto* lobby = root->AddComponent<match::LobbyUIManager>();
    // The lobby's root is the object that carries the component, and all wired controls are its
    // children.
    lobby->lobbyUI = engine::Handle<engine::GameObject>(root);
    lobby->startGameButton = engine::Handle<engine::Button>(
        engine::GameObject::Create("Start", root)->AddComponent<engine::Button>());
    lobby->gameSettingsButton = engine::Handle<engine::Button>(
        engine::GameObject::Create("Settings", root)->AddComponent<engine::Button>());
    lobby->playerCountText =
        engine::Handle<engine::Text>(engine::GameObject::Create("Count", root)->AddComponent<engine::Text>());
    lobby->startOnExploreModeText =
        engine::Handle<engine::GameObject>(engine::GameObject::Create("Explore", root));
    world.Step();

    // The settings button is judged only by whether it can be used. The start button has two
    // separate answers: shown, and usable once shown.
    struct Case {
        LobbyStatus status;
        bool ranked;
        bool settings, startShown, startUsable;
    };
    // Each status appears unranked and ranked. A ranked lobby turns everything off, even for a
    // creator who could start. The fourth row follows one that left the start button shown and
    // usable, so it also proves that the handler hides it again.
    for (const Case& c : std::vector<Case>{{LobbyStatus::NotCreator, false, false, false, false},
                                           {LobbyStatus::CreatorCanNotStart, false, true, true, false},
                                           {LobbyStatus::CreatorCanStart, false, true, true, true},
                                           {LobbyStatus::NotCreator, true, false, false, false},
                                           {LobbyStatus::CreatorCanNotStart, true, false, false, false},
                                           {LobbyStatus::CreatorCanStart, true, false, false, false}}) {
        // Packs both inputs into one number for the failure message: the last digit is the ranked
        // flag and the digits before it are the status, so status 2 in a ranked lobby reads 21.
        SCOPED_TRACE(static_cast<int>(c.status) * 10 + c.ranked);
        GameSessionState::isRanked = c.ranked;
        lobby->HandleGameCreatorUI(c.status);
        EXPECT_EQ(lobby->gameSettingsButton->interactable, c.settings);
        EXPECT_EQ(lobby->startGameButton->gameObject()->activeSelf(), c.startShown);
        EXPECT_EQ(lobby->startGameButton->interactable, c.startUsable);
    }

    // The limit is the number after the slash in the expected texts.
    GameSessionState::maxPlayers = 6;
    // The field others leaves out the local player, while the text includes them: one other player
    // gives "2/6".
    struct Count {
        int others;
        std::string text;
        engine::Color color;
        bool explore;
    };
    // The expected colours are read from the lobby's own fields, so a new palette does not break
    // the test, but picking the wrong field for a count does. The explore mode text belongs to a
    // lobby with nobody else in it.
    for (const Count& c : std::vector<Count>{{0, "1/6", lobby->playerCountNotEnoughColor, true},
                                             {1, "2/6", lobby->playerCountNotRecommendedColor, false},
                                             {2, "3/6", lobby->playerCountRecommendedColor, false}}) {
        SCOPED_TRACE(c.text);
        // Ids start at 2. With two others the loop adds 2 and 3, with none it does not run.
        for (int id = 2; id < 2 + c.others; ++id) {
            GameSessionState::AddPlayer(Player(id));
        }
        lobby->HandlePlayerCountUI();
        EXPECT_EQ(lobby->playerCountText->text, c.text);
        EXPECT_EQ(lobby->playerCountText->color, c.color);
        EXPECT_EQ(lobby->startOnExploreModeText->activeSelf(), c.explore);
        // Takes out the same ids again, so that the next row starts from the local player alone
        // and its count is not raised by this row's players.
        for (int id = 2; id < 2 + c.others; ++id) {
            GameSessionState::RemovePlayer(id);
        }
    }
}

// The buttons with an icon each, and targets placed in front of a detector at the origin.
class InteractionButtonsTest : public MatchInterfaceTest {
protected:
    // The base SetUp runs first because it resets the session state and makes the input manager.
    // The two slots are wired differently: the primary is a Button that stays and is turned usable
    // or not, the secondary is a plain object that is shown or hidden.
    void SetUp() override {
        MatchInterfaceTest::SetUp();
        engine::GameObject* ui = engine::GameObject::Create("GameUI");
        buttons = ui->AddComponent<match::GameUIManager>();
        primary = engine::GameObject::Create("Primary", ui)->AddComponent<engine::Button>();
        buttons->primaryInteractionButton = engine::Handle<engine::Button>(primary);
        buttons->primaryInteractionIconImage = engine::Handle<engine::Image>(
            engine::GameObject::Create("PrimaryIcon", ui)->AddComponent<engine::Image>());
        secondary = engine::GameObject::Create("Secondary", ui);
        buttons->secondaryInteractionButton = engine::Handle<engine::GameObject>(secondary);
        buttons->secondaryInteractionIconImage = engine::Handle<engine::Image>(
            engine::GameObject::Create("SecondaryIcon", ui)->AddComponent<engine::Image>());
        animations = ui->AddComponent<match::AnimationsManager>();
        detector =
            engine::GameObject::Create("Detector")->AddComponent<match::LocalPlayerInteractionDetector>();
        world.Step();
    }
    // Makes a target that the detector can pick up for either role, so a test can switch the local
    // role without rebuilding it. The default id 7 matches the player added in the icon test;
    // other tests pass their own id where it matters.
    match::InteractableLogic* Target(InteractableType kind, InteractionSlot slot, engine::Vector3 at,
                                     int id = 7) {
        engine::GameObject* object = engine::GameObject::Create("Target");
        object->transform()->SetPosition(at);
        object->AddComponent<engine::BoxCollider>()->SetIsTrigger(true);
        auto* logic = object->AddComponent<match::InteractableLogic>();
        logic->interactableId = id;
        logic->interactableType = kind;
        logic->interactionSlot = slot;
        // Without the line of sight test a target counts by its place alone, even when another one
        // stands in front of it, as the bomb at 2 behind the vent at 1 does.
        logic->checkLineOfSight = false;
        logic->interactableRole = match::InteractableRole::Both;
        // Called last, once the kind, slot and role have their final values.
        logic->UpdateInteractionLayer();
        return logic;
    }
    // A frame passes first, so that targets just placed or destroyed are taken into account. The
    // search then runs by hand from the origin looking forward. Tests call this again after
    // changing targets, as the buttons act on the detector's current choice.
    void Select() {
        world.Step();
        detector->SelectTargets(engine::Vector3::zero(), engine::Vector3::forward());
    }
    // Busy is a count and not a flag: a press holds one for the half second and a second one while
    // its animation is awaited. The button is free only at 0.
    int Busy(InteractionSlot slot) { return buttons->interactionButtonBusy[static_cast<std::size_t>(slot)]; }

    match::GameUIManager* buttons = nullptr;
    engine::Button* primary = nullptr;
    engine::GameObject* secondary = nullptr;
    match::AnimationsManager* animations = nullptr;
    match::LocalPlayerInteractionDetector* detector = nullptr;
};

// OnInteractableChange is called directly, without the detector, so the rows test only the choice
// of icon and the state of the two buttons.
TEST_F(InteractionButtonsTest, EachKindShowsItsIconForTheLocalRoleAndWantedStateAndNoTargetTheDefault) {
    // The WithPrisoner rows need a player whose id equals the target's id, because the wanted
    // state is kept on that player.
    GameSessionState::AddPlayer(Player(7));
    struct Case {
        InteractableType kind;
        PlayerRole role;
        bool wanted;
        std::string icon;
    };
    // Role and wanted state matter only for some kinds. Storage changes with the role alone. The
    // same wanted player gives a prisoner the plain icon and a guard the arrest icon, and a guard
    // gets the search icon once the player is not wanted.
    for (const Case& c : std::vector<Case>{
             {InteractableType::Lootable, PlayerRole::Prisoner, false, "InteractIcons/Lootable"},
             {InteractableType::Vent, PlayerRole::Guard, false, "InteractIcons/Vent"},
             {InteractableType::Storage, PlayerRole::Prisoner, false, "InteractIcons/Storage"},
             {InteractableType::Storage, PlayerRole::Guard, false, "InteractIcons/StorageSearch"},
             {InteractableType::WithPrisoner, PlayerRole::Prisoner, true, "InteractIcons/WithPrisoner"},
             {InteractableType::WithPrisoner, PlayerRole::Guard, true, "InteractIcons/WithPrisonerArrest"},
             {InteractableType::WithPrisoner, PlayerRole::Guard, false, "InteractIcons/WithPrisonerSearch"},
             {InteractableType::SoundDetector, PlayerRole::Guard, false, "InteractIcons/SoundDetector"}}) {
        SCOPED_TRACE(c.icon);
        GameSessionState::localRole = c.role;
        GameSessionState::GetPlayer(7)->isWanted = c.wanted;
        match::InteractableLogic* target = Target(c.kind, InteractionSlot::Primary, {0.0f, 0.0f, 1.0f});
        buttons->OnInteractableChange(target, InteractionSlot::Primary);
        EXPECT_EQ(buttons->primaryInteractionIconImage->sprite, c.icon);
        EXPECT_TRUE(primary->interactable);
        // The target itself is still set to the primary slot. The slot passed in decides which
        // button changes.
        buttons->OnInteractableChange(target, InteractionSlot::Secondary);
        EXPECT_EQ(buttons->secondaryInteractionIconImage->sprite, c.icon);
        EXPECT_TRUE(secondary->activeSelf());
        // Destroyed at once, since the next row puts its target on the same spot.
        engine::Object::DestroyImmediate(target->gameObject());
    }
    // Losing the target affects the slots differently: the primary button stays, shows the default
    // icon and cannot be pressed, while the secondary button disappears.
    buttons->OnInteractableChange(nullptr, InteractionSlot::Primary);
    EXPECT_EQ(buttons->primaryInteractionIconImage->sprite, "InteractIcons/Default");
    EXPECT_FALSE(primary->interactable);
    buttons->OnInteractableChange(nullptr, InteractionSlot::Secondary);
    EXPECT_FALSE(secondary->activeSelf());
    // A table without the entry falls back to the default icon, logged.
    buttons->interactIcons.resize(2);
    // The capture starts just before the lookup, so the single error counted below comes from this
    // one call.
    engine::LogCapture log;
    // InteractIcon is handed its target directly, so the empty position does not matter.
    EXPECT_EQ(buttons->InteractIcon(*Target(InteractableType::Storage, InteractionSlot::Primary, {})),
              "InteractIcons/Default");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

// Follows the busy counts through a press without an animation, one with an animation, a press on
// the other button meanwhile, and a press that takes over the wait. Each part depends on the
// counts the part before it left at 0.
TEST_F(InteractionButtonsTest, APressLocksItsButtonUntilTheAnimationHasEndedAndHalfASecondHasPassed) {
    GameSessionState::localRole = PlayerRole::Guard; // guards need no item for a vent
    match::InteractableLogic* crate = Target(InteractableType::Lootable, InteractionSlot::Primary, {0, 0, 1});
    Select();
    ASSERT_EQ(detector->GetCurrentInteractable(InteractionSlot::Primary), crate);

    // No animation: the request goes at once; the button is free again after 0.5 s.
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    // Only the half second holds the button here. The second press must not add to it, or the
    // count would read 2.
    EXPECT_EQ(Busy(InteractionSlot::Primary), 1);
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary); // ignored
    EXPECT_EQ(Busy(InteractionSlot::Primary), 1);
    // 0.45 s and then 0.55 s in total lie on either side of the 0.5 s limit, which pins the length
    // of the lock from both sides.
    Run(0.45);
    EXPECT_EQ(Busy(InteractionSlot::Primary), 1);
    Run(0.1);
    EXPECT_EQ(Busy(InteractionSlot::Primary), 0);
    // The vent below takes the same spot and slot, so the crate must be gone before the next
    // selection.
    engine::Object::DestroyImmediate(crate->gameObject());

    // A vent's animation: the lock outlasts the half second until the animation reports its end.
    Target(InteractableType::Vent, InteractionSlot::Primary, {0, 0, 1}, 3);
    match::InteractableLogic* box =
        Target(InteractableType::Storage, InteractionSlot::Secondary, {1, 0, 0}, 11);
    match::InteractableLogic* bomb =
        Target(InteractableType::Bomb, InteractionSlot::Secondary, {0, 0, 2}, 12);
    // For now both the vent and the bomb are in the primary slot, and the press below is expected
    // to act on the vent at distance 1, not the bomb at 2. This leaves the box as the secondary
    // target.
    bomb->interactionSlot = InteractionSlot::Primary; // out of the secondary slot's way for now
    Select();
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    // One count is for the half second and one for the awaited animation. After 0.6 s the first is
    // given back, which takes 2 down to 1.
    EXPECT_EQ(Busy(InteractionSlot::Primary), 2);
    EXPECT_TRUE(animations->HasPendingInteraction());
    Run(0.6);
    EXPECT_EQ(Busy(InteractionSlot::Primary), 1) << "still waiting for the animation";
    // The other button works meanwhile: a box has no animation.
    ASSERT_EQ(detector->GetCurrentInteractable(InteractionSlot::Secondary), box);
    buttons->OnInteractionButtonPressed(InteractionSlot::Secondary);
    EXPECT_EQ(Busy(InteractionSlot::Secondary), 1);
    EXPECT_TRUE(animations->HasPendingInteraction()) << "the box did not touch the vent's wait";
    // The test reports the end of the animation itself, which makes the moment of release exact.
    // It gives back the vent's remaining count and takes the primary button from 1 to 0.
    animations->OnInteractionAnimationFinished();
    EXPECT_EQ(Busy(InteractionSlot::Primary), 0);

    // A press of the other button with an animation of its own replaces the waiting one: the
    // replaced button gets its count back and is free once its half second is over.
    engine::Object::DestroyImmediate(box->gameObject());
    bomb->interactionSlot = InteractionSlot::Secondary;
    // The box's press still holds the secondary button. This wait lets its half second run out,
    // otherwise the bomb's press would be ignored as a second press on a busy button.
    Run(0.6);
    Select();
    ASSERT_EQ(detector->GetCurrentInteractable(InteractionSlot::Secondary), bomb);
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    EXPECT_EQ(Busy(InteractionSlot::Primary), 2);
    buttons->OnInteractionButtonPressed(InteractionSlot::Secondary);
    // The vent's wait is cancelled without its animation ever ending, so the count drops from 2 to
    // 1 at once. If it were not given back, the primary button would stay locked, since the one
    // report below belongs to the bomb.
    EXPECT_EQ(Busy(InteractionSlot::Primary), 1);
    EXPECT_EQ(Busy(InteractionSlot::Secondary), 2);
    Run(0.6);
    EXPECT_EQ(Busy(InteractionSlot::Primary), 0);
    EXPECT_EQ(Busy(InteractionSlot::Secondary), 1);
    // The report goes to the interaction that is waiting now, the bomb, and takes the secondary
    // count from 1 to 0.
    animations->OnInteractionAnimationFinished();
    EXPECT_EQ(Busy(InteractionSlot::Secondary), 0);

    // While movement is blocked nothing is pressed.
    input->AddPreventMovement();
    // The primary count was already 0, so the press is dropped because movement is blocked and not
    // because the button is busy.
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    EXPECT_EQ(Busy(InteractionSlot::Primary), 0);
}

TEST_F(InteractionButtonsTest, APrisonerAtAKeypadDoorGetsTheKeypadAndAGuardDoesNot) {
    auto* windows = engine::GameObject::Create("Windows")->AddComponent<core::UIWindowsManager>();
    engine::GameObject* keypadObject = engine::GameObject::Create("Keypad");
    auto* keypad = keypadObject->AddComponent<core::KeypadDoorWindowUI>();
    // Hidden from the start, so that an open window can only be the result of a press.
    keypadObject->SetActive(false);
    // The window list is indexed by the window type, so the keypad must sit in exactly this place
    // to be found.
    windows->windows[static_cast<std::size_t>(core::WindowType::KeypadDoor)] =
        engine::Handle<core::UIWindow>(keypad);
    Target(InteractableType::KeypadDoor, InteractionSlot::Primary, {0, 0, 1}, 42);
    Select();
    GameSessionState::localRole = PlayerRole::Guard;
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    EXPECT_FALSE(keypad->IsWindowOpen()) << "a guard's press is a request";
    // The guard's press locks the button too. Without this wait the prisoner's press would be
    // ignored and the keypad would stay closed for the wrong reason.
    Run(0.6);
    // The role is switched without a new selection: it is the press that looks at the role, and
    // the door stays the current target.
    GameSessionState::localRole = PlayerRole::Prisoner;
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    EXPECT_TRUE(keypad->IsWindowOpen());
    // The window takes its door from the target's id, 42, which was chosen to differ from the
    // default 7.
    EXPECT_EQ(keypad->doorId(), 42);
}

TEST_F(InteractionButtonsTest, AFailedItemTestShowsNoLockAndEscapingKeepsTheActionButtonsHidden) {
    GameSessionState::localRole = PlayerRole::Prisoner; // a prisoner needs a tool for a vent
    GameSessionState::matchStarted = true;
    // Detected without its tool, refused at the press: the vent's popup, and no lock.
    match::InteractableLogic* vent = Target(InteractableType::Vent, InteractionSlot::Primary, {0, 0, 1});
    // Lets the vent be selected although the prisoner has no tool, so that the refusal happens at
    // the press, which is the case tested here.
    vent->detectWithoutRequiredItem = true;
    Select();
    ASSERT_EQ(detector->GetCurrentInteractable(InteractionSlot::Primary), vent);
    buttons->OnInteractionButtonPressed(InteractionSlot::Primary);
    // A count left behind here would lock the button although no interaction had begun.
    EXPECT_EQ(Busy(InteractionSlot::Primary), 0);
    EXPECT_FALSE(animations->HasPendingInteraction());

    engine::GameObject* actions = engine::GameObject::Create("Actions");
    buttons->generalActionButtons = engine::Handle<engine::GameObject>(actions);
    // Hiding and showing are tried before the escape, so the refusal at the end can be put down to
    // the escape alone.
    buttons->SetActiveGeneralActionButtons(false);
    EXPECT_FALSE(actions->activeSelf());
    buttons->SetActiveGeneralActionButtons(true);
    EXPECT_TRUE(actions->activeSelf());
    // The flag is set before OnEscaped, as both that call and the later request to show the
    // buttons are tested with it in place.
    GameSessionState::localEscaped = true;
    buttons->OnEscaped();
    EXPECT_FALSE(actions->activeSelf());
    buttons->SetActiveGeneralActionButtons(true);
    EXPECT_FALSE(actions->activeSelf()) << "an escaped prisoner's buttons stay hidden";
}

TEST_F(MatchInterfaceTest, TheEnergizedNoticeCountsTheWholeSecondsLeft) {
    engine::Locale::Reset();
    engine::Locale::Initialize();
    // Built hidden and shown once wired, as a scene wakes its objects.
    engine::GameObject* parent = engine::GameObject::Create("Notices");
    // The parent is hidden before the components are added, and shown only when their handles are
    // set, so they do not wake with empty handles.
    parent->SetActive(false);
    engine::GameObject* energized = engine::GameObject::Create("Energized", parent);
    engine::GameObject* restricted = engine::GameObject::Create("Restricted", parent);
    auto* text = engine::GameObject::Create("Text", energized)->AddComponent<engine::Text>();
    // Stands for text left in the scene. Finding it empty later proves that the start clears it.
    text->text = "left over";
    auto* notices = parent->AddComponent<match::PresistentNotificationsUIManager>();
    notices->notificationsParent = engine::Handle<engine::GameObject>(parent);
    notices->energizedNotification = engine::Handle<engine::GameObject>(energized);
    notices->restrictedAreaNotification = engine::Handle<engine::GameObject>(restricted);
    notices->energizedNotificationText = engine::Handle<engine::Text>(text);
    auto* buffs = parent->AddComponent<match::PlayerBuffsManager>();
    parent->SetActive(true);
    world.Step();
    EXPECT_FALSE(energized->activeSelf());
    EXPECT_FALSE(restricted->activeSelf());
    EXPECT_EQ(text->text, "");
    buffs->AddEnergy(3);
    EXPECT_TRUE(energized->activeSelf());
    // Two steps of a quarter second leave 2.5 s of the 3 s, and the whole seconds are cut down,
    // not rounded, to 2.
    world.Step(0.25);
    world.Step(0.25);
    EXPECT_EQ(text->text, "Energized: 2s") << "2.75 s or less left reads as 2";
    // 0.5 s is left now, so the notice reads 0 but is still shown. It disappears only when the
    // time has really run out, within the next second.
    Run(2.0);
    EXPECT_EQ(text->text, "Energized: 0s");
    Run(1.0);
    EXPECT_FALSE(energized->activeSelf());
    notices->SetRestrictedAreaNotification(true);
    EXPECT_TRUE(restricted->activeSelf());
    // Hides the parent of the notices, so it removes both at once whatever their own state is.
    notices->DisableNotifications();
    EXPECT_FALSE(parent->activeSelf());
    engine::Locale::Reset();
}

// Calls the transition directly and reads the outcome from the popup's text, colour and count.
// Which prisoners count depends on role, escape, solitary and the area detector, and each of the
// five players covers a different mix.
TEST_F(MatchInterfaceTest, AtNightfallTheGuardCountsThePrisonersInTheirCellsOrInSolitaryAsInPlace) {
    engine::Locale::Reset();
    engine::Locale::Initialize();
    match::RegisterPlayerTemplates();
    auto* global = engine::GameObject::Create("Global")->AddComponent<core::GlobalManager>();
    auto* game = engine::GameObject::Create("Game")->AddComponent<match::GameManager>();
    world.Step();
    GameSessionState::localRole = PlayerRole::Guard;
    GameSessionState::matchStarted = true;
    GameSessionState::isDay = false;
    // Player 2 in a cell, 3 in solitary (restricted there), 4 in the yard; 5 escaped, 6 a guard.
    for (int id = 2; id <= 6; ++id) {
        // The session state must know the player first, because the registry is given what
        // FindPlayer returns for that id.
        GameSessionState::AddPlayer(Player(id));
        match::RemotePlayersRegistry::AddPlayer(GameSessionState::FindPlayer(id));
    }
    world.Step();
    // Writes the detector's result directly instead of moving the player into a cell. The pending
    // physics wait is cleared as well, so the written number of areas counts at once. Zero areas
    // means the player is outside the allowed ones.
    const auto place = [](int id, PlayerRole role, int insideAreas) {
        match::RemotePlayer* player = match::RemotePlayersRegistry::GetPlayer(id, true);
        ASSERT_NE(player, nullptr);
        player->info->role = role;
        match::PlayerAreaDetector* area = player->references->playerAreaDetector.Get();
        area->insideAllowedAreas = insideAreas;
        area->positionChangedAndWaitingForPhysics = 0;
    };
    place(2, PlayerRole::Prisoner, 1);
    place(3, PlayerRole::Prisoner, 0);
    place(4, PlayerRole::Prisoner, 0);
    place(5, PlayerRole::Prisoner, 0);
    place(6, PlayerRole::Guard, 0);
    // Player 3 has no allowed area, just like player 4. Solitary alone makes the difference
    // between in place and missing.
    GameSessionState::FindPlayer(3)->inSolitary = true;
    GameSessionState::FindPlayer(5)->escaped = true;
    // Checks the setup before the count: player 4 must really be in a restricted area, or 2/3
    // below would prove nothing.
    ASSERT_TRUE(
        match::RemotePlayersRegistry::GetPlayer(4, true)->references->playerAreaDetector->InRestrictedArea());

    // The escaped player 5 and the guard 6 are left out, which leaves 2, 3 and 4 as the total.
    // Player 2 counts by the cell and 3 by solitary, so the popup says 2/3 in red.
    game->DoTimeOfDayTransition(false, 1); // no transition panel: it ends at once
    ASSERT_NE(global->GetPopupMessage(), nullptr);
    EXPECT_EQ(global->GetPopupMessage()->shownText(), "2/3 prisoners are in place.");
    EXPECT_EQ(global->GetPopupMessage()->shownColor(), engine::Color::red());
    // Only player 4 changes, so the step to 3/3 and to green comes from that one move.
    place(4, PlayerRole::Prisoner, 1);
    game->DoTimeOfDayTransition(false, 1);
    EXPECT_EQ(global->GetPopupMessage()->shownText(), "3/3 prisoners are in place.");
    EXPECT_EQ(global->GetPopupMessage()->shownColor(), engine::Color::green());
    // By day, or for a prisoner, nothing is counted.
    const int shown = global->GetPopupMessage()->shownCount();
    // Two calls follow, one by day as a guard and one by night as a prisoner. Each changes just
    // one condition of the counting case, and the popup count taken before them must still hold
    // after both.
    GameSessionState::isDay = true;
    game->DoTimeOfDayTransition(true, 2);
    GameSessionState::isDay = false;
    GameSessionState::localRole = PlayerRole::Prisoner;
    game->DoTimeOfDayTransition(false, 2);
    EXPECT_EQ(global->GetPopupMessage()->shownCount(), shown);
    engine::Locale::Reset();
}

} // namespace
