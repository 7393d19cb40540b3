#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantor::services {

// The shapes of the three platform services the client reaches directly (not over the SDK bus):
// the store, install attribution and the social login. None can run here; the client installs
// the ones the platform has (Install), and without one a named null answers and logs once.

// ---- store ----
enum class StoreInitFailure { PurchasingUnavailable, NoProductsAvailable, AppNotKnown };
const char* StoreInitFailureName(StoreInitFailure f);

// The store's failure codes, as the scripts receive them.
enum class StorePurchaseFailure {
    PurchasingUnavailable = 0,
    ExistingPurchasePending = 1,
    ProductUnavailable = 2,
    SignatureInvalid = 3,
    UserCancelled = 4,
    PaymentDeclined = 5,
    DuplicateTransaction = 6,
    Unknown = 7,
};

struct StoreProduct {
    std::string id;
    std::string localizedTitle, localizedDescription, localizedPriceString;
    double localizedPrice = 0;
    bool availableToPurchase = true;
    std::string receipt;  // JSON from the store; empty until purchased
};

class StoreController {
public:
    virtual ~StoreController() = default;
    // Null when the store knows no such product.
    virtual const StoreProduct* WithId(const std::string& id) const = 0;
    virtual void InitiatePurchase(const std::string& id, const std::string& payload) = 0;
    virtual void ConfirmPendingPurchase(const std::string& id) = 0;
};

// What the store tells its listener, on the main thread.
class StoreListener {
public:
    virtual ~StoreListener() = default;
    virtual void OnInitialized(StoreController* controller) = 0;
    virtual void OnInitializeFailed(StoreInitFailure reason) = 0;
    // True: the purchase stays pending until ConfirmPendingPurchase.
    virtual bool ProcessPurchase(const StoreProduct& product) = 0;
    virtual void OnPurchaseFailed(const StoreProduct& product, StorePurchaseFailure reason) = 0;
};

class StoreSDK {
public:
    virtual ~StoreSDK() = default;
    // Starts the store with these consumable products. The store holds the listener weakly: one
    // that is gone hears nothing.
    virtual void Initialize(const std::vector<std::string>& consumables, std::weak_ptr<StoreListener> listener) = 0;
};

// ---- attribution ----
class AttributionSDK {
public:
    virtual ~AttributionSDK() = default;
    virtual void SetDevKey(const std::string& key) = 0;
    virtual void SetAppId(const std::string& id) = 0;
    virtual void Start(const std::string& devKey) = 0;
    virtual void SendEvent(const std::string& name, const std::map<std::string, std::string>& values) = 0;
};

// ---- social login ----
struct SocialLoginResult {
    bool loggedIn = false;
    bool cancelled = false;
    std::string error;
    std::string userId, token;
};

class SocialSDK {
public:
    virtual ~SocialSDK() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Init(std::function<void(bool ok)> done) = 0;
    virtual void ActivateApp() = 0;
    virtual void LogIn(const std::vector<std::string>& readPermissions,
                       std::function<void(const SocialLoginResult&)> done) = 0;
    virtual void LogOut() = 0;
    virtual bool IsLoggedIn() const = 0;
    // The current access token's user id and text; empty without one.
    virtual std::string UserId() const = 0;
    virtual std::string Token() const = 0;
};

// The installed services of this runtime; a named null for each until one is installed.
struct PlatformStores {
    static void Install(std::shared_ptr<StoreSDK> store);
    static void Install(std::shared_ptr<AttributionSDK> attribution);
    static void Install(std::shared_ptr<SocialSDK> social);
    static StoreSDK& Store();
    static std::shared_ptr<StoreSDK> StorePtr();
    static AttributionSDK& Attribution();
    static SocialSDK& Social();
};

}  // namespace vantor::services
