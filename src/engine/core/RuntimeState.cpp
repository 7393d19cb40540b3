#include "engine/core/RuntimeState.h"

#include <string>

#include "engine/core/Error.h"

namespace vantor::engine {

void StateUsedWithoutRuntime(const char* name) {
    std::fprintf(stderr, "vantor: the %s state was used while no runtime holds it\n", name);
    std::abort();
}

Runtime::Runtime(std::span<const StateList> layers) {
    try {
        for (StateList list : layers)
            for (const StateType* t : list) {
                for (const Made& m : made_)
                    if (m.type->slot == t->slot) throw Error(std::string("state listed twice: ") + t->name);
                Made m{t, t->make(), t->slot->current_};
                made_.push_back(m);
                t->slot->current_ = m.state;
            }
    } catch (...) {
        Unwind();
        throw;
    }
}

Runtime::~Runtime() { Unwind(); }

void Runtime::Clear() {
    if (cleared_) return;
    cleared_ = true;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        if (it->type->clear) it->type->clear(it->state);
}

void Runtime::Unwind() {
    Clear();
    // A state dropped reads as missing to the ones dropped after it; the outer runtime's states
    // come back only once all of this one's are gone.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        it->type->drop(it->state);
        it->type->slot->current_ = nullptr;
    }
    for (const Made& m : made_) m.type->slot->current_ = m.outer;
    made_.clear();
}

}  // namespace vantor::engine
