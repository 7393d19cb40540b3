// The store glue (IapMgr over VantorIap) against the dev store, the login registry with the
// social login module against scripted results, and the notification facade.
#include "ServicesFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "services/AppNotification.h"
#include "services/modules/IapMgr.h"
#include "services/modules/LoginManager.h"
#include "services/sdk/DevPlatformStores.h"

namespace servicestest {
namespace {

using services::DevStore;
using services::StorePurchaseFailure;

// Exercises purchases, logins and notifications against dev implementations that the tests steer
// by hand. StoreTest installs a dev store, puts an IapMgr component into Lua as "iap" and gives it
// a table whose callbacks append text to the global events; a test acts through Lua, plays the
// store's part with Ready, Complete or Fail, then drains the text with Events(). LoginTest does
// the same for logins with a queue of scripted results. The notification test needs no fixture and
// swaps the implementation and the clock directly.
class StoreTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // Has to come before the Lua calls below, which need a running script state.
        StartScriptHost();
        store = std::make_shared<DevStore>();
        services::PlatformStores::Install(std::static_pointer_cast<services::StoreSDK>(store));
        attribution = std::make_shared<services::DevAttribution>();
        services::PlatformStores::Install(std::static_pointer_cast<services::AttributionSDK>(attribution));
        go = engine::GameObject::Create("App");
        auto* mgr = go->AddComponent<services::IapMgr>();
        // The component holds the back end through a shared pointer, while the back end gets only
        // a plain pointer to the component it reports to.
        mgr->SetIapController(std::make_shared<services::VantorIap>(mgr));
        app::Lua::lua()->GetTable("_G")->RawSet("iap", engine::Variant(engine::ObjectRef(mgr)));
        // select('#', ...) counts nil arguments as well, so a nil would show up as "nil" instead
        // of cutting the line short. A purchase event has six fields: product, code, 1, json,
        // signature and an empty last one, hence the trailing "|". The assert checks that the
        // callback is called with the table as self.
        app::Lua::Execute(R"(
            events = {}
            local t = {}
            function t:OnPurchaseEvent(...)
                assert(self == t)
                local v = {...}
                for i = 1, select('#', ...) do v[i] = tostring(v[i]) end
                events[#events + 1] = table.concat(v, "|")
            end
            function t:InitComplete(ok) events[#events + 1] = "init|" .. tostring(ok) end
            iap:InitLuaData(t)
        )");
    }
    // The events since the last call, joined by ";".
    std::string Events() { return Eval("r = table.concat(events, ';') events = {}"); }

    // Belongs to the scene, not to the fixture. A test that destroys the object must not use this
    // pointer afterwards.
    engine::GameObject* go = nullptr;
    std::shared_ptr<DevStore> store;
    std::shared_ptr<services::DevAttribution> attribution;
};

TEST_F(StoreTest, ProductsPurchasesAndConfirmation) {
    app::Lua::Execute("iap:Buy('gem')");  // before the store is ready: nothing at all
    EXPECT_EQ(Logged("start Buy"), 0u);
    // Four entries go in but only three have a key: three products are logged and started, while
    // the InitPurchasing line says 4.
    app::Lua::Execute("iap:InitData({{key = 'gem'}, {key = 'coin'}, {key = 'vip'}, {name = 'no key'}})");
    EXPECT_EQ(store->started(), (std::vector<std::string>{"gem", "coin", "vip"}));
    EXPECT_EQ(Logged("################product code "), 3u);
    EXPECT_EQ(Logged("################Iap InitPurchasing 4"), 1u);
    // Starting the products reports nothing yet; the scripts hear of it only when the store
    // answers.
    EXPECT_EQ(Events(), "");
    store->Ready();
    EXPECT_EQ(Events(), "init|true");

    // Changed after the store became ready, so the query below has to read the product as it is
    // now, not as it was at start-up.
    store->Product("gem")->localizedPrice = 6.99;
    store->Product("gem")->localizedPriceString = "$6.99";
    EXPECT_EQ(
        Eval(
            "local i = {} iap:GetProductInfo('gem', i) "
            "r = table.concat({i.localTitle, i.localDesc, i.localPrice, tostring(i.price), tostring(i.isValid)}, ',')"),
        "gem,gem,$6.99,6.99,true");
    // For an unknown product the caller's table stays empty, without even an isValid field.
    EXPECT_EQ(Eval("local i = {} iap:GetProductInfo('nope', i) r = next(i) == nil"), "true");

    // A completed purchase is reported and stays open in the store until confirmed.
    app::Lua::Execute("iap:Buy('gem', 'order-secret')");
    EXPECT_EQ(Logged("start Buy gem"), 1u);
    // The payload must reach the store but never the log.
    EXPECT_EQ(Logged("order-secret"), 0u);
    ASSERT_EQ(store->underWay().size(), 1u);
    EXPECT_EQ(store->underWay()[0].payload, "order-secret");
    ASSERT_TRUE(store->Complete("gem", DevStore::Receipt(R"({"orderId":"A1"})", "c2ln")));
    EXPECT_EQ(Events(), R"(gem|1|1|{"orderId":"A1"}|c2ln|)");
    EXPECT_TRUE(store->IsPending("gem"));
    // The receipt's signature must not turn up in any captured log message either.
    for (auto& e : engine::Console::Captured()) EXPECT_EQ(e.message.find("c2ln"), std::string::npos) << e.message;
    app::Lua::Execute("iap:Buy('gem')");  // the store refuses while one is pending
    // The refusal is not silent: it comes as an event with empty json and signature.
    EXPECT_EQ(Events(), "gem|1|1|||");
    app::Lua::Execute("iap:ConfirmPendingPurchase('gem')");
    EXPECT_FALSE(store->IsPending("gem"));
    EXPECT_EQ(Logged("Confirming purchase of gem"), 1u);
    // Confirming is what reports the revenue, not completing. The amount is the product's
    // localizedPrice set above, 6.99, passed as text.
    ASSERT_EQ(attribution->events.size(), 1u);
    EXPECT_EQ(attribution->events[0].name, "af_purchase");
    EXPECT_EQ(attribution->events[0].values, (std::map<std::string, std::string>{{"af_revenue", "6.99"}}));
    app::Lua::Execute("iap:ConfirmPendingPurchase('nope')");
    // Confirming an unknown product adds no second revenue event.
    EXPECT_EQ(attribution->events.size(), 1u);

    // Receipts without data, or broken, are reported with empty json and signature.
    for (const char* receipt : {"{}", "not json", R"({"Payload": "{broken"})", R"({"Payload": 5})", "[1]"}) {
        app::Lua::Execute("iap:Buy('vip')");
        ASSERT_TRUE(store->Complete("vip", receipt)) << receipt;
        EXPECT_EQ(Events(), "vip|1|1|||") << receipt;
        // Needed in each round: with the purchase still pending, the store would refuse the next
        // Buy of the same product.
        app::Lua::Execute("iap:ConfirmPendingPurchase('vip')");
    }

    // Every failure code reaches the scripts as the event type.
    for (int code = 0; code <= 7; ++code) {
        // No confirmation is needed between the rounds, because a failed purchase does not stay
        // pending; the check after the loop relies on the same rule.
        app::Lua::Execute("iap:Buy('coin')");
        ASSERT_TRUE(store->Fail("coin", StorePurchaseFailure(code)));
        EXPECT_EQ(Events(), "coin|" + std::to_string(code) + "|1|||");
    }
    EXPECT_FALSE(store->IsPending("coin"));

    // Unknown or unavailable products are only logged.
    store->Product("vip")->availableToPurchase = false;
    // One product was never listed, the other was withdrawn after start-up. Both end in the same
    // log line and neither reaches the store.
    app::Lua::Execute("iap:Buy('nope') iap:Buy('vip')");
    EXPECT_EQ(Logged("#############no available product"), 2u);
    EXPECT_TRUE(store->underWay().empty());
    // Buy takes a product and an optional payload, so no argument or three raise a Lua error. The
    // gsub strips the "chunk:line: " prefix, leaving the bare message to compare.
    for (const char* call : {"iap:Buy()", "iap:Buy('a', 'b', 'c')"})
        EXPECT_EQ(Eval(std::string("r = select(2, pcall(function() ") + call + " end)):gsub('^.-:%d+: ', '')"),
                  "invalid arguments to method: IapMgr.Buy")
            << call;
}

TEST_F(StoreTest, StartUpFailureNamesTheReason) {
    app::Lua::Execute("iap:InitData({{key = 'gem'}})");
    store->FailInit(services::StoreInitFailure::NoProductsAvailable);
    EXPECT_EQ(Events(), "init|false");
    EXPECT_EQ(Logged("Iap init faile: NoProductsAvailable"), 1u);
    // After a failed start-up Buy does nothing, just as before the store is ready.
    app::Lua::Execute("iap:Buy('gem')");
    EXPECT_TRUE(store->underWay().empty());
}

TEST_F(StoreTest, AStoreOutlivingItsBackEndTellsNobody) {
    app::Lua::Execute("iap:InitData({{key = 'gem'}})");
    store->Ready();
    app::Lua::Execute("iap:Buy('gem')");
    // Also empties the list, so the last check sees only what arrives after the component is gone.
    EXPECT_EQ(Events(), "init|true");
    engine::DestroyImmediate(go);  // the component and its back end go; the store stays
    // False because no listener is left to take the purchase, although it was under way.
    EXPECT_FALSE(store->Complete("gem", DevStore::Receipt("{}", "s")));
    store->Ready();
    EXPECT_EQ(Events(), "");
}

// The social SDK is installed before the module is initialised, as Init already activates it, and
// the module is registered last. Tests then queue results in social->results.
class LoginTest : public ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        StartScriptHost();
        social = std::make_shared<services::DevSocialLogin>();
        services::PlatformStores::Install(std::static_pointer_cast<services::SocialSDK>(social));
        auto module = std::make_shared<services::VantorFaceBook>();
        module->Init();
        services::LoginManager::AddLoginModle(module);
    }
    // Gives "code|user or message|token". The text is read when the chunk ends, so the callback
    // must have run by then, and it must get strings, since Lua cannot concatenate nil.
    std::string Login(const std::string& name) {
        return Eval("LoginManagerProxy.LoginIn('" + name + "', function(c, u, t) r = c .. '|' .. u .. '|' .. t end)");
    }
    std::shared_ptr<services::DevSocialLogin> social;
};

// The codes seen here are 0 for success, 1 for a cancelled or failed login, 2 while a login is in
// use and 3 for an unknown name. Names are case-sensitive.
TEST_F(LoginTest, RegistryAndSocialModule) {
    EXPECT_EQ(Logged("Facebook Init Success"), 1u);
    EXPECT_EQ(social->activations, 1);
    EXPECT_EQ(Eval("r = tostring(LoginManagerProxy.IsHaveModle('Facebook')) .. "
                   "tostring(LoginManagerProxy.IsHaveModle('facebook'))"),
              "truefalse");
    EXPECT_EQ(Login("Nope"), "3||");  // nothing chosen: a later login may still go on

    // Used front to back, one for each login that reaches the module. The login refused with 2
    // takes none, so the cancellation is still next after LoginOut.
    social->results = {services::DevSocialLogin::LoggedIn("u1", "t1"), services::DevSocialLogin::Cancelled(),
                       services::DevSocialLogin::Error("network down")};
    EXPECT_EQ(Login("Facebook"), "0|u1|t1");
    EXPECT_EQ(social->permissionsAsked.back(), (std::vector<std::string>{"public_profile", "email"}));
    EXPECT_EQ(Eval("r = tostring(LoginManagerProxy.IsLoggedIn()) .. LoginManagerProxy.GetUserId() .. "
                   "LoginManagerProxy.GetCurrentToken()"),
              "trueu1t1");
    EXPECT_EQ(Login("Facebook"), "2||");  // in use until LoginOut
    // Still one request: the refusal came before the module was asked.
    EXPECT_EQ(social->permissionsAsked.size(), 1u);

    // A second module of the same name is ignored: the first stays the one logged in through.
    struct Other final : services::LoginInterface {
        // Answers at once with its own user, so a call routed to this module would show up as
        // "other" in the results below.
        void LoginIn(services::LoginCallback cb) override { cb(0, "other", "x"); }
        void LoginOut() override {}
        bool IsLoggedIn() override { return true; }
        std::string GetCurrentToken() override { return "x"; }
        std::string GetUserId() override { return "other"; }
        std::string GetName() override { return "Facebook"; }
    };
    services::LoginManager::AddLoginModle(std::make_shared<Other>());

    app::Lua::Execute("LoginManagerProxy.LoginOut()");
    // The user id is empty after logging out, so only "false" remains; the second module would
    // have given "trueother".
    EXPECT_EQ(Eval("r = tostring(LoginManagerProxy.IsLoggedIn()) .. LoginManagerProxy.GetUserId()"), "false");
    EXPECT_EQ(Login("Facebook"), "1|Login Cancelled|");
    EXPECT_FALSE(social->IsLoggedIn());
    app::Lua::Execute("LoginManagerProxy.LoginOut()");
    // A failure puts its message where the user id would be and leaves the token empty.
    EXPECT_EQ(Login("Facebook"), "1|network down|");
    EXPECT_EQ(Logged("Facebook login error: network down"), 1u);
    EXPECT_EQ(Logged("Facebook login cancel: True "), 1u);
    // Three requests for the success, the cancellation and the error; the unknown name and the
    // login refused as in use made none.
    EXPECT_EQ(social->permissionsAsked.size(), 3u);  // never the ignored module
}

TEST(AppNotification, ForwardsToTheInstalledImplementation) {
    using services::AppNotification;
    using services::LocalDateTime;
    // With no implementation installed both calls just return false.
    EXPECT_FALSE(AppNotification::Push("m", LocalDateTime{}, false));
    EXPECT_FALSE(AppNotification::Clean());

    std::vector<std::string> pushed;
    int cleaned = 0;
    // The lambdas capture locals by reference, so they have to be removed again before the test
    // returns.
    AppNotification::SetImpl(
        [&](const std::string& m, const LocalDateTime& at, bool repeat) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s %04d-%02d-%02d %02d:%02d:%02d %d", m.c_str(), at.year, at.month, at.day,
                          at.hour, at.minute, at.second, int(repeat));
            pushed.push_back(buf);
            return true;
        },
        [&] { return ++cleaned, true; });
    // Fixes the current time at 20:00, so that the overload taking an hour gives a known date.
    AppNotification::Clock() = [] { return LocalDateTime{2026, 3, 9, 20, 0, 0}; };
    EXPECT_TRUE(AppNotification::Push("a", LocalDateTime{2026, 3, 10, 7, 30, 5}, true));
    AppNotification::Push("b", 8, false);  // at 20:00: today 08:00, already past
    AppNotification::Push("c", 24, false);
    AppNotification::Push("d", -1, false);
    // Only two entries: hours 24 and -1 lie outside the day and never reach the implementation.
    // Hour 8 becomes 08:00:00 on the clock's own day and is not moved to the next.
    EXPECT_EQ(pushed, (std::vector<std::string>{"a 2026-03-10 07:30:05 1", "b 2026-03-09 08:00:00 0"}));
    EXPECT_TRUE(AppNotification::Clean());
    EXPECT_EQ(cleaned, 1);
    AppNotification::SetImpl(nullptr, nullptr);
    EXPECT_FALSE(AppNotification::Clean());
}

}  // namespace
}  // namespace servicestest
