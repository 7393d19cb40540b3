/*
 * Registers the engine's value types with the type registry, so that the generic script glue can
 * reach their fields, properties, static methods and operators. One function per type declares it
 * under its script name, stores it in TypeSlot and then binds its members; a later call returns
 * the same TypeInfo. Six small types go through the Declare template, while Matrix4x4 and Ray keep
 * a static pointer of their own, because VariantTraits calls back into their functions.
 * RegisterAll runs all eight and has to come before Get, which looks up the six small ones.
 */
#include "engine/script/LuaValueTypes.h"

#include <algorithm>

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {

namespace {

// Value types have no class of their own to hold the hooks: RegisterAll declares each once.
template <class T, class Bind>
const TypeInfo& Declare(const char* name, Bind bind) {
    // Lets a repeated call through without harm: a type whose slot is already filled is returned
    // as it is, and its members are not bound a second time.
    if (const TypeInfo* t = TypeSlot<T>::info) return *t;
    auto& reg = TypeRegistry::Instance();
    TypeInfo& t = reg.DeclareType<T>(name, nullptr);
    // The slot is filled before binding because members may name T itself. Vector3's zero and
    // op_Addition both return a Vector3, so a lookup of the type during BindType has to find it
    // here.
    TypeSlot<T>::info = &t;
    reg.BindType<T>(t, bind);
    return t;
}

// The function-local static runs Declare on the first call and hands out the same reference
// afterwards. Operators are registered as static methods under op_ names. Scaling is entered
// twice, so that the number may stand on either side: (3, 4) * 2 and 2 * (3, 4) both give (6, 8).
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

// The constants such as zero and up are getters that return by value, so a script that changes the
// x of the vector it got does not alter the constant. Division is registered with the number on
// the right alone, while multiplication takes it on either side.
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

// Fields and a constructor from four numbers make up the whole script face; unlike for Vector3, no
// arithmetic operators are registered here.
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

// New takes the raw components, while Euler takes three angles and leaves the conversion to
// Quaternion::Euler. The two op_Multiply entries differ in their right operand: a quaternion there
// combines two rotations, a Vector3 there is rotated.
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

// The two New overloads are told apart by their number of arguments; with three, alpha is whatever
// the Color constructor gives it. The blue parameter is called bl because b is the builder in the
// enclosing lambda.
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

// The four edges are bound without a setter beside them, so a script moves an edge by writing x,
// y, width or height.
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

// A static reference initialised by the whole registration, as in Vector3Type, would not do here.
// VariantTraits<Matrix4x4>::type() calls this function, and entering it again while such a static
// is being initialised is undefined behaviour. With a plain pointer set before BindType, a nested
// call returns at the first check.
const TypeInfo& LuaValueTypes::Matrix4x4Type() {
    // Declared before binding: its members name the type itself.
    static TypeInfo* t = nullptr;
    if (t) return *t;
    auto& reg = TypeRegistry::Instance();
    t = &reg.DeclareType<Matrix4x4>("Matrix4x4", nullptr);
    TypeSlot<Matrix4x4>::info = t;
    reg.BindType<Matrix4x4>(*t, [](ClassBuilder<Matrix4x4>& b) {
        // Row first, then column: r = 1 and c = 2 give names[1 * 4 + 2] = names[6], which is
        // "m12". The table's order and the index formula have to change together.
        static const char* names[16] = {"m00", "m01", "m02", "m03", "m10", "m11", "m12", "m13",
                                        "m20", "m21", "m22", "m23", "m30", "m31", "m32", "m33"};
        // The lambdas capture r and c by value, since they are called long after the loops have
        // ended.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                b.Property(
                    names[r * 4 + c], [r, c](Matrix4x4& m) { return m(r, c); },
                    [r, c](Matrix4x4& m, float v) { m(r, c) = v; });
        // The computed properties from inverse to lossyScale have no setter. The row and column
        // methods clamp their index to 0..3, so 7 means 3 and -1 means 0, and an index from a
        // script cannot reach outside the matrix.
        b.StaticProperty<Matrix4x4>("identity", [] { return Matrix4x4::identity(); })
            .StaticProperty<Matrix4x4>("zero", [] { return Matrix4x4::zero(); })
            .StaticMethod("TRS", &Matrix4x4::TRS)
            .StaticMethod("Translate", &Matrix4x4::Translate)
            .StaticMethod("Rotate", &Matrix4x4::Rotate)
            .StaticMethod("Scale", &Matrix4x4::Scale)
            .StaticMethod("Perspective", &Matrix4x4::Perspective)
            .StaticMethod("Ortho", &Matrix4x4::Ortho)
            .StaticMethod("LookAt", &Matrix4x4::LookAt)
            .Property("inverse", [](Matrix4x4& m) { return m.inverse(); })
            .Property("transpose", [](Matrix4x4& m) { return m.transpose(); })
            .Property("determinant", [](Matrix4x4& m) { return m.determinant(); })
            .Property("isIdentity", [](Matrix4x4& m) { return m.isIdentity(); })
            .Property("rotation", [](Matrix4x4& m) { return m.rotation(); })
            .Property("lossyScale", [](Matrix4x4& m) { return m.lossyScale(); })
            .Method("MultiplyPoint", [](Matrix4x4& m, Vector3 p) { return m.MultiplyPoint(p); })
            .Method("MultiplyPoint3x4", [](Matrix4x4& m, Vector3 p) { return m.MultiplyPoint3x4(p); })
            .Method("MultiplyVector", [](Matrix4x4& m, Vector3 v) { return m.MultiplyVector(v); })
            .Method("GetColumn", [](Matrix4x4& m, int i) { return m.GetColumn(std::clamp(i, 0, 3)); })
            .Method("GetRow", [](Matrix4x4& m, int i) { return m.GetRow(std::clamp(i, 0, 3)); })
            .Method("SetColumn", [](Matrix4x4& m, int i, Vector4 v) { m.SetColumn(std::clamp(i, 0, 3), v); })
            .Method("SetRow", [](Matrix4x4& m, int i, Vector4 v) { m.SetRow(std::clamp(i, 0, 3), v); })
            .Method("GetPosition", [](Matrix4x4& m) { return m.GetPosition(); })
            .StaticMethod("op_Multiply", [](Matrix4x4 a, Matrix4x4 b) { return a * b; })
            .StaticMethod("op_Multiply", [](Matrix4x4 a, Vector4 v) { return a * v; })
            .StaticMethod("op_Equality", [](Matrix4x4 a, Matrix4x4 b) { return a == b; });
    });
    return *t;
}

// Follows Matrix4x4Type: the pointer is set before binding because VariantTraits<Ray>::type()
// comes back to this function.
const TypeInfo& LuaValueTypes::RayType() {
    static TypeInfo* t = nullptr;
    if (t) return *t;
    auto& reg = TypeRegistry::Instance();
    t = &reg.DeclareType<Ray>("Ray", nullptr);
    TypeSlot<Ray>::info = t;
    reg.BindType<Ray>(*t, [](ClassBuilder<Ray>& b) {
        b.Field("origin", &Ray::origin)
            // Set through the constructor's rule: the direction stays a unit vector.
            .Property(
                "direction", [](Ray& r) { return r.direction; }, [](Ray& r, Vector3 d) { r.set_direction(d); })
            .StaticMethod("New", [](Vector3 origin, Vector3 direction) { return Ray(origin, direction); })
            .Method("GetPoint", [](Ray& r, float distance) { return r.GetPoint(distance); });
    });
    return *t;
}

// Maps the kinds stored inline in a Variant to their types. Matrix4x4 and Ray travel as
// VariantKind::System, so they have no case here and that kind ends in the ArgumentError; their
// own functions return their types.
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

// A second run changes nothing, as each function returns its stored type. The vectors and
// Quaternion come before Matrix4x4 and Ray, whose members take and return them; keep that order
// when adding a type that uses others.
void LuaValueTypes::RegisterAll() {
    Vector2Type();
    Vector3Type();
    Vector4Type();
    QuaternionType();
    ColorType();
    RectType();
    Matrix4x4Type();
    RayType();
}

}  // namespace vantor::engine
