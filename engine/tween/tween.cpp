/*
 * Runs timed changes of values: each tween is a shared state holding a capture step, an apply step
 * and its timing, kept in the system's list and steered through Tween handles. Creating one only
 * queues it; Advance later adds the clock's delta, waits out the delay, captures the start value
 * once and applies eased progress until the end. Finish then runs the completion callback and
 * marks the tween killed unless it is to be kept. Killing only sets a flag, and Compact removes
 * dead states when no walk over the list is under way.
 */
#include "engine/tween/tween.h"

#include "engine/base/exception_barrier.h"
#include "engine/platform/time.h"
#include "engine/world/game_object.h"
#include "engine/world/transform.h"
#include "engine/world/world.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
using State = detail::TweenState;

// A tween without a life token depends on its own flag alone; one with a token also ends when the
// token stops being alive.
bool Alive(const State& s) {
    return !s.killed && (!s.targetLife || s.targetLife->alive);
}

// The factor is not clamped, so easing that overshoots carries past the target: from 0 to 10 a
// factor of 1.1 gives 11.
Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}

float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}

engine::Color LerpUnclamped(engine::Color a, engine::Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The token comes from the game object, not the transform. A null result means the tween is tied
// to no lifetime.
std::shared_ptr<LifeToken> LifeOf(const Transform* transform) {
    return transform != nullptr && transform->gameObject() != nullptr ? transform->gameObject()->lifeToken()
                                                                      : nullptr;
}

// Runs the completion of a tween that reached its end; a killed-with-complete tween comes here too.
void Finish(State& s) {
    // Set before the callback runs, so a Kill(true) from inside it does not complete the tween a
    // second time.
    s.complete = true;
    if (s.onComplete) {
        auto callback = s.onComplete; // the callback may kill or restart this tween
        RunGuarded("tween completion", callback);
    }
    // `complete` is tested again because a Restart inside the callback clears it; such a tween
    // runs on, which allows loops. With autoKill off the finished tween stays in the list and can
    // be restarted later.
    if (s.autoKill && s.complete) {
        s.killed = true;
    }
}
} // namespace

// ---------------------------------------------------------------- Tween handle

Tween& Tween::SetEase(Ease ease) {
    if (auto s = Lock()) {
        s->ease = ease;
        // Advance prefers easeCurve whenever it is set, so it must be cleared for the named ease
        // to take effect.
        s->easeCurve = nullptr;
    }
    return *this;
}
Tween& Tween::SetEase(std::function<float(float)> ease) {
    if (auto s = Lock()) {
        // An empty function brings back the named ease, which is left untouched here.
        s->easeCurve = std::move(ease);
    }
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    if (auto s = Lock()) {
        // Negative delays become 0. The delay is subtracted from elapsed at each step, so changing
        // it in mid-run shifts progress: at elapsed 1.5, a new delay of 1 leaves 0.5 seconds of
        // run.
        s->delay = std::max(0.0f, seconds);
    }
    return *this;
}
Tween& Tween::SetId(std::string id) {
    if (auto s = Lock()) {
        s->id = std::move(id);
    }
    return *this;
}
Tween& Tween::SetTime(TweenTime time) {
    if (auto s = Lock()) {
        s->time = time;
    }
    return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
    if (auto s = Lock()) {
        s->autoKill = autoKill;
    }
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> callback) {
    if (auto s = Lock()) {
        s->onComplete = std::move(callback);
    }
    return *this;
}
Tween& Tween::Pause() {
    if (auto s = Lock()) {
        s->paused = true;
    }
    return *this;
}
Tween& Tween::Play() {
    if (auto s = Lock()) {
        s->paused = false;
    }
    return *this;
}

// Plays again from the start value captured the first time, not from where the target is now. The
// delay is waited out again, although a captured tween puts its target back at once. A tween that
// has not captured yet reads its start when the delay ends.
void Tween::Restart() {
    auto s = Lock();
    if (!s || !Alive(*s)) {
        return;
    }
    s->elapsed = 0.0;
    s->complete = false;
    s->paused = false;
    if (s->captured) {
        s->apply(0.0f);
    }
}

