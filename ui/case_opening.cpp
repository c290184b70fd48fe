/*
 * Runs the opening of a crate, from the list of its possible contents through a scrolling strip to
 * the reward. CaseOpeningUI switches between three panels and talks to the economy backend;
 * CaseScrollAnimationUI fills and moves the strip; RewardSkinItemUI draws one tile in either
 * place. The calls go in order: InitWindow picks the crate, RequestOpenCase asks the backend,
 * OnCaseOpenResponse starts the strip with the reward already decided, and the strip's end or a
 * skip leads to OnOpeningFinished. The animation therefore never affects what the player gets.
 */
#include "ui/case_opening.h"

#include "core/audio_manager.h"
#include "core/data_asset_json.h"
#include "core/global_manager.h"
#include "core/translation_manager.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "ui/menu_widgets.h"
#include "ui/skins_inventory.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace ui {

namespace w = widgets;
using engine::GameObject;
using engine::Handle;

namespace {

// An empty handle is passed over, so a window without one of its panels still works.
void Show(const Handle<GameObject>& object, bool shown) {
    if (object) {
        object->SetActive(shown);
    }
}

// Does nothing when there is no backend.
void RequestInventoryAgain() {
    if (auto* backend = server_client::EconomyManager::Backend()) {
        backend->RequestInventory();
    }
}

} // namespace

// --- RewardSkinItemUI ----------------------------------------------------------------------------

void RewardSkinItemUI::Init(const core::EconomyInventoryItemData& item) {
    item_ = item;
    if (itemImage) {
        itemImage->sprite = item.sprite;
    }
    const engine::Color color = SkinsManager::RarityColor(item.rarity);
    // A tile may carry several indicators; all take the colour of the one rarity, and empty
    // handles are skipped.
    for (const auto& indicator : rarityIndecators) {
        if (indicator) {
            indicator->color = color;
        }
    }
    if (itemNameText) {
        itemNameText->text = item.displayName;
    }
}

// --- CaseScrollAnimationUI -----------------------------------------------------------------------

CaseScrollAnimationUI::CaseScrollAnimationUI() {
    // These two sources serve the choice of filler tiles in Init(). Replacing them does not fix
    // where the strip stops, since Scroll() draws from engine::Random directly.
    random.draw = [](float max) { return engine::Random::Range(0.0f, max); };
    random.index = [](std::size_t size) {
        return static_cast<std::size_t>(engine::Random::Range(0, static_cast<std::int32_t>(size)));
    };
}

// Built anew from the fields at each call. Init(), Scroll() and LateUpdate() agree on positions
// only while those fields stay unchanged during a spin.
CaseStripGeometry CaseScrollAnimationUI::Geometry() const {
    CaseStripGeometry strip;
    strip.itemAmount = itemAmount;
    strip.extraItemsAmount = extraItemsAmount;
    strip.tileWidth = tileWidth;
    strip.spaceBetweenItems = spaceBetweenItems;
    strip.oddsToBeOnSides = oddsToBeOnSides;
    return strip;
}

std::vector<RewardSkinItemUI*> CaseScrollAnimationUI::Tiles() const {
    std::vector<RewardSkinItemUI*> tiles;
    if (rewardsParent) {
        for (GameObject* child : rewardsParent->gameObject()->children()) {
            if (auto* tile = child->GetComponent<RewardSkinItemUI>()) {
                tiles.push_back(tile);
            }
        }
    }
    return tiles;
}

// Ends a spin without calling onFinished, because the routine that would call it is stopped. The
// reward is kept, which lets Skip() return it afterwards.
void CaseScrollAnimationUI::Stop() {
    tween_.Kill();
    if (routine_.IsRunning()) {
        StopRoutine(routine_);
    }
    routine_ = {};
    running_ = false;
    ticking_ = false;
}

