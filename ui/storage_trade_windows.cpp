/*
 * Moves items between the local inventory bar, a storage box and a two-player trade, and shows
 * incoming trade requests. Storage gestures just send a request naming a section and slot on each
 * side, and the widgets are filled when the server opens or refreshes the box. A trade move
 * instead edits the local inventory and the offer at once, sends the whole offer and clears both
 * accepted marks. Server events arrive through callback targets that the first instance of a
 * window installs and clears again when destroyed. The builders at the end create the panels
 * hidden and hand them to the HUD.
 */
#include "ui/storage_trade_windows.h"

#include "core/audio_manager.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/safe_string_format.h"
#include "core/text_localizer.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/tween/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rich_text.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "match/remote_players_registry.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "ui/inventory_windows.h"
#include "ui/menu_widgets.h"

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;
using server_client::ClientRequestsSender;

namespace {

// Opens a colour tag without closing it, so a text that adds this mark must append "</color>"
// itself, as both accepted-state setters do; otherwise the colour would run on.
constexpr const char* kAcceptedMark = "<color=#7DFF7A>";

std::string Translated(std::string_view key) {
    return core::TranslationManager::GetTranslation(key);
}

// Can be null, so both users test it before showing or closing a popup.
core::IGuidePopupsService* GuidePopups() {
    return core::GameServices<core::IGuidePopupsService>::Get();
}

void ShowInventoryFull() {
    if (auto* global = core::GlobalManager::Instance()) {
        global->ShowNetworkedNotification(core::NetworkedNotification::InventoryFull);
    }
}

// The name of another player in the game, for a text of this window; none (logged) for a stranger.
std::optional<std::string> PlayerName(int playerId) {
    const match::RemotePlayer* player = match::RemotePlayersRegistry::GetPlayer(playerId, false);
    // A registered player whose info is not set counts as a stranger too. Callers get no name and
    // then leave their window closed.
    if (player == nullptr || !player->info) {
        engine::Log::Error(fmt::format("A trade names the player {}, who is not in the game", playerId));
        return std::nullopt;
    }
    return player->info->name;
}

void SetText(const Handle<engine::Text>& text, const std::string& value) {
    if (text) {
        text->text = value;
    }
}

// Needed after a trade move, because SwitchSlots writes to localInventory directly. Without a bar
// in the scene it does nothing.
void RefreshInventoryBar() {
    if (auto* bar = InventoryUI::Instance()) {
        bar->UpdateUI();
    }
}

} // namespace

// --- StorageSlot ---------------------------------------------------------------------------------

void StorageSlot::OnDrop(engine::PointerEventData& data) {
    ItemSlotContentUI* content = DraggedItem(data);
    if (content == nullptr) {
        return;
    }
    // Ended before the source is examined, so the drag is also over on the path below that just
    // logs an error.
    content->EndDragIfNeeded();
    StorageUI* storage = StorageUI::Instance();
    GameObject* home = content->HomeSlot();
    const InventoryUI* bar = InventoryUI::Instance();
    const InventorySlot* fromInventory = bar != nullptr ? bar->SlotOf(home) : nullptr;
    const StorageSlot* fromStorage = home != nullptr ? home->GetComponent<StorageSlot>() : nullptr;
    // The item must come from the inventory bar or from a storage slot. Content from elsewhere,
    // such as a trade slot, is logged and keeps its item.
    if (storage == nullptr || (fromInventory == nullptr && fromStorage == nullptr)) {
        engine::Log::Error("Wasn't able to handle this drop");
        return;
    }
    if (fromInventory != nullptr) {
        storage->MoveToSlotFromInventory(this, fromInventory->slotNumber);
    } else {
        storage->MoveToSlotFromOtherSlot(fromStorage, this);
    }
    // The server's refresh of the box fills them again.
    content->SetItem(std::nullopt);
    if (itemSlotUI) {
        itemSlotUI->SetItem(std::nullopt);
    }
}

void StorageSlot::OnDoubleClick() {
    // A slot without an item has nothing to move.
    if (StorageUI* storage = StorageUI::Instance();
        storage != nullptr && itemSlotUI && !itemSlotUI->IsEmpty()) {
        // NoSlot leaves the choice of the bar slot to MoveToInventory, which takes the first empty
        // one or reports a full inventory.
        storage->MoveToInventory(this, core::ItemCollection::NoSlot);
    }
}

