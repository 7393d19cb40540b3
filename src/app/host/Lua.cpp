#include "app/host/Lua.h"

#include "engine/core/RuntimeState.h"
#include "framework/log/Log.h"

namespace vantor::app {

using CoreFoundation::Log;
using engine::LogType;
using engine::LuaFileUtils;
using engine::LuaLog;

namespace {
struct LuaHostState {
    std::string zbsDebuggerAddress;
    std::function<engine::CallablePtr(const std::string&, const Lua::LuaFunctionPtr&)> createDelegateHandler;
    std::vector<std::string> searchPathList;
    std::unique_ptr<QVLuaState> luaState;

    // The interpreter closes while every state is alive: what holds script references (the
    // scene's components, timers, handlers) lets go of them later without touching it. The
    // script-file hook was installed by the game application, which goes with this runtime.
    void Clear() {
        Lua::Shutdown();
        Lua::FileReader = nullptr;
        createDelegateHandler = nullptr;
    }
};
engine::StateSlot<LuaHostState> luaHostState;
LuaHostState& LuaS() { return luaHostState.Get("Lua"); }
std::unique_ptr<QVLuaState>& luaState_() { return LuaS().luaState; }
}  // namespace

VANTOR_STATE(kLuaHostState, "Lua", luaHostState);

std::string& Lua::ZbsDebuggerAddress() { return LuaS().zbsDebuggerAddress; }
std::function<engine::CallablePtr(const std::string&, const Lua::LuaFunctionPtr&)>& Lua::CreateDelegateHandler() {
    return LuaS().createDelegateHandler;
}
std::vector<std::string>& Lua::searchPathList() { return LuaS().searchPathList; }

QVLuaState* Lua::lua() {
    LuaHostState* s = luaHostState.TryGet();
    return s ? s->luaState.get() : nullptr;
}

const char* const Lua::kClassSupport = R"LUA(
local _class = {}  -- class table -> method table; not reachable from scripts

function class(super)
    local class_type = {}
    class_type.ctor = false
    class_type.super = super
    class_type.New = function(...)
        local obj = {}
        setmetatable(obj, { __index = _class[class_type] })
        local function create(c, ...)
            if c.super then create(c.super, ...) end
            if c.ctor then c.ctor(obj, ...) end
        end
        create(class_type, ...)
        return obj
    end
    local vtbl = {}
    _class[class_type] = vtbl
    setmetatable(class_type, { __newindex = function(t, k, v) vtbl[k] = v end })
    if super then
        setmetatable(vtbl, { __index = function(t, k)
            local ret = _class[super][k]
            vtbl[k] = ret
            return ret
        end })
    end
    return class_type
end
)LUA";

void Lua::LuaLogger::Log(const std::string& message, LogType severity) {
    switch (severity) {
        case LogType::Error: Log::Error(message); break;
        case LogType::Warning: Log::Warning(message); break;
        case LogType::Log: Log::Info(message); break;
        default: Log::Exception(Error(message)); break;
    }
}

void Lua::OpenZbsDebugger(const std::string& address) {
    // No remote debugger is attached in this runtime; the address is only acknowledged.
    LuaLog::Verbose("remote script debugger address: " + address);
}

void Lua::Prepare() {
    LuaFileUtils& fu = LuaFileUtils::Instance();
    bool zip = fu.beZip;
    fu.beZip = true;
    try {
        luaState_() = std::make_unique<QVLuaState>();
    } catch (...) {
        fu.beZip = zip;
        throw;
    }
    fu.beZip = zip;
    mainState_.store(luaState_()->L());
    engine::LuaState::SetMain(luaState_().get());
    if (!ZbsDebuggerAddress().empty()) OpenZbsDebugger(ZbsDebuggerAddress());
    LuaLog::SetVerbose(false);
    LuaLog::SetLogger(std::make_shared<LuaLogger>());
    luaState_()->LuaSetTop(0);
    for (const std::string& p : searchPathList()) luaState_()->AddSearchPath(p);
}

void Lua::Initialize() {
    luaState_()->Start();
    luaState_()->DoString(kClassSupport);  // SupportClass
}

bool Lua::Load(const std::string& path) {
    luaState_()->DoFile(path);
    return true;
}

void Lua::Execute(const std::string& code) { luaState_()->DoString(code); }

Lua::LuaFunctionPtr Lua::GetFunction(const std::string& name) { return luaState_()->GetFunction(name, true); }

void Lua::CallNoRet(const std::string& name, Args args) { CallNoRet(GetFunction(name), args); }

void Lua::CallNoRet(const LuaTablePtr& table, const std::string& name, Args args) {
    if (!table) return;
    CallNoRet(table->GetLuaFunction(name), args);
}

// Out of line, so that the number path of CallNoRet stays small.
[[gnu::noinline]] void Lua::PushSlow(engine::LuaState& state, lua_State* L, int top, const engine::Variant& a) {
    try {
        state.Push(a);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
}

[[gnu::noinline]] void Lua::RaiseCallError(lua_State* L, int top) {
    size_t len = 0;
    const char* m = lua_tolstring(L, -1, &len);
    std::string msg(m ? m : "(error object is not a string)", m ? len : 30);
    lua_settop(L, top);
    throw engine::LuaException(msg);
}

void Lua::CallNoRet(const LuaFunctionPtr& func, Args args) {
    if (!func) return;
    if (args.size() > 9) [[unlikely]] {
        Log::Error("CallNoRet max args count max <= 9");
        return;
    }
    if (!func->IsAlive()) [[unlikely]] {
        func->Call(args, nullptr);  // raises the dead-reference error
        return;
    }
    // No results are kept, so no call frame is recorded: handler, function, arguments, one
    // protected call asking for nothing back, and the stack back where it was. The calling thread
    // is looked up once and both values come straight from the registry.
    lua_State* L = func->core()->Thread();
    engine::LuaState& state = func->state();
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, state.ErrorHandlerRef());
    lua_rawgeti(L, LUA_REGISTRYINDEX, func->ref());
    // Numbers, the common case, straight onto the stack.
    for (const Variant& a : args) PushArg(state, L, top, a);
    ProtectedNoRet(state, L, top, int(args.size()));
}

Lua::Variant Lua::Call(const LuaFunctionPtr& func, Args args) {
    if (!func) return {};
    if (args.size() > 9) {
        Log::Error("Call max args count max <= 9");
        return {};
    }
    func->BeginPCall();
    try {
        for (const Variant& a : args) func->Push(a);
    } catch (...) {
        func->EndPCall();
        throw;
    }
    func->PCall();
    Variant first = func->CheckVariant();
    func->EndPCall();
    switch (first.kind()) {
        case engine::VariantKind::Nil: return {};
        case engine::VariantKind::List: {
            const auto& list = first.AsList();
            if (list.empty()) return {};
            if (list.size() == 1) return list[0];
            return first;
        }
        default:
            throw InvalidCastError(std::string("Lua.Call: the function's result must be a table, got ") +
                                   engine::VariantKindName(first.kind()));
    }
}

void Lua::Shutdown() {
    LuaHostState* state = luaHostState.TryGet();
    if (!state || !state->luaState) return;
    mainState_.store(nullptr);
    engine::LuaState::SetMain(nullptr);
    luaState_()->Dispose();
    luaState_().reset();
}

}  // namespace vantor::app
