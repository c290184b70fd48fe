/*
 * Keeps the client's copy of the player's cosmetics and turns a saved skin selection into the
 * skins sent with a join. EconomyManager registers its services in Awake; its Init then loads the
 * definitions, starts the inventory and installs the callbacks for server results. Requests leave
 * through the backend as account messages, and their answers return separately through those
 * callbacks to EconomyPacketHandlers, which updates the inventory first and tells the windows
 * afterwards. An item leads to its appearance in two steps: instance id to definition id, then
 * definition id to definition.
 */
#include "server_client/economy.h"

#include "core/audio_manager.h"
#include "core/data_asset_json.h"
#include "core/global_manager.h"
#include "core/local_save_storage.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "server_client/account_traffic.h"
#include "server_client/server_event_applier.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

namespace server_client {

namespace {

constexpr const char* kNewItemKey = "Popup.Skins.NewItem";

void TellSkinsInventory() {
    if (auto* view = core::GameServices<ISkinsInventoryView>::Get()) {
        view->OnInventoryChanged();
    }
}

} // namespace

// --- ServerEconomyBackend ---------------------------------------------------------------------

void ServerEconomyBackend::RequestInventory() {
    AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestInventory);
}

void ServerEconomyBackend::CraftItem(std::uint64_t instanceId) {
    AccountRequestsSender::CraftItem(instanceId);
}

void ServerEconomyBackend::RequestDailyQuestReward() {
    AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestDailyQuestReward);
}

void ServerEconomyBackend::RequestCaseDrop() {
    AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestCaseDrop);
}

void ServerEconomyBackend::RequestEarlyAccessReward() {
    AccountRequestsSender::SendAccountRequest(ClientAccountPacketTag::RequestEarlyAccessChicken);
}

// --- EconomyInventoryManager ------------------------------------------------------------------

EconomyInventoryManager::~EconomyInventoryManager() {
    // Another manager may have become the instance since; its pointer must then stay.
    if (instance_ == this) {
        instance_ = nullptr;
    }
}

void EconomyInventoryManager::Init(EconomyBackend* backend) {
    instance_ = this;
    // Makes a repeated Init index the current definitions alone, without leftovers from an earlier
    // run.
    itemDefsById_.clear();
    for (const auto& definition : itemDefsData) {
        // try_emplace leaves an existing entry untouched and reports false. Ids 5, 7, 5 give two
        // entries and one log line.
        if (!itemDefsById_.try_emplace(definition.defId, definition).second) {
            engine::Log::Error(
                fmt::format("Duplicate item definition {0}: the first one is kept", definition.defId));
        }
    }
    // Started last, when the instance and the index are already in place.
    if (backend != nullptr) {
        backend->Init();
    }
}

// The pointer refers into the index and is valid until the next Init clears it; callers must not
// keep it beyond that.
const core::EconomyInventoryItemData* EconomyInventoryManager::GetItemByDefId(std::uint32_t defId) const {
    const auto it = itemDefsById_.find(defId);
    return it == itemDefsById_.end() ? nullptr : &it->second;
}