void CaseScrollAnimationUI::Clear() {
    Stop();
    if (rewardsParent) {
        // A copy of the child list, since destroying a child changes the original while the loop
        // runs. The tiles go immediately, so Init() can add new ones without old ones still among
        // the children.
        const std::vector<GameObject*> tiles = rewardsParent->gameObject()->children();
        for (GameObject* child : tiles) {
            engine::Object::DestroyImmediate(child);
        }
    }
}

// Enabling wipes the strip and its reward, so Init() has to come after the object is shown.
// Showing it later would throw away what Init() built.
void CaseScrollAnimationUI::OnEnable() {
    Clear();
    reward_.reset();
    if (skipButton) {
        skipButton->gameObject()->SetActive(false);
    }
}

void CaseScrollAnimationUI::OnDisable() {
    // The routine stops with the object; the tween would run on unseen, so it goes too.
    tween_.Kill();
    // The routine handle is left as it is here; the Clear() in the next OnEnable() or Init()
    // resets it.
    running_ = false;
    ticking_ = false;
}

void CaseScrollAnimationUI::Init(std::uint32_t caseDefId, const core::EconomyInventoryItemData& reward) {
    Clear();
    // The strip keeps its own copy, and the pointers passed on below refer to that copy, so they
    // do not depend on the caller's object.
    reward_ = reward;
    const CaseStripGeometry strip = Geometry();
    const int count = strip.TileCount();
    // With no case data set, the filler comes from the general definitions. Either result is
    // indexed by tile number below, so it needs at least `count` entries.
    const auto rewards = cases != nullptr ? cases->GetDummyRewards(caseDefId, count, &*reward_, random)
                                          : SkinCasesManager::Definitions(count, &*reward_);
    if (rewardsParent && rewardItemUITemplate) {
        for (int i = 0; i < count; ++i) {
            RewardSkinItemUI* tile = rewardItemUITemplate(rewardsParent->gameObject());
            if (tile == nullptr) {
                continue;
            }
            // The real reward always takes the reward tile, whatever the filler list holds there.
            // A null filler shows the reward too, so no tile stays blank.
            const auto* shown = i == strip.RewardTile() ? &*reward_ : rewards[static_cast<std::size_t>(i)];
            tile->Init(shown != nullptr ? *shown : *reward_);
            engine::RectTransform* rect = engine::RectOf(tile->gameObject());
            // Centre anchors make TileX an offset from the middle of the parent, which has to
            // match the parent's own movement.
            rect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rect->SetAnchoredPosition({strip.TileX(i), 0.0f});
        }
        // From here on only the parent moves; the tiles keep their places inside it.
        rewardsParent->transform()->SetLocalPosition({strip.StartX(), 0.0f, 0.0f});
    }
    // On an inactive object the strip is filled but does not run, and onFinished is not called.
    if (gameObject()->activeInHierarchy()) {
        running_ = true;
        ticking_ = true;
        routine_ = StartRoutine(Scroll());
        if (skipButton) {
            skipButton->gameObject()->SetActive(true);
        }
    }
}

engine::Routine CaseScrollAnimationUI::Scroll() {
    const CaseStripGeometry strip = Geometry();
    // Two random draws go into the end position, so repeated spins need not stop at the same spot.
    endX_ = strip.EndX(engine::Random::Value(), engine::Random::Value());
    // Starting from the tick of the start position keeps the first frame silent until the strip
    // has really moved on by a step.
    lastTick_ = CaseStripGeometry::Tick(strip.StartX(), strip.TickSpacing());
    running_ = true;
    ticking_ = true;
    // Without a tween system or a parent the movement is left out, but the routine still reaches
    // onFinished, so the reward is shown all the same.
    if (auto* tweens = engine::TweenSystem::Current(); tweens != nullptr && rewardsParent) {
        engine::Transform* target = rewardsParent->transform();
        target->SetLocalPosition({strip.StartX(), 0.0f, 0.0f});
        // Copied into the easing function, so the tween does not reach back into this component
        // for it.
        const engine::AnimationCurve curve = animationSpeedCurve;
        // Unscaled time keeps the strip moving when game time is slowed or paused. The easing is
        // clamped, so a curve value of 1.05 counts as 1 and the strip cannot run past endX_.
        tween_ = tweens->LocalMoveX(target, endX_, animationTime)
                     .SetTime(engine::TweenTime::Unscaled)
                     .SetEase([curve](float t) { return std::clamp(curve.Evaluate(t), 0.0f, 1.0f); });
        co_await engine::WaitWhile([this] { return tween_.IsPlaying(); });
    }
    running_ = false;
    // A real-time wait, in keeping with the unscaled tween. Ticking stays on through this pause
    // although the movement is over.
    co_await engine::WaitRealtime(FinishDelay);
    // Let go before onFinished runs: the callback may lead back to Stop(), which must not stop the
    // very routine that is calling it.
    routine_ = {};
    ticking_ = false;
    if (skipButton) {
        skipButton->gameObject()->SetActive(false);
    }
    if (reward_ && onFinished) {
        onFinished(*reward_);
    }
}

