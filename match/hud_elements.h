#pragma once

#include "core/game_enums.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"
#include "server_client/voice_chat_manager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class GameObject;
class Image;
class Text;
} // namespace engine

namespace match {

// An index stepped past either end of a list of `count` wraps to the other end.
inline int WrappedIndex(int index, int count) {
    if (index < 0) {
        return count - 1;
    }
    return index >= count ? 0 : index;
}

// Small display components of the match and loading screens. None keeps state beyond what it shows.

// Rotating tips: every "Tips.Sentence..." term of the current language, shuffled once when made;
// each showing starts at a random tip and the arrows step through them with wrap-around.
class TipsUI : public engine::Component {
public:
    static constexpr const char* kTermPrefix = "Tips.Sentence";

    engine::Handle<engine::Text> tipsText;

    void Awake() override;
    void OnEnable() override;
    void ChangeTip(bool next);

    const std::vector<std::string>& tips() const { return tips_; }
    int index() const { return index_; }

private:
    void LoadTips();
    void ShowCurrent();

    std::vector<std::string> tips_;
    int index_ = 0;
    bool loaded_ = false;
};

// The coloured vignette below ground and in the vents.
class VignetteEffectUI : public engine::Component {
public:
    std::vector<engine::Handle<engine::Image>> imagesToUpdate;
    engine::Color undergroundColor{0.05f, 0.0f, 0.1f, 0.6f};
    engine::Color ventsColor{0.1f, 0.08f, 0.0f, 0.6f};
    // Maps whose underground is open enough to go without the vignette.
    std::vector<core::MapId> MapsToIgnoreUndergroundEffects;

    void OnLevelChange(core::HeightLevel level);

private:
    void Tint(const engine::Color& color);
};

// What the voice indicator reads: whom the local voice goes to, and whether voice activation is on.
class IVoiceIndicatorSource {
public:
    virtual ~IVoiceIndicatorSource() = default;
    virtual server_client::SendVoiceToRoles VoiceTarget() = 0;
    virtual bool VoiceActivationActive() = 0;
};

// The microphone icon while the local voice goes out, and beside it the roles that hear it.
class VoiceChatUI : public engine::Singleton<VoiceChatUI> {
public:
    engine::Handle<engine::GameObject> microphoneGO;
    engine::Handle<engine::GameObject> guardGO;
    engine::Handle<engine::GameObject> prisonerGO;
    // Read instead of the scene's voice chat manager when set.
    IVoiceIndicatorSource* voiceSource = nullptr;

    void Start() override;
    void Update() override;
    void UpdateUI();
    // 0 nobody, 1 the own role, 2 everyone; 0 without a voice chat manager or while voice
    // activation is off.
    int VoiceTarget();
};

// The help panel of the selected item.
class ItemHelpIndecatorsUI : public engine::Component {
public:
    static constexpr std::uint8_t kFirstPanelItem = 6;

    std::vector<engine::Handle<engine::GameObject>> panels;

    void OnItemSelected(std::uint8_t itemId);
};

// The head count: prisoners, guards and, once someone got out, the escaped.
class PlayersInGameDisplayUI : public engine::Component {
public:
    engine::Handle<engine::Text> text;

    void UpdateDisplay();
    static std::string DisplayText();
};

// Sizes a static grid window to its items once, when made.
class GridWindowSizeAdjuster : public engine::Component {
public:
    void Awake() override;
    // The size the window takes for its grid and children.
    engine::Vector2 WindowSize() const;
};

// A fill image that spins round while something loads.
class ImageFillAnimationUI : public engine::Component {
public:
    float speed = 1.0f;
    engine::Handle<engine::Image> imageToAnimate;

    void Start() override;
    void Update() override;
};

// The on-screen push-to-talk button: held, it is the push-to-talk key of a phone.
class PushToTalkUIButton : public engine::Component,
                           public engine::IPointerDownHandler,
                           public engine::IPointerUpHandler {
public:
    void OnPointerDown(engine::PointerEventData& data) override;
    void OnPointerUp(engine::PointerEventData& data) override;
    void OnDisable() override;
};

} // namespace match

namespace match {

class ActiveGameUIManager;
class GameUIManager;

// The heads-up elements of "InGame": the vignette, the item help, the head count and the remote
// cameras' manager with its button under the heads-up display; the push-to-talk button and the voice
// icons on the canvas itself (the lobby shows them too); the tips' arrows on the tips text.
void BuildHudElements(engine::GameObject* canvasRoot, engine::GameObject* hudRoot, ActiveGameUIManager* hud,
                      GameUIManager* buttons);
// A rectangle stretched between two anchor points of its parent, with no inset.
engine::GameObject* AnchoredElement(const std::string& name, engine::GameObject* parent,
                                    engine::Vector2 anchorMin, engine::Vector2 anchorMax);
// The tips and the spinner of the loading panel.
void BuildLoadingPanelElements(engine::GameObject* panel);

} // namespace match
