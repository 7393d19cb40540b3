/*
 * Shows a long list with nodes only for the items in view. Every item has a record with its start
 * and end along the scroll axis; ShowAt compares these with the view window, parks the nodes that
 * left and places nodes for those that entered. Nodes come from a pool per template, and free ones
 * wait under one inactive node shared by all lists. A Lua table supplies template names, tags,
 * sizes and line counts, and is told when items enter or leave. SetInitData has to register the
 * table and templates before FillContent builds the records; later scrolling reaches ShowAt
 * through OnScrolled. PointLineTool, separate from the list, sets child nodes on the keys of a
 * curve.
 */
#include "ui/controls/ScrollRectEx.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/script/LuaApi.h"
#include "engine/script/LuaRef.h"
#include "engine/ui/Canvas.h"
#include "framework/log/Log.h"

namespace vantor::ui {

using engine::GameObject;
using engine::RectTransform;
using engine::Ref;
using engine::Vector2;

namespace {

struct ScrollRectExState {
    // The pool node every list parks its nodes under; it lives as long as the runtime.
    Ref<GameObject> pool;
};
engine::StateSlot<ScrollRectExState> scrollRectExState;
ScrollRectExState& PoolS() { return scrollRectExState.Get("ScrollRectEx"); }

// Null for no node and for a node whose transform is not a RectTransform; callers then measure an
// empty rect or skip the positioning.
RectTransform* RectOf(GameObject* go) { return go ? dynamic_cast<RectTransform*>(go->transform()) : nullptr; }

}  // namespace

VANTOR_STATE(kScrollRectExState, "ScrollRectEx", scrollRectExState);

// Null until a first SetInitData has made the pool node.
GameObject* ScrollRectEx::globalPool() { return PoolS().pool.get(); }

// ---- script calls ----

bool ScrollRectEx::CallScript(const char* name, GameObject* node, int index, int nargs) {
    // Calls a function of the script table. True means its single result is on the Lua stack, and
    // the caller must read it and then call EndCall. False means there is no answer: the table is
    // gone, the function is absent or it failed, and callers fall back to their defaults.
    if (!m_luaTab || !m_luaTab->IsAlive()) return false;
    engine::LuaState& s = m_luaTab->state();
    lua_State* L = m_luaTab->L();
    callTop_ = lua_gettop(L);
    s.PushErrorHandler();
    m_luaTab->Push();
    if (!lua_istable(L, -1)) {
        lua_settop(L, callTop_);
        return false;
    }
    // lua_getfield follows __index, so the function may come from a class table behind the
    // instance.
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, callTop_);
        return false;
    }
    // With the table removed, the function sits directly above the error handler. It gets no self:
    // the arguments are the node and the zero-based index, or nothing when nargs is 0.
    lua_remove(L, -2);
    if (nargs == 2) {
        s.PushObject(node);
        lua_pushinteger(L, index);
    }
    try {
        s.ProtectedCall(nargs, 1, callTop_);
    } catch (const std::exception& e) {
        // A script fault costs that one answer; the list goes on with the defaults.
        CoreFoundation::Log::Error(std::string("ScrollRectEx '") + gameObject()->name() + "': " + name + ": " +
                                   e.what());
        return false;
    }
    return true;
}

void ScrollRectEx::EndCall() { lua_settop(m_luaTab->L(), callTop_); }

float ScrollRectEx::CallNumber(const char* name, int index) {
    if (!CallScript(name, nullptr, index)) return 0;
    lua_State* L = m_luaTab->L();
    // Only a real number counts; the type test keeps lua_tonumber from accepting a numeric string.
    // NaN and infinity become 0 below, which ItemSize and LineCount read as "use the default".
    float v = lua_type(L, -1) == LUA_TNUMBER ? float(lua_tonumber(L, -1)) : 0.0f;
    EndCall();
    return std::isfinite(v) ? v : 0.0f;
}

