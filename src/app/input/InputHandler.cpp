#include "app/input/InputHandler.h"

#include "app/host/Lua.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Input.h"
#include "engine/runtime/Screen.h"
#include "engine/runtime/Time.h"
#include "engine/scene/TagManager.h"
#include "framework/input/InputManager.h"
#include "framework/values/StaticScriptEvent.h"

namespace vantor::app {

using CoreFoundation::StaticScriptEvent;
using CoreFoundation::Inputs::InputManager;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float kRayLength = 200;
constexpr int kJoystickIdleFrames = 61;

int FrameNumber() { return engine::Time::frameCount(); }

int MaskOf(std::initializer_list<const char*> layers) {
    int mask = 0;
    for (const char* name : layers) {
        int layer = engine::TagManager::NameToLayer(name);
        if (layer >= 0 && layer < 32) mask |= int(1u << unsigned(layer));
    }
    return mask;
}

Vector2 ScreenFraction(Vector3 pos) {
    float w = float(engine::Screen::width()), h = float(engine::Screen::height());
    return Vector2(w > 0 ? pos.x / w : 0, h > 0 ? pos.y / h : 0);
}

// The installed services (the game application refuses to start without them).
const GameAppServices& HandlerServices() { return GameAppServices::Current(); }

bool Raycast(Vector3 screenPos, int mask, ScreenRayHit& hit) {
    return HandlerServices().pick->ScreenRaycast(screenPos, kRayLength, mask, hit);
}

template <class T>
engine::Variant Shared(const T& v) {
    return engine::VariantTraits<std::shared_ptr<T>>::To(std::make_shared<T>(v));
}

}  // namespace

engine::Variant ToScriptValue(const JoystickData& d) { return Shared(d); }
engine::Variant ToScriptValue(const SingleTouchData& d) { return Shared(d); }
engine::Variant ToScriptValue(const KeyData& d) { return Shared(d); }

int InputHandler::PickLayers() { return MaskOf({"Npc", "Monster", "Player", "Item"}); }
int InputHandler::MoveableMask() { return MaskOf({"Terrain", "Building"}); }

void InputHandler::Initialize() {
    if (initialized_) return;
    InputManager::InstallFrameHook();
    InputManager::Down.Add(&InputHandler::OnTouchDown);
    InputManager::DoubleClick.Add(&InputHandler::OnTouchDoubleClick);
    InputManager::Up.Add(&InputHandler::OnTouchUp);
    InputManager::Click.Add(&InputHandler::OnTouchClick);
    InputManager::Holding.Add(&InputHandler::OnTouchHolding);
    InputManager::Sliding.Add(&InputHandler::OnTouchSliding);
    initialized_ = true;
}

void InputHandler::Shutdown() {
    InputManager::Down.Remove(&InputHandler::OnTouchDown);
    InputManager::DoubleClick.Remove(&InputHandler::OnTouchDoubleClick);
    InputManager::Up.Remove(&InputHandler::OnTouchUp);
    InputManager::Click.Remove(&InputHandler::OnTouchClick);
    InputManager::Holding.Remove(&InputHandler::OnTouchHolding);
    InputManager::Sliding.Remove(&InputHandler::OnTouchSliding);
    initialized_ = false;
    UIClick.Clear();
    SceneClick.Clear();
    JoystickTouchBegin.Clear();
    JoystickTouchEnd.Clear();
    JoystickTouchMoving.Clear();
}

void InputHandler::Enable(bool enable) { InputManager::EnableInput = enable; }

Vector2 InputHandler::ConvertUICoord(Vector3 pos) { return Vector2(pos.x * factorX_, pos.y * factorY_); }

void InputHandler::InitJoystickParams() {
    Vector2 size{float(engine::Screen::width()), float(engine::Screen::height())};
    HandlerServices().ui->RootCanvasSize(size);
    CanvasWidth = size.x;
    CanvasHeight = size.y;
    float w = float(engine::Screen::width()), h = float(engine::Screen::height());
    factorX_ = w > 0 ? CanvasWidth / w : 1;
    factorY_ = h > 0 ? CanvasHeight / h : 1;
}

bool InputHandler::IsTouchUIObject(int pointerId) {
    IUIService* ui = HandlerServices().ui;
    if (!engine::Application::isMobilePlatform()) return ui->IsPointerOverUI(-1);
    if (pointerId < 0 || pointerId >= engine::Input::touchCount()) return false;
    return ui->IsPointerOverUI(engine::Input::GetTouch(pointerId).fingerId);
}