void CaseScrollAnimationUI::LateUpdate() {
    if (!ticking_ || !rewardsParent) {
        return;
    }
    // Compares whole steps, not distance. A frame that jumps from tick 4 to tick 7 plays one
    // sound, not three.
    const int tick =
        CaseStripGeometry::Tick(rewardsParent->transform()->localPosition().x, Geometry().TickSpacing());
    if (tick != lastTick_) {
        lastTick_ = tick;
        if (auto* effects = core::AudioEffectsManager::Instance()) {
            effects->PlaySound(core::SoundEffect::CaseOpeningTik, core::AudioLayer::UI);
        }
    }
}

// Since Stop() prevents onFinished, the caller has to finish the opening with the returned reward.
// The result is empty if Init() has not run since the strip was last enabled.
std::optional<core::EconomyInventoryItemData> CaseScrollAnimationUI::Skip() {
    Stop();
    if (skipButton) {
        skipButton->gameObject()->SetActive(false);
    }
    return reward_;
}

// --- CaseOpeningUI -------------------------------------------------------------------------------

void CaseOpeningUI::RegisterView() {
    Handle<CaseOpeningUI> self(this);
    // The check lets the registration tell whether the window still exists; OnDestroy() takes the
    // registration back.
    registration_ = std::make_unique<core::ScopedGameService<server_client::ICaseOpeningView>>(
        this, [self] { return static_cast<bool>(self); });
}

void CaseOpeningUI::OnDisable() {
    // Left before the answer came: whatever comes later only updates the collection.
    waitingForAnswer_ = false;
}

void CaseOpeningUI::OnDestroy() {
    registration_.reset();
}

// Loads the case data at first use and keeps it. A missing or unreadable asset leaves the data
// empty, and that result is kept as well, so the load is not tried again on each call.
const SkinCasesManager& CaseOpeningUI::Cases() {
    if (!cases_) {
        core::SkinCasesDataAsset data;
        if (const auto text = core::DataAssetJson::LoadText(CasesAssetName)) {
            try {
                data = core::SkinCasesDataAsset::FromJson(*text);
            } catch (const std::exception& e) {
                core::DataAssetJson::LogFailure(CasesAssetName, e.what());
            }
        }
        // The look-up asks for the inventory manager at every call, so this object may be built
        // before the manager exists; until then each definition is null.
        cases_ = std::make_unique<SkinCasesManager>(
            std::move(data), [](std::uint32_t defId) -> const core::EconomyInventoryItemData* {
                const auto* inventory = server_client::EconomyInventoryManager::Instance();
                return inventory != nullptr ? inventory->GetItemByDefId(defId) : nullptr;
            });
    }
    return *cases_;
}

// Passing null makes the next Cases() load the asset again. The strip gets a fresh pointer before
// each spin, so it follows a replacement made here.
void CaseOpeningUI::SetCases(std::unique_ptr<SkinCasesManager> cases) {
    cases_ = std::move(cases);
}

