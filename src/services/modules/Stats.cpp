/*
 * Registers the analytics functions that scripts call and turns each call into one command on the
 * SDK bus. A function builds a temporary Values with its own name, appends its arguments in a
 * chain and ends with Send. The order of the chain is the order of the values in the command, so
 * it is part of the contract with whoever receives it. Nothing is kept between calls.
 */
#include "services/modules/Stats.h"

#include <cstdint>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "services/sdk/SDKManager.h"

namespace vantor::services {

using engine::Variant;
using engine::VariantList;

namespace {

// Serves both as the script name and as the prefix of argument errors, so an error names the
// function as scripts know it, for example "GameWorld.Luas.Proxies.Stats.LevelBegin".
constexpr const char* kStatsName = "GameWorld.Luas.Proxies.Stats";

// A text argument: a text or nil, nothing else.
Variant Text(const Variant& v, const char* method) {
    // Nil goes through as nil and is not turned into an empty text. The number 5 is refused, not
    // converted to "5".
    if (v.IsNil() || v.kind() == engine::VariantKind::String) return v;
    throw ArgumentError(std::string("invalid arguments to method: ") + kStatsName + "." + method);
}

// The argument list of one command, built in the listed order.
class Values {
public:
    // Keeps the pointer, not a copy, so `method` has to outlive the object; the callers here pass
    // string literals. The same name ends up in the command and in error messages.
    explicit Values(const char* method) : method_(method) {}
    // Throws on a wrong type while the chain is still being built, before Send is reached, so a
    // bad argument means that no command goes out at all.
    Values& T(const Variant& v) {
        list_.push_back(Text(v, method_));
        return *this;
    }
    // The cast fixes the value as a 32-bit integer; use L for amounts that can pass 2147483647.
    Values& I(int v) {
        list_.emplace_back(int32_t(v));
        return *this;
    }
    // int64_t is `long` on some platforms and `long long` on others; the cast hands Variant the
    // same type on each of them.
    Values& L(int64_t v) {
        list_.emplace_back(static_cast<long long>(v));
        return *this;
    }
    // Kept in double precision, so a price such as 4.99 is not rounded to a float on the way.
    Values& D(double v) {
        list_.emplace_back(v);
        return *this;
    }
    // A Values made for "LevelFail" sends "Stats.LevelFail"; the null callback means no answer is
    // expected. The list is not cleared, so a second Send would repeat the command.
    void Send() { SDKManager::Command(std::string("Stats.") + method_, nullptr, list_); }

private:
    const char* method_;
    VariantList list_;
};

using V = const Variant&;

}  // namespace

// Text parameters arrive as raw Variants so that T can do the type check and raise the error
// itself; numbers are typed by the lambda's signature. The name given to Values is written
// separately from the registered name, and the two must be kept equal by hand. The two OnEvent
// overloads send the same command name, so only the list length, one or two values, tells them
// apart.
void Stats::Register(engine::TypeRegistration& r) {
    r.Library("StatsProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kStatsName)
            .StaticMethod("Login", [](V accountId, V gameServer) { Values("Login").T(accountId).T(gameServer).Send(); })
            .StaticMethod("Logout", [] { Values("Logout").Send(); })
            .StaticMethod("SetGender", [](int gender) { Values("SetGender").I(gender).Send(); })
            .StaticMethod("SetAccountType", [](int type) { Values("SetAccountType").I(type).Send(); })
            .StaticMethod("SetLevel", [](int level) { Values("SetLevel").I(level).Send(); })
            .StaticMethod("AddTag", [](V tag, V subTag) { Values("AddTag").T(tag).T(subTag).Send(); })
            .StaticMethod("RemoveTag", [](V tag, V subTag) { Values("RemoveTag").T(tag).T(subTag).Send(); })
            .StaticMethod("CoinNum", [](int num, V type) { Values("CoinNum").I(num).T(type).Send(); })
            .StaticMethod("CoinGain", [](V id, V type, int64_t gain,
                                         int64_t left) { Values("CoinGain").T(id).T(type).L(gain).L(left).Send(); })
            .StaticMethod("CoinLost", [](V id, V type, int64_t gain,
                                         int64_t left) { Values("CoinLost").T(id).T(type).L(gain).L(left).Send(); })
            .StaticMethod("CoinGainInLevel",
                          [](V id, V type, int64_t gain, int64_t left, V levelId) {
                              // The first four values match CoinGain, and the level id is appended
                              // last, so the shared positions mean the same in both commands.
                              Values("CoinGainInLevel").T(id).T(type).L(gain).L(left).T(levelId).Send();
                          })
            .StaticMethod("CoinLostInLevel",
                          [](V id, V type, int64_t gain, int64_t left, V levelId) {
                              Values("CoinLostInLevel").T(id).T(type).L(gain).L(left).T(levelId).Send();
                          })
            .StaticMethod("ItemBuy",
                          [](V itemId, V itemType, int itemCnt, int vituralCurrency, V currencyType, V comsumePoint) {
                              // The item count and the currency amount are neighbouring integers:
                              // swapping them would compile and pass the checks in T, so keep the
                              // count first.
                              Values("ItemBuy")
                                  .T(itemId)
                                  .T(itemType)
                                  .I(itemCnt)
                                  .I(vituralCurrency)
                                  .T(currencyType)
                                  .T(comsumePoint)
                                  .Send();
                          })
            .StaticMethod("ItemGet",
                          [](V itemId, V itemType, int itemCnt, V reason) {
                              // Same value layout as ItemConsume; only the command name tells a
                              // gain from a use.
                              Values("ItemGet").T(itemId).T(itemType).I(itemCnt).T(reason).Send();
                          })
            .StaticMethod("ItemConsume",
                          [](V itemId, V itemType, int itemCnt, V reason) {
                              Values("ItemConsume").T(itemId).T(itemType).I(itemCnt).T(reason).Send();
                          })
            .StaticMethod(
                "ItemBuyInLevel",
                [](V itemId, V itemType, int itemCnt, int vituralCurrency, V currencyType, V comsumePoint, V levelId) {
                    // Repeats ItemBuy's six values in the same order and adds the level id as the
                    // seventh.
                    Values("ItemBuyInLevel")
                        .T(itemId)
                        .T(itemType)
                        .I(itemCnt)
                        .I(vituralCurrency)
                        .T(currencyType)
                        .T(comsumePoint)
                        .T(levelId)
                        .Send();
                })
            .StaticMethod("ItemConsumeInLevel",
                          [](V itemId, V itemType, int itemCnt, V reason, V levelId) {
                              Values("ItemConsumeInLevel").T(itemId).T(itemType).I(itemCnt).T(reason).T(levelId).Send();
                          })
            .StaticMethod("LevelBegin", [](V levelId) { Values("LevelBegin").T(levelId).Send(); })
            .StaticMethod("LevelComplete", [](V levelId) { Values("LevelComplete").T(levelId).Send(); })
            .StaticMethod("LevelFail", [](V levelId, V reason) { Values("LevelFail").T(levelId).T(reason).Send(); })
            .StaticMethod("TaskBegin", [](V taskId, int taskType) { Values("TaskBegin").T(taskId).I(taskType).Send(); })
            .StaticMethod("TaskComplete", [](V taskId) { Values("TaskComplete").T(taskId).Send(); })
            .StaticMethod("TaskFail", [](V taskId, V reason) { Values("TaskFail").T(taskId).T(reason).Send(); })
            .StaticMethod(
                "PaymentSuccess",
                [](V orderId, V iapId, double amount, V currencyType, V paymentType) {
                    // The amount is the third value, between two texts: ("order1", "gems", 4.99,
                    // "USD", "card") is sent in just that order.
                    Values("PaymentSuccess").T(orderId).T(iapId).D(amount).T(currencyType).T(paymentType).Send();
                })
            .StaticMethod("PaymentSuccessLevel",
                          [](V orderId, V iapId, double amount, V currencyType, V paymentType, V levelId) {
                              // PaymentSuccess's five values followed by the level id. The command
                              // name is "PaymentSuccessLevel", without the "In" that the coin and
                              // item variants carry.
                              Values("PaymentSuccessLevel")
                                  .T(orderId)
                                  .T(iapId)
                                  .D(amount)
                                  .T(currencyType)
                                  .T(paymentType)
                                  .T(levelId)
                                  .Send();
                          })
            .StaticMethod("ReportError", [](V title, V error) { Values("ReportError").T(title).T(error).Send(); })
            .StaticMethod("OnEvent", [](V eventId) { Values("OnEvent").T(eventId).Send(); })
            .StaticMethod("OnEvent", [](V eventId, V label) { Values("OnEvent").T(eventId).T(label).Send(); })
            .StaticMethod("OnEventCount",
                          [](V eventId, int count) { Values("OnEventCount").T(eventId).I(count).Send(); })
            .StaticMethod("OnEventBegin", [](V eventId) { Values("OnEventBegin").T(eventId).Send(); })
            .StaticMethod("OnEventEnd", [](V eventId) { Values("OnEventEnd").T(eventId).Send(); })
            .StaticMethod("OnEventDuration", [](V eventId, V label, int64_t duration) {
                // The duration goes out as a 64-bit integer, unlike OnEventCount's 32-bit count,
                // and is passed on unscaled.
                Values("OnEventDuration").T(eventId).T(label).L(duration).Send();
            });
    });
}

}  // namespace vantor::services
