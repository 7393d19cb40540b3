#include "framework/YieldHandle.h"

#include <algorithm>

#include "framework/App.h"
#include "framework/Log.h"

namespace vantor::CoreFoundation {

void LogListenerCallbackNull() { Log::Error("YieldHandle listener callback is null."); }

float YieldHandle::Progress() const {
    if (dependHandles_.empty()) return 0;
    float sum = 0, w = 1.0f / float(dependHandles_.size());
    for (const Ptr& h : dependHandles_) sum += w * h->Progress();
    return sum;
}

bool YieldHandle::CheckCompleted() const {
    if (!IsCompleted()) return true;
    Log::Error("The handle has been completed does not support operation.");
    return false;
}

void YieldHandle::AddListener(std::unique_ptr<ICallbackInfo> info, bool replace) {
    if (!CheckCompleted()) return;
    for (auto& l : listeners_) {
        if (l->SameKey(*info)) {
            if (replace) l = std::move(info);  // new user data, same place in the order
            return;
        }
    }
    listeners_.push_back(std::move(info));
}

void YieldHandle::Listen(Delegate<void(YieldHandle*)> callback) {
    if (!callback) {
        Log::Error("Listen callback is null");
        return;
    }
    auto info = std::make_unique<CallbackInfo<YieldHandle>>();
    info->simple = std::move(callback);
    AddListener(std::move(info), false);
}

void YieldHandle::Listen(Delegate<void(YieldHandle*, const Args&)> callback, Args userDatas) {
    if (!callback) {
        Log::Error("Listen callback is null");
        return;
    }
    auto info = std::make_unique<CallbackInfo<YieldHandle>>();
    info->callback = std::move(callback);
    info->userDatas = std::move(userDatas);
    AddListener(std::move(info), true);
}

void YieldHandle::Listen(const Ptr& handle) {
    if (!handle) {
        Log::Error("Listen handle is null");
        return;
    }
    if (!CheckCompleted()) return;
    if (std::find(listenHandles_.begin(), listenHandles_.end(), handle) == listenHandles_.end())
        listenHandles_.push_back(handle);
}

void YieldHandle::Depend(const Ptr& handle) {
    if (!handle) {
        Log::Error("Depend handle is null");
        return;
    }
    if (!CheckCompleted()) return;
    if (std::find(dependHandles_.begin(), dependHandles_.end(), handle) == dependHandles_.end())
        dependHandles_.push_back(handle);
}

bool YieldHandle::Undepend(const Ptr& handle) {
    if (!CheckCompleted() || !handle) return false;
    auto it = std::find(dependHandles_.begin(), dependHandles_.end(), handle);
    if (it == dependHandles_.end()) return false;
    dependHandles_.erase(it);
    return true;
}

void YieldHandle::Depend(engine::RoutineHandle routine) {
    if (!routine) {
        Log::Error("Depend coroutine is null");
        return;
    }
    if (!CheckCompleted()) return;
    if (std::find(dependRoutines_.begin(), dependRoutines_.end(), routine) == dependRoutines_.end())
        dependRoutines_.push_back(routine);
}

bool YieldHandle::Undepend(engine::RoutineHandle routine) {
    if (!CheckCompleted() || !routine) return false;
    auto it = std::find(dependRoutines_.begin(), dependRoutines_.end(), routine);
    if (it == dependRoutines_.end()) return false;
    dependRoutines_.erase(it);
    return true;
}

void YieldHandle::InvokeListeners(const std::vector<std::unique_ptr<ICallbackInfo>>& list) {
    for (const auto& l : list) l->Invoke(*this);
}

void YieldHandle::Complete(const Args& args) {
    if (isCompleted_) {
        Log::Warning("Repeat submit complete.");
        return;
    }
    for (const Ptr& d : dependHandles_)
        if (!d->IsCompleted()) return;
    isCompleted_ = true;
    Ptr keep = weak_from_this().lock();  // a listener may drop the last outside reference
    auto listeners = std::move(listeners_);
    auto listening = std::move(listenHandles_);
    OnCompleted(args);
    InvokeListeners(listeners);
    for (const Ptr& h : listening) h->Complete(args);
}

void YieldHandle::Interrupt(bool fireCompletion) {
    if (!CheckCompleted()) return;
    Ptr keep = weak_from_this().lock();
    for (engine::RoutineHandle r : dependRoutines_) App::StopCoroutine(r);
    auto listeners = std::move(listeners_);
    if (fireCompletion) InvokeListeners(listeners);
    auto depends = std::move(dependHandles_);
    dependHandles_.clear();
    for (const Ptr& d : depends)
        if (!d->IsCompleted()) d->Interrupt(fireCompletion);
    isCompleted_ = true;
    listenHandles_.clear();
}

}  // namespace vantor::CoreFoundation
