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
// "OnPickCreature". Static front of the runtime's handler; main thread only.
class InputHandler {
public:
    using TouchEvent = CoreFoundation::Event<int, engine::Vector2>;
    using JoystickEvent = CoreFoundation::Event<const JoystickData&>;
    using SingleTouchEvent = CoreFoundation::Event<const SingleTouchData&>;
    static CoreFoundation::Event<engine::Vector2>& UIClick();
    static CoreFoundation::Event<engine::Vector3>& SceneClick();
    static TouchEvent& ScreenTouchDown();
    static TouchEvent& ScreenTouchUp();
    static TouchEvent& ScreenTouchClick();
    static JoystickEvent& JoystickTouchBegin();
    static JoystickEvent& JoystickTouchMoving();
    static JoystickEvent& JoystickTouchEnd();
    static SingleTouchEvent& SingleTouchBegin();
    static SingleTouchEvent& SingleTouchMoving();
    static SingleTouchEvent& SingleTouchEnd();
    static CoreFoundation::Event<const KeyData&>& SkillButtonDown();
    static CoreFoundation::Event<>& ExUpdateAction();

    // Settings (defaults in InputHandler.cpp).
    static float& JoystickRadius();
    static engine::Rect& JoystickRect();  // canvas units; empty until the scripts set it
    static float& JoystickRectWidth();
    static float& JoystickRectHeight();
    static float& CanvasWidth();
    static float& CanvasHeight();

    // Whether a runtime holds the handler's state (components that go with a scene after the
    // runtime's states check it before they unhook).
    static bool HasState();

    static void Initialize();
    static bool IsInitialized();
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
    static const JoystickData& CurrentJoystick();
    static const SingleTouchData& CurrentSingleTouch();
    static int JoystickOwner();
    static int SingleTouchOwner();
    static int PickLayers();
    static int MoveableMask();

    VANTOR_STATIC_LIBRARY()

private:
    static void InitJoystickParams();
    static bool ProcessJoystickTouchBegin(const InputData& data);
    static bool ProcessSingleTouchBegin(const InputData& data);
    static void CalcJoystickData(const InputData& data);
    static bool ProcessJoystickTouchMoving(const InputData& data);
    static bool ProcessJoystickTouchEnd(const InputData& data);
    static void CalcSingleTouchData(const InputData& data);
    static bool ProcessSingleTouchMoving(const InputData& data);
};

}  // namespace vantor::app
