#include "framework/handles/CloneHandle.h"

#include <algorithm>

#include "engine/runtime/Routine.h"
#include "engine/scene/Instantiate.h"
#include "framework/boot/App.h"
#include "framework/boot/Launcher.h"

namespace vantor::CoreFoundation {

using namespace vantor::engine;

namespace {
// The clone pacing: `concurrent` copies per step, one step per frame, then completion one frame
// after the last batch. Stops early when the handle is interrupted (completed from outside).
Routine CloneSteps(std::shared_ptr<CloneHandle> handle, ObjectRef original, int count, int concurrent,
                   CloneHandle::CloneCallback callback, VariantList userDatas) {
    handle->Instances.assign(size_t(count), ObjectRef());
    int remain = count;
    for (;;) {
        if (handle->IsCompleted()) co_return;
        if (remain <= 0) {
            handle->Complete();
            co_return;
        }
        const int n = std::min(remain, concurrent);
        for (int i = 0; i < n; ++i) {
            Object* src = original.get();
            Object* copy = src ? Instantiate(src) : nullptr;
            handle->Instances[size_t(count - remain + i)] = copy;
            if (callback) callback(copy, userDatas);
        }
        remain -= n;
        handle->SetProgress(float(count - remain) / float(count));
        co_await Next();
    }
}

Routine CloneAfterLoad(std::shared_ptr<CloneHandle> handle, std::shared_ptr<YieldHandle> load,
                       std::function<Object*()> loadedAsset, int count, int concurrent,
                       CloneHandle::CloneCallback callback, VariantList userDatas) {
    while (!load->IsCompleted()) {
        if (handle->IsCompleted()) co_return;
        co_await Next();
    }
    if (handle->IsCompleted()) co_return;  // interrupted meanwhile
    Object* asset = loadedAsset ? loadedAsset() : nullptr;
    if (!asset) {
        if (!handle->IsCompleted()) handle->Complete();
        co_return;
    }
    co_await CloneSteps(handle, ObjectRef(asset), count, concurrent, std::move(callback), std::move(userDatas));
}

// On the application's routine host when there is one (so interrupting the handle stops the
// routine), else on the process scheduler; the routines also end once the handle is completed.
void StartFor(const std::shared_ptr<CloneHandle>& handle, Routine r) {
    if (Launcher::Instance()) {
        if (RoutineHandle h = App::StartCoroutine(std::move(r)); h && !handle->IsCompleted()) handle->Depend(h);
        return;
    }
    RoutineScheduler::Main().Start(std::move(r), nullptr);
}
}  // namespace

std::shared_ptr<CloneHandle> CloneHandle::CloneAsync(const Object* original, int count, int concurrent,
                                                     CloneCallback callback, VariantList userDatas) {
    auto handle = std::make_shared<CloneHandle>();
    if (!original || !ObjectRef(original) || count < 1) {
        handle->Complete();
        return handle;
    }
    if (concurrent < 1) concurrent = 1;  // at least one copy per frame, or the routine never ends
    StartFor(handle,
             CloneSteps(handle, ObjectRef(original), count, concurrent, std::move(callback), std::move(userDatas)));
    return handle;
}

std::shared_ptr<CloneHandle> CloneHandle::CloneAsync(std::shared_ptr<YieldHandle> load,
                                                     std::function<Object*()> loadedAsset, int count, int concurrent,
                                                     CloneCallback callback, VariantList userDatas) {
    auto handle = std::make_shared<CloneHandle>();
    if (!load || count <= 0) {
        handle->Complete();
        return handle;
    }
    if (concurrent < 1) concurrent = 1;
    StartFor(handle, CloneAfterLoad(handle, load, std::move(loadedAsset), count, concurrent, std::move(callback),
                                    std::move(userDatas)));
    if (!handle->IsCompleted()) handle->Depend(load);
    return handle;
}

}  // namespace vantor::CoreFoundation
