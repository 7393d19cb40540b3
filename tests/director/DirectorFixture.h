#pragma once
// A scene on the manual clock, the timeline's services as the client installs them, a captured log,
// and timelines loaded from prefab text (the demo content's prefabs or a test's own).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/CaptureLog.h"
#include "support/TestTypes.h"

#include "director/DirectorPlayer.h"
#include "director/DirectorServices.h"
#include "director/DirectorTrace.h"
#include "engine/assets/SceneFile.h"
#include "engine/player/Player.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "framework/log/Log.h"

namespace directortest {

using namespace vantor;
using namespace vantor::director;

inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string DemoPrefab(const std::string& name) {
    return ReadText(std::filesystem::path(VANTOR_SOURCE_DIR) / "content/demo/Assets/Prefabs/Timelines" /
                    (name + ".prefab"));
}

class DirectorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<engine::ManualClock>();
        engine::Time::SetClock(clock);
        engine::Console::SetEcho(false);
        engine::SceneManager::CreateScene("Timeline");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
        DirectorServices::Install(nullServices.Services());
        frames = std::make_unique<engine::Player>();
    }
    void TearDown() override {
        engine::SceneManager::UnloadAll();  // while the fixture is alive: stopping players raise Finished
        DirectorServices::Clear();
        engine::Console::SetEcho(true);
        engine::Time::UseManualClock();
    }

    // The prefab's root, placed in the scene (awake, so initialised and optimised).
    engine::GameObject* Place(const std::string& prefabText) {
        engine::SceneContent c = engine::SceneFile::Parse(prefabText, "timeline.prefab");
        engine::GameObject* root = c.roots.at(0);
        c.roots.clear();
        engine::SceneManager::MoveGameObjectToScene(root, engine::SceneManager::GetActiveScene());
        return root;
    }
    template <class P = DirectorPlayer>
    P* Load(const std::string& prefabText) {
        return Place(prefabText)->GetComponent<P>();
    }
    // One frame, then the clock moves by dt.
    void Frame(double dt = 0.25) {
        frames->RunFrame();
        clock->Advance(dt);
    }
    // The trace lines since the last call.
    std::vector<std::string> Take() {
        std::vector<std::string> out = DirectorTrace::Lines();
        DirectorTrace::Clear();
        return out;
    }
    size_t Logged(const std::string& text) const {
        size_t n = 0;
        for (auto& l : log->lines) n += l.find(text) != std::string::npos;
        return n;
    }
    // Counts the player's Finished into `finished` (the fixture outlives the scene's objects).
    void CountFinished(DirectorPlayer* p) {
        p->Finished().Add([this, p](CoreFoundation::IPlayable* who) { finished += who == p; });
    }
    static engine::GameObject* Child(engine::GameObject* root, const std::string& path) {
        engine::Transform* t = root->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }

    std::shared_ptr<engine::ManualClock> clock;
    std::shared_ptr<testsupport::CaptureLog> log;
    NullDirectorServices nullServices;
    std::unique_ptr<engine::Player> frames;
    int finished = 0;
};

using Lines = std::vector<std::string>;

}  // namespace directortest
