/*
 * Shows the player's owned skins as a scrolling grid of tiles, filtered by tab, and stores one
 * equipped item per slot in the local save. BuildInventoryWindow lays out the window and wires its
 * handles; enabling the window selects the All tab and runs Setup, which rebuilds the tiles from
 * the inventory manager. A tile reports a press through callbacks that carry its instance id, and
 * the window then changes the saved selection or passes a crate on. The tile map, the item map and
 * the order list share those ids and are cleared and filled together.
 */
#include "ui/skins_inventory.h"

#include "core/data_asset_json.h"
#include "core/local_save_storage.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "ui/menu_widgets.h"
#include "ui/rewarded_adverts.h"

#include <exception>
#include <utility>

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

// A slot that no case names shows under All alone, so a new slot needs a place here to appear on
// another tab. The switch has no default; a category value outside the list falls through to the
// error and shows nothing.
bool CategoryShows(SkinsInventoryCategory category, core::SkinSlot slot) {
    switch (category) {
    case SkinsInventoryCategory::All:
        return true;
    case SkinsInventoryCategory::Pets:
        return slot == core::SkinSlot::Pet;
    case SkinsInventoryCategory::HatsPrisoners:
        return slot == core::SkinSlot::PrisonerHat;
    case SkinsInventoryCategory::HatsGuards:
        return slot == core::SkinSlot::GuardHat;
    case SkinsInventoryCategory::Crates:
        return slot == core::SkinSlot::Crates;
    case SkinsInventoryCategory::Other:
        return slot == core::SkinSlot::RunningTrailColor || slot == core::SkinSlot::StorageBoxColor;
    }
    engine::Log::Error("Missing tab category");
    return false;
}

// --- SkinsManager ------------------------------------------------------------------------------

void SkinsManager::Awake() {
    // Colours that are already set win over the asset, which is then not loaded.
    if (!rarityColors.empty()) {
        return;
    }
    // When the asset is missing or does not parse, rarityColors stays empty, and GetRarityColor
    // then logs and answers white for any rarity.
    if (const auto text = core::DataAssetJson::LoadText(ColorsAssetName)) {
        try {
            rarityColors = core::ColorArrayAsset::FromJson(*text).colors;
        } catch (const std::exception& e) {
            core::DataAssetJson::LogFailure(ColorsAssetName, e.what());
        }
    }
}

engine::Color SkinsManager::GetRarityColor(core::SkinRarity rarity) const {
    // The enum's value is the index into the asset's list, so the order of the colours there must
    // match the order of the rarities. A negative value would turn into a huge index and fail the
    // range check too.
    const auto index = static_cast<std::size_t>(rarity);
    if (index >= rarityColors.size()) {
        engine::Log::Error(fmt::format("Missing color in array at index {0}", index));
        return engine::Color::white();
    }
    return rarityColors[index];
}

// Static so that a tile can ask without holding the manager; white stands in while there is no
// instance.
engine::Color SkinsManager::RarityColor(core::SkinRarity rarity) {
    const SkinsManager* manager = Instance();
    return manager != nullptr ? manager->GetRarityColor(rarity) : engine::Color::white();
}

// --- SkinsInventoryItemUI ----------------------------------------------------------------------

void SkinsInventoryItemUI::Init(const core::EconomyInventoryItemData& item, int quantity,
                                std::uint64_t instanceId, bool isNew) {
    // Stored first because SetEquipState below reads item_ to tell a crate from a wearable item.
    item_ = item;
    instanceId_ = instanceId;
    if (itemImage) {
        itemImage->sprite = item.sprite;
    }
    if (itemNameText) {
        itemNameText->text = item.displayName;
    }
    // The backgrounds stay faint so that the picture and name read on any rarity.
    engine::Color rarity = SkinsManager::RarityColor(item.rarity);
    rarity.a = backgroundAlphaOverride;
    for (const auto& background : itemRarityBackgroundImages) {
        if (background) {
            background->color = rarity;
        }
    }
    if (quantityText) {
        // A single item shows no count; three show "3x".
        quantityText->gameObject()->SetActive(quantity > 1);
        quantityText->text = std::to_string(quantity) + "x";
    }
    // A fresh tile starts as not equipped. Setup marks the selected ones after this call, so Init
    // must not run after that marking.
    SetEquipState(false);
    if (newTag) {
        newTag->SetActive(isNew);
    }
    if (roleExclusiveTag) {
        const bool guard = item.type == core::SkinSlot::GuardHat;
        const bool prisoner = item.type == core::SkinSlot::PrisonerHat;
        roleExclusiveTag->gameObject()->SetActive(guard || prisoner);
        // For an item of neither role the sprite is cleared as well as the tag hidden.
        roleExclusiveTag->sprite = guard ? guardHeadSprite : prisoner ? prisonerHeadSprite : std::string();
    }
}

