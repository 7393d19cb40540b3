#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "variables/IValue.h"
#include "variables/MutableValue.h"
#include "variables/NamedVariable.h"

namespace vantor::CoreFoundation {

// The variable with entry `id` of the store `database`, cached by id alone (the cache answers as
// long as the id is the same and the store object lives); null for an id of 0 or less, a missing
// or non-store object, or a store without that id.
NamedVariable* ResolveOperandLink(int32_t id, const engine::ObjectRef& database, int32_t& idCache,
                                  std::shared_ptr<NamedVariable>& variableCache);

// An operand of authored data: a literal typed in by the author (`value`), or a link by id to a
// variable of a store. The kind is always the literal's kind, also for a link: a link must name a
// variable of that kind, and one of another kind reads the kind's default (logged once).
class NValue : public IValue<>, public IValue<engine::Variant> {
    VANTOR_SYSTEM_TYPE(NValue)
public:
    NValue() = default;
    explicit NValue(std::shared_ptr<MutableValue> literal);
    explicit NValue(NamedVariableType kind);
    explicit NValue(const NValue& source) { Copy(&source); }
    NValue& operator=(const NValue&) = delete;
    virtual ~NValue() = default;

    // The MutableType of a NamedVariableType and back; −1 (logged) for a kind without counterpart.
    static int32_t Convert(MutableType type);
    static int32_t Convert(NamedVariableType type);

    void Copy(const NValue* source);
    std::shared_ptr<NValue> Clone() const;

    bool IsVariable() const { return id >= 0; }
    NamedVariableType Type() const { return NamedVariableType(Convert(Literal().type)); }
    void set_Type(NamedVariableType kind) { Literal().type = MutableType(Convert(kind)); }
    ValueTypeInfo ValueType() const { return Literal().ValueType(); }

    // Untyped: the literal, or the linked variable's value (nil when none resolves).
    engine::Variant Value() const override;
    void set_Value(engine::Variant v) override;
    engine::Variant GetValue() const override { return Value(); }
    void SetValue(const engine::Variant& v) override { set_Value(v); }

    VANTOR_TYPED_VALUE_ACCESSORS;  // MutableValue.h

    // True when the literal is of `type`; otherwise logs "The named value object is not a {0}
    // value" and answers false (the access goes on all the same).
    bool Check(MutableType type) const;

    // The linked variable, or null (unbound, no live store, no such id).
    NamedVariable* GetLinkVariable() const;
    // Typed access to the linked variable; T = engine::Variant goes through the untyped value.
    // No variable, or one of another kind: the default of T, and writes are dropped.
    template <class T>
    T GetLinkValue() const;
    template <class T>
    void SetLinkValue(T v);

    // Compares this operand (the right side of a condition) with `target` (normally the left
    // variable): −1/0/1 by the kind's order, kNotEqual where the kind knows only equality and the
    // two differ, kNotComparable where they cannot be compared.
    int32_t CompareTo(const engine::Variant& target) const;
    int32_t CompareTo(const IValue<>* target) const;

    virtual std::string ToString() const;

    // Persisted.
    int32_t id = -1;
    engine::ObjectRef database;
    mutable std::shared_ptr<MutableValue> value = std::make_shared<MutableValue>(MutableType::Int);
    // Link cache.
    mutable int32_t idCache = -1;
    mutable std::shared_ptr<NamedVariable> variableCache;

    const engine::TypeInfo& DynamicType() const { return StaticType(); }

private:
    // The literal; a file that gave none leaves a fresh Int literal.
    MutableValue& Literal() const;
    void WarnLinkKind(MutableType want) const;
    template <class T>
    int32_t CompareOrdered(const T& own, MutableType kind, const IValue<>* holder, const engine::Variant& raw) const;
    template <class T>
    int32_t CompareEqual(const T& own, MutableType kind, const IValue<>* holder, const engine::Variant& raw) const;
    int32_t CompareWith(const IValue<>* holder, const engine::Variant& raw) const;
    mutable bool linkKindWarned_ = false;
};

}  // namespace vantor::CoreFoundation
