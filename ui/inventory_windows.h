#pragma once

#include "core/audio_manager.h"
#include "core/game_services.h"
#include "core/items.h"
#include "core/ui_widgets.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
} // namespace engine

namespace match {
struct InGamePanelSlots;
}

namespace ui {

class InventorySlot;
class LootSlot;

// The description of an item at the pointer: its name, its description and its properties.
class TooltipUI : public engine::Singleton<TooltipUI> {
public:
    engine::Handle<engine::RectTransform> boundsRect;
    engine::Handle<engine::RectTransform> tooltipRect;
    engine::Handle<engine::Text> itemNameText;
    engine::Handle<engine::Text> itemDescriptionText;
    engine::Vector3 standaloneTooltipOffset{16.0f, 16.0f, 0.0f};
    engine::Vector3 mobileTooltipOffset{0.0f, 80.0f, 0.0f};

    void ShowTooltip(std::uint8_t itemId);
    void HideTooltip();
    void Update() override;
    // The description text of an item (the yellow description line, then its properties).
    static std::string DescriptionOf(std::uint8_t itemId);
    // Where the tooltip goes for a pointer at `pointer`: the offset added, kept inside the bounds.
    engine::Vector3 PlaceFor(engine::Vector3 pointer) const;
};

// Shows the tooltip of its slot's item while the pointer is over it.
class ItemTooltipTriggerUI : public engine::Component,
                             public engine::IPointerEnterHandler,
                             public engine::IPointerExitHandler {
public:
    std::uint8_t itemId = 0;

    void Init(std::uint8_t id) { itemId = id; }
    void OnPointerEnter(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnDisable() override;
};

// Shows the tooltip of a fixed item while the pointer is over a picture outside the slots; a disable
// hides only a tooltip this one showed, so it never takes away another picture's.
class TooltipItemCallerUI : public engine::Component,
                            public engine::IPointerEnterHandler,
                            public engine::IPointerExitHandler {
public:
    std::uint8_t itemId = 0;

    void Init(std::uint8_t id) { itemId = id; }
    void OnPointerEnter(engine::PointerEventData& data) override;
    void OnPointerExit(engine::PointerEventData& data) override;
    void OnDisable() override;
    bool Shown() const { return shown_; }

private:
    void Hide();

    bool shown_ = false;
};

// The picture of an item in any slot of the match; the player drags it between slots.
class ItemSlotContentUI : public engine::Component,
                          public engine::IBeginDragHandler,
                          public engine::IDragHandler,
                          public engine::IEndDragHandler {
public:
    engine::Handle<engine::Image> itemImage;
    engine::Handle<engine::GameObject> itemUses;
    engine::Handle<engine::Image> usesLeftFillImage;
    engine::Handle<engine::Text> usesLeftText;
    engine::Handle<engine::GameObject> illegalIndecator;
    engine::Handle<engine::GameObject> metalIndecator;
    engine::Handle<ItemTooltipTriggerUI> itemTooltipTriggerUI;

    void SetItem(const core::ItemSlot& stack);
    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;
    void EndDragIfNeeded();
    bool IsEmpty() const { return shownItemId_ == 0; }
    bool IsDragging() const { return dragging_; }
    std::uint8_t ShownItemId() const { return shownItemId_; }
    // The slot this picture belongs to (its parent while it is not dragged).
    engine::GameObject* HomeSlot() const;

    // The uses bar's fill and text for `usesLeft` of `maximum`; none when the item has no uses.
    struct UsesBar {
        float fill = 0.0f;
        std::string text;
    };
    static std::optional<UsesBar> UsesBarFor(int usesLeft, int maximum);

private:
    bool dragging_ = false;
    std::uint8_t shownItemId_ = 0;
    engine::Vector3 savedPosition_{};
    engine::Handle<engine::GameObject> savedParent_;
    bool usesWereShown_ = false;
};

// The zone an inventory item is dropped on to throw it away; shown while an item is dragged.
class DeleteInventoryItemUI : public engine::Component, public engine::IDropHandler {
public:
    engine::Handle<engine::Image> image;

    void SetShown(bool shown);
    bool IsShown() const { return shown_; }
    void OnDrop(engine::PointerEventData& data) override;

private:
    bool shown_ = false;
};

class InventorySlot : public engine::Component,
                      public engine::IDropHandler,
                      public engine::IPointerClickHandler,
                      public core::IDoubleClickHandler {
public:
    engine::Handle<ItemSlotContentUI> itemSlotUI;
    engine::Handle<engine::Image> background;
    std::uint8_t slotNumber = 0;

    void OnDrop(engine::PointerEventData& data) override;
    void OnPointerClick(engine::PointerEventData& data) override;
    void OnDoubleClick() override;
};

// The local player's inventory bar at the bottom of the match screen.
class InventoryUI : public engine::Singleton<InventoryUI>, public core::IInventoryBarService {
public:
    std::vector<engine::Handle<InventorySlot>> inventorySlots;
    engine::Color selectedSlotColor{1.0f, 0.85f, 0.3f, 1.0f};
    engine::Handle<DeleteInventoryItemUI> deleteItemUI;

    void Awake() override;
    void OnDestroy() override;

    // core::IInventoryBarService
    void UpdateUI() override;
    void SelectSlot(std::uint8_t slot) override;
    std::uint8_t GetSelectedSlot() const override { return selected_; }

    void SelectSlot(InventorySlot* slot);
    void UnselectSlot();
    core::ItemSlot GetItemAtSelectedSlot() const;
    void OnSlotSwitch(std::uint8_t from, std::uint8_t to);
    void OnDragStateChange(bool dragging);
    // The slot of the bar `object` is (null when it is none of them).
    InventorySlot* SlotOf(engine::GameObject* object) const;

private:
    void Tint(std::uint8_t slot, engine::Color color);

    std::uint8_t selected_ = core::ItemCollection::NoSlot;
    std::unique_ptr<core::ScopedGameService<core::IInventoryBarService>> registration_;
};

class LootSlot : public engine::Component, public engine::IDropHandler, public core::IDoubleClickHandler {
public:
    engine::Handle<ItemSlotContentUI> itemSlotUI;

    void OnDrop(engine::PointerEventData& data) override;
    void OnDoubleClick() override;
};

// The contents of a container the player searches; items leave it by double-click or by a drag onto
// an inventory slot, and the server's next inventory update shows them arrived.
class LootUI : public core::UIWindow {
public:
    std::vector<engine::Handle<LootSlot>> lootSlots;

    static LootUI* Instance() { return instance_.Get(); }

    void OnGameStart() override;
    void OnDestroy() override;
    void OpenWindow(const core::ItemCollection& items);
    void CloseWindow() override;
    void OnLootSlotDoubleClick(LootSlot* slot);
    bool OnLootSlotDraggedToInventorySlot(LootSlot* slot, InventorySlot* target);
    // The index of `slot` in the window (255 when it is not one of its slots).
    std::uint8_t IndexOf(const LootSlot* slot) const;

private:
    inline static engine::Handle<LootUI> instance_;
};

// Shared by every window whose slots hold item pictures.
inline constexpr float ItemSlotSize = 72.0f;
inline constexpr float ItemSlotGap = 8.0f;
// An item picture filling `slot`, with its uses bar, its two marks and its tooltip trigger; hidden.
ItemSlotContentUI* BuildItemContent(engine::GameObject* slot);
// The dragged item picture a drop handler is given, when it is one that is being dragged.
ItemSlotContentUI* DraggedItem(const engine::PointerEventData& data);
void PlayInterfaceSound(core::SoundEffect sound);
// The red popup of the translation of `key`.
void ShowRedPopupOf(const std::string& key);

// Whether the panel slots hold the heads-up display and the window slots a builder of `what` needs
// (logged when not).
bool HasHudAndWindowSlots(const match::InGamePanelSlots& slots, std::string_view what);
// A window slot of the scene takes `window` in place of its empty one.
void PutInWindowSlot(core::UIWindowsManager* windows, core::WindowType type, core::UIWindow* window);

struct InventoryWindows {
    InventoryUI* inventory = nullptr;
    LootUI* loot = nullptr;
    TooltipUI* tooltip = nullptr;
};

// Builds the inventory bar, its delete zone and the tooltip on the match's heads-up display and the
// loot window in the window slots, and wires them to the match.
InventoryWindows PlaceInventoryWindows(const match::InGamePanelSlots& slots);

} // namespace ui
