// The heads-up elements on a headless world: tips and their wrap, the vignette by level and map, the
// voice icons over a fake voice source, the item help, the head count, the grid window's size and the
// spinner; and the interface manager handing each of them what it shows.
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/render/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/synthetic_input.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/hud_elements.h"
#include "match/load_manager.h"
#include "match/pin_points.h"
#include "tests/support/headless_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using core::GameSessionState;
using core::HeightLevel;
using core::MapId;
using core::PlayerRole;

// Locale and session state are process-wide statics, so each test would otherwise see what the one
// before it left behind. The fixture resets both on the way in and again on the way out, and a
// test can therefore change the map, the roles or the loaded language without restoring anything
// itself.
class HudElementsTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::Locale::Reset();
        engine::Locale::Initialize();
        GameSessionState::ResetToDefaults();
    }
    // The world is torn down first, so its objects go while the locale and the session still hold
    // this test's values. Only then are the two statics put back.
    void TearDown() override {
        HeadlessWorldTest::TearDown();
        GameSessionState::ResetToDefaults();
        engine::Locale::Reset();
    }
    static engine::GameObject* Child(const std::string& name, engine::GameObject* parent) {
        return engine::GameObject::Create(name, parent);
    }
    // Adds someone other than the local player to the session's list. Role and escape state are
    // filled in before AddPlayer is called. The local player has its own fields (localPlayerId,
    // localRole, localEscaped) and must not be added here, or the head count would include that
    // player twice.
    static void AddOther(int id, PlayerRole role, bool escaped) {
        core::SessionPlayerInfo info(id, "P" + std::to_string(id), {}, {}, {}, false);
        info.role = role;
        info.escaped = escaped;
        GameSessionState::AddPlayer(info);
    }
};

// Builds the expected tips from the loaded locale by term prefix, so the tests keep working when
// tips are added or reworded. The result follows the order of the locale's term list, which need
// not be the order TipsUI uses; callers sort or search it.
std::vector<std::string> ShippedTips() {
    std::vector<std::string> tips;
    for (const std::string& term : engine::Locale::GetTermsList()) {
        if (term.starts_with("Tips.Sentence")) {
            tips.push_back(engine::Locale::GetTranslation(term));
        }
    }
    return tips;
}

TEST_F(HudElementsTest, TipsHoldEveryTipOnceAndStepWithWrapAround) {
    engine::GameObject* object = engine::GameObject::Create("Tips");
    // The object stays inactive until tipsText is bound, because becoming active is what makes the
    // tips pick a start and write it to the text.
    object->SetActive(false);
    auto* text = object->AddComponent<engine::Text>();
    auto* tips = object->AddComponent<match::TipsUI>();
    tips->tipsText = engine::Handle<engine::Text>(text);
    object->SetActive(true);

    std::vector<std::string> expected = ShippedTips();
    // The steps below go between indices 1 and 2 and also across both ends, so fewer than three
    // tips would make these cases overlap.
    ASSERT_GE(expected.size(), 3u);
    std::vector<std::string> got = tips->tips();
    // Sorting both lists compares them without regard to order, while a tip that is missing or
    // held twice still fails.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);

    const int count = static_cast<int>(tips->tips().size());
    auto shown = [&] { return tips->tips()[static_cast<std::size_t>(tips->index())]; };
    EXPECT_EQ(text->text, shown());
    struct Step {
        int from;
        bool next;
        int to;
    };
    // The first two rows cross the ends: back from 0 lands on count - 1, and forward from count -
    // 1 lands on 0. The other two are plain steps in the middle.
    for (const Step& step :
         {Step{0, false, count - 1}, Step{count - 1, true, 0}, Step{1, true, 2}, Step{2, false, 1}}) {
        // Walks forward to the row's start, whatever index the previous row or the random start
        // left. This ends only because stepping forward wraps and so passes through each index.
        while (tips->index() != step.from) {
            tips->ChangeTip(true);
        }
        tips->ChangeTip(step.next);
        EXPECT_EQ(tips->index(), step.to) << step.from << (step.next ? " next" : " previous");
        EXPECT_EQ(text->text, shown());
    }

    // Each showing draws its start from the shared generator.
    std::vector<int> starts;
    for (int i = 0; i < 40; ++i) {
        object->SetActive(false);
        object->SetActive(true);
        starts.push_back(tips->index());
    }
    // Only some variation is asked for, not a spread. With three or more tips and an even draw,
    // forty equal starts in a row are practically impossible, so the check does not depend on the
    // seed.
    EXPECT_GT(std::set<int>(starts.begin(), starts.end()).size(), 1u);
    EXPECT_TRUE(std::all_of(starts.begin(), starts.end(), [&](int i) { return i >= 0 && i < count; }));
}

