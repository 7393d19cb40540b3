#pragma once
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/VariantTraits.h"
#include "engine/script/LuaState.h"

namespace vantor::engine {

// A registry reference to a Lua value. It reads as invalid once released or once its state is
// disposed, and never touches a closed interpreter.
class LuaRefBase {
public:
    LuaRefBase(std::shared_ptr<LuaStateCore> core, int ref) : core_(std::move(core)), ref_(ref) {}
    virtual ~LuaRefBase() { Dispose(); }
    LuaRefBase(const LuaRefBase&) = delete;
    LuaRefBase& operator=(const LuaRefBase&) = delete;

    bool IsAlive() const { return core_ && core_->L && ref_ != LUA_NOREF && ref_ != LUA_REFNIL; }
    void Dispose();
    // Pushes the referenced value (InvalidOperationError when not alive).
    void Push() const;
    lua_State* L() const { return core_ ? core_->Thread() : nullptr; }
    LuaState& state() const { return *core_->owner; }
    const std::shared_ptr<LuaStateCore>& core() const { return core_; }
    // The registry slot (valid while IsAlive), for callers that push it themselves.
    int ref() const { return ref_; }
    // Same Lua value (raw equality).
    bool RefersToSame(const LuaRefBase& o) const;

protected:
    void CheckAlive() const;
    std::shared_ptr<LuaStateCore> core_;
    int ref_;
};

// A script function. Call protocol: BeginPCall, Push each argument, PCall, read results in order
// with CheckVariant / Check<T>, EndPCall (restores the stack). A failed call or an unconvertible
// result raises LuaException after the stack is restored.
class LuaFunction : public LuaRefBase {
public:
    using LuaRefBase::LuaRefBase;

    using LuaRefBase::Push;  // the function itself
    void BeginPCall();
    void Push(const Variant& v) { state().Push(v); }
    template <class T>
    void PushValue(const T& v) {
        state().Push(VariantTraits<T>::To(v));
    }
    void PCall();
    Variant CheckVariant();
    template <class T>
    T Check() {
        Variant v = CheckVariant();
        try {
            return VariantTraits<T>::From(v);
        } catch (const Error& e) {
            EndPCall();
            throw LuaException(std::string("function result: ") + e.what());
        }
    }
    void EndPCall();
    // Every remaining result of the current call, in order.
    void CollectResults(std::vector<Variant>& out);

    // The whole protocol at once; results are appended when `results` is given.
    void Call(std::span<const Variant> args, std::vector<Variant>* results = nullptr);

private:
    struct Frame {
        int oldTop;
        int next;  // stack index of the next result to read
    };
    std::vector<Frame> frames_;
};

// A script table.
class LuaTable : public LuaRefBase {
public:
    using LuaRefBase::LuaRefBase;
    // A member of this type (std::shared_ptr<LuaTable>) takes a script table by reference, and
    // pushing it hands scripts the same table back.
    static const TypeInfo& StaticType();
    // The function under `key`: null when the entry is nil; LuaException when it is another kind.
    LuaFunctionPtr GetLuaFunction(const std::string& key);
    Variant RawGet(const std::string& key);
    void RawSet(const std::string& key, const Variant& v);
    // The table at array index `i` (raw), or null when that entry is not a table.
    std::shared_ptr<LuaTable> TableAt(int64_t i);
    size_t Length();
};

// A script function (with an optional self table passed first) seen as a C++ callback.
class LuaCallback : public Callable {
public:
    LuaCallback(LuaFunctionPtr func, LuaTablePtr self, std::string kind = {})
        : func_(std::move(func)), self_(std::move(self)), kind_(std::move(kind)) {}
    void Invoke(std::span<const Variant> args, std::vector<Variant>& results) override;
    bool Equals(const Callable& other) const override;
    std::string_view kind() const override { return kind_; }
    const LuaFunctionPtr& func() const { return func_; }
    const LuaTablePtr& self() const { return self_; }

private:
    LuaFunctionPtr func_;
    LuaTablePtr self_;
    std::string kind_;
};

}  // namespace vantor::engine
