#include "engine/script/LuaState.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "engine/core/Object.h"
#include "engine/core/RuntimeState.h"
#include "engine/script/LuaFileUtils.h"
#include "engine/script/LuaGuard.h"
#include "engine/script/LuaLog.h"
#include "engine/script/LuaRef.h"
#include "engine/script/LuaTypeGlue.h"
#include "engine/script/LuaUserData.h"
#include "engine/script/LuaValueTypes.h"
#include "engine/runtime/MainThread.h"

namespace vantor::engine {

namespace {

constexpr double kMaxExactInt = 9007199254740992.0;  // 2^53

LuaState& StateUp(lua_State* L) { return *static_cast<LuaState*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Message handler of every protected call: the message (made a string) with the traceback.
// Upvalue 1: debug.traceback as it was when the state opened.
int Traceback(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
            lua_replace(L, 1);
        } else {
            lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
            lua_replace(L, 1);
        }
    }
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return 1;
    }
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 2);
    lua_call(L, 2, 1);
    return 1;
}

// print: the arguments through tostring, tab-separated, to the binding layer's logger.
int Print(lua_State* L) {
    int n = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, n + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i < n) lua_pushliteral(L, "\t");
    }
    int parts = lua_gettop(L) - (n + 1);
    if (parts > 0) lua_concat(L, parts);
    else lua_pushliteral(L, "");
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    try {
        LuaLog::Info(std::string(s, len));
    } catch (...) {}
    return 0;
}

// Scripts ship as source. The interpreters do not verify precompiled chunks, so a damaged one (from
// a bundle, a download or a file) can crash the client: every load is of text only.
constexpr char kBinarySignature = '\x1b';

std::string BinaryChunkMessage(const char* name) {
    std::string n = name ? name : "?";
    if (!n.empty() && (n[0] == '@' || n[0] == '=')) n.erase(0, 1);
    return n + ": attempt to load a binary chunk (scripts are loaded as source only)";
}

void PushBinaryChunkMessage(lua_State* L, const char* name);

int LoadText(lua_State* L, const char* data, size_t size, const char* name) {
    if (size > 0 && data[0] == kBinarySignature) {
        PushBinaryChunkMessage(L, name);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(L, data, size, name);
}

// Pushes nil and the message after a failed load, as the base library's loaders answer.
int LoadResult(lua_State* L, int status) {
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// loadstring(s [, name]) and load(s or reader [, name]): text only. A reader's pieces are
// gathered first, so the first byte of the whole chunk is what is checked.
int LoadStringImpl(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* name = luaL_optstring(L, 2, s);
    return LoadResult(L, LoadText(L, s, len, name));
}

int LoadImpl(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) return LoadStringImpl(L);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 2);
    lua_pushliteral(L, "");  // the chunk so far, at index 3
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1) || (lua_isstring(L, -1) && lua_objlen(L, -1) == 0)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        lua_concat(L, 2);
    }
    size_t len = 0;
    const char* chunk = lua_tolstring(L, 3, &len);
    return LoadResult(L, LoadText(L, chunk, len, name));
}

// loadfile / dofile: refuse a precompiled file (after an optional '#' first line, which the
// interpreter skips), then the interpreter's own loader.
bool FileIsBinary(const char* path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) return false;
    int c = std::fgetc(f);
    if (c == '#')
        while (c != EOF && c != '\n') c = std::fgetc(f);
    if (c == '\n') c = std::fgetc(f);
    std::fclose(f);
    return c == kBinarySignature;
}

void PushBinaryChunkMessage(lua_State* L, const char* name) {
    std::string m = BinaryChunkMessage(name);
    lua_pushlstring(L, m.data(), m.size());
}