// The loading scene's panel as it shows while a match loads: a shipped tip and the spinner are drawn,
// the spinner turns, and the panel's own arrows step through the tips with wrap-around.
TEST_F(HudElementsTest, TheLoadingPanelDrawsATipAndTheSpinnerAndItsArrowsWrap) {
    // The scene has to be registered before it can be loaded by its name on the next line.
    match::RegisterLoadGameScene();
    engine::SceneManager::LoadSceneAsync(match::LoadManager::SceneName, true);
    // The load is asynchronous, so a few frames pass before the load manager is looked up.
    world.StepFrames(4);
    auto* loader = match::LoadManager::Instance();
    ASSERT_NE(loader, nullptr);
    ASSERT_NE(loader->loadingPanel, nullptr);
    engine::GameObject* panel = loader->loadingPanel->gameObject();
    EXPECT_FALSE(panel->activeSelf()) << "hidden until something loads";
    // The panel is shown before the step, because the checks below read the draw list of the last
    // frame; without a new frame that list would still be the one from the hidden panel.
    loader->loadingPanel->SetVisiblity(true);
    world.Step();

    engine::GameObject* tipObject = panel->FindChild("TipsUI");
    engine::GameObject* spinner = panel->FindChild("Spinner");
    ASSERT_NE(tipObject, nullptr);
    ASSERT_NE(spinner, nullptr);
    auto* tips = tipObject->GetComponent<match::TipsUI>();
    const auto* text = tipObject->GetComponent<engine::Text>();
    ASSERT_NE(tips, nullptr);
    const std::vector<std::string> shipped = ShippedTips();
    // Equal size shows that the panel's tips were filled from the locale; the next check then
    // accepts whichever tip the random start chose.
    ASSERT_EQ(tips->tips().size(), shipped.size());
    EXPECT_NE(std::find(shipped.begin(), shipped.end(), text->text), shipped.end()) << text->text;
    // Picks from the last frame's draw list the commands that one object issued of one kind, in
    // draw order. It shows what reached the screen, which a component's own fields cannot prove.
    const auto drawn = [&](const engine::GameObject* object, engine::UiDrawKind kind) {
        std::vector<engine::UiDrawCommand> found;
        for (const engine::UiDrawCommand& c : world.lastFrame().uiDrawList) {
            if (c.source == object->instanceId() && c.kind == kind) {
                found.push_back(c);
            }
        }
        return found;
    };
    // One text may be drawn as several runs, for example one for each wrapped line, so the runs
    // are joined before the check.
    std::string shownText;
    for (const engine::UiDrawCommand& run : drawn(tipObject, engine::UiDrawKind::Text)) {
        shownText += run.text;
    }
    EXPECT_FALSE(shownText.empty()) << "the tip is drawn";
    // Reads the fill from the draw command instead of the image. Anything other than exactly one
    // filled, radial rectangle gives -1, so the test for a value above 0 below also fails when the
    // spinner is missing, drawn twice or drawn with another fill.
    const auto spinnerFill = [&] {
        const auto rects = drawn(spinner, engine::UiDrawKind::Rect);
        return rects.size() == 1 && rects[0].filled &&
                       rects[0].fillMethod == engine::ImageFillMethod::Radial360
                   ? rects[0].fillAmount
                   : -1.0f;
    };
    // The two readings are three frames apart. They can be compared as rising only while the fill
    // does not pass full in between, since passing full takes one off.
    const float before = spinnerFill();
    world.StepFrames(3);
    const float after = spinnerFill();
    EXPECT_GT(before, 0.0f) << "the spinner is drawn";
    EXPECT_GT(after, before) << "and turns";

    // The pointer is given the world's step as a callback, so a click can run the frames in which
    // the interface notices it.
    engine::SyntheticPointer pointer([this] { world.Step(); });
    const int count = static_cast<int>(tips->tips().size());
    const struct {
        const char* arrow;
        int from;
        int to;
    } steps[] = {
        {"PreviousTip", 0, count - 1}, {"NextTip", count - 1, 0}, {"NextTip", 0, 1}, {"PreviousTip", 1, 0}};
    for (const auto& step : steps) {
        while (tips->index() != step.from) {
            tips->ChangeTip(true);
        }
        // The click goes to the arrow object and not to ChangeTip, so the row also fails if an
        // arrow is covered, not wired up or wired to the wrong direction.
        pointer.Click(tipObject->FindChild(step.arrow));
        EXPECT_EQ(tips->index(), step.to) << step.arrow << " from " << step.from;
        EXPECT_EQ(text->text, tips->tips()[static_cast<std::size_t>(step.to)]);
    }
}

