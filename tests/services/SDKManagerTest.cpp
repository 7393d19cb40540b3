// The SDK command bus: start-up, the pending and persistent callbacks, prefix routing, dispatch to
// registered handler methods, the adapters' start-up results and the built-in account adapter.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/RuntimeState.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/MainThread.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "framework/application/CoroutineState.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "services/GameServices.h"
#include "services/sdk/BuildinSDKAdapter.h"
#include "services/sdk/DevSDKAdapter.h"
#include "services/sdk/SDKManager.h"
#include "support/CaptureLog.h"

namespace {

using namespace vantor;
using engine::Variant;
using engine::VariantList;
using services::SDKAdapter;
using services::SDKManager;
using services::SDKParamKind;

// An adapter a test steers: what it claims, how it starts, what it saw.
class TestAdapter : public SDKAdapter {
public:
    // Higher priorities start first, so the default of -1 puts an adapter after one at 0 or 5 and
    // before one at -3 or -5.
    TestAdapter(std::string prefix, int priority = -1) : prefix_(std::move(prefix)), priority_(priority) {}
    int Priority() const override { return priority_; }
    std::string Prefix() const override { return prefix_; }
    // The adapter hands itself to init, so a start-up function can report on it without capturing
    // the shared pointer that owns it.
    bool Initialize() override { return init(*this); }
    bool Command(const std::string& shortName, std::span<const Variant> p) override {
        // Noted before the claim is returned, so a refused offer shows up too. "Login/1" means the
        // short name Login with one parameter.
        seen.push_back(shortName + "/" + std::to_string(p.size()));
        return claim;
    }
    void Shutdown() override { ++shutdowns; }
    // Makes the adapter's start-up report callable by a test. It is separate from what Initialize
    // returns: returning true without a report leaves the start-up routine waiting frame by frame.
    // A null args means the adapter has no application arguments to hand over.
    void Report(bool ok, const std::map<std::string, std::string>* args = nullptr) { OnInitialized(ok, args); }
    // Takes the short name, as Command gets it. The callbacks are registered under the full one,
    // so Answer("Login") on the Voice adapter reaches those of "Voice.Login".
    void Answer(const std::string& shortName, VariantList v = {}) { OnCommanded(shortName, std::move(v)); }
    using SDKAdapter::BindCommand;