void InputHandler::OnTouchDown(const InputDataList& list) {
    if (list.empty()) return;
    InitJoystickParams();
    for (const InputData& d : list) {
        if (ScreenTouchDown.HasHandlers()) ScreenTouchDown(d.Id, ConvertUICoord(d.Current));
        if (IsTouchUIObject(d.Id)) {
            if (UIClick.HasHandlers()) UIClick(Vector2(d.Current.x, d.Current.y));
            continue;
        }
        if (ProcessJoystickTouchBegin(d)) continue;
        ProcessSingleTouchBegin(d);
        ScreenRayHit hit;
        if (Raycast(d.Current, PickLayers(), hit) && hit.node &&
            HandlerServices().world->IsWorldObject(hit.node->GetInstanceID())) {
            if (Lua::Call<bool>("OnPickCreature", {engine::Variant(int64_t(hit.node->GetInstanceID()))})) return;
        }
        ScreenRayHit ground;
        if (Raycast(d.Current, MoveableMask(), ground) && SceneClick.HasHandlers()) SceneClick(ground.point);
    }
}

bool InputHandler::ProcessJoystickTouchBegin(const InputData& d) {
    if (joystickId_ != -1 || joystickUpFID_ == FrameNumber()) return false;
    Vector2 p = ConvertUICoord(d.Current);
    const engine::Rect& r = JoystickRect;
    if (!(r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height)) return false;
    joystickId_ = d.Id;
    joystickMoveFID_ = FrameNumber();
    joystickData_.center = p;
    joystickData_.radius = 0;
    if (JoystickTouchBegin.HasHandlers()) JoystickTouchBegin(joystickData_);
    return true;
}

bool InputHandler::ProcessSingleTouchBegin(const InputData& d) {
    if (singleTouchId_ != -1 || singleTouchUpFID_ == FrameNumber()) return false;
    singleTouchData_.start = ScreenFraction(d.Current);
    singleTouchData_.end = singleTouchData_.start;
    singleTouchData_.delta = Vector2();
    singleTouchId_ = d.Id;
    if (SingleTouchBegin.HasHandlers()) SingleTouchBegin(singleTouchData_);
    return true;
}

void InputHandler::OnTouchUp(const InputDataList& list) {
    if (ScreenTouchUp.HasHandlers())
        for (const InputData& d : list) ScreenTouchUp(d.Id, ConvertUICoord(d.Current));
    for (const InputData& d : list) ProcessJoystickTouchEnd(d);
    for (const InputData& d : list) ProcessSingleTouchEnd(d);
}

void InputHandler::OnTouchClick(const InputDataList& list) {
    if (!ScreenTouchClick.HasHandlers()) return;
    for (const InputData& d : list) ScreenTouchClick(d.Id, ConvertUICoord(d.Current));
}

void InputHandler::OnTouchHolding(const InputDataList& list) {
    for (const InputData& d : list) ProcessJoystickTouchMoving(d);
    for (const InputData& d : list) ProcessSingleTouchMoving(d);
}

void InputHandler::OnTouchSliding(const InputDataList& list) { OnTouchHolding(list); }

void InputHandler::OnTouchDoubleClick(const InputDataList& list) {
    // A double click on the ground is looked up but, as yet, used by nobody.
    for (const InputData& d : list) {
        if (d.Id != 0 || IsTouchUIObject(0)) continue;
        Vector3 p = ScreenToWorldPosition(d.Current);
        (void)HandlerServices().world->PickTerrainPos(p);
        return;
    }
}

void InputHandler::CalcJoystickData(const InputData& d) {
    Vector2 p = ConvertUICoord(d.Current);
    Vector2 dir = p - joystickData_.center;
    float dist = dir.magnitude();
    dir = dist > 1e-5f ? dir / dist : Vector2();
    joystickData_.dir = dir;
    if (dist - JoystickRadius > 0) {
        joystickData_.center = joystickData_.center + dir * (dist - JoystickRadius);
        joystickData_.radius = 1;
    } else {
        joystickData_.radius = JoystickRadius > 0 ? dist / JoystickRadius : 0;
    }
}