// Swaps the shipped locale for a small one whose single term lacks the tips prefix. TipsUI then
// has an empty list, and neither showing it nor stepping through it may index into that list.
TEST_F(HudElementsTest, ALanguageWithoutTipsHidesTheTipText) {
    const auto folder = test_support::PrivateTempPath("no-tips-locale");
    std::filesystem::create_directories(folder);
    // Each stream is a temporary, so its file is flushed and closed at the end of the statement.
    // Both files are therefore complete on disk before Load reads the folder.
    std::ofstream(folder / "languages.json") << R"([{ "code": "en", "name": "English" }])";
    std::ofstream(folder / "en.json") << R"({ "Menu.Play": "Play" })";
    ASSERT_TRUE(engine::Locale::Load(folder));

    engine::GameObject* object = engine::GameObject::Create("Tips");
    object->SetActive(false);
    // The text sits on a child, so hiding it can be told apart from hiding the object that carries
    // TipsUI.
    auto* text = Child("Text", object)->AddComponent<engine::Text>();
    auto* tips = object->AddComponent<match::TipsUI>();
    tips->tipsText = engine::Handle<engine::Text>(text);
    object->SetActive(true);
    EXPECT_TRUE(tips->tips().empty());
    EXPECT_FALSE(text->gameObject()->activeSelf());
    // With a count of zero there is no index to wrap to, in either direction. The calls must
    // return without bringing the text back.
    tips->ChangeTip(true);
    tips->ChangeTip(false);
    EXPECT_FALSE(text->gameObject()->activeSelf());
    std::filesystem::remove_all(folder);
}

// Underground and the vents each have their own colour, while ground level and roof hide the
// vignette. The list of ignored maps concerns underground only: Map2 hides it there but still
// shows it in the vents.
TEST_F(HudElementsTest, VignetteFollowsTheLevelAndTheMapsThatIgnoreUnderground) {
    engine::GameObject* object = engine::GameObject::Create("Vignette");
    auto* vignette = object->AddComponent<match::VignetteEffectUI>();
    auto* a = Child("A", object)->AddComponent<engine::Image>();
    auto* b = Child("B", object)->AddComponent<engine::Image>();
    vignette->imagesToUpdate = {engine::Handle<engine::Image>(a), engine::Handle<engine::Image>(b)};
    vignette->undergroundColor = {0.1f, 0.2f, 0.3f, 0.4f};
    vignette->ventsColor = {0.9f, 0.8f, 0.7f, 0.6f};
    vignette->MapsToIgnoreUndergroundEffects = {MapId::Map2};
    const engine::Color white = engine::Color::white();
    struct Case {
        MapId map;
        HeightLevel level;
        bool shown;
        engine::Color color;
    };
    for (const Case& c : {
             Case{MapId::Map1, HeightLevel::Underground, true, vignette->undergroundColor},
             Case{MapId::Map1, HeightLevel::GroundLevel, false, white},
             Case{MapId::Map1, HeightLevel::Vents, true, vignette->ventsColor},
             Case{MapId::Map1, HeightLevel::Roof, false, white},
             Case{MapId::Map2, HeightLevel::Underground, false, white},
             Case{MapId::Map2, HeightLevel::Vents, true, vignette->ventsColor},
             Case{MapId::Map3, HeightLevel::Underground, true, vignette->undergroundColor},
         }) {
        // Each row starts from white images and from the opposite active state. A shown row thus
        // needs a real switch on and a new colour, and a hidden row proves that the object was
        // switched off and the images were left alone.
        a->color = white;
        b->color = white;
        object->SetActive(!c.shown);
        // The map is set before the call, since OnLevelChange takes only the level and must find
        // the map in the session state.
        GameSessionState::map = c.map;
        vignette->OnLevelChange(c.level);
        const std::string label =
            std::to_string(static_cast<int>(c.map)) + "/" + std::to_string(static_cast<int>(c.level));
        EXPECT_EQ(object->activeSelf(), c.shown) << label;
        EXPECT_EQ(a->color, c.color) << label;
        EXPECT_EQ(b->color, c.color) << label;
    }

    engine::LogCapture log;
    // The value 9 matches no known level. It is reported, and the active state is kept: the last
    // row, Map3 underground, left the vignette shown, and it is still shown afterwards.
    vignette->OnLevelChange(static_cast<HeightLevel>(9));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing height level"));
    EXPECT_TRUE(object->activeSelf());
}