// --- StorageUI -----------------------------------------------------------------------------------

void StorageUI::OnGameStart() {
    // The first instance wins. A second one returns before it numbers its slots or replaces the
    // server callback.
    if (instance_ && instance_.Get() != this) {
        engine::Log::Error("There are 2 Instances of this");
        return;
    }
    instance_ = Handle<StorageUI>(this);
    // Both sections count from 0, so a slot number alone is ambiguous: number 1 is the second slot
    // of either section. Requests therefore carry the section together with the number, and both
    // must be set here before a slot is used.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]) {
            slots[i]->slotNumber = static_cast<std::uint8_t>(i);
            slots[i]->section = StorageSection::Slots;
        }
    }
    for (std::size_t i = 0; i < hiddenSlots.size(); ++i) {
        if (hiddenSlots[i]) {
            hiddenSlots[i]->slotNumber = static_cast<std::uint8_t>(i);
            hiddenSlots[i]->section = StorageSection::HiddenSlots;
        }
    }
    // The same event opens the box and refreshes it after a move. The callback captures nothing
    // and looks up the static handle on each call, so it holds no pointer to a destroyed window.
    server_client::ServerEventApplier::Targets().openStorageWindow =
        [](const server_client::OpenStorageRecord& r) {
            if (instance_) {
                instance_->OpenWindow(r.storageId, r.items, r.hiddenItems);
            }
        };
}

void StorageUI::OnDestroy() {
    // A rejected second instance is not the registered one, so destroying it leaves the live
    // window's callback in place.
    if (instance_.Get() == this) {
        instance_.Reset();
        server_client::ServerEventApplier::Targets().openStorageWindow = nullptr;
    }
    UIWindow::OnDestroy();
}

void StorageUI::OpenWindow(int storageId, const core::ItemCollection& items,
                           const core::ItemCollection& hidden) {
    // Tested before the base class opens the window. A refresh of a box that is already open comes
    // through here as well and must stay silent.
    if (!IsWindowOpen()) {
        PlayInterfaceSound(core::SoundEffect::LootWindowOpen);
    }
    UIWindow::OpenWindow();
    // Kept for the later move requests, which name the box by this id.
    storageId_ = storageId;
    const auto show = [](const std::vector<Handle<StorageSlot>>& shown,
                         const core::ItemCollection& collection, const char* what) {
        // Extra slots are dropped from view, not from the box: with 8 slots sent and 6 built, the
        // first 6 are shown and the warning names both counts.
        if (collection.SlotCount() > shown.size()) {
            engine::Log::Warning(fmt::format("A storage {} of {} slots is cut to the window's {}", what,
                                             collection.SlotCount(), shown.size()));
        }
        // Runs over the window's slots rather than the collection's, so a slot emptied on the
        // server is overwritten too. GetSlot has to accept an index past the end when the
        // collection is the smaller one.
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] && shown[i]->itemSlotUI) {
                shown[i]->itemSlotUI->SetItem(collection.GetSlot(i));
            }
        }
    };
    show(slots, items, "section");
    show(hiddenSlots, hidden, "hidden section");
    if (auto* popups = GuidePopups()) {
        popups->ShowGuidePopupIfNeeded(core::GuidePopupType::PrisonerStorage, false);
    }
}

void StorageUI::CloseWindow() {
    UIWindow::CloseWindow();
    // A drag still running from one of these slots would otherwise outlive the window. Unlike the
    // trade window, closing sends nothing to the server.
    for (const auto* section : {&slots, &hiddenSlots}) {
        for (const auto& slot : *section) {
            if (slot && slot->itemSlotUI) {
                slot->itemSlotUI->EndDragIfNeeded();
            }
        }
    }
    if (auto* popups = GuidePopups()) {
        popups->ClosePopupIfOpen(core::GuidePopupType::PrisonerStorage);
    }
}

// Just asks the server. Neither the local inventory nor a widget changes here; the result shows
// with the next refresh.
void StorageUI::MoveToSlotFromInventory(const StorageSlot* target, std::uint8_t inventorySlot) {
    if (target == nullptr) {
        return;
    }
    ClientRequestsSender::StorageOperation(storageId_, StorageSection::Inventory, target->section,
                                           inventorySlot, target->slotNumber);
}

