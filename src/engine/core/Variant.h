#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/Error.h"
#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace vantor::engine {

struct TypeInfo;

// A plain C++ object handed to scripts or reflection (not an engine Object): shared ownership.
struct SystemObject {
    std::shared_ptr<void> ptr;
    const TypeInfo* type = nullptr;
    bool operator==(const SystemObject& o) const { return ptr == o.ptr; }
};

struct EnumValue {
    const TypeInfo* type = nullptr;
    int64_t value = 0;
    bool operator==(const EnumValue& o) const { return type == o.type && value == o.value; }
};

using VariantList = std::vector<Variant>;

// Order matches the alternatives of Variant's storage.
enum class VariantKind : uint8_t {
    Nil,
    Bool,
    Int,
    Number,
    String,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Color,
    Rect,
    Object,
    System,
    Enum,
    Function,
    List,
    Any = 255  // a parameter that accepts every kind
};

const char* VariantKindName(VariantKind k);

// The C++ type a number was boxed from, so that code which must tell a 32-bit from a 64-bit
// integer, or a float from a double, can (a boxed value keeps its exact type). Other for every
// other kind and for numbers of other widths.
enum class BoxedType : uint8_t { Other, Int32, Int64, Float, Double };

// The value type of the type registry: what properties, fields, method arguments and results are.
class Variant {
public:
    using Storage =
        std::variant<std::monostate, bool, int64_t, double, std::string, Vector2, Vector3, Vector4, Quaternion, Color,
                     Rect, ObjectRef, SystemObject, EnumValue, CallablePtr, std::shared_ptr<VariantList>>;

    Variant() = default;
    Variant(std::nullptr_t) {}
    Variant(bool b) : v_(b) {}
    Variant(int v) : v_(int64_t(v)), boxed_(sizeof(int) == 4 ? BoxedType::Int32 : BoxedType::Other) {}
    Variant(unsigned v) : v_(int64_t(v)) {}
    Variant(long v) : v_(int64_t(v)), boxed_(sizeof(long) == 8 ? BoxedType::Int64 : BoxedType::Int32) {}
    Variant(unsigned long v) : v_(int64_t(v)) {}
    Variant(long long v) : v_(int64_t(v)), boxed_(BoxedType::Int64) {}
    Variant(unsigned long long v) : v_(int64_t(v)) {}
    Variant(float v) : v_(double(v)), boxed_(BoxedType::Float) {}
    Variant(double v) : v_(v), boxed_(BoxedType::Double) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(Vector2 v) : v_(v) {}
    Variant(Vector3 v) : v_(v) {}
    Variant(Vector4 v) : v_(v) {}
    Variant(Quaternion v) : v_(v) {}
    Variant(Color v) : v_(v) {}
    Variant(Rect v) : v_(v) {}
    Variant(ObjectRef r) : v_(r) {}
    Variant(const Object* o) : v_(ObjectRef(o)) {}
    Variant(SystemObject s) : v_(std::move(s)) {}
    Variant(EnumValue e) : v_(e) {}
    Variant(CallablePtr f) : v_(std::move(f)) {}
    Variant(std::shared_ptr<VariantList> l) : v_(std::move(l)) {}
    Variant(VariantList l) : v_(std::make_shared<VariantList>(std::move(l))) {}

    VariantKind kind() const { return static_cast<VariantKind>(v_.index()); }
    // The exact type of a boxed number; Other for the other kinds.
    BoxedType boxed() const { return IsNumeric() ? boxed_ : BoxedType::Other; }
    Variant& set_boxed(BoxedType b) {
        boxed_ = b;
        return *this;
    }
    bool IsNil() const { return kind() == VariantKind::Nil; }
    // Nil, or an object handle whose object is gone.
    bool IsNullLike() const;
    bool IsNumeric() const { return kind() == VariantKind::Int || kind() == VariantKind::Number; }

    bool AsBool() const;
    int64_t AsInt() const;  // Int, Enum, or a Number with no fraction
    double AsNumber() const;  // Int, Number or Enum
    const std::string& AsString() const;
    Vector2 AsVector2() const;
    Vector3 AsVector3() const;
    Vector4 AsVector4() const;
    Quaternion AsQuaternion() const;
    Color AsColor() const;
    Rect AsRect() const;
    Object* AsObject() const;  // null for Nil or a destroyed object
    ObjectRef AsObjectRef() const;
    const SystemObject& AsSystem() const;
    EnumValue AsEnum() const;
    const CallablePtr& AsFunction() const;
    const VariantList& AsList() const;

    template <class T>
    T* AsObjectOf() const {
        Object* o = AsObject();
        return o && o->IsA(T::StaticType()) ? static_cast<T*>(o) : nullptr;
    }

    const Storage& storage() const { return v_; }
    std::string ToString() const;

    bool operator==(const Variant& o) const;

private:
    [[noreturn]] void Mismatch(VariantKind wanted) const;
    Storage v_;
    BoxedType boxed_ = BoxedType::Other;
};

}  // namespace vantor::engine
