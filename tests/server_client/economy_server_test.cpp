// The economy against the test game server: the inventory after connecting, every economy request
// as bytes on the wire and its scripted answer applied, and the join carrying the equipped skins.
#include "client_fixture.h"

#include "core/local_save_storage.h"
#include "engine/base/log.h"
#include "server_client/economy.h"
#include "tests/support/client_global.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace server_client_tests {
namespace {

using namespace server_client;
using test_support::EconomyScript;

// Account requests share this outer tag and are told apart by their first payload byte, such as
// the 3 of the crate request checked below. Joins have a tag of their own.
constexpr std::uint8_t kAccountRequest = 7;
constexpr std::uint8_t kJoinAnyGame = 5;

// One object stands in for both windows. value() throws on an empty optional, so an answer without
// a batch fails the test instead of being recorded as an empty one.
struct DropsRecorder : IDropsView, ICaseOpeningView {
    std::vector<core::EconomyItemBatch> drops;
    std::vector<core::EconomyItemBatch> opened;
    void OnDropReceived(const std::optional<core::EconomyItemBatch>& r) override {
        drops.push_back(r.value());
    }
    void OnCaseOpenResponse(const std::optional<core::EconomyItemBatch>& r) override {
        opened.push_back(r.value());
    }
};

class EconomyServerTest : public ClientFixture {
protected:
    // Brings the client to the state the tests start from. The server starts before its port is
    // handed to the client. The function returns void because the ASSERT macros need that, and a
    // failed ASSERT leaves this function but not the test that called it.
    void Connect() {
        server.Start();
        test_support::MakeClientGlobal(server.Port());
        OpenMenu(); // connecting waits for a main menu
        ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }, std::chrono::minutes(1)));
        // Full connection does not imply that the inventory has been applied, so this waits for
        // the nine scripted items as well. Later checks, such as the size growing by one, need a
        // list that has settled.
        ASSERT_TRUE(StepUntil([&] { return Ordered().size() == 9; }, std::chrono::minutes(1)));
    }
    std::vector<core::EconomyItem> Ordered() {
        return EconomyInventoryManager::Instance()->GetOrderedInventory();
    }
    bool Owns(std::uint64_t id) {
        return EconomyInventoryManager::Instance()->GetInventoryItem(id).has_value();
    }
    std::vector<test_support::TestGameServer::Received> AccountRequests() {
        // This is a copy, so erasing the other messages leaves the server's own record complete
        // for later calls.
        auto all = server.ReceivedMessages();
        all.erase(
            std::remove_if(all.begin(), all.end(), [](const auto& m) { return m.tag != kAccountRequest; }),
            all.end());
        return all;
    }

    test_support::TestGameServer server;
    // Declared before the two registrations that point to it. Members are destroyed in reverse
    // order, so both registrations end while the recorder still exists.
    DropsRecorder views;
    core::ScopedGameService<IDropsView> dropsView{&views};
    core::ScopedGameService<ICaseOpeningView> caseView{&views};
};

TEST_F(EconomyServerTest, OpeningACrateSendsItsExactIdAndAppliesTheServersReward) {
    Connect();
    EXPECT_EQ(Ordered(), EconomyScript::ScriptedInventory());

    EconomyManager::Backend()->CraftItem(EconomyScript::kBasicCrateId);
    ASSERT_TRUE(StepUntil([&] { return !views.opened.empty(); }, std::chrono::minutes(1)));
    const auto requests = AccountRequests();
    // Exactly one account request also shows that connecting sends none: the first inventory
    // arrives without the client asking for it.
    ASSERT_EQ(requests.size(), 1u);
    // The 3 is the kind of request, followed by the id in eight bytes, lowest first: 1007 is 3 *
    // 256 + 239, so 0xEF, 0x03 and six zeros.
    EXPECT_EQ(requests[0].payload, (std::vector<std::uint8_t>{3, 0xEF, 0x03, 0, 0, 0, 0, 0, 0})); // 1007 LE

    const auto contents = server.economy().Contents(EconomyScript::kBasicCrateDefId);
    // The answer has two entries: the crate with quantity 0, which means it is used up, and then
    // the reward.
    ASSERT_EQ(views.opened[0].size(), 2u);
    EXPECT_EQ(views.opened[0][0],
              (core::EconomyItem{EconomyScript::kBasicCrateId, EconomyScript::kBasicCrateDefId, 0}));
    const auto reward = views.opened[0][1];
    EXPECT_EQ(reward.defId, contents.at(0));
    // A double holds every integer exactly only up to 2^53. An id above that makes a loss of
    // digits on the way visible in the comparison with the server's inventory below.
    EXPECT_GT(reward.id, std::uint64_t{1} << 53);
    EXPECT_FALSE(Owns(EconomyScript::kBasicCrateId));
    EXPECT_EQ(Ordered().back(), reward);
    EXPECT_EQ(server.economy().Inventory(server.IssuedTokens().at(0)), Ordered());

    // The next crate of the rotation opens to the next content; a stack loses one.
    EconomyManager::Backend()->CraftItem(EconomyScript::kEliteCratesId);
    ASSERT_TRUE(StepUntil([&] { return views.opened.size() == 2; }, std::chrono::minutes(1)));
    // A change carries the new total and not the difference. The stack goes from 3 to 2, and both
    // the batch and the collection say 2.
    EXPECT_EQ(views.opened[1][0].quantity, 2);
    EXPECT_EQ(EconomyInventoryManager::Instance()->GetInventoryItem(EconomyScript::kEliteCratesId)->quantity,
              2);

    // An id the account does not own opens to nothing.
    EconomyManager::Backend()->CraftItem(EconomyScript::kCatId);
    // The refusal still reaches the window, as a batch that is present but has no items. Waiting
    // for the third answer tells it from no answer at all.
    ASSERT_TRUE(StepUntil([&] { return views.opened.size() == 3; }, std::chrono::minutes(1)));
    EXPECT_TRUE(views.opened[2].empty());
}

