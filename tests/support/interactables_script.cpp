/*
 * Answers an Interact on a breakable object or an escape vehicle by building tagged messages and
 * passing them to the caller's `send`. The byte overload decodes the request and forwards to the
 * typed one, which updates the shared state under the mutex, releases it and then sends. Object
 * health and the one occupied vehicle are kept between requests, and a departure's last messages
 * are queued through `post`. A false result means that nothing was sent and nothing changed, so
 * the caller can offer the request to another handler.
 */
#include "tests/support/interactables_script.h"

#include "tests/support/byte_builder.h"

#include <algorithm>

namespace test_support {
namespace {

constexpr std::uint8_t kInteractableHealthChange = 21;
constexpr std::uint8_t kPrisonerEscaped = 26;
constexpr std::uint8_t kPlayerGotIntoObject = 46;
constexpr std::uint8_t kPlayerGotOutOfObject = 47;
constexpr std::uint8_t kInteractableEvent = 48;
constexpr std::uint8_t kAnimationStart = 0;
constexpr std::uint8_t kBuilt = 1;
constexpr std::uint8_t kBuildableEscapeVehicle = 1;
constexpr std::uint8_t kSoloEscapeVehicle = 2;
// Means the departure button only together with the id held in `inside_`; for another id the slot
// is ignored.
constexpr std::uint8_t kNoSlot = 255;
// Also the health assumed for an object without an entry in `health_`, so nothing has to be
// registered before its first hit.
constexpr int kFullHealth = 100;

std::vector<std::uint8_t> Health(int id, int health) {
    return ByteBuilder().Message(kInteractableHealthChange, ByteBuilder().Packed(id).Packed(health)).Bytes();
}

std::vector<std::uint8_t> Event(int id, std::uint8_t event) {
    return ByteBuilder().Message(kInteractableEvent, ByteBuilder().Packed(id).U8(event)).Bytes();
}

std::vector<std::uint8_t> GotInto(int player, int id, std::uint8_t enterable) {
    return ByteBuilder()
        .Message(kPlayerGotIntoObject, ByteBuilder().Packed(player).Packed(id).Bool(false).U8(enterable))
        .Bytes();
}

// After the vehicle's time the player is out of it and has escaped.
void PostDeparture(int delayMs, int localPlayerId, const InteractablesScript::Send& send,
                   const InteractablesScript::Post& post, const InteractablesScript::Log& log) {
    // The callables are captured by copy, since the job can run after the handler that passed the
    // references has returned.
    post(delayMs, [send, log, localPlayerId] {
        send(ByteBuilder().Message(kPlayerGotOutOfObject, ByteBuilder().Packed(localPlayerId)).Bytes());
        send(ByteBuilder().Message(kPrisonerEscaped, ByteBuilder().Packed(localPlayerId)).Bytes());
        log("sent PlayerGotOutOfObject and PrisonerEscaped after the departure");
    });
}

} // namespace

InteractablesScript::Departures InteractablesScript::DeparturesOf(const core::GameConstants& constants,
                                                                  double timeScale) {
    const auto ms = [timeScale](float seconds) {
        // A negative duration becomes 0 and the cast drops any fraction: 2.5 seconds at scale 0.5
        // gives 1250 ms.
        return static_cast<int>(std::max(0.0, static_cast<double>(seconds) * timeScale * 1000.0));
    };
    // Buildable first, then solo, as the fields are declared: both are ints, so a swap would still
    // compile.
    return {ms(constants.BuildableVehicleAnimationDuration),
            ms(constants.SoloEscapeVehicleAnimationDuration)};
}

bool InteractablesScript::OnInteract(int localPlayerId, core::PlayerRole localRole,
                                     const std::vector<std::uint8_t>& payload, const Send& send,
                                     const Post& post, const Log& log) {
    ByteReader in(payload);
    const int id = static_cast<int>(in.Packed());
    const auto kind = static_cast<core::InteractableType>(in.U8());
    const std::uint8_t slot = in.U8();
    return OnInteract(localPlayerId, localRole, id, kind, slot, send, post, log);
}

void InteractablesScript::Reset() {
    std::lock_guard lock(mutex_);
    health_.clear();
    inside_.reset();
}

bool InteractablesScript::OnInteract(int localPlayerId, core::PlayerRole localRole, int interactableId,
                                     core::InteractableType kind, std::uint8_t slot, const Send& send,
                                     const Post& post, const Log& log) {
    using core::InteractableType;
    std::unique_lock lock(mutex_);
    // Tested before the switch, where the same id and kind would count as entering the vehicle
    // again. The solo branch never sets `inside_`.
    if (slot == kNoSlot && inside_ == interactableId) {
        inside_.reset();
        // Released before the callbacks run, because one that came back into this object would
        // deadlock on the mutex.
        lock.unlock();
        send(Event(interactableId, kAnimationStart));
        log("sent InteractableEvent AnimationStart for a departure");
        PostDeparture(departures_.buildableMs, localPlayerId, send, post, log);
        return true;
    }
    switch (kind) {
    case InteractableType::Vent:
    case InteractableType::Fence:
    case InteractableType::Digable: {
        const auto known = health_.find(interactableId);
        const int current = known != health_.end() ? known->second : kFullHealth;
        int next = current;
        if (localRole == core::PlayerRole::Guard) {
            // A guard's request is taken only at health 0. Dirt dug down to 25 is not mended, and
            // its stored health stays.
            if (current != 0) {
                return false;
            }
            next = kFullHealth;
        } else {
            // Dirt goes 100, 75, 50, 25, 0 over four digs and then stays at 0, still answered; a
            // vent or fence drops to 0 at once.
            next = kind == InteractableType::Digable ? std::max(0, current - kDigDamage) : 0;
        }
        health_[interactableId] = next;
        lock.unlock();
        send(Health(interactableId, next));
        log("sent InteractableHealthChange " + std::to_string(next) + " for " +
            std::to_string(interactableId));
        return true;
    }
    case InteractableType::EscapeRaft:
    case InteractableType::EscapeFixableSpaceship:
        // Turns a later request for this id with slot 255 into the departure. Entering another
        // such vehicle replaces it.
        inside_ = interactableId;
        lock.unlock();
        send(Event(interactableId, kBuilt));
        send(GotInto(localPlayerId, interactableId, kBuildableEscapeVehicle));
        log("sent InteractableEvent Built and PlayerGotIntoObject");
        return true;
    case InteractableType::EscapeSoloVehicle:
        // Nothing is stored for this kind: the entry, the animation and the queued escape all
        // follow from this one request.
        lock.unlock();
        send(GotInto(localPlayerId, interactableId, kSoloEscapeVehicle));
        send(Event(interactableId, kAnimationStart));
        log("sent PlayerGotIntoObject and InteractableEvent AnimationStart");
        PostDeparture(departures_.soloMs, localPlayerId, send, post, log);
        return true;
    default:
        return false;
    }
}

} // namespace test_support
