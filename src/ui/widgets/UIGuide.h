#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace vantor::ui {

// A UI element the tutorial scripts find by name. Enabled with a name, it is in the guide
// registry (GuideElementMgr) under the name's id until it is disabled.
class UIGuideElement : public engine::Behaviour, public engine::IPointerClickHandler {
    VANTOR_OBJECT(UIGuideElement, engine::Behaviour)
public:
    UIGuideElement() = default;
    using Callback = std::function<void(UIGuideElement*)>;
    std::string elementName;
    Callback ClickEvent;

    int elementID() const { return elementID_; }
    bool effective() const { return effective_; }
    // Raised for every effective element enabled (disabled); the registry's Init subscribes to them.
    static const Callback& EnbaleEvent();
    static void set_EnbaleEvent(Callback c);
    static const Callback& DisableEvent();
    static void set_DisableEvent(Callback c);

    // The id of a name: h = 31 h + unit over its UTF-16 units, wrapping at 32 bits.
    static int32_t NameHash(std::string_view name);

    void OnPointerClick(engine::PointerEventData& e) override;
    // Presses the node's first button (else one below it, else its list cell) for the player.
    bool DoClick();
    // Raises the value change (on) of the node's first toggle, else one below it.
    bool DoToogle();

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    int32_t elementID_ = 0;
    bool effective_ = false;
};

// An element marked at run time: it names itself "Dynamic UIGuideElement_" and a counter that
// cycles through 0..100, and it is destroyed when disabled.
class DynamicUIGuideElement : public UIGuideElement {
    VANTOR_OBJECT(DynamicUIGuideElement, UIGuideElement)
public:
    DynamicUIGuideElement() = default;
    static int index();

protected:
    void Awake() override;
};

// The registry of enabled guide elements by id, and the scripts' events about them.
class GuideElementMgrProxy {
public:
    static std::function<void(UIGuideElement*)>& ElementEnbaleEvent();
    static std::function<void(std::string)>& ElementDisableEvent();
    static std::function<void(std::string)>& PanelPostShowEvent();
    static std::function<void(std::string)>& PanelPostHideEvent();

    // Start-up: an empty registry, subscribed to the elements' enable and disable events.
    static void Init();
    static bool ElementReady(const std::string& elementName);
    static bool PanelReady(const std::string& panelName);
    static UIGuideElement* GetElmenet(int id);
    static UIGuideElement* GetElmenetByName(const std::string& name);
    static UIGuideElement* CreateDynamicElement(engine::RectTransform* rect);
    static void DeleteDynamicElement(engine::RectTransform* rect);
    static void DeleteDynamicElement(DynamicUIGuideElement* element);
    static size_t elementCount();

    VANTOR_STATIC_LIBRARY()

private:
    static void OnElementEnabled(UIGuideElement* element);
    static void OnElementDisabled(UIGuideElement* element);
};

// A dimming graphic over its whole rect with a rectangular hole: pointer events inside the hole
// pass to what lies below, the rest hit the mask. The hole may follow a target rect.
class UIHollowedMask : public engine::MaskableGraphic, public engine::ICanvasRaycastFilter {
    VANTOR_OBJECT(UIHollowedMask, engine::MaskableGraphic)
public:
    UIHollowedMask() = default;
    bool needUpdate = false;

    bool disableGraphic() const { return disableGraphic_; }
    void set_disableGraphic(bool v);
    // The hole in the mask's local space: x, y its centre, width and height its size.
    engine::Rect hollowedRect() const { return hollowedRect_; }
    void set_hollowedRect(engine::Rect r);
    engine::Vector2 Position() const { return {hollowedRect_.x, hollowedRect_.y}; }
    void set_Position(engine::Vector2 p);
    engine::Vector2 Size() const { return {hollowedRect_.width, hollowedRect_.height}; }
    void set_Size(engine::Vector2 s);
    engine::RectTransform* target() const { return target_.get(); }
    engine::Vector2 sizeOffset() const { return sizeOffset_; }
    engine::Vector2 positionOffset() const { return positionOffset_; }

    void FillHollowedByLocalData(engine::Vector2 position, engine::Vector2 size);
    void FillHollowedByWorldCorners(const std::vector<engine::Vector3>& corners, engine::Vector2 sizeOffset,
                                    engine::Vector2 positionOffset);
    void DoFillHollowedByWorldCorners(const std::vector<engine::Vector3>& corners, engine::Vector2 sizeOffset,
                                      engine::Vector2 positionOffset, bool clearTarget);
    void FillHollowedByRectTransform(engine::RectTransform* rect, engine::Vector2 sizeOffset,
                                     engine::Vector2 positionOffset);
    void ClearTarget();
    void RefreshData();

    virtual bool IsRaycastLocationValid(engine::Vector2 screenPoint, engine::Camera* eventCamera) override;

protected:
    virtual void Update() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    bool disableGraphic_ = true;
    engine::Rect hollowedRect_;
    engine::Ref<engine::RectTransform> target_;
    std::vector<engine::Vector3> lastWorldCorners_;
    engine::Vector2 sizeOffset_, positionOffset_;
};

}  // namespace vantor::ui
