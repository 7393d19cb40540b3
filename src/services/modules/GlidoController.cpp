/*
 * Turns the tweens found on one node into script events and a mirrored backwards playback. Awake
 * binds them once: the tween that starts first raises start, play and rewind, and the one that
 * ends last raises completion. PlayBackwards only arms a flag; Update then walks the list, latest
 * end first, and reverses each tween when its turn comes. A rewind of the earliest tween ends the
 * walk. Events leave through one cached script function, held in a runtime state slot that the
 * controllers share.
 */
#include "services/modules/GlidoController.h"

#include <algorithm>
#include <exception>
#include <string>

#include "app/host/Lua.h"
#include "app/host/LuaHelper.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/TweenAnimation.h"
#include "framework/log/Log.h"

namespace vantor::services {

namespace {

// The scripts' report function. A missing one is looked up again at the next report (the table
// may be defined after the first tween event); it is logged once while it stays missing.
struct GlidoState {
    // Kept while it is alive, so the lookup by name runs only when nothing is cached or the cached
    // function has died.
    engine::LuaFunctionPtr onEvents;
    bool missingLogged = false;
    void Clear() { onEvents.reset(); }
};
engine::StateSlot<GlidoState> glidoState;
GlidoState& GS() { return glidoState.Get("GlidoController"); }

engine::LuaFunctionPtr OnEvents() {
    GlidoState& s = GS();
    if (s.onEvents && s.onEvents->IsAlive()) return s.onEvents;
    s.onEvents.reset();
    app::QVLuaState* lua = app::Lua::lua();
    if (lua && lua->GetTable("GlidoManager")) s.onEvents = app::LuaHelper::GetFunc("GlidoManager", "OnEvents");
    if (!s.onEvents) {
        if (!s.missingLogged)
            CoreFoundation::Log::Error("GlidoManager.OnEvents is missing: tween events do not reach the scripts");
        s.missingLogged = true;
        return nullptr;
    }
    // A successful lookup rearms the log, so a function that goes missing later is logged once
    // more.
    s.missingLogged = false;
    return s.onEvents;
}

}  // namespace

VANTOR_STATE(kGlidoControllerState, "GlidoController", glidoState);

void GlidoController::Report(const char* eventName) {
    // Runs inside the tween pass: nothing may leave it.
    try {
        engine::LuaFunctionPtr fn = OnEvents();
        if (!fn) return;
        app::Lua::CallNoRet(fn,
                            {engine::Variant(std::string(eventName)), engine::Variant(gameObject()->GetInstanceID())});
    } catch (const std::exception& e) {
        CoreFoundation::Log::Error(std::string("GlidoManager.OnEvents(") + eventName + ") failed: " + e.what());
    }
}

// Runs when the earliest tween rewinds. Clearing the marks lets the next PlayBackwards reverse
// each tween again, and clearing the flag stops a walk that may be running further up the stack in
// Update.
void GlidoController::RewindStep() {
    for (TweenInfo& info : listTween_) info.playingBackwards = false;
    needUpdatePlayBackwards_ = false;
    Report("OnRewind");
}

bool GlidoController::InitCallbacks(engine::GameObject* obj) {
    if (callbackInited_) return true;
    callbackInited_ = true;
    const std::vector<engine::Tween> tweens = engine::Tween::TweensOf(obj);
    if (tweens.empty()) return false;
    // Worked example: delays 0 and 0.5 with durations 1 and 2 give ends 1 and 2.5, so first is 0,
    // last is 1 and maxEndDelay_ becomes 2.5. The comparisons are strict, so on a tie the lower
    // index wins.
    size_t first = 0, last = 0;
    for (size_t i = 0; i < tweens.size(); ++i) {
        const float d = tweens[i].Delay();
        const float end = d + tweens[i].Duration(true);
        listTween_.push_back({tweens[i], d, end, false});
        if (d < listTween_[first].startDelay) first = i;
        if (end > listTween_[last].endDelay) last = i;
    }
    maxEndDelay_ = listTween_[last].endDelay;
    // first and last are positions in the unsorted order. They are used up before the sort,
    // because afterwards they no longer fit listTween_.
    const engine::Tween earliest = tweens[first], latest = tweens[last];
    // Latest end first: Update depends on this order when it stops at the first tween that is not
    // yet due.
    std::stable_sort(listTween_.begin(), listTween_.end(),
                     [](const TweenInfo& a, const TweenInfo& b) { return a.endDelay > b.endDelay; });
    // Each callback tests this reference before using it, so a tween event that arrives when the
    // controller is gone does nothing.
    engine::Ref<GlidoController> self(this);
    earliest.OnStart([self] {
        if (self) self->Report("OnStart");
    });
    earliest.OnPlay([self] {
        if (self) self->Report("OnPlay");
    });
    earliest.OnRewind([self] {
        if (self) self->RewindStep();
    });
    latest.OnComplete([self] {
        if (self) self->Report("OnComplete");
    });
    return true;
}

void GlidoController::Play() {
    needUpdatePlayBackwards_ = false;
    engine::Tween::PlayAll(gameObject());
}

void GlidoController::Restart() {
    needUpdatePlayBackwards_ = false;
    engine::Tween::RestartAll(gameObject(), true);
}

// Reverses nothing itself. The clock restarts at zero, so the waits in Update count from this
// call.
void GlidoController::PlayBackwards() {
    needUpdatePlayBackwards_ = true;
    backwardsDelayed_ = 0;
}

void GlidoController::Awake() { InitCallbacks(gameObject()); }

void GlidoController::Update() {
    if (!needUpdatePlayBackwards_) return;
    backwardsDelayed_ += engine::Time::deltaTime();
    // Dropped first and raised again by the first tween still to be reversed, so the walk ends by
    // itself in the frame that finds none left.
    needUpdatePlayBackwards_ = false;
    for (TweenInfo& info : listTween_) {
        if (info.playingBackwards) continue;
        needUpdatePlayBackwards_ = true;
        // A tween waits as long as it ended before the last one: with ends 2.5 and 1, the first
        // reverses at once and the second after 1.5 seconds. The tweens behind this one end no
        // later and so wait at least as long, which is why the loop breaks.
        if (backwardsDelayed_ < maxEndDelay_ - info.endDelay) break;
        info.playingBackwards = true;
        info.tween.PlayBackwards();  // may rewind at once (a tween already at its start)
        // The call above may have run RewindStep, which clears the flag and the marks. Going on
        // would raise the flag again and restart a walk that has just ended.
        if (!needUpdatePlayBackwards_) break;
    }
}

VANTOR_DEFINE_TYPE(GlidoController, "GlidoController")
void GlidoController::Bind(engine::ClassBuilder<GlidoController>& b) {
    b.Method("InitCallbacks", &GlidoController::InitCallbacks)
        .Method("Play", &GlidoController::Play)
        .Method("PlayBackwards", &GlidoController::PlayBackwards)
        .Method("Restart", &GlidoController::Restart);
}

void GlidoController::Register(engine::TypeRegistration& r) {
    using engine::TweenAnimation;
    r.Add<GlidoController>();
    // The scripts' steering of authored tween components.
    r.Library("GlidoPlayerProxy", [](engine::ClassBuilder<void>& b) {
        // A null component is ignored by each of these functions; GetOnCompleteListener answers it
        // with an empty pointer.
        b.StaticMethod("QelPlay",
                       [](TweenAnimation* com) {
                           if (com) com->Play();
                       })
            .StaticMethod("QelKill",
                          [](TweenAnimation* com) {
                              if (com) com->Kill();
                          })
            .StaticMethod("QelPause",
                          [](TweenAnimation* com) {
                              if (com) com->Pause();
                          })
            .StaticMethod("QelPlayBackwards",
                          [](TweenAnimation* com) {
                              if (com) com->PlayBackwards();
                          })
            .StaticMethod("QelPlayForward",
                          [](TweenAnimation* com) {
                              if (com) com->PlayForward();
                          })
            .StaticMethod("QelRestart",
                          [](TweenAnimation* com, bool fromHere) {
                              if (com) com->Restart(fromHere);
                          })
            .StaticMethod("QelRewind",
                          [](TweenAnimation* com) {
                              if (com) com->Rewind();
                          })
            .StaticMethod("QelTogglePause",
                          [](TweenAnimation* com) {
                              if (com) com->TogglePause();
                          })
            .StaticMethod("GetOnCompleteListener", [](TweenAnimation* com) {
                return com ? com->onComplete : std::shared_ptr<engine::TweenEvent>();
            });
    });
}

}  // namespace vantor::services
