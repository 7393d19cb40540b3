#pragma once
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/core/VariantTraits.h"
#include "engine/runtime/AsyncOperation.h"

namespace vantor::engine {

// Base for awaitables that decide by themselves when a routine may go on: the routine stays
// suspended, frame after frame, while keepWaiting() is true (asked once per frame).
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool keepWaiting() = 0;
};

template <class T>
concept KeepWaitingYield = requires(T& t) {
    { t.keepWaiting() } -> std::convertible_to<bool>;
};

// Wait objects a routine co_awaits.
struct NextFrame {};
inline NextFrame Next() { return {}; }
struct WaitForSeconds {  // scaled game time
    explicit WaitForSeconds(float s) : seconds(s) {}
    float seconds;
};
struct WaitForSecondsRealtime {  // the clock, independent of timeScale
    explicit WaitForSecondsRealtime(float s) : seconds(s) {}
    float seconds;
};
struct WaitForEndOfFrame {};

enum class YieldKind : uint8_t { Next, Seconds, SecondsRealtime, EndOfFrame, Operation, Custom, Foreign };

// What a suspended routine waits on. Whoever steps the routine reads it (the scheduler, or a
// routine stepping another one by hand, which may yield it on unchanged).
struct YieldInstruction {
    YieldKind kind = YieldKind::Next;
    double seconds = 0;
    AsyncOperation* operation = nullptr;
    std::shared_ptr<AsyncOperation> operationHold;  // set when awaited through a shared handle
    void* custom = nullptr;  // lives in the awaiting routine's frame
    bool (*customKeepWaiting)(void*) = nullptr;
    Variant value;  // the foreign value

    bool KeepWaiting() const { return customKeepWaiting(custom); }
    bool IsForeign() const { return kind == YieldKind::Foreign; }
    void Clear() {
        kind = YieldKind::Next;
        seconds = 0;
        operation = nullptr;
        operationHold.reset();
        custom = nullptr;
        customKeepWaiting = nullptr;
        if (!value.IsNil()) value = Variant();
    }
};

class Routine;

class RoutinePromise {
public:
    Routine get_return_object();
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { exception_ = std::current_exception(); }

    // Any other value goes to the owner's foreign-value handler; nil means "next frame".
    std::suspend_always yield_value(Variant v) {
        current_.Clear();
        if (!v.IsNil()) {
            current_.kind = YieldKind::Foreign;
            current_.value = std::move(v);
        }
        return {};
    }
    template <class E>
    requires std::is_enum_v<E> std::suspend_always yield_value(E e) { return yield_value(VariantTraits<E>::To(e)); }
    // Passes on what a routine stepped by hand yielded.
    std::suspend_always yield_value(const YieldInstruction& y) {
        current_ = y;
        return {};
    }

    std::suspend_always await_transform(NextFrame) {
        current_.Clear();
        return {};
    }
    std::suspend_always await_transform(WaitForSeconds w) {
        current_.Clear();
        current_.kind = YieldKind::Seconds;
        current_.seconds = w.seconds;
        return {};
    }
    std::suspend_always await_transform(WaitForSecondsRealtime w) {
        current_.Clear();
        current_.kind = YieldKind::SecondsRealtime;
        current_.seconds = w.seconds;
        return {};
    }
    std::suspend_always await_transform(WaitForEndOfFrame) {
        current_.Clear();
        current_.kind = YieldKind::EndOfFrame;
        return {};
    }
    std::suspend_always await_transform(AsyncOperation& op) {
        current_.Clear();
        current_.kind = YieldKind::Operation;
        current_.operation = &op;
        return {};
    }
    std::suspend_always await_transform(const std::shared_ptr<AsyncOperation>& op) {
        if (!op) return await_transform(NextFrame{});
        current_.Clear();
        current_.kind = YieldKind::Operation;
        current_.operation = op.get();
        current_.operationHold = op;
        return {};
    }
    // The awaited object (or a temporary) lives in this frame until the routine resumes.
    template <KeepWaitingYield T>
    std::suspend_always await_transform(T& y) {
        current_.Clear();
        current_.kind = YieldKind::Custom;
        current_.custom = const_cast<void*>(static_cast<const void*>(&y));
        current_.customKeepWaiting = [](void* p) { return bool(static_cast<T*>(p)->keepWaiting()); };
        return {};
    }
    template <KeepWaitingYield T>
    std::suspend_always await_transform(T&& y) {
        return await_transform(static_cast<T&>(y));
    }
    template <KeepWaitingYield T>
    std::suspend_always await_transform(const std::shared_ptr<T>& y) {
        if (!y) return await_transform(NextFrame{});
        return await_transform(*y);
    }
    // A nested routine runs inside this one: its first step at once, then in place of this one
    // until it ends; this one goes on in the same step. Its exception comes out of the co_await.
    struct NestedAwaiter;
    NestedAwaiter await_transform(Routine&& child);