std::vector<RewardSkinItemUI*> CaseOpeningUI::ContentTiles() const {
    std::vector<RewardSkinItemUI*> tiles;
    for (const auto& tile : contentTiles_) {
        if (tile) {
            tiles.push_back(tile.Get());
        }
    }
    return tiles;
}

// Has to run before RequestOpenCase(), which sends the instance id stored here. It also brings the
// window back to its first panel, so the same window can serve one crate after another.
void CaseOpeningUI::InitWindow(const core::EconomyInventoryItemData& crate, std::uint64_t instanceId) {
    Show(beforeOpeningEelements, true);
    Show(duringOpeningEelements, false);
    Show(afterOpeningEelements, false);
    waitingForAnswer_ = false;
    openedCaseInstanceId_ = instanceId;
    openedCaseDefId_ = crate.defId;
    if (caseImage) {
        caseImage->sprite = crate.sprite;
    }
    if (caseName) {
        caseName->text = crate.displayName;
    }
    // The old content tiles go immediately, so the grid does not lay out two crates' contents
    // together. Handles whose tile is already gone are skipped.
    for (const auto& tile : contentTiles_) {
        if (tile) {
            engine::Object::DestroyImmediate(tile->gameObject());
        }
    }
    contentTiles_.clear();
    if (!caseRewardsParent || !rewardItemTemplate) {
        return;
    }
    // Tiles are added group by group in the order the rarities come, so equal rarities stand side
    // by side in the grid.
    for (const auto& [rarity, definitions] : Cases().GetCaseRewardsByRarity(crate.defId)) {
        for (const auto* definition : definitions) {
            if (RewardSkinItemUI* tile = rewardItemTemplate(caseRewardsParent->gameObject())) {
                tile->Init(*definition);
                contentTiles_.emplace_back(tile);
            }
        }
    }
}

// The strip's panel is shown first, so its OnEnable() has cleared the old spin before an answer
// can call Init(). The waiting flag is set before CraftItem(), so an answer delivered during that
// call is still accepted.
void CaseOpeningUI::RequestOpenCase() {
    Show(beforeOpeningEelements, false);
    Show(duringOpeningEelements, true);
    waitingForAnswer_ = true;
    if (auto* backend = server_client::EconomyManager::Backend()) {
        backend->CraftItem(openedCaseInstanceId_);
    }
}

// Used once an answer has come back without a reward that can be shown. The inventory is requested
// anew because the crate may have been used up all the same; closing comes last.
void CaseOpeningUI::Fail(const char* error) {
    engine::Log::Error(error);
    RequestInventoryAgain();
    Close();
}

void CaseOpeningUI::OnCaseOpenResponse(const std::optional<core::EconomyItemBatch>& result) {
    if (!waitingForAnswer_) {
        engine::Log::Warning(
            "A crate opening answer arrived while none was awaited; only the inventory takes it");
        return;
    }
    // Cleared before the answer is looked at, so a second answer to the same request takes the
    // branch above and cannot start another spin.
    waitingForAnswer_ = false;
    if (!result) {
        Fail("Couldn't get the case reward!(1)");
        return;
    }
    // The batch can list the opened crate itself, so the reward is the first item with another id.
    // With crate 7 opened and a batch of 7 and 12, item 12 is taken.
    const auto reward = std::find_if(result->begin(), result->end(), [this](const core::EconomyItem& item) {
        return item.id != openedCaseInstanceId_;
    });
    const auto* inventory = server_client::EconomyInventoryManager::Instance();
    // Null in three cases: the batch holds nothing but the crate, there is no inventory manager,
    // or the manager does not know the definition. The strip could not draw a reward in any of
    // them.
    const auto* definition =
        reward != result->end() && inventory != nullptr ? inventory->GetItemByDefId(reward->defId) : nullptr;
    if (definition == nullptr) {
        core::GlobalManager::ShowPopup(core::TranslationManager::GetTranslation("Popup.Skins.NewItem"),
                                       engine::Color::green());
        Fail("Couldn't get the case reward!(2)");
        return;
    }
    if (caseScrollAnimationUI) {
        caseScrollAnimationUI->cases = &Cases();
        Handle<CaseOpeningUI> self(this);
        // Set before Init(), which may start the spin. The handle makes the callback harmless if
        // the window is destroyed before the strip ends.
        caseScrollAnimationUI->onFinished = [self](const core::EconomyInventoryItemData& item) {
            if (self) {
                self->OnOpeningFinished(item);
            }
        };
        caseScrollAnimationUI->Init(openedCaseDefId_, *definition);
    }
}

