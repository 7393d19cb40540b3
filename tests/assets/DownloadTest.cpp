#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "assets/VantorDownloadFile.h"
#include "engine/runtime/Application.h"
#include "engine/player/Player.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "support/TestHttpServer.h"

namespace fs = std::filesystem;
using namespace vantor;
using namespace vantor::engine;
using vantor::assets::VantorDownloadFile;
using vantor::assets::VantorDownloadFileHandler;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Time::UseManualClock();
        root = fs::temp_directory_path() / ("vantor_dl_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        Application::SetPersistentDataPath(root.string());
        node = GameObject::Create("Launcher");
        dl = node->AddComponent<VantorDownloadFile>();
        std::mt19937 rng(3);
        content.resize(200000);
        for (char& c : content) c = char(rng());
        server.SetContent(content, "\"v1\"");
    }
    void TearDown() override {
        vantor::engine::SceneManager::UnloadAll();
        player.RunFrame();
        fs::remove_all(root);
    }

    struct Outcome {
        int calls = 0;
        bool ok = false;
        std::string error;
    };
    // Runs one download to the end (bounded in wall time: the transfer is real socket I/O).
    Outcome Download(const std::string& url, const std::string& dest = "bundles/data.bin") {
        Outcome o;
        dl->BeginDownLoadFile(
            url, dest,
            [&o](bool ok, const std::string& e) {
                ++o.calls;
                o.ok = ok;
                o.error = e;
            },
            [](float) {});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (o.calls == 0 && std::chrono::steady_clock::now() < deadline) {
            player.RunFrame();
            std::this_thread::yield();
        }
        for (int i = 0; i < 3; ++i) player.RunFrame();  // a second callback would show up here
        return o;
    }
    std::vector<testhttp::TestHttpServer::Request> Gets() {
        std::vector<testhttp::TestHttpServer::Request> g;
        for (auto& r : server.requests())
            if (r.method == "GET") g.push_back(r);
        return g;
    }

    fs::path root;
    testhttp::TestHttpServer server;
    std::string content;
    Player player;
    GameObject* node = nullptr;
    VantorDownloadFile* dl = nullptr;
};

}  // namespace

TEST_F(DownloadTest, FreshDownloadLandsAtTheDestination) {
    Outcome o = Download(server.Url());
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
    EXPECT_FALSE(fs::exists(root / "bundles/data.bin.tmp"));
    ASSERT_EQ(Gets().size(), 1u);
    EXPECT_EQ(Gets()[0].Header("Range"), "") << "a fresh download asks for everything";
}

TEST_F(DownloadTest, InterruptedTwentyTimesEndsByteIdentical) {
    std::mt19937 rng(11);
    int attempts = 0;
    server.cutAfter = [&] { return attempts < 20 ? long(rng() % 20000) : -1L; };
    Outcome o;
    for (; attempts <= 20; ++attempts) {
        o = Download(server.Url());
        EXPECT_EQ(o.calls, 1);
        if (o.ok) break;
        EXPECT_FALSE(fs::exists(root / "bundles/data.bin"));
    }
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(attempts, 20);
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
    // Every retry resumed with a range and the validator.
    auto gets = Gets();
    int ranged = 0;
    for (auto& g : gets)
        if (!g.Header("Range").empty()) {
            ++ranged;
            EXPECT_EQ(g.Header("If-Range"), "\"v1\"");
        }
    EXPECT_GE(ranged, 15);
}

TEST_F(DownloadTest, AServerIgnoringRangeNeverProducesAMixedFile) {
    server.supportRange = false;
    int n = 0;
    server.cutAfter = [&] { return n++ == 0 ? 5000L : -1L; };
    EXPECT_FALSE(Download(server.Url()).ok);
    EXPECT_EQ(fs::file_size(root / "bundles/data.bin.tmp"), 5000u);
    Outcome o = Download(server.Url());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
}

TEST_F(DownloadTest, AChangedFileRestartsFromZero) {
    int n = 0;
    server.cutAfter = [&] { return n++ == 0 ? 7000L : -1L; };
    EXPECT_FALSE(Download(server.Url()).ok);
    std::string changed = content;
    changed[0] ^= 1;
    changed += "more";
    server.SetContent(changed, "\"v2\"");
    Outcome o = Download(server.Url());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), changed);
    EXPECT_EQ(Gets().back().Header("Range"), "");

    // Same length, new validator: also a restart.
    int m = 0;
    server.cutAfter = [&] { return m++ == 0 ? 100L : -1L; };
    EXPECT_FALSE(Download(server.Url(), "bundles/b.bin").ok);
    std::string same = changed;
    same[5] ^= 1;
    server.SetContent(same, "\"v3\"");
    ASSERT_TRUE(Download(server.Url(), "bundles/b.bin").ok);
    EXPECT_EQ(Slurp(root / "bundles/b.bin"), same);
}