// A crate can't be equipped: even with `equipped` true, equipped_ stays false, the button keeps
// the not-equipped colour and the label reads Open.
void SkinsInventoryItemUI::SetEquipState(bool equipped) {
    const bool crate = item_.type == core::SkinSlot::Crates;
    equipped_ = equipped && !crate;
    const char* term = crate       ? "SkinsInventory.Button.Open"
                       : equipped_ ? "SkinsInventory.Button.Unequip"
                                   : "SkinsInventory.Button.Equip";
    if (equipButton) {
        if (auto* image = equipButton->gameObject()->GetComponent<engine::Image>()) {
            image->color = equipped_ ? equippedButtonColor : notEquippedButtonColor;
        }
    }
    if (equipButtonText) {
        // The label keeps following the language; its term changes with the state.
        if (auto* label = equipButtonText->gameObject()->GetComponent<LocalizedText>()) {
            label->SetTerm(term);
        } else {
            // Without a LocalizedText the translation is written once and stays as it is until the
            // next state change.
            equipButtonText->text = core::TranslationManager::GetTranslation(term);
        }
    }
}

void SkinsInventoryItemUI::Equip() {
    // Returning here even without a handler keeps crates out of onEquip, and so out of the saved
    // selection.
    if (item_.type == core::SkinSlot::Crates) {
        if (onOpenCrate) {
            onOpenCrate(item_, instanceId_);
        }
        return;
    }
    if (onEquip) {
        onEquip(instanceId_);
    }
}

// --- SkinsInventoryUI --------------------------------------------------------------------------

void SkinsInventoryUI::RegisterView() {
    // The service holds a predicate on a handle rather than on the raw pointer, so it can tell
    // when this window is gone.
    Handle<SkinsInventoryUI> self(this);
    registration_ = std::make_unique<core::ScopedGameService<server_client::ISkinsInventoryView>>(
        this, [self] { return static_cast<bool>(self); });
}

void SkinsInventoryUI::OnEnable() {
    // The tab is set before Setup, whose last step filters the new tiles by it. The tab of an
    // earlier visit is thereby dropped.
    SelectCategory(SkinsInventoryCategory::All);
    Setup(true);
}

void SkinsInventoryUI::OnDestroy() {
    // Ends the registration together with the window instead of leaving it until the object's
    // memory is released.
    registration_.reset();
}

// Null both for an unknown id and for a tile that has been destroyed since, so callers need one
// check.
SkinsInventoryItemUI* SkinsInventoryUI::Tile(std::uint64_t instanceId) const {
    const auto it = tilesByInstanceId_.find(instanceId);
    return it != tilesByInstanceId_.end() ? it->second.Get() : nullptr;
}

std::vector<SkinsInventoryItemUI*> SkinsInventoryUI::Tiles() const {
    std::vector<SkinsInventoryItemUI*> tiles;
    // order_ keeps the inventory's order, which the map keyed by id does not.
    for (const auto id : order_) {
        if (auto* tile = Tile(id)) {
            tiles.push_back(tile);
        }
    }
    return tiles;
}

