// Every client request on the wire: a raw-mode test server records what arrives, and each message
// is compared with bytes written by hand, reliability included.
#include "client_fixture.h"

#include "core/game_session_state.h"
#include "core/items_data_provider.h"
#include "core/local_save_storage.h"
#include "server_client/account_traffic.h"
#include "server_client/client_requests_sender.h"

#include <gtest/gtest.h>

namespace server_client_tests {
namespace {

using namespace server_client;
using test_support::ByteBuilder;
using test_support::TestGameServer;
using transport::SendOption;
using namespace std::chrono_literals;

// Only the scripted side is switched off here, the other options keep their defaults. The tests
// below count the messages that arrive and compare their bytes.
TestGameServer::Options RawMode() {
    TestGameServer::Options options;
    options.scripted = false;
    return options;
}

// Each test starts on a live connection, because a request made without one is only logged and
// never reaches the server.
class ClientRequestsTest : public ClientFixture {
protected:
    // The order matters: the server has to be started before its port is handed to the client, and
    // the client does not connect until the main menu exists. The wait is for IsConnected alone,
    // not for FullyConnected as in the tests against the scripted server.
    void SetUp() override {
        ClientFixture::SetUp();
        server.Start();
        MakeClient(server.Port());
        InitClient();
        OpenMenu();
        ASSERT_TRUE(StepUntil([&] { return connection->IsConnected(); }));
        // The name and the role set here are the ones Profile() writes by hand, so the two places
        // must change together.
        core::GameSessionState::localPlayerName = "Tess";
        core::LocalSaveStorage::SavePreferredRole(2);
    }
    // The join profile of every join and create: name, new-player flag, no skins, preferred role 2.
    static ByteBuilder Profile(bool isNewPlayer = false) {
        // A fresh builder is returned on every call, so a row can go on appending to it.
        // CreateGame has its own fields after the profile, while the joins by id and by code put
        // theirs before it.
        return ByteBuilder().Str("Tess").Bool(isNewPlayer).NoSkins().U8(2);
    }
    TestGameServer server{RawMode()};
};

// One expected message. The request sits in a std::function so that it runs in the loop, one row
// at a time, and not while the table is being built.
struct RequestRow {
    const char* name;
    std::function<void()> send;
    std::uint8_t tag;
    // The bytes after the tag, so empty braces mean a message that is a tag and nothing more. For
    // account requests the sub-tag is the first byte here.
    ByteBuilder payload;
    // No row overrides this, so each request in the table is expected to be reliable.
    SendOption option = SendOption::Reliable;
};

TEST_F(ClientRequestsTest, EveryRequestHasItsExactBytesAndReliability) {
    // Two slots with only the first filled. UpdateTradeItems has to write them as 2, 7, 2, 0: the
    // slot count, the item and its amount, then a single zero for the empty slot.
    core::ItemCollection offer(2);
    offer.SetSlot(core::ItemStack(7, 2), 0);
    core::ItemsDataProvider::LoadItemsData();
    // The UseItem rows name these two slots by index. LocalInventoryUpdate sends the same contents
    // as 4, 6, 1, 13, 1, 0, 0: four slots, two of them filled with item and amount, and one zero
    // for each empty slot.
    core::GameSessionState::localInventory.SetSlot(core::ItemStack(6, 1), 0);  // a bomb
    core::GameSessionState::localInventory.SetSlot(core::ItemStack(13, 1), 1); // an energy producer
    class Walls : public IBombRangeQuery {
    public:
        // Returns whatever ids holds at the time of the call, so a row can change the answer just
        // before it sends. The list starts empty, which the row without walls in range relies on.
        std::vector<std::int32_t> WallsInBombRange() override { return ids; }
        std::vector<std::int32_t> ids;
    } walls;
    // Declared after walls and therefore destroyed before it, so the service is never registered
    // with a pointer to a dead object.
    core::ScopedGameService<IBombRangeQuery> registration(&walls);
    // These values must agree with the bytes ByteBuilder's Settings() writes for the
    // GameSettingsChange row.
    core::GameSettings settings(3, 120, 60, 30, true, false, true, 1.0f, 1.5f, 1.0f, false);

    using C = ClientRequestsSender;
    // The rows run from top to bottom over one connection and share the state prepared above.
    // Packed numbers take seven bits per byte, lowest first: 300 is 2 * 128 + 44, so it travels as
    // 0xAC, 0x02.
    const RequestRow rows[] = {
        {"GameBrowserData", [] { C::RequestGameBrowserData(); }, 1, {}},
        {"CreateGame", [] { C::CreateGame("My game", true, false, 4, core::MapId::Map2); }, 2,
         Profile().Str("My game").Bool(true).Bool(false).U8(4).U8(2)},
        {"JoinGameWithId", [] { C::JoinGameWithId(300); }, 3, ByteBuilder().I32(300).Raw(Profile())},
        {"JoinGameWithCode", [] { C::JoinGameWithCode("ABCD"); }, 4,
         ByteBuilder().Str("ABCD").Raw(Profile())},
        {"JoinAnyGame", [] { C::JoinAnyGame(true); }, 5, Profile(true)},
        {"HandleJoinRankedGame", [] { C::JoinRankedGame(); }, 6, Profile()},
        {"FinishedLoading", [] { C::FinishedLoading(); }, 8, {}},
        {"LeaveGame", [] { C::LeaveGame(); }, 9, {}},
        {"StartGame", [] { C::StartGame(); }, 11, {}},
        {"Interact", [] { C::Interact(300, core::InteractableType::Storage, 255); }, 12,
         ByteBuilder().Packed(300).U8(11).U8(255)},
        {"GameSettingsChange default", [] { C::GameSettingsChange(std::nullopt); }, 13,
         ByteBuilder().Bool(true)},
        {"GameSettingsChange", [&] { C::GameSettingsChange(settings); }, 13,
         ByteBuilder().Bool(false).Settings()},
        {"LocalIsAFK", [] { C::LocalIsAFK(); }, 14, {}},
        {"KickPlayer", [] { C::KickPlayer(5); }, 16, ByteBuilder().I32(5)},
        {"PreferedRoleChange", [] { C::PreferedRoleChange(core::PreferredRole::Guard); }, 17,
         ByteBuilder().U8(1)},
        {"ChatMessage", [] { C::ChatMessage(ChatChannel::Role, "hi all"); }, 18,
         ByteBuilder().U8(1).Str("hi all")},
        {"LocalInventoryUpdate", [] { C::LocalInventoryUpdate(); }, 19,
         ByteBuilder().U8(4).U8(6).U8(1).U8(13).U8(1).U8(0).U8(0)},
        {"CloseLootWindow", [] { C::CloseLootWindow(); }, 20, {}},
        {"TakeFromLoot", [] { C::TakeFromLoot(2, 255); }, 21, ByteBuilder().U8(2).U8(255)},
        {"DeletedInventoryItem", [] { C::DeletedInventoryItem(3); }, 22, ByteBuilder().U8(3)},
        {"TouchedMetalDetector", [] { C::TouchedMetalDetector(1); }, 23, ByteBuilder().U8(1)},
        {"AnimationTrigger", [] { C::AnimationTrigger(PlayerAnimationTrigger::DiffuseBomb); }, 24,
         ByteBuilder().U8(2)},
        {"PrisonerWitnessedInRestrictedArea", [] { C::PrisonerWitnessedInRestrictedArea(200); }, 25,
         ByteBuilder().Packed(200)},
        {"OutOfGameEndTransition", [] { C::OutOfGameEndTransition(); }, 26, {}},
        {"RequestCrafting", [] { C::RequestCrafting(4); }, 27, ByteBuilder().U8(4)},
        {"UseItem of an energy producer", [] { UseItemRequestSender::SendUseItem(1); }, 28,
         ByteBuilder().U8(1)},
        {"UseItem of a bomb without walls in range", [] { UseItemRequestSender::SendUseItem(0); }, 28,
         ByteBuilder().U8(0)},
        {"UseItem of a bomb",
         [&] {
             // The ids follow the slot byte without a count, in the order given and with the
             // repeated 7 kept: 0, 7, 0xAC, 0x02, 7. Setting them inside the row leaves the
             // earlier bomb row with an empty list.
             walls.ids = {7, 300, 7};
             UseItemRequestSender::SendUseItem(0);
         },
         28, ByteBuilder().U8(0).Packed(7).Packed(300).Packed(7)},
        {"TradeRequestResponse", [] { C::TradeRequestResponse(true); }, 29, ByteBuilder().Bool(true)},
        {"CancelTrade", [] { C::CancelTrade(); }, 30, {}},
        {"UpdateTradeItems", [&] { C::UpdateTradeItems(offer); }, 31, ByteBuilder().U8(2).U8(7).U8(2).U8(0)},
        {"AcceptTrade", [] { C::AcceptTrade(); }, 32, {}},
        {"StorageOperation",
         [] { C::StorageOperation(150, StorageSection::Inventory, StorageSection::HiddenSlots, 1, 3); }, 33,
         ByteBuilder().Packed(150).U8(0).U8(2).U8(1).U8(3)},
        {"DropPackage", [] { C::DropPackage(2); }, 34, ByteBuilder().Packed(2)},
        {"TouchedInteractable", [] { C::TouchedInteractable(9, core::InteractableType::Trap); }, 35,
         ByteBuilder().Packed(9).U8(14)},
        {"EquipmentShopBuy", [] { C::EquipmentShopBuy(12); }, 36, ByteBuilder().U8(12)},
        {"GotDrop", [] { C::GotDrop(1000); }, 37, ByteBuilder().Packed(1000)},
        {"RequestEscapeVehicle", [] { C::RequestEscapeVehicle(2); }, 38, ByteBuilder().U8(2)},
        // Account requests: tag 7, then the sub-tag.
        {"LinkAccountToPlatform",
         [] { AccountRequestsSender::LinkAccountToPlatform(LinkPlatform::Facebook, true, "fb"); }, 7,
         ByteBuilder().U8(0).U8(0).Bool(true).Str("fb")},
        {"LoginWithLinkPlatform",
         [] { AccountRequestsSender::LoginWithLinkPlatform(LinkPlatform::Facebook, "fb"); }, 7,
         ByteBuilder().U8(1).U8(0).Str("fb")},
        {"RequestInventory",
         [] { AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestInventory); }, 7,
         ByteBuilder().U8(2)},
        {"CraftItem", [] { AccountRequestsSender::CraftItem(1); }, 7, ByteBuilder().U8(3).U64(1)},
        {"RequestDailyQuestReward",
         [] { AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestDailyQuestReward); },
         7, ByteBuilder().U8(4)},
        {"RequestCaseDrop",
         [] { AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestCaseDrop); }, 7,
         ByteBuilder().U8(5)},
        {"RequestEarlyAccessChicken",
         [] { AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestEarlyAccessChicken); },
         7, ByteBuilder().U8(6)},
        {"RewardVideoCompleted", [] { AccountRequestsSender::RewardVideoCompleted(); }, 7,
         ByteBuilder().U8(8)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The server keeps the messages of earlier rows, so a new one is recognised by the list
        // growing.
        const std::size_t before = server.ReceivedMessages().size();
        row.send();
        // This has to be an ASSERT: if nothing arrived, back() below would be the previous row's
        // message.
        ASSERT_TRUE(server.WaitFor([&] { return server.ReceivedMessages().size() > before; }, 60s));
        // One copy serves all the checks, so they look at the same list even if another message
        // arrives meanwhile.
        const auto received = server.ReceivedMessages();
        ASSERT_EQ(received.size(), before + 1) << "one message per request";
        EXPECT_EQ(received.back().tag, row.tag);
        EXPECT_EQ(received.back().payload, row.payload.Bytes());
        EXPECT_EQ(received.back().option, row.option);
    }
}

