/*
 * Runs the small displays of the match and loading screens and builds the object trees they sit
 * in. Each component turns state held elsewhere (session state, voice chat, translations, frame
 * time) into engine images, texts and active flags, or passes button presses on to the input
 * manager. BuildHudElements and BuildLoadingPanelElements create the objects, attach the
 * components and then fill in their handles, so component code has to cope with handles that are
 * still empty. The elements the match manager switches later are stored in `hud` as handles to
 * their objects and not to their components.
 */
#include "match/hud_elements.h"

#include "core/game_session_state.h"
#include "core/input_manager.h"
#include "core/safe_string_format.h"
#include "core/translation_manager.h"
#include "engine/assets/locale.h"
#include "engine/base/log.h"
#include "engine/base/random.h"
#include "engine/platform/time.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/active_game_ui_manager.h"
#include "match/game_ui_manager.h"
#include "match/remote_cameras.h"

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

namespace match {
namespace {

// Calls SetActive only when the flag really changes, which lets VoiceChatUI::UpdateUI run this
// every frame without toggling objects each time. An empty handle is ignored.
void SetShown(const engine::Handle<engine::GameObject>& object, bool shown) {
    if (object && object->activeSelf() != shown) {
        object->SetActive(shown);
    }
}

// Reads the scene's voice chat manager; absent when there is none.
class ManagerVoiceSource final : public IVoiceIndicatorSource {
public:
    explicit ManagerVoiceSource(server_client::VoiceChatManager* manager) : manager_(manager) {}
    server_client::SendVoiceToRoles VoiceTarget() override { return manager_->GetSendVoiceToRoles(); }
    bool VoiceActivationActive() override { return manager_->voiceActivationActive; }

private:
    // Not owned and dereferenced without a check, so it must not be null. VoiceTarget makes a new
    // adapter for each call, so the pointer is never kept between frames.
    server_client::VoiceChatManager* manager_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------

void TipsUI::LoadTips() {
    // Marks the list as made even when no term matches, so OnEnable does not load and shuffle it a
    // second time.
    loaded_ = true;
    tips_.clear();
    for (const std::string& term : engine::Locale::GetTermsList()) {
        if (term.starts_with(kTermPrefix)) {
            tips_.push_back(core::TranslationManager::GetTranslation(term));
        }
    }
    // The order only has to differ between runs; the shared generator stays untouched for what the
    // clients must agree on.
    std::mt19937 shuffle{std::random_device{}()};
    // Shuffles by giving each tip a random key and sorting on it: keys 90, 10, 50 for tips A, B, C
    // give the order B, C, A.
    std::vector<std::pair<std::uint32_t, std::string>> keyed;
    keyed.reserve(tips_.size());
    for (std::string& tip : tips_) {
        keyed.emplace_back(shuffle(), std::move(tip));
    }
    // Compares the keys alone, never the texts; tips with equal keys stay in the order they were
    // loaded.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        // The texts were moved out above but the vector kept its length, so every slot can be
        // filled again by index.
        tips_[i] = std::move(keyed[i].second);
    }
}

void TipsUI::Awake() {
    LoadTips();
}

void TipsUI::OnEnable() {
    // Covers a showing that comes before Awake has loaded the list.
    if (!loaded_) {
        LoadTips();
    }
    // With an empty list the drawn index is never used, because ShowCurrent returns before it
    // reads a tip.
    index_ = engine::Random::Range(0, static_cast<std::int32_t>(tips_.size()));
    ShowCurrent();
}

// Moves exactly one step, which is all WrappedIndex can fold back: with 5 tips, next from 4 gives
// 5 and becomes 0, and previous from 0 gives -1 and becomes 4. The empty list is handled first,
// since wrapping with a count of 0 could leave the index at -1.
void TipsUI::ChangeTip(bool next) {
    if (tips_.empty()) {
        ShowCurrent();
        return;
    }
    index_ = WrappedIndex(index_ + (next ? 1 : -1), static_cast<int>(tips_.size()));
    ShowCurrent();
}

void TipsUI::ShowCurrent() {
    engine::Text* text = tipsText.Get();
    if (text == nullptr) {
        return;
    }
    // A language without tips shows no tip rather than an empty line.
    if (tips_.empty()) {
        text->gameObject()->SetActive(false);
        return;
    }
    // A text on another object is switched on again here, as an earlier empty list may have hidden
    // it. When the text shares this component's object, as AddTips arranges, the active flag is
    // left to whoever shows that object.
    if (text->gameObject() != gameObject()) {
        text->gameObject()->SetActive(true);
    }
    // The index is not checked here; OnEnable and ChangeTip must keep it within the list.
    core::TranslationManager::ApplyTranslationWithString(text, tips_[static_cast<std::size_t>(index_)]);
}

// ---------------------------------------------------------------------------------------------------

void VignetteEffectUI::Tint(const engine::Color& color) {
    for (const auto& image : imagesToUpdate) {
        if (image) {
            image->color = color;
        }
    }
}

// Shows the object first and hides it again for the levels that have no vignette, so each call
// gives the same result whatever the state before it. It switches its own object, so callers must
// be able to reach the component while that object is inactive.
void VignetteEffectUI::OnLevelChange(core::HeightLevel level) {
    gameObject()->SetActive(true);
    switch (level) {
    case core::HeightLevel::GroundLevel:
    case core::HeightLevel::Roof:
        gameObject()->SetActive(false);
        return;
    case core::HeightLevel::Underground: {
        const auto& ignored = MapsToIgnoreUndergroundEffects;
        // The map is looked up on every change, so the list can be edited at any time. The colour
        // stays as it was while hidden, which does no harm because each level that shows the
        // vignette tints it anew.
        if (std::find(ignored.begin(), ignored.end(), core::GameSessionState::map) != ignored.end()) {
            gameObject()->SetActive(false);
            return;
        }
        Tint(undergroundColor);
        return;
    }
    case core::HeightLevel::Vents:
        Tint(ventsColor);
        return;
    }
    // Every case above returns, so only a value outside the handled levels gets here; the vignette
    // then stays shown in its last colour.
    engine::Log::Error("Missing height level");
}

// ---------------------------------------------------------------------------------------------------

void VoiceChatUI::Start() {
    // Only the microphone is hidden here; BuildHudElements has already hidden the two role icons.
    SetShown(microphoneGO, false);
}

void VoiceChatUI::Update() {
    UpdateUI();
}

int VoiceChatUI::VoiceTarget() {
    IVoiceIndicatorSource* source = voiceSource;
    // Declared outside the block below because `source` may point into it until the end of the
    // method.
    std::optional<ManagerVoiceSource> managerSource;
    if (source == nullptr) {
        if (auto* manager = server_client::VoiceChatManager::Instance()) {
            source = &managerSource.emplace(manager);
        }
    }
    // Without a source or with voice activation off the answer is 0, which UpdateUI takes as the
    // sign to hide all three icons.
    if (source == nullptr || !source->VoiceActivationActive()) {
        return 0;
    }
    return static_cast<int>(source->VoiceTarget());
}

void VoiceChatUI::UpdateUI() {
    const int target = VoiceTarget();
    SetShown(microphoneGO, target != 0);
    // Before the match starts only the microphone can show, since the role icons also need a
    // started match.
    const bool roles = target != 0 && core::GameSessionState::matchStarted;
    const bool everyone = target == static_cast<int>(server_client::SendVoiceToRoles::AllRoles);
    const core::PlayerRole local = core::GameSessionState::localRole;
    // Any target other than AllRoles means the own role: a guard talking to guards lights the
    // guard icon alone, while AllRoles lights both icons whatever the local role is.
    SetShown(guardGO, roles && (everyone || local == core::PlayerRole::Guard));
    SetShown(prisonerGO, roles && (everyone || local == core::PlayerRole::Prisoner));
}

// ---------------------------------------------------------------------------------------------------

void ItemHelpIndecatorsUI::OnItemSelected(std::uint8_t itemId) {
    // Hiding every panel first means that selecting an item without help also clears the help of
    // the item before it.
    for (const auto& panel : panels) {
        SetShown(panel, false);
    }
    // Item 6 opens the first panel and every other item opens none. The emptiness check must stay,
    // because front() on an empty vector is undefined.
    if (itemId == kFirstPanelItem && !panels.empty()) {
        SetShown(panels.front(), true);
    }
}

// ---------------------------------------------------------------------------------------------------

std::string PlayersInGameDisplayUI::DisplayText() {
    using core::GameSessionState;
    const int prisoners = GameSessionState::CountPlayersWithRole(core::PlayerRole::Prisoner);
    const int guards = GameSessionState::CountPlayersWithRole(core::PlayerRole::Guard);
    const int escaped = GameSessionState::CountEscapedPlayers();
    // With nobody escaped this is an empty string, yet it is still passed on, so the outer format
    // always receives three arguments: 5 prisoners and 2 guards give 5, 2 and an empty text.
    const std::string extra =
        escaped > 0
            ? core::SafeStringFormat::Format(
                  core::TranslationManager::GetTranslation("GenericUI.PlayersInGame.Escaped"), escaped)
            : std::string();
    return core::SafeStringFormat::Format(core::TranslationManager::GetTranslation("GenericUI.PlayersInGame"),
                                          prisoners, guards, extra);
}

void PlayersInGameDisplayUI::UpdateDisplay() {
    if (text) {
        text->text = DisplayText();
    }
}

// ---------------------------------------------------------------------------------------------------

engine::Vector2 GridWindowSizeAdjuster::WindowSize() const {
    // Without a grid the current size is returned, so a caller that applies the result changes
    // nothing.
    const auto* grid = gameObject()->GetComponent<engine::GridLayoutGroup>();
    if (grid == nullptr) {
        return engine::RectOf(gameObject())->sizeDelta();
    }
    const auto n = static_cast<float>(gameObject()->childCount());
    // Every child counts as a cell plus a gap, the last one too: three 36 wide icons with a
    // spacing of 6 give 3 * 42 = 126.
    const float width = n * (grid->cellSize.x + grid->spacing.x);
    // Comparing with 0.0f is exact here because n comes from a whole number. A window without
    // children has no width but keeps the height of one cell.
    const float height = n == 0.0f
                             ? grid->cellSize.y
                             : grid->cellSize.y + n * grid->spacing.y + static_cast<float>(grid->padding.top);
    return {width, height};
}

void GridWindowSizeAdjuster::Awake() {
    if (gameObject()->GetComponent<engine::GridLayoutGroup>() == nullptr) {
        engine::Log::Error("GridWindowSizeAdjuster needs a grid layout");
        return;
    }
    // Measured once, so children added after this do not widen the window.
    engine::RectOf(gameObject())->SetSizeDelta(WindowSize());
}

// ---------------------------------------------------------------------------------------------------

void ImageFillAnimationUI::Start() {
    if (imageToAnimate) {
        imageToAnimate->fillAmount = 0.0f;
    }
}

void ImageFillAnimationUI::Update() {
    engine::Image* image = imageToAnimate.Get();
    if (image == nullptr) {
        return;
    }
    // Scaled by the frame time, so `speed` is the number of full turns per second at any frame
    // rate.
    image->fillAmount += speed * engine::Time::deltaTime();
    if (image->fillAmount > 1.0f) {
        // Subtracting instead of resetting to zero keeps the overshoot and so the pace: 0.98 plus
        // a step of 0.05 gives 1.03 and goes on from 0.03. One subtraction is enough for steps of
        // up to 1, which at speed 1 is a frame of one second.
        image->fillAmount -= 1.0f;
    }
}

// ---------------------------------------------------------------------------------------------------

void PushToTalkUIButton::OnPointerDown(engine::PointerEventData&) {
    if (auto* buttons = core::UIInputManager::Instance()) {
        buttons->OnUIButtonDown(static_cast<int>(core::UIInputButton::PushToTalk));
    }
}

void PushToTalkUIButton::OnPointerUp(engine::PointerEventData&) {
    if (auto* buttons = core::UIInputManager::Instance()) {
        buttons->OnUIButtonUp(static_cast<int>(core::UIInputButton::PushToTalk));
    }
}

void PushToTalkUIButton::OnDisable() {
    // A button hidden while held never hears its release.
    if (auto* buttons = core::UIInputManager::Instance()) {
        // Sent on every disable, whether or not the button was held, so the input manager has to
        // accept a release without a press.
        buttons->OnUIButtonUp(static_cast<int>(core::UIInputButton::PushToTalk));
    }
}

} // namespace match

// ---------------------------------------------------------------------------------------------------

namespace match {
namespace {

engine::Image* Picture(const std::string& name, engine::GameObject* parent, const std::string& sprite,
                       engine::Color color) {
    auto* image = engine::GameObject::Create(name, parent)->AddComponent<engine::Image>();
    image->sprite = sprite;
    image->color = color;
    // Pictures are decoration: pointer rays pass through, so the full-screen vignette and the icon
    // on the talk button do not catch presses.
    image->raycastTarget = false;
    return image;
}

engine::Text* ShownText(const std::string& name, engine::GameObject* parent, engine::Vector2 anchorMin,
                        engine::Vector2 anchorMax, int size) {
    auto* text = AnchoredElement(name, parent, anchorMin, anchorMax)->AddComponent<engine::Text>();
    text->fontSize = size;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->raycastTarget = false;
    return text;
}

void TipArrow(const std::string& name, engine::GameObject* tipsObject, engine::Vector2 anchorMin,
              engine::Vector2 anchorMax, const std::string& label, TipsUI* tips, bool next) {
    engine::GameObject* object = AnchoredElement(name, tipsObject, anchorMin, anchorMax);
    object->AddComponent<engine::Image>()->color = engine::Color{0.2f, 0.2f, 0.25f, 0.8f};
    auto* button = object->AddComponent<engine::Button>();
    ShownText("Text", object, {0.0f, 0.0f}, {1.0f, 1.0f}, 20)->text = label;
    // The listener holds a handle and not the raw pointer, so a click after the tips component is
    // gone does nothing.
    button->onClick.AddListener([tips = engine::Handle<TipsUI>(tips), next] {
        if (tips) {
            tips->ChangeTip(next);
        }
    });
}

// Puts the component on the text's own object and the arrows beneath it, so hiding the text for an
// empty list hides the arrows too. The anchors lie outside the 0 to 1 range on purpose: on a text
// 1000 wide, the arrows span 20 to 80 beyond its left and right edges.
TipsUI* AddTips(engine::Text* text) {
    auto* tips = text->gameObject()->AddComponent<TipsUI>();
    tips->tipsText = engine::Handle<engine::Text>(text);
    TipArrow("PreviousTip", text->gameObject(), {-0.08f, 0.0f}, {-0.02f, 1.0f}, "<", tips, false);
    TipArrow("NextTip", text->gameObject(), {1.02f, 0.0f}, {1.08f, 1.0f}, ">", tips, true);
    return tips;
}

} // namespace

engine::GameObject* AnchoredElement(const std::string& name, engine::GameObject* parent,
                                    engine::Vector2 anchorMin, engine::Vector2 anchorMax) {
    engine::GameObject* object = engine::GameObject::Create(name, parent);
    engine::RectTransform* rect = engine::RectOf(object);
    rect->SetAnchors(anchorMin, anchorMax);
    // Size and position are offsets from the anchors, so zeroing both makes the rectangle match
    // the anchor box: in a parent of 1000 by 500, the anchors 0.7, 0.42 to 0.98, 0.5 give 280 by
    // 40.
    rect->SetSizeDelta({0.0f, 0.0f});
    rect->SetAnchoredPosition({0.0f, 0.0f});
    return object;
}

// `buttons` may be null, and then the tips get no arrows; the other pointers are used without a
// check.
void BuildHudElements(engine::GameObject* canvasRoot, engine::GameObject* hudRoot, ActiveGameUIManager* hud,
                      GameUIManager* buttons) {
    // Drawn first on the heads-up display, so every other element shows over it.
    engine::GameObject* vignetteObject =
        AnchoredElement("VignetteEffectUI", hudRoot, {0.0f, 0.0f}, {1.0f, 1.0f});
    vignetteObject->SetAsFirstSibling();
    auto* vignette = vignetteObject->AddComponent<VignetteEffectUI>();
    // The colour is only a starting value, as OnLevelChange tints the image each time it shows the
    // vignette.
    engine::Image* shade = Picture("Vignette", vignetteObject, "UI/Vignette", vignette->undergroundColor);
    engine::RectOf(shade->gameObject())->Stretch();
    vignette->imagesToUpdate.emplace_back(shade);
    // Stays hidden until OnLevelChange reports a level below ground or in the vents.
    vignetteObject->SetActive(false);
    hud->vignetteEffectUI = engine::Handle<engine::GameObject>(vignetteObject);

    engine::GameObject* helpObject =
        AnchoredElement("ItemHelpIndecatorsUI", hudRoot, {0.7f, 0.42f}, {0.98f, 0.5f});
    auto* help = helpObject->AddComponent<ItemHelpIndecatorsUI>();
    engine::GameObject* bombHelp = AnchoredElement("BombHelp", helpObject, {0.0f, 0.0f}, {1.0f, 1.0f});
    bombHelp->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.55f};
    bombHelp->GetComponent<engine::Image>()->raycastTarget = false;
    core::TranslationManager::GetAndApplyTranslation(
        ShownText("Text", bombHelp, {0.03f, 0.0f}, {0.97f, 1.0f}, 16), "ItemHelp.Bomb");
    bombHelp->SetActive(false);
    // Must be the first entry, because OnItemSelected opens the front panel. The parent object
    // stays active and only this panel is switched.
    help->panels.emplace_back(bombHelp);
    hud->itemHelpIndecatorsUI = engine::Handle<engine::GameObject>(helpObject);