    const YieldInstruction& current() const { return current_; }

private:
    friend class Routine;
    friend struct NestedAwaiter;
    YieldInstruction current_;
    RoutinePromise* child_ = nullptr;
    std::exception_ptr exception_;
};

// A resumable routine. Move-only; owns its coroutine frame. Made suspended: nothing runs until the
// first MoveNext (RoutineScheduler::Start makes that call).
class Routine {
public:
    using promise_type = RoutinePromise;
    using Handle = std::coroutine_handle<RoutinePromise>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() { Reset(); }

    explicit operator bool() const { return bool(h_); }
    bool done() const { return !h_ || h_.done(); }

    // Runs to the next suspension, stepping nested routines in place. False once the routine has
    // ended; an exception that ended it comes out here, once.
    bool MoveNext();
    // What the innermost running routine waits on (valid after MoveNext returned true).
    const YieldInstruction& Current() const;

private:
    friend struct RoutinePromise::NestedAwaiter;
    void Reset() {
        if (h_) h_.destroy();
        h_ = {};
    }
    static bool Step(Handle h);
    Handle h_;
};

struct RoutinePromise::NestedAwaiter {
    RoutinePromise* parent;
    Routine child;
    bool await_ready() const noexcept { return child.done(); }
    void await_suspend(std::coroutine_handle<>) noexcept { parent->child_ = &child.h_.promise(); }
    void await_resume() {
        parent->child_ = nullptr;
        if (!child) return;
        auto& p = child.h_.promise();
        if (p.exception_) std::rethrow_exception(std::exchange(p.exception_, nullptr));
    }
};

inline Routine RoutinePromise::get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }

inline RoutinePromise::NestedAwaiter RoutinePromise::await_transform(Routine&& child) {
    current_.Clear();
    return NestedAwaiter{this, std::move(child)};
}

// What the owner's handler decides about a foreign value.
enum class ForeignAction : uint8_t {
    NextFrame,  // wait one frame, as for nothing (the default)
    ResumeNow,  // go on at once, in the same step
    Stop,  // end the routine
};
using ForeignValueHandler = std::function<ForeignAction(const Variant& value)>;

// Names one started routine; reads as not running once it has ended or was stopped.
struct RoutineHandle {
    uint32_t slot = 0;
    uint32_t generation = 0;  // 0: null
    explicit operator bool() const { return generation != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

// Runs routines in the frame. One per player; Main() is the current runtime's. Main thread only.
// Steady state allocates nothing: a waiting routine costs its coroutine frame and one reused slot.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    static RoutineScheduler& Main();
    // Main(), or null while no runtime holds it (an object destroyed after its runtime).
    static RoutineScheduler* TryMain();

    // Runs the first step inside the call. The owner (may be null) is what StopAll names; a
    // routine whose owner object is destroyed ends before its next step.
    RoutineHandle Start(Routine r, const Object* owner, ForeignValueHandler onForeign = {});
    // Ends the routine; from inside itself it ends at its next suspension.
    void Stop(RoutineHandle h);
    // Ends every routine of the owner (a null owner names nothing).
    void StopAll(const Object* owner);
    void StopEverything();

    bool IsRunning(RoutineHandle h) const;
    size_t Count() const { return records_.size() - free_.size(); }

    void ResumeFrame();  // frame step 4: next-frame, elapsed waits, finished operations, custom waits
    void ResumeEndOfFrame();  // frame step 8, before deferred destroys

private:
    struct Record {
        Routine routine;
        const Object* owner = nullptr;
        ObjectRef ownerRef;
        ForeignValueHandler onForeign;
        double wakeAt = 0;
        int yieldFrame = 0;
        uint64_t stamp = 0;
        uint32_t generation = 1;
        bool used = false;
        bool running = false;
        bool stopRequested = false;
    };
    Record* Find(RoutineHandle h) const;
    void Step(uint32_t slot);
    void Pass(bool endOfFrame);
    bool Due(Record& r, bool endOfFrame) const;
    void Free(uint32_t slot);
    void LogFailure(const Record& r, const char* what) const;

    std::vector<std::unique_ptr<Record>> records_;
    std::vector<uint32_t> free_;
    // Live routines in start order (slot, generation); a pass resumes them in this order, so the
    // order never depends on which slots earlier routines left free. Stale entries are dropped
    // after each pass.
    struct Started {
        uint32_t slot, generation;
    };
    std::vector<Started> order_;
    void Compact();
    uint64_t pass_ = 1;  // odd outside a pass, even during one
};

}  // namespace vantor::engine
