#pragma once
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>
#include <vector>

namespace vantor::engine {

// Process state lives in one struct per module, made and dropped by the runtime in force. The
// struct stays private to its source file (default member initialisers, as any value type); the
// module reaches it through a slot and names it to its layer's ordered list with VANTOR_STATE:
//
//     namespace { struct TimeState { float timeScale = 1; ... }; StateSlot<TimeState> timeState; }
//     VANTOR_STATE(kTimeState, "Time", timeState)   // listed in engine/EngineStates.cpp
//     TimeState& TimeS() { return *timeState; }
//
// A struct with `void Clear()` gets it called, in reverse list order and while every state is
// still alive, before any is dropped: that is where it lets go of scene objects, Lua references
// and threads. Using a slot while no runtime holds it aborts naming the module. What never
// changes after start-up (type registry, name tables, handle table) stays a plain static.

[[noreturn]] void StateUsedWithoutRuntime(const char* name);

class StateSlotBase {
public:
    constexpr StateSlotBase() = default;
    StateSlotBase(const StateSlotBase&) = delete;
    StateSlotBase& operator=(const StateSlotBase&) = delete;

    bool Held() const { return current_ != nullptr; }

protected:
    void* current_ = nullptr;
    friend class Runtime;
};

template <class T>
class StateSlot : public StateSlotBase {
public:
    constexpr StateSlot() = default;
    T& Get(const char* name) const {
        if (!current_) [[unlikely]]
            StateUsedWithoutRuntime(name);
        return *static_cast<T*>(current_);
    }
    // The current runtime's struct, or null while none holds this slot.
    T* TryGet() const { return static_cast<T*>(current_); }
};

// One entry of a layer's ordered list: how to make, clear and drop one module's state.
struct StateType {
    const char* name;
    StateSlotBase* slot;
    void* (*make)();
    void (*clear)(void*);  // null when the struct has no Clear()
    void (*drop)(void*);

    template <class T>
    static constexpr StateType Of(const char* name, StateSlot<T>& slot) {
        void (*clear)(void*) = nullptr;
        if constexpr (requires(T & t) { t.Clear(); }) clear = [](void* p) { static_cast<T*>(p)->Clear(); };
        return StateType{name, &slot, [] { return static_cast<void*>(new T()); }, clear,
                         [](void* p) { delete static_cast<T*>(p); }};
    }
};

using StateList = std::span<const StateType* const>;

// The runtime: makes every state of the listed layers in order (lower layers first) and, when
// dropped, clears them in reverse and then drops them in reverse. Runtimes nest: an inner one (a
// client run inside a test's) hides the outer one's states until it is dropped. Made and dropped
// on the main thread, with no other thread using state.
class Runtime {
public:
    explicit Runtime(std::span<const StateList> layers);
    explicit Runtime(std::initializer_list<StateList> layers) : Runtime(std::span(layers.begin(), layers.size())) {}
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs every state's Clear() now, in reverse list order (once: the drop then skips it), for an
    // owner whose services those clears still need.
    void Clear();

private:
    void Unwind();
    struct Made {
        const StateType* type;
        void* state;
        void* outer;
    };
    std::vector<Made> made_;
    bool cleared_ = false;
};

}  // namespace vantor::engine

// Defines the list entry `id` (a const StateType at namespace scope, external so that the layer's
// list can name it) for a module's slot.
#define VANTOR_STATE(id, name, slot)             \
    extern const ::vantor::engine::StateType id; \
    constinit const ::vantor::engine::StateType id = ::vantor::engine::StateType::Of(name, slot)
