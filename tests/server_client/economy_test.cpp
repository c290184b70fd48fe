// The client's copy of the cosmetics collection: inventory results as bytes from the server, the
// reason dispatch to the windows, the definitions, the stored skin selection and the join profile.
#include "client_fixture.h"

#include "core/audio_manager.h"
#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/popup_message.h"
#include "core/translation_manager.h"
#include "engine/assets/preferences.h"
#include "engine/base/log.h"
#include "server_client/economy.h"
#include "server_client/network_action_queue.h"
#include "tests/support/byte_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace server_client_tests {
namespace {

using namespace server_client;
using core::EconomyItem;
using core::EconomyItemBatch;
using test_support::ByteBuilder;

// Counts what the economy tells the windows.
struct RecordingViews : ISkinsInventoryView, ICaseOpeningView, IDropsView {
    int rebuilds = 0;
    // Kept as optionals, so that a test can tell an answer without a batch from an answer with an
    // empty one.
    std::vector<std::optional<EconomyItemBatch>> caseAnswers;
    std::vector<std::optional<EconomyItemBatch>> drops;
    void OnInventoryChanged() override { ++rebuilds; }
    void OnCaseOpenResponse(const std::optional<EconomyItemBatch>& result) override {
        caseAnswers.push_back(result);
    }
    void OnDropReceived(const std::optional<EconomyItemBatch>& result) override { drops.push_back(result); }
};

// Its requests do nothing, so in these tests the collection changes through the bytes given to
// Receive and not through answers to a request. The counter shows how often the economy started
// it.
struct RecordingBackend : EconomyBackend {
    int inits = 0;
    void Init() override { ++inits; }
    void RequestInventory() override {}
    void CraftItem(std::uint64_t) override {}
    void RequestDailyQuestReward() override {}
    void RequestCaseDrop() override {}
    void RequestEarlyAccessReward() override {}
};

// The definition id is what inventory items refer to, while the index is the small number that the
// join sends for a skin. The tests give them different values so that a mix-up shows.
core::EconomyInventoryItemData Def(std::uint32_t defId, std::uint8_t index, core::SkinSlot slot) {
    core::EconomyInventoryItemData d;
    d.defId = defId;
    d.index = index;
    d.type = slot;
    d.displayName = "Item " + std::to_string(defId);
    return d;
}

class EconomyTest : public test_support::HeadlessWorldTest {
protected:
    // Builds the scene in the order the start-up needs: translations and audio for the new-item
    // notice, then the economy with its backend and definitions, and last the manager whose
    // start-up initialises the economy. Anything the economy needs at its start must be in place
    // before that last component runs.
    void SetUp() override {
        ResetNetworkStatics();
        engine::GameObject* global = engine::GameObject::Create("Global");
        global->AddComponent<core::TranslationManager>();
        auto* audio = global->AddComponent<core::AudioManager>();
        audio->audioLayersData = {{core::AudioLayer::UI, nullptr, 1.0f}};
        auto* effects = global->AddComponent<core::AudioEffectsManager>();
        effects->audioManager = engine::Handle<core::AudioManager>(audio);
        effects->audioClips = core::AudioEffectsManager::CatalogueClips();
        economy = global->AddComponent<EconomyManager>();
        auto backend = std::make_unique<RecordingBackend>();
        // The member keeps a plain pointer for the checks, while the local of the same name owns
        // the object and is moved into the economy next. The pointer is valid for as long as the
        // economy keeps that backend.
        this->backend = backend.get();
        economy->SetBackend(std::move(backend));
        // Five definitions with indexes unlike their ids, for example 100 with index 7. There are
        // two pets, so a test can add a second item of a slot, and one crate, which is not a skin.
        economy->economyInventoryManager.itemDefsData = {
            Def(100, 7, core::SkinSlot::Pet),         Def(101, 8, core::SkinSlot::Pet),
            Def(200, 3, core::SkinSlot::PrisonerHat), Def(400, 5, core::SkinSlot::RunningTrailColor),
            Def(500, 0, core::SkinSlot::Crates),
        };
        // Its start-up starts the economy registered by the component above.
        global->AddComponent<core::GlobalManager>();
        // This step runs the start-up of the components added above. The response handlers are
        // then given the queue that Receive empties.
        world.Step();
        ServerResponsesHandler::Init(queue);
    }
    void TearDown() override {
        // Runs while the recorder is still registered, because the members of the fixture are
        // destroyed after TearDown.
        world.runtime().Shutdown();
        ResetNetworkStatics();
    }

    EconomyInventoryManager& Inventory() { return *EconomyInventoryManager::Instance(); }
    std::vector<EconomyItem> Ordered() { return Inventory().GetOrderedInventory(); }

