#include <gtest/gtest.h>

#include <stdexcept>

#include <fmt/format.h>  // the test formatter below derives from fmt's own

#include "framework/log/Log.h"
#include "framework/log/LogManager.h"
#include "framework/log/Profiler.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"

using namespace vantor::CoreFoundation;

namespace {

struct Recorder : ILogHandler {
    std::vector<std::string> lines;
    int formats = 0;
    void Info(const std::string& m, uint32_t level) override { lines.push_back("I" + std::to_string(level) + ":" + m); }
    void Warning(const std::string& m) override { lines.push_back("W:" + m); }
    void Error(const std::string& m) override { lines.push_back("E:" + m); }
    void Exception(const std::exception& e) override { lines.push_back(std::string("X:") + e.what()); }
};

struct Counted {
    int* n;
};

}  // namespace

template <>
struct fmt::formatter<Counted> : fmt::formatter<int> {
    auto format(const Counted& c, format_context& ctx) const { return fmt::formatter<int>::format(++*c.n, ctx); }
};

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec = std::make_shared<Recorder>();
        Log::SetLogHandler(rec);
    }
    std::shared_ptr<Recorder> rec;
};

TEST_F(LogTest, LevelsFilter) {
    struct Case {
        int level;
        bool info, warn, error, exc, fine7;
    } cases[] = {
        {-1, true, true, true, true, true},
        {2, false, true, true, true, false},
        {0, false, false, false, true, false},
        {10, true, true, true, true, true},
    };
    for (auto& c : cases) {
        rec->lines.clear();
        Log::SetLogLevel(c.level);
        Log::Info("i");
        Log::Warning("w");
        Log::Error("e");
        Log::Exception(std::runtime_error("x"));
        Log::InfoWithLevel("f", 7);
        std::vector<std::string> want;
        if (c.info) want.push_back("I3:i");
        if (c.warn) want.push_back("W:w");
        if (c.error) want.push_back("E:e");
        if (c.exc) want.push_back("X:x");
        if (c.fine7) want.push_back("I10:f");
        EXPECT_EQ(rec->lines, want) << "level " << c.level;
    }
}

TEST_F(LogTest, DisabledOrNoHandlerSilencesEverything) {
    Log::SetEnable(false);
    Log::Exception(std::runtime_error("x"));
    Log::SetEnable(true);
    Log::SetLogHandler(nullptr);
    Log::Exception(std::runtime_error("x"));
    Log::Error("e");
    EXPECT_TRUE(rec->lines.empty());
}

TEST_F(LogTest, FormatsOnlyAdmittedLevels) {
    int n = 0;
    Log::SetLogLevel(1);
    Log::InfoFormat("{0}", Counted{&n});
    Log::WarningFormat("{0}", Counted{&n});
    EXPECT_EQ(n, 0);
    Log::ErrorFormat("a {0} b {1} {0}", 5, "x");
    EXPECT_EQ(rec->lines.back(), "E:a 5 b x 5");
    Log::ErrorFormat("bad {", 1);
    EXPECT_EQ(rec->lines.back(), "E:bad {");
}

TEST(Profiler, EndSampleWhileOffCallsNoSink) {
    struct Sink : IProfiler {
        int begins = 0, ends = 0;
        void BeginSample(std::string_view) override { ++begins; }
        void BeginSample(std::string_view, const vantor::engine::Object*) override { ++begins; }
        void EndSample() override { ++ends; }
    } sink;
    Profiler::profilers().push_back(&sink);
    Profiler::SetEnable(true);
    Profiler::BeginSample("a");
    Profiler::SetEnable(false);
    Profiler::EndSample();
    EXPECT_EQ(sink.begins, 1);
    EXPECT_EQ(sink.ends, 0);
    Profiler::profilers().clear();
}

TEST(LogManager, DrainsPerLevelAndSurvivesAThrowingHandler) {
    LogManager& m = LogManager::Instance();
    m.Add(LogManager::INFO, "i1");
    m.Add(LogManager::ERROR, "e1");
    m.Add(LogManager::ERROR, "e2");
    m.Add(LogManager::ERROR, "e3");
    std::vector<std::string> got;
    bool thrown = false;
    m.ErrorLogHandler = [&](const std::string& l) {
        if (l == "e2" && !thrown) {
            thrown = true;
            throw std::runtime_error("boom");
        }
        got.push_back(l);
    };
    EXPECT_THROW(m.Execute(), std::runtime_error);
    EXPECT_EQ(m.Pending(LogManager::INFO), 1u);  // no info handler: kept
    m.Add(LogManager::ERROR, "e4");
    m.Execute();
    EXPECT_EQ(got, (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(m.Pending(LogManager::ERROR), 0u);

    uint8_t before = m.logSwitches();
    m.SwitchLog(LogManager::WARNING, true);
    EXPECT_EQ(m.logSwitches(), before | 4);
    m.SwitchLog(LogManager::WARNING, false);
    EXPECT_EQ(m.logSwitches(), before);
}

TEST(LogManager, UpdateDrainsEvery300msOfRealTime) {
    auto clock = vantor::engine::Time::UseManualClock();
    LogManager& m = LogManager::Instance();
    std::vector<std::string> got;
    m.InfoLogHandler = [&](const std::string& l) { got.push_back(l); };
    m.Update();  // starts the interval
    m.Add(LogManager::INFO, "a");
    clock->Advance(0.29);
    m.Update();
    EXPECT_TRUE(got.empty());
    clock->Advance(0.01);
    m.Update();
    EXPECT_EQ(got, std::vector<std::string>{"a"});
    m.Add(LogManager::INFO, "b");
    clock->Advance(0.2);
    m.Update();
    EXPECT_EQ(got.size(), 1u);
    clock->Advance(0.1);
    m.Update();
    EXPECT_EQ(got.size(), 2u);
    vantor::engine::Time::UseManualClock();
}

TEST(LogRegistration, ScriptLibrariesCallTheFronts) {
    using namespace vantor::engine;
    auto rec = std::make_shared<Recorder>();
    Log::SetLogHandler(rec);
    const TypeInfo& t = Log::StaticType();
    EXPECT_EQ(t.scriptName, "LogEx");
    std::vector<Variant> r;
    Variant args[] = {Variant("{0}-{1}"), Variant(VariantList{Variant(1), Variant("x")})};
    t.FindMethod("ErrorFormat")->overloads[0].invoke(nullptr, args, r);
    t.SetProperty(nullptr, "LogLevel", Variant(0));
    t.FindMethod("InfoFormat")->overloads[0].invoke(nullptr, args, r);
    EXPECT_EQ(rec->lines, std::vector<std::string>{"E:1-x"});
    const TypeInfo& p = Profiler::StaticType();
    p.SetProperty(nullptr, "IsEnable", Variant(true));
    EXPECT_TRUE(Profiler::IsEnable());
    Profiler::SetEnable(false);
    EXPECT_TRUE(p.FindMethod("BeginSampleObject"));
}
