/*
 * Builds and drives the local player's inventory bar, the loot window and the item tooltip, and
 * turns drags, drops and clicks into inventory moves. A drag takes the item's picture out of its
 * slot; the drop target first calls EndDragIfNeeded to put it back, then asks HomeSlot where it
 * came from. Moves within the bar change the local inventory at once and, outside a trade, are
 * reported to the server. Taking loot only sends a request, and the slots are filled again by the
 * server's update. PlaceInventoryWindows creates all three parts and connects them to the heads-up
 * display.
 */
#include "ui/inventory_windows.h"

#include "core/audio_manager.h"
#include "core/game_services.h"
#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/item_text_keys.h"
#include "core/items_data_provider.h"
#include "core/match_panel_services.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "server_client/client_requests_sender.h"
#include "server_client/server_event_applier.h"
#include "ui/menu_widgets.h"
#include "ui/storage_trade_windows.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr engine::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Without a windows manager every window counts as closed.
bool WindowOpen(core::WindowType type) {
    const auto* windows = core::UIWindowsManager::Instance();
    return windows != nullptr && windows->IsWindowOpen(type);
}

bool TradeWindowOpen() {
    return WindowOpen(core::WindowType::Trade);
}

core::IGuidePopupsService* GuidePopups() {
    return core::GameServices<core::IGuidePopupsService>::Get();
}

} // namespace

void PlayInterfaceSound(core::SoundEffect sound) {
    if (auto* effects = core::AudioEffectsManager::Instance()) {
        effects->PlaySound(sound, core::AudioLayer::UI);
    }
}

void ShowRedPopupOf(const std::string& key) {
    core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation(key), kRed);
}

// Gives null when the pointer drags something other than an item picture, or when that picture's
// drag has already ended. Drop handlers therefore have to ask before they call EndDragIfNeeded,
// which clears the dragging state.
ItemSlotContentUI* DraggedItem(const engine::PointerEventData& data) {
    if (data.pointerDrag == nullptr) {
        return nullptr;
    }
    auto* content = data.pointerDrag->GetComponent<ItemSlotContentUI>();
    return content != nullptr && content->IsDragging() ? content : nullptr;
}

// --- TooltipUI -----------------------------------------------------------------------------------

std::string TooltipUI::DescriptionOf(std::uint8_t itemId) {
    std::string text;
    const std::string description = core::ItemTextKeys::GetDescription(itemId);
    if (!description.empty()) {
        text = "<color=yellow>" + description + "</color>\n";
    }
    const core::ItemDefinition* item = core::ItemsDataProvider::FindItem(itemId);
    // An unknown item, or one without a property list, still returns the description found so far.
    if (item == nullptr || !item->Properties) {
        return text;
    }
    // Each property adds a leading space and a trailing comma, and the last comma is cut off
    // below. Two properties A and B give " A, B" after the heading, each inside nobr tags so that
    // a line break falls between properties and not within one.
    std::string properties;
    for (const core::ItemProperty property : *item->Properties) {
        // A property without a text of its own is left out of the list.
        if (const auto propertyText = core::ItemTextKeys::GetPropertyText(property)) {
            properties += " <nobr>" + *propertyText + "</nobr>,";
        }
    }
    // The heading only stands above at least one property.
    if (!properties.empty()) {
        properties.pop_back();
        text += core::TranslationManager::GetTranslation("Tooltip.Properties") + properties;
    }
    return text;
}

void TooltipUI::ShowTooltip(std::uint8_t itemId) {
    if (!tooltipRect) {
        return;
    }
    tooltipRect->gameObject()->SetActive(true);
    if (itemNameText) {
        itemNameText->text = core::ItemTextKeys::GetItemName(itemId);
    }
    if (itemDescriptionText) {
        itemDescriptionText->text = DescriptionOf(itemId);
    }
    // Places the tooltip at once instead of waiting for the next frame, when it could first appear
    // at its old position. Update skips an inactive box, so the activation above has to come
    // first.
    Update();
}

void TooltipUI::HideTooltip() {
    if (tooltipRect) {
        tooltipRect->gameObject()->SetActive(false);
    }
}

engine::Vector3 TooltipUI::PlaceFor(engine::Vector3 pointer) const {
    const engine::Vector3 offset =
        engine::Platform::IsMobile() ? mobileTooltipOffset : standaloneTooltipOffset;
    engine::Vector3 at{pointer.x + offset.x, pointer.y + offset.y, pointer.z + offset.z};
    // Without both rectangles there is nothing to clamp against, so the plain pointer position
    // plus offset is used.
    if (!boundsRect || !tooltipRect) {
        return at;
    }
    const engine::Rect bounds = boundsRect->worldRect();
    const engine::Rect tip = tooltipRect->worldRect();
    // The tooltip's pivot is its lower left corner, so its position is its corner inside the bounds.
    const float maxX = std::max(0.0f, bounds.width - tip.width);
    // A tooltip larger than the bounds would give a negative limit, and std::clamp requires its
    // upper limit not to lie below the lower one. With 0 such a tooltip is held at the lower left
    // corner.
    const float maxY = std::max(0.0f, bounds.height - tip.height);
    // Clamped relative to the bounds, then moved back. With bounds starting at x 100 and 1000 wide
    // and a tooltip 280 wide, maxX is 720; a wanted x of 900 is 800 inside, is cut to 720 and
    // becomes 820, so the right edge lands on 1100, the edge of the bounds.
    at.x = bounds.x + std::clamp(at.x - bounds.x, 0.0f, maxX);
    at.y = bounds.y + std::clamp(at.y - bounds.y, 0.0f, maxY);
    return at;
}

