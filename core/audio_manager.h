#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/catalogue.h"
#include "engine/base/handle.h"
#include "engine/base/math.h"
#include "engine/scene/template_registry.h"
#include "engine/ui/event_system.h"
#include "engine/world/component.h"
#include "engine/world/routine.h"

namespace engine {
class AudioMixerGroup;
class Button;
class AudioSource;
class GameObject;
} // namespace engine

namespace core {

enum class AudioLayer : std::uint8_t {
    UI = 0,
    Effects = 1,
};

// A layer's base volume and the mixer group its sounds go through (the group's volume is a setting).
struct AudioLayerData {
    AudioLayer layer = AudioLayer::UI;
    engine::AudioMixerGroup* group = nullptr;
    float volume = 1.0f;
};

enum class SoundEffect : std::uint8_t {
    CraftingFinished = 0,
    NewMessage = 1,
    ButtonPress = 2,
    Win = 3,
    Lose = 4,
    RoleReveal = 5,
    DisplayText = 6,
    DayTransition = 7,
    PlayerJoin = 8,
    LootWindowOpen = 9,
    DeleteComputerFileTask = 10,
    TaskComplete = 11,
    TradeRequestIncoming = 12,
    TradeDeclined = 13,
    TradeCanceled = 14,
    TradeCompleted = 15,
    TradeAcceptedByOtherPlayer = 16,
    Drink = 17,
    SentToSolitary = 18,
    ItemMoved = 19,
    SearchFound = 20,
    SearchNotFound = 21,
    BecomingWanted = 22,
    DoorOpen = 23,
    DoorClosed = 24,
    TaskFailed = 25,
    SoccerBallKick = 26,
    ElectricWire = 27,
    AllTasksCompleted = 28,
    NewSkins = 29,
    KeypadDoorNegative = 30,
    KeypadDoorPositive = 31,
    CaseOpeningTik = 32,
    TrapTrigger = 33,
};

inline constexpr int SoundEffectCount = 34;
std::string ToString(SoundEffect effect);

// One row of the effect table.
struct AudioUIClip {
    SoundEffect clipType = SoundEffect::CraftingFinished;
    engine::AudioClip clip;
    float volume = 0.99f;
};

// Plays a clip on a layer: a new source on this object (or a positioned object from the 3D template)
// with the layer's volume and group, removed within 0.1 s of real time after it ends. The newest
// manager is the instance. Main thread only.
class AudioManager : public engine::Component {
public:
    static constexpr float CleanUpInterval = 0.1f;

    static AudioManager* Instance() { return instance_.Get(); }

    engine::Template audio3DTemplate;
    std::vector<AudioLayerData> audioLayersData;

    void Awake() override;
    // Null when no source was made (an unknown layer, logged "Missing audio layer").
    engine::AudioSource* Play(AudioLayer layer, const engine::AudioClip& clip, float volumeFactor);
    engine::GameObject* Play3D(AudioLayer layer, const engine::AudioClip& clip, engine::Vector3 position,
                               float volumeFactor);
    const AudioLayerData* FindLayer(AudioLayer layer) const;

private:
    static void SetUp(engine::AudioSource& source, const AudioLayerData& layer, const engine::AudioClip& clip,
                      float factor);
    engine::Routine CleanUp(engine::Handle<engine::AudioSource> source, engine::Object* target);

    static inline engine::Handle<AudioManager> instance_;
};

// The table of sound effects by id, played now, after a delay (scaled game time) or at a position.
class AudioEffectsManager : public engine::Component {
public:
    static AudioEffectsManager* Instance() { return instance_.Get(); }

    engine::Handle<AudioManager> audioManager;
    std::vector<AudioUIClip> audioClips;

    void Awake() override;
    void PlaySound(SoundEffect id, float delay, AudioLayer layer);
    void PlaySound(SoundEffect id, AudioLayer layer) { PlaySound(id, 0.0f, layer); }
    void Player3DSound(SoundEffect id, AudioLayer layer, engine::Vector3 position);
    // The table rows of every effect, named after it in the clip catalogue (volume 0.99 each).
    static std::vector<AudioUIClip> CatalogueClips();

private:
    const AudioUIClip* FindRow(SoundEffect id) const;
    AudioManager* Manager() const;
    engine::Routine PlayLater(AudioUIClip row, float delay, AudioLayer layer);

    static inline engine::Handle<AudioEffectsManager> instance_;
};

// A looping track that is restarted whenever it stops while it is on (the main menu's music, the
// match's ambience). Switching off stops it at once; switching on starts it in the next frame.
class AudioLoopManager : public engine::Component {
public:
    engine::AudioClip loopClip;
    engine::Handle<engine::AudioSource> audioSource;

    void Update() override;
    bool IsOn() const { return on_; }

protected:
    void SetState(bool on);

private:
    bool on_ = false;
};

class AudioMusicManager : public AudioLoopManager {
public:
    static AudioMusicManager* Instance() { return instance_.Get(); }
    void Awake() override;
    void SetMainMenuState(bool on) { SetState(on); }

private:
    static inline engine::Handle<AudioMusicManager> instance_;
};

class AudioAmbienceManager : public AudioLoopManager {
public:
    static AudioAmbienceManager* Instance() { return instance_.Get(); }
    void Awake() override;
    void SetInGameState(bool on) { SetState(on); }

private:
    static inline engine::Handle<AudioAmbienceManager> instance_;
};

// Plays its clip on its layer, when asked or when its object starts.
class AudioSourceTrigger : public engine::Component {
public:
    engine::AudioClip clip;
    AudioLayer layer = AudioLayer::UI;
    bool playOnStart = false;

    void Start() override;
    void Play();
};

// The button sound: a click of the primary button on a desktop, any tap on a phone, while the button
// on its object (if any) is usable.
class UIButtonPressAudioTrigger : public engine::Component, public engine::IPointerClickHandler {
public:
    engine::Handle<engine::Button> button;

    void Awake() override;
    void OnPointerClick(engine::PointerEventData& data) override;
    void OnClick();
};

// The sound of using an item.
class UseItemSounds {
public:
    static void PlayForItem(std::uint8_t itemId);
};

} // namespace core
