// The skins inventory and the case opening of the real main menu against the test game server, the
// case window's answers one by one, and the drops of a finished match.
#include "core/audio_manager.h"
#include "core/game_session_state.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/transform.h"
#include "server_client/economy.h"
#include "tests/support/economy_script.h"
#include "tests/ui/menu_fixture.h"
#include "ui/case_drops.h"
#include "ui/case_opening.h"
#include "ui/skins_inventory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using test_support::EconomyScript;
using test_support::TestGameServer;
using ui::MainMenuWindow;

// Message tags as the test server records them. The first byte of an account request tells its
// kind: the tests below expect 2 for the whole inventory and 3, followed by an item id, for
// opening a crate.
constexpr std::uint8_t kAccountRequest = 7;
constexpr std::uint8_t kJoinAnyGame = 5;
constexpr std::uint8_t kGotDrop = 37;

// The economy's sounds, which the plain client of the fixtures does not play.
void AddEffects(engine::GameObject* global) {
    // The effects manager reaches the audio manager through a handle, so the audio manager is
    // added first. Without these two components the counts of Played have nothing to find.
    auto* audio = global->AddComponent<core::AudioManager>();
    audio->audioLayersData = {{core::AudioLayer::UI, nullptr, 1.0f}};
    auto* effects = global->AddComponent<core::AudioEffectsManager>();
    effects->audioManager = engine::Handle<core::AudioManager>(audio);
    effects->audioClips = core::AudioEffectsManager::CatalogueClips();
}

// Drives the menu by pointer clicks on objects found by path, then reads the outcome from the
// widgets, the messages the server received, the stored preferences and the audio log.
class SkinsWindowsTest : public ui_tests::MenuFixture {
protected:
    // Connected on the main window with the scripted inventory arrived.
    void StartOnMain() {
        // Both are stored before the menu is opened, so it starts with a login on record and its
        // one-time flag used up.
        core::LocalSaveStorage::SaveLastLoginDetails();
        core::LocalSaveStorage::ConsumeOneTimeFlag();
        server.Start();
        MakeClient(server);
        AddEffects(globalManager->gameObject());
        OpenMenu();
        // The connection panel has to be gone and the items in place before a test clicks. Nine is
        // the scripted inventory: three pets, two hats, two crate entries and two others.
        ASSERT_TRUE(StepUntil([&] {
            return Connected() && OpenWindow() == static_cast<int>(MainMenuWindow::Main) &&
                   !ui::ConnectionToServerPanel::Instance()->IsShown() &&
                   server_client::EconomyInventoryManager::Instance()->GetOrderedInventory().size() == 9;
        }));
    }
    int OpenWindow() { return ui::MainMenuNavigation::Instance()->openWindow(); }
    engine::GameObject* Canvas() { return menu->gameObject()->FindChild("MenuCanvas"); }
    void Click(engine::GameObject* target) {
        // A missing or hidden target fails here with its name, where possible, instead of showing
        // up later as a click without effect. Tests must therefore open the right window and tab
        // first.
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(target->activeInHierarchy()) << target->name();
        Pointer().Click(target);
    }
    void Click(const std::string& path) { Click(Canvas()->FindChild(path)); }
    ui::SkinsInventoryUI* Inventory() {
        return Canvas()->FindChild("Inventory")->GetComponent<ui::SkinsInventoryUI>();
    }
    ui::CaseOpeningUI* Opening() {
        return Canvas()->FindChild("CaseOpening")->GetComponent<ui::CaseOpeningUI>();
    }
    ui::SkinsInventoryItemUI* Tile(std::uint64_t id) { return Inventory()->Tile(id); }
    static std::string Label(ui::SkinsInventoryItemUI* tile) { return tile->equipButtonText->text; }
    // Counts over the whole log of the world, so a test that cares about one stretch takes the
    // difference of two calls.
    int Played(const std::string& clip) {
        const auto& played = world.audioLog().played();
        return static_cast<int>(std::count_if(played.begin(), played.end(),
                                              [&](const auto& p) { return p.request.clip == clip; }));
    }
    // The last match wins, so repeated requests give the newest. The result is empty when no
    // message with the tag has come, which is why callers wait for it or check for emptiness.
    std::vector<std::uint8_t> LastPayload(std::uint8_t tag) {
        std::vector<std::uint8_t> payload;
        for (const auto& m : server.ReceivedMessages()) {
            if (m.tag == tag) {
                payload = m.payload;
            }
        }
        return payload;
    }
    // The newest item of the collection: what the server just gave.
    core::EconomyItem Newest() {
        // Relies on the ordered inventory ending with the latest arrival and on its not being
        // empty. Call it after the server's answer and before anything else is given.
        return server_client::EconomyInventoryManager::Instance()->GetOrderedInventory().back();
    }
    // Opens the crate through its tile's button and the window's open button; waits for the strip.
    void OpenCrate(std::uint64_t crateId) {
        // Expects the inventory window to be open. The tab comes first because a tile hidden by
        // another tab cannot be clicked.
        Click("Inventory/Tabs/SkinsInventory.Tab.Crates");
        Click(Tile(crateId)->equipButton->gameObject());
        ASSERT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::CaseOpening));
        Click("CaseOpening/Before/Buttons/Open");
        // The strip starts only when the server's answer is in, so on return the reward is already
        // in the collection and Newest gives it.
        ASSERT_TRUE(StepUntil([&] { return Opening()->caseScrollAnimationUI->IsRunning(); }));
    }

    TestGameServer server;
};