void TooltipUI::Update() {
    // Follows the pointer only while the box is visible, so a hidden tooltip costs no placement
    // work.
    if (!tooltipRect || !tooltipRect->gameObject()->activeSelf()) {
        return;
    }
    const auto* events = engine::EventSystem::Current();
    if (events == nullptr) {
        return;
    }
    const engine::Vector2 pointer = events->pointer().position;
    tooltipRect->transform()->SetPosition(PlaceFor({pointer.x, pointer.y, 0.0f}));
}

// --- ItemTooltipTriggerUI ------------------------------------------------------------------------

namespace {

// The item's tooltip for a picture under the pointer; false when none showed (no item, no tooltip).
bool ShowItemTooltip(std::uint8_t itemId, const engine::GameObject& picture) {
    // Id 0 means "no item" here, the same value SetItem hands to the trigger of an emptied slot.
    if (itemId == 0) {
        engine::Log::Warning("Missing content item id for - " + picture.name());
        return false;
    }
    if (auto* tooltip = TooltipUI::Instance()) {
        tooltip->ShowTooltip(itemId);
        return true;
    }
    return false;
}

void HideItemTooltip() {
    if (auto* tooltip = TooltipUI::Instance()) {
        tooltip->HideTooltip();
    }
}

} // namespace

void ItemTooltipTriggerUI::OnPointerEnter(engine::PointerEventData&) {
    ShowItemTooltip(itemId, *gameObject());
}

void ItemTooltipTriggerUI::OnPointerExit(engine::PointerEventData&) {
    HideItemTooltip();
}

// SetItem deactivates the picture when its slot becomes empty, possibly with the pointer still on
// it. Hiding here keeps the tooltip from staying up for an item that is gone.
void ItemTooltipTriggerUI::OnDisable() {
    HideItemTooltip();
}

// --- TooltipItemCallerUI -------------------------------------------------------------------------

void TooltipItemCallerUI::OnPointerEnter(engine::PointerEventData&) {
    // Remembers only a tooltip that really opened, which OnDisable relies on.
    if (ShowItemTooltip(itemId, *gameObject())) {
        shown_ = true;
    }
}

void TooltipItemCallerUI::OnPointerExit(engine::PointerEventData&) {
    Hide();
}

// The tooltip is shared by all pictures, so a caller that is disabled without having opened it
// leaves it alone; it may be showing another picture's item.
void TooltipItemCallerUI::OnDisable() {
    if (shown_) {
        Hide();
    }
}

void TooltipItemCallerUI::Hide() {
    shown_ = false;
    HideItemTooltip();
}

// --- ItemSlotContentUI ---------------------------------------------------------------------------

std::optional<ItemSlotContentUI::UsesBar> ItemSlotContentUI::UsesBarFor(int usesLeft, int maximum) {
    // A maximum of 0 or less means the item has no counted uses and gets no bar; it would also be
    // a division by zero below. With a maximum of 4 and 3 left, the fill is 0.75 and the text
    // "75%".
    if (maximum <= 0) {
        return std::nullopt;
    }
    const float fill = static_cast<float>(usesLeft) / static_cast<float>(maximum);
    // Integer arithmetic: 1 of 3 is 33, never 33.99 cut down nor a float's 32.
    return UsesBar{fill, fmt::format("{}%", usesLeft * 100 / maximum)};
}

void ItemSlotContentUI::SetItem(const core::ItemSlot& stack) {
    // No stack, an empty stack and an id without a definition all end with a null item and a
    // hidden picture; only the missing definition is logged.
    const bool empty = !stack || stack->IsEmpty();
    const std::uint8_t id = empty ? 0 : stack->itemId;
    const core::ItemDefinition* item = id != 0 ? core::ItemsDataProvider::FindItem(id) : nullptr;
    if (id != 0 && item == nullptr) {
        engine::Log::Warning(fmt::format("The item {} has no definition; its slot shows empty", id));
    }
    if (item == nullptr) {
        if (itemTooltipTriggerUI) {
            itemTooltipTriggerUI->Init(0);
        }
        shownItemId_ = 0;
        // Deactivating the picture also runs its tooltip trigger's OnDisable, which takes the
        // tooltip down.
        gameObject()->SetActive(false);
        return;
    }
    if (itemTooltipTriggerUI) {
        itemTooltipTriggerUI->Init(id);
    }
    shownItemId_ = id;
    if (itemImage) {
        itemImage->sprite = core::ItemsDataProvider::GetItemIcon(id);
    }
    gameObject()->SetActive(true);
    // The stack's amount is read as the uses left and measured against the definition's maximum.
    const auto bar = UsesBarFor(stack->amount, item->GetUses());
    if (itemUses) {
        // While dragged the bar stays hidden; the end of the drag shows what this says.
        if (dragging_) {
            usesWereShown_ = bar.has_value();
        } else {
            itemUses->SetActive(bar.has_value());
        }
    }
    if (bar) {
        if (usesLeftFillImage) {
            usesLeftFillImage->fillAmount = bar->fill;
        }
        if (usesLeftText) {
            usesLeftText->text = bar->text;
        }
    }
    // Both marks are set on or off each time, because the same picture is reused for whatever item
    // comes into the slot next.
    if (illegalIndecator) {
        illegalIndecator->SetActive(item->HasProperty(core::ItemProperty::Illegal));
    }
    if (metalIndecator) {
        metalIndecator->SetActive(item->HasProperty(core::ItemProperty::ContainsMetal));
    }
}