    // Reports before it returns, so an adapter that keeps this default costs the start-up no
    // frame.
    std::function<bool(TestAdapter&)> init = [](TestAdapter& a) {
        a.Report(true);
        return true;
    };
    bool claim = true;
    std::vector<std::string> seen;
    int shutdowns = 0;

private:
    std::string prefix_;
    int priority_;
};

class SDKManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    void TearDown() override { Drop(); }
    // A runtime of its own, so that a table of cases can start the bus once per case.
    void Fresh() {
        // The old node and runtime go first. On the first call both are still null and nothing
        // happens.
        Drop();
        inner = std::make_unique<engine::Runtime>(services::GameServices::Layers());
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        // Each case starts with no registrations, so the bus makes only the adapters that the case
        // adds itself.
        SDKManager::ClearAdapterRegistrations();
        // The hooks capture locals of the case that added them by reference. One left over would
        // run on objects that are gone.
        perFrame.clear();
    }
    void Drop() {
        // The node must be destroyed while the runtime it was created in still exists, so this
        // comes before the reset below.
        if (node) engine::DestroyImmediate(node);
        // Cleared so that a second Drop, or a Boot after it, does not destroy the same node again.
        node = nullptr;
        inner.reset();
    }
    // A launcher for the application arguments, with `args` as the command line.
    void Boot(std::vector<const char*> args = {}) {
        // Takes the place of the program name that comes first on a command line. The arguments
        // under test follow it.
        args.insert(args.begin(), "vantor");
        engine::Application::SetCommandLine(args);
        if (node) engine::DestroyImmediate(node);
        node = engine::GameObject::Create("App");
        node->AddComponent<CoreFoundation::Launcher>();
        // Must come after the Launcher is added, since that applies the level from the settings.
        // Without it the info line checked for the built-in adapter would be filtered out.
        CoreFoundation::Log::SetLogLevel(CoreFoundation::Log::kInfo);  // the settings' level filters more
    }
    void Add(const std::string& name, std::shared_ptr<SDKAdapter> a) {
        // The factory returns the adapter the test already holds rather than a new one, so the
        // test can steer and inspect the very object the bus uses.
        SDKManager::RegisterAdapter({name, [a] { return std::vector<std::shared_ptr<SDKAdapter>>{a}; }});
    }
    // Steps the start-up routine to its end; returns the frames it waited and what ended it.
    int Start(std::string& ended) {
        // Drives the routine by hand instead of through a scheduler. Each MoveNext that yields
        // something other than an end state counts as one waited frame, and the hooks then run
        // with the frame's number, counted from 1. A report made by a hook is seen at the next
        // MoveNext, so one made in frame 2 gives a result of 2.
        engine::Routine r = SDKManager::Initialize();
        int frames = 0;
        ended = "done";
        while (r.MoveNext()) {
            const engine::YieldInstruction& y = r.Current();
            if (CoreFoundation::IsCoroutineState(y, CoreFoundation::CoroutineState::Failed)) ended = "Failed";
            if (CoreFoundation::IsCoroutineState(y, CoreFoundation::CoroutineState::Skipped)) ended = "Skipped";
            // Leaves before the frame is counted, so a failure or a skip on the first step returns
            // 0.
            if (ended != "done") break;
            ++frames;
            for (auto& f : perFrame) f(frames);
        }
        return frames;
    }
    // Boots without arguments and starts the bus with one adapter that claims every command. The
    // returned pointer is the same object the bus holds.
    std::shared_ptr<TestAdapter> StartWith(std::string prefix) {
        Boot();
        auto a = std::make_shared<TestAdapter>(std::move(prefix));
        Add("TestAdapter", a);
        std::string ended;
        Start(ended);
        EXPECT_EQ(ended, "done");
        return a;
    }
    size_t Logged(const std::string& line) const {
        // Compares whole lines, level letter included: "W:" for a warning, "E:" for an error, "I:"
        // for information.
        return size_t(std::count(log->lines.begin(), log->lines.end(), line));
    }

    std::shared_ptr<testsupport::CaptureLog> log;
    std::vector<std::function<void(int)>> perFrame;
    engine::GameObject* node = nullptr;
    std::unique_ptr<engine::Runtime> inner;
};

// A callback that appends "<tag>:<name>:<values>" to `out`.
services::SDKCommandCallback Rec(std::vector<std::string>& out, std::string tag) {
    // The vector is captured by reference and must outlive every call of the callback. The tag is
    // copied. Each call of Rec makes a new callback, so a test that wants to unregister one has to
    // keep it.
    return services::MakeSDKCommandCallback([&out, tag](const std::string& name, const VariantList& v) {
        // Without values the entry is just "p2:Voice.Play"; with the value 0 it becomes
        // "first:Voice.Login:0".
        std::string s = tag + ":" + name;
        // Appended piece by piece: GCC 12's -Wrestrict misreads ":" + temporary in Release.
        for (auto& x : v) s.append(":").append(x.ToString());
        out.push_back(s);
    });
}