// One long visit whose steps build on each other: the tab left open decides which tiles can be
// clicked, and the pet equipped last is the one the join must carry.
TEST_F(SkinsWindowsTest, TilesTabsAndTheEquippedPetThatTheNextJoinCarries) {
    StartOnMain();
    Click("Main/MainButtons/Buttons/Inventory");
    ASSERT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::Inventory));
    std::vector<std::uint64_t> shown;
    for (auto* tile : Inventory()->Tiles()) {
        shown.push_back(tile->instanceId());
        // Items that came with the first inventory do not count as new; the reward of an opened
        // crate, in the tests below, does.
        EXPECT_FALSE(tile->newTag->activeSelf()) << tile->item().displayName;
    }
    std::vector<std::uint64_t> owned;
    for (const auto& item : EconomyScript::ScriptedInventory()) {
        owned.push_back(item.id);
    }
    EXPECT_EQ(shown, owned);
    EXPECT_EQ(Tile(EconomyScript::kCatId)->itemNameText->text, "Cat");
    EXPECT_EQ(Tile(EconomyScript::kCatId)->itemImage->sprite, "Skins/PetCat");
    // A single item hides its quantity; only a stack such as the three elite crates shows one.
    EXPECT_FALSE(Tile(EconomyScript::kCatId)->quantityText->gameObject()->activeSelf());
    EXPECT_TRUE(Tile(EconomyScript::kEliteCratesId)->quantityText->gameObject()->activeSelf());
    EXPECT_EQ(Tile(EconomyScript::kEliteCratesId)->quantityText->text, "3x");
    EXPECT_EQ(Label(Tile(EconomyScript::kBasicCrateId)), "Open");
    EXPECT_EQ(Tile(EconomyScript::kBeanieId)->roleExclusiveTag->sprite, "Heads/Prisoner");
    EXPECT_EQ(Tile(EconomyScript::kPeakedCapId)->roleExclusiveTag->sprite, "Heads/Guard");
    EXPECT_FALSE(Tile(EconomyScript::kCatId)->roleExclusiveTag->gameObject()->activeSelf());
    // The rarity colour of the scene's table (the dog is uncommon), faint behind the tile.
    engine::Color uncommon = ui::SkinsManager::Instance()->rarityColors.at(1);
    // Only the alpha differs from the table's colour, so the comparison also checks the red, green
    // and blue of the entry.
    uncommon.a = 0.3f;
    EXPECT_EQ(Tile(EconomyScript::kDogId)->itemRarityBackgroundImages[0]->color, uncommon);

    // Tabs switch tiles off without removing them, so Tiles still lists the hidden ones and the
    // active flag has to be asked.
    const auto visible = [&] {
        std::vector<std::uint64_t> ids;
        for (auto* tile : Inventory()->Tiles()) {
            if (tile->gameObject()->activeSelf()) {
                ids.push_back(tile->instanceId());
            }
        }
        return ids;
    };
    // The ids stand in inventory order, which filtering must keep. All comes last so that the
    // steps after the loop begin with every tile showing.
    const std::pair<const char*, std::vector<std::uint64_t>> tabs[] = {
        {"Pets", {EconomyScript::kCatId, EconomyScript::kDogId, EconomyScript::kRatId}},
        {"HatsPrisoners", {EconomyScript::kBeanieId}},
        {"HatsGuards", {EconomyScript::kPeakedCapId}},
        {"Crates", {EconomyScript::kBasicCrateId, EconomyScript::kEliteCratesId}},
        {"Other", {EconomyScript::kRedTrailId, EconomyScript::kGreenBoxId}},
        {"All", owned},
    };
    for (const auto& [tab, ids] : tabs) {
        Click(std::string("Inventory/Tabs/SkinsInventory.Tab.") + tab);
        EXPECT_EQ(visible(), ids) << tab;
    }

    // The refresh asks for the whole inventory and rests for five seconds.
    Click("Inventory/Buttons/Refresh");
    EXPECT_FALSE(Inventory()->requestInventoryButton->interactable);
    // The request is a single byte with no id. It reaches the server some frames after the click,
    // hence the wait.
    ASSERT_TRUE(StepUntil([&] { return LastPayload(kAccountRequest) == std::vector<std::uint8_t>{2}; }));
    // At 60 frames a second this is four seconds, still inside the rest. The 70 frames below bring
    // it to 310, just past the 300 of five seconds. The frames spent waiting for the request count
    // too, so the first step leaves room for them.
    world.StepFrames(240);
    EXPECT_FALSE(Inventory()->requestInventoryButton->interactable);
    world.StepFrames(70);
    EXPECT_TRUE(Inventory()->requestInventoryButton->interactable);
    // The refreshed inventory must update the tiles in place: a second set would double the count.
    EXPECT_EQ(Inventory()->Tiles().size(), owned.size());

    // Two pets one after the other, then the second again: one pet at a time, then none.
    Click("Inventory/Tabs/SkinsInventory.Tab.Pets");
    Click(Tile(EconomyScript::kCatId)->equipButton->gameObject());
    Click(Tile(EconomyScript::kDogId)->equipButton->gameObject());
    EXPECT_EQ(Label(Tile(EconomyScript::kCatId)), "Equip");
    EXPECT_EQ(Label(Tile(EconomyScript::kDogId)), "Unequip");
    // The selection is stored under the slot's name, so the dog (1002) replaces the cat without
    // the cat being unequipped first.
    EXPECT_EQ(engine::Preferences::GetString("SkinsSelectionData2"), R"({"selectedSkins":{"Pet":1002}})");
    Click(Tile(EconomyScript::kDogId)->equipButton->gameObject());
    EXPECT_EQ(Label(Tile(EconomyScript::kDogId)), "Equip");
    // Unequipping removes the slot's entry; no zero or null id stays behind.
    EXPECT_EQ(engine::Preferences::GetString("SkinsSelectionData2"), R"({"selectedSkins":{}})");
    // A crate's button opens it and never touches the selection.
    Click("Inventory/Tabs/SkinsInventory.Tab.Crates");
    Click(Tile(EconomyScript::kBasicCrateId)->equipButton->gameObject());
    EXPECT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::CaseOpening));
    EXPECT_EQ(engine::Preferences::GetString("SkinsSelectionData2"), R"({"selectedSkins":{}})");
    Click("CaseOpening/Before/Buttons/Back");
    ASSERT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::Inventory));

    // The rat's id needs all 64 bits; the selection keeps it exactly and the join sends its index.
    Click("Inventory/Tabs/SkinsInventory.Tab.Pets");
    Click(Tile(EconomyScript::kRatId)->equipButton->gameObject());
    // The id is 2^53 + 7, an odd number above the range where a double holds every integer. Passed
    // through a double it would come back as 9007199254741000, so this text fails if the JSON code
    // ever takes that way.
    EXPECT_EQ(engine::Preferences::GetString("SkinsSelectionData2"),
              R"({"selectedSkins":{"Pet":9007199254740999}})");
    // Back on a fresh visit the equipped tile says so.
    Click("Inventory/Buttons/Back");
    Click("Main/MainButtons/Buttons/Inventory");
    EXPECT_EQ(Label(Tile(EconomyScript::kRatId)), "Unequip");
    Click("Inventory/Buttons/Back");
    // The name stands at the front of the join message, so its length decides where the skins
    // begin.
    menu->playerNameInputField->SetText("Tess Wren");
    Click("Main/MainButtons/PlayButton");
    Click("Play/Column/QuickPlay");
    ASSERT_TRUE(StepUntil([&] { return server.CountReceived(kJoinAnyGame) == 1; }));
    const auto payload = LastPayload(kJoinAnyGame);
    // The first byte is read next, so an empty payload must stop the test here.
    ASSERT_FALSE(payload.empty());
    const std::size_t skinsAt = 1 + payload[0] + 1; // name, new-player flag
    // "Tess Wren" has 9 letters: one length byte, 9 for the name and one for the flag put the
    // skins at 11, and their five bytes need a payload of at least 16.
    ASSERT_GE(payload.size(), skinsAt + 5);
    // The pet's slot comes first and holds the rat's index, 2. The other four have nothing
    // selected and send 255.
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + skinsAt, payload.begin() + skinsAt + 5),
              (std::vector<std::uint8_t>{2, 255, 255, 255, 255}));
}

