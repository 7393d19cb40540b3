/*
 * Runs the life of a handle from registration to its end. Listeners, listening handles,
 * dependencies and routines gather through Listen and Depend until Complete or Interrupt ends it.
 * Complete waits for the dependencies and then passes completion on to the listening handles,
 * while Interrupt goes the other way and ends the routines and dependencies. Both move the
 * listeners out of the member before calling them, so a callback cannot change the list being
 * walked. The last part exposes the handle to scripts.
 */
#include "framework/handles/YieldHandle.h"

#include <algorithm>

#include "framework/boot/App.h"
#include "framework/log/Log.h"

namespace vantor::CoreFoundation {

void LogListenerCallbackNull() { Log::Error("YieldHandle listener callback is null."); }

float YieldHandle::Progress() const {
    if (dependHandles_.empty()) return 0;
    // Each dependency has an equal share: two at 0.5 and 1 give 0.5 × 0.5 + 0.5 × 1 = 0.75.
    float sum = 0, w = 1.0f / float(dependHandles_.size());
    for (const Ptr& h : dependHandles_) sum += w * h->Progress();
    return sum;
}

bool YieldHandle::CheckCompleted() const {
    // Asks the virtual IsCompleted, so a derived handle's own rule decides when operations are
    // refused.
    if (!IsCompleted()) return true;
    Log::Error("The handle has been completed does not support operation.");
    return false;
}

void YieldHandle::AddListener(std::unique_ptr<ICallbackInfo> info, bool replace) {
    if (!CheckCompleted()) return;
    // SameKey finds an earlier registration of the same callback; without replace the new one is
    // dropped and the old stays.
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

namespace {

// False, with the message, for a null item.
template <class V>
bool NotNull(const V& item, const char* nullMessage) {
    if (!item) {
        Log::Error(nullMessage);
        return false;
    }
    return true;
}

// Keeps each item once, so a handle given twice is not completed or weighted twice.
template <class L, class V>
void Append(L& list, const V& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class L, class V>
bool RemoveOne(L& list, const V& item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

void YieldHandle::Listen(const Ptr& handle) {
    if (NotNull(handle, "Listen handle is null") && CheckCompleted()) Append(listenHandles_, handle);
}

void YieldHandle::Depend(const Ptr& handle) {
    if (NotNull(handle, "Depend handle is null") && CheckCompleted()) Append(dependHandles_, handle);
}

void YieldHandle::Depend(engine::RoutineHandle routine) {
    if (NotNull(routine, "Depend coroutine is null") && CheckCompleted()) Append(dependRoutines_, routine);
}

// The guard comes first: its error is logged even for a null argument.
bool YieldHandle::Undepend(const Ptr& handle) {
    return CheckCompleted() && handle && RemoveOne(dependHandles_, handle);
}

bool YieldHandle::Undepend(engine::RoutineHandle routine) {
    return CheckCompleted() && routine && RemoveOne(dependRoutines_, routine);
}

void YieldHandle::InvokeListeners(const std::vector<std::unique_ptr<ICallbackInfo>>& list) {
    for (const auto& l : list) l->Invoke(*this);
}

void YieldHandle::Complete(const Args& args) {
    if (isCompleted_) {
        Log::Warning("Repeat submit complete.");
        return;
    }
    // A pending dependency ends the call before anything changes, so a later Complete can still
    // finish the handle.
    for (const Ptr& d : dependHandles_)
        if (!d->IsCompleted()) return;
    // Set before any callback, so a listener that calls Complete again meets the warning above
    // instead of a second round.
    isCompleted_ = true;
    Ptr keep = weak_from_this().lock();  // a listener may drop the last outside reference
    auto listeners = std::move(listeners_);
    auto listening = std::move(listenHandles_);
    OnCompleted(args);
    InvokeListeners(listeners);
    // A listening handle with other dependencies still pending ignores this call and needs another
    // Complete later.
    for (const Ptr& h : listening) h->Complete(args);
}

void YieldHandle::Interrupt(bool fireCompletion) {
    if (!CheckCompleted()) return;
    // Null, not an exception, when no shared_ptr owns the handle.
    Ptr keep = weak_from_this().lock();
    for (engine::RoutineHandle r : dependRoutines_) App::StopCoroutine(r);
    auto listeners = std::move(listeners_);
    if (fireCompletion) InvokeListeners(listeners);
    // Detached first, so what a dependency's listeners do to this handle cannot disturb the loop.
    auto depends = std::move(dependHandles_);
    dependHandles_.clear();
    for (const Ptr& d : depends)
        if (!d->IsCompleted()) d->Interrupt(fireCompletion);
    isCompleted_ = true;
    // Listening handles are dropped without being completed, even when fireCompletion is true.
    listenHandles_.clear();
}

// Scripts see every handle as a YieldHandle; a script listener is called with the handle.
VANTOR_DEFINE_SYSTEM_TYPE(YieldHandle, "YieldHandle", void)
void YieldHandle::Bind(engine::ClassBuilder<YieldHandle>& b) {
    using engine::CallablePtr;
    using engine::Variant;
    b.Property("IsCompleted", [](YieldHandle& h) { return h.IsCompleted(); })
        .Property("Progress", [](YieldHandle& h) { return h.Progress(); })
        .Property("keepWaiting", [](YieldHandle& h) { return h.keepWaiting(); })
        .Method("Listen",
                [](YieldHandle& h, CallablePtr f) {
                    // An empty delegate goes through Listen so that a null script function logs
                    // the same error.
                    if (!f) {
                        h.Listen(Delegate<void(YieldHandle*)>());
                        return;
                    }
                    h.Listen(Delegate<void(YieldHandle*)>::Script(f, [f](YieldHandle* handle) {
                        // shared_from_this needs a shared_ptr owner and throws std::bad_weak_ptr
                        // without one.
                        Variant arg = handle ? engine::VariantTraits<Ptr>::To(handle->shared_from_this()) : Variant();
                        std::vector<Variant> results;
                        f->Invoke(std::span<const Variant>(&arg, 1), results);
                    }));
                })
        .Method("Interrupt", [](YieldHandle& h, bool fire) { h.Interrupt(fire); });
}

}  // namespace vantor::CoreFoundation
