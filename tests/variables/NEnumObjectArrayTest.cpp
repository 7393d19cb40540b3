/*
 * Checks the enum, object and array variables, which keep plain stored fields and build the real
 * value from them on read. An enum stores a type name and an integer, and an array stores a list
 * chosen by its element kind beside the built array. The tests damage or fill the stored fields
 * directly, then read, compare, resize and save to see that both forms agree. The last test links
 * store variables in a ring to show that reads and writes through links still end.
 */
#include <climits>

#include "VariablesTestSupport.h"
#include "engine/curves/WrapMode.h"
#include "variables/NArray.h"
#include "variables/NEnum.h"
#include "variables/NObject.h"
#include "variables/None.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Color;
using engine::Variant;
using engine::VariantKind;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using testsupport::VariablesTest;

namespace {
class NEnumObjectArrayTest : public VariablesTest {};

// Keeps the enumeration's type beside the integer, which is how comparisons tell one enumeration
// from another.
Variant Wrap(engine::WrapMode m) { return engine::VariantTraits<engine::WrapMode>::To(m); }
// Wraps the variable itself rather than its content, so CompareTo is handed another variable as
// its operand.
template <class V>
Variant Boxed(const std::shared_ptr<V>& v) {
    return engine::VariantTraits<std::shared_ptr<V>>::To(v);
}
}  // namespace

TEST_F(NEnumObjectArrayTest, EnumFallbacksAndIntegersWithoutAConstant) {
    // The read also repairs the stored fields: the unknown name with integer 3 becomes None with
    // 0, and the lost name is logged.
    NEnum unknown;
    unknown.typeName = "No.Such.Enum";
    unknown.enumValue = 3;
    Variant v = unknown.Value();
    EXPECT_EQ(v.AsEnum().type, engine::EnumTraits<variables::None>::Type());
    EXPECT_EQ(v.AsEnum().value, 0);
    EXPECT_EQ(unknown.typeName, "None");
    EXPECT_EQ(unknown.enumValue, 0);
    EXPECT_TRUE(Logged("No.Such.Enum"));

    // A registered name that is not an enumeration takes the same fallback instead of failing
    // on every read.
    NEnum notEnum;
    notEnum.typeName = NInt::StaticType().name;
    notEnum.enumValue = 1;
    EXPECT_EQ(notEnum.Value().AsEnum().type, engine::EnumTraits<variables::None>::Type());
    EXPECT_EQ(notEnum.Value().AsEnum().value, 0);

    NEnum odd;
    odd.typeName = engine::EnumTraits<engine::WrapMode>::Type()->name;
    odd.enumValue = 77;  // no constant of that integer: a value all the same
    EXPECT_EQ(odd.Value().AsEnum().value, 77);
    // With no constant to name, the text falls back to the integer.
    EXPECT_EQ(odd.ToString(), "77");

    // Only values of the same enumeration are ordered. None and a plain integer give INT_MIN, but
    // a value of another enumeration throws, so callers have to expect both outcomes.
    NEnum clamp(Wrap(engine::WrapMode::PingPong));
    EXPECT_EQ(clamp.ToString(), "PingPong");
    EXPECT_EQ(clamp.CompareTo(Wrap(engine::WrapMode::Loop)), 1);
    EXPECT_EQ(clamp.CompareTo(Wrap(engine::WrapMode::PingPong)), 0);
    EXPECT_EQ(clamp.CompareTo(Variant()), INT_MIN);
    EXPECT_EQ(clamp.CompareTo(Variant(1)), INT_MIN);
    EXPECT_THROW(clamp.CompareTo(engine::VariantTraits<variables::None>::To(variables::None::None)), ArgumentError);

    // Writing none to a built value sets the integer to 0; the next read rebuilds integer 0.
    clamp.set_Value(Variant());
    EXPECT_EQ(clamp.enumValue, 0);
    EXPECT_EQ(clamp.Value().AsEnum().value, 0);
    // The type name survives writing none, which is why the next read rebuilds a wrap mode and not
    // the fallback enumeration.
    EXPECT_EQ(clamp.typeName, engine::EnumTraits<engine::WrapMode>::Type()->name);

    // A linked enum whose store variable was never read: built on that read.
    auto stored = std::static_pointer_cast<NEnum>(store->AddVariable(NamedVariableType::Enum, "mode"));
    stored->typeName = clamp.typeName;
    stored->enumValue = 2;
    auto link = Linked<NEnum>(stored->Id());
    EXPECT_EQ(link->Value().AsEnum().value, 2);
    EXPECT_EQ(link->ValueType().type, engine::EnumTraits<engine::WrapMode>::Type());
}

