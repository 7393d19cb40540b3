/*
 * Plays the platform's store, install attribution and social login in memory, and installs them
 * when application arguments ask. A store purchase moves from underWay_ to pending_ when completed
 * and to confirmed_ when closed, with the listener called along the way. The listener is held
 * weakly, so each step locks it first and does nothing if it is gone. Attribution records its
 * calls, and social login consumes a queue of prepared results. Callbacks run inside the call that
 * triggers them, so callers must expect to be re-entered.
 */
#include "services/sdk/DevPlatformStores.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "framework/boot/App.h"
#include "framework/log/Log.h"

namespace vantor::services {

using CoreFoundation::Log;

void DevStore::Initialize(const std::vector<std::string>& consumables, std::weak_ptr<StoreListener> listener) {
    listener_ = std::move(listener);
    started_ = consumables;
    for (const std::string& id : consumables) {
        // An id known from an earlier Initialize keeps its product, including changes made through
        // Product and its last receipt; only started_ is replaced.
        if (products_.count(id)) continue;
        StoreProduct p;
        p.id = p.localizedTitle = p.localizedDescription = id;
        p.localizedPrice = 1;
        p.localizedPriceString = "1.00";
        products_[id] = p;
    }
    Log::Info("DevStore: started with " + std::to_string(consumables.size()) + " products");
    // With autoReady the listener hears OnInitialized before Initialize returns.
    if (autoReady) Ready();
}

const StoreProduct* DevStore::WithId(const std::string& id) const {
    auto it = products_.find(id);
    return it == products_.end() ? nullptr : &it->second;
}

StoreProduct* DevStore::Product(const std::string& id) {
    auto it = products_.find(id);
    return it == products_.end() ? nullptr : &it->second;
}

void DevStore::Ready() {
    if (auto l = listener_.lock()) l->OnInitialized(this);
}

void DevStore::FailInit(StoreInitFailure reason) {
    if (auto l = listener_.lock()) l->OnInitializeFailed(reason);
}

void DevStore::InitiatePurchase(const std::string& id, const std::string& payload) {
    const StoreProduct* p = WithId(id);
    auto l = listener_.lock();
    // An unknown id or a vanished listener ends the purchase silently, with no failure reported.
    if (!p || !l) return;
    // Only completed but unconfirmed purchases count here. Two purchases of one id can be under
    // way together, which is why pending_ keeps a number per id.
    if (IsPending(id)) return l->OnPurchaseFailed(*p, StorePurchaseFailure::ExistingPurchasePending);
    underWay_.push_back({id, payload});
    Log::Info("DevStore: purchase of " + id + " under way");
}

bool DevStore::Complete(const std::string& id, const std::string& receipt) {
    auto it = std::find_if(underWay_.begin(), underWay_.end(), [&](const Purchase& u) { return u.id == id; });
    StoreProduct* p = Product(id);
    auto l = listener_.lock();
    // Checked before anything changes, so an answer of false leaves the purchase under way.
    if (it == underWay_.end() || !p || !l) return false;
    underWay_.erase(it);
    p->receipt = receipt;
    // Open while the listener handles it, so that it may confirm at once.
    ++pending_[id];
    // A true answer keeps the purchase open until the listener confirms it; false closes it here.
    // If the listener already confirmed the only open one, this second confirmation finds no entry
    // and does nothing.
    if (!l->ProcessPurchase(*p)) ConfirmPendingPurchase(id);
    return true;
}

bool DevStore::Fail(const std::string& id, StorePurchaseFailure reason) {
    auto it = std::find_if(underWay_.begin(), underWay_.end(), [&](const Purchase& u) { return u.id == id; });
    StoreProduct* p = Product(id);
    auto l = listener_.lock();
    if (it == underWay_.end() || !p || !l) return false;
    // A failed purchase leaves underWay_ without entering pending_, so the id can be bought again
    // at once.
    underWay_.erase(it);
    l->OnPurchaseFailed(*p, reason);
    return true;
}

void DevStore::ConfirmPendingPurchase(const std::string& id) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The entry goes only at zero, since IsPending tests for its presence: after two completions,
    // one confirmation leaves the id pending.
    if (--it->second == 0) pending_.erase(it);
    confirmed_.push_back(id);
    Log::Info("DevStore: purchase of " + id + " closed");
}

