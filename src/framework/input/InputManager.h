#pragma once
#include "engine/core/TypeHooks.h"
#include <functional>
#include <map>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/runtime/Input.h"
#include "engine/scene/GameObject.h"
#include "framework/values/Delegate.h"
#include "framework/input/InputData.h"

namespace vantor::CoreFoundation::Inputs {

// The process-wide gesture recogniser: each frame it turns the engine's touches (or, with no finger
// down, the three mouse buttons) into the lists Down, Up, Click, MultiClick, DoubleClick, Holding and
// Sliding and raises an event for each list that is not empty. Times are real time since start-up,
// positions screen pixels (z 0). Static front of the runtime's recogniser; main thread only.
class InputManager {
public:
    struct HoldInfo {
        float time = 0;
        engine::Vector3 pos;
        HoldInfo() = default;
        HoldInfo(float t, engine::Vector3 p) : time(t), pos(p) {}
    };
    // Per finger or button, made on first sight and kept: taps of one id build on the last one.
    struct StateInfo {
        float downTime = 0;
        engine::Vector3 downPos;
        engine::Vector3 lastDownPos;
        float clickTime = 0;
        bool holdingState = false;
        bool slidingState = false;
        engine::Ref<engine::GameObject> pickObject;
        engine::Ref<engine::GameObject> lastPickObject;
        // Oldest first. A vector, so that a press in progress reuses its storage frame after frame.
        std::vector<HoldInfo> holdingQueue;
    };

    using PickSelector = std::function<engine::GameObject*(engine::Vector3)>;
    using ValidPosition = std::function<bool(engine::Object* camera)>;
    using ListEvent = Event<const InputDataList&>;

    // A handler gets the recogniser's own list; it is valid during the call.
    static ListEvent& Down();
    static ListEvent& Up();
    static ListEvent& Click();
    static ListEvent& MultiClick();
    static ListEvent& DoubleClick();
    static ListEvent& Holding();
    static ListEvent& Sliding();

    // Settings (defaults in InputManager.cpp).
    static float& ClickInterval();
    static float& MultiClickInterval();
    static float& DoubleClickInterval();
    static float& SlidingMinTime();
    static int& SlidingMinPixel();
    static float& HoldingMinTime();
    static bool& HoldingTosliding();  // stored for the scripts; no step reads it
    static bool& EnableInput();
    static bool& DebugMessage();
    static engine::Rect& ValidRect();  // screen fractions

    static void Update();
    static void SetPickSelector(PickSelector pickSelector);
    static void SetValidPosition(ValidPosition validPosition);  // stored; no step consults it

    // Steps of Update, open for tests and for the input handler.
    static void ProcessInputTouch(int buttonId, engine::TouchPhase touchState, engine::Vector3 mousePosition);
    // Canceled stands for "nothing this frame".
    static engine::TouchPhase GetMouseTouchState(int buttonId);
    static void ProcessMultiClick();
    static StateInfo& GetStateInfo(int buttonId);
    static bool PickObject(const StateInfo& stateInfo, engine::Vector3 mousePosition);
    static bool IsTouchClick(const StateInfo& stateInfo);
    static bool IsTouchDoubleClick(const StateInfo& stateInfo);
    static bool IsTouchSliding(const StateInfo& stateInfo, engine::Vector3 currPos);
    static bool IsTouchHolding(const StateInfo& stateInfo);
    static bool ValidScreenPos(engine::Vector3 pos);

    // The lists of the last update (MultiClick carries each id's latest click of the last
    // MultiClickInterval seconds over from frame to frame).
    static const InputDataList& DownEvents();
    static const InputDataList& UpEvents();
    static const InputDataList& ClickEvents();
    static const InputDataList& MultiClickEvents();
    static const InputDataList& DoubleClickEvents();
    static const InputDataList& HoldingEvents();
    static const InputDataList& SlidingEvents();

    // Whether the list is one of the recogniser's own (which live as long as the runtime).
    static bool IsOwnList(const InputDataList* list);

    // The application's per-frame pass runs Update from the moment the input handler starts
    // (InstallFrameHook) until the runtime is torn down; before that FrameUpdate does nothing.
    static void InstallFrameHook();
    static void RemoveFrameHook();
    static void FrameUpdate();

    // Scripts see the static library "InputManager"; registers InputData and its list type too.
    VANTOR_STATIC_LIBRARY()
};

}  // namespace vantor::CoreFoundation::Inputs