// During a drag the picture hangs under another parent, so the slot it belongs to is the saved
// one; otherwise it is simply the current parent. Callers get the same slot before and after
// EndDragIfNeeded.
GameObject* ItemSlotContentUI::HomeSlot() const {
    return dragging_ ? savedParent_.Get() : gameObject()->parent();
}

void ItemSlotContentUI::OnBeginDrag(engine::PointerEventData&) {
    // A second begin without an end would save the mid-drag position and parent over the real
    // ones, and the picture could not return to its slot.
    if (dragging_) {
        return;
    }
    savedPosition_ = transform()->position();
    // The picture travels under the pointer; if it still took raycasts it would cover the slot
    // below and the drop would not reach it.
    if (itemImage) {
        itemImage->raycastTarget = false;
    }
    // Read before the bar is hidden on the next lines, so the end of the drag can restore it.
    usesWereShown_ = itemUses && itemUses->activeSelf();
    if (itemUses) {
        itemUses->SetActive(false);
    }
    // Saved before the picture is moved to its new parent; HomeSlot and the return both depend on
    // it.
    savedParent_ = Handle<GameObject>(gameObject()->parent());
    InventoryUI* bar = InventoryUI::Instance();
    // Under the bar's parent the picture draws above every window.
    if (bar != nullptr && bar->gameObject()->parent() != nullptr) {
        gameObject()->SetParent(bar->gameObject()->parent(), true);
    }
    dragging_ = true;
    // Asks about the saved parent, since the picture's own parent has just changed. Only items
    // that come from the bar bring up the delete zone, not those from the loot, trade or storage
    // windows.
    if (bar != nullptr && bar->SlotOf(savedParent_.Get()) != nullptr) {
        bar->OnDragStateChange(true);
    }
}

void ItemSlotContentUI::OnDrag(engine::PointerEventData& data) {
    if (dragging_) {
        transform()->SetPosition({data.position.x, data.position.y, 0.0f});
    }
}

void ItemSlotContentUI::OnEndDrag(engine::PointerEventData&) {
    EndDragIfNeeded();
}

// Can be called repeatedly: drop targets, LootUI::CloseWindow and OnEndDrag all call it, and only
// the first call after a drag begins has an effect.
void ItemSlotContentUI::EndDragIfNeeded() {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    if (savedParent_) {
        gameObject()->SetParent(savedParent_.Get(), true);
    }
    transform()->SetPosition(savedPosition_);
    if (itemImage) {
        itemImage->raycastTarget = true;
    }
    if (itemUses) {
        itemUses->SetActive(usesWereShown_);
    }
    // savedParent_ keeps its value after the drag, so the bar can still tell that the item was its
    // own and put the delete zone away.
    InventoryUI* bar = InventoryUI::Instance();
    if (bar != nullptr && bar->SlotOf(savedParent_.Get()) != nullptr) {
        bar->OnDragStateChange(false);
    }
}

// --- DeleteInventoryItemUI -----------------------------------------------------------------------

void DeleteInventoryItemUI::SetShown(bool shown) {
    // The zone's object stays active. It is hidden by an alpha of 0 and ignores the pointer
    // through raycastTarget, so it cannot catch a drop while it is invisible.
    shown_ = shown;
    if (image) {
        image->raycastTarget = shown;
        image->color.a = shown ? 0.7f : 0.0f;
    }
}

void DeleteInventoryItemUI::OnDrop(engine::PointerEventData& data) {
    ItemSlotContentUI* content = DraggedItem(data);
    if (content == nullptr) {
        return;
    }
    // Puts the picture back in its slot before the slot is emptied, so the redraw below finds it
    // in place.
    content->EndDragIfNeeded();
    InventoryUI* bar = InventoryUI::Instance();
    InventorySlot* from = bar != nullptr ? bar->SlotOf(content->HomeSlot()) : nullptr;
    if (from == nullptr) {
        engine::Log::Error("Shouldn't happen");
        return;
    }
    // A running craft counts on the items in the bar: losing one would leave it nothing to use.
    if (auto* crafting = core::GameServices<core::ICraftingService>::Get();
        crafting != nullptr && crafting->IsCraftingInProgress()) {
        core::GlobalManager::ShowPopup(
            core::TranslationManager::GetTranslation("Popup.Crafting.CantDestroyItemsCrafting"),
            engine::Color{1.0f, 0.0f, 0.0f, 1.0f});
        return;
    }
    // The local inventory changes first and the server is told afterwards with just the slot
    // number.
    core::GameSessionState::localInventory.SetSlot(std::nullopt, from->slotNumber);
    if (auto* game = match::GameManager::Instance()) {
        game->OnInventroyChange();
    } else {
        // Without a game manager nobody else would pass the change on, so the bar is redrawn
        // directly. It cannot be null here, because the source slot was found through it.
        bar->UpdateUI();
    }
    server_client::ClientRequestsSender::DeletedInventoryItem(from->slotNumber);
}

