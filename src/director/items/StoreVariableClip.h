#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "director/DirectorAction.h"
#include "director/DirectorClip.h"
#include "director/DirectorPlayer.h"
#include "engine/core/TypeRegistry.h"
#include "variables/NBool.h"
#include "variables/NColor.h"
#include "variables/NCondition.h"
#include "variables/NEnum.h"
#include "variables/NFloat.h"
#include "variables/NGetter.h"
#include "variables/NInt.h"
#include "variables/NObject.h"
#include "variables/NQuaternion.h"
#include "variables/NRect.h"
#include "variables/NSColor.h"
#include "variables/NSFloat.h"
#include "variables/NString.h"
#include "variables/NVector2.h"
#include "variables/NVector3.h"
#include "variables/NVector4.h"
#include "variables/UObjectAgent.h"

namespace vantor::director {

// Items that write a named variable (usually linked to a store such as the player's "Director")
// and put its earlier value back: the value before the clip entered on a reverse (or a stop of a
// restoring player), the value at play start on every stop.

namespace detail {

// The generic store behaviour; `Sampled` clips write `value` sampled over the clip, the others
// its plain value (at enter and every stay).
template <class TVar, class T, bool Sampled>
class StoreVariableBase : public DirectorClip {
public:
    std::shared_ptr<TVar> variable = std::make_shared<TVar>();
    std::shared_ptr<TVar> value = std::make_shared<TVar>();
    T originCache{};
    T reverseCache{};

    void OnPlay() override {
        DirectorClip::OnPlay();
        played_ = variable != nullptr;
        if (variable) originCache = variable->Value();
    }
    void OnCaching() override {
        if (!variable) return;
        reverseCache = variable->Value();
        if constexpr (!Sampled)
            if (value) variable->set_Value(value->Value());
    }
    void OnStay(float selfTime) override {
        if (!variable || !value) return;
        if constexpr (Sampled) {
            // A clip of no length is taken as ended.
            variable->set_Value(value->GetValue(duration > 0 ? selfTime / duration : 1.0f));
        } else {
            variable->set_Value(value->Value());
        }
    }
    void OnRestoring() override {
        if (variable) variable->set_Value(reverseCache);
    }
    void OnStop() override {
        // An item the play left out (its play mask) has no value of its own to give back.
        if (variable && played_) variable->set_Value(originCache);
        played_ = false;
        DirectorClip::OnStop();
    }

protected:
    template <class C>
    static void BindFields(engine::ClassBuilder<C>& b) {
        b.Field("variable", static_cast<std::shared_ptr<TVar> C::*>(&C::variable))
            .Field("value", static_cast<std::shared_ptr<TVar> C::*>(&C::value))
            .Field("originCache", static_cast<T C::*>(&C::originCache))
            .Field("reverseCache", static_cast<T C::*>(&C::reverseCache));
    }

private:
    bool played_ = false;
};

}  // namespace detail

// Writes the value of `value` when it enters and on every stay.
template <class TVar, class T>
using StoreVariableAction = detail::StoreVariableBase<TVar, T, false>;
// Writes `value` sampled at the clip's normalised time on every stay.
template <class TVar, class T>
using StoreVariableClip = detail::StoreVariableBase<TVar, T, true>;

#define VANTOR_STORE_ITEM(Name, Generic, TVar, T)          \
    class Name : public Generic<CoreFoundation::TVar, T> { \
        VANTOR_OBJECT(Name, DirectorClip)                  \
    };

VANTOR_STORE_ITEM(StoreInt, StoreVariableAction, NInt, int32_t)
VANTOR_STORE_ITEM(StoreBool, StoreVariableAction, NBool, bool)
VANTOR_STORE_ITEM(StoreString, StoreVariableAction, NString, std::string)
VANTOR_STORE_ITEM(StoreVector2, StoreVariableAction, NVector2, engine::Vector2)
VANTOR_STORE_ITEM(StoreVector3, StoreVariableAction, NVector3, engine::Vector3)
VANTOR_STORE_ITEM(StoreVector4, StoreVariableAction, NVector4, engine::Vector4)
VANTOR_STORE_ITEM(StoreQuaternion, StoreVariableAction, NQuaternion, engine::Quaternion)
VANTOR_STORE_ITEM(StoreRect, StoreVariableAction, NRect, engine::Rect)
VANTOR_STORE_ITEM(StoreObject, StoreVariableAction, NObject, engine::ObjectRef)
VANTOR_STORE_ITEM(StoreEnum, StoreVariableAction, NEnum, engine::Variant)
VANTOR_STORE_ITEM(StoreFloat, StoreVariableClip, NSFloat, float)
VANTOR_STORE_ITEM(StoreColor, StoreVariableClip, NSColor, engine::Color)

#undef VANTOR_STORE_ITEM

// Writes a time of the kind `timeType` names on every stay; with `reverse` off a reverse leaves
// the last time written.
class StoreTime : public DirectorClip {
    VANTOR_OBJECT(StoreTime, DirectorClip)
public:
    enum class TimeType : int32_t {
        DirectorTime = 0,
        Time = 1,
        DeltaTime = 2,
        UnscaledTime = 3,
        UnscaledDeltaTime = 4
    };

