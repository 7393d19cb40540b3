/*
 * Exposes reflected C++ types to Lua: it turns TypeInfo descriptions into class tables and serves
 * calls, property access, events, comparison and text conversion on them. BuildCallbackMeta must
 * run before BuildClassTable on the same Lua state, because it puts the index maker and the event
 * proxy metatable into the registry. The closures carry the state and descriptors as raw pointers
 * in upvalues, so those must outlive the Lua state and keep their addresses. A call resolves its
 * receiver through SelfPointer, converts arguments to Variants, invokes the descriptor's function
 * and pushes the results. Failures are thrown as C++ exceptions, from closures that are registered
 * through LuaGuard.
 */
#include "engine/script/LuaTypeGlue.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/script/LuaGuard.h"
#include "engine/script/LuaLog.h"
#include "engine/script/LuaRef.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaUserData.h"

namespace vantor::engine {

namespace {

// Capacity of ArgBuffer, which does no bounds check of its own: a caller must compare its argument
// count with this before the first Add.
constexpr int kMaxArgs = 16;

// Relies on the LuaState pointer being upvalue 1, so code that builds a closure using this must
// push &S first.
LuaState& GlueStateUp(lua_State* L) { return *static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1))); }
template <class T>
const T& Up(lua_State* L, int i) {
    // The cast is unchecked: T and i must agree with the order in which the upvalues were pushed
    // before lua_pushcclosure. Changing that order means changing the reader too.
    return *static_cast<const T*>(lua_touserdata(L, lua_upvalueindex(i)));
}

std::string FullName(const TypeInfo& t, std::string_view member) {
    std::string s = t.scriptName;
    s += '.';
    s += member;
    return s;
}

// Arguments of one call, constructed only as far as used (a full Variant array costs more than
// the call itself).
class ArgBuffer {
public:
    ArgBuffer() = default;
    // The Variants live in raw bytes, so a memberwise copy would have both buffers destroy the
    // same objects.
    ArgBuffer(const ArgBuffer&) = delete;
    ~ArgBuffer() {
        // Destroys just the n_ slots in use. If converting the third argument throws, the two
        // already added are still released while the rest of the storage is left alone.
        for (int i = 0; i < n_; ++i) at(i)->~Variant();
    }
    void Add(Variant v) { new (at(n_++)) Variant(std::move(v)); }
    std::span<const Variant> span() const { return {at(0), static_cast<size_t>(n_)}; }

private:
    Variant* at(int i) const { return reinterpret_cast<Variant*>(const_cast<unsigned char*>(buf_)) + i; }
    alignas(Variant) unsigned char buf_[kMaxArgs * sizeof(Variant)];
    int n_ = 0;
};

// Result lists reused across calls; nested calls (a method calling a script calling a method)
// take the next one, so steady-state calls allocate nothing. Static scratch: empty between calls
// (only the capacity stays), so no runtime owns anything in it.
struct ResultScope {
    // Nesting levels 0 to 31 use the pool; a deeper call falls back to its own local vector, which
    // allocates but has no depth limit.
    static constexpr int kDepth = 32;
    static inline std::vector<Variant> pool[kDepth];
    static inline int depth = 0;
    std::vector<Variant> local;
    std::vector<Variant>* list;
    // The current depth picks the list: an outer call at depth 0 takes pool[0], and a call made
    // from inside it takes pool[1], so the inner one can't clear results the outer one is still
    // collecting. Scopes must therefore end in reverse order of creation, and all users of the
    // pool must run on one thread.
    ResultScope() : list(depth < kDepth ? &pool[depth] : &local) {
        ++depth;
        list->clear();
    }
    ~ResultScope() {
        // Cleared while this level still counts as taken, so a Variant destructor that opened
        // another scope would get a different list.
        list->clear();
        --depth;
    }
};