TEST_F(SkinsWindowsTest, TheStripRunsOnTheManualClockAndStopsOnTheServersReward) {
    StartOnMain();
    Click("Main/MainButtons/Buttons/Inventory");
    Click("Inventory/Tabs/SkinsInventory.Tab.Crates");
    Click(Tile(EconomyScript::kBasicCrateId)->equipButton->gameObject());
    // The contents, grouped by rarity: every common first.
    const auto contents = Opening()->ContentTiles();
    ASSERT_EQ(contents.size(), server.economy().Contents(EconomyScript::kBasicCrateDefId).size());
    // Equal rarities may stand in any order; only a step back to a lower rarity fails.
    EXPECT_TRUE(std::is_sorted(contents.begin(), contents.end(),
                               [](auto* a, auto* b) { return a->item().rarity < b->item().rarity; }));
    Click("CaseOpening/Before/Buttons/Open");
    ASSERT_TRUE(StepUntil([&] { return Opening()->caseScrollAnimationUI->IsRunning(); }));
    // After the kind, 3, comes the crate's id as 64 bits with the lowest byte first: 0xEF, 0x03 is
    // 0x03EF, or 1007, and six zero bytes fill it up.
    EXPECT_EQ(LastPayload(kAccountRequest), (std::vector<std::uint8_t>{3, 0xEF, 0x03, 0, 0, 0, 0, 0, 0}));
    // Read while the strip has barely begun: the item is already owned, and the animation only
    // reveals it.
    const core::EconomyItem reward = Newest();
    EXPECT_EQ(reward.defId, server.economy().Contents(EconomyScript::kBasicCrateDefId).at(0));
    // The crate is gone from the collection and its tile from the inventory.
    EXPECT_FALSE(
        server_client::EconomyInventoryManager::Instance()->GetInventoryItem(EconomyScript::kBasicCrateId));
    // It was the only crate of its kind, so the tile goes away altogether; a stack would keep its
    // tile with a lower number.
    EXPECT_EQ(Inventory()->Tile(EconomyScript::kBasicCrateId), nullptr);

    auto* strip = Opening()->caseScrollAnimationUI.Get();
    const auto tiles = strip->Tiles();
    ASSERT_EQ(tiles.size(), 52u);
    // The reward is the second tile, index 1, with one extra tile beyond it so that the strip has
    // no gap when it stops off centre.
    EXPECT_EQ(tiles[1]->item().defId, reward.defId);
    // Both counts are taken now because opening the menu and the crate may already have added to
    // them.
    const int ticksBefore = Played("CaseOpeningTik");
    const int popupsBefore = PopupCount();
    // Ten seconds of frames: the strip is still on its way just before the end.
    world.StepFrames(590);
    EXPECT_TRUE(strip->IsRunning());
    EXPECT_NE(strip->rewardsParent->transform()->localPosition().x, strip->endX());
    world.StepFrames(12);
    EXPECT_FALSE(strip->IsRunning());
    const float x = strip->rewardsParent->transform()->localPosition().x;
    // Compared exactly: the last frame must set the end itself and not a value just short of it.
    EXPECT_EQ(x, strip->endX());
    // The side is drawn at random, so only the distance is fixed: half a tile, as the strip's
    // default odds give.
    EXPECT_EQ(std::abs(x), strip->tileWidth / 2.0f);
    // One tick per tile that passed the centre: from the 50th to the reward.
    EXPECT_EQ(Played("CaseOpeningTik") - ticksBefore, 49);
    EXPECT_TRUE(Opening()->duringOpeningEelements->activeSelf()) << "half a second of rest first";
    EXPECT_EQ(PopupCount(), popupsBefore);
    // 40 frames are two thirds of a second, enough to outlast the rest.
    world.StepFrames(40);
    EXPECT_TRUE(Opening()->afterOpeningEelements->activeSelf());
    EXPECT_FALSE(Opening()->duringOpeningEelements->activeSelf());
    const auto* definition = server_client::EconomyInventoryManager::Instance()->GetItemByDefId(reward.defId);
    EXPECT_EQ(Opening()->rewardName->text, definition->displayName);
    EXPECT_EQ(Opening()->rewardImage->sprite, definition->sprite);
    EXPECT_EQ(Opening()->rewardBackgroundRotatingEffects[0]->color,
              ui::SkinsManager::RarityColor(definition->rarity));
    // One popup and one sound for the reward, and neither before the rest is over, as the
    // unchanged count above shows.
    EXPECT_EQ(PopupCount(), popupsBefore + 1);
    EXPECT_EQ(Popup()->shownText(), "You got a new item!");
    EXPECT_EQ(Played("NewSkins"), 1);
    // The inventory was first filled on connecting: the reward arrived after, so it is new.
    ASSERT_NE(Tile(reward.id), nullptr);
    EXPECT_TRUE(Tile(reward.id)->newTag->activeSelf());
    Click("CaseOpening/After/Continue");
    EXPECT_EQ(OpenWindow(), static_cast<int>(MainMenuWindow::Inventory));
}

