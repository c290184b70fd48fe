// What the connection side offers the rest of the program beyond its own calls: the idle notice and
// the interaction request core sends through it, the waiting actions a reconnect drops, and the
// reason a disconnect names in the log.
#include "client_fixture.h"

#include "core/game_services.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

namespace server_client_tests {
namespace {

using namespace std::chrono_literals;
using test_support::TestGameServer;

class ConnectionServicesTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        server.Start();
        MakeClient(server.Port(), true);
        InitClient();
        OpenMenu();
        ASSERT_TRUE(StepUntil([&] { return FullyConnected() && connection->IsConnected(); }));
    }
    TestGameServer server;
};

TEST_F(ConnectionServicesTest, TheIdleNoticeAndAnInteractionGoToTheServerWhileTheConnectionManagerExists) {
    auto* idle = core::GameServices<core::IIdleNoticeService>::Get();
    auto* interactions = core::GameServices<core::IInteractionRequestService>::Get();
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(interactions, nullptr);
    idle->LocalIsAFK();
    interactions->Interact(300, 5, 255);
    ASSERT_TRUE(
        server.WaitFor([&] { return server.CountReceived(14) == 1 && server.CountReceived(12) == 1; }, 60s));
    for (const auto& message : server.ReceivedMessages()) {
        if (message.tag == 12) {
            // Packed 300, the keypad door kind, no slot.
            EXPECT_EQ(message.payload, (std::vector<std::uint8_t>{0xAC, 0x02, 5, 255}));
        }
    }
    engine::GameObject::DestroyImmediate(connection->gameObject());
    EXPECT_EQ(core::GameServices<core::IIdleNoticeService>::Get(), nullptr);
    EXPECT_EQ(core::GameServices<core::IInteractionRequestService>::Get(), nullptr);
}

TEST_F(ConnectionServicesTest, AReconnectDropsTheActionsStillWaitingForAFullConnection) {
    server.SetMuted(true);
    ASSERT_TRUE(StepUntil([&] { return !FullyConnected(); }));
    int ran = 0;
    server_client::NetworkManager::DoActionWhenConnectionToServer([&] { ++ran; });
    connection->ReconnectToServer();
    server.SetMuted(false);
    ASSERT_TRUE(StepUntil([&] { return FullyConnected(); }));
    world.StepFrames(3);
    EXPECT_EQ(ran, 0);
    // One asked for after the reconnect still runs once the server is there.
    server_client::NetworkManager::DoActionWhenConnectionToServer([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

TEST_F(ConnectionServicesTest, ADisconnectLogsTheTransportsReasonBesideItsOwnLine) {
    engine::LogCapture log;
    ASSERT_TRUE(server.Disconnect());
    ASSERT_TRUE(StepUntil([&] { return log.Contains("disconnect from server"); }));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Info, "disconnect reason: The remote sent a disconnect request"));
}

TEST_F(ConnectionServicesTest, ABanWhoseDateIsCutShortIsAPlainLossAndTheClientConnectsAgain) {
    int shown = 0;
    struct Panel : server_client::IForceQuitPanel {
        explicit Panel(int& count) : count_(count) {}
        void ShowPanel(server_client::ForceQuitReason, const std::vector<core::DateTime>&) override {
            ++count_;
        }
        int& count_;
    } panel(shown);
    core::ScopedGameService<server_client::IForceQuitPanel> registration(&panel);
    // Seven of the date's eight bytes.
    ASSERT_TRUE(server.Disconnect(test_support::ByteBuilder().U16(8).U8(3).Raw({1, 2, 3, 4, 5, 6, 7})));
    ASSERT_TRUE(StepUntil([&] { return server.ConnectionCount() == 2 && FullyConnected(); }));
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(connection->IsStopped());
}

// The movement sample timer starts again from zero after a long frame instead of keeping the excess,
// so a stall is not followed by a burst of samples.
TEST_F(ConnectionServicesTest, TheSampleTimerStartsAgainFromZeroAfterALongFrame) {
    world.Step(0.35);
    EXPECT_EQ(network->gameDataTimer, 0.0f);
    world.Step(0.05);
    EXPECT_FLOAT_EQ(network->gameDataTimer, 0.05f);
    world.Step(0.04);
    EXPECT_FLOAT_EQ(network->gameDataTimer, 0.09f);
    world.Step(0.02);
    EXPECT_EQ(network->gameDataTimer, 0.0f);
}

} // namespace
} // namespace server_client_tests
