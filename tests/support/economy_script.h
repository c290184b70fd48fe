#pragma once

#include "core/configuration_assets.h"
#include "core/player_records.h"
#include "tests/support/byte_builder.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The test game server's side of the cosmetics economy: an inventory per account token for the
// server's run, and one scripted answer to each economy request. It reads the cosmetic definitions
// and the crates' contents the client ships, so every id it sends is a real one. Thread-safe.
class EconomyScript {
public:
    // The scripted inventory every account starts with.
    static constexpr std::uint64_t kCatId = 1001;
    static constexpr std::uint64_t kDogId = 1002;
    // Above 2^53: a double cannot hold it, so it shows whether an id survives exactly.
    static constexpr std::uint64_t kRatId = (std::uint64_t{1} << 53) + 7;
    static constexpr std::uint64_t kBeanieId = 1003;
    static constexpr std::uint64_t kPeakedCapId = 1004;
    static constexpr std::uint64_t kRedTrailId = 1005;
    static constexpr std::uint64_t kGreenBoxId = 1006;
    static constexpr std::uint64_t kBasicCrateId = 1007;
    static constexpr std::uint64_t kEliteCratesId = 1008; // quantity 3
    // The free pet's one instance id, whenever it is given.
    static constexpr std::uint64_t kFreePetId = 7777;
    static constexpr std::uint32_t kFreePetDefId = 104;
    static constexpr std::uint32_t kBasicCrateDefId = 500;
    static constexpr std::uint32_t kDropCrateDefId = 900;
    // The id of the player who announced a drop, as the scripted lobby numbers the local player.
    static constexpr int kDropSenderId = 1;

    struct Answer {
        std::vector<std::uint8_t> messages;
        // Sent to every connection (an announcement to the lobby), else to the sender only.
        bool toEveryone = false;
        std::string what; // for the server's log
    };

    EconomyScript();

    static std::vector<core::EconomyItem> ScriptedInventory();
    // The first message after FullyConnected: the account's whole inventory.
    std::vector<std::uint8_t> OnFullyConnected(const std::string& token);
    // The answer to one client message of the account `token`; none when it is not an economy request.
    std::optional<Answer> Respond(const std::string& token, std::uint8_t tag,
                                  const std::vector<std::uint8_t>& payload);
    std::vector<core::EconomyItem> Inventory(const std::string& token) const;
    // The rewards the crate opens to, in rotation (its contents in order).
    std::vector<std::uint32_t> Contents(std::uint32_t crateDefId) const;

    static ByteBuilder FullInventoryMessage(const std::vector<core::EconomyItem>& items);
    static ByteBuilder InventoryChangeMessage(std::uint8_t reason,
                                              const std::vector<core::EconomyItem>& items);

private:
    std::vector<core::EconomyItem>& InventoryOf(const std::string& token);
    core::EconomyItem AddNew(std::vector<core::EconomyItem>& inventory, std::uint32_t defId);
    std::optional<std::vector<std::uint8_t>> OpenCrate(const std::string& token,
                                                       const std::vector<std::uint8_t>& payload);

    mutable std::mutex mutex_;
    std::map<std::uint32_t, core::EconomyInventoryItemData> definitions_;
    core::SkinCasesDataAsset cases_;
    std::map<std::string, std::vector<core::EconomyItem>> inventories_;
    std::map<std::uint32_t, std::size_t> rotation_;
    std::uint64_t nextInstanceId_ = (std::uint64_t{1} << 53) + 1000;
};

} // namespace test_support