    // One reliable datagram of account messages through the real handlers, then the queued appliers.
    void Receive(const ByteBuilder& accountPayload) {
        // 4 is the outer tag of the server's account messages. The first byte of the payload then
        // chooses the kind: 3 for the full inventory, 4 for a change.
        const auto bytes = ByteBuilder().Message(4, accountPayload).Bytes();
        transport::MessageReader* reader = transport::MessageReader::Get(bytes);
        ServerResponsesHandler::HandleDatagram(*reader, transport::SendOption::Reliable, "127.0.0.1:23456");
        // The reader is returned before the queued actions run. A handler therefore has to decode
        // everything its action needs first, as an action that still read from it would find a
        // recycled buffer.
        reader->Recycle();
        std::function<void()> action;
        // Runs until the queue is empty, so work that an action adds to the queue is done in the
        // same call.
        while (queue->TryDequeue(action)) {
            action();
        }
        world.Step();
    }
    // Writes the item list shared by both account messages: a 32-bit count, then for each item the
    // 64-bit id, the packed definition id and the 16-bit quantity. The order has to match what the
    // client reads, as the fields carry no markers.
    static ByteBuilder Batch(const std::vector<EconomyItem>& items) {
        ByteBuilder b;
        b.I32(static_cast<std::int32_t>(items.size()));
        for (const auto& item : items) {
            b.U64(item.id).Packed(item.defId).U16(item.quantity);
        }
        return b;
    }
    void FullUpdate(const std::vector<EconomyItem>& items) { Receive(ByteBuilder().U8(3).Raw(Batch(items))); }
    // A change differs from a full update by the reason byte between the message kind and the
    // items.
    void Change(EconomyInventoryChangeReason reason, const std::vector<EconomyItem>& items) {
        Receive(ByteBuilder().U8(4).U8(static_cast<std::uint8_t>(reason)).Raw(Batch(items)));
    }
    int Popups() {
        auto* popup = core::GlobalManager::Instance()->GetPopupMessage();
        // No popup object yet counts as none shown, so the tests can ask before the first notice.
        return popup != nullptr ? popup->shownCount() : 0;
    }
    // Counts every play since the world was created. A test that looks at one step has to subtract
    // the count from before it.
    int NewSkinsSounds() {
        const auto& played = world.audioLog().played();
        return static_cast<int>(std::count_if(played.begin(), played.end(),
                                              [](const auto& p) { return p.request.clip == "NewSkins"; }));
    }

    // Shared with the response handlers: they put the actions in, and Receive takes them out and
    // runs them.
    std::shared_ptr<NetworkActionQueue> queue = std::make_shared<NetworkActionQueue>();
    EconomyManager* economy = nullptr;
    RecordingBackend* backend = nullptr;
    // Has to stay above the three registrations below, which hold its address and are destroyed
    // before it.
    RecordingViews views;
    core::ScopedGameService<ISkinsInventoryView> skinsView{&views};
    core::ScopedGameService<ICaseOpeningView> caseView{&views};
    core::ScopedGameService<IDropsView> dropsView{&views};
};

// SetUp has already done the one real start, so the first checks read its result. The second Init
// must stop at the error and leave the backend alone.
TEST_F(EconomyTest, StartUpStartsTheBackendOnceAndRegistersTheJoinSkins) {
    EXPECT_EQ(backend->inits, 1);
    EXPECT_EQ(EconomyManager::Backend(), backend);
    EXPECT_EQ(core::GameServices<IEquippedSkinsSource>::Get(), economy);
    engine::LogCapture log;
    economy->Init();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "EconomyManager is already initialised"));
    EXPECT_EQ(backend->inits, 1);
}

TEST_F(EconomyTest, FullUpdateReplacesTheCollectionWithoutPopupsAndRebuildsTheWindow) {
    // Both items are new to the client, yet a full update gives no notice for them; that is left
    // to changes.
    FullUpdate({{1, 100, 1}, {2, 200, 1}});
    EXPECT_EQ(Ordered(), (std::vector<EconomyItem>{{1, 100, 1}, {2, 200, 1}}));
    EXPECT_EQ(views.rebuilds, 1);
    EXPECT_EQ(Popups(), 0);

    engine::LogCapture log;
    // An empty full update is a valid state and clears the collection, with a rebuild. An empty
    // change, by contrast, is ignored altogether.
    FullUpdate({});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "inv updated with 0 items."));
    EXPECT_TRUE(Ordered().empty());
    EXPECT_FALSE(Inventory().GetInventoryItem(1).has_value());
    EXPECT_EQ(views.rebuilds, 2);
}

