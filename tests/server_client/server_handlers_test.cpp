// Every server tag: exact bytes in, the queued event (or the receive-thread effect) out, and the
// same messages cut short or unknown.
#include "client_fixture.h"
#include "server_client/voice_traffic.h"

#include "core/global_manager.h"
#include "core/localized_messages.h"
#include "core/popup_message.h"
#include "core/stats_manager.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "server_client/handshake.h"
#include "server_client/message_serializer.h"
#include "server_client/network_action_queue.h"
#include "tests/support/byte_builder.h"

#include <gtest/gtest.h>

#include <any>

namespace server_client_tests {
namespace {

using namespace server_client;
using test_support::ByteBuilder;

// Fixture that feeds raw datagrams to ServerResponsesHandler and records what comes out. Receive
// passes the bytes in and runs the queued actions on the test's own thread; the targets then fill
// events and last, which the checks read together with the static session state. That state is
// shared by the whole process, so it is reset before and after each test.
class ServerHandlersTest : public test_support::HeadlessWorldTest {
public:
    void SetUp() override {
        ResetNetworkStatics();
        // The checks read popups, translations and statistics through these components, so they
        // are created and the world is stepped once before a message is handled.
        engine::GameObject* global = engine::GameObject::Create("Global");
        global->AddComponent<core::TranslationManager>();
        global->AddComponent<core::GlobalManager>();
        stats = global->AddComponent<core::StatsManager>();
        world.Step();
        // The handler gets the same queue that Receive drains; with another one the queued actions
        // would never run here.
        ServerResponsesHandler::Init(queue);
        InstallTargets();
    }
    void TearDown() override {
        // The world is shut down first, so the statics are cleared after its components have had
        // their last chance to touch them.
        world.runtime().Shutdown();
        ResetNetworkStatics();
    }

public:
    // Builds a callback for a target with any parameter list. It always records the name, but
    // stores the argument only when there is exactly one; with none or several, last keeps its
    // earlier value. The name is captured by copy because the callback outlives this call.
    auto Rec(std::string name) {
        return [this, name](const auto&... args) {
            events.push_back(name);
            if constexpr (sizeof...(args) == 1) {
                ((last = args), ...);
            }
        };
    }

    // Every target records its name and its argument.
    void InstallTargets() {
        auto& t = ServerEventApplier::Targets();
        t.loadLobby = Rec("loadLobby");
        t.onPlayerJoined = Rec("onPlayerJoined");
        t.onPlayerLeft = Rec("onPlayerLeft");
        // Two arguments would not be stored by Rec, so this target packs them into a pair itself.
        t.onLobbyStatusChange = [this](int id, core::LobbyStatus s) {
            events.push_back("onLobbyStatusChange");
            last = std::make_pair(id, s);
        };
        t.onGameStart = Rec("onGameStart");
        t.onGameSettingsChange = Rec("onGameSettingsChange");
        t.onForcePosition = Rec("onForcePosition");
        t.onTimeChanged = Rec("onTimeChanged");
        // The record goes into last and the second argument into newRanked, where the ranked test
        // reads it. The third argument is not kept.
        t.onGameEnd = [this](const GameEndRecord& r, std::optional<core::RankedData> n,
                             std::optional<core::RankedData>) {
            events.push_back("onGameEnd");
            last = r;
            newRanked = n;
        };
        t.onPrisonerEscaped = Rec("onPrisonerEscaped");
        t.setSearches = Rec("setSearches");
        t.onMetalDetectorTouched = Rec("onMetalDetectorTouched");
        t.onInteractableHealthChange = Rec("onInteractableHealthChange");
        t.onInteractableDoorStateChange = Rec("onInteractableDoorStateChange");
        t.onDynamicInteractableAdded = Rec("onDynamicInteractableAdded");
        t.onDynamicInteractableRemoved = Rec("onDynamicInteractableRemoved");
        t.onPlayerGotIntoObject = Rec("onPlayerGotIntoObject");
        t.onPlayerGotOutOfObject = Rec("onPlayerGotOutOfObject");
        t.onInteractableEvent = Rec("onInteractableEvent");
        t.onEntranceDoorCodeReveal = Rec("onEntranceDoorCodeReveal");
        t.onPlayerUsedFlash = Rec("onPlayerUsedFlash");
        t.onRadioUsed = Rec("onRadioUsed");
        t.onPlayerWanted = Rec("onPlayerWanted");
        t.onAnimationTrigger = Rec("onAnimationTrigger");
        t.onAddBuff = Rec("onAddBuff");
        t.onDailyTasks = Rec("onDailyTasks");
        t.addToGamesList = Rec("addToGamesList");
        t.onChatMessage = Rec("onChatMessage");
        t.onItemAdded = Rec("onItemAdded");
        t.openLootable = Rec("openLootable");
        t.onInventoryData = Rec("onInventoryData");
        t.onSearchResult = Rec("onSearchResult");
        t.onIncomingTradeRequest = Rec("onIncomingTradeRequest");
        t.onTradeStart = Rec("onTradeStart");
        t.onTradeAccepted = Rec("onTradeAccepted");
        t.onTradeItemsChange = Rec("onTradeItemsChange");
        t.openStorageWindow = Rec("openStorageWindow");
        t.onBuyPointsChanged = Rec("onBuyPointsChanged");
        t.onPlayerGotDrop = Rec("onPlayerGotDrop");
        t.onBuyLimitChange = Rec("onBuyLimitChange");
        t.onAccountInfoChanged = Rec("onAccountInfoChanged");
        t.onLinkAlreadyExists = Rec("onLinkAlreadyExists");
        t.onFullInventory = Rec("onFullInventory");
        t.onInventoryChange = Rec("onInventoryChange");
        t.onRankedDataChanged = Rec("onRankedDataChanged");
        // A span does not own its bytes, so they are copied for checks that run after the handler
        // has returned.
        t.onVoiceData = [this](std::span<const std::uint8_t> data) {
            events.push_back("onVoiceData");
            last = std::vector<std::uint8_t>(data.begin(), data.end());
        };
    }
    // Hands one datagram of `messages` to the handlers and runs what they queued.
    void Receive(const std::vector<std::uint8_t>& messages,
                 transport::SendOption option = transport::SendOption::Reliable) {
        // The reader is recycled on both paths. When HandleDatagram throws, the exception goes on
        // to the test and the queue is left undrained, so the test can count what was queued
        // before the failure.
        transport::MessageReader* reader = transport::MessageReader::Get(messages);
        try {
            ServerResponsesHandler::HandleDatagram(*reader, option, "127.0.0.1:23456");
        } catch (...) {
            reader->Recycle();
            throw;
        }
        reader->Recycle();
        // Counted before the queue is drained, so 0 means that the message had no queued part and
        // took effect directly in HandleDatagram.
        queued = static_cast<int>(queue->Count());
        std::function<void()> action;
        while (queue->TryDequeue(action)) {
            action();
        }
    }
    // Gives an empty string when no popup exists, so a comparison with an expected text fails
    // instead of dereferencing null.
    std::string Popup() {
        auto* popup = core::GlobalManager::Instance()->GetPopupMessage();
        return popup != nullptr ? popup->shownText() : std::string();
    }
    // Throws std::bad_any_cast when last is empty or holds another type, so the cast also checks
    // which record type the target was given. T must match the stored type exactly.
    template <class T> T Last() { return std::any_cast<T>(last); }