void StorageUI::MoveToSlotFromOtherSlot(const StorageSlot* source, const StorageSlot* target) {
    if (source == nullptr || target == nullptr) {
        return;
    }
    ClientRequestsSender::StorageOperation(storageId_, source->section, target->section, source->slotNumber,
                                           target->slotNumber);
}

// Passing NoSlot picks the first empty bar slot. True means that a request was sent, not that the
// item has moved; false means there was no source or no room, and the latter also shows the
// inventory-full notification.
bool StorageUI::MoveToInventory(const StorageSlot* source, std::uint8_t inventorySlot) {
    if (source == nullptr) {
        return false;
    }
    if (inventorySlot == core::ItemCollection::NoSlot) {
        inventorySlot = core::GameSessionState::localInventory.GetFirstEmptySlot();
        if (inventorySlot == core::ItemCollection::NoSlot) {
            ShowInventoryFull();
            return false;
        }
    }
    ClientRequestsSender::StorageOperation(storageId_, source->section, StorageSection::Inventory,
                                           source->slotNumber, inventorySlot);
    return true;
}

void StorageUI::MoveFromInventoryToAnySlot(std::uint8_t inventorySlot) {
    // An empty bar slot ends the call quietly, before the search could report a full storage for
    // nothing.
    const core::ItemSlot item = core::GameSessionState::localInventory.GetSlot(inventorySlot);
    if (!item || item->IsEmpty()) {
        return;
    }
    // Visible slots are tried before hidden ones, each in index order. Emptiness is read from what
    // the widgets currently show, and the search stops after one request.
    for (const auto* section : {&slots, &hiddenSlots}) {
        for (const auto& slot : *section) {
            if (slot && slot->itemSlotUI && slot->itemSlotUI->IsEmpty()) {
                MoveToSlotFromInventory(slot.Get(), inventorySlot);
                return;
            }
        }
    }
    ShowRedPopupOf("Popup.Storage.Full");
}

// --- TradeSlot -----------------------------------------------------------------------------------

void TradeSlot::OnDrop(engine::PointerEventData& data) {
    ItemSlotContentUI* content = DraggedItem(data);
    if (content == nullptr) {
        return;
    }
    content->EndDragIfNeeded();
    const InventoryUI* bar = InventoryUI::Instance();
    const InventorySlot* from = bar != nullptr ? bar->SlotOf(content->HomeSlot()) : nullptr;
    // Drops are taken from the inventory bar alone. An item dragged from another trade slot has no
    // bar slot as its home, so the drop ends the drag and changes nothing.
    if (TradeUI* trade = TradeUI::Instance(); trade != nullptr && from != nullptr) {
        trade->MoveItemFromInventory(slotNumber, from->slotNumber);
    }
}

// Returns the offered item to the first empty bar slot. On an empty trade slot SwitchSlots finds
// nothing to move and sends nothing.
void TradeSlot::OnDoubleClick() {
    if (TradeUI* trade = TradeUI::Instance()) {
        trade->MoveAnyInventorySlot(slotNumber);
    }
}

// --- TradeUI -------------------------------------------------------------------------------------

void TradeUI::OnGameStart() {
    if (instance_ && instance_.Get() != this) {
        engine::Log::Error("There are 2 Instances of this");
        return;
    }
    instance_ = Handle<TradeUI>(this);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]) {
            slots[i]->slotNumber = static_cast<std::uint8_t>(i);
        }
    }
    auto& targets = server_client::ServerEventApplier::Targets();
    // The four callbacks read the static handle when they run, so they stay harmless between the
    // loss of the window and their removal in OnDestroy.
    targets.onTradeStart = [](const server_client::TradeStartRecord& r) {
        const int local = core::GameSessionState::localPlayerId.load();
        if (r.player1 != local && r.player2 != local) {
            engine::Log::Error(fmt::format("A trade between {} and {} does not include the local player",
                                           r.player1, r.player2));
            return;
        }
        // The title needs the other side, which can be either field: with local player 4, a trade
        // of 4 and 7 or of 7 and 4 both give 7. If that player is unknown, the window stays
        // closed.
        const auto name = PlayerName(r.player1 == local ? r.player2 : r.player1);
        if (instance_ && name) {
            instance_->OpenWindow(*name);
        }
    };
    targets.onTradeAccepted = [] {
        if (instance_ && instance_->IsWindowOpen()) {
            instance_->SetOtherPlayerAcceptedState(true);
        }
    };
    targets.onTradeItemsChange = [](const core::ItemCollection& items) {
        if (instance_ && instance_->IsWindowOpen()) {
            instance_->UpdateOtherPlayerTradeItems(items);
        }
    };
    // No test for an open window here, since the method makes it itself.
    targets.onTradeInventoryUpdate = [](bool tradeOver) {
        if (instance_) {
            instance_->OnInventoryUpdateFromServer(tradeOver);
        }
    };
}

