#pragma once

#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/singleton.h"

#include <map>
#include <random>

namespace engine {
class GameObject;
class Image;
class Text;
} // namespace engine

namespace match {

class TriggerStayReporter;
class WorldLabel;

// A guard's meter for one placed sound detector: its number, and a fill that follows the detector's
// level with a little jitter, so a quiet meter still looks alive.
class SoundMeterUI : public engine::Component {
public:
    engine::Handle<engine::Image> fillImage;
    engine::Handle<engine::Text> indexText;
    float fillUpdateSpeed = 5.0f;
    float jitterAmount = 0.1f;
    // 0..1, written by the manager.
    float meterLevel = 0.0f;
    float lastJitter = 0.0f;

    void Init(int detectorNumber);
    void OnEnable() override;
    void Update() override;

private:
    // The jitter needs no agreement between clients.
    std::mt19937 random_{std::random_device{}()};
};

// The sound meters of the guards' placed detectors: one numbered meter per detector, whose level
// rises while bodies stand on the detector and falls once none does. Only a guard's meters move.
class SoundMeterManager : public engine::Singleton<SoundMeterManager> {
public:
    static constexpr const char* kMeterTemplate = "HUD/SoundMeter";

    std::map<int, engine::Handle<SoundMeterUI>> soundMeterUIs;
    engine::Handle<engine::GameObject> soundMeterUIParent;
    float detectionSpeed = 1.0f;
    // Detector number to the number of bodies inside.
    std::map<int, int> playerStandingOnSoundDetector;
    int nextDetectorNumber = 1;

    // A new detector's number, never reused in the match, and its meter.
    int OnSoundDetectorAdded();
    void RegisterDetection(int number);
    void UnregisterDetection(int number);
    void Update() override;
};

// A sound detector a guard placed. Only a guard's client counts it: for anyone else it shows no
// number and does nothing. Something standing on it raises its meter until it steps off or the
// detector goes.
class SoundDetectorItemLogic : public engine::Component {
public:
    engine::Handle<WorldLabel> indexText;
    engine::Handle<TriggerStayReporter> reporter;
    int detectorIndex = 0;
    bool isDetecting = false;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
};

// The detector of the server-added sound detector template: its trigger reporter (prisoners count)
// and its number over it.
SoundDetectorItemLogic* AddSoundDetectorItemLogic(engine::GameObject* detector);
// The manager with its meters' parent, and the meter template it makes them from.
SoundMeterManager* AddSoundMeterManager(engine::GameObject* managers, engine::GameObject* metersParent);

} // namespace match