    // The local player 1 is in a casual lobby with player 2.
    void JoinLobby(bool ranked = false) {
        // The rows depend on these values: the local id is 1, Bob has id 2 and is not the host,
        // the status is NotCreator and the map is Map1. A row that expects a change has to send
        // something different.
        core::GameSessionState::Init(
            1, "CODE", 8, false, ranked, core::MapId::Map1, true, core::GameSettings(),
            core::LobbyStatus::NotCreator,
            {core::SessionPlayerInfo(2, "Bob", core::MovementState(), core::SkinSet(),
                                     core::OptionalPlatformId(), false)},
            core::SkinSet());
    }

    std::shared_ptr<NetworkActionQueue> queue = std::make_shared<NetworkActionQueue>();
    core::StatsManager* stats = nullptr;
    // Names of the targets called, in call order.
    std::vector<std::string> events;
    // Argument of the latest target that stored one; read it through Last with its exact type.
    std::any last;
    std::optional<core::RankedData> newRanked;
    // Number of actions that the latest Receive found in the queue; a Receive that threw leaves it
    // unchanged.
    int queued = 0;
};

// Frames a payload under a tag. The result is a builder again, so several messages can be chained
// with Raw into one datagram.
ByteBuilder Msg(std::uint8_t tag, const ByteBuilder& payload) {
    return ByteBuilder().Message(tag, payload);
}

// One message of the table: its tag, its payload without framing, and the check to run afterwards.
// The same rows serve the test of whole messages and the test of shortened ones.
struct Row {
    const char* name;
    std::uint8_t tag;
    ByteBuilder payload;
    std::function<void(ServerHandlersTest&)> check;
    // False where a shorter payload is itself a valid message (optional trailing fields).
    bool cutFails = true;
    // Statistics count only in a running match.
    bool inMatch = false;
};

// Checks that need the fixture are written as lambdas on it.
#define CHECK_EVENT(event) [](ServerHandlersTest& f) { EXPECT_EQ(f.events, std::vector<std::string>{event}); }

// Builds the table anew on each call. The payloads are written out field by field, so the server's
// layout can be read from them; a change to a record's layout has to be made here too.
std::vector<Row> Rows() {
    using F = ServerHandlersTest;
    std::vector<Row> rows;
    // The error code is a four-byte integer, unlike the one-byte codes of Kicked and
    // ShowNotification.
    rows.push_back({"Error", 0, ByteBuilder().I32(2), [](F& f) {
                        EXPECT_EQ(f.Popup(), core::TranslationManager::GetTranslation(
                                                 "Popup.ErrorsFromServer.GameFull"));
                    }});
    // The list has no count in front; entries follow one another up to the end of the message. The
    // name loses its angle brackets on the way in, so "Fun <b>" arrives as "Fun b".
    rows.push_back({"GameBrowserData", 2,
                    ByteBuilder().Packed(300).Str("Fun <b>").Bool(true).U8(3).U8(8).U8(0).U8(2).Bool(false),
                    [](F& f) {
                        auto list = f.Last<std::vector<core::GameBrowserEntry>>();
                        ASSERT_EQ(list.size(), 1u);
                        EXPECT_EQ(list[0].gameId, 300);
                        EXPECT_EQ(list[0].name, "Fun b");
                        EXPECT_EQ(list[0].map, core::MapId::Map2);
                    }});
    // The second flag is the ranked one; being false, it is followed by the invite code. Then come
    // the map 3, the settings and the lobby status 2. Each player adds id, name, movement, skins,
    // an optional platform id and the host flag. This row has to start outside a game, while the
    // shortened messages are all sent inside a lobby.
    rows.push_back({"JoinedGame", 5,
                    ByteBuilder()
                        .Packed(1)
                        .NoSkins()
                        .Packed(8)
                        .Bool(true)
                        .Bool(false)
                        .Str("ABCD")
                        .U8(3)
                        .Bool(true)
                        .Settings()
                        .U8(2)
                        .Packed(2)
                        .Str("Bob")
                        .Movement(1, 2, 3, 45, 0, 1, false)
                        .NoSkins()
                        .Bool(true)
                        .U64(77)
                        .Bool(true),
                    [](F& f) {
                        EXPECT_EQ(f.events, std::vector<std::string>{"loadLobby"});
                        EXPECT_EQ(core::GameSessionState::localPlayerId.load(), 1);
                        EXPECT_EQ(core::GameSessionState::inviteCode, "ABCD");
                        EXPECT_EQ(core::GameSessionState::map, core::MapId::Map3);
                        EXPECT_EQ(core::GameSessionState::lobbyStatus, core::LobbyStatus::CreatorCanStart);
                        auto bob = core::GameSessionState::FindPlayer(2);
                        ASSERT_NE(bob, nullptr);
                        EXPECT_TRUE(bob->isHost);
                        EXPECT_EQ(bob->platformId.value, std::optional<std::uint64_t>(77));
                        EXPECT_EQ(bob->GetMovementState().input, core::MoveInput(0, 1));
                    },
                    false});
    // Id 5 is not in the prepared lobby, so finding the player proves that the message added her.
    rows.push_back({"PlayerJoined", 6,
                    ByteBuilder().Packed(5).Str("Eve").NoSkins().Movement(0, 0, 0, 0, 0, 0, true).Bool(false),
                    [](F&) {
                        auto eve = core::GameSessionState::FindPlayer(5);
                        ASSERT_NE(eve, nullptr);
                        EXPECT_FALSE(eve->isHost);
                        EXPECT_TRUE(eve->GetMovementState().running);
                    }});
    // The flag announces the id of the new host. The popup has to contain Bob's name although he
    // can no longer be found in the session by the time of the check.
    rows.push_back({"PlayerLeft with a new host", 7, ByteBuilder().Packed(2).Bool(true).Packed(9),
                    [](F& f) {
                        EXPECT_EQ(core::GameSessionState::FindPlayer(2), nullptr);
                        EXPECT_EQ(f.Last<PlayerLeftRecord>().newHostId, std::optional<int>(9));
                        EXPECT_NE(f.Popup().find("Bob"), std::string::npos);
                    },
                    false});
    rows.push_back({"PlayerLeft without a new host", 7, ByteBuilder().Packed(2).Bool(false),
                    [](F& f) { EXPECT_EQ(f.Last<PlayerLeftRecord>().newHostId, std::nullopt); }});
    rows.push_back(
        {"Kicked", 8, ByteBuilder().U8(5), [](F&) { EXPECT_FALSE(core::GameSessionState::IsInGame()); }});
    // The message is for the local id 1, whose status was NotCreator. Moving to a creator status
    // is what brings up the popup about the controls.
    rows.push_back({"PlayerLobbyStatusChange", 9, ByteBuilder().Packed(1).U8(1), [](F& f) {
                        EXPECT_EQ(core::GameSessionState::lobbyStatus, core::LobbyStatus::CreatorCanNotStart);
                        EXPECT_EQ(f.Popup(), core::TranslationManager::GetTranslation(
                                                 "Popup.GameEvent.ControlsPassedToYou"));
                    }});
    // After the seed and the explore flag, the count 2 introduces the values 7 and 300. Then each
    // player takes an id, a role and a storage box: 1, 1, 2 makes the local player a Prisoner with
    // box 2, and 2, 0, 0 describes Bob.
    rows.push_back({"GameStarted", 10,
                    ByteBuilder()
                        .Packed(4321)
                        .Bool(true)
                        .Packed(2)
                        .Packed(7)
                        .Packed(300)
                        .Packed(1)
                        .U8(1)
                        .U8(2)
                        .Packed(2)
                        .U8(0)
                        .U8(0),
                    [](F&) {
                        EXPECT_EQ(core::GameSessionState::mazeSeed.load(), 4321);
                        EXPECT_TRUE(core::GameSessionState::matchStarted);
                        EXPECT_EQ(core::GameSessionState::localRole, core::PlayerRole::Prisoner);
                        EXPECT_EQ(core::GameSessionState::localStorageBoxIndex, 2);
                        EXPECT_TRUE(core::GameSessionState::IsExploreMode());
                    },
                    false});
    // A 16-bit length precedes the voice bytes. At least one buffer must be in the pool
    // afterwards, which shows that the handler did not keep the one it used.
    rows.push_back({"VoicePacket", 11, ByteBuilder().U16(3).U8(9).U8(8).U8(7), [](F& f) {
                        EXPECT_EQ(f.Last<std::vector<std::uint8_t>>(), (std::vector<std::uint8_t>{9, 8, 7}));
                        EXPECT_GE(server_client::OrvaneVoiceClient::PooledBufferCount(), 1u)
                            << "its buffer went back";
                    }});
    // The id is the local player's, so the message also sets forcePositionAck and the solitary
    // flag.
    rows.push_back(
        {"ForcePosition to solitary", 12, ByteBuilder().Packed(1).Vec3(1, 2, 3).U8(2).U8(1), [](F& f) {
             EXPECT_TRUE(core::GameSessionState::localInSolitary);
             EXPECT_TRUE(PlayerStateSender::forcePositionAck);
             EXPECT_EQ(f.Last<ForcePositionRecord>().heightLevel, core::HeightLevel::Underground);
         }});
    rows.push_back({"ChatMessage", 13, ByteBuilder().Packed(2).Str("hi"),
                    [](F& f) { EXPECT_EQ(f.Last<ChatMessageRecord>().text, "hi"); }});
    rows.push_back({"ShowNotification", 14, ByteBuilder().U8(5), [](F& f) {
                        EXPECT_EQ(f.Popup(), core::TranslationManager::GetTranslation(
                                                 "Popup.Notification.InventoryFull"));
                    }});
    // The leading flag says whether the settings are official; the 120 seconds come from the
    // builder's standard settings block.
    rows.push_back({"GameSettingsChange", 15, ByteBuilder().Bool(false).Settings(), [](F&) {
                        EXPECT_FALSE(core::GameSessionState::hasOfficialSettings);
                        EXPECT_EQ(core::GameSessionState::gameSettings.DayDurationInSeconds, 120u);
                    }});
    // The three bytes are slot, item and amount, so slot 2 ends up holding three of item 7.
    rows.push_back({"ItemAddedAtSlot", 16, ByteBuilder().U8(2).U8(7).U8(3), [](F&) {
                        EXPECT_EQ(core::GameSessionState::localInventory.GetSlot(2),
                                  core::ItemSlot(core::ItemStack(7, 3)));
                    }});
    // Two slots are announced and the second is a lone 0. SlotCount counts empty slots too, so it
    // is 2 and not 1.
    rows.push_back({"OpenLootable", 17, ByteBuilder().U8(2).U8(4).U8(1).U8(0),
                    [](F& f) { EXPECT_EQ(f.Last<core::ItemCollection>().SlotCount(), 2u); }});
    rows.push_back({"PlayerTouchedMetalDetector", 18, ByteBuilder().U8(3).Bool(true),
                    [](F& f) { EXPECT_EQ(f.Last<MetalDetectorRecord>().index, 3); }});
    // A reason byte follows only when the flag is true. The next row turns the flag off, leaves
    // the byte out and gets CarryingIllegalItem as the default.
    rows.push_back({"PlayerWantedChange", 19, ByteBuilder().Packed(2).Bool(true).U8(1), [](F& f) {
                        EXPECT_EQ(f.Last<WantedRecord>().reason,
                                  core::WantedReason::WitnessedInRestrictedArea);
                        EXPECT_TRUE(core::GameSessionState::FindPlayer(2)->isWanted);
                    }});
    rows.push_back({"PlayerWantedChange off", 19, ByteBuilder().Packed(2).Bool(false), [](F& f) {
                        EXPECT_EQ(f.Last<WantedRecord>().reason, core::WantedReason::CarryingIllegalItem);
                    }});
    // 200 takes two packed bytes; the flag in front is false, which clears isDay.
    rows.push_back({"TimeChanged", 20, ByteBuilder().Bool(false).Packed(200).U8(2), [](F& f) {
                        EXPECT_FALSE(core::GameSessionState::isDay);
                        EXPECT_EQ(f.Last<TimeChangedRecord>().secondsLeft, 200);
                    }});
    rows.push_back({"InteractableHealthChange", 21, ByteBuilder().Packed(40).Packed(3),
                    [](F& f) { EXPECT_EQ(f.Last<InteractableValueRecord>().value, 3); }});
    rows.push_back({"AnimationTrigger", 22, ByteBuilder().Packed(2).U8(1),
                    [](F& f) { EXPECT_EQ(f.Last<AnimationTriggerRecord>().trigger, 1); }});
    // The first byte gives the cause of the update, and 2 brings up the popup for a completed
    // trade. The collection after it has four slots: one of item 5, then three empty ones.
    rows.push_back({"InventoryData", 23, ByteBuilder().U8(2).U8(4).U8(5).U8(1).U8(0).U8(0).U8(0), [](F& f) {
                        EXPECT_EQ(core::GameSessionState::localInventory.GetSlot(0),
                                  core::ItemSlot(core::ItemStack(5, 1)));
                        EXPECT_EQ(f.Popup(),
                                  core::TranslationManager::GetTranslation("Popup.Trade.Completed"));
                    }});
    // Doors and health share one record type, so the open flag arrives as the integer 1.
    rows.push_back({"InteractableDoorStateChange", 24, ByteBuilder().Packed(12).Bool(true),
                    [](F& f) { EXPECT_EQ(f.Last<InteractableValueRecord>().value, 1); }});
    // A casual end is complete after the reason and the number of escapes; the extra 0xEE must be
    // ignored. Cutting the last byte only removes that extra one, so the shorter message is still
    // valid.
    rows.push_back({"GameEnd casual with trailing bytes", 25, ByteBuilder().U8(1).U8(2).U8(0xEE),
                    [](F& f) {
                        EXPECT_EQ(f.Last<GameEndRecord>().escapedPrisoners, 2);
                        EXPECT_FALSE(f.Last<GameEndRecord>().rankedData.has_value());
                    },
                    false});
    rows.push_back({"PrisonerEscaped", 26, ByteBuilder().Packed(2), CHECK_EVENT("onPrisonerEscaped")});
    // Types 15 and 16 carry one more byte after the position, which becomes the argument. Type 14,
    // two rows down, ends with the position and gets the argument 0.
    rows.push_back({"DynamicInteractableAdded camera", 27,
                    ByteBuilder().Packed(90).U8(15).Vec3(0, 1, 0).U8(3),
                    [](F& f) { EXPECT_EQ(f.Last<DynamicInteractableAddedRecord>().argument, 3); }});
    rows.push_back({"DynamicInteractableAdded vehicle", 27,
                    ByteBuilder().Packed(91).U8(16).Vec3(0, 1, 0).U8(2),
                    [](F& f) { EXPECT_EQ(f.Last<DynamicInteractableAddedRecord>().argument, 2); }});
    rows.push_back({"DynamicInteractableAdded trap", 27, ByteBuilder().Packed(92).U8(14).Vec3(0, 1, 0),
                    [](F& f) { EXPECT_EQ(f.Last<DynamicInteractableAddedRecord>().argument, 0); }});
    rows.push_back({"DynamicInteractableRemoved", 28, ByteBuilder().Packed(90).Bool(true),
                    [](F& f) { EXPECT_TRUE(f.Last<DynamicInteractableRemovedRecord>().showEffect); }});
    // On success the message carries the items found, here one slot with item 6, and the player
    // searched. It raises both Searches and SuccessfulSearches, and needs a running match to do
    // so.
    rows.push_back({"PrisonerSearchResult found", 29, ByteBuilder().Bool(true).U8(1).U8(6).U8(1).Packed(2),
                    [](F& f) {
                        EXPECT_EQ(f.Last<SearchResultRecord>().playerId, 2);
                        const auto& stats = core::StatsManager::Instance()->GetProfile().stats;
                        EXPECT_EQ(stats.at(core::StatType::Searches), 1);
                        EXPECT_EQ(stats.at(core::StatType::SuccessfulSearches), 1);
                    },
                    true, true});
    // A failed search is the flag alone; the missing player id is reported as -1.
    rows.push_back(
        {"PrisonerSearchResult nothing", 29, ByteBuilder().Bool(false),
         [](F& f) {
             EXPECT_EQ(f.Last<SearchResultRecord>().playerId, -1);
             EXPECT_EQ(core::StatsManager::Instance()->GetProfile().stats.at(core::StatType::FailedSearches),
                       1);
         },
         true, true});
    // There is no payload to shorten, so the test of shortened messages passes over this row, as
    // it does for the other empty ones.
    rows.push_back({"TradeRequestSent", 30, ByteBuilder(), [](F& f) {
                        EXPECT_EQ(f.Popup(),
                                  core::TranslationManager::GetTranslation("Popup.TradeRequest.Sent"));
                    }});
    rows.push_back({"TradeRequestDeclined", 31, ByteBuilder(), [](F& f) {
                        EXPECT_EQ(f.Popup(),
                                  core::TranslationManager::GetTranslation("Popup.TradeRequest.Declined"));
                    }});
    rows.push_back({"TradeRequest", 32, ByteBuilder().Packed(2), CHECK_EVENT("onIncomingTradeRequest")});
    rows.push_back({"TradeStart", 33, ByteBuilder().Packed(1).Packed(2),
                    [](F& f) { EXPECT_EQ(f.Last<TradeStartRecord>().player2, 2); }});
    rows.push_back({"TradeAccepted", 34, ByteBuilder(), CHECK_EVENT("onTradeAccepted")});
    rows.push_back({"TradeItemsChange", 35, ByteBuilder().U8(1).U8(0), CHECK_EVENT("onTradeItemsChange")});
    // Two collections follow the id 33: one slot first, then the hidden items with two. Empty
    // slots of a single byte keep the boundary between them visible in the bytes.
    rows.push_back({"OpenStorageWindow", 36, ByteBuilder().Packed(33).U8(1).U8(0).U8(2).U8(0).U8(0),
                    [](F& f) { EXPECT_EQ(f.Last<OpenStorageRecord>().hiddenItems.SlotCount(), 2u); }});
    rows.push_back({"AddBuff", 37, ByteBuilder().U8(0).U8(25),
                    [](F& f) { EXPECT_EQ(f.Last<AddBuffRecord>().amount, 25); }});
    // The task ids are packed and follow their count, so the list 4, 200 takes three bytes; the
    // reward is a plain byte after it.
    rows.push_back({"DailyTasks", 38, ByteBuilder().Bool(true).U8(2).Packed(4).Packed(200).U8(30), [](F& f) {
                        EXPECT_EQ(f.Last<DailyTasksRecord>().taskIds, (std::vector<int>{4, 200}));
                        EXPECT_EQ(f.Last<DailyTasksRecord>().reward, 30);
                    }});
    rows.push_back(
        {"UpdateSearchesLeft", 39, ByteBuilder().Packed(4), [](F& f) { EXPECT_EQ(f.Last<int>(), 4); }});
    rows.push_back({"EntranceDoorCodeReveal", 40, ByteBuilder().Str("4711"),
                    [](F& f) { EXPECT_EQ(f.Last<std::string>(), "4711"); }});
    // The lookup returns an optional. If there is no message for this drop, the expected text
    // becomes "?", and the comparison fails unless the popup shows just that.
    rows.push_back({"PackageDropped", 41, ByteBuilder().Packed(1), [](F& f) {
                        EXPECT_EQ(f.Popup(), core::LocalizedMessages::GetPackageDropMessage(1).value_or("?"));
                    }});
    rows.push_back({"UpdateBuyPoints", 42, ByteBuilder().Packed(150),
                    [](F&) { EXPECT_EQ(core::GameSessionState::buyPoints, 150); }});
    // 10 is the wire value of ItemCrafts. The row runs in a match because the count would not
    // change outside one.
    rows.push_back(
        {"AddStat", 43, ByteBuilder().U8(10),
         [](F&) {
             EXPECT_EQ(core::StatsManager::Instance()->GetProfile().stats.at(core::StatType::ItemCrafts), 1);
         },
         true, true});
    rows.push_back({"PlayerGotDrop", 44, ByteBuilder().Packed(2).Packed(1000),
                    [](F& f) { EXPECT_EQ(f.Last<PlayerGotDropRecord>().prizeDefinitionId, 1000u); }});
    rows.push_back({"PlayerUsedFlash", 45, ByteBuilder().Packed(2), CHECK_EVENT("onPlayerUsedFlash")});
    rows.push_back({"PlayerGotIntoObject", 46, ByteBuilder().Packed(2).Packed(17).Bool(true).U8(1),
                    [](F& f) { EXPECT_TRUE(f.Last<GotIntoObjectRecord>().isDynamic); }});
    rows.push_back(
        {"PlayerGotOutOfObject", 47, ByteBuilder().Packed(2), CHECK_EVENT("onPlayerGotOutOfObject")});
    rows.push_back({"InteractableEvent", 48, ByteBuilder().Packed(17).U8(1), [](F& f) {
                        EXPECT_EQ(f.Last<InteractableEventRecord>().eventType, InteractableEventType::Built);
                    }});
    // The change is a signed byte, so 0xFF has to arrive as -1 and not as 255.
    rows.push_back({"GuardItemBuyLimitChange", 49, ByteBuilder().U8(12).U8(0xFF),
                    [](F& f) { EXPECT_EQ(f.Last<BuyLimitChangeRecord>().change, -1); }});
    rows.push_back({"RadioUsed", 50, ByteBuilder().U8(1).U8(2), CHECK_EVENT("onRadioUsed")});
    // Account sub-messages (tag 4).
    rows.push_back({"AccountInfo", 4, ByteBuilder().U8(1).U32(4242).Bool(true), [](F&) {
                        EXPECT_EQ(AccountInfoState::accountId, 4242u);
                        EXPECT_TRUE(AccountInfoState::facebookLinked);
                    }});
    // The token is saved under the endpoint string that Receive passes to HandleDatagram, so the
    // lookup has to use the same text.
    rows.push_back({"AccountToken", 4, ByteBuilder().U8(0).Str("tok"), [](F&) {
                        EXPECT_EQ(core::LocalSaveStorage::LoadAccountTokenFor("127.0.0.1:23456"),
                                  std::optional<std::string>("tok"));
                    }});
    // Two 64-bit tick counts follow; the second, 2000, is the creation date of the other account.
    rows.push_back({"LinkAlreadyExists", 4, ByteBuilder().U8(2).U8(0).I64(1000).I64(2000),
                    [](F& f) { EXPECT_EQ(f.Last<LinkAlreadyExistsRecord>().otherCreation.ticks, 2000); }});
    // After the account tag comes a batch: the count 1, then the item id 9, the packed definition
    // 5 and the amount 1.
    rows.push_back({"FullInventoyUpdate", 4, ByteBuilder().U8(3).I32(1).U64(9).Packed(5).U16(1),
                    [](F& f) { EXPECT_EQ(f.Last<core::EconomyItemBatch>().at(0).defId, 5u); }});
    // The reason byte 2 stands ahead of the batch, which is empty here and still sends its
    // four-byte count.
    rows.push_back({"InventoryChange", 4, ByteBuilder().U8(4).U8(2).I32(0),
                    [](F& f) { EXPECT_EQ(f.Last<InventoryChangeRecord>().reason, 2); }});
    rows.push_back({"RankedDataUpdate", 4, ByteBuilder().U8(6).U16(1234).U8(0),
                    [](F&) { EXPECT_EQ(core::GameSessionState::localRankedData.rankRating, 1234); }});
    return rows;
}

TEST_F(ServerHandlersTest, EveryServerMessageReachesItsEffect) {
    // Each row starts from the same state: statics reset, handler and targets installed again,
    // records cleared, lobby joined. Nothing that one row leaves in the session can make a later
    // check pass.
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        ResetNetworkStatics();
        ServerResponsesHandler::Init(queue);
        InstallTargets();
        events.clear();
        last.reset();
        JoinLobby();
        // A join is refused while a game is active, so the row for tag 5 gets a cleared session
        // instead of the lobby.
        if (row.tag == 5) {
            core::GameSessionState::Clear();
        }
        // Set after JoinLobby, so that the setup of the session cannot overwrite it.
        core::GameSessionState::matchStarted = row.inMatch;
        // Opened just before Receive, so only errors from handling this message count against the
        // row.
        engine::LogCapture log;
        Receive(Msg(row.tag, row.payload));
        EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u)
            << ::testing::PrintToString(log.Texts(engine::LogLevel::Error));
        row.check(*this);
    }
}

