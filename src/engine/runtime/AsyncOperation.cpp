#include "engine/runtime/AsyncOperation.h"

#include <algorithm>
#include <cmath>

namespace vantor::engine {

void AsyncOperation::AddCompleted(Completed cb) {
    if (!cb) return;
    {
        std::lock_guard lock(mu_);
        if (!isDone()) {
            completed_.push_back(std::move(cb));
            return;
        }
    }
    cb(*this);
}

void AsyncOperation::SetProgress(float p) {
    if (std::isnan(p)) return;
    p = std::clamp(p, 0.0f, 1.0f);
    float cur = progress_.load(std::memory_order_relaxed);
    while (p > cur && !progress_.compare_exchange_weak(cur, p, std::memory_order_acq_rel)) {}
}

void AsyncOperation::Complete() {
    std::vector<Completed> cbs;
    {
        std::lock_guard lock(mu_);
        if (isDone()) return;
        progress_.store(1.0f, std::memory_order_release);
        done_.store(true, std::memory_order_release);
        cbs = std::move(completed_);
        completed_.clear();
    }
    // Outside the lock: a callback may add another (it runs at once) or drop the last owner.
    auto keep = weak_from_this().lock();
    for (auto& cb : cbs) cb(*this);
}

VANTOR_DEFINE_SYSTEM_TYPE(AsyncOperation, "AsyncOperation", void)
void AsyncOperation::Bind(ClassBuilder<AsyncOperation>& b) {
    b.Property("isDone", &AsyncOperation::isDone)
        .Property("progress", &AsyncOperation::progress)
        .Field("priority", &AsyncOperation::priority, PropNone)
        .Field("allowSceneActivation", &AsyncOperation::allowSceneActivation, PropNone)
        .Method("AddCompleted", [](AsyncOperation& op, std::function<void(std::shared_ptr<AsyncOperation>)> f) {
            if (!f) return;
            op.AddCompleted([f](AsyncOperation& done) { f(done.weak_from_this().lock()); });
        });
}

}  // namespace vantor::engine