// Upvalues: state, declaring type, method, static flag (boolean).
int CallMethodImpl(lua_State* L) {
    // Picks the first overload, in declaration order, whose input count and argument types fit,
    // and only then converts arguments. For obj:Move(1, 2) the stack top is 3 and first is 2, so n
    // is 2 and the arguments are read from slots 2 and 3. A static call has no receiver, so
    // reading starts at slot 1.
    LuaState& S = GlueStateUp(L);
    const TypeInfo& owner = Up<TypeInfo>(L, 2);
    const MethodInfo& m = Up<MethodInfo>(L, 3);
    int top = lua_gettop(L);
    int first = m.isStatic ? 1 : 2;
    void* self = nullptr;
    if (!m.isStatic) {
        if (top < 1) throw ArgumentError("invalid arguments to method: " + FullName(owner, m.name));
        self = LuaTypeGlue::SelfPointer(L, 1, owner, m.name.c_str());
    }
    int n = top - first + 1;
    const MethodOverload* chosen = nullptr;
    for (const MethodOverload& o : m.overloads) {
        // Counts must be equal: there is no filling in of missing arguments, and a nil passed
        // explicitly counts as one because it occupies a stack slot.
        if (static_cast<int>(o.InputCount()) != n) continue;
        bool ok = true;
        int idx = first;
        for (const ParamInfo& p : o.params) {
            // Out parameters take no Lua argument, so idx must not advance for them; otherwise
            // later parameters would be tested against the wrong slot. The conversion loop below
            // skips them in the same way.
            if (p.isOut) continue;
            if (!LuaState::Matches(L, idx++, p)) {
                ok = false;
                break;
            }
        }
        if (ok) {
            chosen = &o;
            break;
        }
    }
    // The limit has to be tested before ArgBuffer is filled, even when a matching overload was
    // found.
    if (!chosen || n > kMaxArgs) throw ArgumentError("invalid arguments to method: " + FullName(owner, m.name));
    ArgBuffer args;
    int idx = first;
    for (const ParamInfo& p : chosen->params) {
        if (p.isOut) continue;
        args.Add(S.ToVariant(idx++, p));
    }
    ResultScope rs;
    chosen->invoke(self, args.span(), *rs.list);
    // Pushed in list order, and the count returned tells Lua how many of the top stack values are
    // results.
    for (const Variant& r : *rs.list) S.Push(r);
    return static_cast<int>(rs.list->size());
}

void PushEventProxy(lua_State* L, LuaState& S, int selfIdx, const EventInfo* e, const TypeInfo* owner);

// Obsolete members still work; the scripts of one interpreter are told once per member.
void WarnIfObsolete(LuaState& S, const TypeInfo& t, const PropertyInfo& p) {
    // The once-only check is keyed by the descriptor's address, so a property inherited by several
    // classes warns once in total, under the class through which it was first used.
    if (!(p.flags & PropObsolete)) return;
    if (!S.FirstObsoleteUse(&p)) return;
    std::string m = FullName(t, p.name) + " is obsolete";
    if (!p.obsoleteMessage.empty()) m += ": " + p.obsoleteMessage;
    LuaLog::Warning(m);
}

// Reached when the key is not a raw field of the class table. Upvalues: state, type, class
// table, getters, events.
int IndexImpl(lua_State* L) {
    // Fixes the stack to (self, key), so the absolute indices 1 and 2 stay valid below.
    lua_settop(L, 2);
    const TypeInfo& t = Up<TypeInfo>(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(4));
    // The lookup tables hold light userdata, and lua_touserdata gives null for nil, so one test
    // covers a missing key. The pointer stays usable after the pop because it refers to the C++
    // descriptor, not to Lua memory.
    if (auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1))) {
        lua_pop(L, 1);
        WarnIfObsolete(GlueStateUp(L), t, *p);
        void* self = LuaTypeGlue::SelfPointer(L, 1, t, p->name.c_str());
        GlueStateUp(L).Push(p->get(self));
        return 1;
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(5));
    if (auto* e = static_cast<const EventInfo*>(lua_touserdata(L, -1))) {
        lua_pop(L, 1);
        // The receiver is only stored here; SelfPointer checks it later, when Add or Remove is
        // called on the proxy.
        PushEventProxy(L, GlueStateUp(L), 1, e, &t);
        return 1;
    }
    size_t len = 0;
    const char* k = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &len) : "?";
    throw ArgumentError("field or property '" + std::string(k, len) + "' does not exist on " + t.scriptName);
}

void SetFromLua(lua_State* L, LuaState& S, const PropertyInfo& p, void* self, int valueIdx, const TypeInfo& t) {
    ParamInfo want;
    want.kind = p.kind;
    want.type = p.valueType;
    want.nullable = true;
    Variant v;
    // Only the conversion is inside the try. A conversion error is rethrown as an ArgumentError
    // prefixed with the property, as in "Type.prop: reason", and a LuaException passes through
    // unchanged. Errors from the setter itself keep their own type.
    try {
        v = S.ToVariant(valueIdx, want);
    } catch (const LuaException&) {
        throw;
    } catch (const Error& e) {
        throw ArgumentError(FullName(t, p.name) + ": " + e.what());
    }
    p.set(self, v);
}

