/*
 * Keeps pooled name plates above world objects. Creating a panel reuses a parked one or makes a
 * bare root, binds it to the object and moves it under the shown root; LoadUI then adds a copy of
 * the cached template. From there the component on the root places the panel in LateUpdate from
 * the main camera's view, while the static Update periodically reorders the panels in use by
 * depth. UIRootUtilsLibrary::Initilize should run before panels are made, since it fills the
 * screen mapping and the two parent nodes that creation and placement read. The lists, templates
 * and sort settings sit in one shared state slot.
 */
#include "ui/hud/HeadPanels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "assets/AssetManager.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/scene/GlobalEffectClick.h"

namespace vantor::ui {

using engine::GameObject;
using engine::RectTransform;
using engine::Ref;
using engine::Vector3;
using GameWorld::BaseObject;

namespace {

// A live panel is in all and in exactly one of inUse and parked. Create and Release move it
// between those two, and DestoryAll takes it out of both parked and all.
struct HeadPanelState {
    std::vector<UIHeadPanel::Ptr> inUse;  // drawing order after each sort
    std::vector<UIHeadPanel::Ptr> all;
    std::vector<UIHeadPanel::Ptr> parked;
    // By full template name: two names with one hash never share a template.
    std::map<std::string, Ref<GameObject>, std::less<>> templates;
    float offsetHeight = 2;
    float sortInterval = 1;
    // Starts at a full second, so the first sort waits about that long instead of running on the
    // first frame.
    float sortCountdown = 1;
    bool sort = true;
};
engine::StateSlot<HeadPanelState> headPanelState;
HeadPanelState& HS() { return headPanelState.Get("UIHeadPanel"); }

render::UIRootUtils& Root() { return render::UIRootUtils::Current(); }

RectTransform* PanelRectOf(GameObject* go) {
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    return rt ? rt : go->AddComponent<RectTransform>();
}

// The child of root named name, or a new one with a rect transform (world placement kept, scale 1).
GameObject* FindOrMakeChild(engine::Transform* root, const char* name, bool first) {
    if (engine::Transform* t = root->Find(name)) return t->gameObject();
    GameObject* go = GameObject::Create(name);
    RectTransform* rt = PanelRectOf(go);
    rt->SetParent(root, true);
    rt->set_localScale(Vector3(1, 1, 1));
    if (first) rt->SetAsFirstSibling();
    return go;
}

// Sets a rect's local position so that the layout keeps it: the anchored position moves with it
// (a canvas pass lays rects out again from their anchored positions).
void PlaceLocal(engine::Transform* t, Vector3 p) {
    if (auto* rt = dynamic_cast<RectTransform*>(t)) {
        // The layout has to be current before the local position is read, because the shift is the
        // difference from it. With a local position of (10, 5) and a goal of (30, 5), the anchored
        // position moves by (20, 0).
        rt->EnsureLayout();
        const Vector3 cur = rt->localPosition();
        rt->set_anchoredPosition(rt->anchoredPosition() + engine::Vector2(p.x - cur.x, p.y - cur.y));
    }
    // Also carries z, which the two-part anchored position cannot hold. The depth sort in
    // UIHeadPanel::Update reads this z.
    t->set_localPosition(p);
}

// Matches by address and removes the first hit; a panel that is not in the list leaves it
// unchanged.
void Erase(std::vector<UIHeadPanel::Ptr>& v, const UIHeadPanel* p) {
    auto it = std::find_if(v.begin(), v.end(), [p](const UIHeadPanel::Ptr& q) { return q.get() == p; });
    if (it != v.end()) v.erase(it);
}

}  // namespace

VANTOR_STATE(kHeadPanelState, "UIHeadPanel", headPanelState);

// ---- UIRootUtils ----

void UIRootUtilsLibrary::Initilize() {
    GameObject* rootNode = GameObject::Find("UIRoot");
    if (!rootNode) return;
    render::UIRootUtils& u = Root();
    RectTransform* rt = PanelRectOf(rootNode);
    u.offsetX = rt->offsetMin().x;
    u.offsetY = rt->offsetMin().y;
    // The signs of the size are dropped, so that a viewport coordinate from 0 to 1 always maps
    // onto a positive width and height in LateUpdate.
    u.scale = Vector3(std::fabs(rt->sizeDelta().x), std::fabs(rt->sizeDelta().y), rt->localScale().z);
    // Existing children are found by name first, so a repeated call reuses the same two roots
    // along with the panels already under them.
    GameObject* shown = FindOrMakeChild(rt, "UIHeadPanels", true);
    u.uiPopPanels = shown;
    u.uiPopPanelsTransform = PanelRectOf(shown);
    GameObject* pool = FindOrMakeChild(rt, "UIHeadPanelsPool", false);
    pool->SetActive(false);
    u.uiPopPanelsPool = pool;
    u.uiPopPanelsPoolTransform = PanelRectOf(pool);
}

GameObject* UIRootUtilsLibrary::uiPopPanels() { return Root().uiPopPanels.get(); }
RectTransform* UIRootUtilsLibrary::uiPopPanelsTransform() { return Root().uiPopPanelsTransform.get(); }
GameObject* UIRootUtilsLibrary::uiPopPanelsPool() { return Root().uiPopPanelsPool.get(); }
RectTransform* UIRootUtilsLibrary::uiPopPanelsPoolTransform() { return Root().uiPopPanelsPoolTransform.get(); }

// ---- placement ----

void UIHeadPanelComponent::LateUpdate() {
    BaseObject* obj = bindObject.get();
    GameObject* node = obj ? obj->Graph() : nullptr;
    // An unbound panel, or one whose object has no node yet, keeps its last position and scale.
    if (!node) return;
    // No main camera (a scene switch): keep the last placement this frame.
    engine::Camera* cam = engine::Camera::main();
    if (!cam) return;
    engine::Transform* t = node->transform();
    const Vector3 p = t->position();
    const float s = t->localScale().y;
    // The height offset grows with the object's own y scale: an offset of 2 on a node scaled 1.5
    // aims 3 units above its position.
    const Vector3 v = cam->WorldToViewportPoint(Vector3(p.x, p.y + offsetHeight * s, p.z));
    engine::Transform* self = transform();
    // Hides by scale alone and leaves the active flag to SetVisible and the pool. The position is
    // not updated either, so a hidden panel keeps the depth of its last placement for the sort.
    if (v.z <= 0 || v.z >= kMaxDistance) {
        self->set_localScale(Vector3(0, 0, 0));
        return;
    }
    const render::UIRootUtils& u = Root();
    // Rounds up to whole units, before and after the offset. With v.x 0.5003, a width of 1920 and
    // an offset of -960, the product 960.576 becomes 961 and the result is 1. The view depth goes
    // into z for the sort.
    PlaceLocal(self, Vector3(std::ceil(std::ceil(v.x * u.scale.x) + u.offsetX),
                             std::ceil(std::ceil(v.y * u.scale.y) + u.offsetY), v.z));
    self->set_localScale(Vector3(1, 1, 1));
}

// ---- panels ----

int32_t UIHeadPanel::NameHash(const std::string& name) {
    // Unsigned arithmetic lets long names wrap around without undefined behaviour, and bytes are
    // read as unsigned so the result does not depend on the sign of char. For "ab" it gives 31 *
    // 97 + 98 = 3105. Pool and template lookups compare the full name, not this value.
    uint32_t h = 0;
    for (unsigned char c : name) h = 31 * h + c;
    return int32_t(h);
}

// Builds only the root with its component, under the pool root. The panel is in no list yet and
// has no template copy; Create does the first and LoadUI the second.
UIHeadPanel::Ptr UIHeadPanel::MakeNew(const std::string& name) {
    auto p = std::make_shared<UIHeadPanel>();
    p->resName_ = name;
    p->resHash_ = NameHash(name);
    GameObject* go = GameObject::Create("ui_head_panel");
    RectTransform* rt = PanelRectOf(go);
    p->root_ = go;
    p->rootTransform_ = rt;
    p->headComponent_ = go->AddComponent<UIHeadPanelComponent>();
    rt->SetParent(Root().uiPopPanelsPoolTransform.get(), true);
    return p;
}

UIHeadPanel::Ptr UIHeadPanel::Create(BaseObject* obj, const std::string& name) {
    if (!obj) return nullptr;
    HeadPanelState& s = HS();
    Ptr panel;
    // A reused panel still has its template copy, so a later LoadUI returns at once. The copy also
    // keeps the active flag that the last user left on it, because Release only switches off the
    // root.
    auto it = std::find_if(s.parked.begin(), s.parked.end(), [&](const Ptr& p) { return p->resName_ == name; });
    if (it != s.parked.end()) {
        panel = *it;
        s.parked.erase(it);
        panel->parked_ = false;
        if (GameObject* r = panel->root_.get()) r->SetActive(true);
    } else {
        panel = MakeNew(name);
        s.all.push_back(panel);
    }
    s.inUse.push_back(panel);
    if (RectTransform* rt = panel->rootTransform_.get()) {
        rt->SetParent(Root().uiPopPanelsTransform.get(), true);
        // Needed after the reparenting, which keeps the world scale and may change the local one,
        // and because LateUpdate may have left a scale of 0 before the panel was parked.
        rt->set_localScale(Vector3(1, 1, 1));
    }
    // Release clears the panel's reference, so a reused panel always comes through here and its
    // component receives the new object as well.
    if (panel->bindObject_.get() != obj) panel->SetBindObject(obj);
    return panel;
}

void UIHeadPanel::Release(const Ptr& panel) {
    if (!panel) return;
    // A second release would put the panel in the pool twice and hand it to two owners.
    if (panel->parked_) {
        CoreFoundation::Log::Warning("UIHeadPanel.Release: the panel of " + panel->resName_ + " is already parked");
        return;
    }
    HeadPanelState& s = HS();
    Erase(s.inUse, panel.get());
    panel->parked_ = true;
    if (GameObject* r = panel->root_.get()) r->SetActive(false);
    // Only the panel's own reference is cleared. The component's one is overwritten when Create
    // binds the panel again.
    panel->bindObject_ = nullptr;
    if (RectTransform* rt = panel->rootTransform_.get()) rt->SetParent(Root().uiPopPanelsPoolTransform.get(), true);
    s.parked.push_back(panel);
}

void UIHeadPanel::DestoryAll() {
    HeadPanelState& s = HS();
    for (const Ptr& p : s.parked) {
        p->bindObject_ = nullptr;
        if (UIHeadPanelComponent* c = p->headComponent_.get()) c->bindObject = nullptr;
        if (GameObject* r = p->root_.get()) engine::Destroy(r);
        // Callers may still hold the shared pointer. With the references cleared, GetChild returns
        // null, Visible is false and LoadUI throws. parked_ stays true, so a late Release is
        // refused instead of putting a dead panel back in the pool.
        p->root_ = nullptr;
        p->rootTransform_ = nullptr;
        p->headPanel_ = nullptr;
        p->headComponent_ = nullptr;
        Erase(s.all, p.get());
    }
    s.parked.clear();
}

void UIHeadPanel::Update() {
    HeadPanelState& s = HS();
    if (!s.sort) return;
    // Tested before the subtraction, so the sort runs on the call after the countdown falls below
    // zero. With 1 second left and frames of 0.25, five calls bring it to -0.25 and the sixth
    // sorts. While sorting is off the countdown stands still.
    if (s.sortCountdown >= 0) {
        s.sortCountdown -= engine::Time::deltaTime();
        return;
    }
    // Farthest first, so that nearer panels draw over them.
    std::sort(s.inUse.begin(), s.inUse.end(), [](const Ptr& a, const Ptr& b) {
        // A panel without a transform counts as depth 0 and so ends up among the nearest. The
        // comparison must stay strict for std::sort; panels of equal depth have no guaranteed
        // order.
        const float za = a->rootTransform_ ? a->rootTransform_->localPosition().z : 0;
        const float zb = b->rootTransform_ ? b->rootTransform_->localPosition().z : 0;
        return za > zb;
    });
    for (size_t i = 0; i < s.inUse.size(); ++i)
        if (RectTransform* rt = s.inUse[i]->rootTransform_.get()) rt->SetSiblingIndex(int(i));
    s.sortCountdown = s.sortInterval;
}

bool UIHeadPanel::SortHeadPanel() { return HS().sort; }
void UIHeadPanel::SetSortHeadPanel(bool on) { HS().sort = on; }
float UIHeadPanel::SortHeadPanelInterval() { return HS().sortInterval; }
void UIHeadPanel::SetSortHeadPanelInterval(float seconds) { HS().sortInterval = seconds; }
float UIHeadPanel::OffsetHeight() { return HS().offsetHeight; }
size_t UIHeadPanel::InUseCount() { return HS().inUse.size(); }
size_t UIHeadPanel::ParkedCount() { return HS().parked.size(); }
size_t UIHeadPanel::AllCount() { return HS().all.size(); }

void UIHeadPanel::LoadUI() {
    // One copy per panel: further calls do nothing while the copy lives.
    if (headPanel_) return;
    if (!root_) throw InvalidOperationError("UIHeadPanel.LoadUI: the panel of " + resName_ + " is destroyed");
    HeadPanelState& s = HS();
    auto it = s.templates.find(resName_);
    // The cached reference can be empty if the template was destroyed meanwhile. That case loads
    // it again and replaces the entry.
    GameObject* templ = it != s.templates.end() ? it->second.get() : nullptr;
    if (!templ) {
        templ = assets::AssetManager::Load<GameObject>(resName_);
        if (!templ) throw ArgumentError("UIHeadPanel.LoadUI: the template " + resName_ + " does not load");
        s.templates[resName_] = templ;
    }
    GameObject* copy = engine::Instantiate(templ);
    // The copy stays hidden until SetVisible(true) is called after loading.
    copy->SetActive(false);
    copy->transform()->SetParent(rootTransform_.get(), true);
    // Scale and position are reset after the reparenting, because keeping the world placement
    // rewrites both local values.
    copy->transform()->set_localScale(Vector3(1, 1, 1));
    copy->transform()->set_localPosition(Vector3(0, 0, 0));
    headPanel_ = copy;
}

// The path starts at the template copy, not at the panel's root, so nothing is found before
// LoadUI.
GameObject* UIHeadPanel::GetChild(const std::string& path) const {
    GameObject* hp = headPanel_.get();
    if (!hp) return nullptr;
    engine::Transform* t = hp->transform()->Find(path);
    return t ? t->gameObject() : nullptr;
}

void UIHeadPanel::SetBindObject(BaseObject* obj) {
    // Two references have to agree: the panel's own decides visibility, the component's drives
    // placement.
    bindObject_ = obj;
    if (UIHeadPanelComponent* c = headComponent_.get()) c->bindObject = obj;
}

void UIHeadPanel::OnChangeBindObject(BaseObject*, BaseObject* now) {
    if (UIHeadPanelComponent* c = headComponent_.get()) c->bindObject = now;
}

void UIHeadPanel::SetOffsetHeight(float h) {
    HS().offsetHeight = h;
    // The component's value is the one placement uses. Other panels keep their own height,
    // although OffsetHeight() now reports this one for all of them.
    if (UIHeadPanelComponent* c = headComponent_.get()) c->offsetHeight = h;
}

// Tells whether the panel is switched on, not whether it is on screen: one hidden by distance
// through its scale still counts as visible.
bool UIHeadPanel::Visible() const {
    BaseObject* obj = bindObject_.get();
    GameObject* hp = headPanel_.get();
    return hp && obj && hp->activeSelf() && obj->Active();
}

void UIHeadPanel::SetVisible(bool on) {
    BaseObject* obj = bindObject_.get();
    GameObject* hp = headPanel_.get();
    // A request made before LoadUI, or while the object has no node, is dropped and not
    // remembered, so the caller has to repeat it later.
    if (obj && obj->Graph() && hp) hp->SetActive(on);
}

// ---- script surface ----

VANTOR_DEFINE_STATIC_LIBRARY(UIRootUtilsLibrary, "UIRootUtils")
void UIRootUtilsLibrary::Bind(engine::ClassBuilder<void>& b) {
    using GoRef = GameObject*;
    using RtRef = RectTransform*;
    // The setters write the same shared values that LateUpdate and the pool read, so a script can
    // replace the mapping or the parents at run time.
    b.StaticMethod("Initilize", [] { Initilize(); })
        .StaticProperty<float>(
            "offsetX", [] { return Root().offsetX; }, [](float v) { Root().offsetX = v; })
        .StaticProperty<float>(
            "offsetY", [] { return Root().offsetY; }, [](float v) { Root().offsetY = v; })
        .StaticProperty<Vector3>(
            "scale", [] { return Root().scale; }, [](Vector3 v) { Root().scale = v; })
        .StaticProperty<GoRef>(
            "uiPopPanels", [] { return uiPopPanels(); }, [](GoRef v) { Root().uiPopPanels = v; })
        .StaticProperty<RtRef>(
            "uiPopPanelsTransform", [] { return uiPopPanelsTransform(); },
            [](RtRef v) { Root().uiPopPanelsTransform = v; })
        .StaticProperty<GoRef>(
            "uiPopPanelsPool", [] { return uiPopPanelsPool(); }, [](GoRef v) { Root().uiPopPanelsPool = v; })
        .StaticProperty<RtRef>(
            "uiPopPanelsPoolTransform", [] { return uiPopPanelsPoolTransform(); },
            [](RtRef v) { Root().uiPopPanelsPoolTransform = v; });
}

VANTOR_DEFINE_TYPE(UIHeadPanelComponent, "UIHeadPanelComponent")
void UIHeadPanelComponent::Bind(engine::ClassBuilder<UIHeadPanelComponent>& b) {
    b.Field("bindObject", &UIHeadPanelComponent::bindObject, engine::PropNone)
        .Field("offsetHeight", &UIHeadPanelComponent::offsetHeight);
}

VANTOR_DEFINE_SYSTEM_TYPE(UIHeadPanel, "UIHeadPanel", void)
void UIHeadPanel::Bind(engine::ClassBuilder<UIHeadPanel>& b) {
    // OffsetHeight is an instance property with a shared getter: reading it on one panel gives the
    // value last set on any panel.
    b.StaticMethod("Create", [](BaseObject* obj, const std::string& name) { return Create(obj, name); })
        .StaticMethod("Release", [](const Ptr& p) { Release(p); })
        .StaticMethod("DestoryAll", [] { DestoryAll(); })
        .StaticMethod("Update", [] { Update(); })
        .StaticProperty<bool>(
            "SortHeadPanel", [] { return SortHeadPanel(); }, [](bool v) { SetSortHeadPanel(v); })
        .StaticProperty<float>(
            "SortHeadPanelInterval", [] { return SortHeadPanelInterval(); },
            [](float v) { SetSortHeadPanelInterval(v); })
        .Method("LoadUI", &UIHeadPanel::LoadUI)
        .Method("GetChild", &UIHeadPanel::GetChild)
        .Method("OnInitilize", &UIHeadPanel::OnInitilize)
        .Method("OnChangeBindObject", &UIHeadPanel::OnChangeBindObject)
        .Method("OnUpdate", &UIHeadPanel::OnUpdate)
        .Property("BindObject", &UIHeadPanel::BindObject, &UIHeadPanel::SetBindObject)
        .Property("transform", &UIHeadPanel::transform)
        .Property(
            "OffsetHeight", [](UIHeadPanel&) { return OffsetHeight(); }, &UIHeadPanel::SetOffsetHeight)
        .Property("Visible", &UIHeadPanel::Visible, &UIHeadPanel::SetVisible)
        .Property("resName", &UIHeadPanel::resName)
        .Property("resHash", &UIHeadPanel::resHash);
}

}  // namespace vantor::ui