// A voice source whose two answers are plain fields, so a row can choose any combination of target
// and activation without a microphone or a voice manager.
struct FakeVoice : match::IVoiceIndicatorSource {
    server_client::SendVoiceToRoles target = server_client::SendVoiceToRoles::None;
    bool activation = false;
    server_client::SendVoiceToRoles VoiceTarget() override { return target; }
    bool VoiceActivationActive() override { return activation; }
};

TEST_F(HudElementsTest, VoiceIconsFollowTargetActivationRoleAndMatch) {
    engine::GameObject* object = engine::GameObject::Create("VoiceChatUI");
    auto* ui = object->AddComponent<match::VoiceChatUI>();
    engine::GameObject* mic = Child("Mic", object);
    engine::GameObject* guard = Child("Guard", object);
    engine::GameObject* prisoner = Child("Prisoner", object);
    ui->microphoneGO = engine::Handle<engine::GameObject>(mic);
    ui->guardGO = engine::Handle<engine::GameObject>(guard);
    ui->prisonerGO = engine::Handle<engine::GameObject>(prisoner);
    // The first frame runs the component's start, which hides the microphone icon although its
    // object was created active.
    world.Step();
    EXPECT_FALSE(mic->activeSelf()) << "hidden at start";

    // No voice chat manager in the scene: nobody is reached.
    ui->UpdateUI();
    EXPECT_EQ(ui->VoiceTarget(), 0);
    EXPECT_FALSE(mic->activeSelf());

    using S = server_client::SendVoiceToRoles;
    FakeVoice voice;
    ui->voiceSource = &voice;
    struct Case {
        bool activation;
        S target;
        bool matchStarted;
        PlayerRole role;
        bool mic, guardIcon, prisonerIcon;
    };
    const PlayerRole P = PlayerRole::Prisoner, G = PlayerRole::Guard;
    // The microphone needs both activation and a target other than None. The role icons need a
    // started match as well: AllRoles lights both, LocalRole only the one for the local player's
    // own role. In the lobby the microphone may show, but the role icons stay off.
    for (const Case& c : {
             Case{false, S::AllRoles, true, P, false, false, false},
             Case{true, S::None, true, P, false, false, false},
             Case{true, S::AllRoles, true, P, true, true, true},
             Case{true, S::AllRoles, true, G, true, true, true},
             Case{true, S::LocalRole, true, P, true, false, true},
             Case{true, S::LocalRole, true, G, true, true, false},
             Case{true, S::AllRoles, false, P, true, false, false},
             Case{true, S::LocalRole, false, G, true, false, false},
         }) {
        voice.activation = c.activation;
        voice.target = c.target;
        GameSessionState::matchStarted = c.matchStarted;
        GameSessionState::localRole = c.role;
        // A frame is stepped instead of calling UpdateUI, so the rows also prove that the
        // component refreshes itself from the source and the session state.
        world.Step();
        const std::string label =
            std::string(c.activation ? "on " : "off ") + std::to_string(static_cast<int>(c.target)) +
            (c.matchStarted ? " match " : " lobby ") + (c.role == P ? "prisoner" : "guard");
        EXPECT_EQ(mic->activeSelf(), c.mic) << label;
        EXPECT_EQ(guard->activeSelf(), c.guardIcon) << label;
        EXPECT_EQ(prisoner->activeSelf(), c.prisonerIcon) << label;
    }
}

