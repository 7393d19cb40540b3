/*
 * Checks the operands and conditions that compare store variables. An operand either holds a
 * literal or links to a store entry through a database and an id, and its comparison yields an
 * order, equality, a plain inequality or a not-comparable code. A condition keeps a list of
 * comparisons, each with a linked variable on the left and an operand on the right, turns those
 * codes into true or false, with a warning where a method does not apply, and joins the results by
 * its mode. The tests build up in that order, from single operands to whole conditions.
 */
#include <climits>

#include "VariablesTestSupport.h"
#include "variables/NCondition.h"
#include "variables/NValue.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Variant;
using engine::Vector3;
using testsupport::VariablesTest;

namespace {

class NValueConditionTest : public VariablesTest {
protected:
    // Counts the captured lines that contain the text, for tests where a message must appear
    // exactly once and not merely be present.
    size_t Count(const std::string& part) const {
        return size_t(std::count_if(log->lines.begin(), log->lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    // An operand linked to store entry `id`.
    std::shared_ptr<NValue> Link(NamedVariableType kind, int32_t id) {
        // The operand's kind is given apart from the entry's own kind, so a test can make the two
        // disagree on purpose. An id of 0 gives an unbound link.
        auto v = std::make_shared<NValue>(kind);
        v->database = store.get();
        v->id = id;
        return v;
    }
    // The cast is unchecked: V has to be the class that the store creates for this kind, such as
    // NFloat for Float, or using the result is undefined.
    template <class V>
    std::shared_ptr<V> Add(NamedVariableType kind, const std::string& name) {
        return std::static_pointer_cast<V>(store->AddVariable(kind, name));
    }
};

}  // namespace

TEST_F(NValueConditionTest, LiteralsUnboundLinksAndKindChecks) {
    NValue fresh;
    EXPECT_FALSE(fresh.IsVariable());
    EXPECT_EQ(fresh.Type(), NamedVariableType::Int);
    EXPECT_EQ(fresh.IntValue(), 0);
    EXPECT_TRUE(log->lines.empty());
    // Fills the float slot of a literal whose kind is still Int, so that the read below has
    // something to find.
    fresh.value->floatValue = 1.5f;
    EXPECT_EQ(fresh.FloatValue(), 1.5f);  // wrong kind: logged, the literal's float slot all the same
    EXPECT_TRUE(Logged("E:The named value object is not a float value"));

    NValue unbound(NamedVariableType::Vector3);
    // An id of 0 is enough to make the operand a variable, though it leads to no entry. The write
    // is then dropped, the typed read gives the default vector, and the untyped value is none.
    unbound.id = 0;
    EXPECT_TRUE(unbound.IsVariable());
    unbound.set_Vector3Value(Vector3(1, 2, 3));
    EXPECT_EQ(unbound.Vector3Value(), Vector3());
    EXPECT_TRUE(unbound.Value().IsNil());
    EXPECT_EQ(unbound.ToString(), "Null");

    // Kind conversion: the two enumerations swap Enum and Object; Array has no counterpart.
    EXPECT_EQ(NValue::Convert(MutableType::Enum), int32_t(NamedVariableType::Enum));
    EXPECT_EQ(NValue::Convert(NamedVariableType::Object), int32_t(MutableType::Object));
    EXPECT_EQ(NValue::Convert(NamedVariableType::Array), -1);
    EXPECT_TRUE(Logged("Unsupported type: Array"));
    // With no literal kind to match an array, the literal's type holds the -1 from the conversion,
    // and the operand compares with nothing.
    NValue array(NamedVariableType::Array);
    EXPECT_EQ(int32_t(array.value->type), -1);
    EXPECT_EQ(array.CompareTo(Variant(1)), kNotComparable);
}

TEST_F(NValueConditionTest, LinksReadWriteAndCopyShareTheLiteral) {
    auto speed = Add<NFloat>(NamedVariableType::Float, "speed");
    auto v = Link(NamedVariableType::Float, speed->Id());
    // Typed access goes straight through to the linked entry in both directions: 4 lands in speed,
    // and the 6 set there is what the operand reads next.
    v->set_FloatValue(4);
    EXPECT_EQ(speed->value, 4);
    speed->value = 6;
    EXPECT_EQ(v->FloatValue(), 6);
    EXPECT_EQ(v->Value(), Variant(6.0f));
    EXPECT_EQ(v->GetLinkVariable(), speed.get());

    // A shared literal stays shared; a copy takes the contents and the link.
    auto lit = std::make_shared<MutableValue>(MutableType::String);
    NValue a(lit);
    a.set_StringValue("x");
    EXPECT_EQ(lit->stringValue, "x");
    auto c = v->Clone();
    // The clone has a literal object of its own but the same link, so it still reads 6 from the
    // store.
    EXPECT_NE(c->value, v->value);
    EXPECT_EQ(c->FloatValue(), 6);
}

TEST_F(NValueConditionTest, ALinkToAVariableOfAnotherKindReadsTheDefaultAndLogsOnce) {
    auto f = Add<NFloat>(NamedVariableType::Float, "f");
    f->value = 2.5f;
    auto asInt = Link(NamedVariableType::Int, f->Id());
    // Three reads and the write below all hit the mismatch, yet only one message may be logged, so
    // repeated reads cannot flood the log.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(asInt->IntValue(), 0);
    // The write is refused rather than converted: the entry keeps 2.5 and does not become 9.
    asInt->set_IntValue(9);
    EXPECT_EQ(f->value, 2.5f);
    EXPECT_EQ(Count("is not a int variable"), 1u);
    // The untyped value goes through as it is.
    EXPECT_EQ(asInt->Value(), Variant(2.5f));
}

TEST_F(NValueConditionTest, CompareToNullAndRawValues) {
    // A literal is never none, so against none it is unequal rather than not comparable.
    NValue five;
    five.value->intValue = 5;
    EXPECT_EQ(five.CompareTo(Variant()), kNotEqual);
    NValue unbound(NamedVariableType::String);
    // An unbound link has no value at all and therefore equals none.
    unbound.id = 0;
    EXPECT_EQ(unbound.CompareTo(Variant()), 0);
    EXPECT_EQ(five.CompareTo(Variant(3)), 1);
    EXPECT_EQ(five.CompareTo(Variant(int64_t(3))), kNotComparable);  // a 64-bit integer is not an int
    EXPECT_EQ(five.CompareTo(Variant(3.0f)), kNotComparable);

    // Vectors can be equal or unequal but have no order, so a difference gives kNotEqual and no
    // sign. Another type altogether gives kNotComparable.
    NValue vec(NamedVariableType::Vector3);
    vec.set_Vector3Value(Vector3(1, 2, 3));
    EXPECT_EQ(vec.CompareTo(Variant(Vector3(1, 2, 3))), 0);
    EXPECT_EQ(vec.CompareTo(Variant(Vector3(1, 2, 3.000001f))), kNotEqual);  // exact, no tolerance
    EXPECT_EQ(vec.CompareTo(Variant(1)), kNotComparable);
}

TEST_F(NValueConditionTest, ConditionTable) {
    auto n = Add<NInt>(NamedVariableType::Int, "n");
    n->value = 3;
    auto v3 = Add<NVector3>(NamedVariableType::Vector3, "v3");
    v3->value = Vector3(1, 2, 3);
    auto s = Add<NString>(NamedVariableType::String, "s");
    s->value = "text";

    // Left sides are variables linked into the store.
    auto nl = Linked<NInt>(n->Id());
    auto v3l = Linked<NVector3>(v3->Id());
    auto sl = Linked<NString>(s->Id());
    auto five = std::make_shared<NValue>();
    five->set_IntValue(5);
    auto sameVec = std::make_shared<NValue>(NamedVariableType::Vector3);
    sameVec->set_Vector3Value(Vector3(1, 2, 3));
    auto otherVec = std::make_shared<NValue>(NamedVariableType::Vector3);
    otherVec->set_Vector3Value(Vector3(3, 2, 1));
    auto floatOp = std::make_shared<NValue>(NamedVariableType::Float);
    auto nullText = Link(NamedVariableType::String, 0);  // an unbound text link: no text at all

    using C = CompareMethod;
    // A null warning is a check in itself: the log must then stay empty for that row.
    struct Case {
        const char* name;
        NamedVariable* left;
        std::shared_ptr<NValue> right;
        C method;
        bool expected;
        const char* warning;
    };
    const char* notSupported = "W:The current condition is not support!";
    const char* typeWarning = "W:The left type of this condition does not equal the right type.";
    // The int rows compare 3 with 5, so Less, LessEqual and NotEqual hold. Equal vectors compare
    // as 0, which also satisfies LessEqual and GreaterEqual. Different vectors and missing text
    // have no order, so NotEqual is true, Equal is false without a message, and the ordering
    // methods are false with a warning. A float operand against an int is stopped by its type.
    const Case cases[] = {
        {"int Equal", nl.get(), five, C::Equal, false, nullptr},
        {"int NotEqual", nl.get(), five, C::NotEqual, true, nullptr},
        {"int Less", nl.get(), five, C::Less, true, nullptr},
        {"int LessEqual", nl.get(), five, C::LessEqual, true, nullptr},
        {"int Greater", nl.get(), five, C::Greater, false, nullptr},
        {"int GreaterEqual", nl.get(), five, C::GreaterEqual, false, nullptr},
        {"same vector Equal", v3l.get(), sameVec, C::Equal, true, nullptr},
        {"same vector NotEqual", v3l.get(), sameVec, C::NotEqual, false, nullptr},
        {"same vector Less", v3l.get(), sameVec, C::Less, false, nullptr},
        {"same vector LessEqual", v3l.get(), sameVec, C::LessEqual, true, nullptr},
        {"same vector Greater", v3l.get(), sameVec, C::Greater, false, nullptr},
        {"same vector GreaterEqual", v3l.get(), sameVec, C::GreaterEqual, true, nullptr},
        {"other vector Equal", v3l.get(), otherVec, C::Equal, false, nullptr},
        {"other vector NotEqual", v3l.get(), otherVec, C::NotEqual, true, nullptr},
        {"other vector Less", v3l.get(), otherVec, C::Less, false, notSupported},
        {"other vector LessEqual", v3l.get(), otherVec, C::LessEqual, false, notSupported},
        {"other vector Greater", v3l.get(), otherVec, C::Greater, false, notSupported},
        {"other vector GreaterEqual", v3l.get(), otherVec, C::GreaterEqual, false, notSupported},
        {"float against int", nl.get(), floatOp, C::Equal, false, typeWarning},
        {"null text NotEqual", sl.get(), nullText, C::NotEqual, true, nullptr},
        {"null text Equal", sl.get(), nullText, C::Equal, false, nullptr},
        {"null text Less", sl.get(), nullText, C::Less, false, notSupported},
        {"null text GreaterEqual", sl.get(), nullText, C::GreaterEqual, false, notSupported},
    };
    for (const Case& c : cases) {
        // Each row starts with an empty log, or a warning left by the row before could satisfy or
        // break the check.
        log->lines.clear();
        NCondition cond;
        // With a single entry, And simply returns the result of that comparison.
        cond.set_Mode(NConditionMode::And);
        cond.Add(c.method, c.left, c.right);
        ASSERT_EQ(cond.conditions.size(), 1u) << c.name;
        EXPECT_EQ(cond.Test(), c.expected) << c.name;
        if (c.warning) EXPECT_TRUE(Logged(c.warning)) << c.name;
        else EXPECT_TRUE(log->lines.empty()) << c.name << ": " << (log->lines.empty() ? "" : log->lines[0]);
        // The stored entry never keeps the resolved variable.
        EXPECT_EQ(cond.conditions[0]->variableCache, nullptr) << c.name;
    }

    // An unbound left variable (id 0) tests false without a message; so does an unbound operand
    // of an ordered kind against a variable: its read is the default.
    NInt unboundLeft;
    // An id of 0 makes this a link that leads nowhere, which Add accepts on the left, unlike a
    // variable holding its own value.
    unboundLeft.set_Id(0);
    NCondition cond;
    cond.set_Mode(NConditionMode::Or);
    cond.Add(C::Equal, &unboundLeft, five);
    // Cleared after Add, so the check below covers only what Test logs.
    log->lines.clear();
    EXPECT_FALSE(cond.Test());
    EXPECT_TRUE(log->lines.empty());
    // Removes the first comparison; otherwise Or would judge both entries together.
    cond.Clear();
    cond.Add(C::Equal, nl.get(), Link(NamedVariableType::Int, 0));
    EXPECT_FALSE(cond.Test());  // 0 against 3
}

TEST_F(NValueConditionTest, ModesWithEmptyAndMixedListsAndAddRefusals) {
    auto n = std::static_pointer_cast<NInt>(store->AddVariable(NamedVariableType::Int, "n"));
    n->value = 3;
    auto nl = Linked<NInt>(n->Id());
    auto three = std::make_shared<NValue>();
    three->set_IntValue(3);
    NCondition mixed;  // one passing, one failing comparison
    mixed.Add(CompareMethod::Equal, nl.get(), three);
    mixed.Add(CompareMethod::NotEqual, nl.get(), three);
    NCondition empty;
    struct Case {
        NConditionMode mode;
        bool emptyResult;
        bool mixedResult;
    };
    // An empty list passes And because nothing fails, and passes Not because nothing holds; Or and
    // Xor need a comparison that holds. The mixed list has one that holds, enough for Or and Xor
    // but too many for Not, while its failing one breaks And. A mode number outside the
    // enumeration is false for both lists.
    const Case cases[] = {
        {NConditionMode::Always, true, true}, {NConditionMode::Never, false, false}, {NConditionMode::And, true, false},
        {NConditionMode::Or, false, true},    {NConditionMode::Xor, false, true},    {NConditionMode::Not, true, false},
        {NConditionMode(9), false, false},
    };
    for (const Case& c : cases) {
        empty.set_Mode(c.mode);
        mixed.set_Mode(c.mode);
        EXPECT_EQ(empty.Test(), c.emptyResult) << int(c.mode);
        EXPECT_EQ(mixed.Test(), c.mixedResult) << int(c.mode);
    }

    // Refusals: a variable that holds its own value (logged), null sides (silent).
    NInt local(3);
    NCondition cond;
    cond.Add(CompareMethod::Equal, &local, three);
    EXPECT_TRUE(Logged("E:Condition left value must be a variable."));
    // Cleared so that the final check sees only the two calls with a null side, which must add
    // nothing and log nothing.
    log->lines.clear();
    cond.Add(CompareMethod::Equal, nl.get(), nullptr);
    cond.Add(CompareMethod::Equal, nullptr, three);
    EXPECT_TRUE(cond.conditions.empty());
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(NValueConditionTest, EnumerationsAndObjects) {
    auto e = Add<NEnum>(NamedVariableType::Enum, "e");
    const engine::TypeInfo* kinds = engine::EnumTraits<NamedVariableType>::Type();
    // Both sides use the same enumeration, so their integers decide: 4 is less than 6.
    e->set_Value(Variant(engine::EnumValue{kinds, 4}));
    auto right = std::make_shared<NValue>(NamedVariableType::Enum);
    right->set_EnumValue(Variant(engine::EnumValue{kinds, 6}));
    NCondition cond;
    cond.set_Mode(NConditionMode::And);
    cond.Add(CompareMethod::Less, Linked<NEnum>(e->Id()).get(), right);
    EXPECT_TRUE(cond.Test());
    // Values of another enumeration do not compare.
    right->set_EnumValue(Variant(engine::EnumValue{engine::EnumTraits<MutableType>::Type(), 6}));
    // The integer is still 6, so only the differing enumeration can make this fail. The condition
    // answers with false and a warning instead of an exception.
    EXPECT_FALSE(cond.Test());
    EXPECT_TRUE(Logged("W:The current condition is not support!"));

    auto o = Add<NObject>(NamedVariableType::Object, "o");
    o->set_Value(store.get());
    auto same = std::make_shared<NValue>(NamedVariableType::Object);
    same->set_ObjectValue(store.get());
    // The cast selects the comparison with another variable, which goes by the object held on each
    // side.
    EXPECT_EQ(same->CompareTo(static_cast<const IValue<>*>(o.get())), 0);
    // A second asset of the same class shows that the identity of the object counts, not its type.
    NamedDatabaseAsset other;
    o->set_Value(&other);
    EXPECT_EQ(same->CompareTo(static_cast<const IValue<>*>(o.get())), kNotEqual);
}