void ScrollRectEx::CallPrefabName(int index, std::string& out) {
    if (CallScript("GetItemPrefabName", nullptr, index)) {
        lua_State* L = m_luaTab->L();
        if (lua_type(L, -1) == LUA_TSTRING) {
            size_t len = 0;
            const char* p = lua_tolstring(L, -1, &len);
            // Copied before EndCall, because Lua guarantees the pointer only while the string is
            // on the stack.
            out.assign(p, len);
            EndCall();
            return;
        }
        EndCall();
    }
    out = defaultPrefabName_;
}

// Unlike the template name, a tag may also be a number, which lua_tolstring turns into text, so 7
// is stored as "7". Without a usable answer the tag is empty.
void ScrollRectEx::CallTag(int index, std::string& out) {
    out.clear();
    if (!CallScript("GetItemTag", nullptr, index)) return;
    lua_State* L = m_luaTab->L();
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        size_t len = 0;
        const char* p = lua_tolstring(L, -1, &len);
        out.assign(p, len);
    }
    EndCall();
}

void ScrollRectEx::CallVoid(const char* name, GameObject* node, int index) {
    if (CallScript(name, node, index)) EndCall();
}

void ScrollRectEx::CallNoArgs(const char* name) {
    if (CallScript(name, nullptr, 0, 0)) EndCall();
}

// ---- set-up ----

ScrollRectEx::Template* ScrollRectEx::FindTemplate(std::string_view name) {
    auto it = prefabMap_.find(name);
    return it == prefabMap_.end() ? nullptr : &it->second;
}
const ScrollRectEx::Template* ScrollRectEx::FindTemplate(std::string_view name) const {
    auto it = prefabMap_.find(name);
    return it == prefabMap_.end() ? nullptr : &it->second;
}

int ScrollRectEx::pooledCount(std::string_view prefabName) const {
    const Template* t = FindTemplate(prefabName);
    if (!t) return 0;
    // Entries whose node was destroyed elsewhere stay in the vector as empty handles and are not
    // counted.
    return int(std::count_if(t->pool.begin(), t->pool.end(), [](const Ref<GameObject>& g) { return bool(g); }));
}

// Caches the scroll axis and the view's length along it. The placing code works from these cached
// values, so call it again after layoutType or the node's rect changes.
void ScrollRectEx::ResetViewSize() {
    isVertical_ = layoutType == ListViewLayoutType::Vertical;
    RectTransform* r = RectOf(gameObject());
    engine::Rect rect = r ? r->rect() : engine::Rect();
    viewSize_ = isVertical_ ? rect.height : rect.width;
}

