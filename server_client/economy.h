#pragma once

#include "core/configuration_assets.h"
#include "core/game_services.h"
#include "core/player_records.h"
#include "core/skins_selection.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_events.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace server_client {

// The requests of the player's persistent cosmetics collection, in the order the economy defines
// them. Every answer comes back as an account message and is applied by EconomyPacketHandlers.
class EconomyBackend {
public:
    virtual ~EconomyBackend() = default;
    virtual void Init() = 0;
    virtual void RequestInventory() = 0;
    // Opens the crate with that instance id.
    virtual void CraftItem(std::uint64_t instanceId) = 0;
    virtual void RequestDailyQuestReward() = 0;
    virtual void RequestCaseDrop() = 0;
    virtual void RequestEarlyAccessReward() = 0;
};

// The economy over the game server: each operation is one account request. Used on every platform,
// so a desktop build owns the same collection as a phone.
class ServerEconomyBackend : public EconomyBackend {
public:
    void Init() override {}
    void RequestInventory() override;
    void CraftItem(std::uint64_t instanceId) override;
    void RequestDailyQuestReward() override;
    void RequestCaseDrop() override;
    void RequestEarlyAccessReward() override;
};

// The windows that show the collection, above this layer. Each registers in core::GameServices
// while it exists; an absent one is simply not told.
class ISkinsInventoryView {
public:
    virtual ~ISkinsInventoryView() = default;
    // The collection changed: rebuild the tiles, keeping the scroll position.
    virtual void OnInventoryChanged() = 0;
};

class ICaseOpeningView {
public:
    virtual ~ICaseOpeningView() = default;
    // The answer to the open request, already applied to the collection without the new-item notice.
    virtual void OnCaseOpenResponse(const std::optional<core::EconomyItemBatch>& result) = 0;
};

class IDropsView {
public:
    virtual ~IDropsView() = default;
    // A case dropped after a match, already applied to the collection with the new-item notice.
    virtual void OnDropReceived(const std::optional<core::EconomyItemBatch>& result) = 0;
};

// The cosmetic definitions and the client's copy of the collection. The server owns the collection;
// this copy only follows its results. Main thread only.
class EconomyInventoryManager {
public:
    static EconomyInventoryManager* Instance() { return instance_; }

    std::vector<core::EconomyInventoryItemData> itemDefsData;

    EconomyInventoryManager() = default;
    ~EconomyInventoryManager();
    EconomyInventoryManager(const EconomyInventoryManager&) = delete;
    EconomyInventoryManager& operator=(const EconomyInventoryManager&) = delete;

    // Becomes the instance and indexes the definitions. A repeated definition id is logged and the
    // first one kept, so one bad row costs only itself. Then starts `backend`, when there is one.
    void Init(EconomyBackend* backend);

    const core::EconomyInventoryItemData* GetItemByDefId(std::uint32_t defId) const;
    std::optional<core::EconomyItem> GetInventoryItem(std::uint64_t instanceId) const;
    const core::EconomyInventoryItemData* GetItemDataByInvId(std::uint64_t instanceId) const;
    const std::vector<core::EconomyItem>& GetOrderedInventory() const { return orderedInventory_; }

    // An owned instance id is replaced where it stands; a new one is appended (with one popup and
    // sound each when `showNewItems`).
    void AddInvItemClientSide(const core::EconomyItem& item, bool showNewItems);
    void RemoveInvItemClientSide(const core::EconomyItem& item);
    void ClearInvItemsClientSide();
    // Quantity 0 removes, anything else adds or replaces; the cosmetics window is rebuilt once. An
    // empty batch does nothing at all.
    void HandleInventoryResult(const core::EconomyItemBatch& items, bool showNewItems);
    // The new-item notice: the green popup and its sound.
    static void OnNewItems();

    // The equipped cosmetics of a selection: each slot naming an owned item carries its definition's
    // index; the others stay unset.
    core::SkinSet GetSkinsData(const core::SkinsSelectionData& selection) const;

private:
    static inline EconomyInventoryManager* instance_ = nullptr;
    std::map<std::uint32_t, core::EconomyInventoryItemData> itemDefsById_;
    std::map<std::uint64_t, core::EconomyItem> inventoryById_;
    std::vector<core::EconomyItem> orderedInventory_;
};

// Applies the server's inventory results to the client's copy and tells the windows. Main thread.
class EconomyPacketHandlers {
public:
    static void OnFullInventory(const core::EconomyItemBatch& items);
    // By reason: an opened crate goes to the case-opening window, a match drop to the drops line,
    // anything else is applied with the new-item notice.
    static void OnInventoryChange(const InventoryChangeRecord& change);
    static void ApplyInventoryChange(const std::optional<core::EconomyItemBatch>& batch, bool showNewItems);
    static void OnCaseOpenResult(const core::EconomyItemBatch& batch);
    static void OnDropResult(const core::EconomyItemBatch& batch);
};

// Starts the economy on the persistent global object (added before the global manager, whose
// start-up calls Init). It owns the backend and the inventory, hands the inventory results to the
// handlers while it lives, and supplies the equipped skins of every join.
class EconomyManager : public engine::Component, public core::IEconomyService, public IEquippedSkinsSource {
public:
    static constexpr std::string_view ItemsAssetName = "Data/SkinsInventoryItems";

    static EconomyManager* Instance() { return instance_.Get(); }
    // The backend every caller uses; none before Init.
    static EconomyBackend* Backend();

    EconomyInventoryManager economyInventoryManager;

    void Awake() override;
    void OnDestroy() override;
    // Makes the server backend, reads the definitions (unless some were set before) and starts the
    // inventory. A second call logs.
    void Init() override;
    core::SkinSet GetEquippedSkins() override;

    // Replaces the backend (tests record the requests through their own).
    void SetBackend(std::unique_ptr<EconomyBackend> backend);

private:
    static inline engine::Handle<EconomyManager> instance_;
    std::unique_ptr<EconomyBackend> backend_;
    bool initialised_ = false;
    std::unique_ptr<core::ScopedGameService<core::IEconomyService>> economyRegistration_;
    std::unique_ptr<core::ScopedGameService<IEquippedSkinsSource>> skinsRegistration_;
};

} // namespace server_client