// No voiceSource is bound here, so the component has to fall back to the manager it finds in the
// scene.
TEST_F(HudElementsTest, VoiceIconsReadTheScenesVoiceChatManager) {
    engine::GameObject* managers = engine::GameObject::Create("Voice");
    auto* manager = managers->AddComponent<server_client::VoiceChatManager>();
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::Activation);
    engine::GameObject* object = engine::GameObject::Create("VoiceChatUI");
    auto* ui = object->AddComponent<match::VoiceChatUI>();
    world.Step();
    EXPECT_EQ(ui->VoiceTarget(), 0) << "voice activation is off";
    // Activation mode alone reaches nobody; the manager must also report that activation is
    // active. VoiceTarget is asked without a frame in between, so it reads the manager's current
    // state at each call.
    manager->voiceActivationActive = true;
    EXPECT_EQ(ui->VoiceTarget(), 2) << "activation with the chat's channel All reaches everyone";
    // Leaving the activation mode is enough to reach nobody again; the test does not clear the
    // flag itself.
    manager->ApplySpeakingMode(core::MicrophoneActivationMode::None);
    EXPECT_EQ(ui->VoiceTarget(), 0);
}

// Only item 6 has help, and its panel is the first in the list. The rows go to other items and
// back to 6, so showing is checked again after hiding.
TEST_F(HudElementsTest, ItemSixShowsTheFirstHelpPanelAndAnyOtherHidesThemAll) {
    engine::GameObject* object = engine::GameObject::Create("Help");
    auto* help = object->AddComponent<match::ItemHelpIndecatorsUI>();
    engine::GameObject* first = Child("First", object);
    engine::GameObject* second = Child("Second", object);
    help->panels = {engine::Handle<engine::GameObject>(first), engine::Handle<engine::GameObject>(second)};
    for (const auto& [item, firstShown] : std::vector<std::pair<std::uint8_t, bool>>{
             {6, true}, {0, false}, {7, false}, {6, true}, {5, false}}) {
        // The second panel is switched on before each row, so finding it hidden means that this
        // very call hid it, for item 6 too.
        second->SetActive(true);
        help->OnItemSelected(item);
        EXPECT_EQ(first->activeSelf(), firstShown) << int(item);
        EXPECT_FALSE(second->activeSelf()) << int(item);
    }
    // With no panels, item 6 has no first panel to show. The call must simply return; reaching the
    // end of the test is the check.
    help->panels.clear();
    help->OnItemSelected(6);
}

TEST_F(HudElementsTest, HeadCountNamesTheEscapedOnlyOnceSomeoneGotOut) {
    engine::GameObject* object = engine::GameObject::Create("Count");
    auto* text = object->AddComponent<engine::Text>();
    auto* display = object->AddComponent<match::PlayersInGameDisplayUI>();
    display->text = engine::Handle<engine::Text>(text);
    GameSessionState::localPlayerId = 1;
    GameSessionState::localRole = PlayerRole::Prisoner;
    AddOther(2, PlayerRole::Prisoner, false);
    AddOther(3, PlayerRole::Prisoner, false);
    AddOther(4, PlayerRole::Guard, false);
    // The local player counts through localRole and the others through the list: prisoners are the
    // local player plus 2 and 3, which makes 3, and player 4 is the one guard. The escaped part is
    // left out while it would read zero.
    display->UpdateDisplay();
    EXPECT_EQ(text->text, "Prisoners: 3  Guards: 1");

    // An escaped prisoner is still counted among the prisoners, so that number stays at 3 and only
    // the escaped part appears.
    GameSessionState::GetPlayer(3)->escaped = true;
    display->UpdateDisplay();
    EXPECT_EQ(text->text, "Prisoners: 3  Guards: 1  Escaped: 1");
    // The local player's escape is held in its own field, apart from the list, and is added to
    // player 3's: 1 + 1 = 2.
    GameSessionState::localEscaped = true;
    display->UpdateDisplay();
    EXPECT_EQ(text->text, "Prisoners: 3  Guards: 1  Escaped: 2");
}

TEST_F(HudElementsTest, GridWindowTakesItsSizeFromItsItems) {
    struct Case {
        int items;
        engine::Vector2 size;
    };
    // Cells 40 x 30, spacing (5, 2), top inset 7.
    for (const Case& c : {Case{0, {0.0f, 30.0f}}, Case{1, {45.0f, 39.0f}}, Case{3, {135.0f, 43.0f}}}) {
        engine::GameObject* object = engine::GameObject::Create("Grid");
        object->SetActive(false);
        auto* grid = object->AddComponent<engine::GridLayoutGroup>();
        grid->cellSize = {40.0f, 30.0f};
        grid->spacing = {5.0f, 2.0f};
        grid->padding.top = 7;
        for (int i = 0; i < c.items; ++i) {
            engine::RectOf(Child("Item", object));
        }
        object->AddComponent<match::GridWindowSizeAdjuster>();
        // Items and grid settings are in place before the object becomes active, and no frame runs
        // before the check, so the size must be set by the activation itself.
        object->SetActive(true);
        EXPECT_EQ(engine::RectOf(object)->sizeDelta(), c.size) << c.items;
    }
}

