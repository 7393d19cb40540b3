/*
 * Gives the asset tests a frame loop they can step and a loader whose timing they control.
 * FrameFixture advances a manual clock and runs the player, which calls AssetManager::Update
 * before it resumes routines. FakeLoader serves assets from a table, records which loads start and
 * pauses each one for a set number of frames, so a test can tell in which frame a load ends. Tests
 * have to install the loader themselves, as the fixture does not.
 */
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Resources.h"
#include "engine/assets/TextAsset.h"
#include "engine/runtime/Console.h"
#include "engine/player/Player.h"
#include "engine/runtime/Routine.h"
#include "engine/runtime/Time.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "framework/log/Log.h"
#include "support/FakeServices.h"
#include "support/NullAssetsServices.h"

namespace assettest {

using namespace vantor;
using namespace vantor::assets;

// Frames on the manual clock: the asset manager updates in the frame's update step, then the
// player resumes routines.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::RegisterEngineTypes();
        clock = engine::Time::UseManualClock();
        // Well above the 1/30 s step of Frame, so the delta is not cut.
        engine::Time::set_maximumDeltaTime(1.0f);
        engine::Console::StartCapture();
        // This hook runs ahead of the routines, so a slot they free is seen one frame later.
        player.onInput = [] { AssetManager::Update(); };
    }
    void TearDown() override {
        // Routines go first, so none is still half-way through a load when the bundles and stored
        // assets are dropped.
        engine::RoutineScheduler::Main().StopEverything();
        engine::AssetBundle::UnloadAllAssetBundles(true);
        engine::AssetStore::Clear();
        engine::Console::StopCapture();
        engine::Time::UseManualClock();
    }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(1.0 / 30);
            player.RunFrame();
        }
    }
    static int CountLogs(const std::string& needle) {
        int n = 0;
        for (auto& e : engine::Console::Captured())
            if (e.message.find(needle) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<engine::ManualClock> clock;
    engine::Player player;
    vantor::testing::NullAssetsServices assetsServices;
    vantor::testing::FakeAppServices appServices;  // the refresh asks the script collector
};

// A loader over a table of assets owned by the test: each async load takes `frames` pauses.
class FakeLoader : public AssetLoader {
public:
    std::map<std::string, std::unique_ptr<engine::TextAsset>> assets;
    std::vector<std::string> started;  // LoadAsyncImpl starts, in order
    std::vector<std::string> scenesStarted;
    int frames = 1;
    bool holdScenes = false;  // scene routines wait until released
    bool releaseScenes = false;

    engine::TextAsset* Add(const std::string& name) {
        auto& slot = assets[name];
        // Adding a name again destroys the old object, which lets a test leave a dead entry in the
        // cache.
        slot = std::make_unique<engine::TextAsset>(name, std::vector<uint8_t>{'x'});
        return slot.get();
    }
    bool IsExist(const std::string& name, const engine::TypeInfo*) override { return assets.count(name) > 0; }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo*) override {
        auto it = assets.find(name);
        return it == assets.end() ? nullptr : it->second.get();
    }
    engine::Routine LoadAsyncImpl(AssetHandle::Ptr context) override {
        started.push_back(context->Name());
        for (int i = 0; i < frames; ++i) co_await engine::Next();
        // The table is read after the pauses, so an asset replaced or removed meanwhile is seen as
        // it is now; a missing one completes the handle with null.
        auto it = assets.find(context->Name());
        engine::Object* o = it == assets.end() ? nullptr : it->second.get();
        context->Complete({engine::Variant(o)});
    }
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(AssetSceneHandle::Ptr context) override {
        scenesStarted.push_back(context->Name());
        // One pause even when nothing is held, so a scene load does not complete inside the call
        // that starts it.
        co_await engine::Next();
        while (holdScenes && !releaseScenes) co_await engine::Next();
        context->Complete();
    }
    engine::Routine UnloadSceneAsyncImpl(AssetSceneHandle::Ptr context) override {
        co_await engine::Next();
        context->Complete();
    }
};

}  // namespace assettest
