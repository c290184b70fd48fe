#pragma once

#include "engine/base/math.h"
#include "engine/base/object.h"
#include "engine/tween/ease.h"
#include "engine/world/engine_system.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Transform;
class World;

// Which clock drives a tween: the game's scaled time, unscaled frame time, or the fixed physics step.
enum class TweenTime : std::uint8_t { Scaled = 0, Unscaled = 1, Fixed = 2 };

namespace detail {
struct TweenState {
    const void* target = nullptr;          // what Kill(target) matches
    std::shared_ptr<LifeToken> targetLife; // the tween ends silently once this is dead
    std::string id;
    float duration = 0.0f;
    float delay = 0.0f;
    Ease ease = Ease::OutQuad;
    std::function<float(float)> easeCurve; // replaces `ease` when set (a designer's curve)
    TweenTime time = TweenTime::Scaled;
    bool autoKill = true;
    std::function<void()> onComplete;
    std::function<void()> capture;    // records the start value when the tween first runs
    std::function<void(float)> apply; // sets the value for eased progress
    double elapsed = 0.0;             // delay included
    bool captured = false;
    bool paused = false;
    bool complete = false;
    bool killed = false;
};
} // namespace detail

// A handle to a running tween. Empty (every call a no-op) once the tween was killed, finished with
// auto-kill on, or its target was destroyed. The setters return the handle, so a tween is set up in
// one expression: `tweens.Scale(t, 0.0f, 0.5f).SetEase(Ease::OutCirc).OnComplete(f);`.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::weak_ptr<detail::TweenState> state) : state_(std::move(state)) {}

    Tween& SetEase(Ease ease);
    // Eases by any function of progress in [0, 1] (an AnimationCurve, say); the value it returns is
    // used as it is, so a curve may overshoot or hold.
    Tween& SetEase(std::function<float(float)> ease);
    Tween& SetDelay(float seconds);
    Tween& SetId(std::string id);
    Tween& SetTime(TweenTime time);
    // Off: the tween stays (complete) after its end, so that it can be restarted.
    Tween& SetAutoKill(bool autoKill);
    Tween& OnComplete(std::function<void()> callback);
    Tween& Pause();
    Tween& Play();

    // Back to the start value and the start of its delay, playing.
    void Restart();
    // Stops the tween; with `complete` it first jumps to its end value and calls its completion.
    void Kill(bool complete = false);

    bool IsActive() const;
    bool IsPlaying() const;
    bool IsComplete() const;
    std::string id() const;

private:
    std::shared_ptr<detail::TweenState> Lock() const { return state_.lock(); }
    std::weak_ptr<detail::TweenState> state_;
};

// The tweens of one runtime. A tween changes a value from where it is when it starts (after its
// delay) to an end value over a duration along an ease, then calls its completion. Tweens run on
// inactive targets; a tween whose target is destroyed stops at once without another change or its
// completion. Scaled and unscaled tweens advance after every Update, fixed ones after each fixed step.
// Completion callbacks run inside the exception barrier. Main thread only.
class TweenSystem : public EngineSystem {
public:
    TweenSystem();
    explicit TweenSystem(World& /*world*/) : TweenSystem() {}
    // The current runtime's tweens, or null when no runtime runs.
    static TweenSystem* Current();

    // Transform tweens (the target is the transform; its object's life bounds the tween).
    Tween Move(Transform* transform, Vector3 to, float duration);
    Tween LocalMove(Transform* transform, Vector3 to, float duration);
    Tween LocalMoveX(Transform* transform, float to, float duration);
    Tween LocalMoveY(Transform* transform, float to, float duration);
    // Turns the local Euler angles to `euler` (degrees), each axis the short way round.
    Tween LocalRotate(Transform* transform, Vector3 euler, float duration);
    Tween Scale(Transform* transform, Vector3 to, float duration);
    Tween Scale(Transform* transform, float uniform, float duration);
    // Shakes the local position around where it is: `vibrato` moves per second, each in a direction up
    // to `randomness` degrees away from straight back, of size `strength` (shrinking to zero with
    // `fadeOut`); with `snapping` positions are whole units. It ends exactly at its origin.
    Tween ShakePosition(Transform* transform, float duration, Vector3 strength, int vibrato = 10,
                        float randomness = 90.0f, bool snapping = false, bool fadeOut = true);

    // Graphic tweens: any component with a public `color` (and, for Fill, `fillAmount`).
    template <class G> Tween Color(G* graphic, engine::Color to, float duration) {
        return To(
            graphic, graphic, [graphic] { return graphic->color; },
            [graphic](engine::Color c) { graphic->color = c; }, to, duration);
    }
    template <class G> Tween Fade(G* graphic, float alpha, float duration) {
        return To(
            graphic, graphic, [graphic] { return graphic->color.a; },
            [graphic](float a) { graphic->color.a = a; }, alpha, duration);
    }
    template <class G> Tween Fill(G* image, float amount, float duration) {
        return To(
            image, image, [image] { return image->fillAmount; }, [image](float f) { image->fillAmount = f; },
            amount, duration);
    }

    // Any value: `owner` bounds its life, `target` is what Kill(target) matches.
    Tween To(const Object* owner, const void* target, std::function<float()> get,
             std::function<void(float)> set, float to, float duration);
    Tween To(const Object* owner, const void* target, std::function<Vector3()> get,
             std::function<void(Vector3)> set, Vector3 to, float duration);
    Tween To(const Object* owner, const void* target, std::function<engine::Color()> get,
             std::function<void(engine::Color)> set, engine::Color to, float duration);

    // By string id or by target; returns how many tweens were affected.
    int Kill(std::string_view id, bool complete = false);
    int KillTarget(const void* target, bool complete = false);
    int Restart(std::string_view id);
    std::size_t ActiveCount() const;

    // Moves the tweens of one clock on by `delta` seconds (the frame steps below; tests may call it).
    void Advance(TweenTime time, float delta);
    void Update() override;
    void FixedStep() override;

private:
    template <class V>
    Tween Make(std::shared_ptr<LifeToken> life, const void* target, std::function<V()> get,
               std::function<void(V)> set, V to, float duration);
    Tween Add(std::shared_ptr<detail::TweenState> state);
    template <class Match, class Act> int ForEach(Match match, Act act);
    void Compact();

    std::vector<std::shared_ptr<detail::TweenState>> tweens_;
    std::mt19937 shakeRandom_;
    int advancing_ = 0;
};

} // namespace engine