void CaseOpeningUI::SkipAnimation() {
    // Checked in the hierarchy, so a panel inside a hidden window counts as not running too.
    if (!duringOpeningEelements || !duringOpeningEelements->activeInHierarchy()) {
        engine::Log::Error("Trying to skip animation while its not running??");
        return;
    }
    if (!caseScrollAnimationUI) {
        return;
    }
    // While the answer is still awaited the strip has no reward, so nothing is returned and the
    // panel stays as it is.
    if (const auto reward = caseScrollAnimationUI->Skip()) {
        OnOpeningFinished(*reward);
    }
}

// Reached from the strip's own end or from SkipAnimation(), not from both for one spin. The
// reference may point at the strip's stored reward; hiding the panel leaves that in place, as only
// enabling the strip resets it.
void CaseOpeningUI::OnOpeningFinished(const core::EconomyInventoryItemData& reward) {
    Show(duringOpeningEelements, false);
    Show(afterOpeningEelements, true);
    if (rewardImage) {
        rewardImage->sprite = reward.sprite;
    }
    if (rewardName) {
        rewardName->text = reward.displayName;
    }
    const engine::Color color = SkinsManager::RarityColor(reward.rarity);
    for (const auto& effect : rewardBackgroundRotatingEffects) {
        if (effect) {
            effect->color = color;
        }
    }
    server_client::EconomyInventoryManager::OnNewItems();
}

void CaseOpeningUI::Close() {
    // The callback is optional; without one the window stays open.
    if (close) {
        close();
    }
}

// --- The window ----------------------------------------------------------------------------------

engine::AnimationCurve LoadCaseStripCurve() {
    if (const auto text = core::DataAssetJson::LoadText(CaseOpeningUI::CurveAssetName)) {
        try {
            return engine::AnimationCurve::FromJson(*text);
        } catch (const std::exception& e) {
            core::DataAssetJson::LogFailure(CaseOpeningUI::CurveAssetName, e.what());
        }
    }
    // The fallback is a straight line from (0, 0) to (1, 1) with slope 1, so at half the time the
    // strip has covered half the way.
    return engine::AnimationCurve({{0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}});
}

namespace {

constexpr engine::Vector2 kCenter{0.5f, 0.5f};
constexpr engine::Vector2 kTop{0.5f, 1.0f};
constexpr engine::Vector2 kBottom{0.5f, 0.0f};
// Shared by the tile, the contents grid and the strip's geometry. If the strip used another width
// than the tiles drawn, the marker would point at the wrong place.
constexpr float kRewardTileWidth = 100.0f;

// Ties a button to a method through a handle, so a click after the target is gone does nothing.
template <class T> void OnClick(engine::Button* button, Handle<T> target, void (T::*method)()) {
    button->onClick.AddListener([target, method] {
        if (target) {
            (target.Get()->*method)();
        }
    });
}

} // namespace