TEST_F(SkinsWindowsTest, ASkipAtAnyMomentShowsTheServersReward) {
    StartOnMain();
    Click("Main/MainButtons/Buttons/Inventory");
    std::mt19937 random(std::random_device{}());
    // A different moment in each run, printed by the trace so that a failure can be repeated. The
    // limit of 590 keeps the skip ahead of the natural end at 600, where there would be nothing
    // left to skip.
    const int frames = std::uniform_int_distribution<int>(1, 590)(random);
    SCOPED_TRACE(frames);
    OpenCrate(EconomyScript::kEliteCratesId);
    const core::EconomyItem reward = Newest();
    // 501 is the elite crate's definition; the test server gives the first of its contents.
    EXPECT_EQ(reward.defId, server.economy().Contents(501).at(0));
    world.StepFrames(frames);
    Click("CaseOpening/During/Skip");
    EXPECT_FALSE(Opening()->caseScrollAnimationUI->IsRunning());
    // Checked without stepping a frame: a skip goes straight to the result and leaves out the half
    // second of rest.
    ASSERT_TRUE(Opening()->afterOpeningEelements->activeSelf());
    EXPECT_EQ(Opening()->rewardName->text,
              server_client::EconomyInventoryManager::Instance()->GetItemByDefId(reward.defId)->displayName);
    EXPECT_EQ(Played("NewSkins"), 1);
    // Skipping again has nothing to skip.
    engine::LogCapture log;
    // Called directly because the window already shows its last part, where the skip button is no
    // longer offered.
    Opening()->SkipAnimation();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Trying to skip animation while its not running??"));
    // Longer than the whole run of 600 frames and the rest of 30 together, so a finish still
    // pending would have played the sound again by now.
    world.StepFrames(700);
    EXPECT_EQ(Played("NewSkins"), 1) << "the stopped strip never finishes a second time";

    Click("CaseOpening/After/Continue");
    // One of three crates was used, so the tile stays with "2x". A changed quantity does not mark
    // a stack as new.
    EXPECT_EQ(Tile(EconomyScript::kEliteCratesId)->quantityText->text, "2x");
    EXPECT_TRUE(Tile(reward.id)->newTag->activeSelf());
    EXPECT_FALSE(Tile(EconomyScript::kEliteCratesId)->newTag->activeSelf());
}

