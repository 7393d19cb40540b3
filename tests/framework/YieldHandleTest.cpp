/*
 * Drives the yield handles by hand through Complete, SetProgress, Assign and Interrupt, then
 * checks their state, the order of their callbacks and the messages they log. Links run two ways:
 * a handle taken in by Depend holds its owner's completion back and lends it progress, while one
 * passed to Listen is completed by the handle it listens to. Log checks go in pairs, with
 * Console::StartCapture before the calls under test and Messages() after them. Handles that share
 * a trace write to one vector, so the order between them shows as list order.
 */
#include <gtest/gtest.h>

#include "engine/runtime/Console.h"
#include "framework/handles/AsyncOperationHandle.h"
#include "framework/handles/CloneHandle.h"
#include "framework/handles/DefaultHandle.h"
#include "framework/handles/ParallelHandle.h"
#include "framework/handles/ProgressHandle.h"
#include "framework/handles/StepHandle.h"
#include "framework/handles/WWWHandle.h"
#include "engine/runtime/MainThread.h"
#include "support/TestHttpServer.h"

#include <chrono>
#include <thread>

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Console;
using engine::Variant;
using Args = YieldHandle::Args;

namespace {

struct Recording : DefaultHandle {
    // Borrowed, so the vector has to outlive the handle; the tests declare it first.
    std::vector<std::string>* trace;
    std::string name;
    Recording(std::vector<std::string>* t, std::string n) : trace(t), name(std::move(n)) {}
    void OnCompleted(const Args& args) override {
        trace->push_back(name + ".done(" + (args.empty() ? "" : args[0].ToString()) + ")");
    }
};

// Ends the capture as it reads it, so a later check needs a StartCapture of its own.
std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (auto& e : Console::StopCapture()) out.push_back(e.message);
    return out;
}

}  // namespace

TEST(YieldHandle, DependenciesHoldCompletion) {
    auto h = std::make_shared<DefaultHandle>();
    auto dep = std::make_shared<ProgressHandle>();
    h->Depend(dep);
    h->Depend(dep);  // once
    auto other = std::make_shared<ProgressHandle>();
    h->Depend(other);
    // The first removal finds the link and the second finds none. From here on dep alone holds h
    // back and sets its progress.
    EXPECT_TRUE(h->Undepend(other));
    EXPECT_FALSE(h->Undepend(other));
    Console::StartCapture();
    // Null links are refused with a message that names the kind of argument. Undepend on null just
    // returns false: the list below has no third entry.
    h->Depend(YieldHandle::Ptr());
    h->Depend(vantor::engine::RoutineHandle{});
    EXPECT_FALSE(h->Undepend(YieldHandle::Ptr()));
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Depend handle is null", "Depend coroutine is null"}));
    EXPECT_EQ(h->dependHandles().size(), 1u);
    dep->SetProgress(0.5f);
    EXPECT_FLOAT_EQ(h->Progress(), 0.5f);
    Console::StartCapture();
    h->Complete();
    EXPECT_FALSE(h->IsCompleted());  // pending dependency: ignored silently
    EXPECT_TRUE(h->keepWaiting());
    dep->Complete();
    // Completing dep does not complete h by itself. If it did, this call would already be a repeat
    // and the capture would hold two "Repeat submit complete." messages instead of one.
    h->Complete();
    EXPECT_TRUE(h->IsCompleted());
    EXPECT_FALSE(h->keepWaiting());
    h->Complete();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Repeat submit complete."});
    // A plain handle reports no progress of its own, completed or not.
    auto plain = std::make_shared<DefaultHandle>();
    plain->Complete();
    EXPECT_EQ(plain->Progress(), 0);
}

TEST(YieldHandle, ListenersOrderDedupAndCascade) {
    std::vector<std::string> trace;
    auto root = std::make_shared<Recording>(&trace, "root");
    auto mid = std::make_shared<Recording>(&trace, "mid");
    auto leaf = std::make_shared<Recording>(&trace, "leaf");
    Delegate<void(YieldHandle*)> first = [&](YieldHandle*) { trace.push_back("first"); };
    Delegate<void(YieldHandle*, const Args&)> withData = [&](YieldHandle*, const Args& d) {
        trace.push_back("data " + d.at(0).ToString());
    };
    root->Listen(first);
    root->Listen(withData, Args{Variant(1)});
    root->Listen(first);  // same callback: once
    // The registration keeps its second place but hands over the newer data, so the trace reads
    // "data 2" between "first" and "typed root".
    root->Listen(withData, Args{Variant(2)});  // new data, same place
    root->ListenAs<Recording>(Delegate<void(Recording*)>([&](Recording* r) { trace.push_back("typed " + r->name); }));
    root->Listen(mid);
    root->Listen(mid);
    mid->Listen([&](YieldHandle*) { trace.push_back("mid listener"); });
    mid->Listen(leaf);
    // "x" travels down the chain to mid and leaf, while withData gets its own stored arguments in
    // place of the completion's.
    root->Complete(Args{Variant("x")});
    EXPECT_EQ(trace, (std::vector<std::string>{"root.done(x)", "first", "data 2", "typed root", "mid.done(x)",
                                               "mid listener", "leaf.done(x)"}));
    Console::StartCapture();
    int late = 0;
    root->Listen([&](YieldHandle*) { ++late; });
    // root is completed here too, yet this call logs just the message about null, so the callback
    // is checked before the state.
    root->Listen(Delegate<void(YieldHandle*)>());
    EXPECT_EQ(late, 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"The handle has been completed does not support operation.",
                                                    "Listen callback is null"}));
}