TEST_F(EconomyTest, InventoryChangesFollowTheServerInPlace) {
    FullUpdate({{1, 100, 1}, {2, 500, 1}, {3, 200, 1}});
    const int rebuildsBefore = views.rebuilds;
    struct Case {
        const char* name;
        std::vector<EconomyItem> batch;
        std::vector<EconomyItem> expected;
        int newItems;
        // How many rebuilds this one case adds, not the total. A batch with several items still
        // causes one.
        int rebuilds;
    };
    // The cases run one after another on the same collection, so each expected list is the
    // starting point of the next case. Moving or removing one changes what the later ones must
    // expect. Quantities are totals: item 2 goes from 1 to 3 because the batch says 3.
    const Case cases[] = {
        {"owned id to quantity 3 stays where it is",
         {{2, 500, 3}},
         {{1, 100, 1}, {2, 500, 3}, {3, 200, 1}},
         0,
         1},
        {"quantity 0 of an unowned id changes nothing",
         {{9, 100, 0}},
         {{1, 100, 1}, {2, 500, 3}, {3, 200, 1}},
         0,
         1},
        {"two new items, two notices, appended in order",
         {{5, 400, 1}, {4, 101, 1}},
         {{1, 100, 1}, {2, 500, 3}, {3, 200, 1}, {5, 400, 1}, {4, 101, 1}},
         2,
         1},
        {"quantity 0 removes the first entry of that id",
         {{1, 100, 0}},
         {{2, 500, 3}, {3, 200, 1}, {5, 400, 1}, {4, 101, 1}},
         0,
         1},
        {"an empty batch does nothing, not even a rebuild",
         {},
         {{2, 500, 3}, {3, 200, 1}, {5, 400, 1}, {4, 101, 1}},
         0,
         0},
    };
    // The running total starts at 1 from the full update, rises to 5 over the first four cases and
    // stays there for the empty batch.
    int rebuilds = rebuildsBefore;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both counters run on over the cases, so they are read before the change and compared as
        // differences.
        const int popups = Popups();
        const int sounds = NewSkinsSounds();
        Change(EconomyInventoryChangeReason::None, c.batch);
        EXPECT_EQ(Ordered(), c.expected);
        EXPECT_EQ(Popups() - popups, c.newItems);
        EXPECT_EQ(NewSkinsSounds() - sounds, c.newItems);
        rebuilds += c.rebuilds;
        EXPECT_EQ(views.rebuilds, rebuilds);
    }
    EXPECT_EQ(core::GlobalManager::Instance()->GetPopupMessage()->shownText(),
              core::TranslationManager::GetTranslation("Popup.Skins.NewItem"));
    // None of the changes above had a reason that belongs to the case or drops window, so neither
    // may have been told.
    EXPECT_TRUE(views.caseAnswers.empty());
    EXPECT_TRUE(views.drops.empty());
}

TEST_F(EconomyTest, ReasonsGoToTheirWindowsAfterTheCollectionIsApplied) {
    FullUpdate({{1, 500, 1}});
    // An opened crate: no notice (the strip shows the reward), the case window gets the answer.
    Change(EconomyInventoryChangeReason::CraftResult, {{1, 500, 0}, {7, 101, 1}});
    // Crate 1 is gone because its new quantity is 0, and item 7 has been appended.
    EXPECT_EQ(Ordered(), (std::vector<EconomyItem>{{7, 101, 1}}));
    EXPECT_EQ(Popups(), 0);
    EXPECT_EQ(NewSkinsSounds(), 0);
    ASSERT_EQ(views.caseAnswers.size(), 1u);
    // The window receives the batch as it came, including the spent crate with quantity 0 that the
    // collection no longer holds.
    EXPECT_EQ(*views.caseAnswers[0], (EconomyItemBatch{{1, 500, 0}, {7, 101, 1}}));
    EXPECT_TRUE(views.drops.empty());

    // A match drop: the notice, then the drops line.
    Change(EconomyInventoryChangeReason::GameEndDrop, {{8, 500, 1}});
    EXPECT_EQ(Popups(), 1);
    EXPECT_EQ(NewSkinsSounds(), 1);
    ASSERT_EQ(views.drops.size(), 1u);
    EXPECT_EQ(*views.drops[0], (EconomyItemBatch{{8, 500, 1}}));
    // Still the one answer from the crate: a drop must not reach the case window.
    EXPECT_EQ(views.caseAnswers.size(), 1u);

    // A reason the client does not know changes nothing.
    engine::LogCapture log;
    // The 9 stands where the reason belongs. The item after it is well formed, so its absence
    // below is due to the reason alone.
    Receive(ByteBuilder().U8(4).U8(9).Raw(Batch({{9, 100, 1}})));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "missing EconomyInventoryChangeReason"));
    EXPECT_FALSE(Inventory().GetInventoryItem(9).has_value());
}