void Tween::Kill(bool complete) {
    auto s = Lock();
    if (!s || !Alive(*s)) {
        return;
    }
    // A tween that already finished skips this block, so its callback is not run twice.
    if (complete && !s->complete) {
        // apply interpolates from the captured start, so a tween killed before its first step must
        // capture now.
        if (!s->captured) {
            s->capture();
            s->captured = true;
        }
        // Goes straight to the end value, without easing.
        s->apply(1.0f);
        s->autoKill = true;
        Finish(*s);
    }
    // Holds even if the callback restarted the tween: unlike a natural finish, a kill is final.
    s->killed = true;
}

bool Tween::IsActive() const {
    auto s = Lock();
    return s && Alive(*s);
}
bool Tween::IsPlaying() const {
    auto s = Lock();
    return s && Alive(*s) && !s->paused && !s->complete;
}
// Stays true for a finished tween that was also killed, as long as its state can still be reached;
// IsActive is false then.
bool Tween::IsComplete() const {
    auto s = Lock();
    return s && s->complete;
}
std::string Tween::id() const {
    auto s = Lock();
    return s ? s->id : std::string();
}

// ---------------------------------------------------------------- TweenSystem

TweenSystem::TweenSystem() : shakeRandom_(0x5eed) {}

TweenSystem* TweenSystem::Current() {
    return CurrentSystem<TweenSystem>();
}

// Each clock is a separate walk. An unscaled tween created by a callback in the first walk is
// already in the list when the second begins.
void TweenSystem::Update() {
    Advance(TweenTime::Scaled, Time::deltaTime());
    Advance(TweenTime::Unscaled, Time::unscaledDeltaTime());
}

void TweenSystem::FixedStep() {
    Advance(TweenTime::Fixed, Time::fixedDeltaTime());
}

Tween TweenSystem::Add(std::shared_ptr<State> state) {
    tweens_.push_back(state);
    return Tween(state);
}

// Builds the two steps shared by the value tweens. The start is read by `capture` at the first
// step after the delay, not here, so a delayed tween sets off from wherever its target is by then.
// Both closures share `from` through a pointer, since one writes what the other reads. From 2 to
// 10 a factor of 0.25 sets 4.
template <class V>
Tween TweenSystem::Make(std::shared_ptr<LifeToken> life, const void* target, std::function<V()> get,
                        std::function<void(V)> set, V to, float duration) {
    auto state = std::make_shared<State>();
    state->target = target;
    state->targetLife = std::move(life);
    state->duration = std::max(0.0f, duration);
    auto from = std::make_shared<V>();
    state->capture = [from, get] { *from = get(); };
    state->apply = [from, set, to](float t) { set(LerpUnclamped(*from, to, t)); };
    return Add(std::move(state));
}

// `target` is only a key for KillTarget and is not read through; `owner` supplies the lifetime.
// With a null owner the tween runs until it finishes or is killed.
Tween TweenSystem::To(const Object* owner, const void* target, std::function<float()> get,
                      std::function<void(float)> set, float to, float duration) {
    return Make<float>(owner != nullptr ? owner->lifeToken() : nullptr, target, std::move(get),
                       std::move(set), to, duration);
}
Tween TweenSystem::To(const Object* owner, const void* target, std::function<Vector3()> get,
                      std::function<void(Vector3)> set, Vector3 to, float duration) {
    return Make<Vector3>(owner != nullptr ? owner->lifeToken() : nullptr, target, std::move(get),
                         std::move(set), to, duration);
}
Tween TweenSystem::To(const Object* owner, const void* target, std::function<engine::Color()> get,
                      std::function<void(engine::Color)> set, engine::Color to, float duration) {
    return Make<engine::Color>(owner != nullptr ? owner->lifeToken() : nullptr, target, std::move(get),
                               std::move(set), to, duration);
}

// The closures hold the raw transform pointer. The Alive test made before they are called stops
// their use once the object's token is no longer alive.
Tween TweenSystem::Move(Transform* t, Vector3 to, float duration) {
    return Make<Vector3>(
        LifeOf(t), t, [t] { return t->position(); }, [t](Vector3 p) { t->SetPosition(p); }, to, duration);
}

Tween TweenSystem::LocalMove(Transform* t, Vector3 to, float duration) {
    return Make<Vector3>(
        LifeOf(t), t, [t] { return t->localPosition(); }, [t](Vector3 p) { t->SetLocalPosition(p); }, to,
        duration);
}

