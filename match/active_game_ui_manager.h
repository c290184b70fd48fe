#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/world/singleton.h"
#include "server_client/voice_chat_manager.h"

#include <cstdint>
#include <memory>

namespace engine {
class Button;
class GameObject;
} // namespace engine

namespace match {

// The heads-up display while a match runs: the role panels, the item use button, the guard's
// searches, the escaped panel and the players display. Widgets of screens that are not built yet stay
// empty handles, and what would go to them is skipped. Registers the push-to-talk button for the voice
// chat while it lives.
class ActiveGameUIManager : public engine::Singleton<ActiveGameUIManager>,
                            public server_client::IPushToTalkButton {
public:
    // Real seconds the use button stays locked after a use.
    static constexpr float UseItemLockSeconds = 0.5f;

    engine::Handle<engine::GameObject> activeGameUI;
    engine::Handle<engine::GameObject> lootUI;
    engine::Handle<engine::GameObject> prisonerUI;
    engine::Handle<engine::GameObject> guardUI;
    engine::Handle<engine::GameObject> inventoryUI;
    engine::Handle<engine::GameObject> craftingUI;
    engine::Handle<engine::GameObject> solitaryUI;
    engine::Handle<engine::GameObject> timeUI;
    engine::Handle<engine::GameObject> escapedUI;
    engine::Handle<engine::Button> useItemButton;
    engine::Handle<engine::GameObject> searchesLeftUI;
    engine::Handle<engine::GameObject> vignetteEffectUI;
    engine::Handle<engine::GameObject> miniMap;
    engine::Handle<engine::GameObject> tradeRequestUI;
    engine::Handle<engine::GameObject> searchResultUI;
    engine::Handle<engine::GameObject> playersInGameDisplayUI;
    engine::Handle<engine::GameObject> itemHelpIndecatorsUI;
    engine::Handle<engine::GameObject> dropPackageUI;
    engine::Handle<engine::GameObject> buyPointsUI;
    engine::Handle<engine::GameObject> caseDropsUI;
    // May be absent.
    engine::Handle<engine::GameObject> runUIButton;
    engine::Handle<engine::GameObject> pushToTalkUIButton;

    void Awake() override;
    void OnDestroy() override;

    void OnGameStart(core::PlayerRole role);
    void SetUIVisibility(bool visible);
    void OnItemSelected(std::uint8_t itemId);
    static bool CanUseItem(std::uint8_t itemId);
    void OnItemUsePressed();
    void UpdateSearchesLeft();
    void UpdateHeightLevelEffects(core::HeightLevel level);
    void OnOtherEscaped();
    void OnPlayerLeft();
    void OnEscaped();
    void OnTimeChanged(int seconds, bool isDay, std::uint8_t day);
    void OpenCraftingWindow();
    void SetPushToTalkButtonVisible(bool visible) override;

    // The item in the selected inventory slot (0 for none), and that slot (255 for none).
    static std::uint8_t SelectedItem();
    static std::uint8_t SelectedSlot();

private:
    void RefreshPlayersDisplay();
    void TellVignette(core::HeightLevel level);

    std::unique_ptr<core::ScopedGameService<server_client::IPushToTalkButton>> pushToTalkRegistration_;
};

} // namespace match
