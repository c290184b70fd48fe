#pragma once

// The scripted match on the real "InGame" interface for the in-match windows' tests: the prisoner
// placed somewhere of the test's choosing once the match runs, keys tapped through the device, the
// pointer driven through the event system, and what the test game server received.

#include "tests/match/scripted_match_fixture.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/popup_message.h"
#include "engine/platform/input_devices.h"
#include "engine/ui/synthetic_input.h"
#include "match/player_references.h"
#include "server_client/client_requests_sender.h"
#include "ui/lobby_placement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace match_tests {

class MatchWindowsFixture : public ScriptedMatchFixture {
protected:
    using Bytes = std::vector<std::uint8_t>;

    MatchWindowsFixture() : ScriptedMatchFixture(ui::PlaceLobbyPanels) {}

    // The shipped match, started, with the local prisoner forced to `at` and the role reveal over.
    void StartMatchAt(engine::Vector3 at, const std::function<void(nlohmann::json&)>& change = {}) {
        OpenScriptedLobby([&](nlohmann::json& script) {
            script["match"] = nlohmann::json::array(
                {{{"type", "ForcePosition"}, {"player", "local"}, {"at", {at.x, at.y, at.z}}}});
            if (change) {
                change(script);
            }
        });
        StartGamePastRoleReveal();
        ASSERT_TRUE(server->matchScript()->SendNext());
        ASSERT_TRUE(StepUntil([at] {
            auto* local = match::PlayerReferences::LocalPlayer();
            return local && std::abs(local->transform()->position().x - at.x) < 0.05f;
        }));
        Run(0.3);
    }
    void Run(double seconds) { world.StepFor(seconds, 1.0 / 60.0); }
    // The payloads of one client tag the server got, in order.
    std::vector<Bytes> Payloads(std::uint8_t tag) const { return server->ReceivedPayloads(tag); }
    // Waits until the server has `count` messages of `tag`, then lets the answers arrive.
    void WaitFor(std::uint8_t tag, int count) {
        using namespace std::chrono_literals;
        ASSERT_TRUE(StepUntil([&] { return server->CountReceived(tag) >= count; })) << "tag " << int(tag);
        StepFor(200ms);
    }
    std::string PopupText() {
        const auto* popup = core::GlobalManager::Instance()->GetPopupMessage();
        return popup != nullptr ? popup->shownText() : "";
    }
    engine::SyntheticPointer Pointer() {
        return engine::SyntheticPointer([this] { world.Step(1.0 / 60.0); });
    }
};

} // namespace match_tests