bool InputHandler::ProcessJoystickTouchMoving(const InputData& d) {
    int frame = FrameNumber();
    if (d.Id != joystickId_ || joystickUpFID_ == frame || joystickMoveFID_ == frame) return false;
    CalcJoystickData(d);
    if (JoystickTouchMoving.HasHandlers()) JoystickTouchMoving(joystickData_);
    joystickMoveFID_ = frame;
    return true;
}

bool InputHandler::ProcessJoystickTouchEnd(const InputData& d) {
    if (d.Id != joystickId_) return false;
    CalcJoystickData(d);
    if (JoystickTouchEnd.HasHandlers()) JoystickTouchEnd(joystickData_);
    joystickId_ = -1;
    joystickUpFID_ = FrameNumber();
    return true;
}

void InputHandler::CalcSingleTouchData(const InputData& d) {
    Vector2 end = ScreenFraction(d.Current);
    singleTouchData_.delta = end - singleTouchData_.end;
    singleTouchData_.end = end;
}

bool InputHandler::ProcessSingleTouchMoving(const InputData& d) {
    int frame = FrameNumber();
    if (d.Id != singleTouchId_ || singleTouchUpFID_ == frame || singleTouchMoveFID_ == frame) return false;
    CalcSingleTouchData(d);
    if (SingleTouchMoving.HasHandlers()) SingleTouchMoving(singleTouchData_);
    singleTouchMoveFID_ = frame;
    return true;
}

bool InputHandler::ProcessSingleTouchEnd(const InputData& d) {
    if (d.Id != singleTouchId_) return false;
    CalcSingleTouchData(d);
    if (SingleTouchEnd.HasHandlers()) SingleTouchEnd(singleTouchData_);
    singleTouchId_ = -1;
    singleTouchUpFID_ = FrameNumber();
    return true;
}

void InputHandler::ExInputUpdate() {
    if (ExUpdateAction.HasHandlers()) ExUpdateAction();
    int frame = FrameNumber();
    if (joystickId_ != -1 && frame - joystickMoveFID_ >= kJoystickIdleFrames) {
        if (JoystickTouchEnd.HasHandlers()) JoystickTouchEnd(joystickData_);
        joystickId_ = -1;
        joystickUpFID_ = frame;
    }
}

void InputHandler::DoJoystickTouchMoving(const JoystickData& data) {
    if (JoystickTouchMoving.HasHandlers()) JoystickTouchMoving(data);
}
void InputHandler::DoJoystickTouchEnd(const JoystickData& data) {
    if (JoystickTouchEnd.HasHandlers()) JoystickTouchEnd(data);
}
void InputHandler::DoSkillButtonDown(const KeyData& data) {
    if (SkillButtonDown.HasHandlers()) SkillButtonDown(data);
}

Vector3 InputHandler::ScreenToWorldPosition(Vector3 screenPos) {
    ScreenRayHit hit;
    return Raycast(screenPos, MoveableMask(), hit) ? hit.point : Vector3();
}

void InputHandler::ResetForTests() {
    Shutdown();
    for (TouchEvent* e : {&ScreenTouchDown, &ScreenTouchUp, &ScreenTouchClick}) e->Clear();
    SingleTouchBegin.Clear();
    SingleTouchMoving.Clear();
    SingleTouchEnd.Clear();
    SkillButtonDown.Clear();
    ExUpdateAction.Clear();
    JoystickRadius = 240;
    JoystickRect = engine::Rect();
    JoystickRectWidth = 960;
    JoystickRectHeight = 810;
    CanvasWidth = CanvasHeight = 0;
    joystickId_ = joystickUpFID_ = joystickMoveFID_ = -1;
    singleTouchId_ = singleTouchUpFID_ = singleTouchMoveFID_ = -1;
    joystickData_ = {};
    singleTouchData_ = {};
    factorX_ = factorY_ = 1;
}

// ---- script view

VANTOR_DEFINE_SYSTEM_TYPE(JoystickData, "JoystickData", void)
void JoystickData::Bind(engine::ClassBuilder<JoystickData>& b) {
    using engine::PropNone;
    b.Field("center", &JoystickData::center, PropNone)
        .Field("dir", &JoystickData::dir, PropNone)
        .Field("radius", &JoystickData::radius, PropNone)
        .StaticMethod("New", [] { return std::make_shared<JoystickData>(); });
}

