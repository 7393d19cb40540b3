/*
 * Checks the typed variables in their three states: local with their own value, unbound with id 0,
 * and linked to a store entry by id. The fixture supplies the store, and Linked makes a variable
 * whose database is that store, so a read or write on the link travels through the store to the
 * entry. The later tests cover what CompareTo, Copy and the untyped Variant access do when kinds
 * differ, and how the scalable variables turn a local write into a constant.
 */
#include <climits>
#include <cmath>

#include "VariablesTestSupport.h"
#include "engine/core/VariantTraits.h"
#include "engine/math/Random.h"
#include "variables/NSColor.h"
#include "variables/NSFloat.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Color;
using engine::Quaternion;
using engine::Variant;
using engine::Vector3;
using testsupport::VariablesTest;

namespace {

// Puts the variable itself, not its value, into a Variant, so that CompareTo is also tried with
// another variable as its argument.
template <class V>
Variant VariableBoxed(const std::shared_ptr<V>& v) {
    return engine::VariantTraits<std::shared_ptr<V>>::To(v);
}

class NamedVariableTest : public VariablesTest {};

}  // namespace

// A new variable has id INT_MIN and is local. Id 0 is already link mode but names no entry, and a
// negative id is reported by its magnitude.
TEST_F(NamedVariableTest, ModesNewUnboundAndTheSmallestId) {
    NInt local(7);
    EXPECT_EQ(local.Id(), INT_MIN);  // |INT_MIN| stays INT_MIN, no overflow
    EXPECT_FALSE(local.LinkMode());
    EXPECT_EQ(local.Value(), 7);

    // Unbound: defaults of the "unbound" column, writes dropped, LinkMode true.
    NQuaternion q;
    NColor c;
    NString s("text");
    EXPECT_EQ(q.Value(), Quaternion::identity());
    EXPECT_EQ(c.Value(), Color(1, 1, 1, 1));
    q.set_Id(0);
    c.set_Id(0);
    s.set_Id(0);
    EXPECT_TRUE(q.LinkMode());
    // The unbound default is not the initial value: the quaternion reads all zeros instead of
    // identity, and the colour loses its alpha of 1.
    Quaternion zq = q.Value();
    EXPECT_EQ(zq.x, 0);
    EXPECT_EQ(zq.w, 0);
    EXPECT_EQ(c.Value().a, 0);
    EXPECT_TRUE(s.GetValue().IsNil());
    c.set_Value(Color(1, 0, 0, 1));
    // Looks at the field directly, because Value() would give the unbound default whether or not
    // the write had been dropped.
    EXPECT_EQ(c.value, Color(1, 1, 1, 1));

    NInt n;
    n.set_Id(-5);
    EXPECT_EQ(n.Id(), 5);
    n.set_Id(INT_MAX);
    EXPECT_EQ(n.Id(), INT_MAX);
}

TEST_F(NamedVariableTest, LinksReadAndWriteThroughTheStore) {
    // AddVariable returns the base pointer. The unchecked cast is valid because the kind asked for
    // matches the class cast to.
    auto a = std::static_pointer_cast<NInt>(store->AddVariable(NamedVariableType::Int, "a"));
    a->value = 3;
    auto link = Linked<NInt>(a->Id());
    EXPECT_EQ(link->Value(), 3);
    link->set_Value(9);
    EXPECT_EQ(a->value, 9);
    EXPECT_EQ(link->ToString(), "0");  // its own stored value, not the linked one
    EXPECT_EQ(link->GetLinkedVariable(), a.get());

    // Another kind reads the default and ignores writes.
    auto wrong = Linked<NFloat>(a->Id());
    // The entry holds 9 at this point, so 0 shows that the int is not converted to float.
    EXPECT_EQ(wrong->Value(), 0);
    wrong->set_Value(2.5f);
    EXPECT_EQ(a->value, 9);

    // An id the store lacks reads the default; once the store has it the next read finds it.
    auto later = Linked<NBool>(2);
    EXPECT_FALSE(later->Value());
    // Gets id 2, since "a" took 1, which is the id that the link above already holds. The failed
    // read before it must not be remembered as final.
    auto b = std::static_pointer_cast<NBool>(store->AddVariable(NamedVariableType::Bool, "b"));
    b->value = true;
    EXPECT_TRUE(later->Value());

    // A database object that is not a store serves nothing.
    auto other = std::make_unique<engine::Object>();
    auto stray = std::make_shared<NInt>();
    stray->database = other.get();
    // Id 1 does exist in the fixture's store, with the value 9, so the 0 read below comes from the
    // wrong database object and not from a missing id.
    stray->set_Id(1);
    EXPECT_EQ(stray->Value(), 0);

    // Clone keeps the link and shares the cached reference.
    auto clone = std::static_pointer_cast<NInt>(link->Clone());
    EXPECT_EQ(clone->id, link->id);
    EXPECT_EQ(clone->variableCache, link->variableCache);
    EXPECT_EQ(clone->Value(), 9);

    // The store object going away ends the link.
    store.reset();
    EXPECT_EQ(link->Value(), 0);
}