// --- InventorySlot -------------------------------------------------------------------------------

void InventorySlot::OnDrop(engine::PointerEventData& data) {
    ItemSlotContentUI* content = DraggedItem(data);
    if (content == nullptr) {
        return;
    }
    // The source decides what the drop means: another bar slot, a loot slot, a trade slot or a
    // storage slot, tried in that order. Each case returns, so the error at the end is reached
    // only by a picture from none of these.
    content->EndDragIfNeeded();
    GameObject* home = content->HomeSlot();
    InventoryUI* bar = InventoryUI::Instance();
    if (InventorySlot* from = bar != nullptr ? bar->SlotOf(home) : nullptr) {
        // Dropping an item back on its own slot changes nothing and sends nothing.
        if (from != this) {
            bar->OnSlotSwitch(from->slotNumber, slotNumber);
        }
        return;
    }
    if (auto* loot = home != nullptr ? home->GetComponent<LootSlot>() : nullptr) {
        LootUI* window = LootUI::Instance();
        // True means the request went out. When the window refuses, for example because this slot
        // is occupied, both pictures keep what they show.
        if (window != nullptr && window->OnLootSlotDraggedToInventorySlot(loot, this)) {
            // The server's inventory update fills both again.
            content->SetItem(std::nullopt);
            if (itemSlotUI) {
                itemSlotUI->SetItem(std::nullopt);
            }
        }
        return;
    }
    if (auto* trade = home != nullptr ? home->GetComponent<TradeSlot>() : nullptr) {
        if (TradeUI* window = TradeUI::Instance()) {
            // The inventory slot comes first and the trade slot second. The pictures are not
            // cleared here, unlike in the loot and storage cases.
            window->MoveItemToInventory(slotNumber, trade->slotNumber);
        }
        return;
    }
    if (auto* storage = home != nullptr ? home->GetComponent<StorageSlot>() : nullptr) {
        StorageUI* window = StorageUI::Instance();
        if (window != nullptr && window->MoveToInventory(storage, slotNumber)) {
            // The server's refresh of the box and the inventory fills both again.
            content->SetItem(std::nullopt);
            if (itemSlotUI) {
                itemSlotUI->SetItem(std::nullopt);
            }
        }
        return;
    }
    engine::Log::Error("Couldn't handle this drop");
}

// The storage box is asked first; with neither window open a double click does nothing.
void InventorySlot::OnDoubleClick() {
    // Into the storage box or the trade offer, whichever is open.
    if (StorageUI* storage = StorageUI::Instance(); storage != nullptr && storage->IsWindowOpen()) {
        storage->MoveFromInventoryToAnySlot(slotNumber);
    } else if (TradeUI* trade = TradeUI::Instance(); trade != nullptr && trade->IsWindowOpen()) {
        trade->MoveFromInventoryToAnySlot(slotNumber);
    }
}

void InventorySlot::OnPointerClick(engine::PointerEventData&) {
    if (auto* bar = InventoryUI::Instance()) {
        bar->SelectSlot(this);
    }
}

// --- InventoryUI ---------------------------------------------------------------------------------

void InventoryUI::Awake() {
    // A second bar stops here, before it could take over the service or the server callback from
    // the first.
    if (!IsRegisteredInstance()) {
        return;
    }
    // A slot's number is its position in the list. The same number indexes the local inventory and
    // goes to the server in requests, so the order of the list matters.
    for (std::size_t i = 0; i < inventorySlots.size(); ++i) {
        if (inventorySlots[i]) {
            inventorySlots[i]->slotNumber = static_cast<std::uint8_t>(i);
        }
    }
    if (deleteItemUI) {
        deleteItemUI->SetShown(false);
    }
    Handle<InventoryUI> self(this);
    registration_ = std::make_unique<core::ScopedGameService<core::IInventoryBarService>>(
        this, [self] { return static_cast<bool>(self); });
    // The callback is stored outside the bar and may outlive it, so it holds a handle and tests it
    // on each call.
    server_client::ServerEventApplier::Targets().onItemAdded =
        [self](const server_client::ItemAddedRecord& r) {
            // A slot the inventory does not have changed nothing there.
            if (self && core::GameSessionState::localInventory.IsValidSlot(r.slot)) {
                self->UpdateUI();
            }
        };
    // The bar wakes with the heads-up display, after the match start showed the inventory.
    UpdateUI();
}

void InventoryUI::OnDestroy() {
    // Only the registered bar removes the callback; otherwise destroying a duplicate would cut the
    // working bar off from added items.
    if (IsRegisteredInstance()) {
        server_client::ServerEventApplier::Targets().onItemAdded = nullptr;
    }
    registration_.reset();
}

