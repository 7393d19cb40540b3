/*
 * Checks that USerializer writes a Variant graph as NRBF records and rebuilds an equal graph from
 * them. The small bound types at the top supply the data, and their registered names and field
 * names reappear in the hand-built byte sequences. Constructing a USerializer from a value, or
 * calling Serialize, writes at once; SetBytes puts another stream in place, and Deserialize builds
 * a fresh graph on each call. References to engine objects go through a side list kept next to the
 * bytes, so both are needed to restore them. The later tests cover depth limits, cycles and
 * damaged input.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/Gradient.h"
#include "framework/serializer/NrbfWriter.h"
#include "framework/serializer/USerializer.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

// The values 1 and 7 differ from the positions 0 and 1, so a reader that restored an enumerator by
// position instead of by value would fail the check on High.
enum class Grade { Low = 1, High = 7 };

// The defaults are part of the expected bytes: a = 1 appears as I32(1) and b = "x" as Lps("x") in
// the layout test. Changing a default, a name or the field order means rewriting those sequences.
class SerChild {
    VANTOR_SYSTEM_TYPE(SerChild)
public:
    int a = 1;
    std::string b = "x";
};

// Derives from Object, so a reference to it is stored as an index into the side list and comes
// back as the same pointer, not as a copy.
class SerProbe : public Object {
    VANTOR_OBJECT(SerProbe, Object)
};

// Gathers many value kinds in one class so that a single round trip covers them. kids and child
// can hold the same SerChild, which lets the test see whether shared identity survives.
class SerAll {
    VANTOR_SYSTEM_TYPE(SerAll)
public:
    bool flag = false;
    int32_t i32 = 0;
    int64_t i64 = 0;
    uint8_t u8 = 0;
    int16_t i16 = 0;
    uint32_t u32 = 0;
    char16_t ch = 0;
    float f = 0;
    double d = 0;
    std::string s;
    Grade grade = Grade::Low;
    Vector2 v2;
    Vector3 v3;
    Vector4 v4;
    Quaternion q;
    Color color;
    Rect rect;
    std::vector<int> ints;
    std::vector<float> floats;
    std::vector<std::string> strings;
    std::vector<std::shared_ptr<SerChild>> kids;
    std::shared_ptr<SerChild> child;
    Variant any;
    SerProbe* probe = nullptr;
    // The default is the witness: the test sets 100 before writing, and reading back 9 shows that
    // the field was left out and kept its value from construction.
    int transientValue = 9;
};

// Offers the same curve two ways in, as a field and as list elements, so that sharing across both
// can be checked.
class SerKeyed {
    VANTOR_SYSTEM_TYPE(SerKeyed)
public:
    std::shared_ptr<AnimationCurve> curve;
    std::shared_ptr<Gradient> gradient;
    std::vector<std::shared_ptr<AnimationCurve>> curves;
};

// One field is enough to build chains, rings and shared tails. The forged streams spell the name
// "SerLink" and the field "next" by hand, so renaming either one breaks them.
class SerLink {
    VANTOR_SYSTEM_TYPE(SerLink)
public:
    std::shared_ptr<SerLink> next;
};

}  // namespace

// The strings in these registrations are the names written to the stream, not the C++ identifiers;
// the layout test expects "SerChild" with the members "a" and "b" in the order they are bound.
VANTOR_ENUM_TYPE(Grade, "SerGrade", {{"Low", Grade::Low}, {"High", Grade::High}})
VANTOR_DEFINE_SYSTEM_TYPE(SerChild, "SerChild", void)
void SerChild::Bind(ClassBuilder<SerChild>& b) { b.Field("a", &SerChild::a).Field("b", &SerChild::b); }
VANTOR_DEFINE_TYPE(SerProbe, "SerProbe")
void SerProbe::Bind(ClassBuilder<SerProbe>&) {}
VANTOR_DEFINE_SYSTEM_TYPE(SerKeyed, "SerKeyed", void)
void SerKeyed::Bind(ClassBuilder<SerKeyed>& b) {
    b.Field("curve", &SerKeyed::curve).Field("gradient", &SerKeyed::gradient).Field("curves", &SerKeyed::curves);
}
VANTOR_DEFINE_SYSTEM_TYPE(SerLink, "SerLink", void)
void SerLink::Bind(ClassBuilder<SerLink>& b) { b.Field("next", &SerLink::next); }
// transientValue, last in the chain, carries both PropSerialized and PropNonSerialized; the round
// trip shows that the second flag wins.
VANTOR_DEFINE_SYSTEM_TYPE(SerAll, "SerAll", void)
void SerAll::Bind(ClassBuilder<SerAll>& b) {
    b.Field("flag", &SerAll::flag)
        .Field("i32", &SerAll::i32)
        .Field("i64", &SerAll::i64)
        .Field("u8", &SerAll::u8)
        .Field("i16", &SerAll::i16)
        .Field("u32", &SerAll::u32)
        .Field("ch", &SerAll::ch)
        .Field("f", &SerAll::f)
        .Field("d", &SerAll::d)
        .Field("s", &SerAll::s)
        .Field("grade", &SerAll::grade)
        .Field("v2", &SerAll::v2)
        .Field("v3", &SerAll::v3)
        .Field("v4", &SerAll::v4)
        .Field("q", &SerAll::q)
        .Field("color", &SerAll::color)
        .Field("rect", &SerAll::rect)
        .Field("ints", &SerAll::ints)
        .Field("floats", &SerAll::floats)
        .Field("strings", &SerAll::strings)
        .Field("kids", &SerAll::kids)
        .Field("child", &SerAll::child)
        .Field("any", &SerAll::any)
        .Field("probe", &SerAll::probe)
        .Field("transientValue", &SerAll::transientValue, PropSerialized | PropNonSerialized);
}

VANTOR_TEST_TYPES(Grade, SerChild, SerProbe, SerKeyed, SerLink, SerAll);

namespace {

using Bytes = std::vector<uint8_t>;

// T is deduced from the pointer. Two calls with the same pointer must yield Variants that name one
// object, which the diamond test relies on.
template <class T>
Variant Sys(std::shared_ptr<T> p) {
    return VariantTraits<std::shared_ptr<T>>::To(p);
}
// The way back from Sys. The caller has to name T, because a Variant gives the compiler nothing to
// deduce it from.
template <class T>
std::shared_ptr<T> As(const Variant& v) {
    return VariantTraits<std::shared_ptr<T>>::From(v);
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Little-endian, low byte first: -2 becomes FE FF FF FF and 99 becomes 63 00 00 00. The casts to
// uint8_t keep the low eight bits of each shift and are required, since braces do not allow
// narrowing.
Bytes I32(int32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(uint32_t(v) >> 24)}; }
// Takes the prefix from the writer itself, so sequences built with it cannot expose a wrong
// prefix; the table of lengths in the layout test does that separately.
Bytes Lps(std::string_view s) {
    Bytes out;
    NrbfWriter::PutLengthPrefixedString(out, s);
    return out;
}
// 17 bytes: the record type 0, the id of the root object, the header id -1, then major version 1
// and minor version 0. The root is a parameter so that a test can name an object the stream does
// not hold.
Bytes Header(int32_t root = 1) { return Cat({{0x00}, I32(root), I32(-1), I32(1), I32(0)}); }

Variant RoundTrip(const Variant& v, USerializer* keep = nullptr) {
    USerializer s(v);
    if (keep) *keep = s;
    return s.Deserialize();
}

}  // namespace

TEST(USerializer, ByteLayoutOfTheFormatRecords) {
    // A string root: the stream header, one BinaryObjectString, the message end.
    EXPECT_EQ(*USerializer(Variant("abc")).bytes(), Cat({Header(), {0x06}, I32(1), {0x03, 'a', 'b', 'c'}, {0x0B}}));

    // Length prefixes: 7-bit groups, low first.
    struct Case {
        size_t length;
        // Written out by hand and placed on both sides of each point where the prefix grows. 127
        // still fits seven bits; 128 leaves a zero low group with the continuation bit, 0x80, and
        // then 0x01; 16384 is 1 shifted left by 14, so two zero groups come before the 0x01.
        Bytes prefix;
    } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {16383, {0xFF, 0x7F}}, {16384, {0x80, 0x80, 0x01}}};
    for (const auto& c : cases) {
        Bytes out = Lps(std::string(c.length, 'z'));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + c.prefix.size()), c.prefix) << c.length;
        // The comparison above looks only at the leading bytes; the total size proves that no
        // extra prefix byte follows them.
        EXPECT_EQ(out.size(), c.prefix.size() + c.length);
    }

    // A class with an int and a string: BinaryLibrary, then ClassWithMembersAndTypes with its
    // member names, member types (Primitive, String), the Int32 tag and the library id, then
    // the values: the raw int and the string record.
    Bytes classBytes = Cat({Header(),
                            {0x0C},
                            I32(2),
                            Lps("Vantor"),
                            {0x05},
                            I32(1),
                            Lps("SerChild"),
                            I32(2),
                            Lps("a"),
                            Lps("b"),
                            {0x00, 0x01, 0x08},
                            I32(2),
                            I32(1),
                            {0x06},
                            I32(3),
                            Lps("x"),
                            {0x0B}});
    // Objects, libraries and strings draw their ids from one counter: the root is 1, the library
    // 2, the string 3. The int stands without a record tag because the member types already
    // declare it.
    EXPECT_EQ(*USerializer(Sys(std::make_shared<SerChild>())).bytes(), classBytes);

    // A primitive root is boxed in a system class record of one member, "m_value".
    EXPECT_EQ(*USerializer(Variant(int64_t(-2))).bytes(), Cat({Header(),
                                                               {0x04},
                                                               I32(1),
                                                               Lps("System.Int64"),
                                                               I32(1),
                                                               Lps("m_value"),
                                                               {0x00, 0x09},
                                                               {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                               {0x0B}}));

    // An object array: references to the bodies that follow, a run of nulls, a boxed primitive;
    // the second object of a class reuses the first one's metadata (ClassWithId).
    VariantList list{Sys(std::make_shared<SerChild>()), Variant(), Variant(), Sys(std::make_shared<SerChild>()),
                     Variant(true)};
    // The array is object 1 and its two children get ids 2 and 3 when they are referenced, before
    // their bodies are written; the library is then 4 and the strings 5 and 6. Equal strings are
    // not merged. The length 5 counts slots, not records: one reference, two nulls in a single
    // run, another reference and the boxed bool. The second body, {0x01} I32(3) I32(2), means
    // object 3 with the metadata of object 2.
    Bytes listBytes = Cat({Header(),        {0x10},       I32(1),        I32(5),   {0x09},
                           I32(2),          {0x0D, 0x02}, {0x09},        I32(3),   {0x08, 0x01, 0x01},
                           {0x0C},          I32(4),       Lps("Vantor"), {0x05},   I32(2),
                           Lps("SerChild"), I32(2),       Lps("a"),      Lps("b"), {0x00, 0x01, 0x08},
                           I32(4),          I32(1),       {0x06},        I32(5),   Lps("x"),
                           {0x01},          I32(3),       I32(2),        I32(1),   {0x06},
                           I32(6),          Lps("x"),     {0x0B}});
    EXPECT_EQ(*USerializer(Variant(list)).bytes(), listBytes);
    // And these hand-checked streams read back.
    USerializer r;
    r.SetBytes(classBytes);
    EXPECT_EQ(As<SerChild>(r.Deserialize())->b, "x");
    r.SetBytes(listBytes);
    EXPECT_EQ(r.Deserialize().AsList().size(), 5u);
}

TEST(USerializer, NullLeavesNoBytes) {
    USerializer s;
    s.Serialize(Variant());
    // A nil value yields an empty optional instead of a header with no content, so code that
    // dereferences bytes() has to check it first.
    EXPECT_FALSE(s.bytes().has_value());
    EXPECT_TRUE(s.Deserialize().IsNil());
    EXPECT_TRUE(s.Instance().IsNil());
}

TEST(USerializer, RoundTripsEveryValueKind) {
    SerProbe probe;
    auto all = std::make_shared<SerAll>();
    all->flag = true;
    all->i32 = -123456;
    // The cast comes before the shift because 1 << 50 would overflow an int. The neighbouring
    // numbers are also chosen to show a wrong width or sign: 4000000000 is above the int32 maximum
    // of 2147483647, and 250 would turn negative as a signed byte.
    all->i64 = int64_t(1) << 50;
    all->u8 = 250;
    all->i16 = -30000;
    all->u32 = 4000000000u;
    all->ch = u'é';
    all->f = 0.1f;
    all->d = -1e300;
    all->s = "héllo";
    all->grade = Grade::High;
    all->v2 = {1, 2};
    all->v3 = {1, 2, 3};
    all->v4 = {1, 2, 3, 4};
    all->q = {0.5f, 0.5f, 0.5f, 0.5f};
    all->color = {0.1f, 0.2f, 0.3f, 0.4f};
    all->rect = {1, 2, 30, 40};
    all->ints = {1, -2, 3};
    all->floats = {1.5f, -0.25f};
    all->strings = {"a", "", "c"};
    auto shared = std::make_shared<SerChild>();
    shared->a = 77;
    // The same child at both ends and again in the child field makes three references to one
    // object, with two adjacent nulls between them that must keep their slots.
    all->kids = {shared, nullptr, nullptr, shared};
    all->child = shared;
    all->any = Variant(VariantList{Variant(3), Variant(2.5), Variant("s"), Variant(Vector3(1, 1, 1)),
                                   Variant(EnumValue{EnumTraits<Grade>::Type(), 7}), Variant(),
                                   Variant(VariantList{Variant(true)})});
    all->probe = &probe;
    all->transientValue = 100;

    USerializer rec(Sys(all));
    auto r = As<SerAll>(rec.Deserialize());
    ASSERT_TRUE(r);
    EXPECT_NE(r, all);
    EXPECT_TRUE(r->flag);
    EXPECT_EQ(r->i32, -123456);
    EXPECT_EQ(r->i64, int64_t(1) << 50);
    EXPECT_EQ(r->u8, 250);
    EXPECT_EQ(r->i16, -30000);
    EXPECT_EQ(r->u32, 4000000000u);
    EXPECT_EQ(r->ch, u'é');
    EXPECT_EQ(r->f, 0.1f);
    EXPECT_EQ(r->d, -1e300);
    EXPECT_EQ(r->s, "héllo");
    EXPECT_EQ(r->grade, Grade::High);
    EXPECT_EQ(r->v2, all->v2);
    EXPECT_EQ(r->v3, all->v3);
    EXPECT_EQ(r->v4, all->v4);
    EXPECT_EQ(r->q.x, 0.5f);
    EXPECT_EQ(r->color, all->color);
    EXPECT_EQ(r->rect.width, 30);
    EXPECT_EQ(r->ints, all->ints);
    EXPECT_EQ(r->floats, all->floats);
    EXPECT_EQ(r->strings, all->strings);
    ASSERT_EQ(r->kids.size(), 4u);
    EXPECT_EQ(r->kids[0]->a, 77);
    EXPECT_FALSE(r->kids[1] || r->kids[2]);
    EXPECT_EQ(r->kids[0], r->kids[3]);  // one object, referenced twice
    EXPECT_EQ(r->child, r->kids[0]);
    EXPECT_EQ(r->any, all->any);
    // Pointer equality, unlike for the children: the engine object is found again through the side
    // list and not rebuilt.
    EXPECT_EQ(r->probe, &probe);
    EXPECT_EQ(r->transientValue, 9);  // not stored
    EXPECT_NE(As<SerAll>(rec.Deserialize()), r);  // every call builds a new graph
    // Instance() hands out the same object on repeated calls, in contrast to Deserialize() on the
    // line above.
    EXPECT_EQ(As<SerAll>(rec.Instance()), As<SerAll>(rec.Instance()));

    // Values standing alone.
    for (const Variant& v :
         {Variant(true), Variant(int64_t(-5)), Variant(2.75), Variant("text"), Variant(Color(1, 0, 0, 1)),
          Variant(Rect(1, 2, 3, 4)), Variant(EnumValue{EnumTraits<Grade>::Type(), 1}),
          Variant(VariantList{Variant(), Variant(1), Variant()})})
        EXPECT_EQ(RoundTrip(v), v) << v.ToString();
}

// Curves and gradients are engine values: written by value under the engine library, their keys
// as 4-float records, and read back as new objects equal to the written ones.
TEST(USerializer, CurvesAndGradientsTravelByValue) {
    auto keyed = std::make_shared<SerKeyed>();
    // In each key the second number is the value and the fourth the out tangent; the checks on 3
    // and 2 below depend on that order.
    keyed->curve = std::make_shared<AnimationCurve>(std::vector<Keyframe>{{0, 1, 0, 2}, {1, 3, 2, 0}});
    keyed->curve->postWrapMode = WrapMode::Loop;
    keyed->gradient = std::make_shared<Gradient>();
    keyed->gradient->SetKeys({{Color(1, 0, 0, 1), 0}, {Color(0, 0, 1, 1), 1}}, {{0.5f, 0}, {1, 1}});
    keyed->gradient->mode = GradientMode::Fixed;
    // Together with the curve field this gives three references to one curve, so the reader must
    // produce one new curve, not three.
    keyed->curves = {keyed->curve, nullptr, keyed->curve};

    USerializer rec(Sys(keyed));
    const Bytes& bytes = *rec.bytes();
    // Looks for a run of bytes anywhere in the stream. Because Lps puts the length first, a longer
    // name does not count as a match for a shorter one: "Vantor.Engine" is searched with prefix
    // 13, while "Vantor.Engine.Vector4" is stored with prefix 21.
    auto has = [&](const Bytes& part) {
        return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
    };
    // A library record for the engine and a class record per keyed type; no object of theirs
    // goes to the side list.
    EXPECT_TRUE(has(Lps("Vantor.Engine")));
    EXPECT_TRUE(has(Lps("AnimationCurve")));
    EXPECT_TRUE(has(Lps("Gradient")));
    EXPECT_TRUE(has(Lps("Vantor.Engine.Vector4")));
    EXPECT_TRUE(rec.VantorObjects().empty());

    auto r = As<SerKeyed>(rec.Deserialize());
    ASSERT_TRUE(r && r->curve && r->gradient);
    EXPECT_NE(r->curve, keyed->curve);
    ASSERT_EQ(r->curve->length(), 2);
    EXPECT_EQ((*r->curve)[1].value, 3);
    EXPECT_EQ((*r->curve)[0].outTangent, 2);
    EXPECT_EQ(r->curve->postWrapMode, WrapMode::Loop);
    // Compares a point between the keys, which depends on times, values and tangents together and
    // so covers the numbers not checked one by one.
    EXPECT_EQ(r->curve->Evaluate(0.5f), keyed->curve->Evaluate(0.5f));
    EXPECT_EQ(r->gradient->mode, GradientMode::Fixed);
    ASSERT_EQ(r->gradient->colorKeys().size(), 2u);
    EXPECT_EQ(r->gradient->colorKeys()[1].color, Color(0, 0, 1, 1));
    EXPECT_EQ(r->gradient->alphaKeys()[0].alpha, 0.5f);
    ASSERT_EQ(r->curves.size(), 3u);
    EXPECT_EQ(r->curves[0], r->curve);  // shared stays shared
    EXPECT_FALSE(r->curves[1]);

    // Standing alone, and the written stream read back through a fresh record.
    auto alone = As<AnimationCurve>(RoundTrip(Sys(keyed->curve)));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->keys().size(), 2u);
    USerializer again;
    again.SetBytes(*USerializer(Sys(keyed->gradient)).bytes());
    EXPECT_EQ(As<Gradient>(again.Deserialize())->Evaluate(1), keyed->gradient->Evaluate(1));
}

TEST(USerializer, EngineObjectsGoToTheSideList) {
    auto probe = std::make_unique<SerProbe>();
    auto gone = std::make_unique<SerProbe>();
    // Has to be taken while the probe is alive; after the reset it refers to a destroyed object,
    // which is the case under test.
    Variant goneRef(gone.get());
    gone.reset();
    VariantList list{Variant(probe.get()), Variant(probe.get()), goneRef, Variant(probe.get())};
    // Braces are needed here: with parentheses the line would declare a function named s that
    // takes a Variant called list.
    USerializer s{Variant(list)};
    // Three references to the live probe share one entry, and the destroyed one adds none.
    ASSERT_EQ(s.VantorObjects().size(), 1u);
    EXPECT_EQ(s.VantorObjects()[0].get(), probe.get());
    // The destroyed one: a record of the base object class whose "_objectindex" is -1.
    const Bytes& b = *s.bytes();
    Bytes meta = Cat({Lps(Object::StaticType().name), I32(1), Lps("_objectindex"), {0x00, 0x08}});
    auto at = std::search(b.begin(), b.end(), meta.begin(), meta.end());
    ASSERT_NE(at, b.end());
    // The four bytes skipped after the member metadata are the library id; the index value comes
    // right after them.
    EXPECT_EQ(Bytes(at + meta.size() + 4, at + meta.size() + 8), I32(-1));
    Variant backValue = s.Deserialize();
    const VariantList& back = backValue.AsList();
    EXPECT_EQ(back[0].AsObject(), probe.get());
    EXPECT_EQ(back[1].AsObject(), probe.get());
    EXPECT_EQ(back[3].AsObject(), probe.get());
    EXPECT_TRUE(back[2].IsNullLike());

    // An index the side list no longer holds reads as null.
    s.VantorObjects().clear();
    Variant cleared = s.Deserialize();
    EXPECT_TRUE(cleared.AsList()[0].IsNullLike());

    // The selector may remap engine objects before they are indexed.
    SerProbe other;
    USerializeSelector::UObjectSelector() = [&](Object*) -> Object* { return &other; };
    USerializer remapped(Variant(probe.get()));
    // The selector is shared by later serializers and its lambda refers to the local variable
    // other, so it must be reset before this test ends. Resetting it before Deserialize also shows
    // that the remapping took place while writing.
    USerializeSelector::UObjectSelector() = nullptr;
    EXPECT_EQ(remapped.Deserialize().AsObject(), &other);
}

TEST(USerializer, LongChainsReadBackUpToTheReferenceDepth) {
    auto chain = [](int n) {
        auto head = std::make_shared<SerLink>();
        auto cur = head;
        // The assignments run from right to left: the new link is stored in cur->next first, and
        // only then does cur move on to it.
        for (int i = 1; i < n; ++i) cur = cur->next = std::make_shared<SerLink>();
        return head;
    };
    const int limit = USerializer::limits().maxReferenceDepth;
    // limit + 1 links are joined by limit references, the longest chain that reads back. One more
    // link is still written without complaint and fails only in Deserialize.
    USerializer ok(Sys(chain(limit + 1)));
    int n = 0;
    for (auto l = As<SerLink>(ok.Deserialize()); l; l = l->next) ++n;
    EXPECT_EQ(n, limit + 1);
    USerializer tooDeep(Sys(chain(limit + 2)));
    EXPECT_THROW(tooDeep.Deserialize(), FormatError);
}

// Shared references are kept; a cycle is refused when writing, and a cycle forged into bytes is
// refused when reading (below).
TEST(USerializer, CyclesAreRefusedWhenWritten) {
    auto a = std::make_shared<SerLink>();
    auto b = std::make_shared<SerLink>();
    a->next = b;
    b->next = a;
    USerializer s;
    try {
        s.Serialize(Sys(a));
        ADD_FAILURE() << "a cycle was written";
    } catch (const InvalidOperationError& e) {
        EXPECT_NE(std::string(e.what()).find("reference cycle through SerLink"), std::string::npos) << e.what();
    }
    // A refused write leaves no partial stream behind.
    EXPECT_FALSE(s.bytes());
    auto self = std::make_shared<SerLink>();
    self->next = self;
    // The shortest cycle, one object holding itself, also shows that the constructor reports the
    // error just as Serialize does.
    EXPECT_THROW(USerializer(Sys(self)), InvalidOperationError);
    b->next = nullptr;  // break the cycles so the links are freed
    self->next = nullptr;

    // A diamond (one object reached twice) is no cycle.
    auto tail = std::make_shared<SerLink>();
    engine::VariantList both{Sys(tail), Sys(tail)};
    USerializer diamond{Variant(both)};
    const Variant back = diamond.Deserialize();
    ASSERT_EQ(back.kind(), VariantKind::List);
    // Compares addresses, not contents: two separate but equal copies of the tail would fail here.
    EXPECT_EQ(back.AsList()[0].AsSystem().ptr, back.AsList()[1].AsSystem().ptr);
}

TEST(USerializer, DamagedStreamsAreClearErrors) {
    auto link = std::make_shared<SerLink>();
    link->next = std::make_shared<SerLink>();
    const Bytes good = *USerializer(Sys(link)).bytes();
    USerializer s;
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); ++n) {
        s.SetBytes(Bytes(good.begin(), good.begin() + n));
        if (n == 0) {
            EXPECT_TRUE(s.Deserialize().IsNil());
            continue;
        }
        EXPECT_THROW(s.Deserialize(), FormatError) << n;
    }
    // Matches a part of the message so that each stream is known to fail for the intended reason.
    // The same serializer is reused throughout, so SetBytes must work again after a failed read.
    auto expectError = [&](const Bytes& b, const std::string& part) {
        s.SetBytes(b);
        try {
            s.Deserialize();
            ADD_FAILURE() << "no error for " << part;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
        }
    };
    // Builds a complete stream around one class with the single member "next", declared with type
    // tag 0x02 (Object). The bytes in member fill that slot, so a test varies only the class name
    // or the value record.
    auto classOf = [](const std::string& name, const Bytes& member) {
        return Cat({Header(),
                    {0x0C},
                    I32(2),
                    Lps("L"),
                    {0x05},
                    I32(1),
                    Lps(name),
                    I32(1),
                    Lps("next"),
                    {0x02},
                    I32(2),
                    member,
                    {0x0B}});
    };
    // The slot holds a plain null record, which leaves the unknown class name as the only fault.
    expectError(classOf("Evil.Process", {0x0A}), "type 'Evil.Process' is not registered");
    expectError(classOf("SerLink", Cat({{0x09}, I32(1)})), "reference cycle");
    expectError(classOf("SerLink", Cat({{0x09}, I32(99)})), "missing object 99");
    // A run of three nulls cannot fill the one slot of a class member.
    expectError(classOf("SerLink", {0x0D, 0x03}), "run of nulls outside an array");
    expectError(Cat({Header(), {0x15}, {0x0B}}), "unexpected record type 21");
    expectError(Cat({{0x00}, I32(1), I32(-1), I32(2), I32(0), {0x0B}}), "version");
    expectError(Cat({Header(), {0x10}, I32(1), I32(0x7FFFFFFF), {0x0B}}), "over the limit");
    // 1000 Int32 elements need 4000 bytes, but a single byte follows.
    expectError(Cat({Header(), {0x0F}, I32(1), I32(1000), {0x08}, {0x0B}}), "runs past the end");
    // Four prefix bytes decode to 268435455, a valid length that the data does not back. The five
    // bytes on the next line decode to 4294967295, above the int32 maximum, and are refused as a
    // length.
    expectError(Cat({Header(), {0x06}, I32(1), {0xFF, 0xFF, 0xFF, 0x7F}, {0x0B}}), "truncated");
    expectError(Cat({Header(), {0x06}, I32(1), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, {0x0B}}), "string length out of range");
    expectError(Cat({Header(7), {0x06}, I32(1), Lps("a"), {0x0B}}), "root object 7 is missing");
    expectError(Cat({Header(), {0x06}, I32(1), Lps("a"), {0x06}, I32(1), Lps("b"), {0x0B}}), "used twice");
    // Records nested in place past the depth limit: each link's `next` is the next record.
    Bytes deep =
        Cat({Header(), {0x0C}, I32(2), Lps("L"), {0x05}, I32(1), Lps("SerLink"), I32(1), Lps("next"), {0x02}, I32(2)});
    // These records sit inside one another, unlike the linked chains above, which are tested
    // against maxReferenceDepth. Ids start at 10 to stay clear of class 1 and library 2, and each
    // record borrows the metadata of object 1.
    for (int i = 0; i < USerializer::limits().maxDepth + 2; ++i) deep = Cat({deep, {0x01}, I32(i + 10), I32(1)});
    // A null for the innermost link and the end record complete the stream, so depth is its only
    // fault.
    deep = Cat({deep, {0x0A, 0x0B}});
    expectError(deep, "nested too deep");
}