// The case window alone over an economy with a few definitions and a backend that records.
struct RecordingBackend : server_client::EconomyBackend {
    // The recorder only counts and never answers, so a test decides itself when an answer comes
    // and what it holds.
    int inventoryRequests = 0;
    int caseDrops = 0;
    std::vector<std::uint64_t> crafted;
    void Init() override {}
    void RequestInventory() override { ++inventoryRequests; }
    void CraftItem(std::uint64_t id) override { crafted.push_back(id); }
    void RequestDailyQuestReward() override {}
    void RequestCaseDrop() override { ++caseDrops; }
    void RequestEarlyAccessReward() override {}
};

// Leaves SetUp with one open request pending. The tests play the server by calling
// OnCaseOpenResponse, and no connection is involved.
class CaseAnswersTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        engine::GameObject* global = engine::GameObject::Create("Global");
        global->AddComponent<core::TranslationManager>();
        economy = global->AddComponent<server_client::EconomyManager>();
        auto recording = std::make_unique<RecordingBackend>();
        // The manager takes ownership on the next line, so the plain pointer is kept here. It
        // stays valid until another backend is set.
        backend = recording.get();
        // Set before Init, so that initialising already runs against the recorder.
        economy->SetBackend(std::move(recording));
        economy->Init();
        engine::GameObject* canvas = engine::GameObject::Create("Canvas");
        canvas->AddComponent<engine::Canvas>();
        // Closing the window only counts here, since there is no menu to go back to.
        opening = ui::BuildCaseOpeningWindow(canvas, [this] { ++closes; });
        world.Step();
        // The definition is dereferenced, so the economy has to be initialised and know the crate
        // by this point.
        opening->InitWindow(*Definition(EconomyScript::kBasicCrateDefId), EconomyScript::kBasicCrateId);
        opening->RequestOpenCase();
        world.Step();
    }
    const core::EconomyInventoryItemData* Definition(std::uint32_t defId) {
        return server_client::EconomyInventoryManager::Instance()->GetItemByDefId(defId);
    }

    server_client::EconomyManager* economy = nullptr;
    RecordingBackend* backend = nullptr;
    ui::CaseOpeningUI* opening = nullptr;
    int closes = 0;
};

