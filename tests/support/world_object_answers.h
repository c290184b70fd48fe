#pragma once

#include "match/map_layout.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// The test game server's answers about the map's doors and metal detectors, from the same layout
// file the client builds its map from. Thread-safe.
class WorldObjectAnswers {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;
    using LogLine = std::function<void(const std::string&)>;

    explicit WorldObjectAnswers(const match::MapLayout& layout);

    // An interaction with a door of the layout (an entry with a "door" member, asked for with the
    // entry's own kind) toggles it and sends the new state; false (nothing sent) for anything else.
    bool AnswerInteract(int interactableId, core::InteractableType kind, const Send& send,
                        const LogLine& log);
    // Metal is found at the detectors of even index, none at the odd ones.
    void AnswerMetalDetector(std::uint8_t index, const Send& send, const LogLine& log);
    bool IsOpen(int interactableId) const;

private:
    mutable std::mutex mutex_;
    // Door id to open; cell doors stand open at the start of the first day.
    struct Door {
        core::InteractableType kind;
        bool open;
    };
    std::map<int, Door> doors_;
};

} // namespace test_support
