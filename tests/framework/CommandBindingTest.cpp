/*
 * Checks how CommandManager::Dispatch chooses between registered bindings and the command itself.
 * Dispatch offers the command to the bindings kept for its exact type; if none takes it, the
 * command runs its own handler, and with no list for the type the result is false. The lambdas
 * append labels to a vector or raise counters, so a test sees who ran and in what order. Bindings
 * are held by CommandManager, not by the fixture, and must be added before the dispatch they
 * should affect.
 */
#include <gtest/gtest.h>

#include "framework/input/CommandBinding.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Variant;
using engine::VariantList;

namespace {

class CommandBindingTest : public ::testing::Test {
protected:
};

// Adds no behaviour. It exists to have a type of its own, so a lookup by exact type misses the
// bindings made for GenericCommand.
class OtherCommand : public GenericCommand {};

}  // namespace

TEST_F(CommandBindingTest, NamedBindingsRouteByNameElseTheCommandRunsItself) {
    std::vector<std::string> ran;
    auto a = std::make_shared<NamedCommandBinding>("A", [&](ExecutedEventArgs&) { ran.push_back("A"); });
    auto b = std::make_shared<NamedCommandBinding>(
        "B", [&](ExecutedEventArgs& e) { ran.push_back("B" + e.Parameter().ToString()); });
    CommandManager::AddBinding(a);
    CommandManager::AddBinding(b);
    VariantList params{Variant(7)};
    NamedCommand cmdB("B", [&](CommandParameters) { ran.push_back("B-self"); });
    EXPECT_TRUE(CommandManager::Dispatch(&cmdB, &params));
    // "B7" proves three things at once: binding A was passed over although it was added first, the
    // binding received the argument 7, and the command's own handler stayed silent.
    EXPECT_EQ(ran, std::vector<std::string>{"B7"});

    ran.clear();
    NamedCommand cmdC("C", [&](CommandParameters p) { ran.push_back("C-self" + std::to_string(p->size())); });
    EXPECT_TRUE(CommandManager::Dispatch(&cmdC, &params));
    EXPECT_EQ(ran, std::vector<std::string>{"C-self1"});
}

// The first binding agrees to execute but also asks to continue routing, so its Executed handler
// is skipped. The second has no Executed handler and does not take the command either. The command
// then runs itself, with null parameters because Dispatch was given none, and that still counts as
// handled.
TEST_F(CommandBindingTest, ContinueRoutingIsNotHandling) {
    std::vector<std::string> ran;
    auto first = CommandBinding::Create<GenericCommand>();
    first->CanExecute.Add([&](CanExecuteEventArgs& e) {
        ran.push_back("ask1");
        e.CanExecute = true;
        e.ContinueRouting = true;
    });
    first->Executed.Add([&](ExecutedEventArgs&) { ran.push_back("run1"); });
    auto second = CommandBinding::Create<GenericCommand>();
    second->CanExecute.Add([&](CanExecuteEventArgs& e) {
        ran.push_back(e.ContinueRouting ? "ask2-shared" : "ask2");  // same arguments object
    });
    CommandManager::AddBinding(first);
    CommandManager::AddBinding(second);
    GenericCommand cmd;
    cmd.ExecuteCompleted.Add([&](CommandParameters p) { ran.push_back(p ? "self" : "self-null"); });
    EXPECT_TRUE(CommandManager::Dispatch(&cmd));
    EXPECT_EQ(ran, (std::vector<std::string>{"ask1", "ask2-shared", "self-null"}));
}

TEST_F(CommandBindingTest, ExecutedOnlyBindingTakesEveryCommandOfItsExactType) {
    int runs = 0, self = 0;
    auto b = CommandBinding::Create<GenericCommand>();
    b->Executed.Add([&](ExecutedEventArgs& e) {
        ++runs;
        // Without parameters, both Parameter() and an index past the end yield nil instead of
        // raising an error.
        EXPECT_TRUE(e.Parameter().IsNil());
        EXPECT_TRUE(e[5].IsNil());
    });
    CommandManager::AddBinding(b);
    CommandManager::AddBinding(b);  // kept once
    GenericCommand cmd;
    cmd.ExecuteCompleted.Add([&](CommandParameters) { ++self; });
    EXPECT_TRUE(CommandManager::Dispatch(&cmd));
    EXPECT_EQ(runs, 1);
    // A binding that takes the command replaces the command's own handler; the two do not both
    // run.
    EXPECT_EQ(self, 0);

    // A derived command type has its own (empty) list: not handled, not executed.
    OtherCommand other;
    other.ExecuteCompleted.Add([&](CommandParameters) { ++self; });
    EXPECT_FALSE(CommandManager::Dispatch(&other));
    EXPECT_EQ(self, 0);
}

TEST_F(CommandBindingTest, RemoveBindingUndoesAnOrdinaryAdd) {
    int runs = 0;
    auto b = CommandBinding::Create<GenericCommand>();
    b->Executed.Add([&](ExecutedEventArgs&) { ++runs; });
    EXPECT_FALSE(CommandManager::RemoveBinding(b));  // no list for the type yet
    CommandManager::AddBinding(b);
    EXPECT_TRUE(CommandManager::RemoveBinding(b));
    EXPECT_FALSE(CommandManager::RemoveBinding(b));
    GenericCommand cmd;
    EXPECT_TRUE(CommandManager::Dispatch(&cmd));  // the list exists; the command runs itself
    EXPECT_EQ(runs, 0);
}

TEST_F(CommandBindingTest, NullArgumentsAreNamed) {
    auto expectNamed = [](auto f, const std::string& name) {
        try {
            f();
            ADD_FAILURE() << "no error for " << name;
        } catch (const ArgumentError& e) {
            // The quotes are part of the search, so a message about 'commandBinding' cannot pass
            // for one about 'command'.
            EXPECT_NE(std::string(e.what()).find("'" + name + "'"), std::string::npos) << e.what();
        }
    };
    expectNamed([] { CommandManager::AddBinding(nullptr); }, "commandBinding");
    expectNamed([] { CommandManager::RemoveBinding(nullptr); }, "commandBinding");
    // The binding itself exists but was built without a command type, so the error names the inner
    // member and not the argument.
    expectNamed([] { CommandManager::AddBinding(std::make_shared<CommandBinding>(std::nullopt)); },
                "commandBinding.Command");
    expectNamed([] { CommandManager::Dispatch(nullptr); }, "command");
    expectNamed([] { CanExecuteEventArgs e(nullptr, nullptr); }, "command");
}
