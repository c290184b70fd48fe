#pragma once

#include "core/configuration_assets.h"
#include "core/player_records.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"

#include <string>
#include <string_view>

namespace engine {
class GameObject;
class Image;
class Text;
} // namespace engine

namespace core {

// The local player's rank emblem with its progress to the next tier. It sits in the main menu and on
// the match results, so it lives below both. It refreshes when shown; whoever hears of new ranked
// data calls UpdateUI.
class RankDisplayUI : public engine::Component {
public:
    static constexpr std::string_view AssetName = "Data/RankedData";
    static constexpr std::string_view GamesToRankFormat = "Play {0} more games to get a rank";

    // Read from the asset at the first refresh when none was given.
    RankedAsset rankGraphics;
    engine::Handle<engine::Image> rankImage;
    engine::Handle<engine::Text> rankNameText;
    engine::Handle<engine::Text> gamesToRankText;
    engine::Handle<engine::GameObject> rankProgressParent;
    engine::Handle<engine::Image> rankProgressFill;
    engine::Handle<engine::Text> rankProgressText;

    void OnEnable() override;
    // Shows GameSessionState's ranked data of the local player.
    void UpdateUI();

    // The shipped asset; an empty one (every look-up logged and blank) when it does not read.
    static RankedAsset LoadAsset();

private:
    bool assetRead_ = false;
};

// A rank display with its emblem, name, progress bar and games-to-rank line filling `parent`.
RankDisplayUI* BuildRankDisplay(engine::GameObject* parent);

} // namespace core