TEST_F(NEnumObjectArrayTest, ObjectEquality) {
    // Results to expect below: 0 for the same object or none on both sides, INT_MAX for an object
    // against none, and INT_MIN for something that is not an object.
    NObject empty;
    EXPECT_EQ(empty.typeName, engine::Object::StaticType().name);
    EXPECT_EQ(empty.CompareTo(Variant()), 0);
    EXPECT_EQ(empty.ToString(), "Null");
    NObject held(store.get());
    EXPECT_EQ(held.typeName, NamedDatabaseAsset::StaticType().name);
    EXPECT_EQ(held.CompareTo(Variant()), INT_MAX);
    EXPECT_EQ(held.CompareTo(Variant(static_cast<const engine::Object*>(store.get()))), 0);
    // Two separate variables are equal when they hold the same object; the identity of the
    // variables plays no part.
    EXPECT_EQ(held.CompareTo(Boxed(std::make_shared<NObject>(store.get()))), 0);
    EXPECT_EQ(held.CompareTo(Variant(3)), INT_MIN);
    EXPECT_EQ(held.To<NamedDatabaseAsset>(), store.get());
    EXPECT_EQ(held.ValueType().type, &NamedDatabaseAsset::StaticType());

    // The variable is made while the asset lives and the asset is destroyed afterwards, so the
    // variable has to notice the loss by itself: it compares as none, and a typed read gives null
    // instead of a dangling pointer.
    auto gone = std::make_unique<NamedDatabaseAsset>();
    NObject destroyed(gone.get());
    gone.reset();
    EXPECT_EQ(destroyed.CompareTo(Variant()), 0);  // destroyed counts as none
    EXPECT_EQ(destroyed.CompareTo(Boxed(std::make_shared<NObject>())), 0);
    EXPECT_EQ(destroyed.To<NamedDatabaseAsset>(), nullptr);
}

