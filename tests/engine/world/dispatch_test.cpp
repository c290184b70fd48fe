/*
 * Checks how a message sent by name finds the handlers that an object's components registered:
 * their order, the match on the argument type, the error when nobody receives, and the effect of a
 * throwing handler or a destroyed receiver. The receivers write to one shared journal, so its
 * contents show both which handlers ran and in what order. One test goes through the runtime's
 * table, which the free SendMessage uses; the others send through the fixture's own.
 */
#include "engine/base/log.h"
#include "engine/world/component.h"
#include "engine/world/dispatch.h"
#include "engine/world/game_object.h"
#include "tests/support/headless_world.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using engine::GameObject;
using engine::MessageTable;
using ::testing::ElementsAre;

struct Context {
    int value;
};

// Registers the named handlers it is given and notes every call as "<label>.<message>[=value]".
class Receiver : public engine::Component {
public:
    Receiver(MessageTable* table, std::vector<std::string>* journal, std::string label)
        : table_(table), journal_(journal), label_(std::move(label)) {}
    void Typed(const std::string& name) {
        // The name is captured by copy, since the table keeps the handler after this call has
        // returned.
        table_->Register<Context>(this, name, [this, name](const Context& c) {
            journal_->push_back(label_ + "." + name + "=" + std::to_string(c.value));
        });
    }
    // A handler without a parameter also hears sends that carry an argument, whereas a typed one
    // hears only its own argument type.
    void Plain(const std::string& name) {
        table_->Register(this, name, [this, name] { journal_->push_back(label_ + "." + name); });
    }

private:
    // Table and journal belong to the fixture; the component only borrows them.
    MessageTable* table_;
    std::vector<std::string>* journal_;
    std::string label_;
};

class DispatchTest : public test_support::HeadlessWorldTest {
protected:
    void SetUp() override {
        // This name appears in the error texts expected below.
        object = GameObject::Create("InputManager");
        // Added before "touch", which fixes the component order the tests rely on.
        first = object->AddComponent<Receiver>(&table, &journal, "keys");
        second = object->AddComponent<Receiver>(&table, &journal, "touch");
    }
    MessageTable table;
    std::vector<std::string> journal;
    GameObject* object = nullptr;
    Receiver* first = nullptr;
    Receiver* second = nullptr;
};

TEST_F(DispatchTest, EveryComponentWithTheNameReceivesInComponentOrder) {
    // "touch" registers first and is still called last: components are served in their order on
    // the object. Within one component the order of registration holds, so the typed handler comes
    // before the plain one.
    second->Typed("OnMove");
    first->Typed("OnMove");
    first->Plain("OnMove");
    first->Typed("OnRun");
    EXPECT_TRUE(table.Send(object, "OnMove", Context{7}));
    EXPECT_THAT(journal, ElementsAre("keys.OnMove=7", "keys.OnMove", "touch.OnMove=7"));
}

TEST_F(DispatchTest, TheRuntimesTableServesTheFreeSend) {
    MessageTable* runtimeTable = MessageTable::Of(object);
    ASSERT_NE(runtimeTable, nullptr);
    runtimeTable->Register<Context>(first, "OnScroll", [this](const Context& c) {
        journal.push_back("scroll=" + std::to_string(c.value));
    });
    EXPECT_TRUE(engine::SendMessage(object, "OnScroll", Context{3}));
    EXPECT_THAT(journal, ElementsAre("scroll=3"));
    // The only handler wants a Context, so a send without an argument finds no receiver.
    EXPECT_FALSE(engine::SendMessage(object, "OnScroll", engine::SendMessageOptions::DontRequireReceiver));
}

TEST_F(DispatchTest, NoReceiverLogsTheErrorUnlessNoneIsRequired) {
    engine::LogCapture log;
    first->Typed("OnMove");
    // A type that no handler takes, so the name matches but the argument does not.
    struct Other {};
    EXPECT_FALSE(table.Send(object, "OnJump", Context{1}));
    EXPECT_FALSE(table.Send(object, "OnMove", Other{}))
        << "a handler of another argument type is no receiver";
    EXPECT_FALSE(table.Send(object, "OnMove")) << "nor for a send without argument";
    EXPECT_THAT(log.Texts(engine::LogLevel::Error),
                ElementsAre("No component of \"InputManager\" receives the message \"OnJump\"",
                            "No component of \"InputManager\" receives the message \"OnMove\"",
                            "No component of \"InputManager\" receives the message \"OnMove\""));
    // Emptied so that the count below covers only the send that requires no receiver.
    log.Clear();
    EXPECT_FALSE(table.Send(object, "OnJump", Context{1}, engine::SendMessageOptions::DontRequireReceiver));
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_TRUE(journal.empty());
}

TEST_F(DispatchTest, DestroyedComponentsStopReceivingAtOnce) {
    first->Typed("OnMove");
    second->Typed("OnMove");
    engine::Object::Destroy(first); // takes effect at the end of the frame, but is dead from now on
    table.Send(object, "OnMove", Context{2});
    EXPECT_THAT(journal, ElementsAre("touch.OnMove=2"));
    world.Step();
    // Two handlers were registered; the end of the frame removes the one of the destroyed
    // component.
    EXPECT_EQ(table.HandlerCount(), 1u);
}

TEST_F(DispatchTest, AThrowingHandlerIsLoggedAndTheOthersStillRun) {
    engine::LogCapture log;
    // Registered on the first component, so the exception comes before the second one's turn and
    // would cut it off if it left Send.
    table.Register(first, "OnPause", [] { throw std::runtime_error("boom"); });
    second->Plain("OnPause");
    EXPECT_TRUE(table.Send(object, "OnPause"));
    EXPECT_THAT(journal, ElementsAre("touch.OnPause"));
    EXPECT_TRUE(log.ContainsPart("boom"));
}

TEST_F(DispatchTest, AHandlerMayDestroyTheNextReceiver) {
    // The second component is alive when the send begins and dead when its turn comes, so being
    // alive has to be checked just before each call. The send still returns true, because the
    // first handler received it.
    table.Register(first, "OnMap", [this] { engine::Object::Destroy(second); });
    second->Plain("OnMap");
    EXPECT_TRUE(table.Send(object, "OnMap"));
    EXPECT_TRUE(journal.empty());
}

} // namespace
