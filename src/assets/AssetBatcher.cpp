/*
 * Loads a queue of assets with a limit on how many run at once and joins them under one batch
 * handle. Request puts an entry in handleMap_ and its id in standbyList_; Begin starts
 * BatchRoutine, which feeds waiting ids to the loader until nothing waits or loads. A finished
 * load drops its map entry, and GetProgress derives its value from the entries that remain.
 */
#include "assets/AssetBatcher.h"

#include <algorithm>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "framework/log/Log.h"

namespace vantor::assets {

using CoreFoundation::Delegate;
using CoreFoundation::Log;
using CoreFoundation::YieldHandle;
using engine::Next;
using engine::Routine;

void AssetBatcher::AssetProxyHandle::SetProxy(const AssetHandle::Ptr& proxy) {
    if (!CheckCompleted() || !proxy) return;
    Depend(proxy);
    proxy->Listen(std::static_pointer_cast<YieldHandle>(shared_from_this()));
    proxy_ = proxy;
}

float AssetBatcher::BatchHandle::Progress() const { return batcher_ ? batcher_->GetProgress() : 1.0f; }

void AssetBatcher::BatchHandle::Interrupt(bool fireCompletion) {
    if (!CheckCompleted()) return;
    if (batcher_) batcher_->OnInterrupted(fireCompletion);
    YieldHandle::Interrupt(fireCompletion);
}

AssetBatcher::~AssetBatcher() {
    *alive_ = false;
    Reset();
}

AssetHandle::Ptr AssetBatcher::Request(const std::string& name, const engine::TypeInfo* type) {
    int32_t id = AssetManager::AssetId(name);
    // A repeated name gets the handle of the first request, whatever type is passed, and does not
    // raise the total.
    if (auto it = handleMap_.find(id); it != handleMap_.end()) return it->second;
    ++totalCount_;
    auto proxy = std::make_shared<AssetProxyHandle>(name, type);
    handleMap_[id] = proxy;
    standbyList_.push_back(id);
    return proxy;
}

YieldHandle::Ptr AssetBatcher::Begin() {
    if (batchHandle_) return batchHandle_;
    batchHandle_ = std::make_shared<BatchHandle>(this);
    std::shared_ptr<BatchHandle> keep = batchHandle_;
    engine::RoutineHandle r = AssetLoader::StartCoroutine(BatchRoutine());
    // If the batch ended or was replaced during StartCoroutine, storing r would bring back a stale
    // routine.
    if (batchHandle_ == keep && !keep->IsCompleted()) routine_ = r;
    return keep;
}

Routine AssetBatcher::BatchRoutine() {
    // This shared flag outlives the batcher, so it must be read after each suspension before a
    // member is touched.
    std::shared_ptr<bool> alive = alive_;
    // An empty batch still waits once, which lets requests made right after Begin join it.
    if (standbyList_.empty()) {
        co_await Next();
        if (!*alive) co_return;
    }
    while (!standbyList_.empty() || GetLoadingCount() > 0) {
        while (!standbyList_.empty() && GetLoadingCount() < concurrentCount_) {
            int32_t id = standbyList_.front();
            standbyList_.pop_front();
            // The local pointer keeps the handle alive when its map entry is erased below or by
            // OnAssetLoaded.
            std::shared_ptr<AssetProxyHandle> proxy = handleMap_[id];
            AssetHandle::Ptr load = AssetManager::LoadAsync(proxy->Name(), proxy->Type());
            if (!load) {
                // Nothing can load it: the entry finishes with no asset instead of waiting for good.
                Log::Error("AssetBatcher: no asset loader is installed for " + proxy->Name());
                handleMap_.erase(id);
                proxy->Complete();
                continue;
            }
            load->Listen(Delegate<void(YieldHandle*)>([this, alive, id](YieldHandle*) {
                if (*alive) OnAssetLoaded(id);
            }));
            proxy->SetProxy(load);
        }
        co_await Next();
        if (!*alive) co_return;
    }
    totalCount_ = 0;
    handleMap_.clear();
    routine_ = {};
    // The batch state is cleared before Complete, so a listener that calls Request or Begin starts
    // a new batch.
    std::shared_ptr<BatchHandle> done = std::move(batchHandle_);
    batchHandle_.reset();
    if (done && !done->IsCompleted()) done->Complete();
}

void AssetBatcher::OnAssetLoaded(int32_t id) { handleMap_.erase(id); }

float AssetBatcher::GetProgress() const {
    if (!batchHandle_ || batchHandle_->IsCompleted() || totalCount_ <= 0) return 1.0f;
    float n = float(totalCount_);
    // With 4 requests, 1 finished, 1 half loaded and 2 waiting at zero, this gives 0.25 and the
    // loop adds 0.125, making 0.375.
    float p = (n - float(handleMap_.size())) / n;
    for (auto& [id, proxy] : handleMap_) p += proxy->Progress() / n;
    return p;
}

bool AssetBatcher::Cancel(const std::string& name) {
    int32_t id = AssetManager::AssetId(name);
    auto it = handleMap_.find(id);
    if (it == handleMap_.end()) return false;
    std::shared_ptr<AssetProxyHandle> proxy = std::move(it->second);
    handleMap_.erase(it);
    // A cancelled entry leaves the total as well, so it does not count as finished work.
    --totalCount_;
    if (auto s = std::find(standbyList_.begin(), standbyList_.end(), id); s != standbyList_.end())
        standbyList_.erase(s);
    if (!proxy->IsCompleted()) proxy->Interrupt(false);
    return true;
}

void AssetBatcher::Reset() {
    totalCount_ = 0;
    standbyList_.clear();
    // The map is emptied before the interrupts, so their listeners find no old entries.
    auto map = std::move(handleMap_);
    handleMap_.clear();
    for (auto& [id, proxy] : map)
        if (!proxy->IsCompleted()) proxy->Interrupt(false);
    if (std::shared_ptr<BatchHandle> b = std::move(batchHandle_)) {
        batchHandle_.reset();
        if (!b->IsCompleted()) b->Interrupt(false);
        // A caller may keep the handle longer than the batcher lives; without the pointer its
        // Progress reports 1.
        b->batcher_ = nullptr;
    }
    if (routine_) AssetLoader::StopCoroutine(routine_);
    routine_ = {};
}

void AssetBatcher::OnInterrupted(bool fireCompletion) {
    for (auto it = handleMap_.begin(); it != handleMap_.end();) {
        bool waiting = std::find(standbyList_.begin(), standbyList_.end(), it->first) != standbyList_.end();
        // Entries not yet started stay in both the map and the queue; only those already handed to
        // the loader are dropped.
        if (waiting) {
            ++it;
            continue;
        }
        std::shared_ptr<AssetProxyHandle> proxy = it->second;
        it = handleMap_.erase(it);
        if (!proxy->IsCompleted()) proxy->Interrupt(fireCompletion);
    }
    if (routine_) AssetLoader::StopCoroutine(routine_);
    routine_ = {};
}

}  // namespace vantor::assets
