/*
 * Keeps a runtime's table of singleton pointers, indexed by process-wide keys, beside the list of
 * objects it owns. Pointers in the table own nothing; an entry in made is what keeps an object
 * alive.
 */
#include "framework/application/SingletonSlots.h"

#include <algorithm>
#include <vector>

#include "engine/core/RuntimeState.h"

namespace vantor::CoreFoundation {

namespace {

struct SingletonState {
    std::vector<void*> instances;  // by key
    std::vector<std::shared_ptr<void>> made;

    void Clear() {
        // A destructor may still look up (or make) a singleton: take one object out at a time.
        while (!made.empty()) {
            std::shared_ptr<void> last = std::move(made.back());
            // The object leaves the vector before its reference is dropped, so a destructor that
            // calls Own appends to an intact vector and the loop destroys that object too.
            made.pop_back();
            last.reset();
        }
        instances.clear();
    }
};

engine::StateSlot<SingletonState> singletonState;

}  // namespace

VANTOR_STATE(kSingletonState, "Singleton", singletonState);

size_t SingletonSlots::NextKey() {
    static std::atomic<size_t> next{0};  // keys only: what they name lives in the runtime
    return next++;
}

void* SingletonSlots::Get(size_t key) {
    SingletonState* s = singletonState.TryGet();
    return s && key < s->instances.size() ? s->instances[key] : nullptr;
}

void SingletonSlots::Set(size_t key, void* instance) {
    SingletonState* s = singletonState.TryGet();
    if (!s) return;
    // Grows on demand: key 5 on an empty table makes six slots, the first five null.
    if (key >= s->instances.size()) s->instances.resize(key + 1, nullptr);
    s->instances[key] = instance;
}

void SingletonSlots::Unset(size_t key, void* instance) {
    SingletonState* s = singletonState.TryGet();
    if (s && key < s->instances.size() && s->instances[key] == instance) s->instances[key] = nullptr;
}

void SingletonSlots::Own(std::shared_ptr<void> made) {
    singletonState.Get("Singleton").made.push_back(std::move(made));
}

void SingletonSlots::Destroy(size_t key) {
    SingletonState* s = singletonState.TryGet();
    if (!s) return;
    void* p = Get(key);
    Set(key, nullptr);
    auto it =
        std::find_if(s->made.begin(), s->made.end(), [p](const std::shared_ptr<void>& m) { return m.get() == p; });
    if (p && it != s->made.end()) {
        // Holding the object here lets the erase finish before its destructor can run at the end
        // of the block, with the registration already null.
        std::shared_ptr<void> gone = std::move(*it);
        s->made.erase(it);
    }
}

}  // namespace vantor::CoreFoundation