TEST_F(CaseAnswersTest, EachAnswerEndsInTheStripOrInOneCloseWithARefresh) {
    // Exactly one request from SetUp, carrying the id of the owned item and not that of its
    // definition.
    EXPECT_EQ(backend->crafted, (std::vector<std::uint64_t>{EconomyScript::kBasicCrateId}));
    // Quantity 0 tells that the crate was used up. It comes along in an answer but is no reward.
    const core::EconomyItem crateGone{EconomyScript::kBasicCrateId, EconomyScript::kBasicCrateDefId, 0};
    struct Case {
        const char* name;
        std::optional<core::EconomyItemBatch> answer;
        const char* error; // none: the strip runs
    };
    // No batch at all gives error 1. A batch without a usable reward gives error 2, whether it
    // holds only the crate or an item whose definition, 4242, is unknown. Item 101 is known and
    // starts the strip.
    const Case cases[] = {
        {"no result", std::nullopt, "Couldn't get the case reward!(1)"},
        {"only the crate", core::EconomyItemBatch{crateGone}, "Couldn't get the case reward!(2)"},
        {"unknown definition", core::EconomyItemBatch{crateGone, {42, 4242, 1}},
         "Couldn't get the case reward!(2)"},
        {"a reward", core::EconomyItemBatch{crateGone, {43, 101, 1}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer is taken only while one is awaited, and each answer ends the wait, so every
        // round has to ask again.
        opening->InitWindow(*Definition(EconomyScript::kBasicCrateDefId), EconomyScript::kBasicCrateId);
        opening->RequestOpenCase();
        // Counted after the new request, so that only the answer's own effects are measured.
        const int closesBefore = closes;
        const int refreshesBefore = backend->inventoryRequests;
        engine::LogCapture log;
        opening->OnCaseOpenResponse(c.answer);
        if (c.error != nullptr) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.error));
            // A failed opening closes once and asks for the inventory again, because the client
            // can't tell what became of the crate.
            EXPECT_EQ(closes, closesBefore + 1);
            EXPECT_EQ(backend->inventoryRequests, refreshesBefore + 1);
            EXPECT_FALSE(opening->caseScrollAnimationUI->IsRunning());
        } else {
            EXPECT_EQ(closes, closesBefore);
            EXPECT_EQ(backend->inventoryRequests, refreshesBefore);
            ASSERT_TRUE(opening->caseScrollAnimationUI->IsRunning());
            EXPECT_EQ(opening->caseScrollAnimationUI->Tiles().at(1)->item().defId, 101u);
        }
    }
    // A second answer, or one after the window was left, changes nothing here.
    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave);
        if (leave) {
            opening->InitWindow(*Definition(EconomyScript::kBasicCrateDefId), EconomyScript::kBasicCrateId);
            opening->RequestOpenCase();
            opening->gameObject()->SetActive(false);
        }
        engine::LogCapture log;
        const int closesBefore = closes;
        opening->OnCaseOpenResponse(std::nullopt);
        EXPECT_EQ(closes, closesBefore);
        // The failure message belongs to an awaited answer only; a stray one leaves just the note
        // checked below.
        EXPECT_FALSE(log.Contains(engine::LogLevel::Error, "Couldn't get the case reward!(1)"));
        EXPECT_TRUE(log.ContainsPart("none was awaited"));
    }
}

