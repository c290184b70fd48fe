/*
 * Fills a small panel with the local player's rank, and builds that panel in code. UpdateUI is the
 * centre: it reads the rank asset at most once, takes the tier from the shared GameSessionState
 * record, and shows either the games still to play or the progress within the tier.
 * BuildRankDisplay makes the objects and hands their handles to the component before activating
 * it, because OnEnable refreshes at once.
 */
#include "core/rank_display.h"

#include "core/data_asset_json.h"
#include "core/game_session_state.h"
#include "core/safe_string_format.h"
#include "engine/base/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

namespace core {

// A text that does not load gives an empty asset with no log line from here; a text that fails to
// parse is logged first. Neither case throws to the caller, so UpdateUI can go on with the empty
// asset.
RankedAsset RankDisplayUI::LoadAsset() {
    const auto text = DataAssetJson::LoadText(AssetName);
    if (!text) {
        return {};
    }
    try {
        return RankedAsset::FromJson(*text);
    } catch (const std::exception& e) {
        DataAssetJson::LogFailure(AssetName, e.what());
        return {};
    }
}

void RankDisplayUI::OnEnable() {
    UpdateUI();
}

void RankDisplayUI::UpdateUI() {
    // Read at the first refresh, which may come while the display has never been shown (a results
    // panel refreshes its hidden display after a casual match).
    if (!assetRead_ && rankGraphics.rankSprites.empty()) {
        rankGraphics = LoadAsset();
    }
    // Set whether or not the read worked, so a failed read is not tried again at each refresh.
    // Sprites assigned beforehand also rule out a later read.
    assetRead_ = true;
    const RankedData& ranked = GameSessionState::localRankedData;
    const RankTier tier = ranked.GetRankTier();
    if (rankImage) {
        rankImage->sprite = rankGraphics.GetRankSprite(tier);
    }
    if (rankNameText) {
        rankNameText->text = rankGraphics.GetRankName(tier);
    }
    const bool unranked = tier == RankTier::Unranked;
    if (gamesToRankText) {
        gamesToRankText->gameObject()->SetActive(unranked);
        if (unranked) {
            gamesToRankText->text =
                SafeStringFormat::Format(GamesToRankFormat, static_cast<int>(ranked.gamesToGetRank));
        }
    }
    if (rankProgressParent) {
        // The opposite of the games-to-rank line above, so that only one of the two shows.
        rankProgressParent->SetActive(!unranked);
    }
    // The progress text and fill keep their old values here; they sit under the parent hidden just
    // above.
    if (unranked) {
        return;
    }
    // A tier's progress is the last two digits of the rating: 1234 gives 34, shown as "34/100"
    // with a fill of 0.34.
    const int progress = ranked.rankRating % 100;
    if (rankProgressText) {
        rankProgressText->text = std::to_string(progress) + "/" + "100";
    }
    if (rankProgressFill) {
        rankProgressFill->fillAmount = static_cast<float>(progress) / 100.0f;
    }
}

namespace {

// The anchors are fractions of the parent's size, and the zero size delta makes the part fill
// exactly that area: {0.32, 0.55} to {1, 1} is the right 68% and the top 45%.
engine::GameObject* Part(const char* name, engine::GameObject* parent, engine::Vector2 min,
                         engine::Vector2 max) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    engine::RectTransform* rect = engine::RectOf(object);
    rect->SetAnchors(min, max);
    rect->SetSizeDelta({0, 0});
    return object;
}

engine::Text* PartText(const char* name, engine::GameObject* parent, engine::Vector2 min, engine::Vector2 max,
                       int size) {
    auto* text = Part(name, parent, min, max)->AddComponent<engine::Text>();
    text->fontSize = size;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->raycastTarget = false;
    return text;
}

} // namespace

RankDisplayUI* BuildRankDisplay(engine::GameObject* parent) {
    engine::GameObject* root = Part("RankDisplay", parent, {0, 0}, {1, 1});
    // Built inactive so that the references are set before the first refresh.
    root->SetActive(false);
    auto* display = root->AddComponent<RankDisplayUI>();
    auto* emblem = Part("RankImage", root, {0.0f, 0.0f}, {0.3f, 1.0f})->AddComponent<engine::Image>();
    emblem->raycastTarget = false;
    display->rankImage = engine::Handle<engine::Image>(emblem);
    display->rankNameText =
        engine::Handle<engine::Text>(PartText("RankName", root, {0.32f, 0.55f}, {1, 1}, 20));
    display->gamesToRankText =
        engine::Handle<engine::Text>(PartText("GamesToRank", root, {0.32f, 0.0f}, {1, 0.5f}, 15));
    // Lies in the same area as the games-to-rank line, which works because UpdateUI shows one and
    // hides the other.
    engine::GameObject* progress = Part("RankProgress", root, {0.32f, 0.05f}, {1, 0.45f});
    display->rankProgressParent = engine::Handle<engine::GameObject>(progress);
    auto* back = progress->AddComponent<engine::Image>();
    back->color = {0.1f, 0.1f, 0.12f, 0.9f};
    back->raycastTarget = false;
    auto* fill = Part("Fill", progress, {0, 0}, {1, 1})->AddComponent<engine::Image>();
    fill->sprite = "UI/WhitePixel";
    // fillAmount, which UpdateUI sets, takes effect through this type; a plain image would cover
    // the whole bar.
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::ImageFillMethod::Horizontal;
    fill->color = {0.95f, 0.75f, 0.25f, 1.0f};
    fill->raycastTarget = false;
    display->rankProgressFill = engine::Handle<engine::Image>(fill);
    display->rankProgressText =
        engine::Handle<engine::Text>(PartText("RankProgressText", progress, {0, 0}, {1, 1}, 14));
    root->SetActive(true);
    return display;
}

} // namespace core
