/*
 * Sets up a launcher with a small test application and logs the stages that start-up reaches.
 * Awake installs the application factory, can put a wrapper around the scene service, and adds
 * handlers to the App and Launcher events; OnDestroy takes the handlers and the wrapper away
 * again. The factory runs later, inside the launcher's chain, so Awake has to come before the
 * chain reaches that point. The application copies its two frame counts from the entry when it is
 * made.
 */
#include "framework/boot/BootTestEntry.h"

#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

using engine::Routine;

void BootTestEntry::Report(const std::string& what) {
    Log::InfoFormat("BootTestEntry: {0} (frame {1})", what, engine::Time::frameCount());
}

void BootTestEntry::Awake() {
    Launcher* launcher = gameObject()->GetComponent<Launcher>();
    if (!launcher) launcher = Launcher::Instance();
    if (!launcher) {
        Log::Error("BootTestEntry: no launcher to configure");
        return;
    }
    // The factory captures this entry and reads its fields when the launcher calls it, so the
    // entry must still exist then. The other branch returns an empty pointer, which makes the
    // launcher's chain yield Failed.
    if (makeApp)
        launcher->SetMakeAppFunc([this] { return std::unique_ptr<App>(std::make_unique<BootTestApp>(*this)); });
    else launcher->SetMakeAppFunc([] { return std::unique_ptr<App>(); });
    // The cameraScenes_ test keeps a repeated Awake from wrapping the wrapper in itself.
    if (provideMainCamera && !cameraScenes_) {
        AppServices s = AppServices::Current();
        cameraScenes_ = std::make_unique<CameraScenes>(s.scenes);
        s.scenes = cameraScenes_.get();
        AppServices::Install(s);
    }
    preparingVote_ = [](Whether& w) {
        Report("Preparing vote");
        w.Succeed();
    };
    // The flag is read when the vote is held, so a change made after Awake still counts.
    initializingVote_ = [this](Whether& w) {
        Report(failInitializingVote ? "Initializing vote: fails" : "Initializing vote");
        if (failInitializingVote) w.Failed();
    };
    quitVote_ = [this](Whether& w) {
        Report(vetoQuit ? "QuitGuard: vetoed" : "QuitGuard: agreed");
        if (vetoQuit) w.Failed();
    };
    failed_ = [](Launcher*) { Report("start-up failed"); };
    initialized_ = [](Launcher*) { Report("Launcher.Initialized"); };
    App::Preparing() += preparingVote_;
    App::Initializing() += initializingVote_;
    App::QuitGuard() += quitVote_;
    Launcher::Failed() += failed_;
    Launcher::Initialized() += initialized_;
}

void BootTestEntry::OnDestroy() {
    // The scene may go after the runtime's states: its events went with them.
    if (Launcher::FindInitialized()) {
        App::Preparing() -= preparingVote_;
        App::Initializing() -= initializingVote_;
        App::QuitGuard() -= quitVote_;
        Launcher::Failed() -= failed_;
        Launcher::Initialized() -= initialized_;
    }
    if (cameraScenes_) {
        AppServices s = AppServices::Current();
        // Puts the wrapped service back only while the wrapper is still the installed one; a
        // service installed since then stays. This must come before the reset, or the installed
        // services would point at a destroyed object.
        if (s.scenes == cameraScenes_.get()) s.scenes = cameraScenes_->inner;
        AppServices::Install(s);
        cameraScenes_.reset();
    }
}

BootTestApp::BootTestApp(const BootTestEntry& entry)
    : preparingFrames_(entry.preparingFrames), quitAfterFrames_(entry.quitAfterFrames) {}

Routine BootTestApp::OnPreparing() {
    BootTestEntry::Report("OnPreparing");
    for (int i = 0; i < preparingFrames_; ++i) co_await engine::Next();
    BootTestEntry::Report("OnPreparing yields Skipped");
    // Skipped ends the step for the application's step rules, so the routine is not resumed and
    // the report after it does not run.
    co_yield CoroutineState::Skipped;
    BootTestEntry::Report("after Skipped (never)");
}

Routine BootTestApp::OnInitializing() {
    BootTestEntry::Report("OnInitializing");
    co_return;
}

void BootTestApp::OnInitialized() {
    BootTestEntry::Report("OnInitialized on " + Launcher::Platform()->PlatformName() +
                          ", SkipSDK=" + GetAppArg("SkipSDK"));
}

void BootTestApp::OnUpdate() {
    AppBase::OnUpdate();
    // Counts before comparing: with quitAfterFrames 3 the third update asks to quit, and 0 is
    // already passed at the first. The test is for equality, so a refused quit is not asked again
    // on the next frame.
    if (++frames_ != quitAfterFrames_) return;
    BootTestEntry::Report("Quit");
    bool quit = App::Quit();
    BootTestEntry::Report(quit ? "Quit accepted" : "Quit refused");
}

void BootTestApp::OnShutdown() { BootTestEntry::Report("OnShutdown"); }

VANTOR_DEFINE_TYPE(BootTestEntry, "BootTestEntry")
void BootTestEntry::Bind(engine::ClassBuilder<BootTestEntry>& b) {
    b.Field("makeApp", &BootTestEntry::makeApp)
        .Field("provideMainCamera", &BootTestEntry::provideMainCamera)
        .Field("preparingFrames", &BootTestEntry::preparingFrames)
        .Field("failInitializingVote", &BootTestEntry::failInitializingVote)
        .Field("vetoQuit", &BootTestEntry::vetoQuit)
        .Field("quitAfterFrames", &BootTestEntry::quitAfterFrames);
}

}  // namespace vantor::CoreFoundation