// The drops list of a match and its manager, against the test server.
class CaseDropsTest : public ui_tests::MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        StartConnected(server);
        engine::GameObject* hud = engine::GameObject::Create("Hud");
        hud->AddComponent<engine::Canvas>();
        drops = ui::BuildCaseDropsUI(hud);
        world.Step();
        // A match ends only after it started.
        core::GameSessionState::matchStarted = true;
    }
    // The session state is static and outlives the test, so match, player and mode are put back
    // before the next test reads them.
    void TearDown() override {
        core::GameSessionState::matchStarted = false;
        core::GameSessionState::localPlayerId = core::GameSessionState::NoPlayerId;
        core::GameSessionState::exploreMode = false;
        MenuFixture::TearDown();
    }

    // Gives every such message so far in order of arrival, so the later check lists the first
    // announcement again along with the second.
    std::vector<std::vector<std::uint8_t>> LastGotDrops() {
        std::vector<std::vector<std::uint8_t>> payloads;
        for (const auto& m : server.ReceivedMessages()) {
            if (m.tag == kGotDrop) {
                payloads.push_back(m.payload);
            }
        }
        return payloads;
    }

    TestGameServer server;
    ui::CaseDropsUI* drops = nullptr;
};

TEST_F(CaseDropsTest, AnEarnedEndAsksForADropThatTheLobbySeesForSevenSeconds) {
    // The manager sits on the same object as the list: it asks for drops and announces them, while
    // the list shows what the lobby is told.
    auto* manager = drops->gameObject()->GetComponent<ui::DropsManager>();
    auto recording = std::make_unique<RecordingBackend>();
    RecordingBackend* backend = recording.get();
    // Which endings earn a drop, through a recording backend.
    server_client::EconomyManager::Instance()->SetBackend(std::move(recording));
    // The reason, explore mode and the requests expected. Reaching the last day or a full escape
    // earns a drop, an end because one side left does not, and explore mode earns nothing whatever
    // the reason.
    const std::tuple<core::GameEndReason, bool, int> endings[] = {
        {core::GameEndReason::DaysPassed, false, 1},    {core::GameEndReason::AllEscaped, false, 1},
        {core::GameEndReason::AllGuardsLeft, false, 0}, {core::GameEndReason::AllPrisonersLeft, false, 0},
        {core::GameEndReason::DaysPassed, true, 0},     {core::GameEndReason::AllEscaped, true, 0},
    };
    for (const auto& [reason, explore, requests] : endings) {
        // Reason and mode in one number: the last digit is 1 in explore mode.
        SCOPED_TRACE(static_cast<int>(reason) * 10 + explore);
        core::GameSessionState::exploreMode = explore;
        const int before = backend->caseDrops;
        // Goes through the registered service, which also proves that the manager has signed
        // itself on there.
        core::GameServices<core::IDropsService>::Get()->OnGameEnd(reason);
        EXPECT_EQ(backend->caseDrops - before, requests);
    }
    core::GameSessionState::exploreMode = false;
    // The real backend replaces the recorder and destroys it, so the pointer to it must not be
    // used from here on.
    server_client::EconomyManager::Instance()->SetBackend(
        std::make_unique<server_client::ServerEconomyBackend>());

    // Through the server: the drop arrives, is announced, and comes back to the lobby as a line.
    core::GameSessionState::localPlayerId = EconomyScript::kDropSenderId;
    core::GameSessionState::localPlayerName = "Tess Wren";
    // The sender's id and name are set by now, because the returning line names its player by
    // looking up that id.
    manager->OnGameEnd(core::GameEndReason::DaysPassed);
    ASSERT_TRUE(StepUntil([&] { return !drops->Lines().empty(); }));
    // 900 is 7 * 128 + 4. The low seven bits go first with the top bit set to say that more
    // follows, 0x84, and then 0x07.
    EXPECT_EQ(LastGotDrops(), (std::vector<std::vector<std::uint8_t>>{{0x84, 0x07}})); // packed 900
    auto* line = drops->Lines().at(0);
    EXPECT_EQ(line->playerNameText->text, "Tess Wren got");
    const auto* crate =
        server_client::EconomyInventoryManager::Instance()->GetItemByDefId(EconomyScript::kDropCrateDefId);
    EXPECT_EQ(line->prizeNameText->text, crate->displayName);
    EXPECT_EQ(line->rewardImage->sprite, crate->sprite);
    // Seven seconds after it came, the line is gone.
    world.StepFrames(60 * 7 - 10);
    // 410 frames are a little under seven seconds and the 20 below bring it to 430, a little over.
    EXPECT_EQ(drops->Lines().size(), 1u);
    world.StepFrames(20);
    EXPECT_TRUE(drops->Lines().empty());

    // Only the first drop crate of a result is announced.
    manager->OnDropReceived(core::EconomyItemBatch{{1, 100, 1}, {2, 900, 1}, {3, 900, 1}});
    ASSERT_TRUE(StepUntil([&] { return drops->Lines().size() == 1; }));
    // Half a second for a second line to come back from the server, if one had been sent.
    world.StepFrames(30);
    EXPECT_EQ(drops->Lines().size(), 1u);
    EXPECT_EQ(LastGotDrops(), (std::vector<std::vector<std::uint8_t>>{{0x84, 0x07}, {0x84, 0x07}}));

    // Unknown players and prizes are skipped with a line in the log.
    engine::LogCapture log;
    drops->AddDrop(EconomyScript::kDropCrateDefId, 77);
    drops->AddDrop(4242, EconomyScript::kDropSenderId);
    // Neither call adds a line: the one left is the crate announced above, still well inside its
    // seven seconds.
    EXPECT_EQ(drops->Lines().size(), 1u);
    EXPECT_TRUE(log.ContainsPart("77"));
    EXPECT_TRUE(log.ContainsPart("4242"));
}

} // namespace
