#include "engine/script/LuaValueTypes.h"

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {

// Value types have no class of their own to hold the hooks: RegisterAll declares each once.
template <class T, class Bind>
const TypeInfo& Declare(const char* name, Bind bind) {
    if (const TypeInfo* t = TypeSlot<T>::info) return *t;
    auto& reg = TypeRegistry::Instance();
    TypeInfo& t = reg.DeclareType<T>(name, nullptr);
    TypeSlot<T>::info = &t;
    reg.BindType<T>(t, bind);
    return t;
}

const TypeInfo& Vector2Type() {
    static const TypeInfo& t = Declare<Vector2>("Vector2", [](ClassBuilder<Vector2>& b) {
        b.Field("x", &Vector2::x, PropNone)
            .Field("y", &Vector2::y, PropNone)
            .StaticMethod("New", [](float x, float y) { return Vector2(x, y); })
            .Property("magnitude", &Vector2::magnitude)
            .Property("sqrMagnitude", &Vector2::sqrMagnitude)
            .StaticMethod("Dot", &Vector2::Dot)
            .StaticMethod("Distance", &Vector2::Distance)
            .StaticMethod("op_Addition", [](Vector2 a, Vector2 b) { return a + b; })
            .StaticMethod("op_Subtraction", [](Vector2 a, Vector2 b) { return a - b; })
            .StaticMethod("op_Multiply", [](Vector2 a, float s) { return a * s; })
            .StaticMethod("op_Multiply", [](float s, Vector2 a) { return a * s; })
            .StaticMethod("op_UnaryNegation", [](Vector2 a) { return Vector2(-a.x, -a.y); });
    });
    return t;
}

const TypeInfo& Vector3Type() {
    static const TypeInfo& t = Declare<Vector3>("Vector3", [](ClassBuilder<Vector3>& b) {
        b.Field("x", &Vector3::x, PropNone)
            .Field("y", &Vector3::y, PropNone)
            .Field("z", &Vector3::z, PropNone)
            .StaticMethod("New", [](float x, float y, float z) { return Vector3(x, y, z); })
            .StaticProperty<Vector3>("zero", [] { return Vector3::zero(); })
            .StaticProperty<Vector3>("one", [] { return Vector3::one(); })
            .StaticProperty<Vector3>("up", [] { return Vector3::up(); })
            .StaticProperty<Vector3>("forward", [] { return Vector3::forward(); })
            .StaticProperty<Vector3>("right", [] { return Vector3::right(); })
            .Property("magnitude", &Vector3::magnitude)
            .Property("sqrMagnitude", &Vector3::sqrMagnitude)
            .Property("normalized", [](Vector3& v) { return v.normalized(); })
            .StaticMethod("Dot", &Vector3::Dot)
            .StaticMethod("Cross", &Vector3::Cross)
            .StaticMethod("Distance", &Vector3::Distance)
            .StaticMethod("Lerp", &Vector3::Lerp)
            .StaticMethod("op_Addition", [](Vector3 a, Vector3 b) { return a + b; })
            .StaticMethod("op_Subtraction", [](Vector3 a, Vector3 b) { return a - b; })
            .StaticMethod("op_Multiply", [](Vector3 a, float s) { return a * s; })
            .StaticMethod("op_Multiply", [](float s, Vector3 a) { return a * s; })
            .StaticMethod("op_Division", [](Vector3 a, float s) { return a / s; })
            .StaticMethod("op_UnaryNegation", [](Vector3 a) { return -a; })
            .StaticMethod("op_Equality", [](Vector3 a, Vector3 b) { return a == b; });
    });
    return t;
}

const TypeInfo& Vector4Type() {
    static const TypeInfo& t = Declare<Vector4>("Vector4", [](ClassBuilder<Vector4>& b) {
        b.Field("x", &Vector4::x, PropNone)
            .Field("y", &Vector4::y, PropNone)
            .Field("z", &Vector4::z, PropNone)
            .Field("w", &Vector4::w, PropNone)
            .StaticMethod("New", [](float x, float y, float z, float w) { return Vector4(x, y, z, w); });
    });
    return t;
}

const TypeInfo& QuaternionType() {
    static const TypeInfo& t = Declare<Quaternion>("Quaternion", [](ClassBuilder<Quaternion>& b) {
        b.Field("x", &Quaternion::x, PropNone)
            .Field("y", &Quaternion::y, PropNone)
            .Field("z", &Quaternion::z, PropNone)
            .Field("w", &Quaternion::w, PropNone)
            .StaticMethod("New", [](float x, float y, float z, float w) { return Quaternion(x, y, z, w); })
            .StaticProperty<Quaternion>("identity", [] { return Quaternion::identity(); })
            .StaticMethod("Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); })
            .StaticMethod("op_Multiply", [](Quaternion a, Quaternion b) { return a * b; })
            .StaticMethod("op_Multiply", [](Quaternion a, Vector3 v) { return a * v; });
    });
    return t;
}

const TypeInfo& ColorType() {
    static const TypeInfo& t = Declare<Color>("Color", [](ClassBuilder<Color>& b) {
        b.Field("r", &Color::r, PropNone)
            .Field("g", &Color::g, PropNone)
            .Field("b", &Color::b, PropNone)
            .Field("a", &Color::a, PropNone)
            .StaticMethod("New", [](float r, float g, float bl, float a) { return Color(r, g, bl, a); })
            .StaticMethod("New", [](float r, float g, float bl) { return Color(r, g, bl); });
    });
    return t;
}

const TypeInfo& RectType() {
    static const TypeInfo& t = Declare<Rect>("Rect", [](ClassBuilder<Rect>& b) {
        b.Field("x", &Rect::x, PropNone)
            .Field("y", &Rect::y, PropNone)
            .Field("width", &Rect::width, PropNone)
            .Field("height", &Rect::height, PropNone)
            .StaticMethod("New", [](float x, float y, float w, float h) { return Rect(x, y, w, h); })
            .Property("xMin", &Rect::xMin)
            .Property("xMax", &Rect::xMax)
            .Property("yMin", &Rect::yMin)
            .Property("yMax", &Rect::yMax);
    });
    return t;
}

}  // namespace

const TypeInfo& LuaValueTypes::Get(VariantKind kind) {
    switch (kind) {
    case VariantKind::Vector2: return RegisteredType<Vector2>("Vector2");
    case VariantKind::Vector3: return RegisteredType<Vector3>("Vector3");
    case VariantKind::Vector4: return RegisteredType<Vector4>("Vector4");
    case VariantKind::Quaternion: return RegisteredType<Quaternion>("Quaternion");
    case VariantKind::Color: return RegisteredType<Color>("Color");
    case VariantKind::Rect: return RegisteredType<Rect>("Rect");
    default: throw ArgumentError(std::string("not a value type: ") + VariantKindName(kind));
    }
}

void LuaValueTypes::RegisterAll() {
    Vector2Type();
    Vector3Type();
    Vector4Type();
    QuaternionType();
    ColorType();
    RectType();
}

}  // namespace vantor::engine