int LoadFileImpl(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    if (FileIsBinary(path)) {
        lua_pushnil(L);
        PushBinaryChunkMessage(L, path);
        return 2;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int DoFileImpl(lua_State* L) {
    const char* path = luaL_optstring(L, 1, nullptr);
    if (FileIsBinary(path)) {
        PushBinaryChunkMessage(L, path);  // no C++ object is alive across the error
        return lua_error(L);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// package.loaders entry: every require goes through LuaFileUtils (the reader hook when set).
int ScriptLoaderImpl(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    std::string file(s, len);
    for (char& c : file)
        if (c == '.') c = '/';
    file += ".lua";
    auto bytes = LuaFileUtils::Instance().ReadFile(file);
    if (!bytes) {
        std::string msg = "\n\tno file '" + file + "' in the script reader";
        lua_pushlstring(L, msg.data(), msg.size());
        return 1;
    }
    std::string chunk = "@" + file;
    if (LoadText(L, bytes->data(), bytes->size(), chunk.c_str()) != 0) {
        size_t ml = 0;
        const char* m = lua_tolstring(L, -1, &ml);
        throw LuaException("error loading module '" + std::string(s, len) + "':\n\t" + std::string(m ? m : "?", ml));
    }
    return 1;
}

int IsNull(lua_State* L) {
    if (lua_isnoneornil(L, 1)) {
        lua_pushboolean(L, 1);
        return 1;
    }
    LuaUserData* u = LuaUserData::Get(L, 1);
    bool null = u && u->kind == LuaUserData::Kind::Object && !static_cast<LuaObjectUd*>(u)->ref.get();
    lua_pushboolean(L, null);
    return 1;
}

// Callback constructor. Upvalues: state, the callback type's name.
int CallbackCtorImpl(lua_State* L) {
    LuaState& S = StateUp(L);
    int top = lua_gettop(L);
    bool ok = (top == 1 || top == 2) && lua_isfunction(L, 1) && (top == 1 || lua_istable(L, 2) || lua_isnil(L, 2));
    size_t len = 0;
    const char* name = lua_tolstring(L, lua_upvalueindex(2), &len);
    std::string type(name, len);
    if (!ok) throw ArgumentError("invalid arguments to method: " + type);
    CallablePtr c = S.MakeCallback(type, 1, top == 2 && lua_istable(L, 2) ? 2 : 0);
    S.PushCallable(c);
    return 1;
}

int OpenPreloadedClassImpl(lua_State* L) {
    LuaState& S = StateUp(L);
    const auto* t = static_cast<const TypeInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
    int top = lua_gettop(L);
    if (!S.IsRegistered(*t)) {
        S.BeginModule("");
        S.BeginModule(LuaState::kPreloadModule);
        S.BeginClass(*t, t->base);
        S.EndClass();
        S.EndModule();
        S.EndModule();
    }
    lua_settop(L, top);
    S.PushClassTable(*t);
    return 1;
}

std::string TypeNameAt(lua_State* L, int idx) {
    LuaUserData* u = LuaUserData::Get(L, idx);
    if (u && u->type) return u->type->scriptName;
    if (u && u->kind == LuaUserData::Kind::Value) return LuaState::ValueType(u->valueKind).scriptName;
    return luaL_typename(L, idx);
}

}  // namespace

int LuaState::OpenPreloadedClass(lua_State* L) { return LuaGuard<OpenPreloadedClassImpl>(L); }

lua_State* LuaStateCore::OtherThread(lua_State* a) const {
    // Another interpreter's thread, or a coroutine of this one: they share this one's registry.
    lua_pushvalue(a, LUA_REGISTRYINDEX);
    bool ours = lua_topointer(a, -1) == registry;
    lua_pop(a, 1);
    return ours ? a : L;
}

LuaState::LuaState() : core_(std::make_shared<LuaStateCore>()) {
    lua_State* L = luaL_newstate();
    if (!L) throw InvalidOperationError("cannot open a Lua state");
    core_->L = L;
    core_->owner = this;
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    core_->registry = lua_topointer(L, -1);
    lua_pop(L, 1);
    OpenBindingLibs();
    LuaFileUtils& fu = LuaFileUtils::Instance();
    if (!fu.beZip)
        for (const std::string& p : fu.defaultSearchPaths) fu.AddSearchPath(p);
}

namespace {

// The script layer's per-runtime settings: the declared main state (owned by its host) and where
// the binding layer's messages go.
struct ScriptState {
    LuaState* main = nullptr;
    std::shared_ptr<ILuaLogger> logger;
    bool verbose = false;
};

StateSlot<ScriptState> scriptState;

ScriptState& ScriptS() { return scriptState.Get("Script"); }

}  // namespace

VANTOR_STATE(kScriptState, "Script", scriptState);

LuaState* LuaState::Main() { return ScriptS().main; }
void LuaState::SetMain(LuaState* state) { ScriptS().main = state; }
void LuaLog::SetLogger(std::shared_ptr<ILuaLogger> l) { ScriptS().logger = std::move(l); }
const std::shared_ptr<ILuaLogger>& LuaLog::logger() { return ScriptS().logger; }
void LuaLog::SetVerbose(bool on) { ScriptS().verbose = on; }
bool LuaLog::verbose() { return ScriptS().verbose; }

LuaState::~LuaState() {
    if (ScriptState* s = scriptState.TryGet(); s && s->main == this) s->main = nullptr;
    Dispose();
}

void LuaState::OpenBindingLibs() {
    lua_State* L = core_->L;
    luaL_openlibs(L);
    // The message handler keeps the original debug.traceback even if a script replaces it.
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    lua_pushcclosure(L, Traceback, 1);
    tracebackRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);

    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");
    lua_pushcfunction(L, IsNull);
    lua_setglobal(L, "IsNull");
    lua_pushcfunction(L, LoadStringImpl);
    lua_setglobal(L, "loadstring");
    lua_pushcfunction(L, LoadImpl);
    lua_setglobal(L, "load");
    lua_getglobal(L, "loadfile");
    lua_pushcclosure(L, LoadFileImpl, 1);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "dofile");
    lua_pushcclosure(L, DoFileImpl, 1);
    lua_setglobal(L, "dofile");

    // require: the preload table, then the file reader; never the disk directly or C modules.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    lua_newtable(L);
    lua_rawgeti(L, -2, 1);  // the preload searcher
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, LuaGuard<ScriptLoaderImpl>);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 2);

    // Engine objects by instance id, weak values: one userdata per object while scripts hold it.
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    objectCacheRef_ = luaL_ref(L, LUA_REGISTRYINDEX);

    callbackMetaRef_ = LuaTypeGlue::BuildCallbackMeta(*this);

    // The value types are part of the binding layer's own libraries.
    BeginModule("");
    for (VariantKind k : {VariantKind::Vector2, VariantKind::Vector3, VariantKind::Vector4, VariantKind::Quaternion,
                          VariantKind::Color, VariantKind::Rect}) {
        BeginClass(ValueType(k), nullptr);
        EndClass();
    }
    BeginClass(LuaValueTypes::Matrix4x4Type(), nullptr);
    EndClass();
    BeginClass(LuaValueTypes::RayType(), nullptr);
    EndClass();
    EndModule();
    lua_settop(L, 0);
}