// May be called again to add templates, but a name registered earlier is rejected with
// ArgumentError. A null prefabNames registers nothing and only replaces the script table.
void ScrollRectEx::SetInitData(engine::LuaTablePtr luaTab, engine::LuaTablePtr prefabNames) {
    // Read and check every entry before anything changes.
    struct Entry {
        std::string name;
        GameObject* go;
    };
    std::vector<Entry> entries;
    if (prefabNames && prefabNames->IsAlive()) {
        size_t n = prefabNames->Length();
        for (size_t i = 1; i <= n; ++i) {
            engine::LuaTablePtr e = prefabNames->TableAt(int64_t(i));
            if (!e)
                throw ArgumentError("ScrollRectEx.SetInitData: prefab entry " + std::to_string(i) + " is not a table");
            engine::Variant name = e->RawGet("name");
            if (name.kind() != engine::VariantKind::String)
                throw ArgumentError("ScrollRectEx.SetInitData: prefab entry " + std::to_string(i) + " has no name");
            auto* go = e->RawGet("gameobject").AsObjectOf<GameObject>();
            if (!go)
                throw ArgumentError("ScrollRectEx.SetInitData: prefab '" + name.AsString() + "' has no game object");
            const std::string& nm = name.AsString();
            // Checks the map and the entries read so far, because this call's names enter the map
            // only after the whole table has passed.
            bool twice = prefabMap_.count(nm) ||
                         std::any_of(entries.begin(), entries.end(), [&](const Entry& x) { return x.name == nm; });
            if (twice) throw ArgumentError("ScrollRectEx.SetInitData: prefab '" + nm + "' is registered twice");
            entries.push_back({nm, go});
        }
    }

    ScrollRectExState& st = PoolS();
    // The first list to get here makes the shared pool; a destroyed pool empties the handle and is
    // made again.
    if (!st.pool) {
        GameObject* pool = GameObject::Create("ScrollRectExPool");
        pool->AddComponent<RectTransform>();
        if (GameObject* root = GameObject::Find("UIRoot")) pool->transform()->SetParent(root->transform(), false);
        pool->transform()->set_localScale(engine::Vector3(1, 1, 1));
        pool->transform()->set_localPosition(engine::Vector3(3000, 0, 0));
        // Parked nodes are hidden by their inactive parent, without changing their own active
        // flag.
        pool->SetActive(false);
        st.pool = Ref<GameObject>(pool);
    }

    // Must come before the loop, which uses isVertical_ to choose between a template's height and
    // width.
    ResetViewSize();
    for (const Entry& e : entries) {
        Template& t = prefabMap_[e.name];
        RectTransform* r = RectOf(e.go);
        // Measured before the node moves to the pool, since a rect with stretched anchors depends
        // on its parent.
        engine::Rect rect = r ? r->rect() : engine::Rect();
        t.info.size = isVertical_ ? rect.height : rect.width;
        t.info.model = Ref<GameObject>(e.go);
        t.hash = engine::Animator::StringToHash(e.name);
        // The last entry of the table ends up as the default template.
        defaultPrefabName_ = e.name;
        e.go->transform()->SetParent(st.pool->transform(), false);
        // The template node is itself the first free node of its pool, so the first item of that
        // name uses it and later ones are cloned.
        t.pool.push_back(Ref<GameObject>(e.go));
    }

    m_luaTab = std::move(luaTab);
    auto* sr = gameObject()->GetComponent<engine::ScrollRect>();
    // The listener is removed only when the scroll rect has changed and added only to a new one,
    // so a repeated SetInitData does not make OnScrolled run twice per event.
    if (scrollRect_ && scrollRect_.get() != sr) scrollRect_->onValueChanged.RemoveListener(scrollToken_);
    if (sr && scrollRect_.get() != sr) {
        Ref<ScrollRectEx> self(this);
        scrollToken_ = sr->onValueChanged.AddListener([self](Vector2 n) {
            if (self) self->OnScrolled(n);
        });
    }
    scrollRect_ = Ref<engine::ScrollRect>(sr);
    if (sr) {
        sr->horizontal = !isVertical_;
        sr->vertical = isVertical_;
    }
}

// ---- items ----

float ScrollRectEx::ItemSize(const ListItem& item, int index) {
    // Needs item.prefabName to be set already. A script answer of 0 selects the size measured at
    // registration: a template 80 high gives 80 in a vertical list.
    float size = CallNumber("GetItemSize", index);
    if (size == 0)
        if (const Template* t = FindTemplate(item.prefabName)) size = t->info.size;
    return size;
}

int ScrollRectEx::LineCount(int index) {
    // The answer is cut to a whole number, so 2.9 means 2, while 0.5 becomes 0 and selects rowNum.
    int r = int(CallNumber("GetRowNum", index));
    if (r == 0) r = rowNum;
    return std::max(1, r);  // a line holds one item at least
}

void ScrollRectEx::SetItemFromScript(ListItem& item, int index) {
    item.index = index;
    // The scratch strings are members so that their storage is reused from item to item, and the
    // record is written only when the text differs.
    CallPrefabName(index, nameScratch_);
    if (item.prefabName != nameScratch_) item.prefabName = nameScratch_;
    item.prefabHash = engine::Animator::StringToHash(item.prefabName);
    CallTag(index, tagScratch_);
    if (item.tag != tagScratch_) item.tag = tagScratch_;
}

void ScrollRectEx::Park(ListItem& item, bool leave) {
    GameObject* go = item.go.get();
    // The record lets go of its node before the callback, so a script that reaches the list from
    // OnItemLeave finds this item already without one.
    item.go = Ref<GameObject>();
    if (!go) return;
    Ref<GameObject> keep(go);
    if (leave) CallVoid("OnItemLeave", go, item.index);
    // The callback may have destroyed the node; the handle is then empty and nothing is left to
    // pool.
    if (!keep) return;
    Template* t = FindTemplate(item.prefabName);
    GameObject* pool = globalPool();
    // Without a template or a pool node there is nowhere to keep the node for reuse, so it is
    // destroyed.
    if (!t || !pool) {
        engine::Destroy(go);
        return;
    }
    go->transform()->SetParent(pool->transform(), false);
    t->pool.push_back(keep);
}