// "True" counts as a boolean despite its capital and skips start-up. "yes" is not one, so the bus
// starts as if the argument were absent.
TEST_F(SDKManagerTest, SkipSDKParsesAsABooleanOnly) {
    for (const char* arg : {"SkipSDK=True", "SkipSDK=yes"}) {
        SCOPED_TRACE(arg);
        Fresh();
        Boot({arg});
        int made = 0;
        SDKManager::RegisterAdapter({"TestAdapter", [&made] {
                                         // Counts factory calls, to show that a skipped start-up
                                         // does not even create the adapters.
                                         ++made;
                                         return std::vector<std::shared_ptr<SDKAdapter>>{
                                             std::make_shared<TestAdapter>("Stats")};
                                     }});
        std::string ended;
        Start(ended);
        bool skip = std::string(arg) == "SkipSDK=True";
        EXPECT_EQ(ended, skip ? "Skipped" : "done");
        EXPECT_EQ(made, skip ? 0 : 1);
        // After a skip no adapter is there to take the command, so it is refused. In the other
        // case the Stats adapter claims it.
        EXPECT_EQ(SDKManager::Command("Stats.Login", nullptr), !skip);
        // The first character of a captured line is its level, so this asserts that neither value
        // caused a warning.
        EXPECT_TRUE(std::none_of(log->lines.begin(), log->lines.end(), [](auto& l) { return l[0] == 'W'; }));
    }
}

TEST_F(SDKManagerTest, StartUpOrderFailuresAndLateReports) {
    Boot();
    std::vector<std::string> order;
    auto high = std::make_shared<TestAdapter>("Stats", 5);
    auto late = std::make_shared<TestAdapter>("Voice", 0);
    // Returns true without a report, which keeps the start-up routine waiting until the hook below
    // reports.
    late->init = [&order](TestAdapter&) {
        order.push_back("late");
        return true;  // reports two frames later
    };
    high->init = [&order](TestAdapter& a) {
        order.push_back("high");
        a.Report(true);
        return true;
    };
    // The lowest priority is registered first and the highest last, so the order checked below
    // cannot come from the order of registration.
    Add("Low", std::make_shared<TestAdapter>("Misc", -3));
    Add("Late", late);
    // A factory that throws costs only its own adapter: a warning names the registration, and
    // start-up goes on with the rest.
    SDKManager::RegisterAdapter({"Broken", []() -> std::vector<std::shared_ptr<SDKAdapter>> {
                                     throw std::runtime_error("no platform library");
                                 }});
    Add("High", high);
    perFrame.push_back([&](int frame) {
        if (frame == 2) late->Report(true);
    });
    std::string ended;
    // High and Low report inside Initialize and add no frames, so both frames come from Late,
    // which reports in the second.
    EXPECT_EQ(Start(ended), 2);
    EXPECT_EQ(ended, "done");
    EXPECT_TRUE(SDKManager::IsInitialized());
    // Low is not listed because it keeps the default init, which writes nothing here.
    EXPECT_EQ(order, (std::vector<std::string>{"high", "late"}));
    EXPECT_EQ(Logged("W:This SDK adapter is not supported: Broken"), 1u);
    // Four registrations give three adapters, as Broken made none. They are kept by falling
    // priority, 5, 0, -3, so Misc is last.
    ASSERT_EQ(SDKManager::Adapters().size(), 3u);
    EXPECT_EQ(SDKManager::Adapters()[2]->Prefix(), "Misc");
    SDKManager::Shutdown();
    EXPECT_EQ(high->shutdowns, 1);
}

