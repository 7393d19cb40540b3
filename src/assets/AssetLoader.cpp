#include "assets/AssetLoader.h"

#include <algorithm>
#include <exception>

#include "assets/AssetManager.h"
#include "engine/assets/Resources.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/SceneManager.h"
#include "framework/boot/App.h"
#include "framework/handles/AsyncOperationHandle.h"
#include "framework/helpers/CoreUtility.h"
#include "framework/boot/Launcher.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"

namespace vantor::assets {

using CoreFoundation::Log;
using CoreFoundation::ProfileScope;
using engine::Next;
using engine::Routine;

namespace {

bool Live(const engine::ObjectRef& r) { return r.get() != nullptr; }

struct AssetLoaderState {
    AssetLoader::RoutineHost routineHost;
    // The exclusive count, shared with its holds: one that outlives its runtime gives back to
    // that runtime's count, never to a later one's.
    std::shared_ptr<int> asyncCount = std::make_shared<int>(0);
};

engine::StateSlot<AssetLoaderState> assetLoaderState;

AssetLoaderState& LoaderS() { return assetLoaderState.Get("AssetLoader"); }

// Steps `inner` to its end from inside the calling routine, passing on what it waits for; stops
// early once the loader is gone or `handle` has completed (interrupted from outside). An
// exception ends it and is logged.
Routine StepThrough(Routine inner, std::shared_ptr<bool> alive, std::shared_ptr<CoreFoundation::YieldHandle> handle,
                    const char* what) {
    if (!inner) co_return;
    for (;;) {
        bool more = false;
        try {
            more = inner.MoveNext();
        } catch (const std::exception& e) {
            Log::ErrorFormat("{0} failed: {1}", what, e.what());
            co_return;
        }
        if (!more || !*alive || handle->IsCompleted()) co_return;
        co_yield inner.Current();
        if (!*alive || handle->IsCompleted()) co_return;
    }
}

}  // namespace

AssetLoader::~AssetLoader() {
    *alive_ = false;
    for (auto& [id, p] : handleDict_)
        if (p.routine) StopCoroutine(p.routine);
}

VANTOR_STATE(kAssetLoaderState, "AssetLoader", assetLoaderState);

AssetLoader::RoutineHost& AssetLoader::routineHost() { return LoaderS().routineHost; }

int AssetLoader::currentAsyncCount() { return *LoaderS().asyncCount; }

engine::RoutineHandle AssetLoader::StartCoroutine(Routine routine) {
    if (!routine) return {};
    if (auto& h = routineHost()) return h(std::move(routine));
    // The application's host when it runs; tools and tests without a launcher use the main
    // scheduler with the same rule for yielded values.
    if (CoreFoundation::Launcher::Instance()) return CoreFoundation::App::StartCoroutine(std::move(routine));
    return engine::RoutineScheduler::Main().Start(std::move(routine), nullptr, &CoreFoundation::App::OnRoutineValue);
}

void AssetLoader::StopCoroutine(engine::RoutineHandle handle) {
    if (handle) engine::RoutineScheduler::Main().Stop(handle);
}

Routine AssetLoader::Prepare() { co_await Next(); }
Routine AssetLoader::Initialize() { co_await Next(); }

engine::Object* AssetLoader::GetCacheAsset(int32_t id) const {
    auto it = assetDict_.find(id);
    return it == assetDict_.end() ? nullptr : it->second.get();
}

engine::Object* AssetLoader::Load(const std::string& name, const engine::TypeInfo* type) {
    int32_t id = AssetManager::AssetId(name);
    if (auto it = assetDict_.find(id); it != assetDict_.end())
        if (engine::Object* o = it->second.get()) return o;
    engine::Object* asset = LoadImpl(name, type);
    if (asset) {
        assetDict_[id] = engine::ObjectRef(asset);
        return asset;
    }
    Log::Error("Load asset failed: " + name);
    return nullptr;
}

AssetHandle::Ptr AssetLoader::LoadAsync(const std::string& name, const engine::TypeInfo* type) {
    int32_t id = AssetManager::AssetId(name);
    auto handle = std::make_shared<AssetHandle>(name, type);
    if (auto it = assetDict_.find(id); it != assetDict_.end()) {
        if (Live(it->second)) {
            waitForCompleteList_.emplace_back(handle, it->second);
            return handle;
        }
        // A destroyed asset is as good as gone: load it afresh and replace the entry.
        assetDict_.erase(it);
    }
    // A primary handle interrupted from outside will never complete: its load passes to the
    // requests that joined it (if any), which this one then joins.
    if (auto it = handleDict_.find(id); it != handleDict_.end() && it->second.primary->IsCompleted()) Drop(id);
    if (auto it = handleDict_.find(id); it != handleDict_.end()) {
        Pending& p = it->second;
        p.primary->Listen(std::static_pointer_cast<YieldHandle>(handle));
        p.joined.push_back(handle);
        return handle;
    }
    Pending& p = handleDict_[id];
    p.primary = handle;
    if (int32_t(loadingList_.size()) < AssetManager::LoadConcurrency()) {
        loadingList_.push_back(id);
        StartLoad(id, p);
    } else {
        standbyList_.push_back(id);
    }
    return handle;
}

void AssetLoader::StartLoad(int32_t id, Pending& p) {
    p.loading = true;
    AssetHandle::Ptr h = p.primary;
    engine::RoutineHandle routine = StartCoroutine(RequestLoadAsync(h));
    // The first step may have changed the tables (other requests, a dropped request): look again.
    auto it = handleDict_.find(id);
    if (it == handleDict_.end() || it->second.primary != h || h->IsCompleted()) return;
    it->second.routine = routine;
    h->Listen(CoreFoundation::Delegate<void(YieldHandle*)>::Member(this, &AssetLoader::OnAssetLoadedThunk));
}

void AssetLoader::OnAssetLoadedThunk(YieldHandle* handle) { OnAssetLoaded(static_cast<AssetHandle*>(handle)); }

Routine AssetLoader::RequestLoadAsync(AssetHandle::Ptr handle) {
    std::shared_ptr<bool> alive = alive_;
    while (currentAsyncCount() != 0) {
        co_await Next();
        if (!*alive) co_return;
    }
    if (handle->IsCompleted()) {
        Drop(AssetManager::AssetId(handle->Name()));
        co_return;
    }
    // Named locals: temporaries inside a co_await expression are not safe with every compiler.
    Routine step = StepThrough(LoadAsyncImpl(handle), alive, handle, "Load asset routine");
    co_await std::move(step);
    if (!*alive) co_return;
    if (!handle->IsCompleted()) {
        // The implementation ended without completing (or threw): finish with no asset so the
        // slot is freed and waiters go on.
        handle->Complete();
        co_return;
    }
    // Interrupted from outside without its listeners: free the slot here.
    int32_t id = AssetManager::AssetId(handle->Name());
    if (auto it = handleDict_.find(id); it != handleDict_.end() && it->second.primary == handle) Drop(id);
}

void AssetLoader::RemoveLoading(int32_t id) {
    auto it = std::find(loadingList_.begin(), loadingList_.end(), id);
    if (it != loadingList_.end()) loadingList_.erase(it);
}

void AssetLoader::InterruptJoined(std::vector<AssetHandle::Ptr>& joined, bool fireCompletion) {
    auto list = std::move(joined);
    joined.clear();
    for (auto& h : list)
        if (!h->IsCompleted()) h->Interrupt(fireCompletion);
}

void AssetLoader::Drop(int32_t id) {
    auto it = handleDict_.find(id);
    if (it == handleDict_.end()) return;
    Pending p = std::move(it->second);
    handleDict_.erase(it);
    if (p.loading) RemoveLoading(id);
    else if (auto s = std::find(standbyList_.begin(), standbyList_.end(), id); s != standbyList_.end())
        standbyList_.erase(s);
    HandOver(id, std::move(p.joined));
}

void AssetLoader::HandOver(int32_t id, std::vector<AssetHandle::Ptr> joined) {
    AssetHandle::Ptr next;
    std::vector<AssetHandle::Ptr> rest;
    for (AssetHandle::Ptr& h : joined) {
        if (h->IsCompleted()) continue;
        if (!next) {
            next = std::move(h);
            continue;
        }
        next->Listen(std::static_pointer_cast<YieldHandle>(h));
        rest.push_back(std::move(h));
    }
    if (!next) return;
    Pending& p = handleDict_[id];
    p.primary = std::move(next);
    p.joined = std::move(rest);
    standbyList_.push_front(id);  // first in line: it was asked for before anything waiting
}

void AssetLoader::OnAssetLoaded(AssetHandle* handle) {
    int32_t id = AssetManager::AssetId(handle->Name());
    auto it = handleDict_.find(id);
    if (it == handleDict_.end() || it->second.primary.get() != handle) return;
    // Listeners run before the completed flag is set when the handle is being interrupted.
    bool interrupted = !handle->IsCompleted();
    Pending p = std::move(it->second);
    handleDict_.erase(it);
    RemoveLoading(id);
    if (interrupted) {
        InterruptJoined(p.joined, true);
        return;
    }
    engine::Object* asset = handle->Asset();
    if (!asset) return;  // failures are not cached; the implementation logged them
    auto [slot, inserted] = assetDict_.try_emplace(id, engine::ObjectRef(asset));
    if (inserted) return;
    if (!Live(slot->second)) {
        slot->second = engine::ObjectRef(asset);  // the old entry's object was destroyed
        return;
    }
    Log::ErrorFormat("The asset already exists in the loaded cache list: {0}", handle->Name());
}

void AssetLoader::Update() {
    ProfileScope sample("AssetLoader.Update");
    if (++checkInvalidAssetCount_ > 100) {
        checkInvalidAssetCount_ = 0;
        ProfileScope purge("Check invalid asset and remove it");
        invalidAssetList_.clear();
        for (auto& [id, ref] : assetDict_)
            if (!Live(ref)) invalidAssetList_.push_back(id);
        for (int32_t id : invalidAssetList_) assetDict_.erase(id);
    }
    {
        ProfileScope complete("Invoke wait complete list");
        // Listeners may ask for more cached assets; those complete in the same pass.
        while (!waitForCompleteList_.empty()) {
            completing_.swap(waitForCompleteList_);
            for (auto& [h, asset] : completing_)
                if (!h->IsCompleted()) h->Complete({engine::Variant(asset)});
            completing_.clear();
        }
    }
    {
        ProfileScope dispatch("Load asset dispatch");
        while (!standbyList_.empty() && int32_t(loadingList_.size()) < AssetManager::LoadConcurrency()) {
            int32_t id = standbyList_.front();
            standbyList_.pop_front();
            auto it = handleDict_.find(id);
            if (it == handleDict_.end()) continue;
            if (it->second.primary->IsCompleted()) {  // interrupted while it waited
                Pending p = std::move(it->second);
                handleDict_.erase(it);
                HandOver(id, std::move(p.joined));
                continue;
            }
            loadingList_.push_back(id);
            StartLoad(id, it->second);
        }
    }
}

bool AssetLoader::Unload(const std::string& name) {
    UnloadImpl(name);
    int32_t id = AssetManager::AssetId(name);
    if (assetDict_.erase(id)) return true;
    auto it = handleDict_.find(id);
    if (it == handleDict_.end()) return false;
    Pending p = std::move(it->second);
    handleDict_.erase(it);
    if (!p.loading) {
        if (auto s = std::find(standbyList_.begin(), standbyList_.end(), id); s != standbyList_.end())
            standbyList_.erase(s);
        // Waiters on a dropped request go on, with no asset.
        if (!p.primary->IsCompleted()) p.primary->Interrupt(true);
        InterruptJoined(p.joined, true);
        return true;
    }
    RemoveLoading(id);
    StopCoroutine(p.routine);
    if (!p.primary->IsCompleted()) p.primary->Interrupt(true);
    InterruptJoined(p.joined, true);
    return true;
}

void AssetLoader::Shutdown() {
    std::vector<int32_t> loading = std::move(loadingList_);
    loadingList_.clear();
    for (int32_t id : loading) {
        auto it = handleDict_.find(id);
        if (it == handleDict_.end()) continue;
        Pending p = std::move(it->second);
        handleDict_.erase(it);
        StopCoroutine(p.routine);
        if (!p.primary->IsCompleted()) p.primary->Interrupt(false);
        InterruptJoined(p.joined, false);
    }
    for (auto& [id, p] : handleDict_) {
        if (!p.primary->IsCompleted()) p.primary->Interrupt(false);
        InterruptJoined(p.joined, false);
    }
    standbyList_.clear();
    handleDict_.clear();
}

AssetLoader::ExclusiveHold AssetLoader::HoldExclusive(YieldHandle& handle) {
    std::shared_ptr<int> count = LoaderS().asyncCount;
    ++*count;
    auto held = std::make_shared<bool>(true);
    handle.Listen(CoreFoundation::Delegate<void(YieldHandle*)>([held, count](YieldHandle*) {
        if (*held) --*count;
        *held = false;
    }));
    return ExclusiveHold{held, std::move(count)};  // a prvalue: never copied, released once
}

AssetLoader::ExclusiveHold::~ExclusiveHold() {
    if (*held) --*count;
    *held = false;
}

AssetSceneHandle::Ptr AssetLoader::LoadSceneAsync(const std::string& name) {
    auto handle = std::make_shared<AssetSceneHandle>(name);
    StartCoroutine(RequestSceneAsync(handle, true));
    return handle;
}

AssetSceneHandle::Ptr AssetLoader::UnloadSceneAsync(const std::string& name) {
    auto handle = std::make_shared<AssetSceneHandle>(name);
    StartCoroutine(RequestSceneAsync(handle, false));
    return handle;
}

Routine AssetLoader::RequestSceneAsync(AssetSceneHandle::Ptr handle, bool load) {
    std::shared_ptr<bool> alive = alive_;
    ExclusiveHold hold = HoldExclusive(*handle);
    Routine inner = load ? LoadSceneAsyncImpl(handle) : UnloadSceneAsyncImpl(handle);
    Routine step = StepThrough(std::move(inner), alive, handle, "Scene routine");
    co_await std::move(step);
    if (!handle->IsCompleted()) handle->Complete();  // releases the exclusive count
}

AssetLoader::YieldHandle::Ptr AssetLoader::Refresh(bool deepMode) {
    auto handle = std::make_shared<CoreFoundation::DefaultHandle>();
    StartCoroutine(RequestRefreshAsync(handle, deepMode));
    return handle;
}

Routine AssetLoader::RequestRefreshAsync(YieldHandle::Ptr handle, bool deepMode) {
    std::shared_ptr<bool> alive = alive_;
    while (!loadingList_.empty() || currentAsyncCount() != 0) {
        co_await Next();
        if (!*alive) co_return;
    }
    ExclusiveHold hold = HoldExclusive(*handle);
    Routine step = StepThrough(RefreshAsyncImpl(handle, deepMode), alive, handle, "Refresh routine");
    co_await std::move(step);
    if (!handle->IsCompleted()) handle->Complete();
}

Routine AssetLoader::UnloadEngineScene(std::string sceneName, YieldHandle::Ptr context) {
    std::shared_ptr<engine::AsyncOperation> op;
    if (engine::SceneManager::GetSceneByName(sceneName)) op = engine::SceneManager::UnloadSceneAsync(sceneName);
    if (!op) {
        co_await Next();
        co_return;
    }
    context->Depend(std::make_shared<CoreFoundation::AsyncOperationHandle>(op));
    co_await op;
}

Routine AssetLoader::RefreshAsyncImpl(YieldHandle::Ptr handle, bool deepMode) {
    std::shared_ptr<engine::AsyncOperation> op = engine::Resources::UnloadUnusedAssets();
    handle->Depend(std::make_shared<CoreFoundation::AsyncOperationHandle>(op));
    if (!op->isDone()) co_await op;
    CoreFoundation::CoreUtility::GCCollect(deepMode);
}

}  // namespace vantor::assets
