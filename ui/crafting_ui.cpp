/*
 * Runs the crafting window: a row of recipe buttons built from the crafting table, a detail area
 * for the selected recipe, and a timed craft that ends in a request to the server. A recipe's
 * table index ties it all together: it numbers the buttons, selects the details and is what the
 * request carries. OnGameStart must have built the buttons before a press can reach SelectRecipe.
 * From there StartCrafting runs the progress tween, whose completion calls RequestCrafting, while
 * CancelCrafting ends the craft early. The crafting_ flag locks the selection between start and
 * end, and affordability is read from the local inventory in GameSessionState.
 */
#include "ui/crafting_ui.h"

#include "core/game_session_state.h"
#include "core/global_manager.h"
#include "core/guide_popup_triggers.h"
#include "core/items_data_provider.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_manager.h"
#include "server_client/client_requests_sender.h"
#include "ui/inventory_windows.h"
#include "ui/match_window_frame.h"
#include "ui/menu_widgets.h"

#include <fmt/format.h>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

constexpr engine::Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Looks the table up afresh on each call and gives null while the global manager or its crafting
// data manager is absent, so callers check the result before use.
const core::CraftingData* Table() {
    auto* global = core::GlobalManager::Instance();
    if (global == nullptr || !global->craftingDataManager) {
        return nullptr;
    }
    return &global->craftingDataManager->Data();
}

// Turns a table index into a recipe, or null when there is no table or the index is out of range.
// With five recipes, 0 to 4 give a recipe, while -1 and 5 give null.
const core::CraftingRecipe* RecipeAt(int index) {
    const core::CraftingData* table = Table();
    if (table == nullptr || index < 0 || static_cast<std::size_t>(index) >= table->craftables.size()) {
        return nullptr;
    }
    return &table->craftables[static_cast<std::size_t>(index)];
}

bool CanCraft(const core::CraftingRecipe& recipe) {
    return recipe.CanCraft(core::GameSessionState::localInventory);
}

core::IGuidePopupsService* Guide() {
    return core::GameServices<core::IGuidePopupsService>::Get();
}

} // namespace

// --- RecipeSelectionButton -----------------------------------------------------------------------

void RecipeSelectionButton::OnPressed() {
    if (craftingUI) {
        craftingUI->SelectRecipe(recipeIndex);
    }
}

void RecipeSelectionButton::UpdateVisuals(bool canCraft) {
    if (backgroundImage) {
        backgroundImage->color = canCraft ? canCraftColor : cantCraftColor;
    }
}

void RecipeSelectionButton::SetSelectMark(bool selected) {
    if (selectedMark) {
        selectedMark->SetActive(selected);
    }
}

void RecipeSelectionButton::Init(int index, const std::string& icon) {
    recipeIndex = index;
    if (productImage) {
        productImage->sprite = icon;
    }
}

// --- CraftingUI ----------------------------------------------------------------------------------

