/*
 * Replaces the services the framework reaches through AppServices with hooks that a test can set
 * one by one. FakeAppServices owns one fake of each kind and registers their addresses, so
 * framework calls land in its members. A hook is looked up on each call, so it can be set or
 * changed after installation.
 */
#pragma once
// Fakes of the framework's services: each call runs the test's function when one is set and
// otherwise answers like an idle subsystem (a step ends at once, a query answers none).
#include <functional>
#include <string_view>

#include "framework/application/AppServices.h"

namespace vantor::testing {

struct FakeAssetService final : CoreFoundation::IAssetService {
    std::function<engine::Routine()> prepare, initialize;
    std::function<void()> update, shutdown;
    std::function<void(int)> setLoadConcurrency;
    std::function<engine::Object*(std::string_view)> load;
    // The hook takes over the completion callback and has to call it itself, or the requester
    // never hears back.
    std::function<void(std::string_view, std::function<void(engine::Object*)>)> loadAsync;
    std::function<void(bool)> refresh;
    engine::Routine Prepare() override { return prepare ? prepare() : engine::Routine(); }
    engine::Routine Initialize() override { return initialize ? initialize() : engine::Routine(); }
    void Update() override {
        if (update) update();
    }
    void Shutdown() override {
        if (shutdown) shutdown();
    }
    void SetLoadConcurrency(int c) override {
        if (setLoadConcurrency) setLoadConcurrency(c);
    }
    engine::Object* Load(std::string_view p) override { return load ? load(p) : nullptr; }
    void LoadAsync(std::string_view p, std::function<void(engine::Object*)> done) override {
        if (loadAsync) loadAsync(p, std::move(done));
        else done(nullptr);
    }
    void Refresh(bool deep) override {
        if (refresh) refresh(deep);
    }
};

struct FakeSceneService final : CoreFoundation::ISceneService {
    std::function<engine::Routine()> initialize;
    std::function<void()> update, shutdown;
    // Unlike the other hooks this one starts out set, so a main camera is reported by default.
    // Assign a lambda returning false, or nullptr, to report none.
    std::function<bool()> hasMainCamera = [] { return true; };
    std::function<void(engine::GameObject*)> persistNode;
    engine::Routine Initialize() override { return initialize ? initialize() : engine::Routine(); }
    void Update() override {
        if (update) update();
    }
    void Shutdown() override {
        if (shutdown) shutdown();
    }
    bool HasMainCamera() override { return hasMainCamera && hasMainCamera(); }
    void PersistNode(engine::GameObject* node) override {
        if (persistNode) persistNode(node);
    }
};

struct FakeRenderPipelineService final : CoreFoundation::IRenderPipelineService {
    std::function<engine::Object*(std::string_view)> loadBuiltin;
    std::function<void(engine::Object*, int)> setMode;
    std::function<void(engine::Object*)> install;
    // Without a hook each built-in asset is reported as absent, so code that needs one must be
    // given this hook.
    engine::Object* LoadBuiltinAsset(std::string_view p) override { return loadBuiltin ? loadBuiltin(p) : nullptr; }
    void SetMode(engine::Object* a, int m) override {
        if (setMode) setMode(a, m);
    }
    void Install(engine::Object* a) override {
        if (install) install(a);
    }
};

struct FakeSdkService final : CoreFoundation::ISdkService {
    std::function<engine::Routine()> initialize;
    std::function<void()> shutdown;
    engine::Routine Initialize() override { return initialize ? initialize() : engine::Routine(); }
    void Shutdown() override {
        if (shutdown) shutdown();
    }
};

struct FakeScriptCollector final : CoreFoundation::IScriptCollectorService {
    std::function<void(bool)> collect;
    // The hook receives the `deep` flag, so a test can tell the two sorts of collection apart.
    void Collect(bool deep) override {
        if (collect) collect(deep);
    }
};

struct FakeEffectsFrame final : CoreFoundation::IEffectsFrameService {
    std::function<void()> afterControllers;
    void AfterControllers() override {
        if (afterControllers) afterControllers();
    }
};

// One fake of each, installed on construction and taken out again when dropped.
struct FakeAppServices {
    FakeAssetService assets;
    FakeSceneService scenes;
    FakeRenderPipelineService renderPipeline;
    FakeSdkService sdk;
    FakeScriptCollector scriptCollector;
    FakeEffectsFrame effectsFrame;
    FakeAppServices() { Install(); }
    // The destructor body runs before the members are destroyed, so the registration is cleared
    // while the fakes still exist.
    ~FakeAppServices() { CoreFoundation::AppServices::Clear(); }
    // Can be called again to put the same fakes back after something has cleared the services. The
    // pointers are matched by position, so their order matters.
    void Install() {
        CoreFoundation::AppServices::Install(
            {&assets, &scenes, &renderPipeline, &sdk, &scriptCollector, &effectsFrame});
    }
};

}  // namespace vantor::testing