std::string DevStore::Receipt(const std::string& json, const std::string& signature) {
    // `inner` is turned into text before it is embedded, so a reader has to parse "Payload" a
    // second time to reach "json" and "signature".
    nlohmann::json inner = {{"json", json}, {"signature", signature}};
    nlohmann::json outer = {{"Store", "DevStore"}, {"TransactionID", "dev-1"}, {"Payload", inner.dump()}};
    return outer.dump();
}

void DevAttribution::Start(const std::string& key) {
    started = true;
    startedWith = key;
}

void DevAttribution::SendEvent(const std::string& name, const std::map<std::string, std::string>& values) {
    events.push_back({name, values});
    std::string text;
    for (auto& [k, v] : values) text += (text.empty() ? "" : ", ") + k + "=" + v;
    Log::Info("DevAttribution: " + name + " [" + text + "]");
}

void DevSocialLogin::Init(std::function<void(bool)> done) {
    // Set before `done` runs, so the callback already sees the outcome through IsInitialized.
    initialized_ = initOk;
    if (done) done(initOk);
}

void DevSocialLogin::LogIn(const std::vector<std::string>& readPermissions,
                           std::function<void(const SocialLoginResult&)> done) {
    permissionsAsked.push_back(readPermissions);
    SocialLoginResult r = Error("no scripted result");
    // Results are used up in order, one per login; an empty queue leaves the error above as the
    // answer.
    if (!results.empty()) {
        r = results.front();
        results.erase(results.begin());
    }
    // The result replaces the earlier login state, whatever it holds, before `done` is called.
    loggedIn_ = r.loggedIn;
    userId_ = r.userId;
    token_ = r.token;
    if (done) done(r);
}

void DevSocialLogin::LogOut() {
    loggedIn_ = false;
    userId_.clear();
    token_.clear();
}

SocialLoginResult DevSocialLogin::LoggedIn(std::string userId, std::string token) {
    SocialLoginResult r;
    r.loggedIn = true;
    r.userId = std::move(userId);
    r.token = std::move(token);
    return r;
}

SocialLoginResult DevSocialLogin::Cancelled() {
    SocialLoginResult r;
    r.loggedIn = true;  // the SDK answers, but the user turned it down
    r.cancelled = true;
    return r;
}

SocialLoginResult DevSocialLogin::Error(std::string text) {
    SocialLoginResult r;
    r.error = std::move(text);
    return r;
}

namespace {
// Case does not matter but the word does: "True" counts, "1" does not.
bool ArgTrue(const char* key) {
    std::string v = CoreFoundation::App::GetAppArg(key);
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return v == "true";
}
}  // namespace

bool DevPlatformStores::InstallIfAsked() {
    bool any = false;
    if (ArgTrue("DevStore")) {
        auto store = std::make_shared<DevStore>();
        store->autoReady = true;
        // The cast names the interface to install, as DevStore is both a StoreSDK and a
        // StoreController.
        PlatformStores::Install(std::static_pointer_cast<StoreSDK>(store));
        any = true;
    }
    if (ArgTrue("DevAttribution")) {
        PlatformStores::Install(std::static_pointer_cast<AttributionSDK>(std::make_shared<DevAttribution>()));
        any = true;
    }
    if (ArgTrue("DevSocialLogin")) {
        auto social = std::make_shared<DevSocialLogin>();
        // One login is prepared; a second one gets the "no scripted result" error unless more are
        // added.
        social->results.push_back(DevSocialLogin::LoggedIn("dev-user", "dev-token"));
        PlatformStores::Install(std::static_pointer_cast<SocialSDK>(social));
        any = true;
    }
    if (any) Log::Info("DevPlatformStores: standing in for the platform's store, attribution or social login");
    return any;
}

}  // namespace vantor::services