void LuaState::AddSearchPath(const std::string& fullPath) { LuaFileUtils::Instance().AddSearchPath(fullPath); }

void LuaState::Start() {
    LuaLog::Verbose("LuaState start");
    // The content's own base script when it has one, else the one built into the client.
    static constexpr const char kBuiltinBaseScript[] =
#include "VantorBaseScript.inc"
        ;
    std::optional<std::string> own = LuaFileUtils::Instance().ReadFile(kBaseScript);
    LuaLog::Verbose(std::string("LuaState load ") + (own ? "" : "the built-in ") + kBaseScript);
    DoString(own ? std::string_view(*own) : std::string_view(kBuiltinBaseScript), std::string("@") + kBaseScript);
}

void LuaState::PushErrorHandler() { lua_rawgeti(L(), LUA_REGISTRYINDEX, tracebackRef_); }

void LuaState::RefuseDeepCall(int restoreTop) {
    lua_State* L = this->L();
    lua_settop(L, restoreTop);
    // Positioned at the innermost script line (the call into the host that called back); the
    // protected call around it adds the traceback.
    std::string where;
    lua_Debug ar;
    for (int level = 0; where.empty() && lua_getstack(L, level, &ar); ++level)
        if (lua_getinfo(L, "Sl", &ar) && ar.currentline > 0)
            where = std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    throw LuaException(where + "stack overflow (script calls nested through the host deeper than " +
                       std::to_string(kMaxHostCallDepth) + ")");
}

void LuaState::ProtectedCall(int nargs, int nresults, int restoreTop) {
    VANTOR_ASSERT_MAIN_THREAD("a call into Lua");
    lua_State* L = this->L();
    int handler = lua_gettop(L) - nargs - 1;
    HostCall depth(*this, restoreTop);
    if (lua_pcall(L, nargs, nresults, handler) != 0) {
        size_t len = 0;
        const char* m = lua_tolstring(L, -1, &len);
        std::string msg(m ? m : "(error object is not a string)", m ? len : 30);
        lua_settop(L, restoreTop);
        throw LuaException(msg);
    }
}

void LuaState::LoadBuffer(std::string_view code, const std::string& chunkName) {
    lua_State* L = this->L();
    if (LoadText(L, code.data(), code.size(), chunkName.c_str()) != 0) {
        size_t len = 0;
        const char* m = lua_tolstring(L, -1, &len);
        std::string msg(m ? m : "?", m ? len : 1);
        lua_pop(L, 1);
        throw LuaException(msg);
    }
}

void LuaState::DoString(std::string_view code, const std::string& chunkName) {
    VANTOR_ASSERT_MAIN_THREAD("LuaState.DoString");
    if (disposed()) throw InvalidOperationError("LuaState is disposed");
    lua_State* L = this->L();
    int top = lua_gettop(L);
    PushErrorHandler();
    try {
        LoadBuffer(code, chunkName);
    } catch (...) {
        lua_settop(L, top);
        throw;
    }
    ProtectedCall(0, 0, top);
    lua_settop(L, top);
}

void LuaState::DoFile(const std::string& fileName) {
    std::string name = fileName;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
    auto bytes = LuaFileUtils::Instance().ReadFile(name);
    if (!bytes) throw LuaException("cannot open " + name);
    LuaLog::Verbose("LuaState load " + name);
    DoString(*bytes, "@" + name);
}

LuaFunctionPtr LuaState::GetFunction(const std::string& name, bool logMiss) {
    lua_State* L = this->L();
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        auto f = RefFunction(-1);
        lua_pop(L, 1);
        return f;
    }
    lua_pop(L, 1);
    if (logMiss) LuaLog::Info("Lua function " + name + " not exists");
    return nullptr;
}

LuaTablePtr LuaState::GetTable(const std::string& name) {
    lua_State* L = this->L();
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    LuaTablePtr t = lua_istable(L, -1) ? RefTable(-1) : nullptr;
    lua_pop(L, 1);
    return t;
}

LuaFunctionPtr LuaState::RefFunction(int idx) {
    lua_State* L = this->L();
    if (!lua_isfunction(L, idx)) throw ArgumentError("function expected, got " + TypeNameAt(L, idx));
    lua_pushvalue(L, idx);
    return std::make_shared<LuaFunction>(core_, luaL_ref(L, LUA_REGISTRYINDEX));
}