RewardSkinItemUI* BuildRewardTile(GameObject* parent) {
    GameObject* tileObject = GameObject::Create("RewardTile", parent);
    // The strip has no layout group, so this size counts there; in the contents grid the cell size
    // applies.
    engine::RectOf(tileObject)->SetSizeDelta({kRewardTileWidth, 120});
    auto* layout = tileObject->AddComponent<engine::LayoutElement>();
    layout->preferredWidth = kRewardTileWidth;
    layout->preferredHeight = 120;
    auto* tile = tileObject->AddComponent<RewardSkinItemUI>();
    auto* background = w::Background(tileObject, {0.16f, 0.18f, 0.23f, 1.0f});
    background->raycastTarget = false;
    GameObject* strip = w::Place("Rarity", tileObject, kBottom, kBottom, {kRewardTileWidth, 6});
    auto* indicator = w::Background(strip, engine::Color::white(), "UI/WhitePixel");
    indicator->raycastTarget = false;
    tile->rarityIndecators = {Handle<engine::Image>(indicator)};
    GameObject* picture = w::Place("ItemImage", tileObject, kTop, kTop, {64, 64}, {0, -8});
    auto* image = picture->AddComponent<engine::Image>();
    image->raycastTarget = false;
    tile->itemImage = Handle<engine::Image>(image);
    // The name starts 10 units above the bottom edge, which leaves 4 above the 6-unit rarity bar.
    // It wraps within its 34 units of height.
    GameObject* name =
        w::Place("ItemName", tileObject, kBottom, kBottom, {kRewardTileWidth - 4, 34}, {0, 10});
    engine::Text* text = w::Label(name, "", false, 13);
    text->wrap = true;
    tile->itemNameText = Handle<engine::Text>(text);
    return tile;
}

