#include "services/modules/Stats.h"

#include <cstdint>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "framework/log/Log.h"
#include "services/sdk/SDKManager.h"

namespace vantor::services {

using engine::Variant;
using engine::VariantList;

namespace {

constexpr const char* kStatsName = "GameWorld.Luas.Proxies.Stats";
constexpr const char* kVoiceName = "GameWorld.Luas.Proxies.VoiceProxy";

// A text argument: a text or nil, nothing else.
Variant Text(const Variant& v, const char* owner, const char* method) {
    if (v.IsNil() || v.kind() == engine::VariantKind::String) return v;
    throw ArgumentError(std::string("invalid arguments to method: ") + owner + "." + method);
}

// The argument list of one command, built in the listed order.
class Values {
public:
    explicit Values(const char* method) : method_(method) {}
    Values& T(const Variant& v) {
        list_.push_back(Text(v, kStatsName, method_));
        return *this;
    }
    Values& I(int v) {
        list_.emplace_back(int32_t(v));
        return *this;
    }
    Values& L(int64_t v) {
        list_.emplace_back(static_cast<long long>(v));
        return *this;
    }
    Values& D(double v) {
        list_.emplace_back(v);
        return *this;
    }
    void Send() { SDKManager::Command(std::string("Stats.") + method_, nullptr, list_); }

private:
    const char* method_;
    VariantList list_;
};

using V = const Variant&;

int32_t LoginCode(const VariantList& values) {
    if (values.empty() || values[0].kind() != engine::VariantKind::Int) return -1;
    int64_t c = values[0].AsInt();
    return c >= INT32_MIN && c <= INT32_MAX ? int32_t(c) : -1;
}

void CallScript(const engine::CallablePtr& cb, std::span<const Variant> args) {
    if (!cb) return;
    std::vector<Variant> results;
    cb->Invoke(args, results);
}

// An answer callback handing the answer's values to the script as one array.
SDKCommandCallback ValuesTo(engine::CallablePtr cb) {
    if (!cb) return nullptr;
    return MakeSDKCommandCallback([cb](const std::string&, const VariantList& values) {
        Variant args[] = {Variant(values)};
        CallScript(cb, args);
    });
}

}  // namespace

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
                              Values("CoinGainInLevel").T(id).T(type).L(gain).L(left).T(levelId).Send();
                          })
            .StaticMethod("CoinLostInLevel",
                          [](V id, V type, int64_t gain, int64_t left, V levelId) {
                              Values("CoinLostInLevel").T(id).T(type).L(gain).L(left).T(levelId).Send();
                          })
            .StaticMethod("ItemBuy",
                          [](V itemId, V itemType, int itemCnt, int vituralCurrency, V currencyType, V comsumePoint) {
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
                              Values("ItemGet").T(itemId).T(itemType).I(itemCnt).T(reason).Send();
                          })
            .StaticMethod("ItemConsume",
                          [](V itemId, V itemType, int itemCnt, V reason) {
                              Values("ItemConsume").T(itemId).T(itemType).I(itemCnt).T(reason).Send();
                          })
            .StaticMethod(
                "ItemBuyInLevel",
                [](V itemId, V itemType, int itemCnt, int vituralCurrency, V currencyType, V comsumePoint, V levelId) {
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
                    Values("PaymentSuccess").T(orderId).T(iapId).D(amount).T(currencyType).T(paymentType).Send();
                })
            .StaticMethod("PaymentSuccessLevel",
                          [](V orderId, V iapId, double amount, V currencyType, V paymentType, V levelId) {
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
                Values("OnEventDuration").T(eventId).T(label).L(duration).Send();
            });
    });
}

void VoiceProxy::Register(engine::TypeRegistration& r) {
    r.Library("VoiceProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kVoiceName)
            .StaticMethod(
                "Login",
                [](V uid, V name, engine::CallablePtr callback) {
                    VariantList values{Text(uid, kVoiceName, "Login"), Text(name, kVoiceName, "Login")};
                    auto answer = MakeSDKCommandCallback([callback](const std::string&, const VariantList& v) {
                        int32_t code = LoginCode(v);
                        // Logged before the script runs, so that a failing callback cannot hide it.
                        if (code != 0) {
                            std::string why;
                            if (v.size() > 1 && !v[1].IsNil())
                                why = v[1].kind() == engine::VariantKind::String ? v[1].AsString() : v[1].ToString();
                            CoreFoundation::Log::Error("Voice Login Fail: " + why);
                        }
                        Variant args[] = {Variant(code)};
                        CallScript(callback, args);
                    });
                    return SDKManager::Command("Voice.Login", answer, values);
                })
            .StaticMethod("Logout",
                          [](engine::CallablePtr callback) {
                              SDKCommandCallback answer;
                              if (callback)
                                  answer = MakeSDKCommandCallback(
                                      [callback](const std::string&, const VariantList&) { CallScript(callback, {}); });
                              return SDKManager::Command("Voice.Logout", answer);
                          })
            .StaticMethod("BeginRecord",
                          [](V custom) {
                              VariantList values{Variant(int32_t(1)), Text(custom, kVoiceName, "BeginRecord")};
                              return SDKManager::QueueCommand("Voice.BeginRecord", nullptr, values);
                          })
            .StaticMethod(
                "BeginRecord",
                [](V custom, bool isSpeech) {
                    VariantList values{Variant(int32_t(isSpeech ? 1 : 2)), Text(custom, kVoiceName, "BeginRecord")};
                    return SDKManager::QueueCommand("Voice.BeginRecord", nullptr, values);
                })
            .StaticMethod("EndeRecord",
                          [](V custom, engine::CallablePtr callback) {
                              (void)Text(custom, kVoiceName, "EndeRecord");
                              return SDKManager::QueueCommand("Voice.EndRecord", ValuesTo(callback));
                          })
            .StaticMethod("Cancel", [] { return SDKManager::Command("Voice.Cancel", nullptr); })
            .StaticMethod("Play",
                          [](V url, engine::CallablePtr callback) {
                              Variant u = Text(url, kVoiceName, "Play");
                              if (u.IsNil() || u.AsString().empty()) return false;
                              VariantList values{u};
                              return SDKManager::Command("Voice.Play", ValuesTo(callback), values);
                          })
            .StaticMethod("Stop", [] { return SDKManager::Command("Voice.Stop", nullptr); });
    });
}

}  // namespace vantor::services