// Every element kind: saved, loaded back in its normalised form, resized with the kind's fill.
TEST_F(NEnumObjectArrayTest, ArrayOfEveryKind) {
    const Variant enumOne = Wrap(engine::WrapMode(1));
    // The element is what gets stored, loaded is what must come back, and fill is what a slot
    // added by Resize holds. The last two are kept apart because they differ for some kinds.
    struct Case {
        ValueTypeInfo type;
        NamedVariableType kind;
        Variant element, loaded, fill;
    };
    // Rows with an unfitting element show the normalising: 7 in a string array comes back as empty
    // text, and text in an object array as none. A missing quaternion loads as identity although
    // the fill is all zeros, while a missing colour loads as opaque white, the same as its fill.
    const Case cases[] = {
        {ValueTypeInfo::Of<int32_t>(), NamedVariableType::Int, Variant(5), Variant(5), Variant(0)},
        {ValueTypeInfo::Of<float>(), NamedVariableType::Float, Variant(1.5f), Variant(1.5f), Variant(0.0f)},
        {ValueTypeInfo::Of<bool>(), NamedVariableType::Bool, Variant(true), Variant(true), Variant(false)},
        {ValueTypeInfo::Of<std::string>(), NamedVariableType::String, Variant(7), Variant(""), Variant("")},
        {ValueTypeInfo::Of<Vector2>(), NamedVariableType::Vector2, Variant(Vector2(1, 2)), Variant(Vector2(1, 2)),
         Variant(Vector2())},
        {ValueTypeInfo::Of<Vector3>(), NamedVariableType::Vector3, Variant(Vector3(1, 2, 3)), Variant(Vector3(1, 2, 3)),
         Variant(Vector3())},
        {ValueTypeInfo::Of<Vector4>(), NamedVariableType::Vector4, Variant(Vector4(1, 2, 3, 4)),
         Variant(Vector4(1, 2, 3, 4)), Variant(Vector4())},
        {ValueTypeInfo::Of<engine::Quaternion>(), NamedVariableType::Quaternion, Variant(),
         Variant(engine::Quaternion::identity()), Variant(engine::Quaternion(0, 0, 0, 0))},
        {ValueTypeInfo::Of<engine::Rect>(), NamedVariableType::Rect, Variant(engine::Rect(1, 2, 3, 4)),
         Variant(engine::Rect(1, 2, 3, 4)), Variant(engine::Rect())},
        {ValueTypeInfo::Of<Color>(), NamedVariableType::Color, Variant(), Variant(Color(1, 1, 1, 1)),
         Variant(Color(1, 1, 1, 1))},
        {ValueTypeInfo::FromType(&engine::Object::StaticType()), NamedVariableType::Object, Variant("not an object"),
         Variant(), Variant()},
        {ValueTypeInfo::FromType(enumOne.AsEnum().type), NamedVariableType::Enum, enumOne, enumOne,
         Wrap(engine::WrapMode(0))},
    };
    for (const Case& c : cases) {
        // Names the element kind in each failure, since all rows share the same checks.
        SCOPED_TRACE(NamedVariableTypeName(c.kind));
        NArray a(c.type);
        EXPECT_EQ(a.ElementType(), c.kind);
        a.Resize(1);
        a.Set(0, c.element);
        EXPECT_EQ(a.Get(0).ToString(), c.loaded.ToString());
        // Growing from 1 to 3 must keep slot 0 and fill the new ones; slot 2 was never set, so it
        // shows the plain fill.
        a.Resize(3);
        EXPECT_EQ(a.Length(), 3);
        EXPECT_EQ(a.Get(0), c.loaded);
        EXPECT_EQ(a.Get(2).ToString(), c.fill.ToString());  // (the engine's quaternion equality is a rotation's)

        // Persisted form survives a copy (as loading does): a fresh build reads the same.
        NArray copy(a);
        EXPECT_EQ(copy.Get(0), c.loaded);
        // Dropping the built array forces the next read to rebuild it from the stored lists, which
        // proves that the copy holds the data in that form too.
        copy.value.reset();
        EXPECT_EQ(copy.Get(0), c.loaded);
    }
    NArray v2(ValueTypeInfo::Of<Vector2>());
    v2.Resize(1);
    v2.Set(0, Variant(Vector2(1, 2)));
    // Shorter vectors share the four-component list, with the unused components at zero.
    EXPECT_EQ(v2.vector4Values[0], Vector4(1, 2, 0, 0));
    // Vector elements are checked strictly: another vector type throws, whereas the string array
    // above quietly normalised a wrong element. An index past the length throws as well.
    EXPECT_THROW(v2.Set(0, Variant(Vector3(1, 2, 3))), ArgumentError);
    EXPECT_THROW(v2.Get(5), ArgumentError);
}

