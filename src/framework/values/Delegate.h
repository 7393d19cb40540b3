#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Callable.h"

namespace vantor::CoreFoundation {

template <class Sig>
class Delegate;

// A callback with an identity, so that it can be found again to remove it or to register it only
// once: a free function is itself, a member function bound to an object is that pair, a script
// function is the script callable (compared with Callable::Equals), and any other callable is the
// Delegate it was wrapped in (copies of that Delegate are the same callback).
template <class R, class... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}
    Delegate(R (*fn)(A...)) : fn_(fn) {  // NOLINT: implicit like a function pointer
        if (fn) {
            kind_ = Kind::Free;
            std::memcpy(key_, &fn, sizeof fn);
        }
    }
    // A captureless lambda is the function it converts to; any other callable is unique.
    template <class F>
    requires(std::is_invocable_r_v<R, F&, A...> && !std::is_same_v<std::decay_t<F>, Delegate> &&
             !std::is_same_v<std::decay_t<F>, std::nullptr_t> && !std::is_pointer_v<std::decay_t<F>>)
        Delegate(F f) {  // NOLINT: implicit like a function pointer
        if constexpr (std::is_convertible_v<F, R (*)(A...)>) {
            *this = Delegate(static_cast<R (*)(A...)>(f));
        } else {
            fn_ = std::move(f);
            kind_ = Kind::Unique;
            id_ = NextId();
        }
    }

    template <class C, class M>
    static Delegate Member(C* obj, M C::*method) {
        Delegate d;
        d.fn_ = [obj, method](A... a) -> R { return (obj->*method)(std::forward<A>(a)...); };
        d.kind_ = Kind::Member;
        d.target_ = obj;
        static_assert(sizeof(method) <= sizeof(d.key_));
        std::memcpy(d.key_, &method, sizeof method);
        return d;
    }
    // A script function; `call` adapts the arguments.
    static Delegate Script(engine::CallablePtr callable, std::function<R(A...)> call) {
        Delegate d;
        d.fn_ = std::move(call);
        d.kind_ = Kind::Script;
        d.callable_ = std::move(callable);
        return d;
    }

    explicit operator bool() const { return bool(fn_); }
    R operator()(A... a) const { return fn_(std::forward<A>(a)...); }

    bool operator==(const Delegate& o) const {
        if (kind_ != o.kind_) return false;
        switch (kind_) {
            case Kind::None: return true;
            case Kind::Free: return std::memcmp(key_, o.key_, sizeof key_) == 0;
            case Kind::Member: return target_ == o.target_ && std::memcmp(key_, o.key_, sizeof key_) == 0;
            case Kind::Script: return callable_ && o.callable_ && callable_->Equals(*o.callable_);
            case Kind::Unique: return id_ == o.id_;
        }
        return false;
    }

private:
    enum class Kind : uint8_t { None, Free, Member, Script, Unique };
    static uint64_t NextId() {
        static std::atomic<uint64_t> next{1};
        return next++;
    }
    std::function<R(A...)> fn_;
    Kind kind_ = Kind::None;
    const void* target_ = nullptr;
    unsigned char key_[2 * sizeof(void*)] = {};
    uint64_t id_ = 0;
    engine::CallablePtr callable_;
};

// A multicast event: handlers run in the order they were added. Add and remove replace the list
// atomically (one change at a time), and raising works on a snapshot: handlers may add or remove
// handlers (the change applies from the next raise), and an event may be raised on another thread
// while the main thread changes it. An exception from a handler ends the raise there and passes on.
// Each change also sets whether any handler is left, so raising an event nobody listens to (most
// of them, most frames) is one load instead of taking a snapshot.
template <class... A>
class Event {
public:
    using Handler = Delegate<void(A...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(Handler h) {
        if (!h) return;
        Swap([&](const List* cur) {
            auto next = cur ? std::make_shared<List>(*cur) : std::make_shared<List>();
            next->push_back(h);
            return next;
        });
    }
    // Removes the last registration of that handler.
    void Remove(const Handler& h) {
        Swap([&](const List* cur) -> std::shared_ptr<const List> {
            if (!cur) return nullptr;
            for (size_t i = cur->size(); i-- > 0;) {
                if ((*cur)[i] == h) {
                    if (cur->size() == 1) return nullptr;
                    auto next = std::make_shared<List>(*cur);
                    next->erase(next->begin() + ptrdiff_t(i));
                    return next;
                }
            }
            return Unchanged();
        });
    }
    Event& operator+=(Handler h) {
        Add(std::move(h));
        return *this;
    }
    Event& operator-=(const Handler& h) {
        Remove(h);
        return *this;
    }
    void Clear() {
        std::lock_guard lock(writeMu_);
        list_.store(nullptr);
        any_.store(false, std::memory_order_release);
    }
    bool HasHandlers() const {
        if (!any_.load(std::memory_order_acquire)) return false;
        auto l = list_.load();
        return l && !l->empty();
    }
    size_t Count() const {
        if (!any_.load(std::memory_order_acquire)) return 0;
        auto l = list_.load();
        return l ? l->size() : 0;
    }

    void Invoke(A... a) const {
        if (!any_.load(std::memory_order_acquire)) return;
        std::shared_ptr<const List> snapshot = list_.load();
        if (!snapshot) return;
        for (const Handler& h : *snapshot) h(a...);
    }
    void operator()(A... a) const { Invoke(a...); }

private:
    using List = std::vector<Handler>;
    // A marker result of the update function: keep the current list.
    static const std::shared_ptr<const List>& Unchanged() {
        static const std::shared_ptr<const List> marker = std::make_shared<const List>();
        return marker;
    }
    template <class F>
    void Swap(F update) {
        std::lock_guard lock(writeMu_);
        std::shared_ptr<const List> next = update(list_.load().get());
        if (next == Unchanged()) return;
        const bool any = next && !next->empty();
        list_.store(std::move(next));
        any_.store(any, std::memory_order_release);
    }
    std::mutex writeMu_;
    std::atomic<std::shared_ptr<const List>> list_;
    std::atomic<bool> any_{false};  // written with list_, under writeMu_
};

}  // namespace vantor::CoreFoundation