TEST_F(ServerHandlersTest, AMessageCutShortIsSkippedAndTheNextOneStillRuns) {
    for (const Row& row : Rows()) {
        const auto& full = row.payload.Bytes();
        // Rows without a payload have nothing to cut, and rows with cutFails false may still be
        // valid when shortened.
        if (full.empty() || !row.cutFails) {
            continue;
        }
        SCOPED_TRACE(row.name);
        ResetNetworkStatics();
        ServerResponsesHandler::Init(queue);
        InstallTargets();
        events.clear();
        JoinLobby();
        engine::LogCapture log;
        // Only the payload loses a byte; Message then frames it with its new length. The datagram
        // stays well formed and the reader can find the next message, so the failure is confined
        // to the record.
        const std::vector<std::uint8_t> cut(full.begin(), full.end() - 1);
        Receive(ByteBuilder().Message(row.tag, ByteBuilder().Raw(cut)).Raw(Msg(32, ByteBuilder().Packed(2))));
        EXPECT_TRUE(log.ContainsPart("Malformed server message"));
        EXPECT_EQ(events, std::vector<std::string>{"onIncomingTradeRequest"});
        // The one queued action belongs to the trade request. The shortened message must fail
        // before it queues anything, otherwise half-read data would reach a target.
        EXPECT_EQ(queued, 1);
    }
}

