// The store and the social login in the client on packed content: the start-up scene carries
// VantorThirdSDKMgr, the dev stand-ins take the platform's place, and Lua buys, confirms and
// logs in.
#include "ClientRunSupport.h"
#include "services/sdk/DevPlatformStores.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// InitLuaData comes before InitData, so the table is in place when the store answers. The first
// Buy runs before InitData and must leave no trace; the one that counts is made inside
// InitComplete, after the price is read back. The purchase is confirmed when e is 1 and json is
// not empty, so an event without a receipt stays unconfirmed. The two LoginIn calls follow each
// other directly, so the second meets the first still under way and gets its own code.
const char* kStoreMain = R"(
    local iap = GameObject.Find("App"):GetComponent("IapMgr")
    local t = {}
    function t:OnPurchaseEvent(p, e, q, json, sig, order)
        print(table.concat({"purchase", p, e, q, json, sig, order}, "|"))
        if e == 1 and json ~= "" then iap:ConfirmPendingPurchase(p) end  -- as the server granted it
    end
    function t:InitComplete(ok)
        print("store ready: " .. tostring(ok))
        if not ok then return end
        local info = {}
        iap:GetProductInfo("gem", info)
        print("gem costs " .. info.localPrice)
        iap:Buy("gem", "order-secret")
    end
    iap:InitLuaData(t)
    iap:Buy("gem")
    iap:InitData({{key = "gem"}, {key = "coin"}, {key = "vip"}})
    LoginManagerProxy.LoginIn("Facebook", function(code, uid, token) print("login " .. code .. " " .. uid .. " " .. token) end)
    LoginManagerProxy.LoginIn("Facebook", function(code) print("second login " .. code) end)
)";

TEST(StoreCommand, PurchaseConfirmedAfterItIsReportedAndSocialLogin) {
    // The process id keeps test processes running at the same time out of each other's directory.
    fs::path root = fs::temp_directory_path() / ("vantor-store-run-" + std::to_string(::getpid()));
    fs::remove_all(root);
    clientrun::Write(root / "content/settings.json",
                     R"({"format": "vantor-settings", "version": 1, "startScene": "Game"})");
    std::string app = clientrun::kAppNode;
    // The search text must match kAppNode to the character: if it is absent, find returns npos and
    // replace throws std::out_of_range.
    app.replace(app.find(R"({"type": "AppEntryDefine"})"), std::string(R"({"type": "AppEntryDefine"})").size(),
                R"({"type": "AppEntryDefine"}, {"type": "VantorThirdSDKMgr"})");
    clientrun::Write(root / "content/scenes/Game.scene.json", R"({
      "format": "vantor-scene", "version": 1, "name": "Game",
      "objects": [)" + app + R"(
        {"id": 3, "name": "Camera", "tag": "MainCamera", "components": [
          {"type": "Camera"}, {"type": "CameraManager", "fields": {"mainCamera": true}}]}]})");
    clientrun::Write(root / "content/Lua/Main.lua", kStoreMain);

    // The test plays the store's part: each purchase under way completes a frame later.
    std::vector<std::string> confirmed;
    auto afterFrame = [&] {
        auto* store = dynamic_cast<services::DevStore*>(&services::PlatformStores::Store());
        // The cast gives null when another store is installed; confirmed then keeps its last
        // value.
        if (!store) return;
        if (!store->underWay().empty()) {
            // The id is copied first, so it does not depend on the list entry while Complete runs.
            std::string id = store->underWay()[0].id;
            store->Complete(id, services::DevStore::Receipt(R"({"orderId":"A1"})", "c2ln"));
        }
        // Copied out after each frame, so the list can be compared once the run has returned.
        confirmed = store->confirmed();
    };
    std::vector<std::string> args = {"--arg", "DevStore=true",
                                     "--arg", "DevAttribution=true",
                                     "--arg", "DevSocialLogin=true",
                                     "--arg", "AttributionDevKey=abcdefghij0123456789AB",
                                     "--arg", "AttributionAppId=com.example.vantor"};
    clientrun::RunResult run = clientrun::RunPacked(root, 40, afterFrame, args);
    EXPECT_EQ(run.code, 0) << run.err;
    // One line for each of the keys gem, coin and vip.
    EXPECT_EQ(run.Count("################product code "), 3);
    EXPECT_EQ(run.Count("################Iap InitPurchasing 3"), 1);
    EXPECT_EQ(run.Count("store ready: true"), 1);
    EXPECT_EQ(run.Count("gem costs 1.00"), 1);
    EXPECT_EQ(run.Count("start Buy gem"), 1);  // the Buy before the store was ready was silent
    // The script prints all the arguments of its callback, so this also shows that the order text
    // given to Buy does not come back through them.
    EXPECT_EQ(run.Count("order-secret"), 0);
    EXPECT_EQ(run.Count(R"(purchase|gem|1|1|{"orderId":"A1"}|c2ln|)"), 1);
    EXPECT_EQ(confirmed, (std::vector<std::string>{"gem"}));
    EXPECT_EQ(run.Count("DevAttribution: af_purchase [af_revenue=1]"), 1);
    EXPECT_EQ(run.Count("Facebook Init Success"), 1);
    EXPECT_EQ(run.Count("login 0 dev-user dev-token"), 1);
    EXPECT_EQ(run.Count("second login 2"), 1);

    // Without the stand-ins: the named nulls say so once, the store fails, no login module answers.
    run = clientrun::RunClient(root, 40, {}, {});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.Count("Iap init faile: PurchasingUnavailable"), 1);
    // InitComplete returns at once on false, so this run asks for no price and buys nothing.
    EXPECT_EQ(run.Count("store ready: false"), 1);
    EXPECT_EQ(run.Count("attribution not started"), 1);
    EXPECT_EQ(run.Count("the social login is not available on this platform"), 1);
    EXPECT_EQ(run.Count("login 1 no social login on this platform"), 1);
    fs::remove_all(root);
}

}  // namespace
