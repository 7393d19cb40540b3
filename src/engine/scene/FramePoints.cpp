/*
 * Keeps an ordered callback list that stays valid while callbacks edit it. During a run, a removal
 * only zeroes the entry's token and an addition goes to a second vector; once the loop ends,
 * Compact erases the zeroed entries and appends the waiting ones. One such list, for the point
 * before animation, sits in a registered state slot and is reached through BeforeAnimation.
 */
#include "engine/scene/FramePoints.h"

#include <algorithm>
#include <exception>

#include "engine/core/RuntimeState.h"
#include "engine/scene/Lifecycle.h"

namespace vantor::engine {

int FrameCallbackList::Add(Callback cb) {
    const int token = nextToken_++;
    (running_ ? added_ : entries_).push_back(Entry{token, std::move(cb)});
    return token;
}

void FrameCallbackList::Remove(int token) {
    if (token == 0) return;
    for (auto* list : {&entries_, &added_})
        for (Entry& e : *list)
            if (e.token == token) {
                // Marked, not erased: the entry may be the callback now executing, and erasing it
                // would destroy that std::function mid-call.
                e.token = 0;
                removed_ = true;
                if (!running_) Compact();
                return;
            }
}

void FrameCallbackList::Run() {
    if (running_) return;  // a callback running the list again would call itself
    running_ = true;
    // Entries neither move nor reallocate during the run: additions wait in `added_`.
    for (Entry& e : entries_) {
        if (e.token == 0) continue;
        try {
            e.cb();
        } catch (const std::exception& ex) {
            Lifecycle::Report(nullptr, "frame callback", ex);
        }
    }
    running_ = false;
    Compact();
}

void FrameCallbackList::Compact() {
    if (removed_) {
        std::erase_if(entries_, [](const Entry& e) { return e.token == 0; });
        std::erase_if(added_, [](const Entry& e) { return e.token == 0; });
        removed_ = false;
    }
    if (!added_.empty()) {
        // Waiting entries go behind the survivors, so order follows the tokens: 1, 2, 3 with 2
        // removed and 4 added ends as 1, 3, 4.
        for (Entry& e : added_) entries_.push_back(std::move(e));
        added_.clear();
    }
}

size_t FrameCallbackList::size() const {
    size_t n = 0;
    for (const auto* list : {&entries_, &added_})
        n += size_t(std::count_if(list->begin(), list->end(), [](const Entry& e) { return e.token != 0; }));
    return n;
}

void FrameCallbackList::Clear() {
    // With the tokens zeroed, the rest of the current run skips these entries, and the Compact at
    // its end frees them.
    if (running_) {
        for (auto* list : {&entries_, &added_})
            for (Entry& e : *list) e.token = 0;
        removed_ = true;
        return;
    }
    entries_.clear();
    added_.clear();
    removed_ = false;
}

namespace {

struct FramePointsState {
    FrameCallbackList beforeAnimation;
    void Clear() { beforeAnimation.Clear(); }  // callbacks may hold script references
};

StateSlot<FramePointsState> framePoints;

}  // namespace

VANTOR_STATE(kFramePointsState, "FramePoints", framePoints);

FrameCallbackList& FramePoints::BeforeAnimation() { return framePoints.Get("FramePoints").beforeAnimation; }

}  // namespace vantor::engine