// Tells a read-only property from an unknown name by looking for a getter, so call it only after
// the setter lookup failed. It expects the key in slot 2; getters may be an upvalue pseudo-index,
// which pushing values doesn't shift.
[[noreturn]] void NoSuchMember(lua_State* L, const TypeInfo& t, int getters, bool isStatic) {
    size_t len = 0;
    const char* k = lua_type(L, 2) == LUA_TSTRING ? lua_tolstring(L, 2, &len) : "?";
    std::string key(k, len);
    lua_pushvalue(L, 2);
    lua_rawget(L, getters);
    bool readable = lua_touserdata(L, -1) != nullptr;
    lua_pop(L, 1);
    if (readable) throw ArgumentError("property " + FullName(t, key) + " is read-only");
    throw ArgumentError(std::string(isStatic ? "static " : "") + "field or property '" + key + "' does not exist on " +
                        t.scriptName);
}

// Upvalues: state, type, setters, getters.
int NewIndexImpl(lua_State* L) {
    lua_settop(L, 3);
    const TypeInfo& t = Up<TypeInfo>(L, 2);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!p) NoSuchMember(L, t, lua_upvalueindex(4), false);
    WarnIfObsolete(GlueStateUp(L), t, *p);
    // For a value type this points into the userdata's own storage, so the setter changes that
    // very Lua value in place.
    void* self = LuaTypeGlue::SelfPointer(L, 1, t, p->name.c_str());
    SetFromLua(L, GlueStateUp(L), *p, self, 3, t);
    return 0;
}

// Static members on the class table itself. Upvalues: state, type, static getters.
int StaticIndexImpl(lua_State* L) {
    // Lua calls this only for keys that are not raw fields of the class table, so methods,
    // constants and static events never get here.
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    if (auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1))) {
        lua_pop(L, 1);
        GlueStateUp(L).Push(p->get(nullptr));
        return 1;
    }
    return 1;  // nil: a class table reads missing keys as nil, like any table
}

// Upvalues: state, type, static setters, static getters.
int StaticNewIndexImpl(lua_State* L) {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(3));
    auto* p = static_cast<const PropertyInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (p) {
        // Static accessors take no object, hence the null self.
        SetFromLua(L, GlueStateUp(L), *p, nullptr, 3, Up<TypeInfo>(L, 2));
        return 0;
    }
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(4));
    bool readable = lua_touserdata(L, -1) != nullptr;
    lua_pop(L, 1);
    if (readable) NoSuchMember(L, Up<TypeInfo>(L, 2), lua_upvalueindex(4), true);
    // The raw write leaves the key present in the class table, so later assignments to it bypass
    // this function. Instances see the field too, because their __index searches the class table
    // first; a Lua function added this way works as a method.
    lua_rawset(L, 1);  // scripts may add their own fields to a class table
    return 0;
}

// Compares what the userdata refer to, so two separate userdata for the same object are equal.
// Different kinds are unequal, as is anything that is not glue userdata; values must also agree in
// valueKind before their contents are compared.
int EqImpl(lua_State* L) {
    LuaUserData* a = LuaUserData::Get(L, 1);
    LuaUserData* b = LuaUserData::Get(L, 2);
    bool eq = false;
    if (a && b && a->kind == b->kind) {
        switch (a->kind) {
            case LuaUserData::Kind::Object:
                eq = static_cast<LuaObjectUd*>(a)->ref == static_cast<LuaObjectUd*>(b)->ref;
                break;
            case LuaUserData::Kind::System:
                eq = static_cast<LuaSystemUd*>(a)->obj == static_cast<LuaSystemUd*>(b)->obj;
                break;
            case LuaUserData::Kind::Value:
                eq = a->valueKind == b->valueKind && GlueStateUp(L).ToAny(1) == GlueStateUp(L).ToAny(2);
                break;
            case LuaUserData::Kind::Callback: {
                auto& fa = static_cast<LuaCallbackUd*>(a)->fn;
                auto& fb = static_cast<LuaCallbackUd*>(b)->fn;
                eq = fa && fb && fa->Equals(*fb);
                break;
            }
        }
    }
    lua_pushboolean(L, eq);
    return 1;
}

int ToStringImpl(lua_State* L) {
    LuaUserData* u = LuaUserData::Get(L, 1);
    std::string s;
    if (!u) s = "userdata";
    else if (u->kind == LuaUserData::Kind::Object) {
        Object* o = static_cast<LuaObjectUd*>(u)->ref.get();
        // A reference whose object is gone prints as "null" instead of raising an error, unlike
        // member access through SelfPointer.
        s = o ? o->ToString() : "null";
    } else if (u->kind == LuaUserData::Kind::Value) {
        s = GlueStateUp(L).ToAny(1).ToString();
    } else {
        s = u->type ? u->type->scriptName : "callback";
    }
    lua_pushlstring(L, s.data(), s.size());
    return 1;
}

