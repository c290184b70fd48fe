/*
 * Plays one-shot sounds by effect id and keeps looping tracks running. An effect request is looked
 * up in the effect table, then goes to the audio manager, which joins the clip with its layer's
 * settings, starts a source of its own for it and leaves a routine behind to remove that source.
 * Loops bypass this path and drive one assigned source from Update. The managers are found through
 * static instance handles set in Awake, so a request made before then finds no manager and plays
 * nothing.
 */
#include "core/audio_manager.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "engine/audio/audio_source.h"
#include "engine/base/log.h"
#include "engine/platform/platform.h"
#include "engine/ui/selectable.h"
#include "engine/world/game_object.h"

namespace core {

namespace {

// Indexed by the numeric value of SoundEffect, so the order here must match the enum: Drink is 17
// and sits in the eighteenth place. The names double as the keys of the clip catalogue, so
// renaming one also changes which clip is looked up. A name left out at the end still compiles and
// leaves an empty entry.
constexpr std::array<std::string_view, SoundEffectCount> EffectNames = {"CraftingFinished",
                                                                        "NewMessage",
                                                                        "ButtonPress",
                                                                        "Win",
                                                                        "Lose",
                                                                        "RoleReveal",
                                                                        "DisplayText",
                                                                        "DayTransition",
                                                                        "PlayerJoin",
                                                                        "LootWindowOpen",
                                                                        "DeleteComputerFileTask",
                                                                        "TaskComplete",
                                                                        "TradeRequestIncoming",
                                                                        "TradeDeclined",
                                                                        "TradeCanceled",
                                                                        "TradeCompleted",
                                                                        "TradeAcceptedByOtherPlayer",
                                                                        "Drink",
                                                                        "SentToSolitary",
                                                                        "ItemMoved",
                                                                        "SearchFound",
                                                                        "SearchNotFound",
                                                                        "BecomingWanted",
                                                                        "DoorOpen",
                                                                        "DoorClosed",
                                                                        "TaskFailed",
                                                                        "SoccerBallKick",
                                                                        "ElectricWire",
                                                                        "AllTasksCompleted",
                                                                        "NewSkins",
                                                                        "KeypadDoorNegative",
                                                                        "KeypadDoorPositive",
                                                                        "CaseOpeningTik",
                                                                        "TrapTrigger"};

// Registers `self` as the instance, logging when it replaces a live one.
template <class T> void TakeOver(engine::Handle<T>& instance, T* self, const char* message) {
    // The same object registering twice is not an error. A different live instance is logged but
    // still replaced, and the older component is not destroyed.
    if (instance && instance.Get() != self) {
        engine::Log::Error(message);
    }
    instance = engine::Handle<T>(self);
}

} // namespace

std::string ToString(SoundEffect effect) {
    const auto index = static_cast<std::size_t>(effect);
    // A value outside the table gives its number as text, so log messages can still name it.
    return index < EffectNames.size() ? std::string(EffectNames[index]) : std::to_string(index);
}

void AudioManager::Awake() {
    TakeOver(instance_, this, "Instance already exists!");
}

// The first row with the layer wins if there are duplicates. The pointer leads into
// audioLayersData, so don't keep it across a change to that vector.
const AudioLayerData* AudioManager::FindLayer(AudioLayer layer) const {
    auto it = std::find_if(audioLayersData.begin(), audioLayersData.end(),
                           [layer](const AudioLayerData& data) { return data.layer == layer; });
    if (it == audioLayersData.end()) {
        engine::Log::Error("Missing audio layer");
        return nullptr;
    }
    return &*it;
}

void AudioManager::SetUp(engine::AudioSource& source, const AudioLayerData& layer,
                         const engine::AudioClip& clip, float factor) {
    // Playback is left to the explicit Play call, which comes after the clip, volume and group are
    // set.
    source.playOnAwake = false;
    source.clip = clip;
    // The two volumes multiply: a layer at 0.5 and a clip at 0.99 give 0.495.
    source.volume = layer.volume * factor;
    source.outputAudioMixerGroup = layer.group;
}

engine::AudioSource* AudioManager::Play(AudioLayer layer, const engine::AudioClip& clip, float volumeFactor) {
    const AudioLayerData* data = FindLayer(layer);
    if (data == nullptr) {
        return nullptr;
    }
    // A fresh source per call lets sounds overlap, where a shared one would have its clip replaced
    // by the next request.
    auto* source = gameObject()->AddComponent<engine::AudioSource>();
    SetUp(*source, *data, clip, volumeFactor);
    source->Play();
    // The target is the source alone, so clean-up removes this component and leaves the manager's
    // object in place. The pointer returned below goes stale after that; a caller who keeps it
    // needs a handle.
    StartRoutine(CleanUp(engine::Handle<engine::AudioSource>(source), source));
    return source;
}

engine::GameObject* AudioManager::Play3D(AudioLayer layer, const engine::AudioClip& clip,
                                         engine::Vector3 position, float volumeFactor) {
    const AudioLayerData* data = FindLayer(layer);
    if (data == nullptr) {
        return nullptr;
    }
    engine::GameObject* object =
        engine::Instantiate(audio3DTemplate, position, engine::Quaternion::identity());
    auto* source = object != nullptr ? object->GetComponentInChildren<engine::AudioSource>(true) : nullptr;
    // Covers both a failed instantiation and a template without a source. In the second case the
    // new object has to be destroyed here, as no clean-up routine has been started for it.
    if (source == nullptr) {
        engine::Log::Error("The 3D audio template has no audio source");
        if (object != nullptr) {
            engine::Object::Destroy(object);
        }
        return nullptr;
    }
    SetUp(*source, *data, clip, volumeFactor);
    source->Play();
    // Here the target is the whole positioned object, since the source may sit on one of its
    // children.
    StartRoutine(CleanUp(engine::Handle<engine::AudioSource>(source), object));
    return object;
}

engine::Routine AudioManager::CleanUp(engine::Handle<engine::AudioSource> source, engine::Object* target) {
    // Other code may destroy the source or the target during a wait, so both are held by handle
    // and tested again after it. Stopping the source early also ends the loop, and the target is
    // then removed at the next check.
    const engine::Handle<engine::Object> handle(target);
    while (source && source->isPlaying()) {
        co_await engine::WaitRealtime(CleanUpInterval);
    }
    if (handle) {
        engine::Object::Destroy(handle.Get());
    }
}

// ---------------------------------------------------------------------------------------------------

void AudioEffectsManager::Awake() {
    TakeOver(instance_, this, "There can be only one instance of this object");
}

std::vector<AudioUIClip> AudioEffectsManager::CatalogueClips() {
    std::vector<AudioUIClip> rows;
    auto* catalogue = engine::Catalogue::Current();
    // A missing clip is logged and skipped, so the table can be shorter than the enum and a row's
    // position need not equal its id; FindRow therefore searches by clipType. With no catalogue
    // all 34 effects are logged and the table is empty.
    for (int id = 0; id < SoundEffectCount; ++id) {
        const auto effect = static_cast<SoundEffect>(id);
        const engine::AudioClip* clip =
            catalogue != nullptr ? catalogue->FindClip(ToString(effect)) : nullptr;
        if (clip == nullptr) {
            engine::Log::Error("Missing clip of sound effect " + ToString(effect));
            continue;
        }
        rows.push_back({effect, *clip, 0.99f});
    }
    return rows;
}

const AudioUIClip* AudioEffectsManager::FindRow(SoundEffect id) const {
    auto it = std::find_if(audioClips.begin(), audioClips.end(),
                           [id](const AudioUIClip& row) { return row.clipType == id; });
    if (it == audioClips.end()) {
        engine::Log::Error("Missing sound effect " + ToString(id));
        return nullptr;
    }
    return &*it;
}

AudioManager* AudioEffectsManager::Manager() const {
    // An assigned manager comes before the global instance. The choice is made anew for each
    // sound, so a delayed one uses whichever manager is there when the delay ends.
    AudioManager* manager = audioManager ? audioManager.Get() : AudioManager::Instance();
    if (manager == nullptr) {
        engine::Log::Error("No audio manager to play through");
    }
    return manager;
}

void AudioEffectsManager::PlaySound(SoundEffect id, float delay, AudioLayer layer) {
    const AudioUIClip* row = FindRow(id);
    if (row == nullptr) {
        return;
    }
    if (delay != 0.0f) {
        // PlayLater takes the row by value and keeps it through the wait. The pointer from FindRow
        // would dangle if audioClips changed in the meantime.
        StartRoutine(PlayLater(*row, delay, layer));
        return;
    }
    if (auto* manager = Manager()) {
        manager->Play(layer, row->clip, row->volume);
    }
}

engine::Routine AudioEffectsManager::PlayLater(AudioUIClip row, float delay, AudioLayer layer) {
    co_await engine::WaitSeconds(delay);
    if (auto* manager = Manager()) {
        manager->Play(layer, row.clip, row.volume);
    }
}

void AudioEffectsManager::Player3DSound(SoundEffect id, AudioLayer layer, engine::Vector3 position) {
    const AudioUIClip* row = FindRow(id);
    if (row == nullptr) {
        return;
    }
    if (auto* manager = Manager()) {
        manager->Play3D(layer, row->clip, position, row->volume);
    }
}

// ---------------------------------------------------------------------------------------------------

void AudioLoopManager::SetState(bool on) {
    // Without a source the request is dropped, not remembered: IsOn keeps its former value. Assign
    // audioSource before switching the loop on.
    if (!audioSource) {
        return;
    }
    on_ = on;
    if (!on) {
        audioSource->Stop();
    }
}

void AudioLoopManager::Update() {
    // The loop comes from restarting a source that has finished, not from a loop setting. As the
    // clip is assigned at each restart, a new loopClip is heard only once the current pass ends or
    // is stopped.
    if (on_ && audioSource && !audioSource->isPlaying()) {
        audioSource->clip = loopClip;
        audioSource->Play();
    }
}

void AudioMusicManager::Awake() {
    TakeOver(instance_, this, "Instance already exists!");
}

void AudioAmbienceManager::Awake() {
    TakeOver(instance_, this, "Instance already exists!");
}

void AudioSourceTrigger::Start() {
    if (playOnStart) {
        Play();
    }
}

void AudioSourceTrigger::Play() {
    if (auto* manager = AudioManager::Instance()) {
        // The factor of 1 leaves the clip at the layer's own volume.
        manager->Play(layer, clip, 1.0f);
    }
}

void UIButtonPressAudioTrigger::Awake() {
    // Looked up once. Without a button the handle stays empty, and OnClick then plays the sound on
    // every call.
    button = engine::Handle<engine::Button>(GetComponent<engine::Button>());
}

void UIButtonPressAudioTrigger::OnPointerClick(engine::PointerEventData& data) {
    if (engine::Platform::IsMobile() || data.button == engine::MouseButton::Left) {
        OnClick();
    }
}

void UIButtonPressAudioTrigger::OnClick() {
    // Tested here and not in OnPointerClick, so that direct callers of OnClick are also silent on
    // a disabled button.
    if (button && !button->interactable) {
        return;
    }
    if (auto* effects = AudioEffectsManager::Instance()) {
        effects->PlaySound(SoundEffect::ButtonPress, 0.0f, AudioLayer::UI);
    }
}

void UseItemSounds::PlayForItem(std::uint8_t itemId) {
    switch (itemId) {
    case 13:
    case 18:
        if (auto* effects = AudioEffectsManager::Instance()) {
            effects->PlaySound(SoundEffect::Drink, 0.0f, AudioLayer::Effects);
        }
        return;
    // These ids are known to have no sound and return without a log entry. An id in neither group,
    // such as 7, reaches the default and is logged, so a new item needs a case here.
    case 6:
    case 24:
    case 25:
    case 26:
    case 27:
    case 30:
    case 42:
    case 43:
        return;
    default:
        engine::Log::Error("Missing use item audio clip!");
    }
}

} // namespace core