TEST(YieldHandle, InterruptFiresListenersOnlyAndCascadesToDependencies) {
    for (bool fire : {true, false}) {
        std::vector<std::string> trace;
        auto h = std::make_shared<Recording>(&trace, "h");
        auto dep = std::make_shared<Recording>(&trace, "dep");
        auto depdep = std::make_shared<Recording>(&trace, "depdep");
        auto listening = std::make_shared<Recording>(&trace, "listening");
        dep->Depend(depdep);
        h->Depend(dep);
        h->Listen(listening);
        // A raw pointer, as a shared one stored in h's own listener would keep h alive through
        // itself. The recorded text is "listener" if h still reads as not completed while the
        // callback runs.
        h->Listen([&, hp = h.get()](YieldHandle*) { trace.push_back(hp->IsCompleted() ? "late" : "listener"); });
        depdep->Listen([&](YieldHandle*) { trace.push_back("depdep listener"); });
        h->Interrupt(fire);
        EXPECT_TRUE(h->IsCompleted());
        EXPECT_TRUE(depdep->IsCompleted());
        EXPECT_TRUE(h->dependHandles().empty());
        // Completion would have passed on to this handle; interruption does not.
        EXPECT_FALSE(listening->IsCompleted());
        // No ".done" entry appears, so interrupting skips OnCompleted. h's listener comes before
        // that of its dependency's dependency, and with fire false neither is called.
        if (fire) EXPECT_EQ(trace, (std::vector<std::string>{"listener", "depdep listener"}));
        else EXPECT_TRUE(trace.empty());
    }
}

TEST(StepHandle, WeightsAndRange) {
    auto a = std::make_shared<ProgressHandle>();
    auto b = std::make_shared<ProgressHandle>();
    StepHandle s(a, 0.5f);
    a->SetProgress(0.5f);
    EXPECT_FLOAT_EQ(s.Progress(), 0.25f);
    s.NextStep(b, 0.7f);
    // 0.5 + 0.7 would pass 1, so the weight is cut to the 0.5 that is left. The earlier step now
    // counts in full although a stands at half: 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(s.length(), 0.5f);
    b->SetProgress(0.5f);
    EXPECT_FLOAT_EQ(s.Progress(), 0.75f);
    Console::StartCapture();
    // The range is used up by now, so even 0.1 is refused. Null and a zero length are refused too,
    // with one message per call.
    s.NextStep(std::make_shared<ProgressHandle>(), 0.1f);
    s.NextStep(nullptr, 0.1f);
    s.NextStep(b, 0);
    auto msgs = Messages();
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], "Progress is out of range.");
    EXPECT_EQ(msgs[1], "Invalid argument.");
    // The refused step changed nothing: the finished range was not counted twice.
    EXPECT_EQ(s.current(), b);
    EXPECT_FLOAT_EQ(s.Progress(), 0.75f);
    b->SetProgress(1);
    EXPECT_FLOAT_EQ(s.Progress(), 1.0f);
}

TEST(ParallelHandle, WeightsAndCompletion) {
    std::vector<YieldHandle::Ptr> hs{std::make_shared<ProgressHandle>(), std::make_shared<ProgressHandle>(),
                                     std::make_shared<ProgressHandle>()};
    ParallelHandle p(hs);
    for (auto& [h, w] : p.handles()) EXPECT_FLOAT_EQ(w, 1.0f / 3);
    static_cast<ProgressHandle&>(*hs[0]).SetProgress(1);
    EXPECT_NEAR(p.Progress(), 1.0f / 3, 1e-6);
    Console::StartCapture();
    // Three thirds already fill the range, so there is no remainder to cut this weight down to and
    // the handle is turned away.
    p.Add(std::make_shared<DefaultHandle>(), 0.2f);
    p.Add(nullptr, 0.2f);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Total progress is out of range.", "Invalid argument."}));
    EXPECT_EQ(p.handles().size(), 3u);

    for (auto& h : hs) h->Complete();
    EXPECT_FALSE(p.IsCompleted());  // the owner still completes it
    p.Complete();
    EXPECT_TRUE(p.IsCompleted());
    EXPECT_THROW(ParallelHandle(std::vector<YieldHandle::Ptr>{hs[0], hs[0]}), ArgumentError);

    ParallelHandle q;
    auto x = std::make_shared<DefaultHandle>();
    q.Add(x, 0.5f);
    // A duplicate throws instead of logging, even where its weight would fit.
    EXPECT_THROW(q.Add(x, 0.1f), ArgumentError);
    q.Add(std::make_shared<DefaultHandle>(), 0.6f);
    // 0.5 + 0.6 exceeds 1, so the second weight is trimmed to 0.5. Finding it at index 1 also
    // shows that the rejected duplicate took no slot.
    EXPECT_FLOAT_EQ(q.handles()[1].second, 0.5f);
}

