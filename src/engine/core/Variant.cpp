/*
 * Reads a Variant's stored value back as a concrete C++ type, and gives it a text form and
 * equality. The accessors check which alternative v_ holds, then return it, convert between a few
 * close kinds, or end in Mismatch, which throws ArgumentError. ToString and operator== branch on
 * the kind first, so the accessors they call find what they expect. Nothing here changes the
 * Variant.
 */
#include "engine/core/Variant.h"

#include <cmath>
#include <sstream>

#include "engine/core/TypeInfo.h"

namespace vantor::engine {

const char* VariantKindName(VariantKind k) {
    switch (k) {
        case VariantKind::Nil: return "nil";
        case VariantKind::Bool: return "boolean";
        case VariantKind::Int: return "integer";
        case VariantKind::Number: return "number";
        case VariantKind::String: return "string";
        case VariantKind::Vector2: return "Vector2";
        case VariantKind::Vector3: return "Vector3";
        case VariantKind::Vector4: return "Vector4";
        case VariantKind::Quaternion: return "Quaternion";
        case VariantKind::Color: return "Color";
        case VariantKind::Rect: return "Rect";
        case VariantKind::Object: return "object";
        case VariantKind::System: return "system object";
        case VariantKind::Enum: return "enum";
        case VariantKind::Function: return "function";
        case VariantKind::List: return "list";
        case VariantKind::Any: return "any";
    }
    return "?";
}

// Declared [[noreturn]] in the header, which lets accessors end in this call with no return
// statement after it.
void Variant::Mismatch(VariantKind wanted) const {
    throw ArgumentError(std::string("expected ") + VariantKindName(wanted) + ", got " + VariantKindName(kind()));
}

bool Variant::IsNullLike() const {
    if (IsNil()) return true;
    if (kind() == VariantKind::Object) return std::get<ObjectRef>(v_).get() == nullptr;
    return false;
}

// There is no truthiness: Int 0 or Nil throws instead of reading as false.
bool Variant::AsBool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    Mismatch(VariantKind::Bool);
}

int64_t Variant::AsInt() const {
    switch (kind()) {
        case VariantKind::Int: return std::get<int64_t>(v_);
        case VariantKind::Enum: return std::get<EnumValue>(v_).value;
        case VariantKind::Number: {
            double d = std::get<double>(v_);
            // Exact integers only, within the range a double holds exactly.
            if (std::floor(d) != d || std::fabs(d) > 9007199254740992.0)
                throw ArgumentError("number " + ToString() + " is not an integer");
            // NaN fails the first test because it differs from itself, and an infinity fails the
            // range test, so the cast sees whole values up to 2^53 in magnitude: 3.0 gives 3,
            // while 3.5 has already thrown.
            return static_cast<int64_t>(d);
        }
        default: Mismatch(VariantKind::Int);
    }
}

double Variant::AsNumber() const {
    switch (kind()) {
        case VariantKind::Number: return std::get<double>(v_);
        case VariantKind::Int: return static_cast<double>(std::get<int64_t>(v_));
        case VariantKind::Enum: return static_cast<double>(std::get<EnumValue>(v_).value);
        default: Mismatch(VariantKind::Number);
    }
}

// The tail of an accessor: return the alternative T, or throw naming kind K. Whether *p comes back
// as a copy or as a reference into v_ depends on the accessor's return type; such a reference
// lasts only while this Variant lives unchanged.
#define VANTOR_AS(T, K)                           \
    if (auto* p = std::get_if<T>(&v_)) return *p; \
    Mismatch(VariantKind::K);

