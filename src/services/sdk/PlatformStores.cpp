/*
 * Keeps one store, one attribution and one social login object in a per-runtime state slot and
 * hands them out through static accessors. Each starts as a null object that warns on its first
 * logged call and, where a listener or callback is given, reports failure at once. Installing a
 * service replaces the current object, and installing null puts a fresh null object back, so the
 * accessors can dereference without a check.
 */
#include "services/sdk/PlatformStores.h"

#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"

namespace vantor::services {

using CoreFoundation::Log;

const char* StoreInitFailureName(StoreInitFailure f) {
    switch (f) {
        case StoreInitFailure::PurchasingUnavailable: return "PurchasingUnavailable";
        case StoreInitFailure::NoProductsAvailable: return "NoProductsAvailable";
        case StoreInitFailure::AppNotKnown: return "AppNotKnown";
    }
    // Reached only by a value outside the enumerators, such as a cast integer. The switch has no
    // default, so a compiler can warn when a new enumerator lacks a case.
    return "PurchasingUnavailable";
}

namespace {

// Logs once per runtime that the platform has no such service.
class Once {
public:
    explicit Once(const char* what) : what_(what) {}
    void Note(const char* call) {
        // The flag belongs to this object, so one null service logs just its first noted call:
        // after SetDevKey has logged, Start stays silent.
        if (logged_) return;
        logged_ = true;
        Log::Warning(std::string("[Services] ") + what_ + " is not available on this platform: " + call +
                     " does nothing");
    }

private:
    // Not copied: the text must outlive this object, as the string literals passed below do.
    const char* what_;
    bool logged_ = false;
};

class NullStore final : public StoreSDK {
public:
    void Initialize(const std::vector<std::string>&, std::weak_ptr<StoreListener> listener) override {
        once_.Note("Initialize");
        // The failure arrives inside Initialize itself, so a caller must be ready for it before
        // calling.
        if (auto l = listener.lock()) l->OnInitializeFailed(StoreInitFailure::PurchasingUnavailable);
    }

private:
    Once once_{"the store"};
};

class NullAttribution final : public AttributionSDK {
public:
    void SetDevKey(const std::string&) override { once_.Note("SetDevKey"); }
    void SetAppId(const std::string&) override { once_.Note("SetAppId"); }
    void Start(const std::string&) override { once_.Note("Start"); }
    void SendEvent(const std::string&, const std::map<std::string, std::string>&) override { once_.Note("SendEvent"); }

private:
    Once once_{"install attribution"};
};

class NullSocial final : public SocialSDK {
public:
    bool IsInitialized() const override { return false; }
    void Init(std::function<void(bool)> done) override {
        once_.Note("Init");
        if (done) done(false);
    }
    void ActivateApp() override {}
    void LogIn(const std::vector<std::string>&, std::function<void(const SocialLoginResult&)> done) override {
        once_.Note("LogIn");
        SocialLoginResult r;
        // loggedIn and cancelled stay false, so the error text is what sets this apart from a
        // user's cancel.
        r.error = "no social login on this platform";
        if (done) done(r);
    }
    void LogOut() override {}
    bool IsLoggedIn() const override { return false; }
    std::string UserId() const override { return {}; }
    std::string Token() const override { return {}; }

private:
    Once once_{"the social login"};
};

struct PlatformStoresState {
    std::shared_ptr<StoreSDK> store = std::make_shared<NullStore>();
    std::shared_ptr<AttributionSDK> attribution = std::make_shared<NullAttribution>();
    std::shared_ptr<SocialSDK> social = std::make_shared<NullSocial>();
};
engine::StateSlot<PlatformStoresState> platformStoresState;
PlatformStoresState& StoresS() { return platformStoresState.Get("PlatformStores"); }

}  // namespace

VANTOR_STATE(kPlatformStoresState, "PlatformStores", platformStoresState);

void PlatformStores::Install(std::shared_ptr<StoreSDK> store) {
    // Null never enters the slot; Store() relies on that.
    StoresS().store = store ? std::move(store) : std::make_shared<NullStore>();
}
void PlatformStores::Install(std::shared_ptr<AttributionSDK> attribution) {
    StoresS().attribution = attribution ? std::move(attribution) : std::make_shared<NullAttribution>();
}
void PlatformStores::Install(std::shared_ptr<SocialSDK> social) {
    StoresS().social = social ? std::move(social) : std::make_shared<NullSocial>();
}
// The reference is only borrowed: a later Install may destroy the object behind it. StorePtr
// shares ownership for callers that keep the store.
StoreSDK& PlatformStores::Store() { return *StoresS().store; }
std::shared_ptr<StoreSDK> PlatformStores::StorePtr() { return StoresS().store; }
AttributionSDK& PlatformStores::Attribution() { return *StoresS().attribution; }
SocialSDK& PlatformStores::Social() { return *StoresS().social; }

}  // namespace vantor::services