void TradeUI::OnDestroy() {
    if (instance_.Get() == this) {
        instance_.Reset();
        auto& targets = server_client::ServerEventApplier::Targets();
        targets.onTradeStart = nullptr;
        targets.onTradeAccepted = nullptr;
        targets.onTradeItemsChange = nullptr;
        targets.onTradeInventoryUpdate = nullptr;
    }
    UIWindow::OnDestroy();
}

void TradeUI::OpenWindow(const std::string& otherPlayerName) {
    UIWindow::OpenWindow();
    SetAccpetStateForAll(false);
    if (tradeWithText) {
        core::TextLocalizer::SetText(
            tradeWithText.Get(), core::SafeStringFormat::Format(Translated("Trade.Title"),
                                                                engine::RichText::Escape(otherPlayerName)));
    }
    // Each trade starts from a fresh, empty offer sized by the current game constant. The other
    // side is cleared to the same size, so nothing from an earlier trade stays visible.
    offer_ = core::ItemCollection(core::GlobalManager::gameConstants.TradeSlots);
    UpdateLocalTradeUI();
    ShowOtherOffer(core::ItemCollection(offer_.SlotCount()));
}

void TradeUI::CloseWindow() {
    // Read before the base class closes the window, because afterwards it would be false and the
    // cancel below would never go out. Closing a window that is already closed sends no cancel.
    const bool wasOpen = IsWindowOpen();
    UIWindow::CloseWindow();
    for (const auto& slot : slots) {
        if (slot && slot->itemSlotUI) {
            slot->itemSlotUI->EndDragIfNeeded();
        }
    }
    if (wasOpen) {
        ClientRequestsSender::CancelTrade();
    }
}

// Closes the window in either case; the flag decides whether the server is told. While the trade
// is not over, the inventory update ends it through CloseWindow, which sends a cancel.
void TradeUI::OnInventoryUpdateFromServer(bool tradeOver) {
    if (!IsWindowOpen()) {
        return;
    }
    if (!tradeOver) {
        CloseWindow();
        return;
    }
    // The base version is called on purpose: the trade is already over, so no cancel may follow.
    // The drags that CloseWindow would have ended are therefore ended here.
    UIWindow::CloseWindow();
    for (const auto& slot : slots) {
        if (slot && slot->itemSlotUI) {
            slot->itemSlotUI->EndDragIfNeeded();
        }
    }
}

void TradeUI::ShowOtherOffer(const core::ItemCollection& items) {
    if (items.SlotCount() > otherPlayerItems.size()) {
        engine::Log::Warning(fmt::format("The other offer of {} slots is cut to the window's {}",
                                         items.SlotCount(), otherPlayerItems.size()));
    }
    for (std::size_t i = 0; i < otherPlayerItems.size(); ++i) {
        if (otherPlayerItems[i]) {
            otherPlayerItems[i]->SetItem(items.GetSlot(i));
        }
    }
}

// A changed offer clears both marks, so an acceptance never carries over to items the player had
// not seen. It also enables the trade button again.
void TradeUI::UpdateOtherPlayerTradeItems(const core::ItemCollection& items) {
    ShowOtherOffer(items);
    SetAccpetStateForAll(false);
}

// Changes the title and the stored flag; the sound plays for an acceptance but not when the mark
// is cleared.
void TradeUI::SetOtherPlayerAcceptedState(bool accepted) {
    otherAccepted_ = accepted;
    if (accepted) {
        PlayInterfaceSound(core::SoundEffect::TradeAcceptedByOtherPlayer);
        SetText(theirsTitle,
                Translated("Trade.TheirTitle") + kAcceptedMark + Translated("Trade.Accepted") + "</color>");
    } else {
        SetText(theirsTitle, Translated("Trade.TheirTitle"));
    }
}