// Rebuilds everything from the inventory. With resetScroll true the list goes back to the top;
// with false it keeps its place, and the first such call also records which items count as already
// seen.
void SkinsInventoryUI::Setup(bool resetScroll) {
    // Read before the tiles go, since the position is relative to a content height that the
    // rebuild changes. 1 is the top.
    const float scroll = itemsParent ? itemsParent->verticalNormalizedPosition() : 1.0f;
    for (const auto& [id, tile] : tilesByInstanceId_) {
        if (tile) {
            // At once: the rebuilt tiles take their places in the layout of this very frame.
            engine::Object::DestroyImmediate(tile->gameObject());
        }
    }
    // Cleared before the inventory is checked, so without a manager or a tile template the window
    // ends up empty instead of keeping handles to destroyed tiles.
    tilesByInstanceId_.clear();
    itemsByInstanceId_.clear();
    order_.clear();

    const auto* inventory = server_client::EconomyInventoryManager::Instance();
    GameObject* parent = itemsContent ? itemsContent->gameObject() : gameObject();
    Handle<SkinsInventoryUI> self(this);
    if (inventory != nullptr && inventoryItemTemplate) {
        for (const auto& owned : inventory->GetOrderedInventory()) {
            const auto* definition = inventory->GetItemByDefId(owned.defId);
            // An item without a definition has nothing to draw. Of two entries with the same
            // instance id the first keeps its tile; a second tile could not be reached through the
            // map.
            if (definition == nullptr || tilesByInstanceId_.contains(owned.id)) {
                continue;
            }
            SkinsInventoryItemUI* tile = inventoryItemTemplate(parent);
            if (tile == nullptr) {
                continue;
            }
            // The callbacks capture a handle, not `this`, so a press after the window is gone does
            // nothing.
            tile->onEquip = [self](std::uint64_t id) {
                if (self) {
                    self->Equip(id);
                }
            };
            tile->onOpenCrate = [self](const core::EconomyInventoryItemData& crate, std::uint64_t id) {
                if (self && self->openCrate) {
                    self->openCrate(crate, id);
                }
            };
            // Recorded only once the tile exists, and next to the tile's own entry: ShowCategory
            // looks the item up with at(), which throws if a tile has no item.
            itemsByInstanceId_.emplace(owned.id, *definition);
            tilesByInstanceId_.emplace(owned.id, Handle<SkinsInventoryItemUI>(tile));
            order_.push_back(owned.id);
            // The New tag needs both a finished first setup and an unseen id. If ids 1 and 2 were
            // recorded as seen and 3 arrives later, only the tile of 3 is tagged.
            tile->Init(*definition, owned.quantity, owned.id,
                       !isFirstSetup_ && !seenInstanceIds_.contains(owned.id));
        }
    }

    // A selected id without a tile is only left out of this copy; the stored record stays.
    for (const auto& [slot, id] : core::LocalSaveStorage::LoadSkinsSelection().selectedSkins) {
        if (auto* tile = Tile(id)) {
            // Must follow Init, which left this tile as not equipped.
            tile->SetEquipState(true);
        }
    }

    // Setup(true), as run by OnEnable, does not end the first-setup state; the first Setup(false)
    // does. Later setups add nothing to the seen ids, so an item that arrives afterwards keeps its
    // tag through further rebuilds.
    if (isFirstSetup_ && !resetScroll) {
        isFirstSetup_ = false;
        for (const auto id : order_) {
            seenInstanceIds_.insert(id);
        }
    }
    // New tiles have not been filtered yet, so the current tab is applied before the scroll
    // position is put back.
    ShowCategory(resetScroll);
    if (!resetScroll && itemsParent) {
        itemsParent->SetVerticalNormalizedPosition(scroll);
    }
}

// Tiles of other tabs are hidden, not destroyed, so switching tabs keeps their equip state and
// tags.
void SkinsInventoryUI::ShowCategory(bool scrollToTop) {
    for (const auto& [id, tile] : tilesByInstanceId_) {
        if (tile) {
            tile->gameObject()->SetActive(CategoryShows(selectedCategory_, itemsByInstanceId_.at(id).type));
        }
    }
    if (scrollToTop && itemsParent) {
        if (itemsContent) {
            // The visible tiles decide the content's height. The layout is brought up to date
            // first so that the top is measured against the new height, not that of the previous
            // tab.
            engine::LayoutRebuilder::ForceRebuildLayoutImmediate(itemsContent.Get());
        }
        itemsParent->SetVerticalNormalizedPosition(1.0f);
    }
}

void SkinsInventoryUI::SelectCategory(SkinsInventoryCategory category) {
    selectedCategory_ = category;
    ShowCategory(true);
}

// Toggles the item in its slot and saves. If the pet slot holds id 7, pressing 7 empties the slot,
// while pressing 9 turns off the tile of 7 and stores 9.
void SkinsInventoryUI::Equip(std::uint64_t instanceId) {
    const auto item = itemsByInstanceId_.find(instanceId);
    if (item == itemsByInstanceId_.end()) {
        return;
    }
    // The whole record is loaded, edited in one slot and saved, so the choices in other slots
    // survive.
    auto selection = core::LocalSaveStorage::LoadSkinsSelection();
    const core::SkinSlot slot = item->second.type;
    const auto equipped = selection.selectedSkins.find(slot);
    // The old tile is switched off in both cases, unequipping and replacing. It may have no tile,
    // for instance when the item is no longer owned; the stored id is still replaced or erased.
    if (equipped != selection.selectedSkins.end()) {
        if (auto* tile = Tile(equipped->second)) {
            tile->SetEquipState(false);
        }
    }
    // The end check comes first because an empty slot has no entry to read.
    if (equipped != selection.selectedSkins.end() && equipped->second == instanceId) {
        selection.selectedSkins.erase(equipped);
    } else {
        selection.selectedSkins[slot] = instanceId;
        if (auto* tile = Tile(instanceId)) {
            tile->SetEquipState(true);
        }
    }
    core::LocalSaveStorage::SaveSkinsSelection(selection);
}