// The three ways a start can fail: a negative report, a false return, and a negative report that
// comes only after a wait. In the first the function returns true all the same, so the report
// decides.
TEST_F(SDKManagerTest, AFailedAdapterFailsStartUpAndTheBusStaysClosed) {
    struct Case {
        const char* name;
        std::function<bool(TestAdapter&)> init;
        int frames;
    } cases[] = {
        {"reported inside Initialize", [](TestAdapter& a) { return a.Report(false), true; }, 0},
        {"Initialize false", [](TestAdapter&) { return false; }, 0},
        {"reported a frame later", [](TestAdapter&) { return true; }, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Boot();
        auto a = std::make_shared<TestAdapter>("Stats");
        a->init = c.init;
        // At -5 it comes after the failing adapter, which has the default -1. It therefore shows
        // whether start-up stops at the first failure.
        auto next = std::make_shared<TestAdapter>("Voice", -5);
        Add("A", a);
        Add("Next", next);
        // Added in every case, but it runs only when a frame is waited for, which happens in the
        // third case alone.
        perFrame.push_back([&](int) { a->Report(false); });
        std::string ended;
        // In the third case the routine waits once, the hook reports the failure in frame 1, and
        // the next step yields Failed, which is not counted: 1.
        EXPECT_EQ(Start(ended), c.frames);
        EXPECT_EQ(ended, "Failed");
        EXPECT_FALSE(SDKManager::IsInitialized());
        EXPECT_FALSE(SDKManager::Command("Stats.Login", nullptr));
        EXPECT_EQ(next->InitState(), -1);  // never started
        SDKManager::Shutdown();
        // Shutdown after a failed start does not reach the adapter, even though its Initialize was
        // called.
        EXPECT_EQ(a->shutdowns, 0);
    }
}

TEST_F(SDKManagerTest, PendingAndPersistentCallbacks) {
    std::vector<std::string> got;
    // Accepted before start-up; commands are not.
    SDKManager::RegisterCommandCallback("Voice.Login", Rec(got, "p1"));
    // Refused before start-up and its callback is not kept: "early" never turns up in the answers
    // below.
    EXPECT_FALSE(SDKManager::Command("Voice.Login", Rec(got, "early")));
    auto a = StartWith("Voice");

    // Two commands of one name: one reaches the adapter, the answer goes to the first callback,
    // then to the persistent one.
    EXPECT_TRUE(SDKManager::Command("Voice.Login", Rec(got, "first"), VariantList{Variant("u")}));
    // Returns true because the first command of this name is still waiting. The adapter is not
    // asked again, and the answer below does not call "second".
    EXPECT_TRUE(SDKManager::Command("Voice.Login", Rec(got, "second")));
    EXPECT_EQ(a->seen, (std::vector<std::string>{"Login/1"}));
    a->Answer("Login", {Variant(0)});
    EXPECT_EQ(got, (std::vector<std::string>{"first:Voice.Login:0", "p1:Voice.Login:0"}));

    // Queued commands each reach the adapter; answers go in order.
    got.clear();
    EXPECT_TRUE(SDKManager::QueueCommand("Voice.EndRecord", Rec(got, "q1")));
    EXPECT_TRUE(SDKManager::QueueCommand("Voice.EndRecord", Rec(got, "q2")));
    // Answers carry no identity, only the name, so they are matched by order: "a" goes to q1 and
    // "b" to q2.
    a->Answer("EndRecord", {Variant("a")});
    a->Answer("EndRecord", {Variant("b")});
    a->Answer("EndRecord", {Variant("c")});  // nothing waits: dropped
    EXPECT_EQ(got, (std::vector<std::string>{"q1:Voice.EndRecord:a", "q2:Voice.EndRecord:b"}));

    // Registering again moves a callback to the end; unregistering takes it out.
    got.clear();
    // Kept in a variable because moving and unregistering both need the same callback object
    // again.
    auto p1 = Rec(got, "p1b");
    SDKManager::RegisterCommandCallback("Voice.Play", p1);
    SDKManager::RegisterCommandCallback("Voice.Play", Rec(got, "p2"));
    // The order was p1, p2. Registering p1 again makes it p2, p1 and does not add a second entry,
    // so one answer calls each once.
    SDKManager::RegisterCommandCallback("Voice.Play", p1);
    a->Answer("Play");
    EXPECT_EQ(got, (std::vector<std::string>{"p2:Voice.Play", "p1b:Voice.Play"}));
    EXPECT_TRUE(SDKManager::UnregisterCommandCallback("Voice.Play", p1));
    EXPECT_FALSE(SDKManager::UnregisterCommandCallback("Voice.Play", p1));

    // A refused command leaves nothing pending: the next one is offered again.
    got.clear();
    a->claim = false;
    EXPECT_FALSE(SDKManager::Command("Voice.Stop", Rec(got, "stop")));
    a->claim = true;
    EXPECT_TRUE(SDKManager::Command("Voice.Stop", Rec(got, "stop2")));
    a->Answer("Stop");
    EXPECT_EQ(got, (std::vector<std::string>{"stop2:Voice.Stop"}));
    EXPECT_FALSE(SDKManager::Command("", nullptr));
}

TEST_F(SDKManagerTest, AFailingCallbackIsLoggedAndTheOthersStillRun) {
    auto a = StartWith("Stats");
    std::vector<std::string> got;
    // Used below both as a persistent and as a pending callback, so one answer runs it twice and
    // two error lines are expected.
    auto boom = services::MakeSDKCommandCallback(
        [](const std::string&, const VariantList&) { throw std::runtime_error("script error"); });
    SDKManager::RegisterCommandCallback("Stats.Login", boom);
    SDKManager::RegisterCommandCallback("Stats.Login", Rec(got, "after"));
    SDKManager::Command("Stats.Login", boom);
    a->Answer("Login");
    // The pending boom runs first, then the persistent one, then "after". Neither exception stops
    // the ones behind it.
    EXPECT_EQ(got, (std::vector<std::string>{"after:Stats.Login"}));
    EXPECT_EQ(Logged("E:SDKManager: a callback of 'Stats.Login' failed: script error"), 2u);
}

TEST_F(SDKManagerTest, AnAnswerFromAnotherThreadWaitsForTheMainThread) {
    auto a = StartWith("Voice");
    std::vector<std::string> got;
    std::thread::id ranOn;
    SDKManager::Command("Voice.Login", services::MakeSDKCommandCallback([&](const std::string& n, const VariantList&) {
                            got.push_back(n);
                            ranOn = std::this_thread::get_id();
                        }));
    // The thread is joined before got is read, so an empty list means that the answer was queued,
    // not that it is still on its way.
    std::thread([&] { a->Answer("Login", {Variant(0)}); }).join();
    EXPECT_TRUE(got.empty());
    // Runs the queued answer on the calling thread, here the test's own, which the thread id then
    // confirms.
    engine::MainThread::Drain();
    EXPECT_EQ(got, (std::vector<std::string>{"Voice.Login"}));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A name is split at its first dot, so "Account.a.b" offers "a.b". The prefix must match whole and
// with the same case, so "Accounts.login" and "account.login" reach neither adapter. A name
// without a dot goes to the bare adapter, even when it equals a prefix, and "Account." is offered
// to no one.
TEST_F(SDKManagerTest, PrefixRouting) {
    Boot();
    auto account = std::make_shared<TestAdapter>("Account");
    auto bare = std::make_shared<TestAdapter>("", -5);
    Add("Account", account);
    Add("Bare", bare);
    std::string ended;
    Start(ended);
    struct Case {
        const char* name;
        const char* account;  // the short name the "Account" adapter is offered, or ""
        const char* bare;
    } cases[] = {
        {"Account.login", "login", ""}, {"Account.a.b", "a.b", ""}, {"account.login", "", ""},
        {"Accounts.login", "", ""},     {"Account", "", "Account"}, {"Account.", "", ""},
        {"login", "", "login"},         {"Stats.Login", "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        account->seen.clear();
        bare->seen.clear();
        // Both refuse, so no command stays pending and each case stands alone. The offers are
        // recorded all the same.
        account->claim = bare->claim = false;
        SDKManager::Command(c.name, nullptr);
        EXPECT_EQ(account->seen,
                  *c.account ? std::vector<std::string>{std::string(c.account) + "/0"} : std::vector<std::string>{});
        EXPECT_EQ(bare->seen,
                  *c.bare ? std::vector<std::string>{std::string(c.bare) + "/0"} : std::vector<std::string>{});
    }
}

TEST_F(SDKManagerTest, HandlersAndMethodsByRegisteredKinds) {
    auto a = StartWith("Voice");
    // The adapter's own Command refuses everything, so a claimed case can only come from a handler
    // bound below.
    a->claim = false;
    std::vector<std::string> calls;
    // Bound without parameter kinds, unlike the registered methods below, which are called only
    // when count and kinds of the values fit.
    a->BindCommand("Cancel", [&](const std::string& n, std::span<const Variant>) { return calls.push_back(n), true; });
    a->RegisterMethod("Play", {SDKParamKind::String}, [&](const std::string& n, std::span<const Variant> v) {
        // Reading v[0] needs no size check, since a call with another number of values is refused
        // before it gets here. Nil does pass for a String, so it must be tested before AsString.
        calls.push_back(n + "(" + (v[0].IsNil() ? "nil" : v[0].AsString()) + ")");
        return true;
    });
    // Unlike String, Int32 takes no nil. It also refuses 7.5 and a 64-bit 7: values are not
    // converted to fit.
    a->RegisterMethod("Seek", {SDKParamKind::Int32},
                      [&](const std::string& n, std::span<const Variant>) { return calls.push_back(n), true; });
    a->RegisterMethod("Span", {SDKParamKind::Int64, SDKParamKind::Double},
                      [&](const std::string& n, std::span<const Variant>) { return calls.push_back(n), true; });
    struct Case {
        const char* name;
        VariantList values;
        bool claimed;
    } cases[] = {
        {"Voice.Cancel", {}, true},
        {"Voice.Play", {Variant("u")}, true},
        {"Voice.Play", {Variant(3)}, false},
        {"Voice.Play", {Variant("u"), Variant("v")}, false},
        {"Voice.Play", {Variant()}, true},
        {"Voice.Seek", {Variant()}, false},
        {"Voice.Seek", {Variant(7)}, true},
        {"Voice.Seek", {Variant(7.5)}, false},
        {"Voice.Seek", {Variant(static_cast<long long>(7))}, false},
        {"Voice.Span", {Variant(static_cast<long long>(1) << 40), Variant(0.5)}, true},
        {"Voice.Span", {Variant(1), Variant(0.5)}, false},  // a 32-bit value for a 64-bit parameter
        // Nothing but registered methods is reachable by name.
        {"Voice.Initialize", {}, false},
        {"Voice.Shutdown", {}, false},
        {"Voice.OnCommanded", {Variant("x"), Variant()}, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.values.size()));
        // QueueCommand offers every command to the adapter. With Command, a claimed "Voice.Play"
        // would stay pending, and the later cases of that name would return true without a check
        // of their values.
        EXPECT_EQ(SDKManager::QueueCommand(c.name, nullptr, c.values), c.claimed);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"Cancel", "Play(u)", "Play(nil)", "Seek", "Span"}));
    // "Voice.Shutdown" was among the refused names, and the adapter's method of that name was not
    // run.
    EXPECT_EQ(a->shutdowns, 0);
}

