/*
 * Calls main-thread-only engine functions from a second thread and checks that each one throws an
 * error naming itself. The objects are created on the main thread first, the worker collects the
 * messages, and they are compared after the join.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/Error.h"
#include "engine/gui/Gui.h"
#include "engine/runtime/MainThread.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "engine/script/LuaState.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// Debug builds refuse the main-thread-only entry points from another thread, naming the entry.
TEST(MainThreadCheck, MainThreadOnlyEntryPointsRefuseOtherThreads) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled into debug builds only";
#else
    EXPECT_TRUE(MainThread::IsCurrent());
    LuaState lua;
    GameObject* node = GameObject::Create("node");
    // The text is the exact start of the expected message, so it must match the name the engine
    // reports.
    const std::vector<std::pair<const char*, std::function<void()>>> entries = {
        {"GameObject creation", [] { GameObject::Create("elsewhere"); }},
        {"Transform.SetParent", [&] { node->transform()->SetParent(nullptr); }},
        {"Destroy", [&] { Destroy(node); }},
        {"LuaState.DoString", [&] { lua.DoString("x = 1"); }},
        {"the GUI pass", [] { Gui::BeginPass(); }},
    };
    // Sized up front so the worker fills slots by index. An entry that does not throw leaves its
    // slot empty and fails the comparison.
    std::vector<std::string> errors(entries.size());
    bool current = true;
    std::thread other([&] {
        current = MainThread::IsCurrent();
        for (size_t i = 0; i < entries.size(); ++i) {
            // Caught per entry so one refusal does not stop the rest; an exception leaving the
            // thread function would terminate the process.
            try {
                entries[i].second();
            } catch (const InvalidOperationError& e) {
                errors[i] = e.what();
            }
        }
    });
    other.join();
    EXPECT_FALSE(current);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(errors[i], std::string(entries[i].first) + " may only be called on the main thread");
    // The refused Destroy must not have marked the node.
    EXPECT_FALSE(node->destroyRequested());
    DestroyImmediate(node);
#endif
}

}  // namespace