LuaTablePtr LuaState::RefTable(int idx) {
    lua_State* L = this->L();
    if (!lua_istable(L, idx)) throw ArgumentError("table expected, got " + TypeNameAt(L, idx));
    lua_pushvalue(L, idx);
    return std::make_shared<LuaTable>(core_, luaL_ref(L, LUA_REGISTRYINDEX));
}

void LuaState::Dispose() {
    if (!core_->L) return;
    lua_State* L = core_->L;
    core_->L = nullptr;  // references die first: their destructors must not touch the state
    lua_close(L);
    core_->owner = nullptr;
    classRefs_.clear();
    preloads_.clear();
    entries_.clear();
    for (int& r : valueMetaRefs_) r = LUA_NOREF;
}

// ---- registration ----

void LuaState::AddEntry(const std::string& name, const char* kind, const TypeInfo* type) {
    std::string path;
    for (const std::string& m : modulePath_) path = m.empty() ? std::string() : path + m + ".";
    path += name;
    for (const Entry& e : entries_)
        if (e.path == path && std::strcmp(e.kind, kind) == 0) return;
    entries_.push_back({std::move(path), kind, type});
}

std::vector<LuaScriptName> LuaState::ScriptNames(lua_State* L) const {
    using Members = std::vector<std::pair<std::string, std::string>>;
    const int top = lua_gettop(L);
    std::vector<Members> members(entries_.size());
    std::unordered_map<const TypeInfo*, size_t> byType;  // the first class entry of a type
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (std::strcmp(e.kind, "preload") == 0 || std::strcmp(e.kind, "callback") == 0) continue;
        if (e.type && std::strcmp(e.kind, "enum") != 0) byType.emplace(e.type, i);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        size_t from = 0;
        while (lua_istable(L, -1) && from <= e.path.size()) {
            size_t dot = e.path.find('.', from);
            if (dot == std::string::npos) dot = e.path.size();
            lua_pushlstring(L, e.path.data() + from, dot - from);
            lua_rawget(L, -2);
            lua_remove(L, -2);
            from = dot + 1;
        }
        if (std::strcmp(e.kind, "enum") == 0 && lua_istable(L, -1)) {
            lua_pushnil(L);
            while (lua_next(L, -2)) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TNUMBER) {
                    size_t len = 0;
                    const char* k = lua_tolstring(L, -2, &len);
                    members[i].emplace_back(std::string(k, len), "enum-value");
                }
                lua_pop(L, 1);
            }
        } else {
            LuaTypeGlue::ListMembers(L, -1, members[i]);
        }
        lua_settop(L, top);
    }
    std::vector<LuaScriptName> out;
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        out.push_back({e.path, "-", e.kind});
        const Members* base = nullptr;
        if (e.type && std::strcmp(e.kind, "class") == 0)
            for (const TypeInfo* b = e.type->base; b && !base; b = b->base)
                if (auto it = byType.find(b); it != byType.end()) {
                    out.push_back({e.path, entries_[it->second].path, "base"});
                    base = &members[it->second];
                }
        for (const auto& m : members[i])
            if (!base || std::find(base->begin(), base->end(), m) == base->end())
                out.push_back({e.path, m.first, m.second});
    }
    // What script modules added with the raw API: global tables of native functions, and native
    // functions added to the global space or to a standard library. "Standard" is what a fresh
    // interpreter with its own libraries holds.
    lua_State* fresh = luaL_newstate();
    if (!fresh) throw InvalidOperationError("cannot open a Lua state");
    luaL_openlibs(fresh);
    auto freshHas = [&](const std::string& table, const std::string& key) {
        lua_settop(fresh, 0);
        lua_pushvalue(fresh, LUA_GLOBALSINDEX);
        if (!table.empty()) {
            lua_getfield(fresh, -1, table.c_str());
            if (!lua_istable(fresh, -1)) return false;
        }
        if (key.empty()) return true;
        lua_getfield(fresh, -1, key.c_str());
        return !lua_isnil(fresh, -1);
    };
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t len = 0;
            const char* k = lua_tolstring(L, -2, &len);
            std::string name(k, len);
            bool bound = false;
            for (const Entry& e : entries_)
                bound = bound || e.path == name || e.path.compare(0, name.size() + 1, name + ".") == 0;
            if (lua_istable(L, -1) && !bound) {
                const bool standard = name != "_G" && freshHas(name, "");
                Members fns;
                if (name != "_G") LuaTypeGlue::ListMembers(L, -1, fns);
                std::erase_if(fns, [&](const auto& m) {
                    return m.second != "function" || (standard && freshHas(name, m.first));
                });
                if (!fns.empty()) {
                    out.push_back({name, "-", standard ? "library" : "module"});
                    for (auto& m : fns) out.push_back({name, m.first, m.second});
                }
            } else if (lua_iscfunction(L, -1) && !bound && !freshHas("", name)) {
                out.push_back({"_G", name, "function"});
            }
        }
        lua_pop(L, 1);
    }
    lua_close(fresh);
    lua_settop(L, top);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