TEST_F(HudElementsTest, SpinnerStartsEmptyAndWrapsPastFull) {
    engine::GameObject* object = engine::GameObject::Create("Spinner");
    auto* image = object->AddComponent<engine::Image>();
    // Starting from 0.7 lets the frame without time below prove that the start empties the image.
    image->fillAmount = 0.7f;
    auto* spin = object->AddComponent<match::ImageFillAnimationUI>();
    spin->speed = 2.5f;
    spin->imageToAnimate = engine::Handle<engine::Image>(image);
    world.Step(0.0);
    EXPECT_FLOAT_EQ(image->fillAmount, 0.0f);
    // A quarter a frame: full after four frames, and only passing full takes one off.
    world.StepFrames(4, 0.1);
    EXPECT_NEAR(image->fillAmount, 1.0f, 1e-4f);
    // The fifth quarter brings the fill to 1.25, and one comes off: 0.25. Resetting to zero
    // instead would lose the part beyond full.
    world.Step(0.1);
    EXPECT_NEAR(image->fillAmount, 0.25f, 1e-4f);
    // From 0.25 the five frames give 0.5, 0.75, 1.0, then 1.25 cut to 0.25, and finally 0.5.
    world.StepFrames(5, 0.1);
    EXPECT_NEAR(image->fillAmount, 0.5f, 1e-4f);
}