TEST_F(NEnumObjectArrayTest, ArrayCompareTextAndErrors) {
    NArray two(std::vector<float>{1, 2, 3});
    EXPECT_EQ(two.ToString(), "float[3]");
    auto five = std::make_shared<NArray>(std::vector<int32_t>{1, 2, 3, 4, 5});
    auto three = std::make_shared<NArray>(std::vector<int32_t>{7, 8, 9});
    // Length decides even across element kinds: three floats against five ints gives -1, and five
    // against three gives 1. Equal lengths do not count as equality.
    EXPECT_EQ(two.CompareTo(Boxed(five)), -1);
    EXPECT_EQ(five->CompareTo(Boxed(three)), 1);
    EXPECT_EQ(two.CompareTo(Boxed(three)), INT_MIN);  // equal lengths
    EXPECT_EQ(two.CompareTo(Variant()), INT_MIN);
    // Being compared must not disturb the stored elements of the operand.
    EXPECT_EQ(five->intValues, (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // Plain dynamically typed values are no element type: logged, kind stays Float.
    NArray loose(ValueTypeInfo::Of<Variant>(), engine::VariantList{Variant(1.0), Variant(2.0)});
    EXPECT_EQ(loose.ElementType(), NamedVariableType::Float);
    EXPECT_TRUE(Logged("not supported"));
    NArray none(ValueTypeInfo{});
    EXPECT_TRUE(Logged("type"));

    // Nested arrays: the element error on save and load, the kind error on resize.
    NArray nested;
    // The kind is set straight on the field, so the array gets into this state without passing the
    // constructor's type check.
    nested.elementType = NamedVariableType::Array;
    EXPECT_EQ(nested.Length(), 0);
    // Emptied here so that the list below can require exactly two messages, one from Save and one
    // from Load.
    log->lines.clear();
    nested.Save(0, Variant(1));
    EXPECT_TRUE(nested.Load(0).IsNil());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"E:Nested arrays are not supported yet!",
                                                    "E:Nested arrays are not supported yet!"}));
    // Resizing and fetching the whole array throw, while saving or loading a single element only
    // logs.
    EXPECT_THROW(nested.Resize(2), ArgumentError);
    EXPECT_THROW(nested.GetArray(), ArgumentError);
    EXPECT_TRUE(Logged("E:Array"));

    // A built array longer than the store is saved whole.
    NArray grown(std::vector<int32_t>{1});
    // Value hands out the built array itself, so this push leaves the stored list one element
    // short until SaveChanges runs.
    grown.Value()->push_back(Variant(2));
    grown.SaveChanges();
    EXPECT_EQ(grown.intValues, (std::vector<int32_t>{1, 2}));
}

// Store variables that link back to each other: every walk follows one link and ends.
TEST_F(NEnumObjectArrayTest, CyclicLinksEnd) {
    auto a = std::static_pointer_cast<NArray>(store->AddVariable(NamedVariableType::Array, "a"));
    auto b = std::static_pointer_cast<NArray>(store->AddVariable(NamedVariableType::Array, "b"));
    a->database = b->database = store.get();
    // The ids are taken before the links are made, because setting id makes Id no longer name the
    // variable's own entry.
    int32_t ia = a->Id(), ib = b->Id();
    a->id = ib;  // authored data: a links to b, b to a
    b->id = ia;
    a->floatValues = {1};
    b->elementType = NamedVariableType::Int;
    b->intValues = {4, 5};
    auto user = Linked<NArray>(ia);
    EXPECT_EQ(user->Length(), 1);  // a's own array, not a walk on to b
    // Every call goes through user to a's own float list: it grows from 1 to 3 elements, and Reset
    // then leaves 2. The ints in b must not change.
    user->Resize(3);
    user->SaveChanges();
    user->Reset(2);
    user->InitArray();
    EXPECT_EQ(a->floatValues.size(), 2u);
    EXPECT_EQ(b->intValues, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(a->Length(), 2);  // a follows its link to b's own array once
    a->SaveChanges();
    // Called on a itself, the resize follows a's link instead, so b's list grows from 2 to 4.
    a->Resize(4);
    EXPECT_EQ(b->intValues.size(), 4u);

    // The same ring with enums. Neither variable was given an enumeration, so the reads settle on
    // None once the walk ends.
    auto e1 = std::static_pointer_cast<NEnum>(store->AddVariable(NamedVariableType::Enum, "e1"));
    auto e2 = std::static_pointer_cast<NEnum>(store->AddVariable(NamedVariableType::Enum, "e2"));
    e1->database = e2->database = store.get();
    int32_t i1 = e1->Id(), i2 = e2->Id();
    e1->id = i2;
    e2->id = i1;
    EXPECT_EQ(e1->Value().AsEnum().type, engine::EnumTraits<variables::None>::Type());
    EXPECT_EQ(e1->ValueType().type, engine::EnumTraits<variables::None>::Type());
    // Writing has to end as well; returning from this call is the whole check.
    e1->set_Value(Variant());
}