void SkinsInventoryUI::RequestInventory() {
    // Without a backend no request goes out, but the button below still goes through its cooldown.
    if (auto* backend = server_client::EconomyManager::Backend()) {
        backend->RequestInventory();
    }
    if (!requestInventoryButton) {
        return;
    }
    requestInventoryButton->interactable = false;
    // A local copy of the handle is what the delayed call captures, so it needs nothing from this
    // component and copes with a button destroyed during the cooldown.
    Handle<engine::Button> button = requestInventoryButton;
    Invoke(
        [button] {
            if (button) {
                button->interactable = true;
            }
        },
        RequestInventoryCooldown);
}

// --- The window ----------------------------------------------------------------------------------

namespace {

constexpr engine::Vector2 kCenter{0.5f, 0.5f};
constexpr engine::Vector2 kTop{0.5f, 1.0f};
// Used as the grid's cell size. The offsets in BuildInventoryTile are laid out for it: from the
// top, the picture covers 10 to 94, the name 98 to 124 and the button 142 to 182 of 196. Change
// them together.
constexpr engine::Vector2 kTileSize{150.0f, 196.0f};

} // namespace

// Creates an empty tile and wires its parts; Init fills in the item, and the window sets the
// callbacks.
SkinsInventoryItemUI* BuildInventoryTile(GameObject* parent) {
    GameObject* tileObject = GameObject::Create("SkinTile", parent);
    auto* tile = tileObject->AddComponent<SkinsInventoryItemUI>();
    // The rarity shows as a wash over the whole tile and a strip along its bottom.
    auto* wash = w::Background(tileObject, engine::Color::white());
    GameObject* strip = w::Place("RarityStrip", tileObject, {0.5f, 0.0f}, {0.5f, 0.0f}, {150, 8});
    auto* stripImage = w::Background(strip, engine::Color::white(), "UI/WhitePixel");
    // Decoration takes no pointer hits, here and on the picture and tags below, so it can't cover
    // something that should get them.
    stripImage->raycastTarget = false;
    tile->itemRarityBackgroundImages = {Handle<engine::Image>(wash), Handle<engine::Image>(stripImage)};

    GameObject* picture = w::Place("ItemImage", tileObject, kTop, kTop, {84, 84}, {0, -10});
    auto* image = picture->AddComponent<engine::Image>();
    image->raycastTarget = false;
    tile->itemImage = Handle<engine::Image>(image);
    GameObject* name = w::Place("ItemName", tileObject, kTop, kTop, {140, 26}, {0, -98});
    tile->itemNameText = Handle<engine::Text>(w::Label(name, "", false, 16));

    GameObject* role = w::Place("RoleTag", tileObject, {0, 1}, {0, 1}, {26, 26}, {6, -6});
    auto* roleImage = role->AddComponent<engine::Image>();
    roleImage->raycastTarget = false;
    tile->roleExclusiveTag = Handle<engine::Image>(roleImage);
    GameObject* newTag = w::Place("NewTag", tileObject, {1, 1}, {1, 1}, {48, 22}, {-6, -6});
    w::Background(newTag, {0.9f, 0.2f, 0.2f, 1.0f}, "UI/WhitePixel")->raycastTarget = false;
    w::Label(newTag, "SkinsInventory.New", true, 13);
    tile->newTag = Handle<GameObject>(newTag);
    // Shares the right edge with the New tag but sits lower, 76 to 98 against 6 to 28 from the
    // top, so both can show at once.
    GameObject* quantity = w::Place("Quantity", tileObject, {1, 1}, {1, 1}, {48, 22}, {-6, -76});
    tile->quantityText =
        Handle<engine::Text>(w::Label(quantity, "", false, 16, engine::TextAnchor::MiddleRight));

    GameObject* buttonObject = w::Place("EquipButton", tileObject, {0.5f, 0}, {0.5f, 0}, {130, 40}, {0, 14});
    engine::Button* button =
        w::MakeButton(buttonObject, "SkinsInventory.Button.Equip", MenuStyle::ButtonColor, 17);
    tile->equipButton = Handle<engine::Button>(button);
    tile->equipButtonText = Handle<engine::Text>(w::ButtonLabel(button));
    Handle<SkinsInventoryItemUI> target(tile);
    // Wired once for the tile's lifetime. Equip() looks at the item at the time of the press, so
    // the same listener serves crates and wearables.
    button->onClick.AddListener([target] {
        if (target) {
            target->Equip();
        }
    });
    return tile;
}