VANTOR_DEFINE_SYSTEM_TYPE(SingleTouchData, "SingleTouchData", void)
void SingleTouchData::Bind(engine::ClassBuilder<SingleTouchData>& b) {
    using engine::PropNone;
    b.Field("start", &SingleTouchData::start, PropNone)
        .Field("end", &SingleTouchData::end, PropNone)
        .Field("delta", &SingleTouchData::delta, PropNone)
        .StaticMethod("New", [] { return std::make_shared<SingleTouchData>(); });
}

VANTOR_DEFINE_SYSTEM_TYPE(KeyData, "KeyData", void)
void KeyData::Bind(engine::ClassBuilder<KeyData>& b) {
    b.Field("keyCode", &KeyData::keyCode, engine::PropNone)
        .StaticMethod("New", [] { return std::make_shared<KeyData>(); })
        .StaticMethod("New", [](const std::string& code) {
            auto k = std::make_shared<KeyData>();
            k->keyCode = code;
            return k;
        });
}

VANTOR_DEFINE_STATIC_LIBRARY(InputHandler, "InputHandler")
void InputHandler::Bind(engine::ClassBuilder<void>& b) {
    auto prop = [&b]<class V>(const char* name, V* var) {
        b.StaticProperty<V>(name, std::function<V()>([var] { return *var; }),
                            std::function<void(V)>([var](V v) { *var = v; }));
    };
    prop("JoystickRadius", &JoystickRadius);
    prop("JoystickRect", &JoystickRect);
    prop("JoystickRectWidth", &JoystickRectWidth);
    prop("JoystickRectHeight", &JoystickRectHeight);
    prop("CanvasWidth", &CanvasWidth);
    prop("CanvasHeight", &CanvasHeight);
    auto need = [](const auto& p) {
        if (!p) throw ArgumentError("InputHandler: a record is required");
        return *p;
    };
    b.StaticMethod("IsInitialized", [] { return IsInitialized(); })
        .StaticMethod("Initialize", [] { Initialize(); })
        .StaticMethod("OnSceneLoadEffects", [] { OnSceneLoadEffects(); })
        .StaticMethod("Shutdown", [] { Shutdown(); })
        .StaticMethod("Enable", [](bool on) { Enable(on); })
        .StaticMethod("ExInputUpdate", [] { ExInputUpdate(); })
        .StaticMethod("DoJoystickTouchMoving",
                      [need](std::shared_ptr<JoystickData> d) { DoJoystickTouchMoving(need(d)); })
        .StaticMethod("DoJoystickTouchEnd", [need](std::shared_ptr<JoystickData> d) { DoJoystickTouchEnd(need(d)); })
        .StaticMethod("DoSkillButtonDown", [need](std::shared_ptr<KeyData> d) { DoSkillButtonDown(need(d)); })
        .StaticMethod("ProcessSingleTouchEnd",
                      [need](std::shared_ptr<InputData> d) { return ProcessSingleTouchEnd(need(d)); })
        .StaticMethod("ScreenToWorldPosition", [](Vector3 p) { return ScreenToWorldPosition(p); });
    auto& events = b.info().events;
    events.push_back(StaticScriptEvent("UIClick", UIClick));
    events.push_back(StaticScriptEvent("SceneClick", SceneClick));
    events.push_back(StaticScriptEvent("ScreenTouchDown", ScreenTouchDown));
    events.push_back(StaticScriptEvent("ScreenTouchUp", ScreenTouchUp));
    events.push_back(StaticScriptEvent("ScreenTouchClick", ScreenTouchClick));
    events.push_back(StaticScriptEvent("JoystickTouchBegin", JoystickTouchBegin));
    events.push_back(StaticScriptEvent("JoystickTouchMoving", JoystickTouchMoving));
    events.push_back(StaticScriptEvent("JoystickTouchEnd", JoystickTouchEnd));
    events.push_back(StaticScriptEvent("SingleTouchBegin", SingleTouchBegin));
    events.push_back(StaticScriptEvent("SingleTouchMoving", SingleTouchMoving));
    events.push_back(StaticScriptEvent("SingleTouchEnd", SingleTouchEnd));
    events.push_back(StaticScriptEvent("SkillButtonDown", SkillButtonDown));
    events.push_back(StaticScriptEvent("ExUpdateAction", ExUpdateAction));
}

}  // namespace vantor::app
