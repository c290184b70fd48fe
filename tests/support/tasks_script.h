#pragma once

#include "match/map_layout.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace test_support {

// The test game server's side of the guards' daily tasks: with each day and night start it names
// three of the map's task objects (by day wires, delete files and plants; by night soccer and two
// others) worth kReward each, the first time after the guard's buy points (kStartingBuyPoints when
// the script gave none); a finished task (Interact naming one of the current set, kind Task) is paid
// once with UpdateBuyPoints. The points are the server's one count (the shop's), reached through the
// two functions. Safe from the server's threads.
class TasksScript {
public:
    using Log = std::function<void(const std::string&)>;
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;

    static constexpr int kReward = 2;
    static constexpr int kStartingBuyPoints = 10;

    TasksScript(const match::MapLayout& layout, std::function<int()> points,
                std::function<void(int)> setPoints);

    // The ids the period's message names, in the map's order of task types; empty when the map
    // lacks a task of a type it needs.
    std::vector<int> TaskIdsFor(bool isDay) const;
    // Appends the period's messages to `bytes` (a period-start datagram) and, through `sent`, makes
    // the set current once it went out.
    void AttachDailyTasks(bool isDay, std::vector<std::uint8_t>& bytes, std::function<void()>& sent);
    // True when the request was the use of a task object (and so is answered here, paid or not).
    bool OnInteract(const std::vector<std::uint8_t>& payload, const Send& send, const Log& log);

private:
    struct TaskObject {
        int id;
        std::string type;
    };
    std::vector<TaskObject> tasks_;
    mutable std::mutex mutex_;
    bool startingPointsSent_ = false;
    std::set<int> current_;
    std::set<int> paid_;
    std::function<int()> points_;
    std::function<void(int)> setPoints_;
};

} // namespace test_support