TEST_F(DownloadTest, AnErrorReplyLeavesThePartialFileAsItWas) {
    int n = 0;
    server.cutAfter = [&] { return n++ == 0 ? 7000L : -1L; };
    EXPECT_FALSE(Download(server.Url()).ok);
    ASSERT_EQ(fs::file_size(root / "bundles/data.bin.tmp"), 7000u);
    for (int status : {503, 404, 500}) {
        server.failWith = [status] { return status; };
        Outcome failed = Download(server.Url());
        EXPECT_FALSE(failed.ok) << status;
        EXPECT_NE(failed.error.find(std::to_string(status)), std::string::npos) << failed.error;
        EXPECT_EQ(fs::file_size(root / "bundles/data.bin.tmp"), 7000u) << "the error page was written";
    }
    server.failWith = [] { return 0; };
    Outcome o = Download(server.Url());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
    EXPECT_EQ(Gets().back().Header("Range"), "bytes=7000-");
}

TEST_F(DownloadTest, ARejectedRangeStartsOverFromZero) {
    // A partial file longer than the resource: the server answers 416 to its range.
    fs::create_directories(root / "bundles");
    {
        VantorDownloadFileHandler h(server.Url(), (root / "bundles/data.bin").string());
        h.Reset(int64_t(content.size()), "\"v1\"");
    }
    std::ofstream(root / "bundles/data.bin.tmp", std::ios::binary) << content << "tail";
    Outcome o = Download(server.Url());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
    auto gets = Gets();
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_EQ(gets[0].Header("Range"), "bytes=" + std::to_string(content.size() + 4) + "-");
    EXPECT_EQ(gets[1].Header("Range"), "");
}

TEST_F(DownloadTest, CompletePartialFileSkipsTheRequest) {
    fs::create_directories(root / "bundles");
    {
        VantorDownloadFileHandler h(server.Url(), (root / "bundles/data.bin").string());
        h.Reset(int64_t(content.size()), "\"v1\"");
    }
    std::ofstream(root / "bundles/data.bin.tmp", std::ios::binary) << content;
    Outcome o = Download(server.Url());
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_TRUE(Gets().empty());
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
}

TEST_F(DownloadTest, EdgeCasesCallBackExactlyOnce) {
    server.sendContentLength = false;
    Outcome o = Download(server.Url());
    EXPECT_EQ(o.calls, 1);
    EXPECT_TRUE(o.ok) << o.error;
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
    server.sendContentLength = true;

    for (const char* bad : {"../escape.bin", "/etc/passwd", "bundles/../../x"}) {
        Outcome e = Download(server.Url(), bad);
        EXPECT_EQ(e.calls, 1) << bad;
        EXPECT_FALSE(e.ok) << bad;
    }
    Outcome missing = Download(server.Url("/none"));
    EXPECT_EQ(missing.calls, 1);
    EXPECT_FALSE(missing.ok);
}

TEST_F(DownloadTest, InfoFileKeepsNoCredentialsAndMatchesUrlsIgnoringCase) {
    EXPECT_EQ(VantorDownloadFileHandler::StripCredentials("http://user:secret@host:8/a@b"), "http://host:8/a@b");
    EXPECT_EQ(VantorDownloadFileHandler::StripCredentials("https://host/x"), "https://host/x");
    std::string url = "http://user:secret@127.0.0.1:" + server.Url().substr(server.Url().rfind(':') + 1);
    int n = 0;
    server.cutAfter = [&] { return n++ == 0 ? 1000L : -1L; };
    EXPECT_FALSE(Download(url).ok);
    std::string info = Slurp(root / "bundles/data.bin.dinfo");
    EXPECT_EQ(info.find("secret"), std::string::npos);
    EXPECT_NE(info.find("127.0.0.1"), std::string::npos);
    // The same URL in other letter case resumes.
    std::string upper = server.Url();
    upper.replace(0, 4, "HTTP");
    ASSERT_TRUE(Download(upper).ok);
    EXPECT_EQ(Gets().back().Header("Range"), "bytes=1000-");
    EXPECT_EQ(Slurp(root / "bundles/data.bin"), content);
}
