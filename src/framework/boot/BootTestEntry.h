#pragma once
#include "engine/scene/Behaviour.h"
#include <memory>

#include "framework/boot/App.h"
#include "framework/application/AppServices.h"

namespace vantor::CoreFoundation {

// A stand-in for the game's entry definition in boot scenes (demos and tests of the start-up
// chain): when it wakes it hands the launcher of its node (else the running one) a factory for a
// BootTestApp, and it takes part in the votes as its fields say. Every step is reported on the log
// as "BootTestEntry: <what> (frame <n>)".
class BootTestEntry : public engine::Behaviour {
    VANTOR_OBJECT(BootTestEntry, engine::Behaviour)
public:
    bool makeApp = true;  // false: the factory makes nothing
    bool provideMainCamera = true;  // answers the main-camera check in place of the camera manager
    int preparingFrames = 1;  // OnPreparing waits this many frames, then yields Skipped
    bool failInitializingVote = false;
    bool vetoQuit = false;  // the QuitGuard vote fails
    int quitAfterFrames = 0;  // App::Quit after this many initialised frames (0: never)

    static void Report(const std::string& what);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    // The installed scene service with a main camera that always answers yes.
    class CameraScenes final : public ISceneService {
    public:
        explicit CameraScenes(ISceneService* inner) : inner(inner) {}
        engine::Routine Initialize() override { return inner ? inner->Initialize() : engine::Routine(); }
        void Update() override {
            if (inner) inner->Update();
        }
        void Shutdown() override {
            if (inner) inner->Shutdown();
        }
        bool HasMainCamera() override { return true; }
        void PersistNode(engine::GameObject* node) override {
            if (inner) inner->PersistNode(node);
        }
        ISceneService* inner;
    };
    std::unique_ptr<CameraScenes> cameraScenes_;
    Delegate<void(Whether&)> preparingVote_, initializingVote_, quitVote_;
    Delegate<void(Launcher*)> failed_, initialized_;
};

// The application the entry makes.
class BootTestApp : public AppBase {
public:
    explicit BootTestApp(const BootTestEntry& entry);

protected:
    engine::Routine OnPreparing() override;
    engine::Routine OnInitializing() override;
    void OnInitialized() override;
    void OnUpdate() override;
    void OnShutdown() override;

private:
    int preparingFrames_;
    int quitAfterFrames_;
    int frames_ = 0;
};

}  // namespace vantor::CoreFoundation