    engine::Text* count = ShownText("PlayersInGameDisplayUI", hudRoot, {0.01f, 0.93f}, {0.35f, 0.99f}, 18);
    count->alignment = engine::TextAnchor::MiddleLeft;
    count->gameObject()->AddComponent<PlayersInGameDisplayUI>()->text = engine::Handle<engine::Text>(count);
    count->gameObject()->SetActive(false);
    hud->playersInGameDisplayUI = engine::Handle<engine::GameObject>(count->gameObject());

    // Held like the push-to-talk key; only phones show it, and the voice chat decides when.
    engine::GameObject* talk =
        AnchoredElement("PushToTalkUIButton", canvasRoot, {0.88f, 0.42f}, {0.96f, 0.54f});
    talk->AddComponent<engine::Image>()->color = engine::Color{0.1f, 0.1f, 0.12f, 0.75f};
    talk->AddComponent<PushToTalkUIButton>();
    Picture("Icon", talk, "VoiceIcons/Microphone", engine::Color::white());
    talk->SetActive(false);
    hud->pushToTalkUIButton = engine::Handle<engine::GameObject>(talk);

    // The voice icons, side by side in a grid window that sizes itself to them.
    engine::GameObject* voiceObject = engine::GameObject::Create("VoiceChatUI", canvasRoot);
    engine::RectTransform* voiceRect = engine::RectOf(voiceObject);
    // Both anchors are the same point, so the parent does not stretch the window and its size
    // comes from the size delta alone. With the pivot in the lower left corner it grows to the
    // right and upwards.
    voiceRect->SetAnchors({0.01f, 0.05f}, {0.01f, 0.05f});
    voiceRect->SetPivot({0.0f, 0.0f});
    auto* grid = voiceObject->AddComponent<engine::GridLayoutGroup>();
    grid->cellSize = {36.0f, 36.0f};
    grid->spacing = {6.0f, 0.0f};
    auto* voice = voiceObject->AddComponent<VoiceChatUI>();
    voice->microphoneGO = engine::Handle<engine::GameObject>(
        Picture("Microphone", voiceObject, "VoiceIcons/Microphone", engine::Color::white())->gameObject());
    voice->guardGO = engine::Handle<engine::GameObject>(
        Picture("Guard", voiceObject, "VoiceIcons/Guard", engine::Color{0.1f, 0.3f, 1.0f, 1.0f})
            ->gameObject());
    voice->prisonerGO = engine::Handle<engine::GameObject>(
        Picture("Prisoner", voiceObject, "VoiceIcons/Prisoner", engine::Color{1.0f, 0.5f, 0.0f, 1.0f})
            ->gameObject());
    voice->guardGO->SetActive(false);
    voice->prisonerGO->SetActive(false);
    // Added after the grid and the icons because its Awake needs the grid and counts the children;
    // placed earlier, it could measure an empty window.
    voiceObject->AddComponent<GridWindowSizeAdjuster>();

    AddRemoteCamerasManager(hud->gameObject(), hudRoot);

    // The tips object may be missing or carry no text; the rest of the display is complete without
    // it.
    if (buttons != nullptr && buttons->tipsUI) {
        if (auto* text = buttons->tipsUI->GetComponent<engine::Text>()) {
            AddTips(text);
        }
    }
}

void BuildLoadingPanelElements(engine::GameObject* panel) {
    engine::Text* tipText = ShownText("TipsUI", panel, {0.2f, 0.12f}, {0.8f, 0.2f}, 22);
    AddTips(tipText);
    engine::GameObject* spinner = AnchoredElement("Spinner", panel, {0.48f, 0.3f}, {0.52f, 0.37f});
    auto* fill = spinner->AddComponent<engine::Image>();
    // The fill amount that ImageFillAnimationUI drives only shows on an image of the filled type,
    // here as a growing circle sector.
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::ImageFillMethod::Radial360;
    fill->raycastTarget = false;
    auto* spin = spinner->AddComponent<ImageFillAnimationUI>();
    spin->imageToAnimate = engine::Handle<engine::Image>(fill);
}

} // namespace match
