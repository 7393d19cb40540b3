#pragma once
// A screen canvas with a graphic raycaster and an event system, run frame by frame on the manual
// clock with injected touches.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/player/Player.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"

namespace uitest {

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = Time::UseManualClock();
        canvas = ScreenCanvas(1280, 720);
        canvas->AddComponent<GraphicRaycaster>();
        GameObject* es = GameObject::Create("EventSystem");
        system = es->AddComponent<EventSystem>();
        module = es->AddComponent<PointerInputModule>();
        Frames(1);  // the canvas is laid out once before any press
    }
    // An image at a canvas position (the screen's centre is 0, 0).
    GameObject* Box(const char* name, Vector2 at, Vector2 size = {100, 100}, GameObject* parent = nullptr) {
        GameObject* g = Node(name, parent ? parent : canvas, size);
        RT(g)->set_anchoredPosition(at);
        g->AddComponent<Image>();
        return g;
    }
    static Vector2 Screen(Vector2 canvasPoint) { return Vector2(640, 360) + canvasPoint; }
    void Frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(dt);
            player.RunFrame();
        }
    }
    // One touch event in the next frame, and that frame run.
    void Touch(TouchPhase phase, Vector2 canvasPoint, int finger = 0) {
        Input::InjectFrame(0, {InputEvent::TouchAt(finger, phase, Screen(canvasPoint))});
        Frames(1);
    }
    void Tap(Vector2 at) {
        Touch(TouchPhase::Began, at);
        Touch(TouchPhase::Ended, at);
    }

    std::shared_ptr<ManualClock> clock;
    Player player;
    GameObject* canvas = nullptr;
    EventSystem* system = nullptr;
    PointerInputModule* module = nullptr;
};

// Records the events a node receives, by name.
class EventProbe : public Behaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerClickHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler {
    VANTOR_OBJECT(EventProbe, Behaviour)
public:
    std::vector<std::string> seen;
    bool throwOnDown = false, destroyOnClick = false;
    void OnPointerDown(PointerEventData&) override {
        seen.push_back("down");
        if (throwOnDown) throw vantor::InvalidOperationError("probe fails");
    }
    void OnPointerUp(PointerEventData&) override { seen.push_back("up"); }
    void OnPointerClick(PointerEventData& e) override {
        seen.push_back("click" + std::to_string(e.clickCount));
        if (destroyOnClick) DestroyImmediate(gameObject());
    }
    void OnPointerEnter(PointerEventData&) override { seen.push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { seen.push_back("exit"); }
    void OnBeginDrag(PointerEventData&) override { seen.push_back("begin"); }
    void OnDrag(PointerEventData&) override {
        if (seen.empty() || seen.back() != "drag") seen.push_back("drag");
    }
    void OnEndDrag(PointerEventData&) override { seen.push_back("end"); }
};

// Hides its subtree from the raycast while `pass` is false.
class RaycastGate : public Behaviour, public ICanvasRaycastFilter {
    VANTOR_OBJECT(RaycastGate, Behaviour)
public:
    bool pass = true;
    bool IsRaycastLocationValid(Vector2, Camera*) override { return pass; }
};

}  // namespace uitest
