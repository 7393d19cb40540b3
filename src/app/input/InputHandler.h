#pragma once
#include <functional>
#include <memory>
#include <string>

#include "app/loop/GameAppServices.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "framework/values/Delegate.h"
#include "framework/input/InputData.h"

namespace vantor::app {

using CoreFoundation::Inputs::InputData;
using CoreFoundation::Inputs::InputDataList;

// The virtual joystick: where it is anchored, which way the finger is and how far (0-1 of the radius).
struct JoystickData {
    engine::Vector2 center;
    engine::Vector2 dir;
    float radius = 0;
    VANTOR_SYSTEM_TYPE(JoystickData)
};

// The single-finger drag in screen fractions.
struct SingleTouchData {
    engine::Vector2 start;
    engine::Vector2 end;
    engine::Vector2 delta;
    VANTOR_SYSTEM_TYPE(SingleTouchData)
};

struct KeyData {
    std::string keyCode;
    VANTOR_SYSTEM_TYPE(KeyData)
};

engine::Variant ToScriptValue(const JoystickData& d);
engine::Variant ToScriptValue(const SingleTouchData& d);
engine::Variant ToScriptValue(const KeyData& d);

// What a ray from the main camera hit.

// The game's reading of the recogniser's gestures: touches on the UI, on the ground, in canvas units,
// the virtual joystick, the single-finger drag and creature picks handed to the script function
// "OnPickCreature". Static; main thread only.
class InputHandler {
public:
    using TouchEvent = CoreFoundation::Event<int, engine::Vector2>;
    static inline CoreFoundation::Event<engine::Vector2> UIClick;
    static inline CoreFoundation::Event<engine::Vector3> SceneClick;
    static inline TouchEvent ScreenTouchDown, ScreenTouchUp, ScreenTouchClick;
    static inline CoreFoundation::Event<const JoystickData&> JoystickTouchBegin, JoystickTouchMoving, JoystickTouchEnd;
    static inline CoreFoundation::Event<const SingleTouchData&> SingleTouchBegin, SingleTouchMoving, SingleTouchEnd;
    static inline CoreFoundation::Event<const KeyData&> SkillButtonDown;
    static inline CoreFoundation::Event<> ExUpdateAction;

    static inline float JoystickRadius = 240;
    static inline engine::Rect JoystickRect;  // canvas units; empty until the scripts set it
    static inline float JoystickRectWidth = 960, JoystickRectHeight = 810;
    static inline float CanvasWidth = 0, CanvasHeight = 0;

    static void Initialize();
    static bool IsInitialized() { return initialized_; }
    static void Shutdown();
    static void Enable(bool enable);
    static void ExInputUpdate();
    static void OnSceneLoadEffects() {}

    static void DoJoystickTouchMoving(const JoystickData& data);
    static void DoJoystickTouchEnd(const JoystickData& data);
    static void DoSkillButtonDown(const KeyData& data);

    static void OnTouchDown(const InputDataList& list);
    static void OnTouchUp(const InputDataList& list);
    static void OnTouchClick(const InputDataList& list);
    static void OnTouchDoubleClick(const InputDataList& list);
    static void OnTouchHolding(const InputDataList& list);
    static void OnTouchSliding(const InputDataList& list);

    static engine::Vector3 ScreenToWorldPosition(engine::Vector3 screenPos);
    static bool ProcessSingleTouchEnd(const InputData& data);

    // Steps, open for tests.
    static bool IsTouchUIObject(int pointerId);
    static engine::Vector2 ConvertUICoord(engine::Vector3 pos);
    static const JoystickData& CurrentJoystick() { return joystickData_; }
    static const SingleTouchData& CurrentSingleTouch() { return singleTouchData_; }
    static int JoystickOwner() { return joystickId_; }
    static int SingleTouchOwner() { return singleTouchId_; }
    static int PickLayers();
    static int MoveableMask();

    VANTOR_STATIC_LIBRARY()
    static void ResetForTests();

private:
    static void InitJoystickParams();
    static bool ProcessJoystickTouchBegin(const InputData& data);
    static bool ProcessSingleTouchBegin(const InputData& data);
    static void CalcJoystickData(const InputData& data);
    static bool ProcessJoystickTouchMoving(const InputData& data);
    static bool ProcessJoystickTouchEnd(const InputData& data);
    static void CalcSingleTouchData(const InputData& data);
    static bool ProcessSingleTouchMoving(const InputData& data);

    static inline bool initialized_ = false;
    static inline int joystickId_ = -1, joystickUpFID_ = -1, joystickMoveFID_ = -1;
    static inline JoystickData joystickData_;
    static inline int singleTouchId_ = -1, singleTouchUpFID_ = -1, singleTouchMoveFID_ = -1;
    static inline SingleTouchData singleTouchData_;
    static inline float factorX_ = 1, factorY_ = 1;
};

}  // namespace vantor::app