void CraftingUI::OnGameStart() {
    // A second window logs the error and stops here, so it neither takes over instance_ nor
    // registers itself as the crafting service.
    if (instance_ && instance_.Get() != this) {
        engine::Log::Error("There are 2 Instances of this");
        return;
    }
    instance_ = Handle<CraftingUI>(this);
    if (!registration_) {
        Handle<CraftingUI> self(this);
        // The predicate captures a handle instead of a raw pointer, so it turns false once the
        // window is gone.
        registration_ = std::make_unique<core::ScopedGameService<core::ICraftingService>>(
            this, [self] { return static_cast<bool>(self); });
    }
    buttons_.clear();
    if (!recipes) {
        engine::Log::Error("The crafting window has no recipes list");
        return;
    }
    // A new match in the same scene starts from a fresh list (the map may differ); whatever else
    // stands under the list in the scene only shows the layout.
    for (GameObject* old : std::vector<GameObject*>(recipes->children())) {
        // The loop walks a copy of the child list, so destroying a child cannot disturb the
        // iteration.
        engine::Object::Destroy(old);
    }
    const core::CraftingData* table = Table();
    if (table == nullptr) {
        engine::Log::Error("The crafting window has no crafting table");
        return;
    }
    for (std::size_t i = 0; i < table->craftables.size(); ++i) {
        const core::CraftingRecipe& recipe = table->craftables[i];
        auto* button = engine::InstantiateAs<RecipeSelectionButton>(recipeTemplate, recipes.Get());
        if (button == nullptr) {
            engine::Log::Error("The recipe template has no RecipeSelectionButton");
            // Stopping here leaves buttons_ shorter than the table, so a valid recipe index does
            // not guarantee a button; SelectRecipe checks both.
            return;
        }
        button->craftingUI = Handle<CraftingUI>(this);
        button->Init(static_cast<int>(i), core::ItemsDataProvider::GetItemIcon(recipe.Product));
        button->SetSelectMark(false);
        if (auto* tooltip = button->gameObject()->GetComponent<ItemTooltipTriggerUI>()) {
            tooltip->Init(recipe.Product);
        }
        // The index stays the table's, so a hidden recipe keeps the others' numbers.
        if (!recipe.DisplayInMaps.empty() && !recipe.IsShownInMap(core::GameSessionState::map)) {
            // An empty DisplayInMaps means the recipe is shown on every map. A hidden one still
            // gets its entry in buttons_: with recipe 2 hidden, the button of recipe 3 stays at
            // buttons_[3].
            button->gameObject()->SetActive(false);
        }
        buttons_.emplace_back(button);
    }
    if (craftButtonText) {
        craftButtonText->text = core::TranslationManager::GetTranslation("Craft.CraftButton");
    }
}

void CraftingUI::OnDestroy() {
    // A duplicate window that OnGameStart turned away must not clear the handle of the one in
    // charge.
    if (instance_.Get() == this) {
        instance_.Reset();
    }
    registration_.reset();
    UIWindow::OnDestroy();
}

void CraftingUI::OpenWindow() {
    if (auto* windows = core::UIWindowsManager::Instance();
        windows != nullptr && windows->AnyWindowOpen(core::WindowType::Crafting)) {
        return;
    }
    // Tested before the base class opens the window. A fresh opening starts at the first recipe,
    // but a craft still running keeps its selection, because the progress shown belongs to that
    // recipe.
    if (!IsWindowOpen() && !crafting_) {
        selected_ = 0;
    }
    UIWindow::OpenWindow();
    // Closing does not cancel a craft here, so the window can be reopened in the middle of one.
    // The arrow, label and disabled button then stay as StartCrafting set them.
    if (crafting_) {
        return;
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        const core::CraftingRecipe* recipe = RecipeAt(static_cast<int>(i));
        if (buttons_[i] && recipe != nullptr) {
            // The button backgrounds are coloured from the inventory as it is at opening;
            // SelectRecipe afterwards recomputes just the arrow and the craft button.
            buttons_[i]->UpdateVisuals(CanCraft(*recipe));
            buttons_[i]->SetSelectMark(false);
        }
    }
    SelectRecipe(selected_);
    if (auto* guide = Guide()) {
        guide->ShowGuidePopupIfNeeded(core::GuidePopupType::PrisonerCraft, false);
    }
}

void CraftingUI::CloseWindow() {
    UIWindow::CloseWindow();
    if (auto* guide = Guide()) {
        guide->ClosePopupIfOpen(core::GuidePopupType::PrisonerCraft);
    }
}