// Lua frees the userdata's memory but doesn't run C++ destructors, so the kinds handled here are
// destroyed by hand. Resetting the kind afterwards makes a second run on the same userdata do
// nothing.
int GcImpl(lua_State* L) {
    LuaUserData* u = static_cast<LuaUserData*>(lua_touserdata(L, 1));
    if (!u) return 0;
    if (u->kind == LuaUserData::Kind::System) static_cast<LuaSystemUd*>(u)->~LuaSystemUd();
    else if (u->kind == LuaUserData::Kind::Callback) static_cast<LuaCallbackUd*>(u)->~LuaCallbackUd();
    u->kind = LuaUserData::Kind::Value;  // nothing left to destroy
    return 0;
}

// A callback object called from Lua: (callback, args...).
int CallbackCallImpl(lua_State* L) {
    LuaUserData* u = LuaUserData::Get(L, 1);
    if (!u || u->kind != LuaUserData::Kind::Callback || !static_cast<LuaCallbackUd*>(u)->fn)
        throw ArgumentError("not a callback");
    CallablePtr fn = static_cast<LuaCallbackUd*>(u)->fn;
    LuaState& S = GlueStateUp(L);
    // Slot 1 is the callback itself. For cb(5, 6) the top is 3, n is 2, and the arguments come
    // from slots 2 and 3. They have no declared parameter types to match, so ToAny converts each
    // by its Lua value.
    int n = lua_gettop(L) - 1;
    if (n > kMaxArgs) throw ArgumentError("too many arguments to a callback");
    ArgBuffer args;
    for (int i = 0; i < n; ++i) args.Add(S.ToAny(i + 2));
    ResultScope rs;
    fn->Invoke(args.span(), *rs.list);
    for (const Variant& r : *rs.list) S.Push(r);
    return static_cast<int>(rs.list->size());
}

// Event proxies: { [1] = object or nil, [2] = EventInfo*, [3] = owner TypeInfo* } with Add/Remove.
int EventAddRemove(lua_State* L, bool add) {
    // Shared by Add and Remove, so both accept the same handler forms: a function, a function
    // followed by a table or nil, or a lone callback object. Anything else leaves fn empty and
    // raises the argument error.
    LuaState& S = GlueStateUp(L);
    if (!lua_istable(L, 1)) throw ArgumentError("event: call Add/Remove with ':'");
    lua_rawgeti(L, 1, 2);
    auto* e = static_cast<const EventInfo*>(lua_touserdata(L, -1));
    lua_rawgeti(L, 1, 3);
    auto* owner = static_cast<const TypeInfo*>(lua_touserdata(L, -1));
    // Both pointers survive the pop because they address C++ descriptors. Popping also restores
    // the stack, so that lua_gettop below counts only the caller's arguments.
    lua_pop(L, 2);
    if (!e || !owner) throw ArgumentError("event: not an event");
    std::string name = FullName(*owner, e->name);
    CallablePtr fn;
    int top = lua_gettop(L);
    if (top >= 2 && lua_isfunction(L, 2) && (top == 2 || lua_istable(L, 3) || lua_isnil(L, 3)) && top <= 3) {
        // The last argument is the stack index of the table given along with the function, or 0
        // when there is none or it is nil.
        fn = S.MakeCallback("", 2, top == 3 && lua_istable(L, 3) ? 3 : 0);
    } else if (top == 2) {
        LuaUserData* u = LuaUserData::Get(L, 2);
        if (u && u->kind == LuaUserData::Kind::Callback) fn = static_cast<LuaCallbackUd*>(u)->fn;
    }
    if (!fn) throw ArgumentError("invalid arguments to method: " + name + (add ? ".Add" : ".Remove"));
    void* self = nullptr;
    if (!e->isStatic) {
        // The receiver is resolved at each call, not when the proxy was made. A script may keep a
        // proxy in a variable, and using it after the object is destroyed then raises the null
        // reference error.
        lua_rawgeti(L, 1, 1);
        self = LuaTypeGlue::SelfPointer(L, lua_gettop(L), *owner, e->name.c_str());
        lua_pop(L, 1);
    }
    if (add) e->add(self, fn);
    else e->remove(self, fn);
    return 0;
}
int EventAddImpl(lua_State* L) { return EventAddRemove(L, true); }
int EventRemoveImpl(lua_State* L) { return EventAddRemove(L, false); }

