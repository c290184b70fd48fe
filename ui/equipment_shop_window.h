#pragma once

#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/world/component.h"

#include <cstdint>
#include <map>
#include <string>

namespace engine {
class Button;
class GameObject;
class Image;
class Text;
} // namespace engine

namespace match {
struct InGamePanelSlots;
}

namespace ui {

class InGameEquipmentShopWindow;
class ItemTooltipTriggerUI;

// One entry of the guard's shop: an item (or, for id 0, one more search) with its cost and limit.
class InGameEquipmentShopItemUI : public engine::Component {
public:
    static constexpr engine::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
    static constexpr engine::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

    engine::Handle<InGameEquipmentShopWindow> shop;
    engine::Handle<engine::Image> backgroundImage;
    engine::Handle<engine::Button> button;
    engine::Handle<engine::Image> iconImage;
    engine::Handle<engine::Image> costIconImage;
    engine::Handle<engine::Text> nameText;
    engine::Handle<engine::Text> costText;
    engine::Handle<engine::Text> buyLimitText;
    engine::Handle<ItemTooltipTriggerUI> tooltip;
    // A round knob stands for the magnifier until the shop has its own art.
    std::string searchSprite = "UI/Knob";
    engine::Color selectedColor{1.0f, 0.85f, 0.3f, 1.0f};
    engine::Color unSelectedColor{0.25f, 0.28f, 0.34f, 1.0f};
    std::uint8_t itemId = 0;

    void Init(std::uint8_t id, int boughtCount);
    void OnPress();
    void SetSelectedVisual(bool selected);
};

// The guard's equipment shop: one search and the table's items for buy points, each item limited to
// a number of purchases per match.
class InGameEquipmentShopWindow : public core::UIWindow {
public:
    static constexpr const char* kItemTemplate = "UI/EquipmentShopItem";

    engine::Handle<engine::GameObject> itemsParent;
    engine::Handle<engine::Button> buyButton;
    engine::Template itemTemplate{kItemTemplate};

    void OnGameStart() override;
    void OnDestroy() override;
    void OpenWindow() override;
    void CloseWindow() override;
    void OnItemSelection(std::uint8_t itemId);
    void BuyButtonPressed();
    // The server's correction of what this guard has bought of an item.
    void ApplyBuyLimitChange(std::uint8_t itemId, int change);

    std::uint8_t SelectedItem() const { return selected_; }
    int BoughtCount(std::uint8_t itemId) const;
    // The entry of an item (0: the search), or null.
    InGameEquipmentShopItemUI* Entry(std::uint8_t itemId) const;
    const std::map<std::uint8_t, engine::Handle<InGameEquipmentShopItemUI>>& Entries() const {
        return views_;
    }

private:
    void Rebuild();
    void ClearSelection();

    std::map<std::uint8_t, engine::Handle<InGameEquipmentShopItemUI>> views_;
    std::uint8_t selected_ = 0;
    std::map<std::uint8_t, int> bought_;
    bool registered_ = false;
};

// Builds the shop in its window slot and the guard's button that opens it.
InGameEquipmentShopWindow* PlaceEquipmentShopWindow(const match::InGamePanelSlots& slots);

} // namespace ui
