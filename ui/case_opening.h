#pragma once

#include "core/configuration_assets.h"
#include "core/game_services.h"
#include "engine/base/handle.h"
#include "engine/tween/curve.h"
#include "engine/tween/tween.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"
#include "server_client/economy.h"
#include "ui/skin_cases_manager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {
class Button;
class GameObject;
class Image;
class RectTransform;
class Text;
} // namespace engine

namespace ui {

// One reward tile: picture, rarity colour on every indicator, name.
class RewardSkinItemUI : public engine::Component {
public:
    engine::Handle<engine::Image> itemImage;
    std::vector<engine::Handle<engine::Image>> rarityIndecators;
    engine::Handle<engine::Text> itemNameText;

    void Init(const core::EconomyInventoryItemData& item);
    const core::EconomyInventoryItemData& item() const { return item_; }

private:
    core::EconomyInventoryItemData item_;
};

using RewardTileTemplate = std::function<RewardSkinItemUI*(engine::GameObject* parent)>;

// The strip of reward tiles that slows down and stops on the server's reward. Only the decorative
// tiles around the reward are drawn here. The strip is a tween of its local x on unscaled time,
// eased by the designers' progress curve; hiding the strip stops it where it is.
class CaseScrollAnimationUI : public engine::Component {
public:
    static constexpr float FinishDelay = 0.5f;

    RewardTileTemplate rewardItemUITemplate;
    engine::Handle<engine::RectTransform> rewardsParent;
    engine::Handle<engine::Button> skipButton;
    int itemAmount = 50;
    int extraItemsAmount = 1;
    float spaceBetweenItems = 5.0f;
    float animationTime = 10.0f;
    engine::AnimationCurve animationSpeedCurve;
    float oddsToBeOnSides = 1.0f;
    float tileWidth = 100.0f;
    // The crates' contents (the case window's); the decorative draws; the end of the run.
    const SkinCasesManager* cases = nullptr;
    SkinCasesManager::Random random;
    std::function<void(const core::EconomyInventoryItemData& reward)> onFinished;

    CaseScrollAnimationUI();

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    // Lays the strip out around `reward` and runs it, when shown.
    void Init(std::uint32_t caseDefId, const core::EconomyInventoryItemData& reward);
    // Stops the strip; the reward, or none before Init.
    std::optional<core::EconomyInventoryItemData> Skip();

    CaseStripGeometry Geometry() const;
    bool IsRunning() const { return running_; }
    float endX() const { return endX_; }
    // The tiles of the strip, in order.
    std::vector<RewardSkinItemUI*> Tiles() const;

private:
    engine::Routine Scroll();
    void Stop();
    void Clear();

    std::optional<core::EconomyInventoryItemData> reward_;
    engine::Tween tween_;
    engine::RoutineHandle routine_;
    bool running_ = false;
    // Ticks are counted from the start of a run to its end or stop.
    bool ticking_ = false;
    float endX_ = 0.0f;
    int lastTick_ = 0;
};

// The menu's case-opening window: the crate and its possible rewards, the request to open it, the
// strip that runs to the server's reward, and the reward shown after. Only an answer to its own
// open request is acted on; any other is logged (the collection already holds what it brought).
class CaseOpeningUI : public engine::Component, public server_client::ICaseOpeningView {
public:
    static constexpr std::string_view CasesAssetName = "Data/SkinCasesData";
    static constexpr std::string_view CurveAssetName = "Data/CaseStripCurve";

    engine::Handle<engine::GameObject> beforeOpeningEelements;
    engine::Handle<engine::GameObject> duringOpeningEelements;
    engine::Handle<engine::GameObject> afterOpeningEelements;
    engine::Handle<engine::Image> caseImage;
    engine::Handle<engine::Text> caseName;
    engine::Handle<engine::RectTransform> caseRewardsParent;
    engine::Handle<CaseScrollAnimationUI> caseScrollAnimationUI;
    engine::Handle<engine::Image> rewardImage;
    engine::Handle<engine::Text> rewardName;
    std::vector<engine::Handle<engine::Image>> rewardBackgroundRotatingEffects;
    RewardTileTemplate rewardItemTemplate;
    // Back in the menu's navigation.
    std::function<void()> close;

    // Registers as the economy's case view from now on, shown or not.
    void RegisterView();
    void OnDisable() override;
    void OnDestroy() override;

    void InitWindow(const core::EconomyInventoryItemData& crate, std::uint64_t instanceId);
    void RequestOpenCase();
    void OnCaseOpenResponse(const std::optional<core::EconomyItemBatch>& result) override;
    void SkipAnimation();
    void OnOpeningFinished(const core::EconomyInventoryItemData& reward);
    void Close();

    // The crates' contents, read from the data the first time they are needed.
    const SkinCasesManager& Cases();
    void SetCases(std::unique_ptr<SkinCasesManager> cases);
    bool waitingForAnswer() const { return waitingForAnswer_; }
    std::uint64_t openedCaseInstanceId() const { return openedCaseInstanceId_; }
    std::uint32_t openedCaseDefId() const { return openedCaseDefId_; }
    std::vector<RewardSkinItemUI*> ContentTiles() const;

private:
    void Fail(const char* error);

    std::unique_ptr<SkinCasesManager> cases_;
    std::uint64_t openedCaseInstanceId_ = 0;
    std::uint32_t openedCaseDefId_ = 0;
    bool waitingForAnswer_ = false;
    std::vector<engine::Handle<RewardSkinItemUI>> contentTiles_;
    std::unique_ptr<core::ScopedGameService<server_client::ICaseOpeningView>> registration_;
};

// Builds the menu's "CaseOpening" window under `canvas`.
CaseOpeningUI* BuildCaseOpeningWindow(engine::GameObject* canvas, std::function<void()> close);
RewardSkinItemUI* BuildRewardTile(engine::GameObject* parent);
// The shipped progress curve of the strip; a straight line (logged) when it cannot be read.
engine::AnimationCurve LoadCaseStripCurve();

} // namespace ui
