/*
 * Checks a keyed data set that keeps its values in one list per kind, with each key packing a kind
 * code and an index into that list. A set call either adds a key and a value or overwrites in
 * place, and a get follows the key back to the value. The tests cover the typed calls, the calls
 * with a declared type, stored types that no longer resolve, and keys whose packed data is
 * damaged. They also pin down which failures are logged, which come back as a failed result and
 * which throw.
 */
#include <gtest/gtest.h>

#include <functional>

#include "variables/DataSetTestSupport.h"

using namespace vantor;
using namespace vantor::engine;
using namespace vantor::variables;
using namespace vantor::datasettest;
using KV = UDataSet::KeyValue;

namespace {

class UDataSetTest : public DataSetFixture {};

// One row per single kind: how to set two distinct values, and read the key back as a value.
struct KindRow {
    // The kind code that the key must report once this row's setter has run.
    int code;
    std::function<void(UDataSet&, const std::string&, int)> set;  // int picks value 1 or 2
    std::function<Variant(const UDataSet&, const std::string&)> get;  // the typed get, as a value
};

// Builds the table that drives the test of all single kinds. Each getter goes through the typed
// call where there is one and boxes the result, so that one loop can compare values of unrelated
// types.
std::vector<KindRow> Rows() {
    // Static, so that the setters can name them without a capture and store the same two objects
    // on each call.
    static auto curve1 = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 5));
    static auto curve2 = std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 1, 2, 3));
    static auto grad1 = std::make_shared<Gradient>();
    static auto grad2 = std::make_shared<Gradient>();
    // Records a failure if the read did not succeed, then unwraps the value, so a getter can't
    // pass on a failed result unnoticed.
    auto ok = [](auto r) {
        EXPECT_TRUE(r.Result());
        return r.Value();
    };
    return {
        {UDataSet::IntValFlag, [](UDataSet& s, const std::string& k, int v) { s.SetInt(k, v); },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetInt(k))); }},
        {UDataSet::FloatValFlag, [](UDataSet& s, const std::string& k, int v) { s.SetFloat(k, v * 1.5f); },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetFloat(k))); }},
        {UDataSet::BoolValFlag, [](UDataSet& s, const std::string& k, int v) { s.SetBool(k, v == 2); },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetBool(k))); }},
        {UDataSet::StringValFlag,
         [](UDataSet& s, const std::string& k, int v) { s.SetString(k, "s" + std::to_string(v)); },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetString(k))); }},
        {UDataSet::Vector2ValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             s.SetVector2(k, {float(v), 0});
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetVector2(k))); }},
        {UDataSet::Vector3ValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             s.SetVector3(k, {0, float(v), 0});
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetVector3(k))); }},
        {UDataSet::Vector4ValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             s.SetVector4(k, {0, 0, 0, float(v)});
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetVector4(k))); }},
        {UDataSet::QuaternionValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             s.SetQuaternion(k, v == 1 ? Quaternion::identity() : Quaternion(1, 0, 0, 0));
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetQuaternion(k))); }},
        {UDataSet::RectValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             s.SetRect(k, {0, 0, float(v), 1});
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetRect(k))); }},
        {UDataSet::ColorValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             // Gives 0.5 and 1 for red, two distinct values that both stay within the usual colour
             // range.
             s.SetColor(k, {float(v) / 2, 0, 0, 1});
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetColor(k))); }},
        {UDataSet::CurveValFlag,
         [](UDataSet& s, const std::string& k, int v) { s.SetCurve(k, v == 1 ? curve1 : curve2); },
         [=](const UDataSet& s, const std::string& k) {
             return VariantTraits<UDataSet::CurvePtr>::To(ok(s.GetCurve(k)));
         }},
        {UDataSet::GradientValFlag,
         [](UDataSet& s, const std::string& k, int v) { s.SetGradient(k, v == 1 ? grad1 : grad2); },
         [=](const UDataSet& s, const std::string& k) {
             return VariantTraits<UDataSet::GradientPtr>::To(ok(s.GetGradient(k)));
         }},
        {UDataSet::LayerMaskValFlag,
         [](UDataSet& s, const std::string& k, int v) { s.SetLayerMask(k, LayerMask(v << 4)); },
         [=](const UDataSet& s, const std::string& k) { return VariantTraits<LayerMask>::To(ok(s.GetLayerMask(k))); }},
        {UDataSet::UObjectValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             // Made per call: other suites' scene resets destroy every node, detached ones too.
             s.SetObject(k, GameObject::CreateDetached(v == 1 ? "row-a" : "row-b"));
         },
         [=](const UDataSet& s, const std::string& k) { return Variant(ok(s.GetObject(k))); }},
        {UDataSet::EnumValFlag,
         [](UDataSet& s, const std::string& k, int v) { s.SetEnum(k, v == 1 ? Tint::Green : Tint::Blue); },
         [=](const UDataSet& s, const std::string& k) { return ok(s.GetEnum<Tint>(k)); }},
        {UDataSet::ObjectValFlag,
         [](UDataSet& s, const std::string& k, int v) {
             auto st = std::make_shared<Stats>();
             st->hp = v;
             s.SetGeneric(k, VariantTraits<std::shared_ptr<Stats>>::To(st));
         },
         [](const UDataSet& s, const std::string& k) {
             auto r = s.GetData(k);
             EXPECT_TRUE(r.Result());
             // Returns the number and not the object, because a generic value is rebuilt on
             // reading and two reads of one key give different objects.
             return Variant(VariantTraits<std::shared_ptr<Stats>>::From(r.Value())->hp);
         }},
    };
}