void LuaState::BeginModule(const std::string& name) {
    lua_State* L = this->L();
    modulePath_.push_back(name);
    if (name.empty()) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    } else {
        if (moduleDepth_ == 0) lua_pushvalue(L, LUA_GLOBALSINDEX);
        else lua_pushvalue(L, -1);
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, -2);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, name.data(), name.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
    }
    ++moduleDepth_;
}

void LuaState::EndModule() {
    if (moduleDepth_ <= 0) throw InvalidOperationError("LuaState.EndModule without BeginModule");
    --moduleDepth_;
    modulePath_.pop_back();
    lua_pop(L(), 1);
}

void LuaState::BeginClass(const TypeInfo& type, const TypeInfo* base, const std::string& name) {
    if (moduleDepth_ <= 0) throw InvalidOperationError("LuaState.BeginClass outside a module");
    if (base && !type.IsSubclassOf(*base))
        throw ArgumentError("LuaState.BeginClass: " + type.name + " does not derive from " + base->name);
    lua_State* L = this->L();
    const std::string& n = name.empty() ? type.scriptName : name;
    if (auto it = classRefs_.find(&type); it != classRefs_.end()) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, it->second);
    } else {
        LuaTypeGlue::BuildClassTable(*this, type, n.c_str());
        lua_pushvalue(L, -1);
        classRefs_[&type] = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pushlstring(L, n.data(), n.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    AddEntry(n,
             type.kind == TypeKind::StaticLibrary ? "library"
             : type.kind == TypeKind::Value       ? "value"
                                                  : "class",
             &type);
    LuaLog::Verbose("LuaState register class " + n);
}

void LuaState::EndClass() { lua_pop(L(), 1); }

void LuaState::BeginStaticLibs(const std::string& name) {
    if (moduleDepth_ <= 0) throw InvalidOperationError("LuaState.BeginStaticLibs outside a module");
    lua_State* L = this->L();
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, -2);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlstring(L, name.data(), name.size());
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    AddEntry(name, "library", nullptr);
}

void LuaState::EndStaticLibs() { lua_pop(L(), 1); }

void LuaState::BeginEnum(const TypeInfo& type, const std::string& name, const std::string& owner) {
    if (moduleDepth_ <= 0) throw InvalidOperationError("LuaState.BeginEnum outside a module");
    lua_State* L = this->L();
    const std::string& n = name.empty() ? type.scriptName : name;
    lua_newtable(L);
    LuaTypeGlue::FillEnum(L, type);
    lua_pushlstring(L, n.data(), n.size());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    AddEntry(owner.empty() ? n : owner + "." + n, "enum", &type);
}

void LuaState::EndEnum() { lua_pop(L(), 1); }

void LuaState::RegFunction(const std::string& name, lua_CFunction f) {
    lua_State* L = this->L();
    if (!lua_istable(L, -1)) throw InvalidOperationError("LuaState.RegFunction outside a module, class or library");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcfunction(L, f);
    lua_rawset(L, -3);
}

void LuaState::RegCallbackConstructor(const std::string& name) {
    lua_State* L = this->L();
    if (moduleDepth_ <= 0) throw InvalidOperationError("LuaState.RegCallbackConstructor outside a module");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlightuserdata(L, this);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcclosure(L, LuaGuard<CallbackCtorImpl>, 2);
    lua_rawset(L, -3);
    AddEntry(name, "callback", nullptr);
}

void LuaState::BeginPreLoad() {
    lua_State* L = this->L();
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_remove(L, -2);
}

void LuaState::AddPreLoad(const std::string& name, lua_CFunction opener, const TypeInfo& type) {
    lua_State* L = this->L();
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlightuserdata(L, this);
    lua_pushlightuserdata(L, const_cast<TypeInfo*>(&type));
    lua_pushcclosure(L, opener, 2);
    lua_rawset(L, -3);
    preloads_[&type] = name;
    // Preload names are dotted already; they are listed as they are.
    auto saved = std::move(modulePath_);
    modulePath_.clear();
    AddEntry(name, "preload", &type);
    modulePath_ = std::move(saved);
}

void LuaState::EndPreLoad() { lua_pop(L(), 1); }

bool LuaState::PushClassTable(const TypeInfo& type) {
    lua_State* L = this->L();
    for (const TypeInfo* t = &type; t; t = t->base) {
        auto it = classRefs_.find(t);
        if (it == classRefs_.end()) {
            auto pre = preloads_.find(t);
            if (pre == preloads_.end()) continue;
            int top = lua_gettop(L);
            PushErrorHandler();
            lua_getglobal(L, "package");
            lua_getfield(L, -1, "preload");
            lua_remove(L, -2);
            lua_pushlstring(L, pre->second.data(), pre->second.size());
            lua_rawget(L, -2);
            lua_remove(L, -2);
            lua_pushlstring(L, pre->second.data(), pre->second.size());
            ProtectedCall(1, 0, top);
            lua_settop(L, top);
            it = classRefs_.find(t);
            if (it == classRefs_.end()) continue;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, it->second);
        return true;
    }
    return false;
}

// ---- values ----

void LuaState::PushInteger(int64_t v) {
    double d = static_cast<double>(v);
    if (d > kMaxExactInt || d < -kMaxExactInt)
        throw ArgumentError("integer " + std::to_string(v) + " is beyond the exact range of a Lua number (2^53)");
    lua_pushnumber(L(), d);
}