// Moves the mark to the given recipe and refills the product, ingredients, arrow and craft button.
// Selecting the current index again is valid and serves as a refresh, which OnFinishedCrafting
// relies on. An unknown index is logged and leaves the selection as it was.
void CraftingUI::SelectRecipe(int index) {
    // The selection is frozen during a craft, so selected_ keeps matching the recipe whose
    // progress is running.
    if (crafting_) {
        return;
    }
    const core::CraftingRecipe* recipe = RecipeAt(index);
    if (recipe == nullptr) {
        engine::Log::Error(fmt::format("Missing recipe {}", index));
        return;
    }
    // The old mark is cleared before selected_ is overwritten, since afterwards the previous
    // button could no longer be found.
    if (selected_ >= 0 && static_cast<std::size_t>(selected_) < buttons_.size() && buttons_[selected_]) {
        buttons_[selected_]->SetSelectMark(false);
    }
    selected_ = index;
    if (static_cast<std::size_t>(index) < buttons_.size() && buttons_[index]) {
        buttons_[index]->SetSelectMark(true);
    }
    if (productTooltipCaller) {
        productTooltipCaller->Init(recipe->Product);
    }
    if (productImage) {
        productImage->sprite = core::ItemsDataProvider::GetItemIcon(recipe->Product);
    }
    ShowIngredients(recipe->Ingredients);
    const bool canCraft = CanCraft(*recipe);
    if (craftArrow) {
        craftArrow->color = canCraft ? canCraftArrowColor : cantCraftArrowColor;
    }
    if (craftButton) {
        craftButton->interactable = canCraft && !crafting_;
    }
}

// Replaces the ingredient icons with one per entry of the list, so an ingredient needed twice
// appears twice. An empty list just clears the row.
void CraftingUI::ShowIngredients(const std::vector<std::uint8_t>& items) {
    for (const auto& icon : ingredients_) {
        if (icon) {
            engine::Object::Destroy(icon->gameObject());
        }
    }
    ingredients_.clear();
    if (!ingridientsParent) {
        return;
    }
    constexpr float size = 56.0f;
    constexpr float step = size + 8.0f;
    // Centres the row on the parent. The step is 56 + 8 = 64, so three items start at -64 and sit
    // at -64, 0 and 64, while two sit at -32 and 32.
    const float start = -step * static_cast<float>(items.size() - 1) / 2.0f;
    for (std::size_t i = 0; i < items.size(); ++i) {
        GameObject* object =
            w::Place(fmt::format("Ingredient{}", i + 1), ingridientsParent.Get(), {0.5f, 0.5f}, {0.5f, 0.5f},
                     {size, size}, {start + step * static_cast<float>(i), 0.0f});
        engine::Image* icon = w::Background(object, kWhite, core::ItemsDataProvider::GetItemIcon(items[i]));
        object->AddComponent<ItemTooltipTriggerUI>()->Init(items[i]);
        ingredients_.emplace_back(icon);
    }
}

bool CraftingUI::CanCraftSelected() const {
    const core::CraftingRecipe* recipe = RecipeAt(selected_);
    return recipe != nullptr && CanCraft(*recipe);
}

// Locks the window and runs the progress fill for the recipe's craft time. Nothing is sent yet;
// the request follows when the fill completes. A second press during a craft is ignored.
void CraftingUI::StartCrafting() {
    if (crafting_ || !CanCraftSelected()) {
        return;
    }
    crafting_ = true;
    const core::CraftingData* table = Table();
    const float duration = table != nullptr ? table->GetCraftTime(static_cast<std::size_t>(selected_)) : 0.0f;
    if (craftArrow) {
        craftArrow->color = craftingArrowColor;
    }
    if (craftButtonText) {
        craftButtonText->text = core::TranslationManager::GetTranslation("Craft.CraftButtonWhileCrafting");
    }
    if (craftButton) {
        craftButton->interactable = false;
    }
    auto* tweens = engine::TweenSystem::Current();
    // Without a fill image or a tween system there is nothing to wait on, so the request goes out
    // at once instead of leaving crafting_ set for good.
    if (!craftArrowFill || tweens == nullptr) {
        RequestCrafting(selected_);
        return;
    }
    craftArrowFill->fillAmount = 0.0f;
    Handle<CraftingUI> self(this);
    const int index = selected_;
    // The callback holds a handle and its own copy of the index, so a window destroyed during the
    // fill is skipped and the request names the recipe the craft began with.
    fill_ = tweens->Fill(craftArrowFill.Get(), 1.0f, duration)
                .SetEase(engine::Ease::Linear)
                .OnComplete([self, index] {
                    if (self) {
                        self->RequestCrafting(index);
                    }
                });
}