TEST_F(EconomyTest, WithoutTheWindowsTheCollectionIsStillApplied) {
    // Unregistered before the first message, so each applier has to find no window and still
    // finish its work on the collection.
    core::GameServices<ICaseOpeningView>::Unregister(&views);
    core::GameServices<IDropsView>::Unregister(&views);
    core::GameServices<ISkinsInventoryView>::Unregister(&views);
    FullUpdate({{1, 500, 1}});
    Change(EconomyInventoryChangeReason::CraftResult, {{1, 500, 0}, {7, 101, 1}});
    Change(EconomyInventoryChangeReason::GameEndDrop, {{8, 500, 1}});
    EXPECT_EQ(Ordered(), (std::vector<EconomyItem>{{7, 101, 1}, {8, 500, 1}}));
    // The recorder still exists but is no longer registered, so any count above zero would mean
    // that a window was called after leaving.
    EXPECT_EQ(views.rebuilds + views.caseAnswers.size() + views.drops.size(), 0u);
}

TEST_F(EconomyTest, DefinitionsAreLookedUpByDefinitionAndInstance) {
    // Item 2 refers to a definition that does not exist. It is kept in the collection all the
    // same, and only the lookup of its definition gives null, so callers must check for that.
    FullUpdate({{1, 100, 1}, {2, 999, 1}});
    ASSERT_NE(Inventory().GetItemDataByInvId(1), nullptr);
    EXPECT_EQ(Inventory().GetItemDataByInvId(1)->index, 7);
    EXPECT_EQ(Inventory().GetItemDataByInvId(2), nullptr); // owned, but no definition
    EXPECT_EQ(Inventory().GetItemDataByInvId(3), nullptr); // not owned
    EXPECT_EQ(Inventory().GetItemByDefId(999), nullptr);
}

TEST(EconomyDefinitionsTest, ARepeatedDefinitionIsLoggedAndTheFirstKept) {
    EconomyInventoryManager inventory;
    // The two definitions with id 100 differ in index and slot, which shows which one was kept.
    // The 101 after them shows that loading goes on past the duplicate.
    inventory.itemDefsData = {Def(100, 1, core::SkinSlot::Pet), Def(100, 2, core::SkinSlot::GuardHat),
                              Def(101, 3, core::SkinSlot::Pet)};
    engine::LogCapture log;
    RecordingBackend backend;
    // The backend is a local of this test, so Init borrows the pointer and must not take
    // ownership. It also makes this manager the one that Instance() returns.
    inventory.Init(&backend);
    EXPECT_TRUE(log.ContainsPart("Duplicate item definition 100"));
    ASSERT_NE(inventory.GetItemByDefId(100), nullptr);
    EXPECT_EQ(inventory.GetItemByDefId(100)->index, 1);
    ASSERT_NE(inventory.GetItemByDefId(101), nullptr);
    EXPECT_EQ(backend.inits, 1);
    EXPECT_EQ(EconomyInventoryManager::Instance(), &inventory);
}

TEST_F(EconomyTest, TheShippedDefinitionsReadAndTheServerBackendIsMade) {
    engine::GameObject* other = engine::GameObject::Create("Shipped");
    auto* shipped = other->AddComponent<EconomyManager>();
    engine::LogCapture log;
    // Neither a backend nor definitions are set on this component, so Init has to supply both.
    // From then on Backend() gives its backend and no longer the recorder of the fixture.
    shipped->Init();
    // The server's backend on this desktop build too.
    EXPECT_NE(dynamic_cast<ServerEconomyBackend*>(EconomyManager::Backend()), nullptr);
    EXPECT_FALSE(log.ContainsPart("Couldn't read data asset"));
    EXPECT_FALSE(log.ContainsPart("Duplicate item definition"));
    const auto& defs = shipped->economyInventoryManager.itemDefsData;
    // Each of the slot values 0 to 5 needs at least one definition. A cast is used because the
    // loop runs over numbers, and the message names the slot that has none.
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_TRUE(std::any_of(defs.begin(), defs.end(),
                                [&](const auto& d) { return static_cast<int>(d.type) == slot; }))
            << "slot " << slot;
    }
    EXPECT_TRUE(std::any_of(defs.begin(), defs.end(),
                            [](const auto& d) { return d.type == core::SkinSlot::Crates && d.defId > 899; }));
}

