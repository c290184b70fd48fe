#pragma once

#include "core/game_constants.h"
#include "core/game_enums.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

// The test game server's answers to the use of breakable objects and escape vehicles (request
// Interact): vents and fences break at once, dirt loses 25 a dig, a guard mends a broken object, a
// raft or spaceship is built and entered, a one-person vehicle is entered and leaves, and the button
// pressed from inside (slot 255) makes the vehicle leave: out of it, then escaped, once the kind's
// departure has run its time on the server's clock (the `Post` it is given). Safe from the server's
// threads.
class InteractablesScript {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    using Post = std::function<void(int delayMs, std::function<void()> action)>;
    using Log = std::function<void(const std::string&)>;

    // How long each kind's departure lasts, in the server's milliseconds.
    struct Departures {
        int buildableMs = 0; // the raft and the repairable spaceship
        int soloMs = 0;      // the one-person vehicle
    };

    static constexpr int kDigDamage = 25;

    InteractablesScript() = default;
    explicit InteractablesScript(Departures departures) : departures_(departures) {}
    // The shared constants' animation durations of the vehicles, scaled by `timeScale`.
    static Departures DeparturesOf(const core::GameConstants& constants, double timeScale);

    // True when the request was one of these and was answered.
    bool OnInteract(int localPlayerId, core::PlayerRole localRole, int interactableId,
                    core::InteractableType kind, std::uint8_t slot, const Send& send, const Post& post,
                    const Log& log);
    // The same from the request's bytes (interactable id, kind, slot).
    bool OnInteract(int localPlayerId, core::PlayerRole localRole, const std::vector<std::uint8_t>& payload,
                    const Send& send, const Post& post, const Log& log);
    void Reset();

private:
    const Departures departures_;
    std::mutex mutex_;
    std::map<int, int> health_;
    // The vehicle the scripted player sits in.
    std::optional<int> inside_;
};

} // namespace test_support
