#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/core/TypeInfo.h"
#include "engine/core/Variant.h"
#include "engine/script/LuaApi.h"
#include "engine/script/LuaException.h"
#include "engine/script/LuaGuard.h"

namespace vantor::engine {

class LuaState;
class LuaFunction;
class LuaTable;
using LuaFunctionPtr = std::shared_ptr<LuaFunction>;
using LuaTablePtr = std::shared_ptr<LuaTable>;

// Shared by the state and every reference into it: once the state is disposed, `L` is null and
// the references read as invalid instead of touching a closed interpreter.
//
// Scripts call into C++ from coroutines too: `Thread()` is the thread of this interpreter that is
// calling C++ right now (LuaGuard records it), else the main thread. Everything that pushes or
// reads values for a call uses it, so results land on the caller's stack.
struct LuaStateCore {
    lua_State* L = nullptr;
    LuaState* owner = nullptr;
    const void* registry = nullptr;  // shared by every thread of the interpreter
    lua_State* Thread() const {
        lua_State* a = luaguard::ActiveThread();
        return !a || a == L || !L ? L : OtherThread(a);
    }
    lua_State* OtherThread(lua_State* active) const;  // `active` when it is a thread of this one
};

// Makes the callback object for a script function (and an optional `self` table) on behalf of a
// callback constructor, an event or a function parameter. `type` is the callback type's script
// name, or empty when the script passed a bare function.
// One name scripts can see: an entry of the global space (a class, value type, static library,
// enumeration, callback constructor or preload; `member` "-") or one member of it.
struct LuaScriptName {
    std::string entry;
    std::string member;
    std::string kind;
    bool operator<(const LuaScriptName& o) const {
        return std::tie(entry, member, kind) < std::tie(o.entry, o.member, o.kind);
    }
    bool operator==(const LuaScriptName& o) const = default;
};

using LuaCallbackFactory =
    std::function<CallablePtr(const std::string& type, const LuaFunctionPtr& func, const LuaTablePtr& self)>;

// One Lua interpreter with the binding layer on it. Main thread only.
//
// Exceptions and Lua errors: every C function the binding layer registers runs its C++ body under
// a catch-all; a C++ exception is turned into a Lua error only after the body's locals are gone
// (see LuaGuard). Every call into Lua from C++ is a protected call; a failure comes back as a
// LuaException with the Lua message and traceback.
class LuaState {
public:
    // The chunk name of source strings run by DoString without a name of their own.
    static constexpr const char* kChunkName = "LuaState.lua";
    // The binding layer's base script, read through the file reader by Start().
    static constexpr const char* kBaseScript = "VantorBase.lua";

    LuaState();
    virtual ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // The calling thread (see LuaStateCore::Thread); the main thread outside calls from scripts.
    lua_State* L() const { return core_->Thread(); }
    lua_State* MainThread() const { return core_->L; }
    const std::shared_ptr<LuaStateCore>& core() const { return core_; }
    static LuaState* FromCore(const std::shared_ptr<LuaStateCore>& c) { return c ? c->owner : nullptr; }
    // The game's one interpreter as its host declared it (null while there is none): modules that
    // register themselves on it check they were handed this state.
    static LuaState* Main();
    static void SetMain(LuaState* state);

    int LuaGetTop() const { return lua_gettop(L()); }
    void LuaSetTop(int top) { lua_settop(L(), top); }
    void AddSearchPath(const std::string& fullPath);

    // Runs the base script and caches its helpers.
    void Start();
    // Runs `code` under `chunkName` (kChunkName by default). Raises LuaException.
    void DoString(std::string_view code, const std::string& chunkName = kChunkName);
    // Runs a script file by name; ".lua" is appended when missing; bytes come from LuaFileUtils.
    void DoFile(const std::string& fileName);
    // A global function, or null (logged as a plain message when `logMiss`).
    LuaFunctionPtr GetFunction(const std::string& name, bool logMiss = true);
    // A global table, or null.
    LuaTablePtr GetTable(const std::string& name);
    void Dispose();
    bool disposed() const { return core_->L == nullptr; }

    // ---- registration (begin/end pairs nest; the root module is the global table) ----
    void BeginModule(const std::string& name);  // "" is the global table
    void EndModule();
    // A class table named `name` (default: the type's script name) in the open module; it is the
    // metatable of the class's objects. Members come from the type registry (LuaTypeGlue).
    void BeginClass(const TypeInfo& type, const TypeInfo* base, const std::string& name = {});
    void EndClass();
    void BeginStaticLibs(const std::string& name);  // reuses an existing table of that name
    void EndStaticLibs();
    // The enumeration's named values as numbers, in the table on top (a module's, or a class's:
    // then `owner` names the class, for the list of script names).
    void BeginEnum(const TypeInfo& type, const std::string& name = {}, const std::string& owner = {});
    void EndEnum();
    // A native function in the open class, library or module.
    void RegFunction(const std::string& name, lua_CFunction f);
    // A global function `name` that turns (function[, self]) into a callback object.
    void RegCallbackConstructor(const std::string& name);
    void BeginPreLoad();
    // package.preload[name] = opener (a closure with upvalues: this state, the type). The opener
    // registers the class and returns its class table; it also runs the first time an object of
    // the type is handed to a script. OpenPreloadedClass is the standard opener.
    void AddPreLoad(const std::string& name, lua_CFunction opener, const TypeInfo& type);
    void EndPreLoad();
    static int OpenPreloadedClass(lua_State* L);
    static constexpr const char* kPreloadModule = "engine";