Tween TweenSystem::LocalMoveX(Transform* t, float to, float duration) {
    return Make<float>(
        LifeOf(t), t, [t] { return t->localPosition().x; },
        [t](float x) {
            // The position is read again at each step, so y and z keep what others write, such as
            // a LocalMoveY running at the same time.
            Vector3 p = t->localPosition();
            t->SetLocalPosition({x, p.y, p.z});
        },
        to, duration);
}

Tween TweenSystem::LocalMoveY(Transform* t, float to, float duration) {
    return Make<float>(
        LifeOf(t), t, [t] { return t->localPosition().y; },
        [t](float y) {
            Vector3 p = t->localPosition();
            t->SetLocalPosition({p.x, y, p.z});
        },
        to, duration);
}

// Interpolates the three Euler angles separately, as start plus difference. With a shortest-turn
// difference, 350 to 10 degrees is +20 and passes through 360 instead of going back 340.
Tween TweenSystem::LocalRotate(Transform* t, Vector3 euler, float duration) {
    auto state = std::make_shared<State>();
    state->target = t;
    state->targetLife = LifeOf(t);
    state->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Vector3>();
    auto delta = std::make_shared<Vector3>();
    state->capture = [t, from, delta, euler] {
        *from = t->localEulerAngles();
        *delta = {Mathf::DeltaAngle(from->x, euler.x), Mathf::DeltaAngle(from->y, euler.y),
                  Mathf::DeltaAngle(from->z, euler.z)};
    };
    state->apply = [t, from, delta](float k) { t->SetLocalEulerAngles(*from + *delta * k); };
    return Add(std::move(state));
}

Tween TweenSystem::Scale(Transform* t, Vector3 to, float duration) {
    return Make<Vector3>(
        LifeOf(t), t, [t] { return t->localScale(); }, [t](Vector3 s) { t->SetLocalScale(s); }, to, duration);
}

Tween TweenSystem::Scale(Transform* t, float uniform, float duration) {
    return Scale(t, Vector3{uniform, uniform, uniform}, duration);
}

// Builds a random path of offsets when the tween starts, then walks it in equal shares of
// progress. As capture runs once, a restart replays the same path around the same origin.
Tween TweenSystem::ShakePosition(Transform* t, float duration, Vector3 strength, int vibrato,
                                 float randomness, bool snapping, bool fadeOut) {
    auto state = std::make_shared<State>();
    state->target = t;
    state->targetLife = LifeOf(t);
    state->duration = std::max(0.0f, duration);
    struct Path {
        Vector3 origin;
        std::vector<Vector3> points; // offsets from the origin; the last is zero
    };
    auto path = std::make_shared<Path>();
    // `vibrato` counts moves per second: 10 over 0.5 seconds gives 5. At least two are needed, one
    // offset and the return, which also keeps the divisor moves - 1 above zero.
    const int moves = std::max(2, static_cast<int>(std::lround(static_cast<float>(vibrato) * duration)));
    randomness = std::clamp(randomness, 0.0f, 180.0f);
    // Shakes draw from one shared generator, so the order in which they start decides which
    // numbers each gets.
    std::mt19937* random = &shakeRandom_;
    state->capture = [=] {
        path->origin = t->localPosition();
        path->points.clear();
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        // Each move heads roughly back across the origin, turned by up to `randomness` degrees.
        Vector3 direction = Vector3{unit(*random), unit(*random), unit(*random)}.normalized();
        if (direction == Vector3::zero()) {
            direction = Vector3::up();
        }
        for (int i = 0; i < moves - 1; ++i) {
            // With 5 moves and fadeOut the four offsets are scaled by 1, 0.75, 0.5 and 0.25.
            const float size =
                fadeOut ? static_cast<float>(moves - 1 - i) / static_cast<float>(moves - 1) : 1.0f;
            Vector3 offset = Vector3::Scale(direction, strength) * size;
            if (snapping) {
                // Rounds the offset, not the final position, so a fractional origin stays
                // fractional.
                offset = {std::round(offset.x), std::round(offset.y), std::round(offset.z)};
            }
            path->points.push_back(offset);
            const float turn = unit(*random) * randomness;
            Vector3 axis = Vector3{unit(*random), unit(*random), unit(*random)}.normalized();
            if (axis == Vector3::zero()) {
                axis = Vector3::forward();
            }
            direction = Quaternion::AngleAxis(turn, axis) * (-direction);
        }
        // The closing zero brings the target back to its origin at the end.
        path->points.push_back(Vector3::zero());
    };
    state->apply = [t, path](float k) {
        const auto count = static_cast<float>(path->points.size());
        // With 5 points, k = 0.3 gives position 1.5: halfway from points[0] to points[1]. The
        // clamp keeps overshooting eases on the path, and the index limit below handles k = 1,
        // where position equals the count.
        const float position = std::clamp(k, 0.0f, 1.0f) * count;
        const auto index = std::min(static_cast<std::size_t>(position), path->points.size() - 1);
        const Vector3 from = index == 0 ? Vector3::zero() : path->points[index - 1];
        const float local = k >= 1.0f ? 1.0f : position - static_cast<float>(index);
        t->SetLocalPosition(path->origin + LerpUnclamped(from, path->points[index], local));
    };
    return Add(std::move(state));
}