void LuaState::PushValue(VariantKind kind, const void* data) {
    lua_State* L = this->L();
    auto* u = static_cast<LuaValueUd*>(lua_newuserdata(L, sizeof(LuaValueUd)));
    u->kind = LuaUserData::Kind::Value;
    u->valueKind = kind;
    u->type = nullptr;
    size_t size = kind == VariantKind::Vector2 ? sizeof(Vector2) : kind == VariantKind::Vector3 ? sizeof(Vector3) : 16;
    std::memcpy(u->data, data, size);
    int& ref = valueMetaRefs_[static_cast<size_t>(kind) % kValueKinds];
    if (ref != LUA_NOREF) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_setmetatable(L, -2);
        return;
    }
    const TypeInfo& t = ValueType(kind);
    if (PushClassTable(t)) {
        lua_pushvalue(L, -1);
        ref = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
        lua_pop(L, 1);
        throw ArgumentError("value type " + t.scriptName + " is not registered for scripts");
    }
    lua_setmetatable(L, -2);
}

void LuaState::PushObject(const Object* o) {
    lua_State* L = this->L();
    if (!o) {
        lua_pushnil(L);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, objectCacheRef_);
    lua_rawgeti(L, -1, o->GetInstanceID());
    if (auto* u = static_cast<LuaObjectUd*>(lua_touserdata(L, -1)); u && u->ref.get() == o) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    auto* u = static_cast<LuaObjectUd*>(lua_newuserdata(L, sizeof(LuaObjectUd)));
    new (u) LuaObjectUd();
    u->kind = LuaUserData::Kind::Object;
    u->type = &o->GetType();
    u->ref = ObjectRef(o);
    if (!PushClassTable(o->GetType())) {
        lua_pop(L, 2);
        throw ArgumentError("type " + o->GetType().name + " is not registered for scripts");
    }
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, o->GetInstanceID());
    lua_remove(L, -2);
}

void LuaState::PushSystem(const SystemObject& s) {
    lua_State* L = this->L();
    if (!s.ptr) {
        lua_pushnil(L);
        return;
    }
    if (!s.type) throw ArgumentError("a system object without a registered type cannot reach scripts");
    if (s.type == &LuaTable::StaticType()) {
        auto* t = static_cast<LuaTable*>(s.ptr.get());
        if (t->IsAlive() && t->core() == core_) t->Push();
        else lua_pushnil(L);
        return;
    }
    if (!PushClassTable(*s.type)) throw ArgumentError("type " + s.type->name + " is not registered for scripts");
    auto* u = static_cast<LuaSystemUd*>(lua_newuserdata(L, sizeof(LuaSystemUd)));
    new (u) LuaSystemUd();
    u->kind = LuaUserData::Kind::System;
    u->type = s.type;
    u->obj = s;
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
}

void LuaState::PushCallable(const CallablePtr& c) {
    lua_State* L = this->L();
    if (!c) {
        lua_pushnil(L);
        return;
    }
    // A bare script function travels back as itself.
    if (auto* lc = dynamic_cast<LuaCallback*>(c.get());
        lc && !lc->self() && lc->func() && lc->func()->core() == core_ && lc->func()->IsAlive()) {
        lc->func()->Push();
        return;
    }
    auto* u = static_cast<LuaCallbackUd*>(lua_newuserdata(L, sizeof(LuaCallbackUd)));
    new (u) LuaCallbackUd();
    u->kind = LuaUserData::Kind::Callback;
    u->fn = c;
    lua_rawgeti(L, LUA_REGISTRYINDEX, callbackMetaRef_);
    lua_setmetatable(L, -2);
}

void LuaState::Push(const Variant& v) {
    lua_State* L = this->L();
    const auto& s = v.storage();
    switch (v.kind()) {
        case VariantKind::Nil: lua_pushnil(L); return;
        case VariantKind::Bool: lua_pushboolean(L, std::get<bool>(s)); return;
        case VariantKind::Int: PushInteger(std::get<int64_t>(s)); return;
        case VariantKind::Number: lua_pushnumber(L, std::get<double>(s)); return;
        case VariantKind::String: {
            const std::string& str = std::get<std::string>(s);
            lua_pushlstring(L, str.data(), str.size());
            return;
        }
        case VariantKind::Vector2: PushValue(VariantKind::Vector2, &std::get<Vector2>(s)); return;
        case VariantKind::Vector3: PushValue(VariantKind::Vector3, &std::get<Vector3>(s)); return;
        case VariantKind::Vector4: PushValue(VariantKind::Vector4, &std::get<Vector4>(s)); return;
        case VariantKind::Quaternion: PushValue(VariantKind::Quaternion, &std::get<Quaternion>(s)); return;
        case VariantKind::Color: PushValue(VariantKind::Color, &std::get<Color>(s)); return;
        case VariantKind::Rect: PushValue(VariantKind::Rect, &std::get<Rect>(s)); return;
        case VariantKind::Object: PushObject(std::get<ObjectRef>(s).get()); return;
        case VariantKind::System: PushSystem(std::get<SystemObject>(s)); return;
        case VariantKind::Enum: PushInteger(std::get<EnumValue>(s).value); return;
        case VariantKind::Function: PushCallable(std::get<CallablePtr>(s)); return;
        case VariantKind::List: {
            const auto& list = std::get<std::shared_ptr<VariantList>>(s);
            lua_createtable(L, list ? static_cast<int>(list->size()) : 0, 0);
            if (list)
                for (size_t i = 0; i < list->size(); ++i) {
                    Push((*list)[i]);
                    lua_rawseti(L, -2, static_cast<int>(i + 1));
                }
            return;
        }
        case VariantKind::Any: break;
    }
    lua_pushnil(L);
}

