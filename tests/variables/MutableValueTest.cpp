/*
 * Checks a value holder whose kind decides which storage slot counts. Scalars and strings have
 * slots of their own, vectors, quaternions, rects and colours share one four-component vector, and
 * an enum is kept as a type name plus an integer. The first test drives a table of kinds through
 * set, raw storage, typed read and copy. The others cover access under the wrong kind, refused
 * values, reset and the mapping from C++ types to kind numbers. Expected messages are read from
 * the log that the fixture captures.
 */
#include <functional>

#include "VariablesTestSupport.h"
#include "variables/MutableValue.h"
#include "variables/None.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Color;
using engine::Variant;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using testsupport::VariablesTest;

namespace {
class MutableValueTest : public VariablesTest {};
}  // namespace

// Each kind: a value set through Value, what the storage then holds, what the typed accessor and
// Value read back.
TEST_F(MutableValueTest, KindsStorageAndTypedAccessors) {
    // The stored check looks at the raw fields, so a setter and a getter that are wrong in the
    // same way cannot hide each other.
    struct Case {
        MutableType kind;
        Variant in;
        std::function<bool(const MutableValue&)> stored;
        std::function<Variant(MutableValue&)> typed;
    };
    // Kinds narrower than four components must leave the rest at zero: Vector2(5, 6) is stored as
    // (5, 6, 0, 0). The enum accessor already returns a Variant, so its result is not wrapped
    // again.
    const Case cases[] = {
        {MutableType::Int, Variant(int32_t(-4)), [](auto& m) { return m.intValue == -4; },
         [](auto& m) { return Variant(m.IntValue()); }},
        {MutableType::Float, Variant(1.5f), [](auto& m) { return m.floatValue == 1.5f; },
         [](auto& m) { return Variant(m.FloatValue()); }},
        {MutableType::Bool, Variant(true), [](auto& m) { return m.boolValue; },
         [](auto& m) { return Variant(m.BoolValue()); }},
        {MutableType::String, Variant("hi"), [](auto& m) { return m.stringValue == "hi"; },
         [](auto& m) { return Variant(m.StringValue()); }},
        {MutableType::Vector2, Variant(Vector2(5, 6)), [](auto& m) { return m.vector4Value == Vector4(5, 6, 0, 0); },
         [](auto& m) { return Variant(m.Vector2Value()); }},
        {MutableType::Vector3, Variant(Vector3(1, 2, 3)), [](auto& m) { return m.vector4Value == Vector4(1, 2, 3, 0); },
         [](auto& m) { return Variant(m.Vector3Value()); }},
        {MutableType::Vector4, Variant(Vector4(1, 2, 3, 4)),
         [](auto& m) { return m.vector4Value == Vector4(1, 2, 3, 4); },
         [](auto& m) { return Variant(m.Vector4Value()); }},
        {MutableType::Quaternion, Variant(engine::Quaternion(0, 0, 1, 0)),
         [](auto& m) { return m.vector4Value == Vector4(0, 0, 1, 0); },
         [](auto& m) { return Variant(m.QuaternionValue()); }},
        {MutableType::Rect, Variant(engine::Rect(1, 2, 3, 4)),
         [](auto& m) { return m.vector4Value == Vector4(1, 2, 3, 4); }, [](auto& m) { return Variant(m.RectValue()); }},
        {MutableType::Color, Variant(Color(0.5f, 0, 0, 1)),
         [](auto& m) { return m.vector4Value == Vector4(0.5f, 0, 0, 1); },
         [](auto& m) { return Variant(m.ColorValue()); }},
        {MutableType::Enum, Variant(engine::VariantTraits<variables::None>::To(variables::None::None)),
         [](auto& m) { return m.stringValue == "None" && m.intValue == 0; }, [](auto& m) { return m.EnumValue(); }},
        {MutableType::Object, Variant(static_cast<const engine::Object*>(store.get())),
         [this](auto& m) { return m.objectValue.get() == store.get(); },
         [](auto& m) { return Variant(m.ObjectValue()); }},
    };
    for (const Case& c : cases) {
        MutableValue m(c.kind);
        m.SetValue(c.in);
        EXPECT_TRUE(c.stored(m)) << int(c.kind);
        EXPECT_EQ(m.Value(), c.in) << int(c.kind);
        EXPECT_EQ(c.typed(m), c.in) << int(c.kind);
        // The copy needs the kind as well as the slots, because Value picks the slot by kind.
        MutableValue copy(m);
        EXPECT_EQ(copy.Value(), c.in);
    }
    // Access under the matching kind has to be silent, so one message from any row fails the test
    // here.
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(MutableValueTest, MismatchedAccessLogsAndStillGoesAhead) {
    MutableValue m(MutableType::Float);
    // The slot is filled directly while the kind stays Float, so 42 can only come from the int
    // slot being read in spite of the mismatch.
    m.intValue = 42;
    EXPECT_EQ(m.IntValue(), 42);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "E:The generic value object is not a int value");
    // Setters follow the same rule as getters: the error is logged and the vector slot is still
    // overwritten.
    m.set_ColorValue(Color(1, 2, 3, 4));
    EXPECT_EQ(log->lines.back(), "E:The generic value object is not a color value");
    EXPECT_EQ(m.vector4Value, Vector4(1, 2, 3, 4));

    // All four components start non-zero so that leftovers show: the typed setter keeps z and w at
    // 3 and 4, while SetValue clears them to 0.
    MutableValue v2(MutableType::Vector2);
    v2.vector4Value = {1, 2, 3, 4};
    v2.set_Vector2Value({5, 6});  // x and y only
    EXPECT_EQ(v2.vector4Value, Vector4(5, 6, 3, 4));
    v2.SetValue(Variant(Vector2(5, 6)));  // the whole storage
    EXPECT_EQ(v2.vector4Value, Vector4(5, 6, 0, 0));
}

