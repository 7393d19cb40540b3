#pragma once
#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/host/QVLuaState.h"
#include "engine/core/VariantTraits.h"
#include "engine/script/LuaFileUtils.h"
#include "engine/script/LuaLog.h"
#include "engine/script/LuaRef.h"

namespace vantor::app {

// A call's result cannot be read as the type the caller asked for.
class InvalidCastError : public Error {
public:
    using Error::Error;
};

// The static host of the runtime's one Lua interpreter. Main thread only. The runtime closes the
// interpreter (and lets go of the script-file hook) when it clears, before any state is dropped.
class Lua {
public:
    using Variant = engine::Variant;
    using Args = std::span<const Variant>;
    using LuaFunctionPtr = engine::LuaFunctionPtr;
    using LuaTablePtr = engine::LuaTablePtr;
    // A value the typed CallNoRet takes: anything a Variant is made from, but not an argument
    // list (a span, vector or initializer list of Variants keeps going to the Args form).
    template <class T>
    static constexpr bool ScriptArg =
        std::is_constructible_v<Variant, const T&> && !std::is_convertible_v<const T&, Args>;

    // The script-file hook: while set, every script file (Load, the base script, require) is read
    // through it and only through it. Assigning it sets the binding layer's reader.
    struct FileReaderSlot {
        using Fn = engine::LuaFileUtils::Reader;
        FileReaderSlot& operator=(Fn f) {
            engine::LuaFileUtils::Instance().SetReader(std::move(f));
            return *this;
        }
        FileReaderSlot& operator=(std::nullptr_t) { return *this = Fn(); }
        explicit operator bool() const { return bool(engine::LuaFileUtils::Instance().reader()); }
        std::optional<std::string> operator()(const std::string& name) const {
            return engine::LuaFileUtils::Instance().reader()(name);
        }
    };

    // Routes the binding layer's messages into the system log.
    class LuaLogger : public engine::ILuaLogger {
    public:
        void Log(const std::string& message, engine::LogType severity) override;
    };

    // No state of its own: it forwards to the binding layer's reader.
    static inline FileReaderSlot FileReader;
    // The runtime's settings.
    static std::string& ZbsDebuggerAddress();
    static std::function<engine::CallablePtr(const std::string&, const LuaFunctionPtr&)>& CreateDelegateHandler();
    static std::vector<std::string>& searchPathList();

    // The interpreter, or null (none made yet, or outside any runtime).
    static QVLuaState* lua();
    // The interpreter's main thread, readable from other threads (a run's watchdog); null
    // without a state.
    static lua_State* MainState() { return mainState_.load(); }

    static void Prepare();
    static void Initialize();
    static bool Load(const std::string& path);
    static void Execute(const std::string& code);
    static LuaFunctionPtr GetFunction(const std::string& name);

    static void CallNoRet(const std::string& name, Args args);
    static void CallNoRet(const LuaTablePtr& table, const std::string& name, Args args);
    static void CallNoRet(const LuaFunctionPtr& func, Args args);
    static void CallNoRet(const std::string& name, std::initializer_list<Variant> args = {}) {
        CallNoRet(name, Args(args.begin(), args.size()));
    }
    static void CallNoRet(const LuaTablePtr& table, const std::string& name, std::initializer_list<Variant> args = {}) {
        CallNoRet(table, name, Args(args.begin(), args.size()));
    }
    static void CallNoRet(const LuaFunctionPtr& func, std::initializer_list<Variant> args) {
        CallNoRet(func, Args(args.begin(), args.size()));
    }
    // The same call with each argument pushed by its static type: numbers straight onto the
    // stack, every other kind through the Variant conversion, so no Variant is made or tested
    // for a number. Behaves as the forms above (errors, limits, the traceback).
    template <class... Ts>
    requires(sizeof...(Ts) <= 9 && (ScriptArg<Ts> && ...)) static void CallNoRet(const LuaFunctionPtr& func,
                                                                                 const Ts&... args) {
        if (!func) return;
        if (!func->IsAlive()) [[unlikely]] {
            const Variant boxed[] = {Variant(), Variant(args)...};
            CallNoRet(func, Args(boxed + 1, sizeof...(Ts)));  // raises the dead-reference error
            return;
        }
        lua_State* L = func->core()->Thread();
        engine::LuaState& state = func->state();
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, state.ErrorHandlerRef());
        lua_rawgeti(L, LUA_REGISTRYINDEX, func->ref());
        (PushArg(state, L, top, args), ...);
        ProtectedNoRet(state, L, top, int(sizeof...(Ts)));
    }