GameObject* BuildInventoryWindow(GameObject* canvas, std::function<void()> back) {
    GameObject* window = w::Place("Inventory", canvas, kCenter, kCenter, {780, 450}, {0, -45});
    w::Background(window, MenuStyle::Panel);
    auto* inventory = window->AddComponent<SkinsInventoryUI>();
    Handle<SkinsInventoryUI> target(inventory);

    GameObject* tabs = w::Place("Tabs", window, kTop, kTop, {740, 40}, {0, -12});
    w::Line(tabs, 8);
    // The translation key doubles as the object's name. Six buttons 116 wide with five gaps of 8
    // take 736 of the row's 740, so another tab needs narrower buttons.
    const std::pair<const char*, SkinsInventoryCategory> tabButtons[] = {
        {"SkinsInventory.Tab.All", SkinsInventoryCategory::All},
        {"SkinsInventory.Tab.Pets", SkinsInventoryCategory::Pets},
        {"SkinsInventory.Tab.HatsPrisoners", SkinsInventoryCategory::HatsPrisoners},
        {"SkinsInventory.Tab.HatsGuards", SkinsInventoryCategory::HatsGuards},
        {"SkinsInventory.Tab.Crates", SkinsInventoryCategory::Crates},
        {"SkinsInventory.Tab.Other", SkinsInventoryCategory::Other},
    };
    for (const auto& [term, category] : tabButtons) {
        w::MakeButton(w::Row(term, tabs, 40, 116), term, MenuStyle::ButtonColor, 16)
            ->onClick.AddListener([target, category] {
                if (target) {
                    target->SelectCategory(category);
                }
            });
    }

    // The insets of 62 and 66 clear the tabs, which end 52 below the top, and the buttons, which
    // end 56 above the bottom.
    GameObject* view = w::Fill("ScrollView", window, 16, 16, 62, 66);
    w::Background(view, {0, 0, 0, 0.25f}, "UI/WhitePixel");
    // Clips the tiles that are scrolled outside the view.
    view->AddComponent<engine::RectMask2D>();
    auto* scroll = view->AddComponent<engine::ScrollRect>();
    scroll->horizontal = false;
    GameObject* content = GameObject::Create("Content", view);
    engine::RectTransform* contentRect = engine::RectOf(content);
    // Stretched across the view's width and pinned to its top edge; with the pivot at the top too,
    // the content grows downward as tiles are added.
    contentRect->SetAnchors({0, 1}, {1, 1});
    contentRect->SetPivot({0.5f, 1});
    contentRect->SetSizeDelta({0, 0});
    auto* grid = content->AddComponent<engine::GridLayoutGroup>();
    // Of the view's 748 width the padding leaves 728. Four tiles with their gaps take 630 and a
    // fifth would need 790, so a row holds four.
    grid->cellSize = kTileSize;
    grid->spacing = {10, 10};
    grid->padding = {10, 10, 10, 10};
    auto* fitter = content->AddComponent<engine::ContentSizeFitter>();
    // The height follows the grid's rows, which gives the scroll view its range; the width stays
    // with the anchors.
    fitter->verticalFit = engine::ContentSizeFitter::FitMode::PreferredSize;
    scroll->content = Handle<engine::RectTransform>(contentRect);
    scroll->viewport = Handle<engine::RectTransform>(engine::RectOf(view));
    inventory->itemsParent = Handle<engine::ScrollRect>(scroll);
    inventory->itemsContent = Handle<engine::RectTransform>(contentRect);
    // Setup makes no tiles until this is set.
    inventory->inventoryItemTemplate = BuildInventoryTile;

    GameObject* bottom = w::Place("Buttons", window, {0.5f, 0}, {0.5f, 0}, {740, 44}, {0, 12});
    w::Line(bottom, 12);
    engine::Button* refresh =
        w::MakeButton(w::Row("Refresh", bottom, 44, 220), "SkinsInventory.Refresh", MenuStyle::ButtonColor);
    inventory->requestInventoryButton = Handle<engine::Button>(refresh);
    refresh->onClick.AddListener([target] {
        if (target) {
            target->RequestInventory();
        }
    });
    BuildRewardedAdvertButton(bottom, 280);
    w::MakeButton(w::Row("Back", bottom, 44, 200), "Menu.Back")->onClick.AddListener(std::move(back));
    // Registered last, when the handles and the template are in place, so whoever finds the view
    // through the service gets a complete window.
    inventory->RegisterView();
    return window;
}

} // namespace ui
