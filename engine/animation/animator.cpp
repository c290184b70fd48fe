/*
 * Picks a clip from the controller's parameters, moves a play head through it and sends the clip's
 * events to the animator's object. The setters just store values; AnimationSystem::Update calls
 * Advance, where Choose reads those values and FireUpTo sends the events the head has passed.
 * current_, time_, passes_ and nextEvent_ together form one playing position, reset as a group by
 * Play and SetController. Sending an event runs outside code that may change or remove the
 * animator, so Advance touches no member after FireUpTo returns false.
 */
#include "engine/animation/animator.h"

#include "engine/base/log.h"
#include "engine/world/dispatch.h"
#include "engine/world/game_object.h"
#include "engine/world/world.h"

#include <algorithm>

namespace engine {
namespace {

const std::vector<AnimationClip>& NoClips() {
    static const std::vector<AnimationClip> none;
    return none;
}

} // namespace

// A failed lookup leaves the present controller and its playing clip as they were.
bool Animator::SetController(std::string_view name) {
    World* w = world();
    Catalogue* catalogue = w != nullptr ? w->Get<Catalogue>() : nullptr;
    const AnimatorController* found =
        catalogue != nullptr ? catalogue->FindAnimatorController(name) : nullptr;
    if (found == nullptr) {
        Log::Error("No animator controller \"" + std::string(name) + "\"");
        return false;
    }
    SetController(found);
    return true;
}

// values_ gets one cleared slot per parameter at the same index, which Find and Choose rely on. A
// current_ of -1 means nothing is chosen yet, so currentClip stays null until the next Advance.
// The controller is held by pointer and must outlive its use here.
void Animator::SetController(const AnimatorController* controller) {
    controller_ = controller;
    values_.assign(controller != nullptr ? controller->parameters.size() : 0, Value{});
    current_ = -1;
    byTrigger_ = false;
    finished_ = false;
    time_ = 0.0f;
    passes_ = 0;
    nextEvent_ = 0;
    Enroll();
}

Animator::Value* Animator::Find(std::string_view name, AnimatorParameterType type) {
    return const_cast<Value*>(std::as_const(*this).Find(name, type));
}

// Name and type must both match: asking for a bool as a trigger ends in the warning and null, as
// does having no controller.
const Animator::Value* Animator::Find(std::string_view name, AnimatorParameterType type) const {
    if (controller_ != nullptr) {
        for (std::size_t i = 0; i < controller_->parameters.size(); ++i) {
            const AnimatorParameter& p = controller_->parameters[i];
            if (p.name == name && p.type == type) {
                return &values_[i];
            }
        }
    }
    std::string owner = gameObject() != nullptr ? gameObject()->name() : std::string();
    Log::Warning("Animator of \"" + owner + "\" has no parameter \"" + std::string(name) + "\" of that type");
    return nullptr;
}

void Animator::SetTrigger(std::string_view name) {
    if (Value* v = Find(name, AnimatorParameterType::Trigger)) {
        v->b = true;
    }
}
void Animator::ResetTrigger(std::string_view name) {
    if (Value* v = Find(name, AnimatorParameterType::Trigger)) {
        v->b = false;
    }
}
bool Animator::IsTriggerSet(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Trigger);
    return v != nullptr && v->b;
}
void Animator::SetBool(std::string_view name, bool value) {
    if (Value* v = Find(name, AnimatorParameterType::Bool)) {
        v->b = value;
    }
}
bool Animator::GetBool(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Bool);
    return v != nullptr && v->b;
}
void Animator::SetFloat(std::string_view name, float value) {
    if (Value* v = Find(name, AnimatorParameterType::Float)) {
        v->f = value;
    }
}
float Animator::GetFloat(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Float);
    return v != nullptr ? v->f : 0.0f;
}
void Animator::SetInteger(std::string_view name, int value) {
    if (Value* v = Find(name, AnimatorParameterType::Int)) {
        v->i = value;
    }
}
int Animator::GetInteger(std::string_view name) const {
    const Value* v = Find(name, AnimatorParameterType::Int);
    return v != nullptr ? v->i : 0;
}

const std::vector<AnimationClip>& Animator::clips() const {
    return controller_ != nullptr ? controller_->clips : NoClips();
}

const AnimationClip* Animator::currentClip() const {
    return controller_ != nullptr && current_ >= 0 ? &controller_->clips[current_] : nullptr;
}

// With a length of 2, one completed pass and time_ at 0.5 the result is 1.25. A clip without
// length cannot be divided by, so it gives 0 until it finishes and 1 after.
float Animator::normalizedTime() const {
    const AnimationClip* clip = currentClip();
    if (clip == nullptr) {
        return 0.0f;
    }
    if (clip->length <= 0.0f) {
        return static_cast<float>(passes_) + (finished_ ? 1.0f : 0.0f);
    }
    return static_cast<float>(passes_) + time_ / clip->length;
}