TEST_F(MutableValueTest, FailuresDefaultsAndTypes) {
    MutableValue fresh;
    EXPECT_EQ(fresh.Type(), MutableType::Int);
    EXPECT_EQ(fresh.ToString(), "0");

    // A refused value, whether of the wrong type or none at all, must leave the old content alone,
    // so 3 is still there after both throws.
    MutableValue i;
    i.intValue = 3;
    EXPECT_THROW(i.SetValue(Variant("x")), ArgumentError);
    EXPECT_THROW(i.SetValue(Variant()), ArgumentError);
    EXPECT_EQ(i.intValue, 3);
    // There is no widening between vector kinds, although they share the same storage.
    MutableValue v3(MutableType::Vector3);
    EXPECT_THROW(v3.SetValue(Variant(Vector2(1, 1))), ArgumentError);

    // Writing none to an enum clears the type name but leaves the integer at 7; the value then
    // prints as Null.
    MutableValue e(MutableType::Enum);
    e.intValue = 7;
    e.stringValue = "None";
    e.set_EnumValue(Variant());
    EXPECT_EQ(e.stringValue, "");
    EXPECT_EQ(e.intValue, 7);
    EXPECT_EQ(e.ToString(), "Null");

    // Authored: the type name and integer only; read builds the value through the registry.
    MutableValue loaded(MutableType::Enum);
    loaded.stringValue = "None";
    loaded.intValue = 0;
    EXPECT_EQ(loaded.Value().kind(), engine::VariantKind::Enum);
    EXPECT_EQ(loaded.ValueType().type, engine::EnumTraits<variables::None>::Type());

    // Reset zeroes all four components, so the alpha also drops from 1 to 0, but the kind stays as
    // it was.
    MutableValue c(MutableType::Color);
    c.SetValue(Variant(Color(1, 1, 1, 1)));
    c.Reset();
    EXPECT_EQ(c.Value(), Variant(Color(0, 0, 0, 0)));
    EXPECT_EQ(c.Type(), MutableType::Color);

    // The result is the kind's number, or -1 when no kind fits. Matching is exact for numbers:
    // int64_t and double are refused rather than narrowed to int and float. A concrete object
    // class still maps to the object kind, and an empty type info gives -1.
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::Of<int32_t>()), 0);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::Of<int64_t>()), -1);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::Of<float>()), 1);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::Of<double>()), -1);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::Of<engine::Rect>()), 8);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::Of<std::vector<int>>()), -1);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::FromType(engine::EnumTraits<variables::None>::Type())), 10);
    EXPECT_EQ(MutableValue::GetType(ValueTypeInfo::FromType(&NamedDatabaseAsset::StaticType())), 11);
    EXPECT_EQ(MutableValue::GetType({}), -1);
}