void TradeUI::SetLocalAcceptedState(bool accepted) {
    localAccepted_ = accepted;
    std::string title = Translated("Trade.YoursTitle");
    if (accepted) {
        title += kAcceptedMark + Translated("Trade.Accepted") + "</color>";
    }
    SetText(yoursTitle, title);
    // Accepting disables the button, so the request is not sent twice for one offer. Clearing the
    // state, as after a change by either side, enables it again.
    if (tradeButton) {
        tradeButton->interactable = !accepted;
    }
}

void TradeUI::SetAccpetStateForAll(bool accepted) {
    SetOtherPlayerAcceptedState(accepted);
    SetLocalAcceptedState(accepted);
}

void TradeUI::AcceptTrade() {
    ClientRequestsSender::AcceptTrade();
    SetLocalAcceptedState(true);
}

// Swaps two slots of different collections, then redraws both sides, sends the offer and clears
// the acceptances. Every local change of the offer goes through here, in both directions.
void TradeUI::SwitchSlots(core::ItemCollection& from, core::ItemCollection& to, std::uint8_t fromSlot,
                          std::uint8_t toSlot) {
    const core::ItemSlot moved = from.GetSlot(fromSlot);
    // Nothing to move, or a slot neither side has: the offer stays as it was and nothing is sent.
    if (!moved || moved->IsEmpty() || !to.IsValidSlot(toSlot)) {
        return;
    }
    // With A in bar slot 2 and B in trade slot 0, bar slot 2 is emptied, then receives B, and
    // trade slot 0 receives A. The occupant has to be read before the last write replaces it. If
    // trade slot 0 was empty, bar slot 2 stays empty.
    from.SetSlot(std::nullopt, fromSlot);
    const core::ItemSlot there = to.GetSlot(toSlot);
    if (there && !there->IsEmpty()) {
        from.SetSlot(there, fromSlot);
    }
    to.SetSlot(moved, toSlot);
    UpdateLocalTradeUI();
    RefreshInventoryBar();
    // Sends the complete offer rather than the single move, so it must come after both collections
    // are updated.
    ClientRequestsSender::UpdateTradeItems(offer_);
    SetOtherPlayerAcceptedState(false);
    SetLocalAcceptedState(false);
}

// The destination comes first in the arguments here and in MoveItemToInventory. Both are plain
// slot numbers, so the compiler does not notice a swapped pair.
void TradeUI::MoveItemFromInventory(std::uint8_t tradeSlot, std::uint8_t inventorySlot) {
    SwitchSlots(core::GameSessionState::localInventory, offer_, inventorySlot, tradeSlot);
}

// If the bar slot is occupied, its item takes the freed place in the offer.
void TradeUI::MoveItemToInventory(std::uint8_t inventorySlot, std::uint8_t tradeSlot) {
    SwitchSlots(offer_, core::GameSessionState::localInventory, tradeSlot, inventorySlot);
}

void TradeUI::MoveFromInventoryToAnySlot(std::uint8_t inventorySlot) {
    // Tested first because a full offer has no empty slot to name. The item then stays in the bar
    // without a message.
    if (!offer_.IsFull()) {
        MoveItemFromInventory(offer_.GetFirstEmptySlot(), inventorySlot);
    }
}

void TradeUI::MoveAnyInventorySlot(std::uint8_t tradeSlot) {
    const auto& inventory = core::GameSessionState::localInventory;
    if (!inventory.IsFull()) {
        MoveItemToInventory(inventory.GetFirstEmptySlot(), tradeSlot);
    }
}

void TradeUI::UpdateLocalTradeUI() {
    if (offer_.SlotCount() > slots.size()) {
        engine::Log::Warning(
            fmt::format("An offer of {} slots is cut to the window's {}", offer_.SlotCount(), slots.size()));
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i] && slots[i]->itemSlotUI) {
            slots[i]->itemSlotUI->SetItem(offer_.GetSlot(i));
        }
    }
}

// --- TradeRequestUI ------------------------------------------------------------------------------