void InventoryUI::UpdateUI() {
    const auto& inventory = core::GameSessionState::localInventory;
    // The surplus is only reported: with 6 inventory slots and 5 in the bar, index 5 is never
    // drawn.
    if (inventory.SlotCount() > inventorySlots.size()) {
        engine::Log::Warning(fmt::format("The inventory has {} slots and the bar shows {}",
                                         inventory.SlotCount(), inventorySlots.size()));
    }
    for (std::size_t i = 0; i < inventorySlots.size(); ++i) {
        if (inventorySlots[i] && inventorySlots[i]->itemSlotUI) {
            inventorySlots[i]->itemSlotUI->SetItem(inventory.GetSlot(i));
        }
    }
    // The item in the selected slot may have changed, so the slot is selected again to tell the
    // heads-up display what it holds now.
    if (selected_ != core::ItemCollection::NoSlot) {
        SelectSlot(selected_);
    }
}

// Slots out of range, missing slots and missing backgrounds are ignored, so callers need not check
// the slot they pass.
void InventoryUI::Tint(std::uint8_t slot, engine::Color color) {
    if (slot < inventorySlots.size() && inventorySlots[slot] && inventorySlots[slot]->background) {
        inventorySlots[slot]->background->color = color;
    }
}

void InventoryUI::SelectSlot(std::uint8_t slot) {
    if (slot >= inventorySlots.size()) {
        return;
    }
    // The old slot is whitened before the new one is coloured. When the same slot is selected
    // again, as UpdateUI does, the highlight therefore ends up on; in the other order it would be
    // wiped out.
    Tint(selected_, kWhite);
    selected_ = slot;
    Tint(slot, selectedSlotColor);
    const core::ItemSlot stack = GetItemAtSelectedSlot();
    if (auto* hud = match::ActiveGameUIManager::Instance()) {
        // An empty slot can be selected too; the heads-up display then gets id 0, the same as when
        // the selection is dropped.
        hud->OnItemSelected(stack && !stack->IsEmpty() ? stack->itemId : 0);
    }
}

void InventoryUI::SelectSlot(InventorySlot* slot) {
    if (slot != nullptr) {
        SelectSlot(slot->slotNumber);
    }
}

void InventoryUI::UnselectSlot() {
    // With nothing selected the heads-up display is not told again.
    if (selected_ == core::ItemCollection::NoSlot) {
        return;
    }
    Tint(selected_, kWhite);
    selected_ = core::ItemCollection::NoSlot;
    if (auto* hud = match::ActiveGameUIManager::Instance()) {
        hud->OnItemSelected(0);
    }
}

core::ItemSlot InventoryUI::GetItemAtSelectedSlot() const {
    return core::GameSessionState::localInventory.GetSlot(selected_);
}

void InventoryUI::OnSlotSwitch(std::uint8_t from, std::uint8_t to) {
    // Moving an item to an empty slot and exchanging two items take the same path. The change is
    // made and drawn locally without waiting for the server.
    core::GameSessionState::localInventory.SwapSlots(from, to);
    UpdateUI();
    // During a trade the inventory is only rearranged here; the trade tells the server the offer.
    if (!TradeWindowOpen()) {
        server_client::ClientRequestsSender::LocalInventoryUpdate();
    }
    // After the swap the target slot holds the item that was dragged. It now lies under the
    // pointer, so its tooltip is shown right away.
    const core::ItemSlot moved = core::GameSessionState::localInventory.GetSlot(to);
    if (auto* tooltip = TooltipUI::Instance(); tooltip != nullptr && moved && !moved->IsEmpty()) {
        tooltip->ShowTooltip(moved->itemId);
    }
}

void InventoryUI::OnDragStateChange(bool dragging) {
    // Drags made during a trade do not bring up the delete zone.
    if (deleteItemUI && !TradeWindowOpen()) {
        deleteItemUI->SetShown(dragging);
    }
}

// Also serves as the test for whether an object is one of the bar's slots. Null is accepted and
// gives null, so callers can pass a HomeSlot result unchecked.
InventorySlot* InventoryUI::SlotOf(GameObject* object) const {
    if (object == nullptr) {
        return nullptr;
    }
    for (const auto& slot : inventorySlots) {
        if (slot && slot->gameObject() == object) {
            return slot.Get();
        }
    }
    return nullptr;
}

// --- LootSlot ------------------------------------------------------------------------------------

void LootSlot::OnDrop(engine::PointerEventData& data) {
    ItemSlotContentUI* content = DraggedItem(data);
    if (content == nullptr) {
        return;
    }
    content->EndDragIfNeeded();
    const InventoryUI* bar = InventoryUI::Instance();
    // Items can be taken out of the loot window but not put in: one from the bar returns to its
    // slot with a red notice, and one from elsewhere just returns.
    if (bar != nullptr && bar->SlotOf(content->HomeSlot()) != nullptr) {
        ShowRedPopupOf("Popup.Notification.CantStoreThere");
    }
}

void LootSlot::OnDoubleClick() {
    if (LootUI* window = LootUI::Instance()) {
        window->OnLootSlotDoubleClick(this);
    }
}

// --- LootUI --------------------------------------------------------------------------------------

