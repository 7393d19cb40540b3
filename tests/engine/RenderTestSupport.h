/*
 * Gives a test a manual clock, an 800 by 600 screen and a scratch directory on disk. The clock
 * pointer is null until SetUp has run, so a derived fixture that overrides SetUp must call this
 * one before it advances time.
 */
#pragma once
// Shared fixture of the rendering suites: clean render, scene and time state per test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/assets/ContentFolder.h"
#include "engine/assets/Resources.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/EngineTypes.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"

namespace rendertest {

class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Reset();
        clock = vantor::engine::Time::UseManualClock();
        vantor::engine::Screen::SetResolution(800, 600);
    }
    void TearDown() override {
        Reset();
        vantor::engine::Time::UseManualClock();
    }
    static void Reset() { using namespace vantor::engine; }
    std::shared_ptr<vantor::engine::ManualClock> clock;
};

// Must be created while a test is running, since the path uses the current test's name. Two in one
// test would share a path, and the second would wipe the first one's files.
struct TempDir {
    std::filesystem::path dir;
    TempDir() {
        dir =
            std::filesystem::temp_directory_path() / ("vantor-render-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~TempDir() { std::filesystem::remove_all(dir); }
    void Put(const std::string& rel, const std::string& text) const {
        // An ofstream does not create missing folders.
        std::filesystem::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
};

}  // namespace rendertest