TEST(AsyncOperationHandle, FollowsTheOperation) {
    auto op = std::make_shared<vantor::engine::AsyncOperation>();
    auto h = std::make_shared<AsyncOperationHandle>();
    EXPECT_FALSE(h->IsCompleted());
    EXPECT_EQ(h->Progress(), 0);
    h->Assign(op);
    Console::StartCapture();
    h->Assign(std::make_shared<vantor::engine::AsyncOperation>());
    EXPECT_EQ(Messages(), std::vector<std::string>{"AsyncOperation can only be assigned once."});
    EXPECT_EQ(h->asyncOperation(), op);

    auto owner = std::make_shared<DefaultHandle>();
    owner->Depend(h);
    op->SetProgress(0.4f);
    EXPECT_FLOAT_EQ(owner->Progress(), 0.4f);
    owner->Complete();
    EXPECT_FALSE(owner->IsCompleted());
    op->Complete();
    EXPECT_TRUE(h->IsCompleted());  // done with the operation, no Complete call
    EXPECT_FALSE(h->keepWaiting());
    owner->Complete();
    EXPECT_TRUE(owner->IsCompleted());

    // Interrupting the owner ends the handle at once, though its operation is still pending.
    auto pending = std::make_shared<AsyncOperationHandle>(std::make_shared<vantor::engine::AsyncOperation>());
    auto loader = std::make_shared<DefaultHandle>();
    loader->Depend(pending);
    loader->Interrupt(false);
    EXPECT_TRUE(pending->IsCompleted());
    // Progress still comes from the pending operation, so an interrupted handle can be completed
    // at progress 0.
    EXPECT_FLOAT_EQ(pending->Progress(), 0);
}

TEST(WWWHandle, FollowsTheWebRequest) {
    testhttp::TestHttpServer server;
    server.SetContent(std::string(5000, 'w'), "\"w1\"");
    auto www = engine::WebRequest::Get(server.Url());
    www->SetDownloadHandler(std::make_shared<engine::DownloadHandlerBuffer>());
    auto h = std::make_shared<WWWHandle>();
    EXPECT_FALSE(h->IsCompleted());
    EXPECT_EQ(h->Progress(), 0);
    h->Assign(www);
    Console::StartCapture();
    h->Assign(engine::WebRequest::Get(server.Url("/other")));
    EXPECT_EQ(Messages(), std::vector<std::string>{"WWW can only be assigned once in WWWHandle."});
    EXPECT_EQ(h->www(), www);

    auto owner = std::make_shared<DefaultHandle>();
    owner->Depend(h);
    owner->Complete();
    EXPECT_FALSE(owner->IsCompleted());  // the request has not even started
    www->SendWebRequest();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!www->isDone() && std::chrono::steady_clock::now() < deadline) {
        // Runs the work queued for the main thread, since no frame loop does it here. The deadline
        // turns a stuck request into a failed assertion instead of an endless loop.
        engine::MainThread::Drain();
        std::this_thread::yield();
    }
    ASSERT_TRUE(www->isDone());
    EXPECT_TRUE(h->IsCompleted());  // done with the request, no Complete call
    EXPECT_FALSE(h->keepWaiting());
    EXPECT_FLOAT_EQ(owner->Progress(), 1.0f);
    owner->Complete();
    EXPECT_TRUE(owner->IsCompleted());
}

TEST(YieldHandle, ScriptListenersAreCalledOnceWithTheHandle) {
    struct Fn : vantor::engine::Callable {
        int* calls;
        YieldHandle* seen = nullptr;
        explicit Fn(int* c) : calls(c) {}
        void Invoke(std::span<const Variant> args, std::vector<Variant>&) override {
            ++*calls;
            seen = static_cast<YieldHandle*>(args[0].AsSystem().ptr.get());
        }
    };
    int calls = 0;
    auto fn = std::make_shared<Fn>(&calls);
    auto h = std::make_shared<DefaultHandle>();
    const auto& t = YieldHandle::StaticType();
    const auto* listen = t.FindMethod("Listen");
    ASSERT_NE(listen, nullptr);
    std::vector<Variant> r;
    Variant args[] = {Variant(vantor::engine::CallablePtr(fn))};
    YieldHandle* self = h.get();
    // Index 0 has to be the overload that takes a lone callable; registering the overloads in
    // another order would break this call.
    listen->overloads[0].invoke(self, args, r);
    listen->overloads[0].invoke(self, args, r);  // the same script function: once
    h->Complete();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fn->seen, h.get());
    EXPECT_TRUE(t.GetProperty(self, "IsCompleted").AsBool());
}