void ScrollRectEx::PlaceNode(ListItem& item, GameObject* go) {
    int r = LineCount(item.index);
    RectTransform* rt = RectOf(go);
    float w = 0;
    if (rt) {
        engine::Rect rect = rt->rect();
        w = isVertical_ ? rect.width : rect.height;
    }
    // Centres a line across the scroll axis. With width 100, itemSpace 10 and three per line,
    // lateral is 110, 0, -110; a vertical list negates it, so x runs -110, 0, 110 from left to
    // right. A horizontal list uses it as y, from top to bottom.
    float lateral = (w + itemSpace) * (float(r - 1) / 2 - float(item.index % r));
    const std::string& name = item.prefabName;
    char digits[16];
    // Node names are the template name plus the one-based position, so index 4 of "Cell" is
    // "Cell5". The parts are compared separately so that no string is built when the name already
    // fits.
    int n = std::snprintf(digits, sizeof digits, "%d", item.index + 1);
    if (go->name().size() != name.size() + size_t(n) || go->name().compare(0, name.size(), name) != 0 ||
        go->name().compare(name.size(), std::string::npos, digits) != 0) {
        std::string full = name;
        full.append(digits, size_t(n));
        go->set_name(std::move(full));
    }
    if (listContainer && go->transform()->parent() != listContainer.get())
        go->transform()->SetParent(listContainer.get(), false);
    if (lateral == 0) lateral = 0;  // no negative zero
    if (rt)
        rt->set_anchoredPosition(isVertical_ ? Vector2(0 - lateral, item.startPos) : Vector2(item.startPos, lateral));
    go->transform()->set_localScale(engine::Vector3(1, 1, 1));
}

void ScrollRectEx::Place(ListItem& item) {
    Template* t = FindTemplate(item.prefabName);
    GameObject* go = nullptr;
    if (t) {
        // Takes from the back and drops handles whose node has been destroyed. The model is cloned
        // only when no live node remains.
        while (!t->pool.empty() && !go) {
            go = t->pool.back().get();
            t->pool.pop_back();
        }
        if (!go && t->info.model) go = engine::Instantiate(t->info.model.get());
    }
    if (!go) {
        // Logged once per name. The item keeps no node, so the next ShowAt that finds it in view
        // tries again.
        if (warnedMissing_.insert(item.prefabName).second)
            CoreFoundation::Log::Error("ScrollRectEx '" + gameObject()->name() + "': no template '" + item.prefabName +
                                       "' is registered; its items stay empty");
        return;
    }
    item.go = Ref<GameObject>(go);
    // Positioned first, then activated, then announced, so OnItemEnter gets a node that is already
    // in place and switched on.
    PlaceNode(item, go);
    if (!go->activeSelf()) go->SetActive(true);
    CallVoid("OnItemEnter", go, item.index);
}

bool ScrollRectEx::Visible(const ListItem& item) const {
    // In a vertical list endPos lies below startPos, hence the min and max. The bounds are
    // inclusive: an item that just touches the edge of the window counts as visible.
    float lo = std::min(item.startPos, item.endPos), hi = std::max(item.startPos, item.endPos);
    return lo <= viewEndPos_ && hi >= viewStartPos_;
}

// Distance scrolled from the start, growing toward the end on both axes: the content's y when
// vertical, its negated x when horizontal. SetContentPosition is the inverse and leaves the other
// axis alone.
float ScrollRectEx::contentPosition() const {
    if (!listContainer) return 0;
    Vector2 a = listContainer->anchoredPosition();
    return isVertical_ ? a.y : -a.x;
}

void ScrollRectEx::SetContentPosition(float p) {
    if (!listContainer) return;
    Vector2 a = listContainer->anchoredPosition();
    if (isVertical_) a.y = p;
    else a.x = -p;
    listContainer->set_anchoredPosition(a);
}