// Ordered kinds answer -1, 0 or 1. INT_MIN means that the argument is of a type that can't be
// compared, and INT_MAX that two values without an order differ.
TEST_F(NamedVariableTest, CompareToSentinelsPerKind) {
    constexpr int32_t NC = INT_MIN, NE = INT_MAX;
    struct Case {
        const char* what;
        int32_t got, want;
    };
    auto n3 = std::make_shared<NInt>(3);
    auto nan = std::make_shared<NFloat>(std::nanf(""));
    Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
    auto s = std::make_shared<NString>("b");
    // NaN equals NaN and sorts below every number, which keeps the order total. Vectors allow a
    // small difference, so 3 and 3.000001 are equal, while a rect is exact and 4 against 4.0001
    // differs. The quaternions q and -q are the same rotation but still count as different.
    const Case cases[] = {
        {"int vs boxed int32 5", n3->CompareTo(Variant(int32_t(5))), -1},
        {"int vs boxed int64", n3->CompareTo(Variant(int64_t(5))), NC},
        {"int vs none", n3->CompareTo(Variant()), NC},
        {"int vs NInt", n3->CompareTo(VariableBoxed(std::make_shared<NInt>(3))), 0},
        {"int vs NFloat", n3->CompareTo(VariableBoxed(std::make_shared<NFloat>(3.0f))), NC},
        {"float vs boxed double", NFloat(1).CompareTo(Variant(1.0)), NC},
        {"float vs boxed float", NFloat(2).CompareTo(Variant(1.0f)), 1},
        {"NaN vs NaN", nan->CompareTo(VariableBoxed(std::make_shared<NFloat>(std::nanf("")))), 0},
        {"NaN vs number", nan->CompareTo(Variant(-1e30f)), -1},
        {"number vs NaN", NFloat(-1e30f).CompareTo(VariableBoxed(nan)), 1},
        {"bool false vs true", NBool(false).CompareTo(Variant(true)), -1},
        {"string", s->CompareTo(Variant("a")), 1},
        {"vectors 1e-6 apart", NVector3(Vector3(1, 2, 3)).CompareTo(Variant(Vector3(1, 2, 3.000001f))), 0},
        {"vectors apart", NVector3(Vector3(1, 2, 3)).CompareTo(Variant(Vector3(1, 2, 3.1f))), NE},
        {"q vs q", NQuaternion(q).CompareTo(Variant(q)), 0},
        {"q vs -q", NQuaternion(q).CompareTo(Variant(Quaternion(-0.5f, -0.5f, -0.5f, -0.5f))), NE},
        {"rect exact", NRect(engine::Rect(1, 2, 3, 4)).CompareTo(Variant(engine::Rect(1, 2, 3, 4))), 0},
        {"rect differs", NRect(engine::Rect(1, 2, 3, 4)).CompareTo(Variant(engine::Rect(1, 2, 3, 4.0001f))), NE},
        {"colour", NColor(Color(1, 0, 0, 1)).CompareTo(Variant(Color(1, 0, 0, 1))), 0},
        {"colour vs vector4", NColor(Color(1, 0, 0, 1)).CompareTo(Variant(engine::Vector4(1, 0, 0, 1))), NC},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(NamedVariableTest, CopyAcrossKinds) {
    auto src = Linked<NInt>(4);
    src->value = 11;
    NFloat f(2.5f);
    // Only id and database move across kinds: f takes id 4 and keeps 2.5, although the source
    // stores 11.
    f.Copy(src.get());  // the link, not the value
    EXPECT_EQ(f.id, 4);
    EXPECT_EQ(f.value, 2.5f);
    EXPECT_EQ(f.database.get(), store.get());

    NInt i(1);
    NFloat fsrc(9);
    fsrc.set_Id(3);
    // The reverse direction is refused: a float accepts the link of an int, but an int takes
    // neither value nor id from a float.
    i.Copy(&fsrc);  // nothing
    EXPECT_EQ(i.Value(), 1);
    EXPECT_EQ(i.Id(), INT_MIN);
    i.Copy(nullptr);

    // NSFloat copies only from NSFloat, and the copy shares the source's curves.
    NSFloat scalable;
    scalable.sValue->type = ScalableFloat::SourceType::Curve;
    scalable.sValue->curve1 = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
    // The copy gets a ScalableFloat of its own, so changing its source type leaves the original
    // alone, but the curve object in it is shared.
    NSFloat copy(scalable);
    EXPECT_NE(copy.sValue, scalable.sValue);
    EXPECT_EQ(copy.sValue->curve1, scalable.sValue->curve1);
    NSFloat untouched(4);
    // fsrc carries id 3, so the unchanged INT_MIN shows that not even the link is taken over.
    untouched.Copy(&fsrc);
    EXPECT_EQ(untouched.Id(), INT_MIN);
    EXPECT_EQ(untouched.Value(), 4);
}

TEST_F(NamedVariableTest, ScalableVariablesLocalWriteBecomesAConstant) {
    NSFloat f;
    f.sValue->type = ScalableFloat::SourceType::Curve;
    f.sValue->curve1 = std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 0, 1, 1));
    f.sValue->min = 10;
    f.sValue->max = 20;
    // The curve gives 0.5 at time 0.5, which is scaled between min and max: 10 + 0.5 * (20 - 10) =
    // 15.
    EXPECT_FLOAT_EQ(f.GetValue(0.5f), 15);
    f.set_Value(3);  // the write must not be lost in the ignored inherited field
    EXPECT_EQ(f.Value(), 3);
    EXPECT_EQ(f.GetValue(0.5f), 3);
    EXPECT_EQ(f.sValue->type, ScalableFloat::SourceType::Constant);

    NSColor c(Color(0, 1, 0, 1));
    EXPECT_EQ(c.GetValue(0.9f), Color(0, 1, 0, 1));
    c.SetValue(Variant(Color(0, 0, 1, 1)));
    EXPECT_EQ(c.Value(), Color(0, 0, 1, 1));
    EXPECT_EQ(c.Type(), NamedVariableType::Color);

    // Linked, a scalable variable reads the store variable's stored value.
    auto g = std::static_pointer_cast<NFloat>(store->AddVariable(NamedVariableType::Float, "g"));
    g->value = 6;
    auto lf = Linked<NSFloat>(g->Id());
    EXPECT_EQ(lf->Value(), 6);
    // The time has no effect on a link, because the store entry is a plain float with one stored
    // value.
    EXPECT_EQ(lf->GetValue(0.3f), 6);
}