int64_t LuaState::CheckInteger(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TNUMBER)
        throw ArgumentError(std::string("number expected, got ") + luaL_typename(L, idx));
    double d = lua_tonumber(L, idx);
    if (!(d <= kMaxExactInt && d >= -kMaxExactInt)) {
        if (std::isnan(d)) throw ArgumentError("number has no integer representation: nan");
        throw ArgumentError("number " + std::to_string(d) +
                            " is beyond the exact integer range of a Lua number (2^53)");
    }
    auto i = static_cast<int64_t>(d);
    if (static_cast<double>(i) != d) throw ArgumentError("number has no integer representation: " + std::to_string(d));
    return i;
}

Vector3 LuaState::CheckVector3(lua_State* L, int idx) {
    LuaUserData* u = LuaUserData::Get(L, idx);
    if (!u || u->kind != LuaUserData::Kind::Value || u->valueKind != VariantKind::Vector3)
        throw ArgumentError("Vector3 expected, got " + TypeNameAt(L, idx));
    Vector3 v;
    std::memcpy(&v, static_cast<LuaValueUd*>(u)->data, sizeof v);
    return v;
}

Object* LuaState::CheckObject(lua_State* L, int idx, const TypeInfo& type) {
    if (lua_isnil(L, idx)) return nullptr;
    LuaUserData* u = LuaUserData::Get(L, idx);
    if (!u || u->kind != LuaUserData::Kind::Object)
        throw ArgumentError(type.scriptName + " expected, got " + TypeNameAt(L, idx));
    Object* o = static_cast<LuaObjectUd*>(u)->ref.get();
    if (o && !o->IsA(type)) throw ArgumentError(type.scriptName + " expected, got " + o->GetType().scriptName);
    return o;
}

bool LuaState::Matches(lua_State* L, int idx, const ParamInfo& want) {
    int lt = lua_type(L, idx);
    switch (want.kind) {
        case VariantKind::Any: return lt != LUA_TNONE;
        case VariantKind::Nil: return lt == LUA_TNIL;
        case VariantKind::Bool: return lt == LUA_TBOOLEAN;
        case VariantKind::Int:
        case VariantKind::Number:
        case VariantKind::Enum: return lt == LUA_TNUMBER;
        case VariantKind::String: return lt == LUA_TSTRING;
        case VariantKind::Vector2:
        case VariantKind::Vector3:
        case VariantKind::Vector4:
        case VariantKind::Quaternion:
        case VariantKind::Color:
        case VariantKind::Rect: {
            LuaUserData* u = LuaUserData::Get(L, idx);
            return u && u->kind == LuaUserData::Kind::Value && u->valueKind == want.kind;
        }
        case VariantKind::Object: {
            if (lt == LUA_TNIL) return true;
            LuaUserData* u = LuaUserData::Get(L, idx);
            if (!u || u->kind != LuaUserData::Kind::Object) return false;
            Object* o = static_cast<LuaObjectUd*>(u)->ref.get();
            return !o || !want.type || o->IsA(*want.type);
        }
        case VariantKind::System: {
            if (lt == LUA_TNIL) return true;
            if (want.type == &LuaTable::StaticType()) return lt == LUA_TTABLE;
            LuaUserData* u = LuaUserData::Get(L, idx);
            return u && u->kind == LuaUserData::Kind::System && (!want.type || u->type->IsSubclassOf(*want.type));
        }
        case VariantKind::Function: {
            if (lt == LUA_TNIL || lt == LUA_TFUNCTION) return true;
            LuaUserData* u = LuaUserData::Get(L, idx);
            return u && u->kind == LuaUserData::Kind::Callback;
        }
        case VariantKind::List: return lt == LUA_TNIL || lt == LUA_TTABLE;
    }
    return false;
}