void LootUI::OnGameStart() {
    // The first window keeps the role; a second one is logged and leaves the callback as it is.
    if (instance_ && instance_.Get() != this) {
        engine::Log::Error("There are 2 Instances of this");
        return;
    }
    instance_ = Handle<LootUI>(this);
    // Captures nothing and goes through the shared instance_, so a call that comes after the
    // window is gone is ignored.
    server_client::ServerEventApplier::Targets().openLootable = [](const core::ItemCollection& items) {
        if (instance_) {
            instance_->OpenWindow(items);
        }
    };
}

void LootUI::OnDestroy() {
    // Only the window that holds the role clears it, so destroying a refused second one does not
    // disconnect the first.
    if (instance_.Get() == this) {
        instance_.Reset();
        server_client::ServerEventApplier::Targets().openLootable = nullptr;
    }
    UIWindow::OnDestroy();
}

void LootUI::OpenWindow(const core::ItemCollection& items) {
    // A call while the window is already open just refreshes its slots, without the sound. The
    // test has to come before UIWindow::OpenWindow, after which the window counts as open.
    if (!IsWindowOpen()) {
        PlayInterfaceSound(core::SoundEffect::LootWindowOpen);
    }
    UIWindow::OpenWindow();
    // Slots beyond the window's own are not shown: of a container with 12 slots, the window built
    // below with 8 shows the first 8.
    if (items.SlotCount() > lootSlots.size()) {
        engine::Log::Warning(fmt::format("A container of {} slots is cut to the window's {}",
                                         items.SlotCount(), lootSlots.size()));
    }
    for (std::size_t i = 0; i < lootSlots.size(); ++i) {
        if (lootSlots[i] && lootSlots[i]->itemSlotUI) {
            lootSlots[i]->itemSlotUI->SetItem(items.GetSlot(i));
        }
    }
    if (auto* popups = GuidePopups()) {
        // Opened without a timer, so the hint stays up until CloseWindow takes it down.
        popups->ShowGuidePopupIfNeeded(core::GuidePopupType::PrisonerLoot, false);
    }
}

void LootUI::CloseWindow() {
    UIWindow::CloseWindow();
    server_client::ClientRequestsSender::CloseLootWindow();
    // A picture being dragged hangs outside the window and would stay on screen after the window
    // closes, so unfinished drags are ended and the pictures go back to their slots.
    for (const auto& slot : lootSlots) {
        if (slot && slot->itemSlotUI) {
            slot->itemSlotUI->EndDragIfNeeded();
        }
    }
    if (auto* popups = GuidePopups()) {
        popups->ClosePopupIfOpen(core::GuidePopupType::PrisonerLoot);
    }
}

// A loot slot has no number of its own here; its position in the list is what the server is told.
// NoSlot means the slot is not part of this window.
std::uint8_t LootUI::IndexOf(const LootSlot* slot) const {
    for (std::size_t i = 0; i < lootSlots.size(); ++i) {
        if (lootSlots[i].Get() == slot) {
            return static_cast<std::uint8_t>(i);
        }
    }
    return core::ItemCollection::NoSlot;
}

void LootUI::OnLootSlotDoubleClick(LootSlot* slot) {
    const std::uint8_t index = IndexOf(slot);
    if (index == core::ItemCollection::NoSlot) {
        engine::Log::Error("trying to take from an invalid slot.");
        return;
    }
    // Checked against the local inventory first, so a full one gives the player a notification
    // instead of a request.
    if (core::GameSessionState::localInventory.IsFull()) {
        if (auto* global = core::GlobalManager::Instance()) {
            global->ShowNetworkedNotification(core::NetworkedNotification::InventoryFull);
        }
        return;
    }
    // NoSlot as the target names no particular inventory slot; the drag variant below passes the
    // one the player chose.
    server_client::ClientRequestsSender::TakeFromLoot(index, core::ItemCollection::NoSlot);
    PlayInterfaceSound(core::SoundEffect::ItemMoved);
}

bool LootUI::OnLootSlotDraggedToInventorySlot(LootSlot* slot, InventorySlot* target) {
    const std::uint8_t index = IndexOf(slot);
    if (index == core::ItemCollection::NoSlot || target == nullptr) {
        engine::Log::Error("trying to take from an invalid slot(to an inventory slot).");
        return false;
    }
    // Loot goes only into an empty slot and is not exchanged with an item already there. The false
    // result tells InventorySlot::OnDrop to leave both pictures as they are.
    const core::ItemSlot there = core::GameSessionState::localInventory.GetSlot(target->slotNumber);
    if (there && !there->IsEmpty()) {
        return false;
    }
    server_client::ClientRequestsSender::TakeFromLoot(index, target->slotNumber);
    PlayInterfaceSound(core::SoundEffect::ItemMoved);
    return true;
}

// --- Building ------------------------------------------------------------------------------------

namespace {

constexpr float kSlotSize = ItemSlotSize;
constexpr float kSlotGap = ItemSlotGap;

} // namespace