// Runs the same steps for each kind: add, overwrite, try another kind, read as another kind, and
// use an empty key.
TEST_F(UDataSetTest, EverySingleKindSetsReplacesInPlaceAndRefusesAnotherKind) {
    for (const KindRow& row : Rows()) {
        SCOPED_TRACE("code " + std::to_string(row.code));
        // A new set for each row, so the size of 1 and the index 0 checked below hold for every
        // kind.
        UDataSet s;
        // The log belongs to the fixture and outlives the row, so it still holds the mismatch
        // error of the row before.
        log->lines.clear();
        row.set(s, "k", 1);
        Variant first = row.get(s, "k");
        row.set(s, "k", 2);
        Variant second = row.get(s, "k");
        // Without two distinct values, the later check that the old value was kept would prove
        // nothing.
        EXPECT_FALSE(first == second);
        // Two set calls leave one key, still at index 0, so the second overwrote the element and
        // added none.
        ASSERT_EQ(DataSetTestAccess::Keys(s).size(), 1u);
        EXPECT_EQ(DataSetTestAccess::Keys(s)[0].Type(), row.code);
        EXPECT_EQ(DataSetTestAccess::Keys(s)[0].Index(), 0);

        // Another kind onto the key: logged, old value kept.
        if (row.code == UDataSet::IntValFlag) s.SetFloat("k", 9.f);
        else s.SetInt("k", 9);
        ASSERT_EQ(log->lines.size(), 1u);
        EXPECT_EQ(log->lines[0], "E:key:k corresponding to the type mismatch");
        // Compares with the value read before the refused call, so a partly done write would show
        // here.
        EXPECT_TRUE(row.get(s, "k") == second);
        EXPECT_EQ(DataSetTestAccess::Keys(s).size(), 1u);

        // A typed get of another kind is an invalid cast, not a failed result.
        if (row.code == UDataSet::IntValFlag) EXPECT_THROW(s.GetFloat("k"), InvalidCastError);
        else EXPECT_THROW(s.GetInt("k"), InvalidCastError);

        // Null and empty keys: nothing stored, nothing logged.
        log->lines.clear();
        row.set(s, "", 1);
        EXPECT_EQ(DataSetTestAccess::Keys(s).size(), 1u);
        EXPECT_TRUE(log->lines.empty());
        // Unlike the wrong kind above, an empty or absent key does not throw but gives a failed
        // result.
        EXPECT_FALSE(s.GetInt("").Result());
        EXPECT_FALSE(s.GetData("absent").Result());
    }
}

