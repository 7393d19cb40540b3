#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/sdk/PlatformStores.h"

namespace vantor::services {

// Stand-ins for the platform store, install attribution and social login, which cannot run here.
// Tests drive them; a run switches them on with the application arguments "DevStore",
// "DevAttribution" and "DevSocialLogin" set to true (DevPlatformStores::InstallIfAsked).

// A store whose products are the ones it is started with (title and description the id, price
// 1, "1.00"); it becomes ready or fails when told (at once when `autoReady`), and purchases
// complete or fail when told. A completed purchase the listener keeps pending stays open until
// confirmed; a second purchase of it meanwhile fails with ExistingPurchasePending.
class DevStore final : public StoreSDK, public StoreController {
public:
    struct Purchase {
        std::string id, payload;
    };

    bool autoReady = false;

    void Initialize(const std::vector<std::string>& consumables, std::weak_ptr<StoreListener> listener) override;
    const StoreProduct* WithId(const std::string& id) const override;
    void InitiatePurchase(const std::string& id, const std::string& payload) override;
    void ConfirmPendingPurchase(const std::string& id) override;

    // The test's side.
    void Ready();
    void FailInit(StoreInitFailure reason);
    // Completes the oldest purchase under way of `id` with this receipt (a store's JSON).
    bool Complete(const std::string& id, const std::string& receipt);
    bool Fail(const std::string& id, StorePurchaseFailure reason);
    StoreProduct* Product(const std::string& id);

    const std::vector<std::string>& started() const { return started_; }
    const std::vector<Purchase>& underWay() const { return underWay_; }
    bool IsPending(const std::string& id) const { return pending_.count(id) != 0; }
    const std::vector<std::string>& confirmed() const { return confirmed_; }

    // The receipt shape the platform store hands over: {"Payload": "{\"json\":..,\"signature\":..}"}.
    static std::string Receipt(const std::string& json, const std::string& signature);

private:
    std::weak_ptr<StoreListener> listener_;
    std::vector<std::string> started_;
    std::map<std::string, StoreProduct> products_;
    std::vector<Purchase> underWay_;
    std::map<std::string, int> pending_;
    std::vector<std::string> confirmed_;
};

// Records what it is told.
class DevAttribution final : public AttributionSDK {
public:
    struct Event {
        std::string name;
        std::map<std::string, std::string> values;
    };
    std::string devKey, appId, startedWith;
    bool started = false;
    std::vector<Event> events;

    void SetDevKey(const std::string& key) override { devKey = key; }
    void SetAppId(const std::string& id) override { appId = id; }
    void Start(const std::string& key) override;
    void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) override;
};

// Answers each login with the next scripted result (logged in with the user id and token,
// cancelled, or an error), at once; without one, an error.
class DevSocialLogin final : public SocialSDK {
public:
    std::vector<SocialLoginResult> results;
    bool initOk = true;
    std::vector<std::vector<std::string>> permissionsAsked;
    int activations = 0;

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void(bool)> done) override;
    void ActivateApp() override { ++activations; }
    void LogIn(const std::vector<std::string>& readPermissions,
               std::function<void(const SocialLoginResult&)> done) override;
    void LogOut() override;
    bool IsLoggedIn() const override { return loggedIn_; }
    std::string UserId() const override { return loggedIn_ ? userId_ : std::string(); }
    std::string Token() const override { return loggedIn_ ? token_ : std::string(); }

    static SocialLoginResult LoggedIn(std::string userId, std::string token);
    static SocialLoginResult Cancelled();
    static SocialLoginResult Error(std::string text);

private:
    bool initialized_ = false, loggedIn_ = false;
    std::string userId_, token_;
};

struct DevPlatformStores {
    // Installs each stand-in whose application argument is true (the store ready at once);
    // answers whether any was.
    static bool InstallIfAsked();
};

}  // namespace vantor::services