    std::shared_ptr<CoreFoundation::NBool> reverse = std::make_shared<CoreFoundation::NBool>(true);
    std::shared_ptr<CoreFoundation::NFloat> variable = std::make_shared<CoreFoundation::NFloat>();
    TimeType timeType = TimeType::DirectorTime;
    float originCache = 0;
    float reverseCache = 0;

    void OnPlay() override;
    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
    void OnStop() override;

private:
    bool Reverse() const { return reverse && reverse->Value(); }
    bool played_ = false;
};

// Writes the distance between two transforms' world positions on every stay; both are resolved
// when the clip enters.
class StoreDistance : public DirectorClip {
    VANTOR_OBJECT(StoreDistance, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::NFloat> variable = std::make_shared<CoreFoundation::NFloat>(0.0f);
    std::shared_ptr<CoreFoundation::UObjectAgent> srcTransform = std::make_shared<CoreFoundation::UObjectAgent>();
    std::shared_ptr<CoreFoundation::UObjectAgent> targetTransform = std::make_shared<CoreFoundation::UObjectAgent>();
    float resultCache = 0;
    engine::Ref<engine::Transform> srcCache, targetCache;

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
};

// Writes the result of `source` on every stay.
class StoreCondition : public DirectorClip {
    VANTOR_OBJECT(StoreCondition, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::NBool> variable = std::make_shared<CoreFoundation::NBool>();
    std::shared_ptr<CoreFoundation::NCondition> source = std::make_shared<CoreFoundation::NCondition>();
    bool resultCache = false;

    void OnCaching() override;
    void OnStay(float selfTime) override;
    void OnRestoring() override;
};

// Writes the agent's object when it triggers.
class StoreAgentObject : public DirectorAction {
    VANTOR_OBJECT(StoreAgentObject, DirectorAction)
public:
    std::shared_ptr<CoreFoundation::NObject> variable = std::make_shared<CoreFoundation::NObject>();
    std::shared_ptr<CoreFoundation::UObjectAgent> agentObject = std::make_shared<CoreFoundation::UObjectAgent>();
    engine::ObjectRef resultCache;

    void OnCaching() override;
    void OnRestoring() override;
};

// Runs a getter binding per hook (each created disabled, so an untouched one does nothing).
class StoreValue : public DirectorClip {
    VANTOR_OBJECT(StoreValue, DirectorClip)
public:
    std::shared_ptr<CoreFoundation::NGetter> enter = Disabled(), stay = Disabled(), exit = Disabled(),
                                             reverseEnter = Disabled(), reverseExit = Disabled();

    void OnEnter() override { Run(enter); }
    void OnStay(float) override { Run(stay); }
    void OnExit() override { Run(exit); }
    void OnReverseEnter() override { Run(reverseEnter); }
    void OnReverseExit() override { Run(reverseExit); }

private:
    static std::shared_ptr<CoreFoundation::NGetter> Disabled() {
        auto g = std::make_shared<CoreFoundation::NGetter>();
        g->set_Enable(false);
        return g;
    }
    static void Run(const std::shared_ptr<CoreFoundation::NGetter>& g) {
        if (g) g->Invoke();
    }
};

}  // namespace vantor::director

VANTOR_ENUM_TYPE(vantor::director::StoreTime::TimeType, "StoreTime.TimeType",
                 {{"DirectorTime", vantor::director::StoreTime::TimeType::DirectorTime},
                  {"Time", vantor::director::StoreTime::TimeType::Time},
                  {"DeltaTime", vantor::director::StoreTime::TimeType::DeltaTime},
                  {"UnscaledTime", vantor::director::StoreTime::TimeType::UnscaledTime},
                  {"UnscaledDeltaTime", vantor::director::StoreTime::TimeType::UnscaledDeltaTime}})