TEST_F(UDataSetTest, IndexesCountPerListAndFloatsStayEmptyAfterAMismatch) {
    UDataSet s;
    s.SetInt("a", 1);
    s.SetFloat("f", 2);
    s.SetInt("b", 3);
    // Overwrites the first int and takes no new index, which is why the int list ends as 2, 3.
    s.SetInt("a", 2);
    auto& keys = DataSetTestAccess::Keys(s);
    ASSERT_EQ(keys.size(), 3u);
    // The index counts within the list of the key's own kind: "a" is int 0, "f" is float 0 and "b"
    // is int 1, although "b" is the third key.
    EXPECT_EQ(keys[0].Index(), 0);
    EXPECT_EQ(keys[1].Index(), 0);
    EXPECT_EQ(keys[2].Index(), 1);
    EXPECT_EQ(DataSetTestAccess::Ints(s), (std::vector<int32_t>{2, 3}));
    // The kind has to be checked before the value is appended. Otherwise the float list would grow
    // to two, with an element that no key points to.
    s.SetFloat("a", 5);
    EXPECT_EQ(DataSetTestAccess::Floats(s).size(), 1u);
    EXPECT_EQ(s.GetInt("a").Value(), 2);
}

TEST_F(UDataSetTest, CurvesAreHandedOutByReference) {
    UDataSet s;
    s.SetCurve("c", std::make_shared<AnimationCurve>(AnimationCurve::Linear(0, 0, 1, 1)));
    // Linear makes two keys, and the one added through the returned pointer is the third that the
    // next read sees.
    s.GetCurve("c").Value()->AddKey(2, 4);
    EXPECT_EQ(s.GetCurve("c").Value()->length(), 3);
}