void TradeRequestUI::Awake() {
    // The first instance keeps the role; a later one returns without touching the request
    // callback.
    if (instance_ && instance_.Get() != this) {
        engine::Log::Error("There are 2 Instances of this");
        return;
    }
    instance_ = Handle<TradeRequestUI>(this);
    server_client::ServerEventApplier::Targets().onIncomingTradeRequest = [](int otherPlayerId) {
        const auto name = PlayerName(otherPlayerId);
        if (instance_ && name) {
            instance_->ShowNotification(*name);
        }
    };
}

void TradeRequestUI::OnDestroy() {
    if (instance_.Get() == this) {
        instance_.Reset();
        server_client::ServerEventApplier::Targets().onIncomingTradeRequest = nullptr;
    }
}

bool TradeRequestUI::IsShown() const {
    return window && window->activeSelf();
}

void TradeRequestUI::ShowNotification(const std::string& senderName) {
    PlayInterfaceSound(core::SoundEffect::TradeRequestIncoming);
    if (!window) {
        return;
    }
    window->SetActive(true);
    if (senderText) {
        core::TextLocalizer::SetText(senderText.Get(),
                                     core::SafeStringFormat::Format(Translated("TradeRequest.Title"),
                                                                    engine::RichText::Escape(senderName)));
    }
    // Back to the start position, so a request arriving while the panel is already down slides in
    // again. Without the tween system the panel stays at this position.
    window->transform()->SetLocalPosition({0.0f, 0.0f, 0.0f});
    if (auto* tweens = engine::TweenSystem::Current()) {
        tweens->LocalMoveY(window->transform(), -170.0f, 0.5f).SetEase(engine::Ease::OutCirc);
    }
    // A newer request restarts the time; the older one is answered by nobody.
    CancelInvoke(closeCall_);
    closeCall_ = Invoke([this] { CloseWindow(); }, core::GlobalManager::gameConstants.TradeRequestDuration);
}

// Sends the answer, then hides the panel. This is the sole path that answers: when the time runs
// out, CloseWindow is called directly and the server gets no response from here.
void TradeRequestUI::Answer(bool accepted) {
    ClientRequestsSender::TradeRequestResponse(accepted);
    CloseWindow();
}

void TradeRequestUI::OnAccpet() {
    Answer(true);
}

void TradeRequestUI::OnDeny() {
    Answer(false);
}

void TradeRequestUI::CloseWindow() {
    // A close by a button leaves no timed close behind to hide the next request early.
    CancelInvoke(closeCall_);
    closeCall_ = 0;
    if (window) {
        window->SetActive(false);
    }
}

// --- Building ------------------------------------------------------------------------------------

