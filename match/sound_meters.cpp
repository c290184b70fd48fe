/*
 * Shows the guard a numbered meter for each sound detector, rising while something stands on it. A
 * detector asks the manager for a number when it wakes, then reports each start and end of contact
 * under that number. The manager keeps a count per number and eases the meter's level toward full
 * or empty, and the meter in turn eases its bar toward that level with some jitter. The manager
 * must exist before a detector wakes, or the detector logs an error and removes its own logic.
 */
#include "match/sound_meters.h"

#include "core/game_session_state.h"
#include "engine/base/log.h"
#include "engine/platform/time.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"
#include "match/player_labels.h"
#include "match/trigger_reporters.h"

#include <algorithm>
#include <string>

namespace match {
namespace {

float Approach(float value, float target, float rate) {
    // Covers the fraction rate * deltaTime of the remaining way: from 0 toward 1 at rate 5, a
    // frame of 0.02 s gives 0.1. The clamp makes a long frame land on the target instead of
    // overshooting it.
    return value + (target - value) * std::clamp(rate * engine::Time::deltaTime(), 0.0f, 1.0f);
}

engine::GameObject* BuildMeter() {
    engine::GameObject* root = engine::GameObject::Create("SoundMeterUI");
    engine::RectOf(root)->SetSizeDelta({120.0f, 28.0f});
    root->AddComponent<engine::Image>()->color = engine::Color{0.0f, 0.0f, 0.0f, 0.5f};
    auto* meter = root->AddComponent<SoundMeterUI>();
    engine::GameObject* fillObject = engine::GameObject::Create("Fill", root);
    engine::RectTransform* fillRect = engine::RectOf(fillObject);
    // With a zero size delta each rect is exactly its anchored area: of the root's 120 units of
    // width, the number takes the left 30 and the bar the next 84.
    fillRect->SetAnchors({0.25f, 0.15f}, {0.95f, 0.85f});
    fillRect->SetSizeDelta({0.0f, 0.0f});
    auto* fill = fillObject->AddComponent<engine::Image>();
    fill->type = engine::Image::Type::Filled;
    fill->fillMethod = engine::ImageFillMethod::Horizontal;
    fill->color = engine::Color{1.0f, 0.6f, 0.1f, 1.0f};
    fill->raycastTarget = false;
    fill->fillAmount = 0.0f;
    engine::GameObject* textObject = engine::GameObject::Create("Index", root);
    engine::RectTransform* textRect = engine::RectOf(textObject);
    textRect->SetAnchors({0.0f, 0.0f}, {0.25f, 1.0f});
    textRect->SetSizeDelta({0.0f, 0.0f});
    auto* text = textObject->AddComponent<engine::Text>();
    text->fontSize = 18;
    text->alignment = engine::TextAnchor::MiddleCenter;
    text->raycastTarget = false;
    meter->fillImage = engine::Handle<engine::Image>(fill);
    meter->indexText = engine::Handle<engine::Text>(text);
    return root;
}

} // namespace

void SoundMeterUI::Init(int detectorNumber) {
    if (engine::Text* text = indexText.Get()) {
        text->text = std::to_string(detectorNumber);
    }
}

void SoundMeterUI::OnEnable() {
    if (engine::Image* fill = fillImage.Get()) {
        // A meter that is shown again starts at its current level and does not ease up from an old
        // fill.
        fill->fillAmount = meterLevel;
    }
}

void SoundMeterUI::Update() {
    engine::Image* fill = fillImage.Get();
    if (fill == nullptr) {
        return;
    }
    // The jitter is centred on zero, so a jitterAmount of 0.2 moves the bar's target by at most
    // 0.1 either way. It is never written back to meterLevel, so it does not build up.
    lastJitter = (std::uniform_real_distribution<float>(0.0f, 1.0f)(random_) - 0.5f) * jitterAmount;
    fill->fillAmount =
        Approach(fill->fillAmount, std::clamp(meterLevel + lastJitter, 0.0f, 1.0f), fillUpdateSpeed);
}

int SoundMeterManager::OnSoundDetectorAdded() {
    const int number = nextDetectorNumber++;
    if (!engine::TemplateRegistry::Has(kMeterTemplate)) {
        engine::TemplateRegistry::Register(kMeterTemplate, BuildMeter);
    }
    auto* meter =
        engine::InstantiateAs<SoundMeterUI>(engine::Template{kMeterTemplate}, soundMeterUIParent.Get());
    if (meter != nullptr) {
        meter->Init(number);
        soundMeterUIs[number] = engine::Handle<SoundMeterUI>(meter);
    }
    // The count is set up and the number handed out even when no meter could be made, so the
    // detector can still register and unregister.
    playerStandingOnSoundDetector[number] = 0;
    return number;
}

void SoundMeterManager::RegisterDetection(int number) {
    engine::Log::Info("reigster for index " + std::to_string(number));
    ++playerStandingOnSoundDetector[number];
}

void SoundMeterManager::UnregisterDetection(int number) {
    engine::Log::Info("unreigster for index " + std::to_string(number));
    int& count = playerStandingOnSoundDetector[number];
    --count;
    if (count < 0) {
        engine::Log::Error("There is something really wrong with the sound meter registeration!!");
        // One stray release must not hold the meter down through the next real contact.
        count = 0;
    }
}

void SoundMeterManager::Update() {
    if (!core::GameSessionState::matchStarted ||
        core::GameSessionState::localRole != core::PlayerRole::Guard) {
        // Levels freeze at their last value here; they are not reset to zero.
        return;
    }
    for (auto& [number, handle] : soundMeterUIs) {
        SoundMeterUI* meter = handle.Get();
        if (meter == nullptr) {
            continue;
        }
        const auto count = playerStandingOnSoundDetector.find(number);
        // The count only decides between full and empty, so two contacts raise the meter no higher
        // than one.
        const float target = count != playerStandingOnSoundDetector.end() && count->second > 0 ? 1.0f : 0.0f;
        meter->meterLevel = Approach(meter->meterLevel, target, detectionSpeed);
    }
}

void SoundDetectorItemLogic::Awake() {
    WorldLabel* label = indexText.Get();
    if (core::GameSessionState::localRole != core::PlayerRole::Guard) {
        if (label != nullptr) {
            label->gameObject()->SetActive(false);
        }
        // Only this component is destroyed; the detector object stays in the scene for the other
        // role.
        engine::Object::Destroy(this);
        return;
    }
    SoundMeterManager* manager = SoundMeterManager::Instance();
    if (manager == nullptr) {
        engine::Log::Error("A sound detector was placed without a sound meter manager");
        engine::Object::Destroy(this);
        return;
    }
    detectorIndex = manager->OnSoundDetectorAdded();
    if (label != nullptr) {
        label->gameObject()->SetActive(true);
        label->text()->text = std::to_string(detectorIndex);
    }
}

void SoundDetectorItemLogic::Update() {
    SoundMeterManager* manager = SoundMeterManager::Instance();
    const TriggerStayReporter* stay = reporter.Get();
    if (manager == nullptr || stay == nullptr) {
        return;
    }
    const bool inside = stay->IsSomethingInside();
    // Only changes are reported, so each registration is matched by one release. The early return
    // above leaves isDetecting alone, so a contact that begins while there is no manager is
    // registered on the first frame that has one, if it still lasts.
    if (inside && !isDetecting) {
        isDetecting = true;
        manager->RegisterDetection(detectorIndex);
    } else if (!inside && isDetecting) {
        isDetecting = false;
        manager->UnregisterDetection(detectorIndex);
    }
}

void SoundDetectorItemLogic::OnDestroy() {
    // Removed while something stood on it: its meter must not stay up for the rest of the match.
    if (isDetecting) {
        isDetecting = false;
        if (SoundMeterManager* manager = SoundMeterManager::Instance()) {
            manager->UnregisterDetection(detectorIndex);
        }
    }
}

SoundDetectorItemLogic* AddSoundDetectorItemLogic(engine::GameObject* detector) {
    auto* stay = detector->AddComponent<TriggerStayReporter>();
    stay->detectGuards = false;
    engine::GameObject* labelObject = engine::GameObject::Create("IndexText", detector);
    labelObject->transform()->SetLocalPosition({0.0f, 1.0f, 0.0f});
    auto* label = labelObject->AddComponent<WorldLabel>();
    auto* logic = detector->AddComponent<SoundDetectorItemLogic>();
    logic->reporter = engine::Handle<TriggerStayReporter>(stay);
    logic->indexText = engine::Handle<WorldLabel>(label);
    return logic;
}

SoundMeterManager* AddSoundMeterManager(engine::GameObject* managers, engine::GameObject* metersParent) {
    auto* column = engine::GameObject::Create("SoundMeters", metersParent);
    engine::RectTransform* rect = engine::RectOf(column);
    rect->SetAnchors({0.86f, 0.45f}, {0.99f, 0.8f});
    rect->SetSizeDelta({0.0f, 0.0f});
    auto* layout = column->AddComponent<engine::VerticalLayoutGroup>();
    layout->spacing = 4.0f;
    layout->childForceExpandHeight = false;
    // The meters keep the height of 28 given in BuildMeter, so three of them with the spacing of 4
    // take 92 units.
    layout->childControlHeight = false;
    auto* manager = managers->AddComponent<SoundMeterManager>();
    manager->soundMeterUIParent = engine::Handle<engine::GameObject>(column);
    return manager;
}

} // namespace match
