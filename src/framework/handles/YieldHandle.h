#pragma once
#include <memory>
#include <vector>

#include "engine/core/TypeRegistry.h"
#include "engine/core/Variant.h"
#include "engine/runtime/Routine.h"
#include "framework/values/Delegate.h"

namespace vantor::CoreFoundation {

// The handle of an operation that finishes later: whether it has finished, how far it has come,
// what it depends on and who wants to hear of it. Handles are shared (std::shared_ptr); a routine
// that co_awaits one stays suspended while keepWaiting() is true. Main thread only: listeners run
// inside Complete or Interrupt, in the order of first registration.
//
// Misuse is logged, never thrown: null arguments, operations on a completed handle, repeated
// completion. Once completed, a handle drops its listeners and listening handles (they can never
// run again), so handles that refer to each other do not keep each other alive.
class YieldHandle : public engine::CustomYieldInstruction, public std::enable_shared_from_this<YieldHandle> {
    VANTOR_SYSTEM_TYPE(YieldHandle)
public:
    using Ptr = std::shared_ptr<YieldHandle>;
    using Args = engine::VariantList;

    // A registered listener.
    class ICallbackInfo {
    public:
        virtual ~ICallbackInfo() = default;
        virtual void Invoke(YieldHandle& handle) = 0;
        virtual bool SameKey(const ICallbackInfo& other) const = 0;
    };
    // A listener taking the handle as a T (null when the handle is not a T), with or without user data.
    template <class T>
    class CallbackInfo : public ICallbackInfo {
    public:
        Delegate<void(T*)> simple;
        Delegate<void(T*, const Args&)> callback;
        Args userDatas;
        void Invoke(YieldHandle& handle) override;
        bool SameKey(const ICallbackInfo& other) const override {
            auto* o = dynamic_cast<const CallbackInfo*>(&other);
            if (!o) return false;
            return simple ? (o->simple && simple == o->simple) : (!o->simple && callback == o->callback);
        }
    };

    YieldHandle() = default;
    ~YieldHandle() override = default;
    YieldHandle(const YieldHandle&) = delete;
    YieldHandle& operator=(const YieldHandle&) = delete;

    bool keepWaiting() override { return !IsCompleted(); }
    // Base: the mean progress of the dependency handles; 0 without any.
    virtual float Progress() const;
    virtual bool IsCompleted() const { return isCompleted_; }
    virtual void Interrupt(bool fireCompletion);

    void Listen(Delegate<void(YieldHandle*)> callback);
    void Listen(Delegate<void(YieldHandle*, const Args&)> callback, Args userDatas);
    template <class T>
    void ListenAs(Delegate<void(T*)> callback) {
        auto info = std::make_unique<CallbackInfo<T>>();
        info->simple = std::move(callback);
        AddListener(std::move(info), false);
    }
    template <class T>
    void ListenAs(Delegate<void(T*, const Args&)> callback, Args userDatas) {
        auto info = std::make_unique<CallbackInfo<T>>();
        info->callback = std::move(callback);
        info->userDatas = std::move(userDatas);
        AddListener(std::move(info), true);
    }
    // A handle completed in cascade, with the same arguments, after this one's listeners.
    void Listen(const Ptr& handle);

    void Depend(const Ptr& handle);
    bool Undepend(const Ptr& handle);
    // A routine of the operation (started through App::StartCoroutine): Interrupt stops it. It
    // plays no part in completion or progress.
    void Depend(engine::RoutineHandle routine);
    bool Undepend(engine::RoutineHandle routine);

    // Finishes the handle once every dependency handle has: OnCompleted, the listeners, then the
    // listening handles. While a dependency is pending nothing happens (the owner calls again).
    void Complete(const Args& args = {});

    // True while the handle is not completed; logs an error once it is.
    bool CheckCompleted() const;

    size_t ListenerCount() const { return listeners_.size(); }
    const std::vector<Ptr>& dependHandles() const { return dependHandles_; }

protected:
    virtual void OnCompleted(const Args& args) {}
    bool completedFlag() const { return isCompleted_; }

private:
    void AddListener(std::unique_ptr<ICallbackInfo> info, bool replace);
    void InvokeListeners(const std::vector<std::unique_ptr<ICallbackInfo>>& list);

    bool isCompleted_ = false;
    std::vector<std::unique_ptr<ICallbackInfo>> listeners_;
    std::vector<Ptr> listenHandles_;
    std::vector<Ptr> dependHandles_;
    std::vector<engine::RoutineHandle> dependRoutines_;
};

void LogListenerCallbackNull();

template <class T>
void YieldHandle::CallbackInfo<T>::Invoke(YieldHandle& handle) {
    T* typed = dynamic_cast<T*>(&handle);
    if (simple) simple(typed);
    else if (callback) callback(typed, userDatas);
    else LogListenerCallbackNull();
}

}  // namespace vantor::CoreFoundation
