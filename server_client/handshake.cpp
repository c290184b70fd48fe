#include "server_client/handshake.h"

#include "engine/preferences.h"

#include <charconv>
#include <mutex>
#include <stdexcept>

namespace server_client {
namespace {

std::mutex versionMutex;
std::string versionText = "1.0.0.0";

} // namespace

HandshakeData HandshakeBuilder::BuildHandshake(const std::string& serverKey) {
    HandshakeData data;
    data.versionBytes = GetVersionBytes();
    if (auto token = AccountTokenStore::LoadAccountTokenFor(serverKey)) {
        data.connectionType = HandshakeConnectionType::ExistingUser;
        data.payload = std::move(*token);
    } else {
        data.connectionType = HandshakeConnectionType::NewUser;
    }
    return data;
}

std::array<std::uint8_t, 4> HandshakeBuilder::VersionToBytes(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (start > text.size()) {
            throw std::invalid_argument("The version text needs four parts: " + std::string(text));
        }
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 255) {
            throw std::invalid_argument("Bad version part '" + std::string(part) + "' in " +
                                        std::string(text));
        }
        bytes[i] = static_cast<std::uint8_t>(value);
        start = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
    }
    return bytes;
}

std::array<std::uint8_t, 4> HandshakeBuilder::GetVersionBytes() {
    return VersionToBytes(ApplicationVersion());
}

std::string HandshakeBuilder::ApplicationVersion() {
    std::lock_guard lock(versionMutex);
    return versionText;
}

void HandshakeBuilder::SetApplicationVersion(std::string text) {
    std::lock_guard lock(versionMutex);
    versionText = std::move(text);
}

std::optional<std::string> AccountTokenStore::LoadAccountToken() {
    if (!engine::Preferences::HasKey(TokenKey)) {
        return std::nullopt;
    }
    return engine::Preferences::GetString(TokenKey);
}

void AccountTokenStore::SaveAccountToken(const std::string& token, const std::string& issuerKey) {
    engine::Preferences::SetString(TokenKey, token);
    engine::Preferences::SetString(IssuerKey, issuerKey);
}

std::optional<std::string> AccountTokenStore::LoadAccountTokenFor(const std::string& serverKey) {
    auto token = LoadAccountToken();
    if (!token || engine::Preferences::GetString(IssuerKey) != serverKey) {
        return std::nullopt;
    }
    return token;
}

} // namespace server_client