    // The function's first result as described for scripts: nil -> null; a table -> its elements
    // (one element -> that element, several -> the list); any other kind -> InvalidCastError.
    static Variant Call(const LuaFunctionPtr& func, Args args);
    static Variant Call(const LuaFunctionPtr& func, std::initializer_list<Variant> args) {
        return Call(func, Args(args.begin(), args.size()));
    }
    template <class T>
    static T Call(const std::string& name, Args args);
    template <class T>
    static T Call(const std::string& name, std::initializer_list<Variant> args = {}) {
        return Call<T>(name, Args(args.begin(), args.size()));
    }

    static void Shutdown();

    // The class support chunk run by Initialize (defines the global `class`).
    static const char* const kClassSupport;

private:
    static constexpr int64_t kExactInt = int64_t(1) << 53;

    // The rare argument kinds (and an integer beyond 2^53, which raises there) through the
    // state's own conversion; on failure the stack goes back to `top`.
    static void PushSlow(engine::LuaState& state, lua_State* L, int top, const Variant& a);
    // As the state's protected call reports a failure: the handler's message, the stack restored.
    [[noreturn]] static void RaiseCallError(lua_State* L, int top);
    static void PushArg(engine::LuaState& state, lua_State* L, int top, const Variant& a) {
        const auto& v = a.storage();
        if (const double* d = std::get_if<double>(&v)) {
            lua_pushnumber(L, *d);
        } else if (const int64_t* i = std::get_if<int64_t>(&v); i && *i <= kExactInt && *i >= -kExactInt) {
            lua_pushnumber(L, double(*i));
        } else {
            PushSlow(state, L, top, a);
        }
    }
    // Numbers as the Variant they would make would push them (an integer as its int64_t value).
    template <class T>
    static void PushArg(engine::LuaState& state, lua_State* L, int top, const T& a) {
        if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
            lua_pushnumber(L, double(a));
        } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            const int64_t i = int64_t(a);
            if (sizeof(T) < sizeof(int64_t) || (i <= kExactInt && i >= -kExactInt)) lua_pushnumber(L, double(i));
            else PushSlow(state, L, top, Variant(a));
        } else {
            PushSlow(state, L, top, Variant(a));
        }
    }
    // The protected call of every CallNoRet form once the handler, the function and the
    // arguments are on the stack; the stack goes back to `top`.
    static void ProtectedNoRet(engine::LuaState& state, lua_State* L, int top, int nargs) {
        engine::LuaState::HostCall depth(state, top);  // refuses a recursion through the host
        if (lua_pcall(L, nargs, 0, top + 1) != 0) [[unlikely]]
            RaiseCallError(L, top);
        lua_settop(L, top);
    }

    static void OpenZbsDebugger(const std::string& address);
    // Outside the runtime's state: other threads read it without the runtime's coordination. It
    // mirrors the interpreter of the runtime in force and is cleared when that one closes.
    static inline std::atomic<lua_State*> mainState_{nullptr};
};

template <class T>
T Lua::Call(const std::string& name, Args args) {
    Variant v = Call(GetFunction(name), args);
    using Tr = engine::VariantTraits<T>;
    constexpr bool isReference = Tr::kind == engine::VariantKind::Object || Tr::kind == engine::VariantKind::System ||
                                 Tr::kind == engine::VariantKind::Function || Tr::kind == engine::VariantKind::List ||
                                 Tr::kind == engine::VariantKind::Any || Tr::kind == engine::VariantKind::String;
    if (v.IsNil()) {
        if constexpr (isReference) return T{};
        else throw NullReferenceError("Lua.Call: '" + name + "' returned a null value");
    }
    try {
        return Tr::From(v);
    } catch (const Error& e) {
        throw InvalidCastError("Lua.Call: result of '" + name + "' is not of the type asked: " + e.what());
    }
}

}  // namespace vantor::app