void ScrollRectEx::UpdateArrow(float p) {
    if (!bottomArrow) return;
    // Shown while enough content remains past the view. With total 500, view 300, offset 10 and
    // spacing 5 it is on at p 0 (500 against 315) and off at p 190 (500 against 505).
    bool on = totalSize_ >= viewSize_ && totalSize_ >= viewSize_ + p + offset + spacing;
    if (bottomArrow->gameObject()->activeSelf() != on) bottomArrow->gameObject()->SetActive(on);
}

void ScrollRectEx::ShowAt(float p) {
    // Item positions run downward from zero in a vertical list, so the window is negative there: p
    // 100 with a view of 300 spans -400 to -100. A horizontal list would span 100 to 400.
    if (isVertical_) {
        viewStartPos_ = -p - viewSize_;
        viewEndPos_ = -p;
    } else {
        viewStartPos_ = p;
        viewEndPos_ = p + viewSize_;
    }
    // Leaving items park first, so that a jump reuses their nodes for the items that enter. A
    // callback may change the list: walk by index and re-check the bound.
    for (size_t i = 0; i < itemList.size(); ++i) {
        ListItem& item = *itemList[i];
        if (item.go && !Visible(item)) Park(item, true);
    }
    for (size_t i = 0; i < itemList.size(); ++i) {
        ListItem& item = *itemList[i];
        if (!item.go && Visible(item)) Place(item);
    }
    UpdateArrow(p);
}

void ScrollRectEx::ResizeContainer() {
    RectTransform* c = listContainer.get();
    if (!c) return;
    engine::Rect rect = c->rect();
    c->set_sizeDelta(isVertical_ ? Vector2(rect.width, totalSize_) : Vector2(totalSize_, rect.height));
}

void ScrollRectEx::ApplyPositionRule(int type) {
    // Type 1 goes to the start and type 2 to the end; other values keep the current position.
    // Content shorter than the view is set to 0 whatever the type.
    float p = contentPosition();
    if (totalSize_ < viewSize_ || type == 1) p = 0;
    else if (type == 2) p = MaxPosition();
    SetContentPosition(p);
    ShowAt(p);
}

// ---- operations ----

void ScrollRectEx::FillContent(int listLength, bool clearPosition) {
    // Rebuilds all records from the script's answers. Records are reused by index, and kept items
    // give up their nodes without OnItemLeave; only surplus items at the end get that call.
    listLength = std::max(0, listLength);
    float sign = isVertical_ ? -1.0f : 1.0f;
    float running = offset == 0 ? 0.0f : sign * offset;  // no negative zero for the scripts
    for (int i = 0; i < listLength; ++i) {
        if (size_t(i) >= itemList.size()) itemList.push_back(std::make_shared<ListItem>());
        ListItem& item = *itemList[size_t(i)];
        // Must come before SetItemFromScript, which may change prefabName: Park uses the old name
        // to return the node to the pool it belongs to.
        Park(item, false);
        SetItemFromScript(item, i);
        float size = ItemSize(item, i);
        item.startPos = running;
        item.endPos = running + sign * size;
        int r = LineCount(i);
        bool last = i == listLength - 1;
        // Moves on only when a line is full or the list ends. Vertical, three per line, size 50
        // and spacing 10: items 0 to 2 start at 0 and item 3 at -60; with four items the short
        // last line still counts, for a total of 120.
        if (r == 1 || (i + 1) % r == 0 || (last && listLength % r != 0)) running += sign * (size + spacing);
    }
    while (itemList.size() > size_t(listLength)) {
        Park(*itemList.back(), true);
        itemList.pop_back();
    }
    totalSize_ = std::fabs(running);
    ResizeContainer();
    // Keeping the position still clamps it, so a list that became shorter does not stay scrolled
    // past its end.
    float p = clearPosition ? 0 : std::clamp(contentPosition(), 0.0f, MaxPosition());
    SetContentPosition(p);
    ShowAt(p);
}

