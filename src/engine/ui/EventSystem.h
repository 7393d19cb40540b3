#pragma once
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventHandlers.h"

namespace vantor::engine {

class Canvas;

// Finds what lies under a screen point. Enabled raycasters on active nodes are listed with the
// event system's state; RaycastAll asks each.
class BaseRaycaster : public Behaviour {
    VANTOR_OBJECT(BaseRaycaster, Behaviour)
public:
    // Appends the hits (in any order; RaycastAll sorts them).
    virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) = 0;
    virtual Camera* eventCamera() const { return nullptr; }
    // Root canvas sorting order and drawing order of canvases, for the topmost-first sort.
    virtual int sortOrderPriority() const { return 0; }
    virtual int renderOrderPriority() const { return 0; }

protected:
    BaseRaycaster() = default;
    void OnEnable() override;
    void OnDisable() override;
};

// Asked by the graphic raycaster for a node and its parents before a graphic there counts as hit;
// false hides the node's subtree at that point.
class ICanvasRaycastFilter {
public:
    virtual ~ICanvasRaycastFilter() = default;
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera) = 0;
};

// Hits the raycast-target graphics of its canvas (the canvas on its node) whose rect holds the
// point, asking the raycast filters on each hit's node and its parents. Nested canvases that draw
// a list of their own are left to their own raycaster.
class GraphicRaycaster final : public BaseRaycaster {
    VANTOR_OBJECT(GraphicRaycaster, BaseRaycaster)
public:
    void Raycast(const PointerEventData& data, std::vector<RaycastResult>& out) override;
    Camera* eventCamera() const override;
    int sortOrderPriority() const override;
    int renderOrderPriority() const override;

private:
    Canvas* canvas() const;
    void Walk(Transform* t, const Canvas* own, const PointerEventData& data, Camera* cam, int& depth,
              std::vector<RaycastResult>& out);
    // No raycast filter on the node or its parents refuses the point.
    static bool PassesFilters(Transform* t, Vector2 point, Camera* cam);
};

// Turns the frame's touches and mouse buttons into pointer events (the event system on its node
// runs it in frame step 3). Each finger and each mouse button is one pointer: press, release,
// move (enter and exit), drag past the event system's threshold, click and scroll.
class PointerInputModule final : public Behaviour {
    VANTOR_OBJECT(PointerInputModule, Behaviour)
public:
    // Clicks closer than this (unscaled seconds) on the same node count up clickCount.
    float multiClickTime = 0.3f;
    void Process();
    // The pointer's data while the pointer is tracked; null otherwise.
    PointerEventData* GetPointerData(int pointerId) const;

private:
    std::shared_ptr<PointerEventData>& Data(int id, bool& created);
    void Raycast(PointerEventData& d);
    void ProcessPress(PointerEventData& d, bool pressed, bool released);
    void ProcessMove(PointerEventData& d);
    void ProcessDrag(PointerEventData& d);
    void HandleEnterExit(PointerEventData& d, GameObject* newEnter);
    void ProcessTouches();
    void ProcessMouse();

    std::vector<std::shared_ptr<PointerEventData>> pointers_;
    std::vector<RaycastResult> hits_;
    std::shared_ptr<BaseEventData> baseData_;
    bool mouseSeen_ = false;
    Vector2 lastMouse_;
};

// The current event system (the last one enabled) owns the selection and runs the input module
// on its node each frame.
class EventSystem final : public Behaviour {
    VANTOR_OBJECT(EventSystem, Behaviour)
public:
    static EventSystem* current();
    // Pixels a pointer moves from its press before a drag begins (a setting of the content).
    int pixelDragThreshold = 10;
    bool sendNavigationEvents = true;

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    bool alreadySelecting() const { return selecting_; }
    // Deselects the old node and selects the new one; ignored while a selection is under way.
    void SetSelectedGameObject(GameObject* go, BaseEventData* data = nullptr);
    // Every raycaster's hits, topmost first: root canvas sorting order, canvas drawing order, then
    // depth. `out` is cleared first; its storage is kept.
    void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& out) const;
    bool IsPointerOverGameObject(int pointerId = -1) const;
    PointerInputModule* inputModule() const;
    std::shared_ptr<BaseEventData> baseEventData();

    static void SortResults(std::vector<RaycastResult>& hits);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    Ref<GameObject> selected_;
    bool selecting_ = false;
    std::shared_ptr<BaseEventData> dummy_;
};

}  // namespace vantor::engine
