#pragma once

#include "engine/assets/catalogue.h"
#include "engine/base/handle.h"
#include "engine/world/component.h"
#include "engine/world/engine_system.h"
#include "engine/world/system_members.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class World;

// Plays the clips of one controller from the catalogue by its parameters. Which clip plays:
// - a set trigger that a clip names in "when" starts that clip from its beginning and is used up;
//   the clip plays once (unless it loops) and then gives way, or stays on its last frame with "hold";
// - otherwise the last clip whose bool is set, else the first clip that names no parameter.
// Time advances by the frame's scaled time times `speed` while the animator is active and enabled.
// Each clip event is sent as a named message to the animator's object once each time the play head
// reaches its time in a pass. A trigger that no clip plays on stays set until ResetTrigger. The logic
// is the same in every backend; nothing is drawn. Main thread only.
class Animator : public Component {
public:
    float speed = 1.0f;

    // The catalogue's controller of that name; false (logged) for an unknown one. Parameters start
    // cleared and the first clip plays from its beginning.
    bool SetController(std::string_view name);
    void SetController(const AnimatorController* controller);
    const AnimatorController* controller() const { return controller_; }

    // An unknown parameter, or one of another type, is logged and ignored (reads give 0 / false).
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;
    bool IsTriggerSet(std::string_view name) const;

    // The controller's clips in its order (empty without a controller).
    const std::vector<AnimationClip>& clips() const;
    const AnimationClip* currentClip() const;
    // Passes completed in the current clip plus the part of the current pass (0 at its start, 1 at
    // the end of a clip that plays once).
    float normalizedTime() const;

    // Moves the play head by dt times the speed; the animation system calls it every frame.
    void Advance(float dt);

private:
    struct Value {
        float f = 0.0f;
        int i = 0;
        bool b = false;
    };
    void EngineOnEnable() override;
    void EngineOnDisable() override;
    void Enroll();
    Value* Find(std::string_view name, AnimatorParameterType type);
    const Value* Find(std::string_view name, AnimatorParameterType type) const;
    int Choose();
    void Play(int clip, bool byTrigger);
    // Sends the events of the current pass up to the play head; false when the animator went away.
    bool FireUpTo(float time);

    const AnimatorController* controller_ = nullptr;
    std::vector<Value> values_;
    int current_ = -1;
    bool byTrigger_ = false; // the current clip was started by a trigger
    bool finished_ = false;  // a clip that plays once reached its end
    float time_ = 0.0f;      // within the current pass
    int passes_ = 0;
    std::size_t nextEvent_ = 0;
    bool hooked_ = false; // between the engine's enable and disable hooks
};

// Advances every active animator that has clips once per frame, after the components' Update, in
// creation order.
class AnimationSystem : public EngineSystem {
public:
    explicit AnimationSystem(World& world) : world_(world) {}
    static AnimationSystem* Current();

    void Update() override;
    void Add(Animator* animator);
    void Remove(Animator* animator);

private:
    World& world_;
    SystemMembers<Animator> animators_;
};

} // namespace engine