void ScrollRectEx::Insert(int index, int type) {
    // An index equal to the item count is accepted and appends; anything outside that range is
    // ignored.
    if (index < 0 || size_t(index) > itemList.size()) return;
    auto item = std::make_shared<ListItem>();
    SetItemFromScript(*item, index);
    float size = ItemSize(*item, index);
    (void)LineCount(index);  // asked, as scripts may count on the call; a new item takes a line of its own
    if (index == 0) totalSize_ = offset;
    float sign = isVertical_ ? -1.0f : 1.0f;
    // Appending to a vertical list of total 120 with size 50 and spacing 10 gives start -120, end
    // -170 and a new total of 180.
    item->startPos = totalSize_ == 0 ? 0.0f : sign * totalSize_;
    item->endPos = item->startPos + sign * size;
    totalSize_ += size + spacing;
    ResizeContainer();
    itemList.insert(itemList.begin() + index, item);
    for (size_t i = size_t(index) + 1; i < itemList.size(); ++i) itemList[i]->index = int(i);
    ApplyPositionRule(type);
}

float ScrollRectEx::RemoveAt(int index, int type) {
    if (index < 0 || size_t(index) >= itemList.size()) return 0;
    // The last remaining item goes through FillContent, which parks it with OnItemLeave and resets
    // the scroll position; the return value is then 0.
    if (itemList.size() == 1) {
        FillContent(0, true);
        return 0;
    }
    std::shared_ptr<ListItem> removed = itemList[size_t(index)];
    float size = std::fabs(removed->endPos - removed->startPos);
    int r = LineCount(index);
    int count = int(itemList.size());
    float result = 0;
    // Content gets shorter only if a whole line disappears. Three per line with 7 items leaves one
    // item on the last line, so the total shrinks and the size is returned; with 8 items the line
    // stays and the result is 0.
    bool shrink = r == 1 || count % r == 1;
    if (shrink) {
        totalSize_ = std::max(0.0f, totalSize_ - (size + spacing));
        ResizeContainer();
        result = size;
    }
    float sign = isVertical_ ? -1.0f : 1.0f;
    float p = contentPosition();
    if (totalSize_ < viewSize_ || (shrink && type == 1)) p = 0;
    else if (shrink && type == 2) p = MaxPosition();
    SetContentPosition(p);
    // The window is set directly because Visible needs it in the loop below, while ShowAt at this
    // point would still judge the following items by their old positions.
    if (isVertical_) {
        viewStartPos_ = -p - viewSize_;
        viewEndPos_ = -p;
    } else {
        viewStartPos_ = p;
        viewEndPos_ = p + viewSize_;
    }
    const ListItem* prev = nullptr;
    for (size_t j = size_t(index) + 1; j < itemList.size(); ++j) {
        ListItem& it = *itemList[j];
        int k = int(j) - 1;
        float own = std::fabs(it.endPos - it.startPos);
        // Following items move up one index. Vertical, three per line, size 50, spacing 10,
        // removing index 2: item 3 takes the freed start 0, and item 4, now index 3, opens a line
        // at -50 - 10 = -60.
        if (!prev) {
            it.startPos = removed->startPos;
        } else if (rowNum <= 1 || k % rowNum == 0) {
            it.startPos = prev->endPos + sign * spacing;
        } else {
            it.startPos = prev->startPos;
        }
        it.endPos = it.startPos + sign * own;
        it.index = k;
        bool visible = Visible(it);
        // An item that already has a node is only moved and renamed, without a second OnItemEnter.
        if (visible && it.go) PlaceNode(it, it.go.get());
        else if (visible) Place(it);
        else if (it.go) Park(it, true);
        prev = &it;
    }
    Park(*removed, true);
    // Searched by identity and not by the old index, since the script callbacks above may have
    // changed the list.
    auto at = std::find(itemList.begin(), itemList.end(), removed);
    if (at != itemList.end()) itemList.erase(at);
    // The loop covers only items after the removed one; this pass brings the earlier ones and the
    // arrow in line with the new position.
    ShowAt(contentPosition());
    return result;
}

void ScrollRectEx::Clear(bool) {
    // Nodes return to their pools without OnItemLeave. Templates stay registered, so FillContent
    // can follow directly.
    for (auto& item : itemList) Park(*item, false);
    itemList.clear();
    totalSize_ = 0;
    ResizeContainer();
}