TEST_F(SDKManagerTest, StartUpResultsBecomeApplicationArgumentsButNotTheProtectedOnes) {
    Boot({"SkipSDK=no", "DebugTools=0"});
    auto a = std::make_shared<TestAdapter>("Misc");
    // Captured by reference in init below, so it has to live until Start has returned.
    std::map<std::string, std::string> results = {
        {"ChannelName", "store"}, {"SkipSDK", "true"}, {"DebugTools", "1"}, {"ZBSDebuggerAddress", "10.0.0.1:8172"}};
    a->init = [&results](TestAdapter& t) {
        t.Report(true, &results);
        return true;
    };
    Add("A", a);
    std::string ended;
    Start(ended);
    using CoreFoundation::App;
    EXPECT_EQ(App::GetAppArg("ChannelName"), "store");
    EXPECT_EQ(App::GetAppArg("SkipSDK"), "no");
    EXPECT_EQ(App::GetAppArg("DebugTools"), "0");
    // Protected even though the command line did not give it, so it stays unset.
    EXPECT_EQ(App::GetAppArg("ZBSDebuggerAddress"), "");
    EXPECT_EQ(Logged("W:SDKManager: an adapter may not set the application argument 'SkipSDK'; kept as it was"), 1u);
    // One warning for each of the three protected names; ChannelName passes without one.
    EXPECT_EQ(
        std::count_if(log->lines.begin(), log->lines.end(),
                      [](auto& l) { return l.find("may not set the application argument") != std::string::npos; }),
        3);
}