// AsVector2 also takes a Vector3 and drops z, so (1, 2, 3) reads as (1, 2).
const std::string& Variant::AsString() const {VANTOR_AS(std::string, String)} Vector2 Variant::AsVector2() const {
    if (auto* v3 = std::get_if<Vector3>(&v_)) return Vector2(v3->x, v3->y);
    VANTOR_AS(Vector2, Vector2)
}
// A Vector2 gains z = 0: (1, 2) reads as (1, 2, 0).
Vector3 Variant::AsVector3() const {
    if (auto* v2 = std::get_if<Vector2>(&v_)) return Vector3(v2->x, v2->y, 0);
    VANTOR_AS(Vector3, Vector3)
}
Vector4 Variant::AsVector4() const {VANTOR_AS(Vector4, Vector4)} Quaternion Variant::AsQuaternion() const {
    VANTOR_AS(Quaternion, Quaternion)} Color Variant::AsColor() const {
    VANTOR_AS(Color, Color)} Rect Variant::AsRect() const {
    VANTOR_AS(Rect, Rect)
}
// AsEnum also takes a plain Int and leaves the type null. EnumValue equality compares types too,
// so the result differs from a typed value with the same number.
const SystemObject& Variant::AsSystem() const {VANTOR_AS(SystemObject, System)} EnumValue Variant::AsEnum() const {
    if (auto* i = std::get_if<int64_t>(&v_)) return EnumValue{nullptr, *i};
    VANTOR_AS(EnumValue, Enum)
}
const CallablePtr& Variant::AsFunction() const { VANTOR_AS(CallablePtr, Function) }
// The vector sits behind a shared_ptr, so copies of a list Variant refer to the same elements.
const VariantList& Variant::AsList() const {
    if (auto* p = std::get_if<std::shared_ptr<VariantList>>(&v_)) return **p;
    Mismatch(VariantKind::List);
}
#undef VANTOR_AS

Object* Variant::AsObject() const {
    if (IsNil()) return nullptr;
    if (auto* r = std::get_if<ObjectRef>(&v_)) return r->get();
    Mismatch(VariantKind::Object);
}

ObjectRef Variant::AsObjectRef() const {
    if (IsNil()) return {};
    if (auto* r = std::get_if<ObjectRef>(&v_)) return *r;
    Mismatch(VariantKind::Object);
}

std::string Variant::ToString() const {
    std::ostringstream os;
    switch (kind()) {
        case VariantKind::Nil: return "nil";
        case VariantKind::Bool: return AsBool() ? "true" : "false";
        case VariantKind::Int: return std::to_string(std::get<int64_t>(v_));
        // The stream's default precision is six significant digits: 0.1234567 prints as 0.123457
        // and 3.0 as 3, so the text may not read back to the same value.
        case VariantKind::Number: os << std::get<double>(v_); return os.str();
        case VariantKind::String: return AsString();
        case VariantKind::Vector2: {
            auto v = AsVector2();
            os << "(" << v.x << ", " << v.y << ")";
            return os.str();
        }
        case VariantKind::Vector3: {
            auto v = AsVector3();
            os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
            return os.str();
        }
        case VariantKind::Vector4: {
            auto v = AsVector4();
            os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
            return os.str();
        }
        case VariantKind::Quaternion: {
            auto v = AsQuaternion();
            os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")";
            return os.str();
        }
        case VariantKind::Color: {
            auto v = AsColor();
            os << "RGBA(" << v.r << ", " << v.g << ", " << v.b << ", " << v.a << ")";
            return os.str();
        }
        case VariantKind::Rect: {
            auto v = AsRect();
            os << "(x:" << v.x << ", y:" << v.y << ", width:" << v.width << ", height:" << v.height << ")";
            return os.str();
        }
        case VariantKind::Object: {
            Object* o = AsObject();
            return o ? o->ToString() : "null";
        }
        case VariantKind::System: {
            auto& s = AsSystem();
            return s.type ? s.type->name : "object";
        }
        // A null type or an empty name falls back to the number.
        case VariantKind::Enum: {
            auto e = std::get<EnumValue>(v_);
            std::string n = e.type ? e.type->EnumName(e.value) : "";
            return n.empty() ? std::to_string(e.value) : n;
        }
        case VariantKind::Function: return "function";
        case VariantKind::List: return "list[" + std::to_string(AsList().size()) + "]";
        case VariantKind::Any: break;
    }
    return "?";
}

bool Variant::operator==(const Variant& o) const {
    // Int and Number compare by value, so 1 equals 1.0, and boxed_ plays no part. Enum isn't
    // numeric here, so an Enum and an Int differ even when AsInt reads both alike.
    if (IsNumeric() && o.IsNumeric()) return AsNumber() == o.AsNumber();
    // Nil equals a handle whose object is gone; other mixed kinds differ.
    if (kind() != o.kind()) return IsNullLike() && o.IsNullLike();
    if (kind() == VariantKind::Function) {
        auto& a = AsFunction();
        auto& b = o.AsFunction();
        // The pointer test settles two null handles; Equals is called only when both sides are
        // non-null.
        return a == b || (a && b && a->Equals(*b));
    }
    // Without this step v_ would compare the shared_ptrs. Elements go through this same operator,
    // so [1, 2] equals [1.0, 2.0].
    if (kind() == VariantKind::List) return AsList() == o.AsList();
    return v_ == o.v_;
}

}  // namespace vantor::engine