void ScrollRectEx::ClearPool() {
    // Destroys free nodes only; those shown by items are not in the pools and stay.
    for (auto& [name, t] : prefabMap_) {
        for (const Ref<GameObject>& g : t.pool)
            if (g) engine::Destroy(g.get());
        t.pool.clear();
    }
}

void ScrollRectEx::OnDestroy() {
    if (scrollRect_) scrollRect_->onValueChanged.RemoveListener(scrollToken_);
    // Free nodes hang under the shared pool node and not under this list, so they would outlive it
    // if they were not destroyed here.
    ClearPool();
    m_luaTab.reset();
}

void ScrollRectEx::UpdateItemContent(int index) {
    if (index < 0 || size_t(index) >= itemList.size()) return;
    ListItem& item = *itemList[size_t(index)];
    // Sends OnItemEnter again so the script refills the node. An item without a node needs
    // nothing, as Place makes the same call when it comes into view.
    if (item.go) CallVoid("OnItemEnter", item.go.get(), index);
}

std::shared_ptr<ScrollRectEx::ListItem> ScrollRectEx::GetItemByIndex(int index) const {
    if (index < 0 || size_t(index) >= itemList.size())
        throw ArgumentError("ScrollRectEx.GetItemByIndex: index " + std::to_string(index) + " is outside [0, " +
                            std::to_string(itemList.size()) + ")");
    return itemList[size_t(index)];
}

std::shared_ptr<ScrollRectEx::ListItem> ScrollRectEx::GetItemByTag(const std::string& tag) const {
    // Linear search; the first item wins when several share a tag, and null means no match.
    for (const auto& item : itemList)
        if (item->tag == tag) return item;
    return nullptr;
}

bool ScrollRectEx::IsInContent(int index) const {
    if (index < 0 || size_t(index) >= itemList.size()) return false;
    // Uses the window computed last, not the content's present position.
    return Visible(*itemList[size_t(index)]);
}

void ScrollRectEx::MoveToItem(int index) {
    // Brings pending layout up to date before positions are used. The index is clamped to the list
    // and the target to MaxPosition(), so with a maximum of 450 an item starting at -600 scrolls
    // to 450. An empty list goes to 0.
    engine::Canvas::ForceUpdateCanvases();
    float target = 0;
    if (!itemList.empty()) {
        int i = std::clamp(index, 0, int(itemList.size()) - 1);
        float start = itemList[size_t(i)]->startPos;
        target = std::clamp(isVertical_ ? -start : start, 0.0f, MaxPosition());
    }
    SetContentPosition(target);
}

void ScrollRectEx::MoveToItemNow(int index) {
    MoveToItem(index);
    // Refreshes the nodes at once, without waiting for a scroll event.
    ShowAt(contentPosition());
}

void ScrollRectEx::OnScrolled(Vector2 normalized) {
    ShowAt(contentPosition());
    int c = int(itemList.size());
    if (c == 0) return;
    float n = isVertical_ ? normalized.y : normalized.x;
    double now = engine::Time::realtimeSinceStartupAsDouble();
    // Reacts to a pull past either end by more than one item's share: with 10 items, below -0.1 or
    // above 1.1. Both directions share lastChangeTime, so two notices are more than half a second
    // apart.
    if (n < -1.0f / float(c) && now - lastChangeTime > 0.5) {
        lastChangeTime = now;
        CallNoArgs("OnBottomDataChange");
    } else if (n > 1.0f + 1.0f / float(c) && now - lastChangeTime > 0.5) {
        lastChangeTime = now;
        CallNoArgs("OnTopDataChange");
    }
}

// ---- PointLineTool ----