// Builds three panels that fill the same area, of which the opening logic shows one at a time. The
// first is left visible, the other two start hidden.
CaseOpeningUI* BuildCaseOpeningWindow(GameObject* canvas, std::function<void()> close) {
    GameObject* window = w::Place("CaseOpening", canvas, kCenter, kCenter, {780, 450}, {0, -45});
    w::Background(window, MenuStyle::Panel);
    auto* opening = window->AddComponent<CaseOpeningUI>();
    opening->close = std::move(close);
    opening->rewardItemTemplate = BuildRewardTile;
    Handle<CaseOpeningUI> target(opening);

    // Before: the crate, what it may hold, open and back.
    GameObject* before = w::Fill("Before", window, 16, 16, 12, 12);
    opening->beforeOpeningEelements = Handle<GameObject>(before);
    GameObject* crate = w::Place("CaseImage", before, kTop, kTop, {96, 96}, {-200, 0});
    opening->caseImage = Handle<engine::Image>(crate->AddComponent<engine::Image>());
    opening->caseImage->raycastTarget = false;
    GameObject* crateName = w::Place("CaseName", before, kTop, kTop, {360, 40}, {100, -28});
    opening->caseName = Handle<engine::Text>(w::Label(crateName, "", false, MenuStyle::TitleSize));
    w::Label(w::Place("ContentsTitle", before, kTop, kTop, {600, 28}, {0, -110}), "CaseOpening.Contents",
             true, 18);
    GameObject* contents = w::Place("Contents", before, kTop, kTop, {740, 240}, {0, -140});
    auto* grid = contents->AddComponent<engine::GridLayoutGroup>();
    // Six tiles fit in a row: 6 x 100 + 5 x 8 = 640, while seven would need 748 of the 740
    // available. Two rows take 228 of the 240 units of height.
    grid->cellSize = {kRewardTileWidth, 110};
    grid->spacing = {8, 8};
    grid->childAlignment = engine::TextAnchor::UpperCenter;
    opening->caseRewardsParent = Handle<engine::RectTransform>(engine::RectOf(contents));
    GameObject* beforeButtons = w::Place("Buttons", before, kBottom, kBottom, {500, 44});
    w::Line(beforeButtons, 12);
    OnClick(w::MakeButton(w::Row("Open", beforeButtons, 44, 240), "CaseOpening.Open", MenuStyle::PlayColor),
            target, &CaseOpeningUI::RequestOpenCase);
    OnClick(w::MakeButton(w::Row("Back", beforeButtons, 44, 200), "Menu.Back"), target,
            &CaseOpeningUI::Close);

    // During: the strip behind a mask, a marker at its centre, and skip.
    GameObject* during = w::Fill("During", window, 16, 16, 12, 12);
    opening->duringOpeningEelements = Handle<GameObject>(during);
    GameObject* view = w::Place("StripView", during, kCenter, kCenter, {740, 140}, {0, 30});
    w::Background(view, {0, 0, 0, 0.35f}, "UI/WhitePixel")->raycastTarget = false;
    // Cuts off the tiles outside the view, since the strip is meant to be longer than what is
    // seen.
    view->AddComponent<engine::RectMask2D>();
    // The zero width is intended: tiles are placed by their offset from the centre, so the strip
    // needs no extent of its own.
    GameObject* stripObject = w::Place("Rewards", view, kCenter, kCenter, {0, 120});
    // The component sits on the panel itself, so showing and hiding the panel is what enables,
    // clears and stops the strip.
    auto* scroll = during->AddComponent<CaseScrollAnimationUI>();
    scroll->rewardItemUITemplate = BuildRewardTile;
    scroll->rewardsParent = Handle<engine::RectTransform>(engine::RectOf(stripObject));
    scroll->tileWidth = kRewardTileWidth;
    scroll->animationSpeedCurve = LoadCaseStripCurve();
    GameObject* marker = w::Place("Marker", view, kCenter, kCenter, {4, 140});
    w::Background(marker, {1.0f, 0.85f, 0.2f, 1.0f}, "UI/WhitePixel")->raycastTarget = false;
    GameObject* skip = w::Place("Skip", during, kBottom, kBottom, {200, 44});
    engine::Button* skipButton = w::MakeButton(skip, "CaseOpening.Skip");
    scroll->skipButton = Handle<engine::Button>(skipButton);
    // The click goes to the window and not to the strip, because skipping also has to switch
    // panels and show the reward.
    OnClick(skipButton, target, &CaseOpeningUI::SkipAnimation);
    opening->caseScrollAnimationUI = Handle<CaseScrollAnimationUI>(scroll);
    during->SetActive(false);

    // After: the reward on its rarity glow, and back to the inventory.
    GameObject* after = w::Fill("After", window, 16, 16, 12, 12);
    opening->afterOpeningEelements = Handle<GameObject>(after);
    w::Label(w::Place("Title", after, kTop, kTop, {600, 40}, {0, -6}), "CaseOpening.YouGot", true,
             MenuStyle::TitleSize);
    GameObject* glow = w::Place("RewardGlow", after, kCenter, kCenter, {220, 220}, {0, 20});
    auto* glowImage = w::Background(glow, engine::Color::white(), "UI/RadialFill");
    glowImage->raycastTarget = false;
    GameObject* ring = w::Place("RewardRing", glow, kCenter, kCenter, {180, 180});
    auto* ringImage = w::Background(ring, engine::Color::white(), "UI/Background");
    ringImage->raycastTarget = false;
    // These are the images that take the reward's rarity colour; white until then leaves the tint
    // to OnOpeningFinished().
    opening->rewardBackgroundRotatingEffects = {Handle<engine::Image>(glowImage),
                                                Handle<engine::Image>(ringImage)};
    GameObject* reward = w::Place("RewardImage", glow, kCenter, kCenter, {120, 120});
    opening->rewardImage = Handle<engine::Image>(reward->AddComponent<engine::Image>());
    opening->rewardImage->raycastTarget = false;
    GameObject* rewardName = w::Place("RewardName", after, kCenter, kCenter, {500, 40}, {0, -120});
    opening->rewardName = Handle<engine::Text>(w::Label(rewardName, "", false, 26));
    GameObject* continueRow = w::Place("Continue", after, kBottom, kBottom, {240, 44});
    OnClick(w::MakeButton(continueRow, "CaseOpening.Continue", MenuStyle::PlayColor), target,
            &CaseOpeningUI::Close);
    after->SetActive(false);

    // Registered last, when every panel, handle and button is in place for an answer to use.
    opening->RegisterView();
    return opening;
}

} // namespace ui