TEST_F(SDKManagerTest, BuiltInAdapterRemembersTheLastNameAndAnswersALoginUnderIt) {
    Boot();
    SDKManager::RegisterAdapter(
        {"BuildinSDKAdapter",
         [] { return std::vector<std::shared_ptr<SDKAdapter>>{std::make_shared<services::BuildinSDKAdapter>()}; }});
    // Registering does not create the adapter. Its factory runs at start-up, and only then is
    // there an instance.
    EXPECT_EQ(services::BuildinSDKAdapter::Instance(), nullptr);
    std::string ended;
    EXPECT_EQ(Start(ended), 0);  // reports inside Initialize
    auto* b = services::BuildinSDKAdapter::Instance();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Priority(), -2);

    std::vector<std::string> got;
    // A persistent callback, which is how the login answer can be seen although the command itself
    // is declined below.
    SDKManager::RegisterCommandCallback("Account.pay", Rec(got, "pay"));
    EXPECT_FALSE(SDKManager::Command("Account.pay", Rec(got, "pending")));  // declined, callback dropped
    EXPECT_EQ(b->CommandName(), "pay");
    EXPECT_EQ(Logged("I:--->>pay"), 1u);
    // The answer goes out under the name of the last command, here "pay", although that one was
    // refused. The persistent callback gets true and the text unchanged; the pending one was
    // dropped.
    b->OnLoggedIn("userName=a&token=");
    EXPECT_EQ(got, (std::vector<std::string>{"pay:Account.pay:true:userName=a&token="}));

    EXPECT_TRUE(SDKManager::Command("Account.LOGOUT", nullptr));
    EXPECT_TRUE(SDKManager::Command("Account.Logout", nullptr));  // the first is still pending
    EXPECT_FALSE(SDKManager::Command("Account.login", nullptr));
}

