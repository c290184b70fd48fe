#pragma once

#include "core/configuration_assets.h"
#include "core/game_services.h"
#include "core/skins_selection.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"
#include "server_client/economy.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class RectTransform;
class ScrollRect;
class Text;
} // namespace engine

namespace ui {

// The tabs of the skins inventory.
enum class SkinsInventoryCategory : std::int8_t {
    All = -1,
    Pets = 0,
    HatsPrisoners = 1,
    HatsGuards = 2,
    Crates = 3,
    Other = 4,
};

// Whether a tab shows items of a slot; a category outside the table logs "Missing tab category" and
// shows nothing.
bool CategoryShows(SkinsInventoryCategory category, core::SkinSlot slot);

// The rarity colours every cosmetic view shares. A scene singleton of the menu; without one (or for a
// rarity past its colours) a rarity is white.
class SkinsManager : public engine::Singleton<SkinsManager> {
public:
    static constexpr std::string_view ColorsAssetName = "Data/SkinRarityColors";

    std::vector<engine::Color> rarityColors;

    // Reads the colours from the data asset unless some were set.
    void Awake() override;
    engine::Color GetRarityColor(core::SkinRarity rarity) const;
    // The colour through the scene's instance.
    static engine::Color RarityColor(core::SkinRarity rarity);
};

// One tile of the skins inventory: picture, name, rarity, quantity, the new and role tags, and its
// button (equip, unequip, or open for a crate).
class SkinsInventoryItemUI : public engine::Component {
public:
    engine::Handle<engine::Image> itemImage;
    std::vector<engine::Handle<engine::Image>> itemRarityBackgroundImages;
    engine::Handle<engine::Text> itemNameText;
    engine::Handle<engine::Button> equipButton;
    engine::Handle<engine::Text> equipButtonText;
    engine::Handle<engine::GameObject> newTag;
    engine::Handle<engine::Image> roleExclusiveTag;
    engine::Handle<engine::Text> quantityText;
    std::string prisonerHeadSprite = "Heads/Prisoner";
    std::string guardHeadSprite = "Heads/Guard";
    engine::Color equippedButtonColor{0.75f, 0.35f, 0.2f, 1.0f};
    engine::Color notEquippedButtonColor{0.18f, 0.62f, 0.30f, 1.0f};
    float backgroundAlphaOverride = 0.3f;
    // What the button does: equips through the inventory view, opens a crate in the case window.
    std::function<void(std::uint64_t instanceId)> onEquip;
    std::function<void(const core::EconomyInventoryItemData&, std::uint64_t instanceId)> onOpenCrate;

    void Init(const core::EconomyInventoryItemData& item, int quantity, std::uint64_t instanceId, bool isNew);
    void SetEquipState(bool equipped);
    void Equip();

    std::uint64_t instanceId() const { return instanceId_; }
    const core::EconomyInventoryItemData& item() const { return item_; }
    bool equipped() const { return equipped_; }

private:
    std::uint64_t instanceId_ = 0;
    core::EconomyInventoryItemData item_;
    bool equipped_ = false;
};

// The menu's skins inventory: a tile per owned cosmetic in the collection's order, tabs by slot, one
// equipped item per slot stored in the local selection, and the new tag for items that arrived since
// the first refresh of this visit. The economy rebuilds it through ISkinsInventoryView while it lives.
class SkinsInventoryUI : public engine::Component, public server_client::ISkinsInventoryView {
public:
    static constexpr float RequestInventoryCooldown = 5.0f;
    using TileTemplate = std::function<SkinsInventoryItemUI*(engine::GameObject* parent)>;

    engine::Handle<engine::ScrollRect> itemsParent;
    engine::Handle<engine::RectTransform> itemsContent;
    engine::Handle<engine::Button> requestInventoryButton;
    TileTemplate inventoryItemTemplate;
    // Opens a crate (the menu's case window); set by the menu.
    std::function<void(const core::EconomyInventoryItemData&, std::uint64_t instanceId)> openCrate;

    // Registers as the economy's inventory view from now on, shown or not (the window may be hidden
    // when the collection changes).
    void RegisterView();
    void OnEnable() override;
    void OnDestroy() override;

    void OnInventoryChanged() override { Setup(false); }
    void Setup(bool resetScroll);
    void SelectCategory(SkinsInventoryCategory category);
    void Equip(std::uint64_t instanceId);
    void RequestInventory();

    SkinsInventoryCategory selectedCategory() const { return selectedCategory_; }
    // The tile of an instance id, or null.
    SkinsInventoryItemUI* Tile(std::uint64_t instanceId) const;
    // The tiles in the collection's order.
    std::vector<SkinsInventoryItemUI*> Tiles() const;

private:
    void ShowCategory(bool scrollToTop);

    std::map<std::uint64_t, engine::Handle<SkinsInventoryItemUI>> tilesByInstanceId_;
    std::map<std::uint64_t, core::EconomyInventoryItemData> itemsByInstanceId_;
    std::vector<std::uint64_t> order_;
    SkinsInventoryCategory selectedCategory_ = SkinsInventoryCategory::All;
    bool isFirstSetup_ = true;
    std::set<std::uint64_t> seenInstanceIds_;
    std::unique_ptr<core::ScopedGameService<server_client::ISkinsInventoryView>> registration_;
};

// Builds the menu's "Inventory" window under `canvas`: tabs, the scrolling tiles, refresh and back.
engine::GameObject* BuildInventoryWindow(engine::GameObject* canvas, std::function<void()> back);
// One tile as the inventory builds it.
SkinsInventoryItemUI* BuildInventoryTile(engine::GameObject* parent);

} // namespace ui