void CraftingUI::RequestCrafting(int index) {
    // Unlocks the window first, so each early return below still leaves it usable.
    OnFinishedCrafting();
    if (index == -1) {
        engine::Log::Error("Something went really wrong(crafting).");
        return;
    }
    const core::CraftingRecipe* recipe = RecipeAt(index);
    // The inventory may have changed while the arrow was filling, so affordability is checked
    // again before sending.
    if (recipe == nullptr || !CanCraft(*recipe)) {
        engine::Log::Error("craft finished but are no resources to craft");
        return;
    }
    // The index is sent as a single byte, which holds table positions 0 to 255.
    server_client::ClientRequestsSender::RequestCrafting(static_cast<std::uint8_t>(index));
}

// Shared end of a completed and a cancelled craft: restores the label, empties the arrow and
// unlocks the selection.
void CraftingUI::OnFinishedCrafting() {
    fill_ = {};
    crafting_ = false;
    if (craftButtonText) {
        craftButtonText->text = core::TranslationManager::GetTranslation("Craft.CraftButton");
    }
    if (craftArrowFill) {
        craftArrowFill->fillAmount = 0.0f;
    }
    // Has to follow the reset of crafting_, because SelectRecipe returns at once while it is set.
    // Reselecting the same recipe brings the arrow colour and the craft button back in line with
    // the inventory.
    SelectRecipe(selected_);
}

void CraftingUI::CancelCrafting() {
    if (!crafting_) {
        return;
    }
    // Killed before OnFinishedCrafting, which empties fill_; after that the running tween could no
    // longer be reached from here.
    fill_.Kill();
    OnFinishedCrafting();
}

// --- Building ------------------------------------------------------------------------------------

namespace {

constexpr float kRecipeSize = 44.0f;

// Template for one recipe button. It carries no recipe of its own: OnGameStart supplies the index,
// icon, tooltip item and owning window for each instance.
GameObject* BuildRecipeButton() {
    GameObject* root = GameObject::Create("RecipeSelectionButton");
    engine::RectOf(root)->SetSizeDelta({kRecipeSize, kRecipeSize});
    auto* element = root->AddComponent<engine::LayoutElement>();
    element->preferredWidth = element->minWidth = kRecipeSize;
    element->preferredHeight = element->minHeight = kRecipeSize;
    auto* recipe = root->AddComponent<RecipeSelectionButton>();
    engine::Image* background = w::Background(root, kWhite);
    recipe->backgroundImage = Handle<engine::Image>(background);
    auto* button = root->AddComponent<engine::Button>();
    button->targetGraphic = Handle<engine::Graphic>(background);
    Handle<RecipeSelectionButton> self(recipe);
    button->onClick.AddListener([self] {
        if (self) {
            self->OnPressed();
        }
    });
    GameObject* mark = w::Fill("SelectedMark", root, -3, -3, -3, -3);
    // Neither the mark nor the product icon is a raycast target, so they do not catch the pointer
    // in place of the button's background.
    w::Background(mark, {1.0f, 0.85f, 0.3f, 1.0f})->raycastTarget = false;
    mark->SetActive(false);
    recipe->selectedMark = Handle<GameObject>(mark);
    engine::Image* product = w::Background(w::Fill("ProductImage", root, 6, 6, 6, 6), kWhite, "");
    product->raycastTarget = false;
    recipe->productImage = Handle<engine::Image>(product);
    root->AddComponent<ItemTooltipTriggerUI>();
    return root;
}

} // namespace