void PointLineTool::Apply() {
    RectTransform* r = RectOf(gameObject());
    engine::Rect rect = r ? r->rect() : engine::Rect();
    if (!pointCurve) return;
    const auto& keys = pointCurve->keys();
    engine::Transform* t = transform();
    // Pairs key i with child i and ignores whichever side has more. Keys are fractions of the
    // rect: time 0.5 and value 0.25 in a 200 by 100 rect give (100, 25).
    for (size_t i = 0; i < keys.size() && int(i) < t->childCount(); ++i) {
        engine::Transform* child = t->GetChild(int(i));
        Vector2 at(keys[i].time * rect.width, keys[i].value * rect.height);
        if (auto* cr = dynamic_cast<RectTransform*>(child)) cr->set_anchoredPosition(at);
        else child->set_localPosition(engine::Vector3(at.x, at.y, child->localPosition().z));
    }
}

// ---- script names ----

VANTOR_DEFINE_SYSTEM_TYPE(ScrollRectEx::PrefabInfo, "ScrollRectEx::PrefabInfo", void)
void ScrollRectEx::PrefabInfo::Bind(engine::ClassBuilder<PrefabInfo>& b) {
    b.Field("size", &PrefabInfo::size).Field("model", &PrefabInfo::model);
}

VANTOR_DEFINE_SYSTEM_TYPE(ScrollRectEx::ListItem, "ScrollRectEx::ListItem", void)
void ScrollRectEx::ListItem::Bind(engine::ClassBuilder<ListItem>& b) {
    b.Field("go", &ListItem::go)
        .Field("tag", &ListItem::tag)
        .Field("prefabHash", &ListItem::prefabHash)
        .Field("prefabName", &ListItem::prefabName)
        .Field("index", &ListItem::index)
        .Field("startPos", &ListItem::startPos)
        .Field("endPos", &ListItem::endPos)
        .StaticMethod("New", [] { return std::make_shared<ListItem>(); });
}

VANTOR_DEFINE_TYPE(ScrollRectEx, "ScrollRectEx")
void ScrollRectEx::Bind(engine::ClassBuilder<ScrollRectEx>& b) {
    b.Field("layoutType", &ScrollRectEx::layoutType)
        .Field("listContainer", &ScrollRectEx::listContainer)
        .Field("offset", &ScrollRectEx::offset)
        .Field("spacing", &ScrollRectEx::spacing)
        .Field("rowNum", &ScrollRectEx::rowNum)
        .Field("itemSpace", &ScrollRectEx::itemSpace)
        .Field("emptyString", &ScrollRectEx::emptyString)
        .Field("bottomArrow", &ScrollRectEx::bottomArrow)
        .Field("emptyTipTextObject", &ScrollRectEx::emptyTipTextObject)
        .Field("lastChangeTime", &ScrollRectEx::lastChangeTime, engine::PropNone)
        .Property("itemCount", &ScrollRectEx::itemCount)
        .Property("totalSize", &ScrollRectEx::totalSize)
        .Property("viewSize", &ScrollRectEx::viewSize)
        .Property("defaultPrefabName", &ScrollRectEx::defaultPrefabName)
        .Method("SetInitData", &ScrollRectEx::SetInitData)
        .Method("FillContent", &ScrollRectEx::FillContent)
        .Method("Insert", &ScrollRectEx::Insert)
        .Method("RemoveAt", &ScrollRectEx::RemoveAt)
        .Method("Clear", &ScrollRectEx::Clear)
        .Method("ClearPool", &ScrollRectEx::ClearPool)
        .Method("UpdateItemContent", &ScrollRectEx::UpdateItemContent)
        .Method("GetItemByIndex", &ScrollRectEx::GetItemByIndex)
        .Method("GetItemByTag", &ScrollRectEx::GetItemByTag)
        .Method("IsInContent", &ScrollRectEx::IsInContent)
        .Method("MoveToItem", &ScrollRectEx::MoveToItem)
        .Method("MoveToItemNow", &ScrollRectEx::MoveToItemNow)
        .Method("ResetViewSize", &ScrollRectEx::ResetViewSize)
        .Method("SetEmptyTipStrKey", &ScrollRectEx::SetEmptyTipStrKey);
}

VANTOR_DEFINE_TYPE(PointLineTool, "PointLineTool")
void PointLineTool::Bind(engine::ClassBuilder<PointLineTool>& b) {
    b.Field("pointCurve", &PointLineTool::pointCurve).Method("Apply", &PointLineTool::Apply);
}

}  // namespace vantor::ui