TEST_F(EconomyTest, TheJoinProfileCarriesTheIndexesOfTheEquippedOwnedItems) {
    // This is 9007199254740993. Rounded to a double it would become 9007199254740992, no owned
    // item would match, and the pet would stay unset.
    constexpr std::uint64_t kBigId = (std::uint64_t{1} << 53) + 1; // not exact as a double
    FullUpdate({{kBigId, 101, 1}, {2, 200, 1}, {3, 500, 1}});
    core::SkinsSelectionData selection;
    // Each entry leads from a slot to an owned item, then to its definition and its index: the pet
    // item has definition 101 and so index 8, the hat item has definition 200 and so index 3.
    selection.selectedSkins = {{core::SkinSlot::Pet, kBigId},
                               {core::SkinSlot::PrisonerHat, 2},
                               {core::SkinSlot::GuardHat, 42}}; // not owned: stays unset
    // BuildJoinProfile reads the stored selection, so saving comes first. The large id thereby
    // also makes the trip through the stored text.
    core::LocalSaveStorage::SaveSkinsSelection(selection);

    const auto profile = ClientRequestsSender::BuildJoinProfile(false);
    core::SkinSet expected = core::SkinSet::None();
    expected.pet = 8;
    expected.prisonerHat = 3;
    EXPECT_EQ(profile.skins, expected);

    // A crate in the selection is no skin.
    selection.selectedSkins = {{core::SkinSlot::Crates, 3}};
    engine::LogCapture log;
    EXPECT_EQ(Inventory().GetSkinsData(selection), core::SkinSet::None());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "missing skin type"));
}

TEST(SkinsSelectionStoreTest, SelectionIsSavedAndLoadedExactly) {
    test_support::HeadlessWorld world;
    // A missing record is stored empty first.
    EXPECT_TRUE(core::LocalSaveStorage::LoadSkinsSelection().selectedSkins.empty());
    EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::SkinsSelectionKey),
              R"({"selectedSkins":{}})");

    core::SkinsSelectionData selection;
    // The largest 64-bit value does not fit a signed integer, and the other id does not fit a
    // double. Both have to be written and read as unsigned integers to come back unchanged.
    selection.selectedSkins = {{core::SkinSlot::Pet, std::numeric_limits<std::uint64_t>::max()},
                               {core::SkinSlot::StorageBoxColor, (std::uint64_t{1} << 53) + 1}};
    core::LocalSaveStorage::SaveSkinsSelection(selection);
    // Slots are stored by name and not by number. Changing a name would make older records hold an
    // unknown slot, which is skipped on reading.
    EXPECT_EQ(engine::Preferences::GetString(core::LocalSaveStorage::SkinsSelectionKey),
              R"({"selectedSkins":{"Pet":18446744073709551615,"StorageBoxColor":9007199254740993}})");
    EXPECT_EQ(core::LocalSaveStorage::LoadSkinsSelection(), selection);
}

TEST(SkinsSelectionStoreTest, BadSlotsAreLoggedAndSkippedTheRestKept) {
    struct Case {
        const char* stored;
        std::map<core::SkinSlot, std::uint64_t> expected;
        const char* logged;
    };
    // A bad entry costs only itself, and a selectedSkins of the wrong type gives an empty
    // selection. 18446744073709551616 is one more than 64 bits can hold, and "12" is refused
    // because it is text and not a number.
    const Case cases[] = {
        {R"({"selectedSkins":{"Wings":5,"GuardHat":6}})",
         {{core::SkinSlot::GuardHat, 6}},
         "unknown skin slot: Wings"},
        {R"({"selectedSkins":{"Pet":-1,"GuardHat":6}})",
         {{core::SkinSlot::GuardHat, 6}},
         "invalid instance id of Pet"},
        {R"({"selectedSkins":{"Pet":1.5}})", {}, "invalid instance id of Pet"},
        {R"({"selectedSkins":{"Pet":"12"}})", {}, "invalid instance id of Pet"},
        {R"({"selectedSkins":{"Pet":18446744073709551616}})", {}, "invalid instance id of Pet"},
        {R"({"selectedSkins":[1]})", {}, "invalid selectedSkins"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        engine::LogCapture log;
        const auto read = core::SkinsSelectionData::FromJson(c.stored, "SkinsSelectionData2");
        // A bad entry still gives a result. Text that is not JSON at all gives none, as the last
        // check shows.
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->selectedSkins, c.expected);
        EXPECT_TRUE(log.ContainsPart(c.logged));
    }
    EXPECT_FALSE(core::SkinsSelectionData::FromJson("not json", "SkinsSelectionData2").has_value());
}

} // namespace
} // namespace server_client_tests