TEST_F(UDataSetTest, SetDataOfNullStoresEachDeclaredTypesDefault) {
    UDataSet s;
    // A nil value has no type of its own, so the declared type alone decides which list is used
    // and which default is stored.
    s.SetData(DataType::Of<int32_t>(), "i", Variant());
    s.SetData(DataType::Of<std::string>(), "s", Variant());
    s.SetData(DataType::Of<Color>(), "c", Variant());
    s.SetData(DataType::Of<Quaternion>(), "q", Variant());
    s.SetData(DataType::Of<UDataSet::CurvePtr>(), "curve", Variant());
    s.SetData(DataType::Of<UDataSet::GradientPtr>(), "grad", Variant());
    s.SetData(DataType::Of<Tint>(), "e", Variant());
    s.SetData(DataType::Of<Empty>(), "none", Variant());
    s.SetData(DataType::Of<PartA*>(), "o", Variant());
    EXPECT_EQ(s.GetInt("i").Value(), 0);
    EXPECT_TRUE(s.GetString("s").Result());
    EXPECT_EQ(s.GetString("s").Value(), "");
    // The defaults are not simply zeroed: a colour becomes white and a quaternion the identity.
    EXPECT_EQ(s.GetColor("c").Value(), Color::white());
    EXPECT_EQ(s.GetQuaternion("q").Value(), Quaternion::identity());
    // The reference outlives the temporary result because the set itself holds on to the curve.
    const AnimationCurve& curve = *s.GetCurve("curve").Value();
    ASSERT_EQ(curve.length(), 2);
    EXPECT_EQ(curve[0].time, 0);
    EXPECT_EQ(curve[0].value, 0);
    EXPECT_EQ(curve[1].time, 1);
    EXPECT_EQ(curve[1].value, 1);
    // The default curve rises from 0 to 1 between times 0 and 1, so its slope, and with it both
    // inner tangents, is 1.
    EXPECT_EQ(curve[0].outTangent, 1);
    EXPECT_EQ(curve[1].inTangent, 1);
    const Gradient& g = *s.GetGradient("grad").Value();
    EXPECT_EQ(g.colorKeys().size(), 2u);
    EXPECT_EQ(g.Evaluate(0.5f), Color::white());
    // The default of an enumeration is its value 0, kept together with the enumeration's type.
    EXPECT_EQ(s.GetEnum("e").Value(), Variant(EnumValue{EnumTraits<Tint>::Type(), 0}));
    EXPECT_FALSE(s.GetData("none").Result());  // an enumeration without values stores nothing
    // A stored null object still counts as present: the read succeeds and hands out null, where a
    // missing key would fail.
    ASSERT_TRUE(s.GetObject("o").Result());
    EXPECT_EQ(s.GetObject("o").Value(), nullptr);

    // The value's own type; nil does nothing at all.
    log->lines.clear();
    // Without a declared type there is nothing to take a default from, so nil is ignored and no
    // key appears.
    s.SetData("n", Variant());
    s.SetData("v", Variant(Vector3(1, 2, 3)));
    EXPECT_FALSE(s.GetData("n").Result());
    EXPECT_EQ(s.GetVector3("v").Value(), Vector3(1, 2, 3));
    EXPECT_TRUE(log->lines.empty());

    // A value that does not fit the declared type.
    EXPECT_THROW(s.SetData(DataType::Of<int32_t>(), "x", Variant("text")), InvalidCastError);
    EXPECT_THROW(s.SetData(DataType::Of<PartA*>(), "x", Variant(3)), InvalidCastError);
    EXPECT_THROW(s.SetData(DataType::Of<Tint>(), "x", Variant(3)), InvalidCastError);
    // All three calls above used this key, so each must throw before it stores anything.
    EXPECT_FALSE(s.GetData("x").Result());
}

// Misuse, meaning no type or an empty key, is logged as an error. An absent key or a type that
// doesn't match is an ordinary outcome that fails without a log line.
TEST_F(UDataSetTest, TypedUntypedReadsAndTheirFailures) {
    UDataSet s;
    s.SetInt("i", 4);
    s.SetData(DataType::Of<std::string>(), "s", Variant());
    log->lines.clear();
    // A DataType made without arguments stands for a missing type, which is reported even though
    // the key exists.
    EXPECT_FALSE(s.GetData("i", DataType()).Result());
    EXPECT_FALSE(s.GetData("", DataType::Of<int32_t>()).Result());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"E:Invalid parameter: type can not be null.",
                                                    "E:Invalid parameter: key can not be empty."}));
    s.SetData(DataType(), "x", Variant(1));
    EXPECT_EQ(log->lines.back(), "E:Invalid parameter: type can not be null.");
    log->lines.clear();
    EXPECT_FALSE(s.GetData("absent", DataType::Of<int32_t>()).Result());
    EXPECT_FALSE(s.GetData("i", DataType::Of<std::string>()).Result());
    // The stored int is not converted to float. This call reports the mismatch in its result,
    // whereas GetFloat on the same key would throw.
    EXPECT_FALSE(s.GetData("i", DataType::Of<float>()).Result());
    ASSERT_TRUE(s.GetData("i", DataType::Of<int32_t>()).Result());
    EXPECT_EQ(s.GetData("i", DataType::Of<int32_t>()).Value(), Variant(4));
    EXPECT_TRUE(s.GetData("s", DataType::Of<std::string>()).Result());
    EXPECT_TRUE(log->lines.empty());
}

