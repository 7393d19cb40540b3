#pragma once
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

#include "assets/AssetHandle.h"
#include "engine/runtime/Routine.h"

namespace vantor::assets {

// Collects the assets one owner needs and loads them as one batch: requests are de-duplicated by
// asset id and answered at once with a proxy handle; Begin hands them to AssetManager::LoadAsync
// under a per-batch cap, and the batch handle completes once every entry has finished. Main
// thread only.
class AssetBatcher {
public:
    // One requested asset: follows the load handle once its load has started.
    class AssetProxyHandle : public AssetHandle {
    public:
        using AssetHandle::AssetHandle;
        float Progress() const override { return proxy_ ? proxy_->Progress() : 0.0f; }
        // A proxy cancelled before its load started reads as completed (nothing will come).
        bool IsCompleted() const override { return proxy_ ? proxy_->IsCompleted() : completedFlag(); }
        const std::string& Name() const override { return proxy_ ? proxy_->Name() : name; }
        const engine::TypeInfo* Type() const override { return proxy_ ? proxy_->Type() : type; }
        engine::Object* Asset() const override { return proxy_ ? proxy_->Asset() : asset.get(); }
        void SetProxy(const AssetHandle::Ptr& proxy);

    private:
        AssetHandle::Ptr proxy_;
    };

    class BatchHandle : public CoreFoundation::YieldHandle {
    public:
        explicit BatchHandle(AssetBatcher* batcher) : batcher_(batcher) {}
        float Progress() const override;
        void Interrupt(bool fireCompletion) override;

    private:
        friend class AssetBatcher;
        AssetBatcher* batcher_;
    };

    AssetBatcher() : concurrentCount_(std::numeric_limits<int32_t>::max()) {}
    explicit AssetBatcher(int32_t concurrentCount) : concurrentCount_(concurrentCount < 1 ? 1 : concurrentCount) {}
    ~AssetBatcher();
    AssetBatcher(const AssetBatcher&) = delete;
    AssetBatcher& operator=(const AssetBatcher&) = delete;

    // A repeated request answers the same proxy (its type is not used again).
    AssetHandle::Ptr Request(const std::string& name, const engine::TypeInfo* type = nullptr);
    template <class T>
    AssetHandle::Ptr Request(const std::string& name) {
        return Request(name, &T::StaticType());
    }
    // The batch under way, or a new one whose first hand-over runs inside the call.
    CoreFoundation::YieldHandle::Ptr Begin();
    // Interrupts the entry (and the load it follows) without its listeners.
    bool Cancel(const std::string& name);
    void Reset();

    bool IsCompleted() const { return !batchHandle_ || batchHandle_->IsCompleted(); }
    int32_t GetLoadingCount() const { return int32_t(handleMap_.size() - standbyList_.size()); }
    // Finished entries count in full, entries in flight by their progress, waiting ones 0. A batch
    // with no entries is 1.
    float GetProgress() const;
    int32_t totalCount() const { return totalCount_; }

private:
    engine::Routine BatchRoutine();
    void OnAssetLoaded(int32_t id);
    void OnInterrupted(bool fireCompletion);

    int32_t concurrentCount_;
    int32_t totalCount_ = 0;
    std::unordered_map<int32_t, std::shared_ptr<AssetProxyHandle>> handleMap_;
    std::deque<int32_t> standbyList_;
    std::shared_ptr<BatchHandle> batchHandle_;
    engine::RoutineHandle routine_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vantor::assets
