#pragma once
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/Variant.h"
#include "engine/core/VariantTraits.h"
#include "engine/scene/Lifecycle.h"

namespace vantor::engine {

// A control's event (a click, a value change): listeners run in the order they were added; a
// script listener is found again by its function (Callable::Equals), a C++ one by the token Add
// answered. An exception from one listener is logged and the next still runs. Listeners may add
// and remove listeners while it is raised (a new one runs from the next raise); raising walks the
// list in place, so it allocates nothing.
template <class... A>
class UIEvent {
public:
    using Fn = std::function<void(A...)>;
    int AddListener(Fn f) {
        if (!f) return 0;
        list_.push_back(std::make_shared<Entry>(Entry{next_, std::move(f), nullptr}));
        return next_++;
    }
    void RemoveListener(int token) {
        for (auto& e : list_)
            if (e->live && e->token == token) return Drop(*e);
    }
    void AddScript(const CallablePtr& c) {
        if (!c) return;
        Fn f = [c](A... a) {
            Variant args[sizeof...(A) + 1] = {VariantTraits<std::decay_t<A>>::To(a)...};
            std::vector<Variant> results;
            c->Invoke(std::span<const Variant>(args, sizeof...(A)), results);
        };
        list_.push_back(std::make_shared<Entry>(Entry{next_++, std::move(f), c}));
    }
    // Removes the last registration of that script function.
    void RemoveScript(const CallablePtr& c) {
        if (!c) return;
        for (size_t i = list_.size(); i-- > 0;)
            if (list_[i]->live && list_[i]->script && list_[i]->script->Equals(*c)) return Drop(*list_[i]);
    }
    void RemoveAllListeners() {
        for (auto& e : list_) e->live = false;
        Compact();
    }
    int listenerCount() const {
        int n = 0;
        for (const auto& e : list_) n += e->live;
        return n;
    }

    void Invoke(A... a) {
        ++depth_;
        for (size_t i = 0, n = list_.size(); i < n && i < list_.size(); ++i) {
            std::shared_ptr<Entry> e = list_[i];  // the listener may remove itself or add others
            if (!e->live) continue;
            Lifecycle::Guarded(nullptr, "UI event listener", [&] { e->fn(a...); });
        }
        --depth_;
        Compact();
    }

private:
    struct Entry {
        int token;
        Fn fn;
        CallablePtr script;
        bool live = true;
    };
    void Drop(Entry& e) {
        e.live = false;
        Compact();
    }
    void Compact() {
        if (depth_ == 0) std::erase_if(list_, [](const std::shared_ptr<Entry>& x) { return !x->live; });
    }
    std::vector<std::shared_ptr<Entry>> list_;
    int next_ = 1;
    int depth_ = 0;
};

}  // namespace vantor::engine
