#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server_client {

enum class HandshakeConnectionType : std::uint8_t { Steam = 0, NewUser = 1, ExistingUser = 2 };

// A desktop-platform identity; the codec carries it, the client's builder never makes one.
struct SteamHandshakePayload {
    std::uint64_t platformUserId = 0;
    std::vector<std::uint8_t> ticket;
    friend bool operator==(const SteamHandshakePayload&, const SteamHandshakePayload&) = default;
};

// The hello payload that opens every connection: the client's version and who the player is.
// `payload` is empty for NewUser, the account token for ExistingUser, the platform identity for Steam.
struct HandshakeData {
    std::array<std::uint8_t, 4> versionBytes{};
    HandshakeConnectionType connectionType = HandshakeConnectionType::NewUser;
    std::variant<std::monostate, std::string, SteamHandshakePayload> payload;
    friend bool operator==(const HandshakeData&, const HandshakeData&) = default;
};

// Builds the handshake of the next connect from the application version and the stored account
// token. The token goes only to the server that issued it; any other server sees a new user.
class HandshakeBuilder {
public:
    // `serverKey` names the server being connected to (LocalSaveStorage::LoadAccountTokenFor).
    static HandshakeData BuildHandshake(const std::string& serverKey);
    // The first four dot-separated parts as decimal bytes; parts after the fourth are ignored.
    // Raises std::invalid_argument for fewer than four parts or a part that is not 0..255.
    static std::array<std::uint8_t, 4> VersionToBytes(std::string_view versionText);
    // The bytes of core's application version.
    static std::array<std::uint8_t, 4> GetVersionBytes();
};

} // namespace server_client
