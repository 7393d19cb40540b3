#pragma once
#include <memory>
#include <string>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "engine/script/LuaRef.h"
#include "services/sdk/PlatformStores.h"

namespace vantor::services {

// A store back end as the scripts' IapMgr drives it.
class IapInterface {
    VANTOR_SYSTEM_TYPE(IapInterface)
public:
    virtual ~IapInterface() = default;
    virtual void InitData(const engine::LuaTablePtr& lt) = 0;
    virtual void GetProductInfo(const std::string& key, const engine::LuaTablePtr& info) = 0;
    virtual void Buy(const std::string& key) = 0;
    virtual void Buy(const std::string& key, const std::string& payload) = 0;
    virtual void ConfirmPendingPurchase(const std::string& key) = 0;
    virtual const engine::TypeInfo& DynamicType() const { return StaticType(); }
};

// The component the scripts buy through: forwards to its back end and reports results to the
// script table set by InitLuaData. What a purchase grants is for the scripts and the server.
class IapMgr final : public engine::Behaviour {
    VANTOR_OBJECT(IapMgr, engine::Behaviour)
public:
    void InitLuaData(engine::LuaTablePtr lt) { luaIapMgr_ = std::move(lt); }
    void InitData(const engine::LuaTablePtr& lt);
    void GetProductInfo(const std::string& key, const engine::LuaTablePtr& info);
    void Buy(const std::string& key);
    void Buy(const std::string& key, const std::string& payload);
    void ConfirmPendingPurchase(const std::string& key);

    // Reports to the script table (dropped without a table or function).
    void OnPurchaseEvent(const std::string& p, int eventType, int quantity, const std::string& receipt,
                         const std::string& signature, const std::string& orderInfo);
    void OnInitCompolete(bool isSuccess);

    const std::shared_ptr<IapInterface>& IapController() const { return iapController_; }
    void SetIapController(std::shared_ptr<IapInterface> c) { iapController_ = std::move(c); }

private:
    std::shared_ptr<IapInterface> iapController_;
    engine::LuaTablePtr luaIapMgr_;
};

// The back end over the platform store: products from the scripts' InitData, purchases reported
// to its IapMgr and kept pending in the store until confirmed. Receipts and developer payloads are
// never logged. Made with make_shared: the store holds it weakly.
class VantorIap final : public IapInterface, public StoreListener, public std::enable_shared_from_this<VantorIap> {
    VANTOR_SYSTEM_TYPE(VantorIap)
public:
    explicit VantorIap(IapMgr* mgr) : iapMgr_(mgr) {}
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }

    void InitData(const engine::LuaTablePtr& lt) override;
    void GetProductInfo(const std::string& key, const engine::LuaTablePtr& info) override;
    void Buy(const std::string& key) override;
    void Buy(const std::string& key, const std::string& payload) override;
    void ConfirmPendingPurchase(const std::string& key) override;

    void OnInitialized(StoreController* controller) override;
    void OnInitializeFailed(StoreInitFailure reason) override;
    bool ProcessPurchase(const StoreProduct& product) override;
    void OnPurchaseFailed(const StoreProduct& product, StorePurchaseFailure reason) override;

    bool Ready() const { return storeController_ != nullptr; }

    // The receipt's "Payload" as (json, signature); both empty when absent or malformed.
    static std::pair<std::string, std::string> ReadReceipt(const std::string& receipt);

private:
    void StartPurchase(const std::string& key, const std::string* payload);
    engine::Ref<IapMgr> iapMgr_;
    std::shared_ptr<StoreSDK> store_;  // keeps the controller's store alive
    StoreController* storeController_ = nullptr;
};

}  // namespace vantor::services
