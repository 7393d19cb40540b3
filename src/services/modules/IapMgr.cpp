/*
 * Connects the scripts' purchase table to a platform store through a replaceable back end. Script
 * calls enter IapMgr and go on to its controller; store callbacks enter VantorIap, which hands
 * them to IapMgr and so to functions of the script table. InitData has to come first, and product
 * details and purchases work only after the store has delivered its controller. A processed
 * purchase stays pending until the scripts call ConfirmPendingPurchase, which also sends the
 * revenue event.
 */
#include "services/modules/IapMgr.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "app/host/Lua.h"
#include "framework/log/Log.h"

namespace vantor::services {

using CoreFoundation::Log;
using engine::Variant;

namespace {

Variant TableVariant(const engine::LuaTablePtr& t) { return engine::VariantTraits<engine::LuaTablePtr>::To(t); }

// The table's function `name` with the table first; nothing without either.
void CallTable(const engine::LuaTablePtr& table, const char* name, std::vector<Variant> args) {
    if (!table || !table->IsAlive()) return;
    // Looked up by name on each call, so a function that the scripts define or replace later is
    // picked up.
    engine::LuaFunctionPtr f = table->GetLuaFunction(name);
    if (!f) return;
    // The table takes the place of self, which suits a Lua function declared with a colon. args is
    // a by-value copy, so the insertion does not reach the caller.
    args.insert(args.begin(), TableVariant(table));
    app::Lua::CallNoRet(f, args);
}

// The classic locale keeps the decimal separator a point whatever the global locale is, so 4.99 is
// sent as "4.99" and not "4,99".
std::string Decimal(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

}  // namespace

// ---- IapMgr ----

void IapMgr::InitData(const engine::LuaTablePtr& lt) {
    // Like the other forwards below, this does nothing while no controller is set.
    if (iapController_) iapController_->InitData(lt);
}
void IapMgr::GetProductInfo(const std::string& key, const engine::LuaTablePtr& info) {
    if (iapController_) iapController_->GetProductInfo(key, info);
}
void IapMgr::Buy(const std::string& key) {
    if (iapController_) iapController_->Buy(key);
}
void IapMgr::Buy(const std::string& key, const std::string& payload) {
    if (iapController_) iapController_->Buy(key, payload);
}
void IapMgr::ConfirmPendingPurchase(const std::string& key) {
    if (iapController_) iapController_->ConfirmPendingPurchase(key);
}

void IapMgr::OnPurchaseEvent(const std::string& p, int eventType, int quantity, const std::string& receipt,
                             const std::string& signature, const std::string& orderInfo) {
    CallTable(
        luaIapMgr_, "OnPurchaseEvent",
        {Variant(p), Variant(eventType), Variant(quantity), Variant(receipt), Variant(signature), Variant(orderInfo)});
}

// The script function is called InitComplete, which differs from this method's name; the string is
// what the script table must match.
void IapMgr::OnInitCompolete(bool isSuccess) { CallTable(luaIapMgr_, "InitComplete", {Variant(isSuccess)}); }

VANTOR_DEFINE_TYPE(IapMgr, "IapMgr")
void IapMgr::Bind(engine::ClassBuilder<IapMgr>& b) {
    // Buy is bound twice under one name, with and without a payload; the lambdas pick the C++
    // overload for each.
    b.Method("InitLuaData", [](IapMgr& m, engine::LuaTablePtr lt) { m.InitLuaData(std::move(lt)); })
        .Method("InitData", [](IapMgr& m, engine::LuaTablePtr lt) { m.InitData(lt); })
        .Method("GetProductInfo",
                [](IapMgr& m, const std::string& key, engine::LuaTablePtr info) { m.GetProductInfo(key, info); })
        .Method("Buy", [](IapMgr& m, const std::string& key) { m.Buy(key); })
        .Method("Buy", [](IapMgr& m, const std::string& key, const std::string& payload) { m.Buy(key, payload); })
        .Method("ConfirmPendingPurchase", [](IapMgr& m, const std::string& key) { m.ConfirmPendingPurchase(key); })
        .Method("OnPurchaseEvent",
                [](IapMgr& m, const std::string& p, int eventType, int quantity, const std::string& receipt,
                   const std::string& signature, const std::string& orderInfo) {
                    m.OnPurchaseEvent(p, eventType, quantity, receipt, signature, orderInfo);
                })
        .Method("OnInitCompolete", [](IapMgr& m, bool ok) { m.OnInitCompolete(ok); })
        .Property(
            "IapController", [](IapMgr& m) { return m.IapController(); },
            [](IapMgr& m, std::shared_ptr<IapInterface> c) { m.SetIapController(std::move(c)); });
}

// ---- IapInterface ----

VANTOR_DEFINE_SYSTEM_TYPE(IapInterface, "IapInterface", void)
void IapInterface::Bind(engine::ClassBuilder<IapInterface>&) {}

// ---- VantorIap ----

void VantorIap::InitData(const engine::LuaTablePtr& lt) {
    Log::Info("################Iap InitData 1");
    std::vector<std::string> products;
    // A null or dead table counts as empty, and the store is then initialised without products.
    size_t n = lt && lt->IsAlive() ? lt->Length() : 0;
    // Lua arrays start at 1, hence the inclusive upper bound.
    for (size_t i = 1; i <= n; ++i) {
        engine::LuaTablePtr entry = lt->TableAt(int64_t(i));
        Variant key = entry ? entry->RawGet("key") : Variant();
        // An entry without a string key is skipped and the rest still load. n counts it all the
        // same, so the last log line can show more than was registered.
        if (key.kind() != engine::VariantKind::String) continue;
        Log::Info("################product code " + key.AsString());
        products.push_back(key.AsString());
    }
    store_ = PlatformStores::StorePtr();
    // The old controller belongs to the store just replaced. It is cleared before Initialize, so
    // that a callback made from inside that call is not wiped out; until one arrives, purchases
    // and product queries do nothing.
    storeController_ = nullptr;
    // weak_from_this is empty unless a shared_ptr owns this object, and the store would then have
    // no listener to call.
    store_->Initialize(products, std::weak_ptr<StoreListener>(weak_from_this()));
    Log::Info("################Iap InitPurchasing " + std::to_string(n));
}

void VantorIap::OnInitialized(StoreController* controller) {
    Log::Info("################Iap InitPurchasing Success ");
    // Set before the report, so scripts can ask for product details from within InitComplete.
    storeController_ = controller;
    if (iapMgr_) iapMgr_->OnInitCompolete(true);
}

void VantorIap::OnInitializeFailed(StoreInitFailure reason) {
    Log::Info(std::string("Iap init faile: ") + StoreInitFailureName(reason));
    if (iapMgr_) iapMgr_->OnInitCompolete(false);
}

// Fills the caller's table in place. It stays untouched when the store is not ready or does not
// know the key.
void VantorIap::GetProductInfo(const std::string& key, const engine::LuaTablePtr& info) {
    if (!storeController_ || !info || !info->IsAlive()) return;
    const StoreProduct* p = storeController_->WithId(key);
    if (!p) return;
    info->RawSet("localTitle", Variant(p->localizedTitle));
    info->RawSet("localDesc", Variant(p->localizedDescription));
    info->RawSet("localPrice", Variant(p->localizedPriceString));
    info->RawSet("price", Variant(p->localizedPrice));
    info->RawSet("isValid", Variant(p->availableToPurchase));
}

void VantorIap::Buy(const std::string& key) { StartPurchase(key, nullptr); }
void VantorIap::Buy(const std::string& key, const std::string& payload) { StartPurchase(key, &payload); }

// A null payload means the overload without one; the store receives an empty string in that case.
void VantorIap::StartPurchase(const std::string& key, const std::string* payload) {
    if (!storeController_) return;
    // The developer payload identifies the order to the server: the key alone is logged.
    Log::Info("start Buy " + key);
    const StoreProduct* p = storeController_->WithId(key);
    if (!p || !p->availableToPurchase) {
        Log::Info("#############no available product");
        return;
    }
    Log::Info("#############start purchase");
    storeController_->InitiatePurchase(key, payload ? *payload : std::string());
}

std::pair<std::string, std::string> VantorIap::ReadReceipt(const std::string& receipt) {
    using nlohmann::json;
    // Returns an empty string for a missing field and also for one that is not a string, so a
    // wrong type does not throw.
    auto text = [](const json& o, const char* key) {
        auto it = o.find(key);
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // test below.
    json outer = json::parse(receipt, nullptr, false);
    if (!outer.is_object()) {
        Log::Warning("VantorIap: a purchase receipt is not a JSON object; reported without its data");
        return {};
    }
    std::string payload = text(outer, "Payload");
    if (payload.empty()) return {};
    // Payload is itself JSON text inside a string, hence the second parse. A payload of
    // {"json":"A","signature":"B"} returns the pair A and B.
    json inner = json::parse(payload, nullptr, false);
    if (!inner.is_object()) {
        Log::Warning("VantorIap: a purchase receipt's payload is not a JSON object; reported without its data");
        return {};
    }
    return {text(inner, "json"), text(inner, "signature")};
}

bool VantorIap::ProcessPurchase(const StoreProduct& product) {
    Log::Info("ProcessPurchase11");
    auto [json, signature] = ReadReceipt(product.receipt);
    // A purchase is reported as event type 1 with quantity 1. An unreadable receipt does not stop
    // the report; its two strings are just empty.
    if (iapMgr_) iapMgr_->OnPurchaseEvent(product.id, 1, 1, json, signature, "");
    return true;  // pending until the scripts confirm it once the server has granted it
}

void VantorIap::OnPurchaseFailed(const StoreProduct& product, StorePurchaseFailure reason) {
    // The failure reason's number takes the event type's place, and the receipt fields stay empty.
    if (iapMgr_) iapMgr_->OnPurchaseEvent(product.id, int(reason), 1, "", "", "");
}

void VantorIap::ConfirmPendingPurchase(const std::string& key) {
    if (!storeController_) return;
    const StoreProduct* p = storeController_->WithId(key);
    if (!p) return;
    Log::Info("Confirming purchase of " + key);
    // Copied first, so that nothing reads the store's product record after the confirmation.
    double price = p->localizedPrice;
    storeController_->ConfirmPendingPurchase(key);
    PlatformStores::Attribution().SendEvent("af_purchase", {{"af_revenue", Decimal(price)}});
}

VANTOR_DEFINE_SYSTEM_TYPE(VantorIap, "VantorIap", IapInterface)
void VantorIap::Bind(engine::ClassBuilder<VantorIap>&) {}

}  // namespace vantor::services