// Builds the picture of one slot with its uses bar, its two corner marks and its tooltip trigger.
// The bar's window and the loot window both use it, so a change here shows in both.
ItemSlotContentUI* BuildItemContent(GameObject* slot) {
    GameObject* picture = w::Fill("Item", slot, 6, 6, 6, 6);
    auto* content = picture->AddComponent<ItemSlotContentUI>();
    engine::Image* image = w::Background(picture, kWhite, "");
    content->itemImage = Handle<engine::Image>(image);
    // The picture is inset by 6 on each side, which leaves the slot size minus 12; at the slot
    // size minus 16 the bar keeps 2 free at either end.
    GameObject* uses = w::Place("Uses", picture, {0.5f, 0.0f}, {0.5f, 0.0f}, {kSlotSize - 16.0f, 14.0f});
    // This and the other overlays ignore the pointer, so the picture beneath receives the hover
    // and the drag over its whole area.
    w::Background(uses, {0.1f, 0.1f, 0.1f, 0.8f})->raycastTarget = false;
    GameObject* fill = w::Fill("Fill", uses, 1, 1, 1, 1);
    engine::Image* fillImage = w::Background(fill, {0.3f, 0.85f, 0.35f, 1.0f});
    fillImage->raycastTarget = false;
    // The filled type is what lets the fillAmount set by SetItem draw just a part of the bar.
    fillImage->type = engine::Image::Type::Filled;
    content->usesLeftFillImage = Handle<engine::Image>(fillImage);
    engine::Text* usesText = w::Label(w::Fill("Text", uses), "", false, 11);
    usesText->raycastTarget = false;
    content->usesLeftText = Handle<engine::Text>(usesText);
    content->itemUses = Handle<GameObject>(uses);
    GameObject* illegal = w::Place("Illegal", picture, {0.0f, 1.0f}, {0.0f, 1.0f}, {14.0f, 14.0f});
    w::Background(illegal, kRed)->raycastTarget = false;
    content->illegalIndecator = Handle<GameObject>(illegal);
    GameObject* metal = w::Place("Metal", picture, {1.0f, 1.0f}, {1.0f, 1.0f}, {14.0f, 14.0f});
    w::Background(metal, {0.6f, 0.65f, 0.75f, 1.0f})->raycastTarget = false;
    content->metalIndecator = Handle<GameObject>(metal);
    content->itemTooltipTriggerUI =
        Handle<ItemTooltipTriggerUI>(picture->AddComponent<ItemTooltipTriggerUI>());
    // Hidden until SetItem gives it an item.
    picture->SetActive(false);
    return content;
}