TEST_F(NamedVariableTest, UntypedAccessAndKindTable) {
    NInt i;
    // A 64-bit integer is accepted when it fits into 32 bits, as 12 does, and is then held as
    // Int32. 1 << 40 does not fit and throws instead of being cut off.
    i.SetValue(Variant(int64_t(12)));
    EXPECT_EQ(i.Value(), 12);
    EXPECT_EQ(i.GetValue().boxed(), engine::BoxedType::Int32);
    EXPECT_THROW(i.SetValue(Variant("x")), ArgumentError);
    EXPECT_THROW(i.SetValue(Variant(int64_t(1) << 40)), ArgumentError);
    NFloat f;
    EXPECT_EQ(f.GetValue().boxed(), engine::BoxedType::Float);
    EXPECT_THROW(NVector2().SetValue(Variant(Vector3(1, 2, 3))), ArgumentError);

    // Kinds run from 0 to 12 without a gap. The type table and Create must agree on each, and the
    // values just outside, -1 and 13, give no type.
    for (int k = 0; k <= 12; ++k) {
        const engine::TypeInfo* t = NamedVariable::GetType(NamedVariableType(k));
        ASSERT_TRUE(t) << k;
        EXPECT_EQ(NamedVariable::Create(NamedVariableType(k))->Type(), NamedVariableType(k)) << t->name;
        // Every kind class can be made by name (content files, the serializer).
        EXPECT_TRUE(t->systemFactory) << t->name;
    }
    EXPECT_EQ(NamedVariable::GetType(NamedVariableType(13)), nullptr);
    EXPECT_EQ(NamedVariable::GetType(NamedVariableType(-1)), nullptr);
    EXPECT_EQ(NFloat(0.25f).ToString(), "0.25");
    EXPECT_EQ(NBool(true).ToString(), "True");
}
