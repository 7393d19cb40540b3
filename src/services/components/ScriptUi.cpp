/*
 * Connects UI widgets to script tables. Panels and list items forward their life-cycle steps and
 * input events to functions found by name in a table, with the table itself as the first argument.
 * A panel gets its table through Init, a list item through its itemLuaTable field, and without a
 * live table the forwarded calls do nothing. List items run the base class step before the
 * script's. The button plug-ins stand apart from this and handle press scaling, sounds and text
 * colours.
 */
#include "services/components/ScriptUi.h"

#include <vector>

#include "app/host/Lua.h"
#include "engine/core/Error.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"
#include "framework/log/Log.h"
#include "ui/widgets/SmallWidgets.h"

namespace vantor::services {

using engine::Variant;

// ---- method-style calls ----

bool ScriptTableCalls::Live() const {
    // Nodes can still be disabled or destroyed while the interpreter is shutting down, so this is
    // asked before a table is entered. The table's own check comes last, once the interpreter is
    // known to be there.
    app::QVLuaState* lua = app::Lua::lua();
    return table_ && lua && !lua->disposed() && table_->IsAlive();
}

Variant ScriptTableCalls::TableValue() const {
    return table_ ? engine::VariantTraits<engine::LuaTablePtr>::To(table_) : Variant();
}

void ScriptTableCalls::CallLuaFuncNoRet(const std::string& name) const {
    if (!Live()) return;
    engine::LuaFunctionPtr f = table_->GetLuaFunction(name);
    // The table goes in as the first argument, as a method call in Lua would pass it. A name the
    // table does not have is no error, so a script defines only the steps it needs.
    if (f) app::Lua::CallNoRet(f, {TableValue()});
}

Variant ScriptTableCalls::CallLuaFunc(const std::string& name) const {
    if (!Live()) return Variant();
    engine::LuaFunctionPtr f = table_->GetLuaFunction(name);
    if (!f) return Variant();
    Variant v = app::Lua::Call(f, {TableValue()});
    // Only a list is passed on. A result of another kind becomes nil, so callers have just these
    // two cases to handle.
    return v.kind() == engine::VariantKind::List ? v : Variant();
}

// The flag, not the value, decides how many arguments are passed. A load that gave no sprite still
// calls fn(table, null object), while a plain completion calls fn(table).
void ScriptTableCalls::CallWithTable(const engine::CallablePtr& fn, Variant more, bool withMore) const {
    if (!fn) return;
    Variant args[2] = {TableValue(), std::move(more)};
    std::vector<Variant> results;
    fn->Invoke(std::span<const Variant>(args, withMore ? 2 : 1), results);
}

// ---- UILuaPanelFL ----

void UILuaPanelFL::Init(const engine::LuaTablePtr& t) {
    // A panel is bound once: later calls keep the first table, and a null table is ignored.
    if (GetLuaTable() || !t) return;
    SetTable(t);
    t->RawSet("transform", Variant(static_cast<const engine::Object*>(transform())));
    t->RawSet("gameObject", Variant(static_cast<const engine::Object*>(gameObject())));
    t->RawSet("_self", Variant(static_cast<const engine::Object*>(this)));
    // The field is required, so a table that leaves it out throws as well. By this point the table
    // is already bound and its three fields are filled in.
    if (t->RawGet("ignoreSafeArea").kind() != engine::VariantKind::Bool)
        throw ArgumentError("UILuaPanelFL.Init: '" + Name() + "': the table's ignoreSafeArea must be a boolean");
}

void UILuaPanelFL::LoadSpriteAsset(const std::string& assetPath, const engine::CallablePtr& fn) {
    // The Ref lets the callback see whether the panel still exists. A load that finishes after the
    // panel is gone is dropped.
    engine::Ref<UILuaPanelFL> self(this);
    // The function type is spelled out because it names the kind of asset wanted: a sprite here, a
    // texture in LoadTextureAsset.
    RequestLoadImageAsset(assetPath, std::function<void(engine::Sprite*)>([self, fn](engine::Sprite* s) {
                              if (fn && self)
                                  self->CallWithTable(fn, Variant(static_cast<const engine::Object*>(s)), true);
                          }));
}

void UILuaPanelFL::LoadTextureAsset(const std::string& assetPath, const engine::CallablePtr& fn) {
    engine::Ref<UILuaPanelFL> self(this);
    RequestLoadImageAsset(assetPath, std::function<void(engine::Texture*)>([self, fn](engine::Texture* t) {
                              if (fn && self)
                                  self->CallWithTable(fn, Variant(static_cast<const engine::Object*>(t)), true);
                          }));
}

void UILuaPanelFL::BeginLoad(const engine::CallablePtr& fn) {
    if (!fn) return UIPanel::BeginLoad();
    engine::Ref<UILuaPanelFL> self(this);
    UIPanel::BeginLoad([self, fn] {
        if (self) self->CallWithTable(fn);
    });
}

Variant UILuaPanelFL::GetField(const std::string& name) const {
    return Live() ? GetLuaTable()->RawGet(name) : Variant();
}

int UILuaPanelFL::RunTweenAction(engine::Tween tween, const engine::CallablePtr& fn) {
    if (!fn) return UIPanel::RunTweenAction(tween, nullptr);
    engine::Ref<UILuaPanelFL> self(this);
    return UIPanel::RunTweenAction(tween, [self, fn] {
        if (self) self->CallWithTable(fn);
    });
}

void UILuaPanelFL::Start() {
    // Init must have run before this step. Without a table the error is logged, not thrown, and
    // the two prepare calls are skipped.
    if (!GetLuaTable()) {
        CoreFoundation::Log::Exception(InvalidOperationError("Lua panel table not found: " + Name()));
        return;
    }
    CallLuaFuncNoRet("OnPrepared");
    CallLuaFuncNoRet("OnPrepareEnd");
}

// An enable that comes before Init finds no table, so the script does not hear of that one.
void UILuaPanelFL::OnEnable() {
    CallLuaFuncNoRet("OnShowing");
    CallLuaFuncNoRet("OnShowed");
}

void UILuaPanelFL::OnDisable() {
    CallLuaFuncNoRet("OnHiding");
    CallLuaFuncNoRet("OnHided");
}

void UILuaPanelFL::OnDestroy() { CallLuaFuncNoRet("OnDestroy"); }

// ---- UILuaListViewItem ----

void UILuaListViewItem::Call(const char* name, std::initializer_list<Variant> args) const {
    // The table is missing until a script assigns it and again after ShutDown; events in those
    // times are skipped.
    if (!itemLuaTable || !itemLuaTable->IsAlive()) return;
    std::vector<Variant> all;
    // The extra slot is for the table: Call("BindData", {3}) reaches the script function as
    // (table, 3).
    all.reserve(args.size() + 1);
    all.push_back(engine::VariantTraits<engine::LuaTablePtr>::To(itemLuaTable));
    all.insert(all.end(), args.begin(), args.end());
    app::Lua::CallNoRet(itemLuaTable, name, std::span<const Variant>(all));
}

void UILuaListViewItem::OnLongPressEventHandler() {
    UIListViewItem::OnLongPressEventHandler();
    Call("OnLongPress", {Variant(dataIndex())});
}

void UILuaListViewItem::OnItemClickEventHandler() {
    UIListViewItem::OnItemClickEventHandler();
    Call("OnClick", {Variant(dataIndex())});
}

void UILuaListViewItem::Initialize(ui::UIListView* list, int index) {
    UIListViewItem::Initialize(list, index);
    Call("OnInitialize", {Variant(static_cast<const engine::Object*>(gameObject())), Variant(index)});
}

bool UILuaListViewItem::BindData(int index, bool forceRefresh) {
    // An item showing index 4 answers BindData(4, false) with true and does no work, while
    // BindData(4, true) binds again. False means that no table is assigned.
    if (index == dataIndex() && !forceRefresh) return true;
    UIListViewItem::BindData(index, forceRefresh);
    if (!itemLuaTable) return false;
    Call("BindData", {Variant(index)});
    return true;
}

void UILuaListViewItem::OnSelect(int index) {
    UIListViewItem::OnSelect(index);
    // The script gets a yes or no, not the selected index. For index 2, an item whose cell index
    // is 2 is told true and an item in another cell false, each with its own data index.
    Call("OnSelect", {Variant(index == cellIndex()), Variant(dataIndex())});
}

void UILuaListViewItem::ForcedRefresh(int index, const engine::VariantList& datas) {
    UIListViewItem::ForcedRefresh(index, datas);
    Call("ForcedRefresh", {Variant(index), Variant(datas)});
}

void UILuaListViewItem::ShutDown() {
    UIListViewItem::ShutDown();
    // Released after the base step, so the item no longer keeps the table alive.
    itemLuaTable.reset();
}

// ---- button plug-ins ----

void UIButtonAnimPlugin::ScaleTo(float endValue, float duration, int type) {
    ui::PressCurve c = ui::PressCurve::Of(type);
    engine::Vector3 to(endValue, endValue, endValue);
    // A duration of zero or less leaves a tween no time to run, so the end scale is set at once.
    if (c.immediate || duration <= 0) {
        transform()->set_localScale(to);
        return;
    }
    engine::Tween t = engine::Tween::Scale(transform(), to, duration);
    if (c.spring) t.SetEase(&ui::PressCurve::Spring);
    else t.SetEase(c.ease);
}

void UIButtonAudioPlugin::OnPointerDown(engine::AudioClip* clip) {
    // The hook may be unset; without it, or without a clip, the press stays silent.
    const ui::UIAudioEx::PlayUIAudioAction& play = ui::UIAudioEx::doPlayUIAudio();
    if (clip && play) play(clip);
}

void UIButtonTextPlugin::OnStateChanged(int state, engine::Text* text, const engine::ColorBlock& colors) {
    if (!text) return;
    // A state outside 1 to 3, 0 included, gets the normal colour.
    text->set_color(state == 1   ? colors.highlightedColor
                    : state == 2 ? colors.pressedColor
                    : state == 3 ? colors.disabledColor
                                 : colors.normalColor);
}

// ---- script names ----

VANTOR_DEFINE_TYPE(UILuaPanelFL, "UILuaPanelFL")
void UILuaPanelFL::Bind(engine::ClassBuilder<UILuaPanelFL>& b) {
    using P = UILuaPanelFL;
    using engine::CallablePtr;
    b.Method("Init", [](P& p, engine::LuaTablePtr t) { p.Init(t); })
        .Method("LoadSpriteAsset", [](P& p, std::string path, CallablePtr fn) { p.LoadSpriteAsset(path, fn); })
        .Method("LoadTextureAsset", [](P& p, std::string path, CallablePtr fn) { p.LoadTextureAsset(path, fn); })
        .Method("BeginLoad", [](P& p, CallablePtr fn) { p.BeginLoad(fn); })
        .Method("GetField", [](const P& p, std::string name) { return p.GetField(name); })
        .Method("RunTweenAction", [](P& p, std::shared_ptr<engine::Tween> t, CallablePtr fn) {
            // A null tween becomes a default one, so the pointer is not dereferenced.
            return p.RunTweenAction(t ? *t : engine::Tween(), fn);
        });
}

VANTOR_DEFINE_TYPE(UILuaListViewItem, "UILuaListViewItem")
void UILuaListViewItem::Bind(engine::ClassBuilder<UILuaListViewItem>& b) {
    using C = UILuaListViewItem;
    b.Field("itemLuaTable", &C::itemLuaTable, engine::PropNone)
        .Method("Initialize", [](C& c, ui::UIListView* list, int index) { c.Initialize(list, index); })
        .Method("BindData", [](C& c, int index, bool force) { return c.BindData(index, force); })
        .Method("OnSelect", [](C& c, int index) { c.OnSelect(index); })
        .Method("ForcedRefresh", [](C& c, int index, engine::VariantList datas) { c.ForcedRefresh(index, datas); })
        .Method("ShutDown", [](C& c) { c.ShutDown(); })
        .Method("OnItemClickEventHandler", [](C& c) { c.OnItemClickEventHandler(); });
}

VANTOR_DEFINE_TYPE(VantorLuaBridge, "VantorLuaBridge")
void VantorLuaBridge::Bind(engine::ClassBuilder<VantorLuaBridge>& b) {
    b.Method("SetLuaTable", [](VantorLuaBridge& x, engine::LuaTablePtr t) { x.SetLuaTable(std::move(t)); });
}

// The three plug-ins define their type names but bind no members.
VANTOR_DEFINE_TYPE(UIButtonAnimPlugin, "UIButtonAnimPlugin")
void UIButtonAnimPlugin::Bind(engine::ClassBuilder<UIButtonAnimPlugin>&) {}
VANTOR_DEFINE_TYPE(UIButtonAudioPlugin, "UIButtonAudioPlugin")
void UIButtonAudioPlugin::Bind(engine::ClassBuilder<UIButtonAudioPlugin>&) {}
VANTOR_DEFINE_TYPE(UIButtonTextPlugin, "UIButtonTextPlugin")
void UIButtonTextPlugin::Bind(engine::ClassBuilder<UIButtonTextPlugin>&) {}

}  // namespace vantor::services