int Animator::Choose() {
    const auto& list = controller_->clips;
    const auto& params = controller_->parameters;
    auto parameterOf = [&](const AnimationClip& clip) -> int {
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i].name == clip.when) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    // The first clip in list order whose trigger is set wins, and just that trigger is cleared. A
    // second trigger set in the same frame stays set and starts its own clip on the next call,
    // cutting the first short.
    for (std::size_t c = 0; c < list.size(); ++c) {
        int p = parameterOf(list[c]);
        if (p >= 0 && params[p].type == AnimatorParameterType::Trigger && values_[p].b) {
            values_[p].b = false;
            Play(static_cast<int>(c), true);
            return current_;
        }
    }
    // A triggered clip plays on over any bool until it finishes, and with hold even after that.
    // Triggers were tested above, so a new one can still replace it.
    if (current_ >= 0 && byTrigger_ && (!finished_ || list[current_].hold)) {
        return current_;
    }
    int base = -1;
    for (std::size_t c = 0; c < list.size(); ++c) {
        int p = parameterOf(list[c]);
        if (p >= 0 && params[p].type == AnimatorParameterType::Bool && values_[p].b) {
            base = static_cast<int>(c);
        }
    }
    if (base < 0) {
        auto plain =
            std::find_if(list.begin(), list.end(), [](const AnimationClip& c) { return c.when.empty(); });
        base = plain != list.end() ? static_cast<int>(plain - list.begin()) : 0;
    }
    // byTrigger_ is tested too because the base clip may be the one a trigger just played; it then
    // starts afresh. Otherwise an unchanged base keeps its play head, so a base clip that does not
    // loop rests at its end.
    if (base != current_ || byTrigger_) {
        Play(base, false);
    }
    return current_;
}

void Animator::Play(int clip, bool byTrigger) {
    current_ = clip;
    byTrigger_ = byTrigger;
    finished_ = false;
    time_ = 0.0f;
    passes_ = 0;
    nextEvent_ = 0;
}

bool Animator::FireUpTo(float time) {
    const AnimationClip& clip = controller_->clips[current_];
    Handle<Animator> self(this);
    const AnimatorController* controller = controller_;
    int playing = current_;
    int passes = passes_;
    // Events are in time order, so one index marks how far this pass has been sent. It moves on
    // before the send because the receiver may restart the clip, and a later increment would then
    // skip its first event.
    while (nextEvent_ < clip.events.size() && clip.events[nextEvent_].time <= time) {
        const std::string function = clip.events[nextEvent_].function;
        ++nextEvent_;
        if (MessageTable* table = MessageTable::Of(gameObject())) {
            table->Send(gameObject(), function);
        }
        // A receiver may have removed, switched off or restarted the animator.
        if (!self || !isActiveAndEnabled() || controller_ != controller || current_ != playing ||
            passes_ != passes) {
            return false;
        }
    }
    return true;
}

void Animator::Advance(float dt) {
    if (controller_ == nullptr || controller_->clips.empty()) {
        return;
    }
    // This comes before the finished_ test so that a trigger or bool can start a new clip after
    // the last one ended.
    Choose();
    float step = std::max(0.0f, dt * speed);
    const AnimationClip* clip = &controller_->clips[current_];
    if (finished_) {
        return;
    }
    // Subtracting a zero length would never bring time_ down, so such a clip sends its events at
    // time 0 and finishes at once, even if it loops.
    if (clip->length <= 0.0f) {
        if (FireUpTo(0.0f)) {
            finished_ = true;
        }
        return;
    }
    time_ += step;
    // One step may cross several passes. With a looping clip of length 1, time_ at 0.9 and a step
    // of 0.3, the head reaches 1.2: events up to 1 are sent, time_ drops to 0.2, passes_ goes up
    // by one, and the next turn sends the new pass's events up to 0.2. The guard bounds the work
    // for tiny lengths.
    for (int guard = 0; guard < 10000; ++guard) {
        if (time_ < clip->length) {
            FireUpTo(time_);
            return;
        }
        if (!FireUpTo(clip->length)) {
            return;
        }
        if (!clip->loop) {
            time_ = clip->length;
            finished_ = true;
            return;
        }
        time_ -= clip->length;
        ++passes_;
        nextEvent_ = 0;
    }
}

// Only an animator with something to play is walked each frame: an idle one costs nothing.
void Animator::Enroll() {
    // Depends on both hooked_ and controller_, so it has to run again after either changes.
    World* w = world();
    AnimationSystem* system = w != nullptr ? w->Get<AnimationSystem>() : nullptr;
    if (system == nullptr) {
        return;
    }
    if (hooked_ && controller_ != nullptr && !controller_->clips.empty()) {
        system->Add(this);
    } else {
        system->Remove(this);
    }
}

void Animator::EngineOnEnable() {
    hooked_ = true;
    Enroll();
}

void Animator::EngineOnDisable() {
    hooked_ = false;
    Enroll();
}

AnimationSystem* AnimationSystem::Current() {
    return CurrentSystem<AnimationSystem>();
}

void AnimationSystem::Add(Animator* animator) {
    animators_.Add(animator);
}

void AnimationSystem::Remove(Animator* animator) {
    animators_.Remove(animator);
}

void AnimationSystem::Update() {
    float dt = static_cast<float>(world_.state().frameClock.time().deltaTime);
    animators_.ForEach([dt](Animator& a) {
        if (a.isActiveAndEnabled()) {
            a.Advance(dt);
        }
    });
}

} // namespace engine
