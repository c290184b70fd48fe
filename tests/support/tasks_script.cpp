/*
 * Scripts daily tasks in two halves: a period start announces a set of task ids, and later
 * interactions with those ids earn points. The constructor collects the map's task objects, and
 * TaskIdsFor picks from that fixed list. AttachDailyTasks adds the messages to an outgoing
 * datagram but switches the payable set only when the wrapped `sent` callback runs. OnInteract
 * then checks requests against that set. One mutex guards the sets and the first-send flag.
 */
#include "tests/support/tasks_script.h"

#include "core/game_enums.h"
#include "tests/support/byte_builder.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace test_support {
namespace {

constexpr std::uint8_t kDailyTasks = 38;
constexpr std::uint8_t kUpdateBuyPoints = 42;

std::vector<std::uint8_t> BuyPointsMessage(int points) {
    return ByteBuilder().Message(kUpdateBuyPoints, ByteBuilder().Packed(points)).Bytes();
}

} // namespace

TasksScript::TasksScript(const match::MapLayout& layout, std::function<int()> points,
                         std::function<void(int)> setPoints)
    : points_(std::move(points)), setPoints_(std::move(setPoints)) {
    for (const auto& entry : layout.interactables) {
        if (!entry || entry->type != core::InteractableType::Task) {
            continue;
        }
        const auto member = entry->kindMembers.find("tasks");
        if (member == entry->kindMembers.end() || !member->contains("taskTypes") ||
            !(*member)["taskTypes"].is_array() || (*member)["taskTypes"].empty()) {
            continue;
        }
        // Only the first listed type counts, so an object with several types is offered under one.
        tasks_.push_back({entry->id, (*member)["taskTypes"][0].get<std::string>()});
    }
}

std::vector<int> TasksScript::TaskIdsFor(bool isDay) const {
    const std::vector<std::string> wanted = isDay ? std::vector<std::string>{"Wires", "DeleteFiles", "Plants"}
                                                  : std::vector<std::string>{"Soccer", "Plants", "Wires"};
    std::vector<int> ids;
    for (const std::string& type : wanted) {
        // By night the second object of a type where there is one, so day and night differ.
        std::vector<int> ofType;
        for (const auto& task : tasks_) {
            if (task.type == type) {
                ofType.push_back(task.id);
            }
        }
        // One missing type empties the whole result, and AttachDailyTasks then sends nothing.
        if (ofType.empty()) {
            return {};
        }
        ids.push_back(!isDay && ofType.size() > 1 ? ofType[1] : ofType[0]);
    }
    return ids;
}

void TasksScript::AttachDailyTasks(bool isDay, std::vector<std::uint8_t>& bytes,
                                   std::function<void()>& sent) {
    const std::vector<int> ids = TaskIdsFor(isDay);
    if (ids.empty()) {
        return;
    }
    ByteBuilder message;
    {
        std::lock_guard lock(mutex_);
        // This runs once per script object, at the first period that has tasks. A count of 0 is
        // read as none given and replaced first, so the message carries 10 rather than 0.
        if (!startingPointsSent_) {
            startingPointsSent_ = true;
            if (points_() == 0) {
                setPoints_(kStartingBuyPoints);
            }
            message.Raw(BuyPointsMessage(points_()));
        }
    }
    ByteBuilder payload;
    payload.Bool(isDay).U8(static_cast<std::uint8_t>(ids.size()));
    for (int id : ids) {
        payload.Packed(id);
    }
    payload.U8(static_cast<std::uint8_t>(kReward));
    message.Message(kDailyTasks, payload);
    bytes.insert(bytes.end(), message.Bytes().begin(), message.Bytes().end());
    // The earlier callback is moved inside the new one and still runs first. Until this runs,
    // interactions are judged by the previous set. Clearing `paid_` lets an id named by both day
    // and night be paid again.
    sent = [this, ids, before = std::move(sent)] {
        if (before) {
            before();
        }
        std::lock_guard lock(mutex_);
        current_ = std::set<int>(ids.begin(), ids.end());
        paid_.clear();
    };
}

bool TasksScript::OnInteract(const std::vector<std::uint8_t>& payload, const Send& send, const Log& log) {
    ByteReader in(payload);
    const int id = static_cast<int>(in.Packed());
    if (static_cast<core::InteractableType>(in.U8()) != core::InteractableType::Task) {
        return false;
    }
    int points = 0;
    {
        std::lock_guard lock(mutex_);
        // The check and the insert share one lock, so two simultaneous requests cannot both be
        // paid. From 10 points, the first use gives 12 and a repeat changes nothing.
        if (!current_.contains(id) || paid_.contains(id)) {
            log("task " + std::to_string(id) +
                " not paid: " + (current_.contains(id) ? "already paid" : "not in the current set"));
            return true;
        }
        paid_.insert(id);
        points = points_() + kReward;
        setPoints_(points);
    }
    send(BuyPointsMessage(points));
    log("paid task " + std::to_string(id) + ": buy points " + std::to_string(points));
    return true;
}

} // namespace test_support