TEST_F(ServerHandlersTest, AnUnknownTagIsLoggedAndTheRestOfTheDatagramStillRuns) {
    engine::LogCapture log;
    // The unknown tag 60 stands between two known ones, so the messages on both sides of it are
    // checked. The notification shows in the popup, not in events, because no recording target is
    // involved.
    Receive(
        Msg(14, ByteBuilder().U8(5)).Raw(Msg(60, ByteBuilder().U8(1))).Raw(Msg(39, ByteBuilder().Packed(2))));
    EXPECT_EQ(Popup(), core::TranslationManager::GetTranslation("Popup.Notification.InventoryFull"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing server tag: 60"));
    EXPECT_EQ(events, std::vector<std::string>{"setSearches"});
}

TEST_F(ServerHandlersTest, TagFiftyIsTheLastKnownAndFiftyOneTheFirstUnknown) {
    engine::LogCapture log;
    // Both tags travel in one datagram; the payload of tag 51 is empty because the error depends
    // on the tag alone.
    Receive(Msg(50, ByteBuilder().U8(1).U8(0xFF)).Raw(Msg(51, ByteBuilder())));
    EXPECT_EQ(events, std::vector<std::string>{"onRadioUsed"});
    EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{"Missing server tag: 51"});
}

TEST_F(ServerHandlersTest, AForcedPositionAfterTheLocalPrisonerEscapedSetsNoAcknowledgement) {
    JoinLobby();
    core::GameSessionState::matchStarted = true;
    core::GameSessionState::localRole = core::PlayerRole::Prisoner;
    core::GameSessionState::localEscaped = true;
    // Confirms that the match, role and escape flags together count as an escape, so the
    // expectation below tests the intended branch.
    ASSERT_TRUE(core::GameSessionState::HasLocalPrisonerEscaped());
    PlayerStateSender::forcePositionAck = false;
    // The same kind of message sets the acknowledgement in the table row for tag 12; the escape is
    // what makes the difference here.
    Receive(Msg(
        12, ByteBuilder().Packed(core::GameSessionState::localPlayerId.load()).Vec3(1, 2, 3).U8(0).U8(0)));
    EXPECT_FALSE(PlayerStateSender::forcePositionAck);
}

TEST_F(ServerHandlersTest, AFramingPastTheDatagramStopsTheDatagramAfterWhatWasHandled) {
    auto bytes = Msg(39, ByteBuilder().Packed(2)).Bytes();
    // The header reads as length 0x0010 and tag 0x20. A length beyond the end leaves no way to
    // find the next message, so this error ends the datagram, unlike a bad record inside a correct
    // frame.
    bytes.insert(bytes.end(), {0x10, 0x00, 0x20, 0x01}); // announces 16 bytes, holds 1
    EXPECT_THROW(Receive(bytes), transport::InvalidDataError);
    // The exception skipped the draining loop in Receive, so the action of the first message is
    // still in the queue and can be counted.
    EXPECT_EQ(queue->Count(), 1u);
}

TEST_F(ServerHandlersTest, FullyConnectedIsSetOnTheReceiveThreadWithoutQueueing) {
    // Tag 1 sets the atomic flag inside HandleDatagram itself, which is why queued stays 0.
    Receive(Msg(1, ByteBuilder()));
    EXPECT_TRUE(NetworkManager::isFullyConnected.load());
    EXPECT_EQ(queued, 0);
}

TEST_F(ServerHandlersTest, MovementSamplesAreStoredOnlyOnceTheMatchIsLoadedAndNeverForTheLocalPlayer) {
    JoinLobby();
    // Samples follow one another without a count. They cover Bob, the local player 1 and an id 8
    // that is not in the session.
    const auto samples = Msg(3, ByteBuilder()
                                    .Packed(2)
                                    .Movement(5, 0, 6, 10, 1, 0, true)
                                    .Packed(1)
                                    .Movement(9, 9, 9, 9, 0, 0, false)
                                    .Packed(8)
                                    .Movement(1, 1, 1, 1, 0, 0, false));
    Receive(samples);
    EXPECT_EQ(core::GameSessionState::FindPlayer(2)->GetMovementState().position.x, 0.0f) << "still loading";

    // The same bytes are sent again with only this flag changed, so the different result can come
    // from nothing else.
    ServerResponsesHandler::gameManagerLoaded.store(true);
    engine::LogCapture log;
    Receive(samples);
    // Movement is written straight into the player's state and never passes through the queue.
    EXPECT_EQ(queued, 0);
    const auto bob = core::GameSessionState::FindPlayer(2)->GetMovementState();
    EXPECT_EQ(bob.position.x, 5.0f);
    EXPECT_EQ(bob.input, core::MoveInput(1, 0));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Wouldn't sync player 8 because he wasn't found!"));
}

TEST_F(ServerHandlersTest, RankedMessagesCarryTheirRankedFields) {
    JoinLobby(true);
    // In a ranked match each player's entry grows by a 16-bit rating and one more byte, here 1500
    // and 0. The explore flag is false and the count 0 means that no values stand before the
    // player.
    Receive(Msg(10, ByteBuilder().Packed(1).Bool(false).Packed(0).Packed(1).U8(0).U8(0).U16(1500).U8(0)));
    EXPECT_TRUE(core::GameSessionState::matchStarted);
    // A known rating of 1000 is set first, so the 1100 below must come from the end message.
    core::GameSessionState::localRankedData = core::RankedData{1000, 0};
    // Each ranked entry is a four-byte player id, a 16-bit rating and a byte. Player 2 with 900
    // comes first, so the client has to pick its own entry by id and not by position.
    Receive(Msg(25, ByteBuilder().U8(0).U8(0).I32(2).U16(900).U8(1).I32(1).U16(1100).U8(0)));
    EXPECT_EQ(core::GameSessionState::localRankedData.rankRating, 1100);
    ASSERT_TRUE(newRanked.has_value());
    EXPECT_EQ(newRanked->rankRating, 1100);
    // A ranked join has no invite code: the map follows the ranked flag.
    core::GameSessionState::Clear();
    Receive(Msg(
        5, ByteBuilder().Packed(1).NoSkins().Packed(8).Bool(false).Bool(true).U8(2).Bool(true).Settings().U8(
               0)));
    EXPECT_EQ(core::GameSessionState::map, core::MapId::Map2);
    EXPECT_TRUE(core::GameSessionState::isRanked.load());
}

TEST_F(ServerHandlersTest, ABrowserRowWithAnUnknownMapIsSkippedAndTheRestShows) {
    engine::LogCapture log;
    // Map 9 is unknown, but its entry is complete. The reader must consume all of it, including
    // the last flag, or the entry for B would start at the wrong byte.
    Receive(Msg(2, ByteBuilder()
                       .Packed(1)
                       .Str("A")
                       .Bool(false)
                       .U8(1)
                       .U8(8)
                       .U8(0)
                       .U8(9)
                       .Bool(false)
                       .Packed(2)
                       .Str("B")
                       .Bool(false)
                       .U8(1)
                       .U8(8)
                       .U8(0)
                       .U8(1)
                       .Bool(true)));
    const auto list = Last<std::vector<core::GameBrowserEntry>>();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "B");
    EXPECT_TRUE(log.ContainsPart("unknown to this build"));
}

