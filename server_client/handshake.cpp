/*
 * Assembles the record a client opens a connection with. The version is parsed first, so a
 * malformed version text throws before any token is looked up. A token found for the server key
 * then selects the existing-user form; without one the payload keeps its empty default.
 */
#include "server_client/handshake.h"

#include "core/local_save_storage.h"

#include <charconv>
#include <stdexcept>

namespace server_client {

HandshakeData HandshakeBuilder::BuildHandshake(const std::string& serverKey) {
    HandshakeData data;
    data.versionBytes = GetVersionBytes();
    if (auto token = core::LocalSaveStorage::LoadAccountTokenFor(serverKey)) {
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
        // Parsing stops at the first non-digit, so the end check is what refuses a part such as
        // "1a"; a minus sign fails too because the target is unsigned.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value > 255) {
            throw std::invalid_argument("Bad version part '" + std::string(part) + "' in " +
                                        std::string(text));
        }
        bytes[i] = static_cast<std::uint8_t>(value);
        // One past the end means no part is left: "1.2.3" has size 5, so start becomes 6 and the
        // fourth pass throws.
        start = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
    }
    return bytes;
}

std::array<std::uint8_t, 4> HandshakeBuilder::GetVersionBytes() {
    return VersionToBytes(core::ApplicationVersion::Get());
}

} // namespace server_client
