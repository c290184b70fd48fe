/*
 * Turns one client menu request, given as a tag and its payload, into the bytes of the server's
 * reply. MenuScript::Answer picks the case by tag, the helpers above it decode the payload, and
 * ByteBuilder nests the reply fields inside a tagged message. Browser listings and joins by id
 * read the same fixed table of rows, so what a row shows decides how joining it ends. Replies
 * depend only on the request and the options; the one thing remembered between calls is the list
 * of preferred roles, which a mutex guards.
 */
#include "tests/support/menu_script.h"

#include "tests/support/test_game_server.h"

#include <array>

namespace test_support {
namespace {

// Client tags the menus send.
constexpr std::uint8_t kGameBrowserData = 1;
constexpr std::uint8_t kJoinGameWithId = 3;
constexpr std::uint8_t kJoinGameWithCode = 4;
constexpr std::uint8_t kJoinRanked = 6;
constexpr std::uint8_t kAccountRequest = 7;
constexpr std::uint8_t kGameSettingsChange = 13;
constexpr std::uint8_t kKickPlayer = 16;
constexpr std::uint8_t kPreferredRole = 17;
// Server tags the script sends.
constexpr std::uint8_t kError = 0;
constexpr std::uint8_t kBrowser = 2;
constexpr std::uint8_t kAccount = 4;
constexpr std::uint8_t kJoinedGame = 5;
constexpr std::uint8_t kPlayerJoined = 6;
constexpr std::uint8_t kPlayerLeft = 7;
constexpr std::uint8_t kLobbyStatusChange = 9;
constexpr std::uint8_t kGameSettingsConfirmed = 15;
// Account sub-tags.
constexpr std::uint8_t kLinkAccount = 0;
constexpr std::uint8_t kLoginWithLink = 1;
// From here the sub-tags are the server's. Their values overlap the client's two above, and so do
// some message tags (4 is a join by code from the client but an account message from the server),
// so the direction decides the meaning.
constexpr std::uint8_t kTokenUpdate = 0;
constexpr std::uint8_t kAccountInfo = 1;
constexpr std::uint8_t kLinkConflict = 2;
// Error codes.
constexpr std::int32_t kGameNotFound = 1;
constexpr std::int32_t kGameFull = 2;
constexpr std::int32_t kGameStarted = 3;
// The binary date form's UTC kind bit and two creation dates (2024-01-01 and 2025-06-01).
constexpr std::int64_t kUtc = std::int64_t{1} << 62;
// Both values lie far below bit 62, so OR-ing kUtc in sets the kind without disturbing the count.
constexpr std::int64_t kCurrentCreation = 638396640000000000;
constexpr std::int64_t kOtherCreation = 638842176000000000;

struct Row {
    std::int32_t id;
    std::string name;
    bool inGame;
    std::uint8_t count;
    std::uint8_t max;
    std::uint8_t language;
    std::uint8_t map;
    bool official;
};

// Writes the fields in the order the browser message carries them. Scripted and generated rows
// both pass through here, so a layout change reaches both.
void WriteRow(ByteBuilder& out, const Row& row) {
    out.Packed(row.id)
        .Str(row.name)
        .Bool(row.inGame)
        .U8(row.count)
        .U8(row.max)
        .U8(row.language)
        .U8(row.map)
        .Bool(row.official);
}

// Built once on first use and then shared by reference. Only ids 101 to 103 can be joined by id:
// each later row is either running or full.
const std::vector<Row>& ScriptedRows() {
    static const std::vector<Row> rows = {
        {MenuScript::kLobbyA, "Game A", false, 3, 8, 1, 1, true},
        {MenuScript::kLobbyB, "Game B", false, 2, 8, 2, 2, true},
        {MenuScript::kLobbyC, "Game C", false, 1, 8, 3, 3, true},
        {MenuScript::kRunningD, "Game D", true, 5, 8, 0, 1, true},
        {MenuScript::kFullLobby, "Full lobby", false, 8, 8, 1, 2, true},
        {MenuScript::kFullRunning, "Full running", true, 8, 8, 1, 3, true},
        {107, "Custom rules", true, 4, 10, 4, 1, false},
        {108, "Second map", true, 2, 6, 23, 2, true},
        {109, "Third map", true, 2, 6, 5, 3, false},
        {110, "Future language", true, 1, 8, 30, 1, true},
        {111, "<color=red>Tagged</color> <b>name</b>", true, 1, 8, 1, 1, true},
        {112, std::string(60, 'W'), true, 1, 8, 1, 2, true},
        {113, "Line\nbreak", true, 1, 8, 1, 3, true},
    };
    return rows;
}

std::optional<Row> FindRow(std::int32_t id) {
    for (const auto& row : ScriptedRows()) {
        if (row.id == id) {
            return row;
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ErrorMessage(std::int32_t code) {
    return ByteBuilder().Message(kError, ByteBuilder().I32(code)).Bytes();
}

// Returns the builder rather than bytes so that a login can append this message to another one in
// the same answer.
ByteBuilder AccountInfo(bool linked) {
    return ByteBuilder().Message(kAccount,
                                 ByteBuilder().U8(kAccountInfo).U32(MenuScript::kAccountId).Bool(linked));
}

// Reads a length-prefixed string (7-bit packed length) at `at`; false when it does not fit.
bool ReadString(const std::vector<std::uint8_t>& bytes, std::size_t& at, std::string& out) {
    std::uint32_t length = 0;
    int shift = 0;
    while (true) {
        // Five length bytes at most (shifts 0 to 28); a sixth is refused before it could shift
        // past 32 bits. For example, 0x80 0x01 gives 0 + (1 << 7) = 128.
        if (at >= bytes.size() || shift > 28) {
            return false;
        }
        const std::uint8_t b = bytes[at++];
        length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
        shift += 7;
        if ((b & 0x80) == 0) {
            break;
        }
    }
    // The length comes from the client, so it is checked against the bytes left before copying. On
    // failure `out` is untouched, but `at` has already moved past the length.
    if (at + length > bytes.size()) {
        return false;
    }
    out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
               bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    return true;
}

// Little-endian. A payload under four bytes reads as -1, an id no scripted row has, so a join by
// id then answers "game not found". The top byte is widened to unsigned first because shifting it
// as an int could reach the sign bit.
std::int32_t ReadI32(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 4) {
        return -1;
    }
    return static_cast<std::int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                     (static_cast<std::uint32_t>(bytes[3]) << 24));
}

std::optional<std::vector<std::uint8_t>> AccountAnswer(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < 2) {
        return std::nullopt;
    }
    const std::uint8_t subTag = payload[0];
    std::size_t at = 2; // sub-tag, platform
    std::string token;
    if (subTag == kLinkAccount) {
        // A link request carries one extra byte between the platform and the token. If it is
        // absent, the flag reads false and ReadString then fails at index 3, so there is no
        // answer.
        const bool keepCurrent = payload.size() > 2 && payload[2] != 0;
        at = 3;
        if (!ReadString(payload, at, token)) {
            return std::nullopt;
        }
        // The conflict lasts until the client chooses: "conflict" with a zero byte gets the two
        // creation dates, and the same token with a nonzero byte gets the linked account.
        if (token == MenuScript::kConflictToken && !keepCurrent) {
            return ByteBuilder()
                .Message(kAccount, ByteBuilder()
                                       .U8(kLinkConflict)
                                       .U8(0)
                                       .I64(kCurrentCreation | kUtc)
                                       .I64(kOtherCreation | kUtc))
                .Bytes();
        }
        return AccountInfo(true).Bytes();
    }
    if (subTag == kLoginWithLink) {
        if (!ReadString(payload, at, token)) {
            return std::nullopt;
        }
        // Two messages in one answer, the new token first and the account info after it. A login
        // with "abc" yields the token "linked-token-abc".
        return ByteBuilder()
            .Message(kAccount, ByteBuilder().U8(kTokenUpdate).Str("linked-token-" + token))
            .Raw(AccountInfo(true))
            .Bytes();
    }
    return std::nullopt;
}

} // namespace

ByteBuilder MenuScript::BrowserMessage() {
    ByteBuilder rows;
    for (const auto& row : ScriptedRows()) {
        WriteRow(rows, row);
    }
    return ByteBuilder().Message(kBrowser, rows);
}

ByteBuilder MenuScript::GeneratedBrowserMessage(int count) {
    ByteBuilder rows;
    for (int i = 0; i < count; ++i) {
        // Wraps at 256, which affects only the fields derived from n; id and name use i and stay
        // distinct. Row 9 is id 1009, "G9", running, 2 of 8 players, language 9, map 1, custom
        // settings.
        const auto n = static_cast<std::uint8_t>(i);
        WriteRow(rows,
                 Row{1000 + i, "G" + std::to_string(i), i % 3 == 0, static_cast<std::uint8_t>(1 + n % 8), 8,
                     static_cast<std::uint8_t>(n % 24), static_cast<std::uint8_t>(1 + n % 3), i % 2 == 0});
    }
    return ByteBuilder().Message(kBrowser, rows);
}

ByteBuilder MenuScript::JoinedLobby(bool creator, bool ranked) {
    if (!ranked) {
        return TestGameServer::JoinedGameMessage(kLocalPlayerId, creator, kInviteCode);
    }
    ByteBuilder payload;
    payload.Packed(kLocalPlayerId)
        .NoSkins()
        .Packed(8)
        .Bool(false)
        .Bool(true)
        .U8(1)
        .Bool(true)
        .Settings()
        .U8(0);
    // The two other players follow the settings; the local player appears only as the id that
    // opens the payload.
    payload.Packed(kGuardId)
        .Str("Ranked Guard")
        .Movement(1, 0, 2, 90, 0, 0, false)
        .NoSkins()
        .Bool(false)
        .Bool(false);
    payload.Packed(kPrisonerId)
        .Str("Ranked Prisoner")
        .Movement(-1, 0, 4, 180, 0, 0, false)
        .NoSkins()
        .Bool(false)
        .Bool(false);
    return ByteBuilder().Message(kJoinedGame, payload);
}

std::vector<ByteBuilder> MenuScript::HostPassingMessages() {
    std::vector<ByteBuilder> out;
    // A PlayerJoined entry differs from the ranked lobby's player entries: skins come before the
    // movement, and one flag follows instead of two.
    out.push_back(ByteBuilder().Message(kPlayerJoined, ByteBuilder()
                                                           .Packed(kThirdPlayerId)
                                                           .Str("Scripted Third")
                                                           .NoSkins()
                                                           .Movement(0, 0, 6, 0, 0, 0, false)
                                                           .Bool(false)));
    // The trailing id names the new host. The answer to a kick uses the same message but ends
    // after the flag.
    out.push_back(ByteBuilder().Message(kPlayerLeft,
                                        ByteBuilder().Packed(kPrisonerId).Bool(true).Packed(kLocalPlayerId)));
    out.push_back(ByteBuilder().Message(kLobbyStatusChange, ByteBuilder().Packed(kLocalPlayerId).U8(2)));
    return out;
}

ByteBuilder MenuScript::OfficialSettings() {
    return ByteBuilder().Settings();
}

std::optional<std::vector<std::uint8_t>> MenuScript::Answer(std::uint8_t tag,
                                                            const std::vector<std::uint8_t>& payload) {
    switch (tag) {
    case kGameBrowserData:
        // Zero is a valid count and gives an empty list; only a negative value selects the
        // scripted rows.
        return options_.browserRows >= 0 ? GeneratedBrowserMessage(options_.browserRows).Bytes()
                                         : BrowserMessage().Bytes();
    case kJoinGameWithId: {
        // The lookup covers the scripted rows alone, so ids from a generated list (1000 and up)
        // answer "game not found".
        const auto row = FindRow(ReadI32(payload));
        if (!row) {
            return ErrorMessage(kGameNotFound);
        }
        // Tested before the player count, so game 106, both running and full, answers "game
        // started", while 105 answers "game full".
        if (row->inGame) {
            return ErrorMessage(kGameStarted);
        }
        if (row->count >= row->max) {
            return ErrorMessage(kGameFull);
        }
        return JoinedLobby(false, false).Bytes();
    }
    case kJoinGameWithCode: {
        std::size_t at = 0;
        std::string code;
        if (!ReadString(payload, at, code) || code != kInviteCode) {
            return ErrorMessage(kGameNotFound);
        }
        return JoinedLobby(false, false).Bytes();
    }
    case kJoinRanked:
        return JoinedLobby(false, true).Bytes();
    case kGameSettingsChange: {
        // The flag byte must exist: it is read next, and the custom branch copies from the byte
        // after it.
        if (payload.empty()) {
            return std::nullopt;
        }
        const bool official = payload[0] != 0;
        ByteBuilder confirmed;
        confirmed.Bool(official);
        // An official request gets the script's own settings whatever else it carried. A custom
        // one gets its bytes back unparsed, so the confirmation matches exactly what the client
        // sent.
        if (official) {
            confirmed.Raw(OfficialSettings());
        } else {
            confirmed.Raw(std::vector<std::uint8_t>(payload.begin() + 1, payload.end()));
        }
        return ByteBuilder().Message(kGameSettingsConfirmed, confirmed).Bytes();
    }
    case kKickPlayer:
        // The id arrives as four fixed bytes and goes back packed. It is not compared with the
        // lobby's players.
        return ByteBuilder().Message(kPlayerLeft, ByteBuilder().Packed(ReadI32(payload)).Bool(true)).Bytes();
    case kPreferredRole: {
        // The lock is taken only in this case because the other cases change no member. The role
        // is recorded without a reply, and an empty payload records nothing.
        std::lock_guard lock(mutex_);
        if (!payload.empty()) {
            preferredRoles_.push_back(payload[0]);
        }
        return std::nullopt;
    }
    case kAccountRequest:
        return AccountAnswer(payload);
    default:
        return std::nullopt;
    }
}

std::vector<std::uint8_t> MenuScript::PreferredRoles() const {
    // Returns a copy made under the lock, so a test can walk it while Answer adds more roles on
    // another thread.
    std::lock_guard lock(mutex_);
    return preferredRoles_;
}

} // namespace test_support