// The typed read of an object goes by the object's real class, so a PartADerived is accepted where
// PartA is asked for and refused for PartB.
TEST_F(UDataSetTest, ObjectsKeepTheirTypeAndADestroyedOneReadsAsNull) {
    UDataSet s;
    GameObject* g = Node("n");
    auto* a = g->AddComponent<PartADerived>();
    s.SetObject("o", a);
    // Declared as the base class while the object is of the derived one. The same object must come
    // back.
    s.SetData(DataType::Of<PartA*>(), "declared", Variant(static_cast<Object*>(a)));
    ASSERT_EQ(s.GetObject("o").Value(), a);
    EXPECT_TRUE(s.GetData("o", DataType::Of<PartA*>()).Result());
    EXPECT_FALSE(s.GetData("o", DataType::Of<PartB*>()).Result());
    EXPECT_EQ(s.GetObject("declared").Value(), a);
    // The set does not keep the object alive. From here on the raw pointer must not be used, and
    // only reads through the set follow.
    DestroyImmediate(a);
    auto r = s.GetObject("o");
    EXPECT_TRUE(r.Result());
    EXPECT_EQ(r.Value(), nullptr);
    EXPECT_FALSE(s.GetData("o", DataType::Of<PartA*>()).Result());  // a stored null fails the typed read
}

TEST_F(UDataSetTest, UnresolvedTypeNamesReadAsNullButSucceed) {
    UDataSet s;
    s.SetEnum("e", Tint::Blue);
    s.SetObject("o", Node("x"));
    // Rename the stored types through the registry, as a stale file would hold them.
    Variant enumVals = UDataSet::StaticType().GetProperty(&s, "enumVals");
    // The list element refers to the stored value and is not a copy of it, so the new name takes
    // effect in the set itself.
    UDataSet::EnumValue::StaticType().SetProperty(enumVals.AsList()[0].AsSystem().ptr.get(), "typeString",
                                                  Variant("Gone"));
    Variant objectVals = UDataSet::StaticType().GetProperty(&s, "objectVals");
    UDataSet::ObjectValue::StaticType().SetProperty(objectVals.AsList()[0].AsSystem().ptr.get(), "typeString",
                                                    Variant("Gone"));
    // The key and its value are still there, so the read counts as a success. Only the content is
    // lost, and a caller must check for nil as well as the result.
    ASSERT_TRUE(s.GetEnum("e").Result());
    EXPECT_TRUE(s.GetEnum("e").Value().IsNil());
    ASSERT_TRUE(s.GetObject("o").Result());
    EXPECT_EQ(s.GetObject("o").Value(), nullptr);
}

TEST_F(UDataSetTest, GenericValuesRebuildRegisteredTypesOnly) {
    UDataSet s;
    auto st = std::make_shared<Stats>();
    st->hp = 7;
    st->title = "boss";
    // No type is declared here. A registered class without a kind of its own is sorted into the
    // generic values, as the key's code shows.
    s.SetData("g", VariantTraits<std::shared_ptr<Stats>>::To(st));
    EXPECT_EQ(DataSetTestAccess::Keys(s)[0].Type(), UDataSet::ObjectValFlag);
    auto back = VariantTraits<std::shared_ptr<Stats>>::From(s.GetData("g").Value());
    ASSERT_TRUE(back);
    EXPECT_NE(back, st);  // rebuilt, not shared
    EXPECT_EQ(back->hp, 7);
    EXPECT_EQ(back->title, "boss");
    EXPECT_TRUE(s.GetData("g", DataType::Of<std::shared_ptr<Stats>>()).Result());
    // A plain object of no registered type is refused and nothing is stored.
    Variant unregistered(SystemObject{std::make_shared<int>(3), nullptr});
    // The null beside the pointer is the missing type. Without it the object could not be rebuilt
    // on reading, so the call throws, and it must do so before a key is added.
    EXPECT_THROW(s.SetGeneric("u", unregistered), Error);
    EXPECT_FALSE(s.GetData("u").Result());
}

