#pragma once

#include "core/game_services.h"
#include "core/match_panel_services.h"
#include "core/ui_window.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/tween/tween.h"
#include "engine/world/component.h"

#include <cstdint>
#include <memory>
#include <vector>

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

class CraftingUI;
class ItemTooltipTriggerUI;

// One recipe of the crafting window: its product's icon, coloured by whether it can be crafted now.
class RecipeSelectionButton : public engine::Component {
public:
    engine::Handle<CraftingUI> craftingUI;
    engine::Handle<engine::Image> backgroundImage;
    engine::Handle<engine::GameObject> selectedMark;
    engine::Handle<engine::Image> productImage;
    engine::Color canCraftColor{0.55f, 0.85f, 0.55f, 1.0f};
    engine::Color cantCraftColor{0.55f, 0.55f, 0.55f, 1.0f};
    int recipeIndex = 0;

    void OnPressed();
    void UpdateVisuals(bool canCraft);
    void SetSelectMark(bool selected);
    void Init(int index, const std::string& icon);
};

// The prisoner's crafting window: recipes in the crafting table's order (those of other maps hidden),
// the selected recipe's product and ingredients, and the craft button that fills the arrow over the
// recipe's time and then asks the server for the product.
class CraftingUI : public core::UIWindow, public core::ICraftingService {
public:
    static constexpr const char* kRecipeTemplate = "UI/RecipeSelectionButton";

    engine::Handle<engine::GameObject> recipes;
    // One recipe button; each recipe gets a copy under `recipes`.
    engine::Template recipeTemplate{kRecipeTemplate};
    engine::Handle<ItemTooltipTriggerUI> productTooltipCaller;
    engine::Handle<engine::Image> productImage;
    engine::Handle<engine::GameObject> ingridientsParent;
    engine::Handle<engine::Image> craftArrow;
    engine::Handle<engine::Image> craftArrowFill;
    engine::Handle<engine::Button> craftButton;
    engine::Handle<engine::Text> craftButtonText;
    engine::Color canCraftArrowColor{0.3f, 0.85f, 0.35f, 1.0f};
    engine::Color cantCraftArrowColor{0.5f, 0.5f, 0.5f, 1.0f};
    engine::Color craftingArrowColor{1.0f, 0.85f, 0.3f, 1.0f};

    static CraftingUI* Instance() { return instance_.Get(); }

    void OnGameStart() override;
    void OnDestroy() override;
    void OpenWindow() override;
    void CloseWindow() override;
    void SelectRecipe(int index);
    void StartCrafting();
    void RequestCrafting(int index);
    void OnFinishedCrafting();
    // core::ICraftingService
    void CancelCrafting() override;
    bool IsCraftingInProgress() const override { return crafting_; }
    bool CanCraftSelected() const;

    int SelectedRecipe() const { return selected_; }
    // The recipe buttons in the crafting table's order.
    const std::vector<engine::Handle<RecipeSelectionButton>>& RecipeButtons() const { return buttons_; }
    // The ingredient icons of the selected recipe, in its order.
    const std::vector<engine::Handle<engine::Image>>& IngredientIcons() const { return ingredients_; }

private:
    void ShowIngredients(const std::vector<std::uint8_t>& items);

    inline static engine::Handle<CraftingUI> instance_;
    int selected_ = 0;
    bool crafting_ = false;
    engine::Tween fill_;
    std::vector<engine::Handle<RecipeSelectionButton>> buttons_;
    std::vector<engine::Handle<engine::Image>> ingredients_;
    std::unique_ptr<core::ScopedGameService<core::ICraftingService>> registration_;
};

// Builds the crafting window in its window slot and the prisoner's button that opens it.
CraftingUI* PlaceCraftingWindow(const match::InGamePanelSlots& slots);

} // namespace ui