namespace {

constexpr engine::Color kWindowColor{0.12f, 0.12f, 0.14f, 0.92f};
constexpr engine::Color kSlotColor{0.85f, 0.85f, 0.85f, 1.0f};
// Distance between the left edges of neighbouring slots, also used as the height of one row with
// its gap.
constexpr float kStep = ItemSlotSize + ItemSlotGap;

// A slot of `T` at column `column` of a row of slots whose top edge is `top` below the window's.
template <class T> T* BuildSlot(GameObject* parent, const std::string& name, int column, float top) {
    // Anchored to the parent's top left corner with y pointing up, hence the negated top. Column 0
    // starts one gap from the edge and column 2 two steps further right.
    GameObject* object = w::Place(name, parent, {0.0f, 1.0f}, {0.0f, 1.0f}, {ItemSlotSize, ItemSlotSize},
                                  {ItemSlotGap + static_cast<float>(column) * kStep, -top});
    w::Background(object, kSlotColor);
    auto* slot = object->AddComponent<T>();
    slot->itemSlotUI = Handle<ItemSlotContentUI>(BuildItemContent(object));
    object->AddComponent<core::UIDoubleClickDetector>();
    return slot;
}

engine::Text* Title(GameObject* parent, const std::string& name, const std::string& term, float top,
                    float width) {
    // An empty term marks a title whose text is set at run time, so it is not treated as a
    // translation key.
    return w::Label(w::Place(name, parent, {0.0f, 1.0f}, {0.0f, 1.0f}, {width, 28.0f}, {ItemSlotGap, -top}),
                    term, !term.empty(), 16, engine::TextAnchor::MiddleLeft);
}

// Templated on the window so that the click runs that type's own CloseWindow; for a trade this
// includes the cancel request. The handle is tested because the button may be clicked after the
// window is gone.
template <class Window> void AddCloseButton(GameObject* root, Window* window) {
    engine::Button* close =
        w::MakeButton(w::Place("Close", root, {1.0f, 1.0f}, {1.0f, 1.0f}, {64.0f, 30.0f}, {-4.0f, -4.0f}),
                      "Feedback.Close", MenuStyle::ButtonColor, 12);
    close->onClick.AddListener([self = Handle<Window>(window)] {
        if (self) {
            self->CloseWindow();
        }
    });
}

StorageUI* BuildStorageWindow(GameObject* windowsRoot) {
    constexpr int kVisible = 6;
    constexpr int kHidden = 2;
    // The sixth slot ends at gap + 5 steps + slot size, which is 6 steps; the added gap gives the
    // right edge the same margin as the left.
    const float width = kVisible * kStep + ItemSlotGap;
    // Header, then title and slot row twice. These sums must match the offsets used below: titles
    // at 40 and 68 + step, slots at 68 and 96 + step, for a total of 96 + 2 steps.
    const float height = 40.0f + 28.0f + kStep + 28.0f + kStep;
    GameObject* root =
        w::Place("StorageUI", windowsRoot, {0.5f, 0.5f}, {0.5f, 0.5f}, {width, height}, {0.0f, 60.0f});
    w::Background(root, kWindowColor);
    auto* window = root->AddComponent<StorageUI>();
    w::Label(w::Place("Title", root, {0.5f, 1.0f}, {0.5f, 1.0f}, {width - 80.0f, 36.0f}), "Storage.Title",
             true, MenuStyle::FontSize);
    AddCloseButton(root, window);
    Title(root, "SlotsTitle", "Storage.Slots", 40.0f, width - 16.0f);
    for (int i = 0; i < kVisible; ++i) {
        window->slots.emplace_back(
            BuildSlot<StorageSlot>(root, fmt::format("StorageSlot{}", i + 1), i, 68.0f));
    }
    Title(root, "HiddenTitle", "Storage.HiddenSlots", 68.0f + kStep, width - 16.0f);
    for (int i = 0; i < kHidden; ++i) {
        window->hiddenSlots.emplace_back(
            BuildSlot<StorageSlot>(root, fmt::format("HiddenSlot{}", i + 1), i, 96.0f + kStep));
    }
    root->SetActive(false);
    return window;
}

TradeUI* BuildTradeWindow(GameObject* windowsRoot) {
    // At least one slot is built even for a constant of 0. The number is fixed here, while each
    // trade sizes its offer when it opens; if the constant has grown by then, the surplus is cut
    // with a warning.
    const int count = std::max<int>(1, core::GlobalManager::gameConstants.TradeSlots);
    const float width = static_cast<float>(count) * kStep + ItemSlotGap;
    // As in the storage window, plus a 48 high strip at the bottom for the trade button, which is
    // 36 high and stands 6 above the edge.
    const float height = 40.0f + 2.0f * (28.0f + kStep) + 48.0f;
    // The minimum width of 360 leaves room for the 340 wide titles when there are few slots.
    GameObject* root = w::Place("TradeUI", windowsRoot, {0.5f, 0.5f}, {0.5f, 0.5f},
                                {std::max(width, 360.0f), height}, {0.0f, 60.0f});
    w::Background(root, kWindowColor);
    auto* window = root->AddComponent<TradeUI>();
    window->tradeWithText = Handle<engine::Text>(w::Label(
        w::Place("TradeWith", root, {0.0f, 1.0f}, {0.0f, 1.0f}, {280.0f, 36.0f}, {ItemSlotGap, 0.0f}), "",
        false, MenuStyle::FontSize, engine::TextAnchor::MiddleLeft));
    AddCloseButton(root, window);
    window->theirsTitle = Handle<engine::Text>(Title(root, "TheirsTitle", "", 40.0f, 340.0f));
    for (int i = 0; i < count; ++i) {
        // The other player's items get plain slots without a TradeSlot or a double-click detector,
        // so the local player's drop and double-click handlers do not apply to them.
        GameObject* object =
            w::Place(fmt::format("TheirSlot{}", i + 1), root, {0.0f, 1.0f}, {0.0f, 1.0f},
                     {ItemSlotSize, ItemSlotSize}, {ItemSlotGap + static_cast<float>(i) * kStep, -68.0f});
        w::Background(object, {0.6f, 0.6f, 0.6f, 1.0f});
        window->otherPlayerItems.emplace_back(BuildItemContent(object));
    }
    window->yoursTitle = Handle<engine::Text>(Title(root, "YoursTitle", "", 68.0f + kStep, 340.0f));
    for (int i = 0; i < count; ++i) {
        window->slots.emplace_back(
            BuildSlot<TradeSlot>(root, fmt::format("TradeSlot{}", i + 1), i, 96.0f + kStep));
    }
    engine::Button* accept = w::MakeButton(
        w::Place("TradeButton", root, {0.5f, 0.0f}, {0.5f, 0.0f}, {160.0f, 36.0f}, {0.0f, 6.0f}),
        "Trade.Accept");
    accept->onClick.AddListener([self = Handle<TradeUI>(window)] {
        if (self) {
            self->AcceptTrade();
        }
    });
    window->tradeButton = Handle<engine::Button>(accept);
    root->SetActive(false);
    return window;
}

TradeRequestUI* BuildTradeRequest(GameObject* hud) {
    // Just above the screen's top edge, so the panel slides in from outside.
    GameObject* holder =
        w::Place("TradeRequestUI", hud, {0.5f, 1.0f}, {0.5f, 1.0f}, {360.0f, 0.0f}, {0.0f, 120.0f});
    // At rest the top edge lies 120 above the screen and the 110 high panel ends 10 above it, out
    // of sight. The slide to -170 brings the top edge to 50 below the screen's edge, so these
    // numbers must change together.
    GameObject* panel = w::Place("Window", holder, {0.5f, 1.0f}, {0.5f, 1.0f}, {360.0f, 110.0f});
    w::Background(panel, kWindowColor);
    engine::Text* sender =
        w::Label(w::Place("Sender", panel, {0.5f, 1.0f}, {0.5f, 1.0f}, {340.0f, 50.0f}, {0.0f, -6.0f}), "",
                 false, MenuStyle::FontSize);
    // Both buttons hang from the panel's bottom centre, one by its right corner at -6 and the
    // other by its left corner at 6, which leaves 12 between them.
    engine::Button* accept =
        w::MakeButton(w::Place("Accept", panel, {0.5f, 0.0f}, {1.0f, 0.0f}, {120.0f, 36.0f}, {-6.0f, 8.0f}),
                      "TradeRequest.Accept");
    engine::Button* deny =
        w::MakeButton(w::Place("Deny", panel, {0.5f, 0.0f}, {0.0f, 0.0f}, {120.0f, 36.0f}, {6.0f, 8.0f}),
                      "TradeRequest.Deny");
    // The component sits on the holder and hides just the panel inside it, so its own object stays
    // active between requests.
    auto* request = holder->AddComponent<TradeRequestUI>();
    request->window = Handle<GameObject>(panel);
    request->senderText = Handle<engine::Text>(sender);
    panel->SetActive(false);
    accept->onClick.AddListener([self = Handle<TradeRequestUI>(request)] {
        if (self) {
            self->OnAccpet();
        }
    });
    deny->onClick.AddListener([self = Handle<TradeRequestUI>(request)] {
        if (self) {
            self->OnDeny();
        }
    });
    return request;
}

} // namespace

StorageTradeWindows PlaceStorageTradeWindows(const match::InGamePanelSlots& slots) {
    StorageTradeWindows made;
    // Must come first, as the code below uses the HUD and the windows root without further tests.
    // On failure the result is returned as constructed.
    if (!HasHudAndWindowSlots(slots, "storage and trade windows")) {
        return made;
    }
    match::ActiveGameUIManager* hud = slots.activeGame;
    made.storage = BuildStorageWindow(slots.windowsRoot);
    PutInWindowSlot(slots.windows, core::WindowType::Storage, made.storage);
    made.trade = BuildTradeWindow(slots.windowsRoot);
    PutInWindowSlot(slots.windows, core::WindowType::Trade, made.trade);
    made.tradeRequest = BuildTradeRequest(hud->activeGameUI.Get());
    // The HUD receives the holder, not the panel that ShowNotification and CloseWindow switch on
    // and off.
    hud->tradeRequestUI = Handle<GameObject>(made.tradeRequest->gameObject());
    return made;
}

} // namespace ui