TEST_F(UDataSetTest, CodesWithoutAListOfTheirOwnReadTheGenericValues) {
    UDataSet s;
    s.SetGeneric("g", Variant("text"));
    auto& keys = DataSetTestAccess::Keys(s);
    for (int code : {0, 16, 17, 100, 200, 255}) {
        // Changes the code but leaves the index at 0, so each read still reaches the one stored
        // text.
        keys[0].set_Type(code);
        auto r = s.GetData("g");
        ASSERT_TRUE(r.Result()) << code;
        EXPECT_EQ(r.Value(), Variant("text")) << code;
    }
}

// The low eight bits of a key hold the kind code and the bits from 8 to 30 the index. Values out
// of range are clamped to the nearest limit and don't spill into the other field.
TEST_F(UDataSetTest, KeyPacking) {
    // 3 * 256 + 10 = 778, which is 0x30A.
    EXPECT_EQ(KV::GetData(10, 3), 0x30A);
    EXPECT_EQ(KV::GetData(10, 3), 778);
    // 300 is clamped to 255 and -5 to 0, which leaves only the low byte set.
    EXPECT_EQ(KV::GetData(300, -5), 0xFF);
    // The code is clamped to 0xFF, and the index 3 above it is kept.
    EXPECT_EQ(KV::SetType(0x30A, 300), 0x3FF);
    // 0x800000 is one more than the 23 bits can hold. It is clamped to 0x7FFFFF, so the sign bit
    // stays clear and the code 0x0A is untouched.
    EXPECT_EQ(KV::SetIndex(0x30A, 0x800000), int32_t(0x7FFFFF0A));
    EXPECT_EQ(KV::GetIndex(KV::SetIndex(0x30A, 0x800000)), 0x7FFFFF);
    EXPECT_EQ(KV::GetType(KV::SetIndex(0x30A, 0x800000)), 10);
    EXPECT_EQ(KV::SetType(int32_t(0x80000305), 1), 0x301);  // bit 31 is cleared
    KV kv("k", 0);
    // Each setter must keep the other's field, so the two can be called in either order.
    kv.set_Type(6);
    kv.set_Index(12);
    EXPECT_EQ(kv.data, (12 << 8) | 6);
    EXPECT_EQ(kv.Type(), 6);
    EXPECT_EQ(kv.Index(), 12);
}

TEST_F(UDataSetTest, AFullListRefusesANewKeyAndDamagedIndexesRaise) {
    UDataSet s;
    s.SetInt("first", 1);
    // Every index the key field can hold is taken: a new key would share the last element.
    DataSetTestAccess::Ints(s).resize(size_t(KV::kMaxIndex) + 1);
    // Dropped here so that the comparison below sees just the one error from the refused key.
    log->lines.clear();
    s.SetInt("next", 2);
    EXPECT_FALSE(s.GetInt("next").Result());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"E:key:next can not be added: its value list is full"}));
    // The full list matters only to new keys, since overwriting needs no further index.
    s.SetInt("first", 5);  // an existing key still writes in place
    EXPECT_EQ(s.GetInt("first").Value(), 5);

    UDataSet d;
    d.SetInt("a", 1);
    // The int list has one element, so index 4 points past its end.
    DataSetTestAccess::Keys(d)[0].set_Index(4);
    EXPECT_THROW(d.GetInt("a"), IndexOutOfRangeError);
    EXPECT_THROW(d.GetData("a"), IndexOutOfRangeError);
    // A write through a bad index has to throw as well. It may neither append a value nor repair
    // the key.
    EXPECT_THROW(d.SetInt("a", 2), IndexOutOfRangeError);
    DataSetTestAccess::Keys(d)[0].data = int32_t(0x80000001);  // a negative index
    // The low byte is still the code of an int, so the call gets past the kind check and fails on
    // the index, not with an invalid cast.
    EXPECT_THROW(d.GetInt("a"), IndexOutOfRangeError);
}

}  // namespace