// Drives the interface manager through its own methods and checks what arrives at each element.
// The steps build on one another: players, pins and the selected item carry over from one block to
// the next, so their order matters.
TEST_F(HudElementsTest, TheInterfaceManagerTellsTheElementsLevelItemAndHeadCount) {
    engine::GameObject* root = engine::GameObject::Create("Canvas");
    engine::GameObject* hudRoot = Child("ActiveGameUI", root);
    engine::GameObject* managers = engine::GameObject::Create("Managers");
    // The manager stays inactive while BuildHudElements gives it its references, so that it wakes
    // with them already set.
    managers->SetActive(false);
    auto* hud = managers->AddComponent<match::ActiveGameUIManager>();
    match::BuildHudElements(root, hudRoot, hud, nullptr);
    managers->SetActive(true);
    world.Step();
    ASSERT_TRUE(hud->vignetteEffectUI && hud->itemHelpIndecatorsUI && hud->playersInGameDisplayUI);
    EXPECT_FALSE(hud->playersInGameDisplayUI->activeSelf());

    GameSessionState::localPlayerId = 1;
    GameSessionState::localRole = PlayerRole::Guard;
    AddOther(2, PlayerRole::Prisoner, false);
    engine::GameObject* help = hud->itemHelpIndecatorsUI->GetChild(0);
    // Help is opened first, so that the start of the match has something to hide.
    hud->OnItemSelected(6);
    ASSERT_TRUE(help->activeSelf());
    // Nothing is selected when the match starts: no help.
    hud->OnGameStart(PlayerRole::Guard);
    EXPECT_FALSE(help->activeSelf());
    auto* count = hud->playersInGameDisplayUI->GetComponent<engine::Text>();
    EXPECT_TRUE(hud->playersInGameDisplayUI->activeSelf());
    EXPECT_EQ(count->text, "Prisoners: 1  Guards: 1");
    // The session state changes first and the manager is told afterwards, because the count is
    // rebuilt from the session state at the moment of the call. The same order holds for the
    // player who leaves below; in reverse, the text would show the old numbers.
    GameSessionState::GetPlayer(2)->escaped = true;
    hud->OnOtherEscaped();
    EXPECT_EQ(count->text, "Prisoners: 1  Guards: 1  Escaped: 1");
    GameSessionState::RemovePlayer(2);
    hud->OnPlayerLeft();
    // Player 2 was both the only prisoner and the only one who had escaped, so removing that
    // player also drops the escaped part.
    EXPECT_EQ(count->text, "Prisoners: 0  Guards: 1");

    // The guards' task pins show on the ground only; pins of located prisoners go on any change.
    match::RegisterPinPointTemplate();
    engine::GameObject::Create("Main Camera")
        ->AddComponent<engine::Camera>()
        ->gameObject()
        ->SetTag("MainCamera");
    engine::GameObject* pinsParent = Child("PinPoints", root);
    engine::RectOf(pinsParent)->Stretch();
    auto* pins = engine::GameObject::Create("Pins")->AddComponent<match::PinPointsManager>();
    pins->pinPointsParent = engine::Handle<engine::GameObject>(pinsParent);
    pins->pinPointTemplate = engine::Template{match::kPinPointTemplate};
    // Template, tagged camera and parent are all in place before this frame, in which the pins'
    // manager starts.
    world.Step();
    engine::GameObject* task = engine::GameObject::Create("Task");
    engine::GameObject* radio = engine::GameObject::Create("Radio");
    pins->AddPinPoint(task, match::PinPointKind::GuardTask, 0.0f);
    pins->AddPinPoint(radio, match::PinPointKind::RadioOtherPrisoners, 0.0f);
    // Both kinds of pin react to leaving the ground, but differently: the task's marker is kept
    // and hidden, while the radio's marker is gone for good.
    hud->UpdateHeightLevelEffects(HeightLevel::Underground);
    ASSERT_NE(pins->MarkerOf(task), nullptr);
    EXPECT_FALSE(pins->MarkerOf(task)->activeSelf());
    EXPECT_EQ(pins->MarkerOf(radio), nullptr);
    // The task's marker comes back without being added again, which is why it was hidden and not
    // removed.
    hud->UpdateHeightLevelEffects(HeightLevel::GroundLevel);
    EXPECT_TRUE(pins->MarkerOf(task)->activeSelf());

    hud->UpdateHeightLevelEffects(HeightLevel::Vents);
    EXPECT_TRUE(hud->vignetteEffectUI->activeSelf());
    hud->UpdateHeightLevelEffects(HeightLevel::GroundLevel);
    EXPECT_FALSE(hud->vignetteEffectUI->activeSelf());
    // The player goes underground first, so that the escape has a visible vignette to switch off.
    hud->UpdateHeightLevelEffects(HeightLevel::Underground);
    hud->OnEscaped();
    EXPECT_FALSE(hud->vignetteEffectUI->activeSelf()) << "an escaped player is back on the ground";

    hud->OnItemSelected(6);
    EXPECT_TRUE(help->activeSelf());
    // The expected text is read from the locale, so rewording the help does not break the test.
    EXPECT_EQ(help->GetComponentInChildren<engine::Text>()->text,
              engine::Locale::GetTranslation("ItemHelp.Bomb"));
    hud->OnItemSelected(1);
    EXPECT_FALSE(help->activeSelf());

    // The push-to-talk button the voice chat shows on phones; held, it is the push-to-talk key, and
    // hidden while held it lets go.
    auto* input = engine::GameObject::Create("Input")->AddComponent<core::UIInputManager>();
    // The manager offers itself as the push-to-talk button through the service registry, and the
    // voice chat can reach it without knowing the interface manager.
    auto* button = core::GameServices<server_client::IPushToTalkButton>::Get();
    ASSERT_EQ(button, hud);
    button->SetPushToTalkButtonVisible(true);
    EXPECT_TRUE(hud->pushToTalkUIButton->activeSelf());
    engine::PointerEventData press;
    hud->pushToTalkUIButton->GetComponent<match::PushToTalkUIButton>()->OnPointerDown(press);
    EXPECT_TRUE(input->GetUIButtonState(core::UIInputButton::PushToTalk));
    // No pointer-up follows the press: hiding the button must release the key by itself, or the
    // player would go on talking with no button left to let go of.
    button->SetPushToTalkButtonVisible(false);
    EXPECT_FALSE(hud->pushToTalkUIButton->activeSelf());
    EXPECT_FALSE(input->GetUIButtonState(core::UIInputButton::PushToTalk));
    // Immediate destruction ends the registration before the next line. With a stale entry, a
    // later caller would get a pointer to a destroyed manager.
    engine::Object::DestroyImmediate(managers);
    EXPECT_EQ(core::GameServices<server_client::IPushToTalkButton>::Get(), nullptr);
}

} // namespace
