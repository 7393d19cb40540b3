#include "engine/script/LuaRef.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

void LuaRefBase::Dispose() {
    if (core_ && core_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL) luaL_unref(core_->L, LUA_REGISTRYINDEX, ref_);
    ref_ = LUA_NOREF;
}

void LuaRefBase::CheckAlive() const {
    if (!IsAlive())
        throw InvalidOperationError("the Lua reference is no longer valid (state disposed or reference released)");
}

void LuaRefBase::Push() const {
    CheckAlive();
    lua_rawgeti(core_->Thread(), LUA_REGISTRYINDEX, ref_);
}

bool LuaRefBase::RefersToSame(const LuaRefBase& o) const {
    if (!IsAlive() || !o.IsAlive() || core_ != o.core_) return false;
    Push();
    o.Push();
    bool same = lua_rawequal(core_->Thread(), -1, -2);
    lua_pop(core_->Thread(), 2);
    return same;
}

void LuaFunction::BeginPCall() {
    CheckAlive();
    lua_State* L = core_->Thread();
    int top = lua_gettop(L);
    frames_.push_back({top, 0});
    state().PushErrorHandler();
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
}

void LuaFunction::PCall() {
    if (frames_.empty()) throw InvalidOperationError("LuaFunction.PCall without BeginPCall");
    lua_State* L = core_->Thread();
    Frame& f = frames_.back();
    int handler = f.oldTop + 1;
    int nargs = lua_gettop(L) - handler - 1;
    int oldTop = f.oldTop;
    try {
        state().ProtectedCall(nargs, LUA_MULTRET, oldTop);
    } catch (...) {
        frames_.pop_back();
        throw;
    }
    frames_.back().next = handler + 1;
}

Variant LuaFunction::CheckVariant() {
    if (frames_.empty()) throw InvalidOperationError("LuaFunction.CheckVariant outside a call");
    lua_State* L = core_->Thread();
    Frame& f = frames_.back();
    if (f.next == 0) throw InvalidOperationError("LuaFunction.CheckVariant before PCall");
    int idx = f.next++;
    if (idx > lua_gettop(L)) return Variant();
    try {
        return state().ToAny(idx);
    } catch (const Error& e) {
        EndPCall();
        throw LuaException(std::string("function result: ") + e.what());
    }
}

void LuaFunction::EndPCall() {
    if (frames_.empty()) return;
    if (core_->L) lua_settop(core_->Thread(), frames_.back().oldTop);
    frames_.pop_back();
}

void LuaFunction::Call(std::span<const Variant> args, std::vector<Variant>* results) {
    BeginPCall();
    try {
        for (const Variant& a : args) Push(a);
    } catch (...) {
        EndPCall();
        throw;
    }
    PCall();
    if (results) CollectResults(*results);
    EndPCall();
}

void LuaFunction::CollectResults(std::vector<Variant>& out) {
    int last = lua_gettop(core_->Thread());
    while (!frames_.empty() && frames_.back().next <= last) out.push_back(CheckVariant());
}

namespace {
// t[k] with metamethods (a table made by `class` finds its methods through __index); run under
// a protected call because a metamethod may raise.
int IndexedGet(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}
}  // namespace

const TypeInfo& LuaTable::StaticType() { return RegisteredType<LuaTable>("LuaTable"); }

LuaFunctionPtr LuaTable::GetLuaFunction(const std::string& key) {
    CheckAlive();
    lua_State* L = core_->Thread();
    int top = lua_gettop(L);
    state().PushErrorHandler();
    lua_pushcfunction(L, IndexedGet);
    Push();
    lua_pushlstring(L, key.data(), key.size());
    state().ProtectedCall(2, 1, top);  // leaves [handler, value]
    LuaFunctionPtr f;
    if (lua_isfunction(L, -1)) {
        f = state().RefFunction(-1);
    } else if (!lua_isnil(L, -1)) {
        std::string kind = luaL_typename(L, -1);
        lua_settop(L, top);
        throw LuaException("field '" + key + "' is a " + kind + ", not a function");
    }
    lua_settop(L, top);
    return f;
}

Variant LuaTable::RawGet(const std::string& key) {
    Push();
    lua_State* L = core_->Thread();
    lua_pushlstring(L, key.data(), key.size());
    lua_rawget(L, -2);
    Variant v;
    try {
        v = state().ToAny(-1);
    } catch (...) {
        lua_pop(L, 2);
        throw;
    }
    lua_pop(L, 2);
    return v;
}

void LuaTable::RawSet(const std::string& key, const Variant& v) {
    Push();
    lua_State* L = core_->Thread();
    lua_pushlstring(L, key.data(), key.size());
    try {
        state().Push(v);
    } catch (...) {
        lua_pop(L, 2);
        throw;
    }
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

std::shared_ptr<LuaTable> LuaTable::TableAt(int64_t i) {
    Push();
    lua_State* L = core_->Thread();
    lua_pushinteger(L, static_cast<lua_Integer>(i));
    lua_rawget(L, -2);
    std::shared_ptr<LuaTable> t = lua_istable(L, -1) ? state().RefTable(-1) : nullptr;
    lua_pop(L, 2);
    return t;
}

size_t LuaTable::Length() {
    Push();
    size_t n = lua_objlen(core_->Thread(), -1);
    lua_pop(core_->Thread(), 1);
    return n;
}

void LuaCallback::Invoke(std::span<const Variant> args, std::vector<Variant>& results) {
    if (!func_ || !func_->IsAlive())
        throw InvalidOperationError("script callback called after its Lua state was closed");
    LuaFunction& f = *func_;
    f.BeginPCall();
    try {
        if (self_) self_->Push();
        for (const Variant& a : args) f.Push(a);
    } catch (...) {
        f.EndPCall();
        throw;
    }
    f.PCall();
    f.CollectResults(results);
    f.EndPCall();
}

bool LuaCallback::Equals(const Callable& other) const {
    auto* o = dynamic_cast<const LuaCallback*>(&other);
    if (!o) return false;
    if (this == o) return true;
    if (!func_ || !o->func_ || !func_->RefersToSame(*o->func_)) return false;
    if (!self_ && !o->self_) return true;
    return self_ && o->self_ && self_->RefersToSame(*o->self_);
}

}  // namespace vantor::engine