namespace {

InventoryUI* BuildInventoryBar(GameObject* hud) {
    const std::size_t count = core::PlayerInventory::InventorySlots;
    // There is one gap fewer than there are slots, so the last one is taken off: 5 slots would
    // need 5 sizes and 4 gaps.
    const float width = static_cast<float>(count) * (kSlotSize + kSlotGap) - kSlotGap;
    GameObject* root =
        w::Place("InventoryUI", hud, {0.5f, 0.0f}, {0.5f, 0.0f}, {width, kSlotSize}, {0.0f, 12.0f});
    // The bar's Awake numbers the slots and hides the delete zone, so both have to be in place
    // before it wakes with the heads-up display.
    auto* bar = root->AddComponent<InventoryUI>();
    for (std::size_t i = 0; i < count; ++i) {
        GameObject* slotObject =
            w::Place(fmt::format("Slot{}", i + 1), root, {0.0f, 0.5f}, {0.0f, 0.5f}, {kSlotSize, kSlotSize},
                     {static_cast<float>(i) * (kSlotSize + kSlotGap), 0.0f});
        auto* slot = slotObject->AddComponent<InventorySlot>();
        slot->background = Handle<engine::Image>(w::Background(slotObject, kWhite));
        slot->itemSlotUI = Handle<ItemSlotContentUI>(BuildItemContent(slotObject));
        slotObject->AddComponent<core::UIDoubleClickDetector>();
        bar->inventorySlots.emplace_back(slot);
    }
    // The bar's top edge lies at 12 plus the slot size and the zone starts at 40 plus the slot
    // size, which leaves 28 between them.
    GameObject* zone = w::Place("DeleteItem", hud, {0.5f, 0.0f}, {0.5f, 0.0f}, {kSlotSize * 2.0f, kSlotSize},
                                {0.0f, kSlotSize + 40.0f});
    auto* remove = zone->AddComponent<DeleteInventoryItemUI>();
    remove->image = Handle<engine::Image>(w::Background(zone, {0.8f, 0.15f, 0.15f, 0.7f}));
    bar->deleteItemUI = Handle<DeleteInventoryItemUI>(remove);
    return bar;
}

LootUI* BuildLootWindow(GameObject* windowsRoot) {
    constexpr int kColumns = 4;
    constexpr int kRows = 2;
    // Here the gaps also run along the outer edges: 4 columns have 5 gaps and 2 rows have 3. The
    // extra 40 in the height is the strip for the title and the close button.
    const float width = kColumns * (kSlotSize + kSlotGap) + kSlotGap;
    const float height = kRows * (kSlotSize + kSlotGap) + kSlotGap + 40.0f;
    GameObject* root =
        w::Place("LootUI", windowsRoot, {0.5f, 0.5f}, {0.5f, 0.5f}, {width, height}, {0.0f, 60.0f});
    w::Background(root, {0.12f, 0.12f, 0.14f, 0.92f});
    auto* window = root->AddComponent<LootUI>();
    w::Label(w::Place("Title", root, {0.5f, 1.0f}, {0.5f, 1.0f}, {width - 60.0f, 36.0f}), "Loot.Title", true,
             MenuStyle::FontSize);
    engine::Button* close =
        w::MakeButton(w::Place("Close", root, {1.0f, 1.0f}, {1.0f, 1.0f}, {64.0f, 30.0f}, {-4.0f, -4.0f}),
                      "Feedback.Close", MenuStyle::ButtonColor, 12);
    Handle<LootUI> self(window);
    close->onClick.AddListener([self] {
        if (self) {
            self->CloseWindow();
        }
    });
    for (int i = 0; i < kColumns * kRows; ++i) {
        // The slots fill row by row from the upper left. Index 5 is column 1 of row 1, so it
        // stands one slot and one gap in from the first slot, both across and down.
        const float x = kSlotGap + static_cast<float>(i % kColumns) * (kSlotSize + kSlotGap);
        const float y = -(40.0f + static_cast<float>(i / kColumns) * (kSlotSize + kSlotGap));
        GameObject* slotObject = w::Place(fmt::format("LootSlot{}", i + 1), root, {0.0f, 1.0f}, {0.0f, 1.0f},
                                          {kSlotSize, kSlotSize}, {x, y});
        w::Background(slotObject, {0.85f, 0.85f, 0.85f, 1.0f});
        auto* slot = slotObject->AddComponent<LootSlot>();
        slot->itemSlotUI = Handle<ItemSlotContentUI>(BuildItemContent(slotObject));
        slotObject->AddComponent<core::UIDoubleClickDetector>();
        window->lootSlots.emplace_back(slot);
    }
    // Starts closed; the openLootable callback set in OnGameStart opens it with a container's
    // items.
    root->SetActive(false);
    return window;
}

TooltipUI* BuildTooltip(GameObject* hud) {
    // The component sits on the heads-up display and not on the box, so hiding the box does not
    // disable the component that has to show it again.
    auto* tooltip = hud->AddComponent<TooltipUI>();
    tooltip->boundsRect = Handle<engine::RectTransform>(engine::RectOf(hud));
    // The pivot is the lower left corner, which the clamping in PlaceFor depends on.
    GameObject* box = w::Place("Tooltip", hud, {0.0f, 0.0f}, {0.0f, 0.0f}, {280.0f, 140.0f});
    engine::Image* background = w::Background(box, {0.05f, 0.05f, 0.05f, 0.9f});
    // The box and its texts ignore the pointer. Otherwise a tooltip under the pointer would cover
    // the item, end its hover and make itself vanish.
    background->raycastTarget = false;
    tooltip->tooltipRect = Handle<engine::RectTransform>(engine::RectOf(box));
    engine::Text* name =
        w::Label(w::Place("Name", box, {0.5f, 1.0f}, {0.5f, 1.0f}, {264.0f, 30.0f}, {0.0f, -4.0f}), "", false,
                 MenuStyle::FontSize, engine::TextAnchor::UpperLeft);
    name->raycastTarget = false;
    tooltip->itemNameText = Handle<engine::Text>(name);
    engine::Text* description =
        w::Label(w::Fill("Description", box, 8, 8, 36, 8), "", false, 14, engine::TextAnchor::UpperLeft);
    description->raycastTarget = false;
    tooltip->itemDescriptionText = Handle<engine::Text>(description);
    box->SetActive(false);
    return tooltip;
}

} // namespace

// Checked before anything is built, so a missing part leaves no half-made windows behind. The name
// passed in is used only in the log line.
bool HasHudAndWindowSlots(const match::InGamePanelSlots& slots, std::string_view what) {
    const match::ActiveGameUIManager* hud = slots.activeGame;
    if (hud == nullptr || !hud->activeGameUI || slots.windows == nullptr || slots.windowsRoot == nullptr) {
        engine::Log::Error(fmt::format("The {} need the heads-up display and the window slots", what));
        return false;
    }
    return true;
}

void PutInWindowSlot(core::UIWindowsManager* windows, core::WindowType type, core::UIWindow* window) {
    // The placeholder in the slot is destroyed before it is replaced. The comparison keeps a
    // window that is already in its slot from destroying itself.
    if (core::UIWindow* placeholder = windows->GetWindow(type);
        placeholder != nullptr && placeholder != window) {
        engine::Object::Destroy(placeholder->gameObject());
    }
    windows->SetWindow(type, window);
}

InventoryWindows PlaceInventoryWindows(const match::InGamePanelSlots& slots) {
    InventoryWindows made;
    // On failure the result is returned as it was created, with nothing built.
    if (!HasHudAndWindowSlots(slots, "inventory windows")) {
        return made;
    }
    match::ActiveGameUIManager* hud = slots.activeGame;
    GameObject* hudRoot = hud->activeGameUI.Get();
    made.inventory = BuildInventoryBar(hudRoot);
    hud->inventoryUI = Handle<GameObject>(made.inventory->gameObject());
    made.tooltip = BuildTooltip(hudRoot);
    made.loot = BuildLootWindow(slots.windowsRoot);
    hud->lootUI = Handle<GameObject>(made.loot->gameObject());
    // Only the loot window takes a window slot; the bar and the tooltip are part of the heads-up
    // display itself.
    PutInWindowSlot(slots.windows, core::WindowType::Loot, made.loot);
    return made;
}

} // namespace ui