// Only the addresses of these variables matter: as light userdata they form registry keys that
// can't collide with string or integer keys. Their values are not read.
char kEventMetaKey = 0;
char kIndexMakerKey = 0;
// In a class table's own metatable: the getter, setter, event and static getter/setter tables,
// so that the names the glue serves can be listed.
char kMembersKey = 0;

// Lua source run once per state by BuildCallbackMeta; it returns the function that makes an
// __index for a class. The test is against nil and not for truth, so a field holding false is
// returned rather than passed on to the glue. Raw class fields win over properties and events of
// the same name.
const char kIndexMaker[] = R"(
local rawget = rawget
return function(cls, glue)
    return function(self, k)
        local v = rawget(cls, k)
        if v ~= nil then return v end
        return glue(self, k)
    end
end)";

// Builds a fresh proxy table on each call and leaves it on the stack. selfIdx must be an absolute
// index, since the new table is pushed before it is read; 0 marks a static event and leaves slot 1
// nil. The slot numbers are the ones EventAddRemove reads.
void PushEventProxy(lua_State* L, LuaState& S, int selfIdx, const EventInfo* e, const TypeInfo* owner) {
    lua_createtable(L, 3, 0);
    if (selfIdx) {
        lua_pushvalue(L, selfIdx);
        lua_rawseti(L, -2, 1);
    }
    lua_pushlightuserdata(L, const_cast<EventInfo*>(e));
    lua_rawseti(L, -2, 2);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(owner));
    lua_rawseti(L, -2, 3);
    lua_pushlightuserdata(L, &kEventMetaKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setmetatable(L, -2);
}

// Returns null for ordinary method names. An operator method ends up in the class table twice,
// under its own name and under the metamethod name, so scripts can use either form.
const char* MetamethodFor(const std::string& op) {
    static const std::pair<const char*, const char*> map[] = {
        {"op_Addition", "__add"}, {"op_Subtraction", "__sub"},    {"op_Multiply", "__mul"},
        {"op_Division", "__div"}, {"op_UnaryNegation", "__unm"},  {"op_Equality", "__eq"},
        {"op_LessThan", "__lt"},  {"op_LessThanOrEqual", "__le"},
    };
    for (auto& [o, mm] : map)
        if (op == o) return mm;
    return nullptr;
}

// The nup upvalues must already be on the stack in the order f reads them, and are consumed here.
// The table index must be absolute, because the closure is pushed before the field is set.
void SetClosure(lua_State* L, int table, const char* key, lua_CFunction f, int nup) {
    lua_pushcclosure(L, f, nup);
    lua_setfield(L, table, key);  // plain new table: no metamethods yet
}

}  // namespace

// Turns the userdata at idx into the C++ pointer that accessors and methods expect, after checking
// that it fits owner. Nil and destroyed objects give a NullReferenceError; a wrong type, as when a
// method is called with '.' and a number comes first, gives an ArgumentError.
void* LuaTypeGlue::SelfPointer(lua_State* L, int idx, const TypeInfo& owner, const char* member) {
    LuaUserData* u = LuaUserData::Get(L, idx);
    if (!u) {
        if (lua_isnil(L, idx)) throw NullReferenceError("attempt to use a nil object: " + FullName(owner, member));
        throw ArgumentError("invalid arguments to method: " + FullName(owner, member));
    }
    switch (u->kind) {
        case LuaUserData::Kind::Object: {
            Object* o = static_cast<LuaObjectUd*>(u)->ref.get();
            if (!o) throw NullReferenceError("the object is destroyed: " + FullName(owner, member));
            if (!o->IsA(owner)) throw ArgumentError("invalid arguments to method: " + FullName(owner, member));
            return o;
        }
        case LuaUserData::Kind::System: {
            auto* s = static_cast<LuaSystemUd*>(u);
            if (!s->obj.type || !s->obj.type->IsSubclassOf(owner))
                throw ArgumentError("invalid arguments to method: " + FullName(owner, member));
            return s->obj.ptr.get();
        }
        case LuaUserData::Kind::Value:
            // Value types must match exactly, by descriptor address; base types are not
            // considered. The pointer returned lies inside the userdata, so it is valid only while
            // Lua keeps that userdata alive.
            if (&LuaState::ValueType(u->valueKind) != &owner)
                throw ArgumentError("invalid arguments to method: " + FullName(owner, member));
            return static_cast<LuaValueUd*>(u)->data;
        case LuaUserData::Kind::Callback: break;
    }
    throw ArgumentError("invalid arguments to method: " + FullName(owner, member));
}