TEST_F(ServerHandlersTest, AVoicePacketLongerThanItsMessageOrBufferIsRefused) {
    engine::LogCapture log;
    // The length says 5 but only two bytes follow, so copying the announced amount would run past
    // the message.
    Receive(Msg(11, ByteBuilder().U16(5).U8(1).U8(2)));
    // Here the 5000 bytes are all present, so the length check against the message passes and the
    // limit of the output buffer has to stop it.
    Receive(Msg(11, ByteBuilder().U16(5000).Raw(std::vector<std::uint8_t>(5000, 1))));
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 2u);
    EXPECT_TRUE(log.ContainsPart("Read length is longer than message length: 5 of 2"));
    EXPECT_TRUE(log.ContainsPart("Output buffer is too small"));
}

TEST_F(ServerHandlersTest, AccountMessagesAreTakenOnlyFromReliableDatagrams) {
    engine::LogCapture log;
    // Sent with SendOption::None, an otherwise valid token message must not be stored; the same
    // layout is accepted from a reliable datagram in the table.
    Receive(Msg(4, ByteBuilder().U8(0).Str("forged")), transport::SendOption::None);
    EXPECT_FALSE(core::LocalSaveStorage::LoadAccountToken().has_value());
    EXPECT_TRUE(log.ContainsPart("came unreliably"));
    // 5 falls between the known account tags 4 and 6, so a plain check against the highest tag
    // would not catch it.
    Receive(Msg(4, ByteBuilder().U8(5)));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Missing account related packet tag: 5"));
    // The account tag is known and the batch is complete; only the reason 7 is invalid, and that
    // must keep the target from being called.
    Receive(Msg(4, ByteBuilder().U8(4).U8(7).I32(0)));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "missing EconomyInventoryChangeReason"));
    EXPECT_TRUE(events.empty());
}

TEST_F(ServerHandlersTest, AJoinWhileInAGameChangesNothing) {
    JoinLobby();
    engine::LogCapture log;
    // The message carries the invite code OTHER, so a session that was overwritten would show it
    // in place of CODE.
    Receive(test_support::TestGameServer::JoinedGameMessage(1, false, "OTHER"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "requested to join game but already in game"));
    EXPECT_EQ(core::GameSessionState::inviteCode, "CODE");
}

} // namespace
} // namespace server_client_tests