// Returns a copy, so the result stays usable after the item is replaced or removed.
std::optional<core::EconomyItem> EconomyInventoryManager::GetInventoryItem(std::uint64_t instanceId) const {
    const auto it = inventoryById_.find(instanceId);
    if (it == inventoryById_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Null has two meanings here: the instance id is not owned, or its definition id is unknown.
const core::EconomyInventoryItemData*
EconomyInventoryManager::GetItemDataByInvId(std::uint64_t instanceId) const {
    const auto item = GetInventoryItem(instanceId);
    return item ? GetItemByDefId(item->defId) : nullptr;
}

// Keeps the id map and the ordered list in step; every change to one must be made to the other.
// With item 9 owned at quantity 1, receiving item 9 at quantity 3 overwrites both copies and
// leaves the list length as it was.
void EconomyInventoryManager::AddInvItemClientSide(const core::EconomyItem& item, bool showNewItems) {
    if (auto it = inventoryById_.find(item.id); it != inventoryById_.end()) {
        it->second = item;
        const auto ordered =
            std::find_if(orderedInventory_.begin(), orderedInventory_.end(),
                         [&](const core::EconomyItem& owned) { return owned.id == item.id; });
        if (ordered != orderedInventory_.end()) {
            *ordered = item;
        }
        // Leaving here also skips the notice, so a changed quantity does not announce a new item
        // even when `showNewItems` is set.
        return;
    }
    if (showNewItems) {
        OnNewItems();
    }
    inventoryById_.emplace(item.id, item);
    orderedInventory_.push_back(item);
}

// Only the id of `item` matters. An id that is not owned changes nothing, and the remaining items
// keep their order.
void EconomyInventoryManager::RemoveInvItemClientSide(const core::EconomyItem& item) {
    inventoryById_.erase(item.id);
    const auto ordered = std::find_if(orderedInventory_.begin(), orderedInventory_.end(),
                                      [&](const core::EconomyItem& owned) { return owned.id == item.id; });
    if (ordered != orderedInventory_.end()) {
        orderedInventory_.erase(ordered);
    }
}

void EconomyInventoryManager::ClearInvItemsClientSide() {
    inventoryById_.clear();
    orderedInventory_.clear();
}

void EconomyInventoryManager::HandleInventoryResult(const core::EconomyItemBatch& items, bool showNewItems) {
    if (items.empty()) {
        return;
    }
    // Applied in batch order, so the last entry for an id decides: item 4 with quantity 2 followed
    // by item 4 with quantity 0 ends up absent.
    for (const auto& item : items) {
        if (item.quantity > 0) {
            AddInvItemClientSide(item, showNewItems);
        } else {
            RemoveInvItemClientSide(item);
        }
    }
    TellSkinsInventory();
}

void EconomyInventoryManager::OnNewItems() {
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation(kNewItemKey),
                                   engine::Color::green());
    if (auto* effects = core::AudioEffectsManager::Instance()) {
        effects->PlaySound(core::SoundEffect::NewSkins, core::AudioLayer::UI);
    }
}

// Resolves each chosen instance to its definition's index, the value a SkinSet carries. A Pet slot
// naming instance 12, whose definition 3 has index 1, gives pet = 1.
core::SkinSet EconomyInventoryManager::GetSkinsData(const core::SkinsSelectionData& selection) const {
    core::SkinSet set = core::SkinSet::None();
    for (const auto& [slot, instanceId] : selection.selectedSkins) {
        const auto* definition = GetItemDataByInvId(instanceId);
        if (definition == nullptr) {
            continue; // not owned (any more), or an item without a definition: nothing worn there
        }
        switch (slot) {
        case core::SkinSlot::Pet:
            set.pet = definition->index;
            break;
        case core::SkinSlot::PrisonerHat:
            set.prisonerHat = definition->index;
            break;
        case core::SkinSlot::GuardHat:
            set.guardHat = definition->index;
            break;
        case core::SkinSlot::RunningTrailColor:
            set.runningTrailColor = definition->index;
            break;
        case core::SkinSlot::StorageBoxColor:
            set.storageBoxColor = definition->index;
            break;
        // An unhandled slot is logged and skipped; the other slots are still filled in. A new skin
        // slot needs a case here.
        default:
            engine::Log::Error("missing skin type");
            break;
        }
    }
    return set;
}

// --- EconomyPacketHandlers --------------------------------------------------------------------

void EconomyPacketHandlers::OnFullInventory(const core::EconomyItemBatch& items) {
    engine::Log::Info(fmt::format("inv updated with {0} items.", items.size()));
    auto* inventory = EconomyInventoryManager::Instance();
    if (inventory == nullptr) {
        engine::Log::Error("An inventory arrived before the economy started; it is not kept");
        return;
    }
    // The message is the complete collection, so clearing first removes items it no longer lists.
    // An empty one leaves the collection empty and still refreshes the window, unlike an empty
    // change batch.
    inventory->ClearInvItemsClientSide();
    for (const auto& item : items) {
        // No notice, since these items are the existing collection and each would raise its own
        // popup.
        inventory->AddInvItemClientSide(item, false);
    }
    TellSkinsInventory();
}

// The reason arrives as a number. Each known value returns from inside the switch, so reaching the
// end means an unknown one, which is logged and its batch not applied.
void EconomyPacketHandlers::OnInventoryChange(const InventoryChangeRecord& change) {
    switch (static_cast<EconomyInventoryChangeReason>(change.reason)) {
    case EconomyInventoryChangeReason::CraftResult:
        OnCaseOpenResult(change.batch);
        return;
    case EconomyInventoryChangeReason::GameEndDrop:
        OnDropResult(change.batch);
        return;
    case EconomyInventoryChangeReason::None:
        ApplyInventoryChange(change.batch, true);
        return;
    }
    engine::Log::Error("missing EconomyInventoryChangeReason");
}

// The common step behind all three reasons. No batch means nothing to do, while a batch without an
// inventory instance is logged and lost.
void EconomyPacketHandlers::ApplyInventoryChange(const std::optional<core::EconomyItemBatch>& batch,
                                                 bool showNewItems) {
    if (!batch) {
        return;
    }
    if (auto* inventory = EconomyInventoryManager::Instance()) {
        inventory->HandleInventoryResult(*batch, showNewItems);
    } else {
        engine::Log::Error("An inventory change arrived before the economy started; it is not kept");
    }
}

// The collection is updated before the window is told, so the window can already look up the new
// items. An empty batch changes no items but is still passed on as the answer.
void EconomyPacketHandlers::OnCaseOpenResult(const core::EconomyItemBatch& batch) {
    ApplyInventoryChange(batch, false);
    if (auto* view = core::GameServices<ICaseOpeningView>::Get()) {
        view->OnCaseOpenResponse(batch);
    }
}

void EconomyPacketHandlers::OnDropResult(const core::EconomyItemBatch& batch) {
    ApplyInventoryChange(batch, true);
    // The drop is already in the collection at this point, whether or not a view is there to show
    // it.
    if (auto* view = core::GameServices<IDropsView>::Get()) {
        view->OnDropReceived(batch);
    }
}

// --- EconomyManager ---------------------------------------------------------------------------

EconomyBackend* EconomyManager::Backend() {
    auto* manager = Instance();
    // Borrowed pointer: the manager keeps ownership, and SetBackend destroys the backend it
    // replaces.
    return manager != nullptr ? manager->backend_.get() : nullptr;
}

void EconomyManager::Awake() {
    // Registered now, before the global manager's start-up looks for the economy.
    engine::Handle<EconomyManager> self(this);
    // Captures the handle and not `this`, so the check itself does not have to go through the
    // component.
    auto alive = [self] { return static_cast<bool>(self); };
    economyRegistration_ = std::make_unique<core::ScopedGameService<core::IEconomyService>>(this, alive);
    skinsRegistration_ = std::make_unique<core::ScopedGameService<IEquippedSkinsSource>>(this, alive);
}

void EconomyManager::OnDestroy() {
    skinsRegistration_.reset();
    economyRegistration_.reset();
    // A manager that never became the instance must not remove the callbacks another one
    // installed.
    if (instance_.Get() == this) {
        instance_.Reset();
        auto& targets = ServerEventApplier::Targets();
        targets.onFullInventory = nullptr;
        targets.onInventoryChange = nullptr;
    }
}

void EconomyManager::Init() {
    if (initialised_) {
        engine::Log::Error("EconomyManager is already initialised");
        return;
    }
    initialised_ = true;
    instance_ = engine::Handle<EconomyManager>(this);
    // A backend given through SetBackend beforehand is kept.
    if (!backend_) {
        backend_ = std::make_unique<ServerEconomyBackend>();
    }
    // If the asset is missing or cannot be parsed the list stays empty and start-up goes on. Items
    // are still tracked then, but they have no definition and so no skin.
    if (economyInventoryManager.itemDefsData.empty()) {
        if (const auto text = core::DataAssetJson::LoadText(ItemsAssetName)) {
            try {
                economyInventoryManager.itemDefsData = core::SkinsInventoryItemsAsset::FromJson(*text).items;
            } catch (const std::exception& e) {
                core::DataAssetJson::LogFailure(ItemsAssetName, e.what());
            }
        }
    }
    // Has to follow the loading, because the definitions are copied into the index here; later
    // edits to the list are not seen by lookups.
    economyInventoryManager.Init(backend_.get());
    auto& targets = ServerEventApplier::Targets();
    // The callbacks capture nothing and find the inventory through its instance when they run.
    targets.onFullInventory = [](const core::EconomyItemBatch& items) {
        EconomyPacketHandlers::OnFullInventory(items);
    };
    targets.onInventoryChange = [](const InventoryChangeRecord& change) {
        EconomyPacketHandlers::OnInventoryChange(change);
    };
}

// Reads the saved selection on every call, so a new choice is used by the next join without any
// notification.
core::SkinSet EconomyManager::GetEquippedSkins() {
    return economyInventoryManager.GetSkinsData(core::LocalSaveStorage::LoadSkinsSelection());
}

// Call it before Init to have the backend started with the inventory; a later swap only changes
// what Backend() returns.
void EconomyManager::SetBackend(std::unique_ptr<EconomyBackend> backend) {
    backend_ = std::move(backend);
}

} // namespace server_client
