#pragma once

#include "tests/support/byte_builder.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The test game server's answers to the menus and the lobby: the game browser, joining by id, by
// code and ranked, the lobby's settings, kick and preferred-role requests, and account linking. Each
// request gets one answer (one datagram, possibly of several nested messages), or none for a request
// that only gets recorded. It decides nothing a test does not need. Thread-safe.
class MenuScript {
public:
    // Browser game ids of the scripted list.
    static constexpr std::int32_t kLobbyA = 101;
    static constexpr std::int32_t kLobbyB = 102;
    static constexpr std::int32_t kLobbyC = 103;
    static constexpr std::int32_t kRunningD = 104;
    static constexpr std::int32_t kFullLobby = 105;
    static constexpr std::int32_t kFullRunning = 106;
    // The invite code that joins; any other code is not found.
    static constexpr const char* kInviteCode = "SCRIPT";
    // The token of a link attempt that meets an account already linked elsewhere.
    static constexpr const char* kConflictToken = "conflict";
    static constexpr std::uint32_t kAccountId = 4242;
    // The local player's id in every scripted lobby, and the other players'.
    static constexpr int kLocalPlayerId = 1;
    static constexpr int kGuardId = 2;
    static constexpr int kPrisonerId = 3;
    static constexpr int kThirdPlayerId = 4;

    struct Options {
        // Generated browser rows instead of the scripted list (negative: the scripted list).
        int browserRows = -1;
    };

    MenuScript() = default;
    explicit MenuScript(Options options) : options_(options) {}

    // The answer to one client message (tag and payload), as nested-message bytes; none when the
    // request is not one of the menus' or gets no answer.
    std::optional<std::vector<std::uint8_t>> Answer(std::uint8_t tag,
                                                    const std::vector<std::uint8_t>& payload);

    // The preferred roles received (tag 17), in order.
    std::vector<std::uint8_t> PreferredRoles() const;

    // The scripted browser answer: lobby games A, B, C, then running D, a full lobby game and a full
    // running one, then rows with custom settings, every map, a language past 23, a name with tags,
    // a 60-character name and a name with a line break.
    static ByteBuilder BrowserMessage();
    // `rows` generated rows with short names, all in one message.
    static ByteBuilder GeneratedBrowserMessage(int rows);
    // The lobby after a join: the local player, a guard and a prisoner; `creator` makes the local
    // player the host, else the prisoner is. Ranked lobbies carry no invite code.
    static ByteBuilder JoinedLobby(bool creator, bool ranked);
    // The host-passing script: a third player joins, the host (the scripted prisoner) leaves and
    // names the local player the new host, whose lobby status becomes "creator, can start".
    static std::vector<ByteBuilder> HostPassingMessages();
    // The official settings the script confirms for a reset (the joined lobby's settings).
    static ByteBuilder OfficialSettings();

private:
    Options options_;
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> preferredRoles_;
};

} // namespace test_support