TEST_F(ClientRequestsTest, AfterAForcedPositionTheNextSampleCarriesTheAcknowledgementOnce) {
    // Hands back its state unchanged, so two samples differ only when the test moves the player
    // between them.
    class StandingPlayer : public ILocalPlayerSampler {
    public:
        core::MovementState SampleMovement() override { return state; }
        core::MovementState state;
    } player;
    core::ScopedGameService<ILocalPlayerSampler> registration(&player);
    // The default state: all zero, not running, and no trailing byte because no acknowledgement is
    // pending.
    const auto still = ByteBuilder().Movement(0, 0, 0, 0, 0, 0, false).Bytes();

    // The first sample goes out although the player has not moved, since no earlier sample exists
    // to compare it with.
    PlayerStateSender::SendGameData();
    PlayerStateSender::SendGameData(); // unchanged: nothing
    // The flag does not cause a send by itself. It waits until a changed sample goes out and is
    // then written as one extra byte at its end.
    PlayerStateSender::forcePositionAck = true;
    PlayerStateSender::SendGameData(); // unchanged still: the acknowledgement waits
    player.state.position.x = 4.0f;
    PlayerStateSender::SendGameData();
    player.state.position.x = 8.0f;
    PlayerStateSender::SendGameData();
    // Five calls give three messages, because the two with an unchanged state send nothing.
    ASSERT_TRUE(server.WaitFor([&] { return server.CountReceived(10) == 3; }, 60s));
    std::vector<std::vector<std::uint8_t>> samples;
    for (const auto& m : server.ReceivedMessages()) {
        if (m.tag == 10) {
            samples.push_back(m.payload);
        }
    }
    EXPECT_EQ(samples[0], still);
    EXPECT_EQ(samples[1], ByteBuilder().Movement(4, 0, 0, 0, 0, 0, false).Bool(true).Bytes());
    // No trailing byte again: the sample before it used the flag up.
    EXPECT_EQ(samples[2], ByteBuilder().Movement(8, 0, 0, 0, 0, 0, false).Bytes());
}

} // namespace
} // namespace server_client_tests
