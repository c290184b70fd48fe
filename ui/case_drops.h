#pragma once

#include "core/drops_service.h"
#include "core/game_enums.h"
#include "core/game_services.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "server_client/economy.h"
#include "server_client/server_events.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class GameObject;
class Image;
class RectTransform;
class Text;
} // namespace engine

namespace ui {

// One line of the drops list: who got what.
class CaseDropItemUI : public engine::Component {
public:
    engine::Handle<engine::Text> playerNameText;
    engine::Handle<engine::Text> prizeNameText;
    engine::Handle<engine::Image> rewardImage;
};

// The match's list of case drops announced to the lobby. While it lives it is where the server's
// player-got-drop events go; each line removes itself after a few seconds.
class CaseDropsUI : public engine::Component {
public:
    static constexpr float LineDuration = 7.0f;
    using LineTemplate = std::function<CaseDropItemUI*(engine::GameObject* parent)>;

    LineTemplate caseDropItemUITemplate;
    engine::Handle<engine::RectTransform> dropsParent;

    // Takes the server's player-got-drop events from now on (the newest list wins).
    void RegisterApplier();
    void OnDestroy() override;

    // A line for a prize a player of this game got; an unknown player or prize is logged and skipped.
    void AddDrop(std::uint32_t prizeDefId, int playerId);
    std::vector<CaseDropItemUI*> Lines() const;

private:
    static inline engine::Handle<CaseDropsUI> applierOwner_;
};

// Asks for a case drop when a match ends in a way that earns one, and announces a dropped case to
// the lobby. It registers as the economy's drops view and as the drops service the match calls.
class DropsManager : public engine::Component, public server_client::IDropsView, public core::IDropsService {
public:
    // Drop crates have definition ids above this; only they are announced.
    static constexpr std::uint32_t DropCrateDefIdFloor = 899;

    void Register();
    void OnDestroy() override;

    void OnGameEnd(core::GameEndReason reason) override;
    void OnDropReceived(const std::optional<core::EconomyItemBatch>& result) override;

private:
    std::unique_ptr<core::ScopedGameService<server_client::IDropsView>> viewRegistration_;
    std::unique_ptr<core::ScopedGameService<core::IDropsService>> serviceRegistration_;
};

// Builds the drops list (with its drops manager) in the upper right of `hud`, registered.
CaseDropsUI* BuildCaseDropsUI(engine::GameObject* hud);
CaseDropItemUI* BuildCaseDropLine(engine::GameObject* parent);

} // namespace ui