TEST_F(EconomyServerTest, DropsRewardsAndTheFreePetComeBackAsChanges) {
    Connect();
    EconomyManager::Backend()->RequestCaseDrop();
    ASSERT_TRUE(StepUntil([&] { return !views.drops.empty(); }, std::chrono::minutes(1)));
    ASSERT_EQ(views.drops[0].size(), 1u);
    EXPECT_EQ(views.drops[0][0].defId, EconomyScript::kDropCrateDefId);
    EXPECT_TRUE(Owns(views.drops[0][0].id));

    // The announcement reaches the lobby with the sender's id and the prize.
    std::vector<PlayerGotDropRecord> announced;
    ServerEventApplier::Targets().onPlayerGotDrop = [&](const PlayerGotDropRecord& r) {
        announced.push_back(r);
    };
    ClientRequestsSender::GotDrop(EconomyScript::kDropCrateDefId);
    ASSERT_TRUE(StepUntil([&] { return !announced.empty(); }, std::chrono::minutes(1)));
    EXPECT_EQ(announced[0].playerId, EconomyScript::kDropSenderId);
    EXPECT_EQ(announced[0].prizeDefinitionId, EconomyScript::kDropCrateDefId);

    // Taken after the drop has been applied, so the one extra entry awaited below can come from
    // the quest reward.
    const auto before = Ordered().size();
    EconomyManager::Backend()->RequestDailyQuestReward();
    ASSERT_TRUE(StepUntil([&] { return Ordered().size() == before + 1; }, std::chrono::minutes(1)));
    EXPECT_EQ(Ordered().back().defId, EconomyScript::kBasicCrateDefId);

    // The free pet twice is one item.
    EconomyManager::Backend()->RequestEarlyAccessReward();
    EconomyManager::Backend()->RequestEarlyAccessReward();
    // Four account requests are the case drop, the quest reward and the two for the pet. The lobby
    // announcement is not among them, as it goes out under another tag.
    ASSERT_TRUE(StepUntil(
        [&] { return server.CountReceived(kAccountRequest) == 4 && Owns(EconomyScript::kFreePetId); },
        std::chrono::minutes(1)));
    // The condition above can hold after the first pet answer alone. The extra time lets the
    // second one arrive, so that a duplicate would be seen by the count.
    StepFor(std::chrono::milliseconds(200));
    const auto owned = Ordered();
    EXPECT_EQ(std::count_if(owned.begin(), owned.end(),
                            [](const auto& i) { return i.defId == EconomyScript::kFreePetDefId; }),
              1);

    // A refresh returns the server's whole inventory, which the client now equals.
    EconomyManager::Backend()->RequestInventory();
    // Created after the request but before the next step. The answer is applied while StepUntil
    // runs, so its log line is still captured.
    engine::LogCapture log;
    ASSERT_TRUE(StepUntil([&] { return log.ContainsPart("inv updated with"); }, std::chrono::minutes(1)));
    EXPECT_EQ(server.economy().Inventory(server.IssuedTokens().at(0)), Ordered());
}

TEST_F(EconomyServerTest, TheJoinCarriesTheIndexesOfTheEquippedSkins) {
    Connect();
    core::SkinsSelectionData selection;
    selection.selectedSkins = {{core::SkinSlot::Pet, EconomyScript::kRatId},
                               {core::SkinSlot::RunningTrailColor, EconomyScript::kRedTrailId}};
    // The selection has to be stored before the join is requested, because the join takes the
    // skins from the stored record.
    core::LocalSaveStorage::SaveSkinsSelection(selection);
    ClientRequestsSender::JoinAnyGame(false);
    ASSERT_TRUE(StepUntil([&] { return server.CountReceived(kJoinAnyGame) == 1; }, std::chrono::minutes(1)));
    std::vector<std::uint8_t> payload;
    for (const auto& m : server.ReceivedMessages()) {
        if (m.tag == kJoinAnyGame) {
            payload = m.payload;
        }
    }
    // Name (length-prefixed), the new-player flag, then the five skin bytes: the rat's index 2 as
    // the pet, the red trail's 0, nothing (255) elsewhere.
    ASSERT_FALSE(payload.empty());
    // One length byte, the name, one flag byte. With a name of four bytes the flag is at 5 and the
    // skins begin at 6.
    const std::size_t skinsAt = 1 + payload[0] + 1;
    // Must hold before the range below is built, since its iterators would otherwise run past the
    // end of the payload.
    ASSERT_GE(payload.size(), skinsAt + 5);
    EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + skinsAt, payload.begin() + skinsAt + 5),
              (std::vector<std::uint8_t>{2, 255, 255, 0, 255}));
}

} // namespace
} // namespace server_client_tests