// Builds the window and wires its parts, returning null when the window slots are missing. The
// recipe row stays empty until OnGameStart fills it.
CraftingUI* PlaceCraftingWindow(const match::InGamePanelSlots& slots) {
    if (slots.windows == nullptr || slots.windowsRoot == nullptr) {
        engine::Log::Error("The crafting window needs the window slots");
        return nullptr;
    }
    // The template is registered once, so placing the window again reuses the existing entry.
    if (!engine::TemplateRegistry::Has(CraftingUI::kRecipeTemplate)) {
        engine::TemplateRegistry::Register(CraftingUI::kRecipeTemplate, BuildRecipeButton);
    }
    constexpr float kWidth = 640.0f;
    auto* window = BuildMatchWindow<CraftingUI>(slots.windows, core::WindowType::Crafting, slots.windowsRoot,
                                                "CraftingUI", "Craft.Title", {kWidth, 420.0f}, {0.0f, 40.0f});
    GameObject* root = window->gameObject();
    Handle<CraftingUI> self(window);

    // The row is 640 - 24 = 616 wide and starts 12 from the left, leaving a margin of 12 on both
    // sides.
    GameObject* list =
        w::Place("Recipes", root, {0.0f, 1.0f}, {0.0f, 1.0f}, {kWidth - 24.0f, kRecipeSize}, {12.0f, -56.0f});
    w::Line(list, 6.0f);
    window->recipes = Handle<GameObject>(list);

    GameObject* product =
        w::Place("Product", root, {0.5f, 0.0f}, {0.5f, 0.0f}, {72.0f, 72.0f}, {170.0f, 110.0f});
    window->productImage = Handle<engine::Image>(w::Background(product, kWhite, ""));
    window->productTooltipCaller =
        Handle<ItemTooltipTriggerUI>(product->AddComponent<ItemTooltipTriggerUI>());
    GameObject* arrow =
        w::Place("CraftArrow", root, {0.5f, 0.0f}, {0.5f, 0.0f}, {90.0f, 24.0f}, {60.0f, 110.0f});
    window->craftArrow = Handle<engine::Image>(w::Background(arrow, window->cantCraftArrowColor));
    // Two images make up the arrow: the outer one shows by colour whether the recipe can be made,
    // and this inner one grows from left to right as the craft progresses.
    engine::Image* fill = w::Background(w::Fill("Fill", arrow, 2, 2, 2, 2), window->craftingArrowColor);
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::ImageFillMethod::Horizontal;
    fill->fillAmount = 0.0f;
    fill->raycastTarget = false;
    window->craftArrowFill = Handle<engine::Image>(fill);
    // A width of 260 takes four icons side by side: 4 * 56 + 3 * 8 = 248.
    window->ingridientsParent = Handle<GameObject>(
        w::Place("Ingredients", root, {0.5f, 0.0f}, {0.5f, 0.0f}, {260.0f, 72.0f}, {-120.0f, 110.0f}));
    engine::Button* craft = w::MakeButton(
        w::Place("CraftButton", root, {0.5f, 0.0f}, {0.5f, 0.0f}, {200.0f, 48.0f}, {0.0f, 24.0f}),
        "Craft.CraftButton", MenuStyle::PlayColor);
    craft->onClick.AddListener([self] {
        if (self) {
            self->StartCrafting();
        }
    });
    window->craftButton = Handle<engine::Button>(craft);
    engine::Text* craftText = w::ButtonLabel(craft);
    // The window writes the label itself (it changes while crafting); no term keeps it.
    if (auto* term = craftText->gameObject()->GetComponent<LocalizedText>()) {
        engine::Object::Destroy(term);
    }
    window->craftButtonText = Handle<engine::Text>(craftText);
    // The HUD is optional: without it the window is still built and returned, but gets no opening
    // button. That button also needs the prisoner panel as its parent.
    if (slots.activeGame != nullptr) {
        slots.activeGame->craftingUI = Handle<GameObject>(root);
        if (slots.activeGame->prisonerUI) {
            engine::Button* open =
                w::MakeButton(w::Place("OpenCraftingButton", slots.activeGame->prisonerUI.Get(), {1.0f, 0.5f},
                                       {1.0f, 0.5f}, {120.0f, 44.0f}, {-16.0f, 60.0f}),
                              "Craft.OpenButton", MenuStyle::ButtonColor, 18);
            Handle<match::ActiveGameUIManager> hud(slots.activeGame);
            open->onClick.AddListener([hud] {
                if (hud) {
                    hud->OpenCraftingWindow();
                }
            });
        }
    }
    return window;
}

} // namespace ui