// Leaves one new table on the stack that plays two roles: the class as scripts see it, and the
// metatable holding __index, __newindex and the other metamethods for instances. The five lookup
// tables stay alive through closure upvalues and the member list after the stack is trimmed.
void LuaTypeGlue::BuildClassTable(LuaState& S, const TypeInfo& type, const char* scriptName) {
    lua_State* L = S.L();
    lua_newtable(L);
    int cls = lua_gettop(L);
    lua_pushlightuserdata(L, &LuaUserData::kMarker);
    lua_pushboolean(L, 1);
    lua_rawset(L, cls);
    lua_pushstring(L, scriptName);
    lua_setfield(L, cls, "__name");
    lua_newtable(L);  // getters
    int getters = lua_gettop(L);
    lua_newtable(L);  // setters
    int setters = lua_gettop(L);
    lua_newtable(L);  // events
    int events = lua_gettop(L);
    lua_newtable(L);  // static getters
    int sgetters = lua_gettop(L);
    lua_newtable(L);  // static setters
    int ssetters = lua_gettop(L);

    // pushValue must push exactly one value and runs only when the key is free, so nothing is
    // created for a hidden base member. The first writer of a name wins, which is why the walk
    // below goes from the derived type to its bases.
    auto setIfAbsent = [&](int table, const std::string& key, auto pushValue) {
        lua_pushlstring(L, key.data(), key.size());
        lua_rawget(L, table);
        bool absent = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!absent) return;
        lua_pushlstring(L, key.data(), key.size());
        pushValue();
        lua_rawset(L, table);
    };

    // Nearest type first: a member redefined in a derived class hides the base's.
    for (const TypeInfo* t = &type; t; t = t->base) {
        for (const MethodInfo& m : t->methods) {
            auto push = [&] {
                lua_pushlightuserdata(L, &S);
                // Pushes the declaring type t, not the type being built, so an inherited method
                // checks its receiver against the base that defines it and reports errors under
                // that name.
                lua_pushlightuserdata(L, const_cast<TypeInfo*>(t));
                lua_pushlightuserdata(L, const_cast<MethodInfo*>(&m));
                lua_pushcclosure(L, LuaGuard<CallMethodImpl>, 3);
            };
            setIfAbsent(cls, m.name, push);
            if (const char* mm = MetamethodFor(m.name)) setIfAbsent(cls, mm, push);
        }
        for (const PropertyInfo& p : t->properties) {
            // Skipping doesn't reserve the name: a visible base property with the same name is
            // still added when the walk reaches it.
            if (p.flags & PropScriptHidden) continue;
            auto push = [&] { lua_pushlightuserdata(L, const_cast<PropertyInfo*>(&p)); };
            if (p.isStatic()) {
                // Getter and setter are registered separately. A property without a setter is
                // missing from the setter table, and that is how NoSuchMember recognises it as
                // read-only.
                if (p.get) setIfAbsent(sgetters, p.name, push);
                if (p.set) setIfAbsent(ssetters, p.name, push);
            } else {
                if (p.get) setIfAbsent(getters, p.name, push);
                if (p.set) setIfAbsent(setters, p.name, push);
            }
        }
        for (const EventInfo& e : t->events) {
            if (e.isStatic) {
                // A static event reads through the class table itself: store the proxy directly.
                setIfAbsent(cls, e.name, [&] { PushEventProxy(L, S, 0, &e, t); });
            } else {
                setIfAbsent(events, e.name, [&] { lua_pushlightuserdata(L, const_cast<EventInfo*>(&e)); });
            }
        }
        for (const ConstantInfo& c : t->constants) setIfAbsent(cls, c.name, [&] { S.Push(c.value); });
    }

    // Instance side.
    lua_pushlightuserdata(L, &S);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_pushvalue(L, cls);
    lua_pushvalue(L, getters);
    lua_pushvalue(L, events);
    lua_pushcclosure(L, LuaGuard<IndexImpl>, 5);
    // Methods and constants are raw fields of the class table: a Lua function finds them without
    // a C call (LuaJIT compiles it); properties, events and errors go to the C glue.
    lua_pushlightuserdata(L, &kIndexMakerKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_pushvalue(L, cls);
    // At this point the stack ends with the glue closure, the maker and cls, so -3 is the glue
    // closure. The call becomes maker(cls, glue) and leaves the finished __index function on top.
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    lua_setfield(L, cls, "__index");
    lua_pop(L, 1);
    lua_pushlightuserdata(L, &S);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_pushvalue(L, setters);
    lua_pushvalue(L, getters);
    SetClosure(L, cls, "__newindex", LuaGuard<NewIndexImpl>, 4);
    lua_pushlightuserdata(L, &S);
    lua_getfield(L, cls, "__eq");
    // An op_Equality method of the type or one of its bases has already filled __eq and is kept.
    // In that case the state pointer pushed above as an upvalue is not consumed and must be
    // popped.
    bool hasEq = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!hasEq) SetClosure(L, cls, "__eq", LuaGuard<EqImpl>, 1);
    else lua_pop(L, 1);
    lua_pushlightuserdata(L, &S);
    SetClosure(L, cls, "__tostring", LuaGuard<ToStringImpl>, 1);
    // Only plain C++ objects own anything (shared records, trivially copyable or not); a finalizer
    // on the others would only slow the collector.
    if (type.kind == TypeKind::System || type.kind == TypeKind::Value) {
        lua_pushcfunction(L, GcImpl);
        lua_setfield(L, cls, "__gc");
    }

    // Static side: the class table's own metatable.
    lua_newtable(L);
    int meta = lua_gettop(L);
    lua_pushlightuserdata(L, &S);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_pushvalue(L, sgetters);
    SetClosure(L, meta, "__index", LuaGuard<StaticIndexImpl>, 3);
    lua_pushlightuserdata(L, &S);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_pushvalue(L, ssetters);
    lua_pushvalue(L, sgetters);
    SetClosure(L, meta, "__newindex", LuaGuard<StaticNewIndexImpl>, 4);
    lua_pushlightuserdata(L, &kMembersKey);
    lua_createtable(L, 5, 0);
    // The order is a contract with ListMembers, which reads these as parts 1 to 5.
    const int parts[] = {getters, setters, events, sgetters, ssetters};
    for (int i = 0; i < 5; ++i) {
        lua_pushvalue(L, parts[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_rawset(L, meta);
    // Attached last: from here on, setting an absent field on cls with lua_setfield would go
    // through StaticNewIndexImpl instead of storing it directly.
    lua_setmetatable(L, cls);
    lua_settop(L, cls);
}

// Appends (name, kind) pairs to out without clearing it and leaves the stack as it was. It
// combines the raw fields of the class table with the lookup tables kept under kMembersKey; a
// table without those still gets its raw fields listed.
void LuaTypeGlue::ListMembers(lua_State* L, int idx, std::vector<std::pair<std::string, std::string>>& out) {
    // Makes a relative index absolute before anything is pushed: with five values on the stack, -1
    // becomes 5. Pseudo-indices such as the registry are left alone.
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    if (!lua_istable(L, idx)) return;
    const int top = lua_gettop(L);
    auto keyAt = [&](int k) {
        size_t len = 0;
        const char* s = lua_tolstring(L, k, &len);
        return std::string(s, len);
    };
    // Raw fields: methods, constants, static events and native functions.
    lua_pushnil(L);
    while (lua_next(L, idx)) {
        // The type test must come before keyAt: lua_tolstring converts a number key to a string in
        // place, which would confuse the next lua_next.
        if (lua_type(L, -2) == LUA_TSTRING) {
            std::string name = keyAt(-2);
            const char* kind = nullptr;
            if (name.compare(0, 2, "__") == 0) {
                // metamethods and the class's own name
            } else if (lua_iscfunction(L, -1)) {
                kind = "function";
                // Upvalue 3 is a MethodInfo only in closures over CallMethodImpl, so the function
                // pointer is compared first; other C functions remain plain "function".
                if (lua_tocfunction(L, -1) == LuaGuard<CallMethodImpl> && lua_getupvalue(L, -1, 3)) {
                    const auto* m = static_cast<const MethodInfo*>(lua_touserdata(L, -1));
                    lua_pop(L, 1);
                    if (m) kind = !m->isStatic ? "method" : m->name == "New" ? "constructor" : "static-method";
                }
            } else if (lua_istable(L, -1)) {
                if (lua_getmetatable(L, -1)) {
                    lua_pushlightuserdata(L, &kEventMetaKey);
                    lua_rawget(L, LUA_REGISTRYINDEX);
                    // Only tables with the shared proxy metatable are listed. Other tables and
                    // functions written in Lua leave kind null and are omitted.
                    if (lua_rawequal(L, -1, -2)) kind = "static-event";
                    lua_pop(L, 2);
                }
            } else if (!lua_isfunction(L, -1)) {
                kind = "constant";
            }
            if (kind) out.emplace_back(std::move(name), kind);
        }
        lua_pop(L, 1);
    }
    // What the glue serves through its lookup tables.
    if (lua_getmetatable(L, idx)) {
        lua_pushlightuserdata(L, &kMembersKey);
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            const int parts = lua_gettop(L);
            std::vector<std::pair<std::string, int>> props;  // name, bit 1 get, bit 2 set, bit 4 static
            auto collect = [&](int part, int bits) {
                lua_rawgeti(L, parts, part);
                lua_pushnil(L);
                while (lua_next(L, -2)) {
                    if (lua_type(L, -2) == LUA_TSTRING) {
                        std::string name = keyAt(-2);
                        if (bits == 0) {
                            out.emplace_back(std::move(name), "event");
                        } else {
                            // Merges getter and setter entries of one property: a getter gives 1,
                            // a setter adds 2, and 3 means read and write. Bit 4 is part of the
                            // match, so a static and an instance property with the same name stay
                            // separate. A static getter alone gives 5, listed as
                            // "static-property-readonly".
                            auto it = std::find_if(props.begin(), props.end(), [&](auto& p) {
                                return p.first == name && (p.second & 4) == (bits & 4);
                            });
                            if (it == props.end()) props.emplace_back(std::move(name), bits);
                            else it->second |= bits;
                        }
                    }
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            };
            collect(1, 1);
            collect(2, 2);
            collect(3, 0);
            collect(4, 4 | 1);
            collect(5, 4 | 2);
            for (auto& [name, bits] : props) {
                std::string kind = (bits & 4) ? "static-property" : "property";
                if ((bits & 3) == 1) kind += "-readonly";
                else if ((bits & 3) == 2) kind += "-writeonly";
                out.emplace_back(name, std::move(kind));
            }
        }
    }
    lua_settop(L, top);
}

// Expects the target table on top of the stack; once key and value are pushed it sits at -3. The
// raw write replaces an existing entry of the same name.
void LuaTypeGlue::FillEnum(lua_State* L, const TypeInfo& type) {
    for (const ConstantInfo& c : type.constants) {
        lua_pushlstring(L, c.name.data(), c.name.size());
        lua_pushnumber(L, static_cast<lua_Number>(c.value.AsInt()));
        lua_rawset(L, -3);
    }
}

// Besides the callback metatable, whose registry reference is returned, this installs the two
// registry entries that BuildClassTable and PushEventProxy look up.
int LuaTypeGlue::BuildCallbackMeta(LuaState& S) {
    lua_State* L = S.L();
    lua_newtable(L);
    int meta = lua_gettop(L);
    lua_pushlightuserdata(L, &LuaUserData::kMarker);
    lua_pushboolean(L, 1);
    lua_rawset(L, meta);
    lua_pushlightuserdata(L, &S);
    SetClosure(L, meta, "__call", LuaGuard<CallbackCallImpl>, 1);
    lua_pushlightuserdata(L, &S);
    SetClosure(L, meta, "__eq", LuaGuard<EqImpl>, 1);
    lua_pushlightuserdata(L, &S);
    SetClosure(L, meta, "__tostring", LuaGuard<ToStringImpl>, 1);
    lua_pushcfunction(L, GcImpl);
    lua_setfield(L, meta, "__gc");

    lua_pushlightuserdata(L, &kIndexMakerKey);
    // The size leaves out the literal's terminating zero. Running the chunk returns the maker
    // function, which the rawset below stores under the key pushed just before.
    luaL_loadbuffer(L, kIndexMaker, sizeof kIndexMaker - 1, "=LuaTypeGlue");
    lua_call(L, 0, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);

    // Event proxies.
    lua_pushlightuserdata(L, &kEventMetaKey);
    // The outer table is the proxy metatable and the inner one its __index, so that ev:Add(f)
    // finds the function while the proxy itself holds only its numbered slots.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushlightuserdata(L, &S);
    lua_pushcclosure(L, LuaGuard<EventAddImpl>, 1);
    lua_setfield(L, -2, "Add");
    lua_pushlightuserdata(L, &S);
    lua_pushcclosure(L, LuaGuard<EventRemoveImpl>, 1);
    lua_setfield(L, -2, "Remove");
    lua_setfield(L, -2, "__index");
    lua_rawset(L, LUA_REGISTRYINDEX);
    return luaL_ref(L, LUA_REGISTRYINDEX);  // pops the callback metatable
}

}  // namespace vantor::engine