// Applies `act` to each matching live tween and returns how many it reached. Alive is tested just
// before each call, so a tween killed by an earlier callback is neither acted on nor counted.
template <class Match, class Act> int TweenSystem::ForEach(Match match, Act act) {
    int n = 0;
    auto snapshot = tweens_; // acting may run completions that add or kill tweens
    for (const auto& s : snapshot) {
        if (Alive(*s) && match(*s)) {
            act(Tween(s));
            ++n;
        }
    }
    Compact();
    return n;
}

int TweenSystem::Kill(std::string_view id, bool complete) {
    return ForEach([&](const State& s) { return s.id == id; }, [&](Tween t) { t.Kill(complete); });
}

// Matches by address, so the pointer must be the one given at creation; for the transform tweens
// that is the Transform.
int TweenSystem::KillTarget(const void* target, bool complete) {
    return ForEach([&](const State& s) { return s.target == target; }, [&](Tween t) { t.Kill(complete); });
}

int TweenSystem::Restart(std::string_view id) {
    return ForEach([&](const State& s) { return s.id == id; }, [](Tween t) { t.Restart(); });
}

// Counts paused, delayed and kept finished tweens too, not just moving ones.
std::size_t TweenSystem::ActiveCount() const {
    return static_cast<std::size_t>(
        std::count_if(tweens_.begin(), tweens_.end(), [](const auto& s) { return Alive(*s); }));
}

void TweenSystem::Advance(TweenTime time, float delta) {
    // The walk's mark goes however the walk ends, so compaction runs again after it.
    struct Walk {
        // A depth rather than a flag, so a nested walk does not unmark the outer one.
        int& depth;
        explicit Walk(int& d) : depth(d) { ++depth; }
        ~Walk() { --depth; }
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
    };
    {
        // The block ends the walk before Compact is called below. Erasing during the loop would
        // shift the entries its index relies on.
        Walk walk(advancing_);
        // Tweens made by a completion callback start with the next step.
        const std::size_t count = tweens_.size();
        for (std::size_t i = 0; i < count; ++i) {
            // Holds its own reference, as a callback may add tweens and make the vector move its
            // elements.
            std::shared_ptr<State> s = tweens_[i];
            if (s->time != time || !Alive(*s) || s->paused || s->complete) {
                continue;
            }
            s->elapsed += delta;
            if (s->elapsed < s->delay) {
                continue;
            }
            // A getter or setter that throws ends its own tween only.
            const bool ok = RunGuarded("tween", [&] {
                if (!s->captured) {
                    s->capture();
                    s->captured = true;
                }
                const double run = s->elapsed - s->delay;
                // A zero duration finishes on its first step without a division. With delay 1,
                // duration 2 and elapsed 2, progress is 0.5.
                const float progress =
                    s->duration > 0.0f
                        ? static_cast<float>(std::min(1.0, run / static_cast<double>(s->duration)))
                        : 1.0f;
                s->apply(s->easeCurve ? s->easeCurve(progress) : EaseValue(s->ease, progress));
                // The end is judged by time, not by the eased value, so an overshooting ease does
                // not finish early. A custom curve leaves the target wherever it maps 1.
                if (progress >= 1.0f) {
                    Finish(*s);
                }
            });
            if (!ok) {
                s->killed = true;
            }
        }
    }
    Compact();
}

// Does nothing during a walk; tweens killed then are skipped by Alive and erased once the
// outermost walk ends.
void TweenSystem::Compact() {
    if (advancing_ == 0) {
        std::erase_if(tweens_, [](const auto& s) { return !Alive(*s); });
    }
}

} // namespace engine
