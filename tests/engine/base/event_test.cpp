#include "engine/base/event.h"
#include "engine/base/log.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An owner of an event that a listener may destroy, as a control destroyed from its own click.
struct Control {
    engine::Event<int> changed;
};

TEST(EventTest, AListenerMayDestroyTheEventItRunsFrom) {
    struct Case {
        const char* name;
        bool nested; // destroyed from a listener of an Invoke inside another Invoke of the same event
    };
    for (const Case& c : {Case{"direct", false}, Case{"nested", true}}) {
        SCOPED_TRACE(c.name);
        auto control = std::make_unique<Control>();
        std::vector<std::string> calls;
        bool inner = false;
        control->changed.AddListener([&](int v) {
            calls.push_back("first " + std::to_string(v));
            if (c.nested && !inner) {
                inner = true;
                control->changed.Invoke(v + 1); // the inner one destroys it
                return;
            }
            control.reset();
        });
        control->changed.AddListener([&](int v) { calls.push_back("second " + std::to_string(v)); });
        control->changed.Invoke(1);
        EXPECT_EQ(control, nullptr);
        // Nothing runs on after the event is gone, at any depth.
        EXPECT_EQ(calls, c.nested ? (std::vector<std::string>{"first 1", "first 2"})
                                  : (std::vector<std::string>{"first 1"}));
    }
}

TEST(EventTest, ACopyTakesTheListenersAndRunsOnItsOwn) {
    engine::Event<int> original;
    int sum = 0;
    original.AddListener([&](int v) { sum += v; });
    engine::Event<int> copy = original;
    copy.Invoke(2);
    original.Invoke(3);
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(copy.ListenerCount(), 1u);
}

} // namespace