    // Every name the registration calls above put into the interpreter, read on `L` (the main
    // thread or a coroutine of it) from the tables as scripts see them now, sorted. A class lists
    // its bound base ("base" row) and only the members it does not share with that base; see
    // LuaTypeGlue::ListMembers for the member kinds. Enumerations list their values
    // ("enum-value"). Entry kinds: "class", "value", "library", "enum", "callback", "preload",
    // "module" (a global table of native functions a script module made); native functions that
    // modules add to a standard library or to the global space are listed under that library or "_G".
    std::vector<LuaScriptName> ScriptNames(lua_State* L) const;

    // Pushes the class table of `type` (registering a preloaded class on first need); false when
    // neither the type nor a base of it is registered.
    bool PushClassTable(const TypeInfo& type);
    bool IsRegistered(const TypeInfo& type) const { return classRefs_.count(&type) != 0; }

    // ---- values ----
    // Pushes a value by its run-time kind. Raises ArgumentError for an integer beyond ±2^53 or an
    // object whose class is not registered.
    void Push(const Variant& v);
    void PushObject(const Object* o);
    void PushSystem(const SystemObject& s);
    void PushValue(VariantKind kind, const void* data);  // a value type (Vector3, Color, ...)
    void PushCallable(const CallablePtr& c);
    void PushInteger(int64_t v);
    void PushVector3(Vector3 v) { PushValue(VariantKind::Vector3, &v); }
    // Conversions to C++ (ArgumentError with a clear message on a mismatch).
    Variant ToVariant(int idx, const ParamInfo& want) { return ToVariant(L(), idx, want); }
    Variant ToAny(int idx) { return ToAny(L(), idx); }
    // The same, reading the stack of `L`, a thread of this interpreter (for raw C functions).
    Variant ToVariant(lua_State* L, int idx, const ParamInfo& want);
    Variant ToAny(lua_State* L, int idx);
    static int64_t CheckInteger(lua_State* L, int idx);
    static Vector3 CheckVector3(lua_State* L, int idx);
    static Object* CheckObject(lua_State* L, int idx, const TypeInfo& type);  // null for nil
    // Whether the value at idx fits the parameter (overload choice by Lua type).
    static bool Matches(lua_State* L, int idx, const ParamInfo& want);
    // The value type's registered type (Vector3, Color, ...).
    static const TypeInfo& ValueType(VariantKind kind);

    // ---- callbacks ----
    void SetCallbackFactory(LuaCallbackFactory f) { factory_ = std::move(f); }
    // The callback for the function at fnIdx with an optional self table (0: none).
    CallablePtr MakeCallback(const std::string& type, int fnIdx, int selfIdx);
    // A function reference to the value at idx (must be a function).
    LuaFunctionPtr RefFunction(int idx);
    LuaTablePtr RefTable(int idx);

    // Pushes the traceback message handler used by every protected call.
    void PushErrorHandler();
    // Its registry slot, for hot paths that push it on a thread they already hold.
    int ErrorHandlerRef() const { return tracebackRef_; }
    // lua_pcall with the handler below the function; on failure the stack is set back to `restoreTop`
    // and a LuaException is raised. Counted as a host call (HostCall below).
    void ProtectedCall(int nargs, int nresults, int restoreTop);

    // Calls from C++ into scripts nest when a script calls a bound method that calls back into a
    // script (an event, a callback field): a script recursing that way would overflow the C stack,
    // which Lua does not watch. Every call into Lua holds a HostCall; past kMaxHostCallDepth nested
    // ones the call is refused with a LuaException "stack overflow" (the stack set back to
    // `restoreTop`), which the calling script sees as an error with its traceback. Real scripts
    // nest a handful deep; a level costs a few KB of C stack (docs/script-api.md).
    static constexpr int kMaxHostCallDepth = 120;
    class HostCall {
    public:
        HostCall(LuaState& state, int restoreTop) : state_(state) {
            if (state.hostCallDepth_ >= kMaxHostCallDepth) [[unlikely]]
                state.RefuseDeepCall(restoreTop);
            ++state.hostCallDepth_;
        }
        ~HostCall() { --state_.hostCallDepth_; }
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

    private:
        LuaState& state_;
    };
    int hostCallDepth() const { return hostCallDepth_; }

    // True the first time this interpreter's scripts use the obsolete member (warned once each).
    bool FirstObsoleteUse(const void* member) {
        for (const void* m : warnedObsolete_)
            if (m == member) return false;
        warnedObsolete_.push_back(member);
        return true;
    }

private:
    friend class LuaTypeGlue;
    void OpenBindingLibs();
    [[noreturn]] void RefuseDeepCall(int restoreTop);
    void LoadBuffer(std::string_view code, const std::string& chunkName);
    void PushUserdataMeta(const TypeInfo& type);

    std::shared_ptr<LuaStateCore> core_;
    std::unordered_map<const TypeInfo*, int> classRefs_;  // class table refs in the registry
    std::unordered_map<const TypeInfo*, std::string> preloads_;
    struct Entry {
        std::string path;  // dotted from the global table
        const char* kind;
        const TypeInfo* type;
    };
    void AddEntry(const std::string& name, const char* kind, const TypeInfo* type);
    std::vector<Entry> entries_;  // in registration order, one per path
    std::vector<std::string> modulePath_;  // open modules; "" is the global table
    int objectCacheRef_ = LUA_NOREF;  // instance id -> userdata (weak values)
    int callbackMetaRef_ = LUA_NOREF;
    int tracebackRef_ = LUA_NOREF;
    int moduleDepth_ = 0;
    int hostCallDepth_ = 0;  // HostCalls open now
    static constexpr size_t kValueKinds = 16;
    int valueMetaRefs_[kValueKinds] = {LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF,
                                       LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF,
                                       LUA_NOREF, LUA_NOREF, LUA_NOREF, LUA_NOREF};
    LuaCallbackFactory factory_;
    std::vector<const void*> warnedObsolete_;
};

}  // namespace vantor::engine