Variant LuaState::ToVariant(lua_State* L, int idx, const ParamInfo& want) {
    auto mismatch = [&]() -> ArgumentError {
        return ArgumentError(std::string(VariantKindName(want.kind)) + " expected, got " + TypeNameAt(L, idx));
    };
    switch (want.kind) {
        case VariantKind::Any: return ToAny(L, idx);
        case VariantKind::Nil: return Variant();
        case VariantKind::Bool:
            if (!lua_isboolean(L, idx)) throw mismatch();
            return Variant(bool(lua_toboolean(L, idx)));
        case VariantKind::Int:
        case VariantKind::Enum: return Variant(CheckInteger(L, idx));
        case VariantKind::Number:
            if (lua_type(L, idx) != LUA_TNUMBER) throw mismatch();
            return Variant(double(lua_tonumber(L, idx)));
        case VariantKind::String: {
            if (lua_type(L, idx) != LUA_TSTRING) throw mismatch();
            size_t len = 0;
            const char* s = lua_tolstring(L, idx, &len);
            return Variant(std::string(s, len));
        }
        case VariantKind::Object:
            if (lua_isnil(L, idx)) return Variant(ObjectRef());
            if (!Matches(L, idx, want)) throw mismatch();
            return Variant(static_cast<LuaObjectUd*>(LuaUserData::Get(L, idx))->ref);
        case VariantKind::System:
            if (lua_isnil(L, idx)) return Variant();
            if (!Matches(L, idx, want)) throw mismatch();
            if (want.type == &LuaTable::StaticType())
                return Variant(SystemObject{std::static_pointer_cast<void>(RefTable(idx)), &LuaTable::StaticType()});
            return Variant(static_cast<LuaSystemUd*>(LuaUserData::Get(L, idx))->obj);
        case VariantKind::Function: {
            if (lua_isnil(L, idx)) return Variant();
            if (lua_isfunction(L, idx)) return Variant(MakeCallback("", idx, 0));
            if (!Matches(L, idx, want)) throw mismatch();
            return Variant(static_cast<LuaCallbackUd*>(LuaUserData::Get(L, idx))->fn);
        }
        case VariantKind::List:
            if (lua_isnil(L, idx)) return Variant();
            if (!lua_istable(L, idx)) throw mismatch();
            return ToAny(L, idx);
        default:
            if (!Matches(L, idx, want)) throw mismatch();
            return ToAny(L, idx);
    }
}

Variant LuaState::ToAny(lua_State* L, int idx) {
    if (idx < 0 && idx > LUA_REGISTRYINDEX) idx = lua_gettop(L) + idx + 1;
    switch (lua_type(L, idx)) {
        case LUA_TNONE:
        case LUA_TNIL: return Variant();
        case LUA_TBOOLEAN: return Variant(bool(lua_toboolean(L, idx)));
        case LUA_TNUMBER: {
            double d = lua_tonumber(L, idx);
            if (d <= kMaxExactInt && d >= -kMaxExactInt) {
                auto i = static_cast<int64_t>(d);
                if (static_cast<double>(i) == d) return Variant(i);
            }
            return Variant(d);
        }
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, idx, &len);
            return Variant(std::string(s, len));
        }
        case LUA_TTABLE: {
            static thread_local int depth = 0;
            if (depth > 32) throw ArgumentError("table nested too deeply to convert");
            struct Depth {
                Depth() { ++depth; }
                ~Depth() { --depth; }
            } guard;
            VariantList list;
            size_t n = lua_objlen(L, idx);
            list.reserve(n);
            for (size_t i = 1; i <= n; ++i) {
                lua_rawgeti(L, idx, static_cast<int>(i));
                try {
                    list.push_back(ToAny(L, -1));
                } catch (...) {
                    lua_pop(L, 1);
                    throw;
                }
                lua_pop(L, 1);
            }
            return Variant(std::move(list));
        }
        case LUA_TFUNCTION: return Variant(MakeCallback("", idx, 0));
        case LUA_TUSERDATA: {
            LuaUserData* u = LuaUserData::Get(L, idx);
            if (!u) break;
            switch (u->kind) {
                case LuaUserData::Kind::Object: return Variant(static_cast<LuaObjectUd*>(u)->ref);
                case LuaUserData::Kind::System: return Variant(static_cast<LuaSystemUd*>(u)->obj);
                case LuaUserData::Kind::Callback: return Variant(static_cast<LuaCallbackUd*>(u)->fn);
                case LuaUserData::Kind::Value: {
                    const unsigned char* d = static_cast<LuaValueUd*>(u)->data;
                    auto load = [d](auto v) {
                        std::memcpy(&v, d, sizeof v);
                        return Variant(v);
                    };
                    switch (u->valueKind) {
                        case VariantKind::Vector2: return load(Vector2());
                        case VariantKind::Vector3: return load(Vector3());
                        case VariantKind::Vector4: return load(Vector4());
                        case VariantKind::Quaternion: return load(Quaternion());
                        case VariantKind::Color: return load(Color());
                        case VariantKind::Rect: return load(Rect());
                        default: break;
                    }
                }
            }
            break;
        }
        default: break;
    }
    throw ArgumentError(std::string("cannot convert a ") + luaL_typename(L, idx) + " value");
}

const TypeInfo& LuaState::ValueType(VariantKind kind) { return LuaValueTypes::Get(kind); }

CallablePtr LuaState::MakeCallback(const std::string& type, int fnIdx, int selfIdx) {
    LuaFunctionPtr fn = RefFunction(fnIdx);
    LuaTablePtr self = selfIdx ? RefTable(selfIdx) : nullptr;
    if (factory_) return factory_(type, fn, self);
    return std::make_shared<LuaCallback>(std::move(fn), std::move(self), type);
}

}  // namespace vantor::engine