// A damaged answer file is refused with a message naming what is wrong, never with a JSON
// library exception (a field of the wrong kind once escaped that way).
TEST(DevSDKAnswerFile, WrongKindsAreRefusedWithTheirField) {
    // Every text is well-formed JSON, so the refusals come from the kinds of the fields and not
    // from the syntax.
    const std::pair<const char*, const char*> cases[] = {
        {R"([])", "not a JSON object"},
        {R"({"format": ["vantor-sdk-answers"], "version": 1})", "\"format\""},
        {R"({"format": 7, "version": 1})", "\"format\""},
        {R"({"format": "vantor-sdk-answers", "version": "1"})", "\"version\""},
        {R"({"format": "vantor-sdk-answers", "version": 1, "prefixes": "Stats"})", "\"prefixes\""},
        {R"({"format": "vantor-sdk-answers", "version": 1, "answers": [{"command": "a", "values": [{}]}]})", "answer"},
    };
    for (const auto& [text, expected] : cases) {
        try {
            services::DevSDKScript::Parse(text, "answers.json");
            // Reached only when Parse returns, that is, when a damaged text was accepted.
            ADD_FAILURE() << text << " was read";
        } catch (const FormatError& e) {
            // Only FormatError is caught above, so an exception of another type fails the test by
            // itself.
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << text << ": " << e.what();
        }
    }
}

}  // namespace
