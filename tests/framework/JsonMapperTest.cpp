/*
 * Maps small registered types to JSON and back through JsonMapper. The types are declared first,
 * then bound to the type registry, which decides the names and members the mapper sees; the tests
 * follow. Most of them compare the strict read, ToObject, with the lenient one, ToObjectSafe,
 * which skips unknown members and converts more freely. Importers and exporters are registered
 * globally, so the tests that add them also remove them. The rest covers depth limits, token kinds
 * and dictionaries.
 */
#include <gtest/gtest.h>

#include "framework/mapping/JsonMapper.h"
#include "framework/mapping/VariantMap.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

// The values have a gap, so reading 5 as Blue shows that numbers map by value and not by position.
enum class Tint { Red = 1, Blue = 5 };

// One member for each combination of visibility and marking. Visibility here means the flags given
// in Bind, since all members are public in C++. The defaults differ, so a member the reader left
// alone can be recognised by its value.
class MemberRules {
    VANTOR_SYSTEM_TYPE(MemberRules)
public:
    int a = 1;
    int b = 2;  // private, marked
    int c = 3;  // private, unmarked
    int p = 4;
    int q = 5;
};

class Child {
    VANTOR_SYSTEM_TYPE(Child)
public:
    std::string label;
};

// One member for each kind of value the mapper handles, along with the callbacks around writing
// and reading.
class Everything : public IJsonSerialization {
    VANTOR_SYSTEM_TYPE(Everything)
public:
    bool flag = false;
    float f = 0;
    double d = 0;
    int64_t big = 0;
    uint8_t small = 0;
    std::string s;
    Tint tint = Tint::Red;
    Vector3 pos;
    Color color;
    std::vector<int> numbers;
    std::shared_ptr<Child> child;
    std::vector<std::shared_ptr<Child>> kids;
    // Counts the callbacks. Neither counter is bound, so they appear in no JSON and a read object
    // starts from zero.
    int before = 0, after = 0;
    void OnBeforeSerialize() override { ++before; }
    void OnAfterDeserialize() override { ++after; }
};

class Catalog {
    VANTOR_SYSTEM_TYPE(Catalog)
public:
    // Null by default, so a read that finds "prices" has to create the map.
    std::shared_ptr<VariantMap> prices;
    int count = 0;
};

// Points to its own kind, which lets the depth test build chains of a chosen length, and a cycle.
class Link {
    VANTOR_SYSTEM_TYPE(Link)
public:
    std::shared_ptr<Link> next;
};

}  // namespace

VANTOR_ENUM_TYPE(Tint, "JsonTint", {{"Red", Tint::Red}, {"Blue", Tint::Blue}})

VANTOR_DEFINE_SYSTEM_TYPE(MemberRules, "JsonMemberRules", void)
void MemberRules::Bind(ClassBuilder<MemberRules>& b) {
    // Mapped are a, a plain field; b, non-public but marked; and Q, a marked property with a
    // setter. Left out are c, non-public without the mark, P, a property without the mark, and R,
    // which has no setter.
    b.Field("a", &MemberRules::a)
        .Field("b", &MemberRules::b, PropNonPublic | SerializedProperty)
        .Field("c", &MemberRules::c, PropNonPublic)
        .Property("P", &MemberRules::p, [](MemberRules& m, int v) { m.p = v; })
        .Property(
            "Q", &MemberRules::q, [](MemberRules& m, int v) { m.q = v; }, SerializedProperty)
        .Property("R", &MemberRules::q, SerializedProperty);  // read-only: never mapped
}

VANTOR_DEFINE_SYSTEM_TYPE(Child, "JsonChild", void)
void Child::Bind(ClassBuilder<Child>& b) { b.Field("label", &Child::label); }

// The registered name, not the C++ one, is what the mapper's error messages show.
VANTOR_DEFINE_SYSTEM_TYPE(Everything, "JsonEverything", void)
void Everything::Bind(ClassBuilder<Everything>& b) {
    b.Implements<IJsonSerialization>()
        .Field("flag", &Everything::flag)
        .Field("f", &Everything::f)
        .Field("d", &Everything::d)
        .Field("big", &Everything::big)
        .Field("small", &Everything::small)
        .Field("s", &Everything::s)
        .Field("tint", &Everything::tint)
        .Field("pos", &Everything::pos)
        .Field("color", &Everything::color)
        .Field("numbers", &Everything::numbers)
        .Field("child", &Everything::child)
        .Field("kids", &Everything::kids);
}

VANTOR_DEFINE_SYSTEM_TYPE(Catalog, "JsonCatalog", void)
void Catalog::Bind(ClassBuilder<Catalog>& b) { b.Field("prices", &Catalog::prices).Field("count", &Catalog::count); }
VANTOR_DEFINE_SYSTEM_TYPE(Link, "JsonLink", void)
void Link::Bind(ClassBuilder<Link>& b) { b.Field("next", &Link::next); }

VANTOR_TEST_TYPES(Tint, MemberRules, Child, Everything, Catalog, Link);

namespace {

// Wraps a shared pointer in the Variant that ToJson and ToJsonData take, with T deduced from the
// argument.
template <class T>
Variant JsonSys(std::shared_ptr<T> p) {
    return VariantTraits<std::shared_ptr<T>>::To(p);
}

// Passes on an exact match of the whole message. A call that does not throw is reported as a
// failure, and an exception of another type is not caught here, so it fails the test too.
void ExpectJsonError(const std::function<void()>& f, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const JsonException& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

}  // namespace

TEST(JsonMapper, MemberRulesComeFromTheRegistry) {
    auto m = std::make_shared<MemberRules>();
    // Properties come before fields in the output, hence Q ahead of a and b.
    EXPECT_EQ(JsonMapper::ToJson(JsonSys(m)), R"({"Q":5,"a":1,"b":2})");
    auto r = JsonMapper::ToObject<std::shared_ptr<MemberRules>>(R"({"Q":50,"a":10,"b":20})");
    EXPECT_EQ(r->q, 50);
    EXPECT_EQ(r->a, 10);
    EXPECT_EQ(r->b, 20);
    // The registry knows c and P, yet the strict read treats an unmapped member just like a name
    // that does not exist.
    ExpectJsonError([] { JsonMapper::ToObject<std::shared_ptr<MemberRules>>(R"({"c":1})"); },
                    "The type JsonMemberRules doesn't have the property 'c'");
    ExpectJsonError([] { JsonMapper::ToObject<std::shared_ptr<MemberRules>>(R"({"P":1})"); },
                    "The type JsonMemberRules doesn't have the property 'P'");
    // The lenient read skips members the type lacks.
    auto safe = JsonMapper::ToObjectSafe<std::shared_ptr<MemberRules>>(R"({"c":9,"P":9,"zz":[1],"a":7})");
    // The skipped members keep their defaults, although the text held 9 for both.
    EXPECT_EQ(safe->c, 3);
    EXPECT_EQ(safe->p, 4);
    EXPECT_EQ(safe->a, 7);
}

TEST(JsonMapper, RoundTripsEveryValueKindBothWays) {
    // The values are chosen to break a careless mapping: 2^40 needs more than 32 bits, 200 more
    // than a signed byte, the string needs escapes, 0.1f has no exact binary form, and the list of
    // children contains a null.
    auto e = std::make_shared<Everything>();
    e->flag = true;
    e->f = 0.1f;
    e->d = 1e300;
    e->big = int64_t(1) << 40;
    e->small = 200;
    e->s = "q\"uote\n";
    e->tint = Tint::Blue;
    e->pos = {1, -2, 3.5f};
    e->color = {0.25f, 0.5f, 0.75f, 1};
    e->numbers = {1, 2, 3};
    e->child = std::make_shared<Child>();
    e->child->label = "kid";
    e->kids = {std::make_shared<Child>(), nullptr};
    std::string json = JsonMapper::ToJson(JsonSys(e));
    // One write calls the callback exactly once.
    EXPECT_EQ(e->before, 1);

    // Written floats carry a fraction ("1.0"), which only the lenient read takes for a float
    // member; the strict read gets the same text without them.
    JsonData noFloats = JsonData::parse(json);
    for (const char* k : {"f", "pos", "color"}) noFloats.erase(k);
    // The try block is the loop's body, so an exception in the strict pass is reported together
    // with the JSON and the lenient pass still runs.
    for (bool strict : {true, false}) try {
            auto r = strict ? JsonMapper::ToObject<std::shared_ptr<Everything>>(noFloats.dump())
                            : JsonMapper::ToObjectSafe<std::shared_ptr<Everything>>(json);
            SCOPED_TRACE(strict ? "strict" : "safe");
            EXPECT_EQ(r->after, 1);
            EXPECT_TRUE(r->flag);
            EXPECT_EQ(r->d, 1e300);
            EXPECT_EQ(r->big, int64_t(1) << 40);
            EXPECT_EQ(r->small, 200);
            EXPECT_EQ(r->s, e->s);
            EXPECT_EQ(r->tint, Tint::Blue);
            EXPECT_EQ(r->numbers, e->numbers);
            ASSERT_TRUE(r->child);
            EXPECT_EQ(r->child->label, "kid");
            ASSERT_EQ(r->kids.size(), 2u);
            EXPECT_TRUE(r->kids[0] && !r->kids[1]);
            if (!strict) {
                EXPECT_EQ(r->f, 0.1f);
                EXPECT_EQ(r->pos, e->pos);
                EXPECT_EQ(r->color, e->color);
            }
        } catch (const std::exception& ex) {
            ADD_FAILURE() << ex.what() << " in " << json;
        }
    // Whole numbers are accepted for float components, and y, which the text lacks, stays 0.
    auto strictPos = JsonMapper::ToObject<std::shared_ptr<Everything>>(R"({"pos":{"x":1,"z":-3}})");
    EXPECT_EQ(strictPos->pos, Vector3(1, 0, -3));
    ExpectJsonError([] { JsonMapper::ToObject<std::shared_ptr<Everything>>(R"({"pos":{"q":1}})"); },
                    "The type Vector3 doesn't have the property 'q'");
    // Small 64-bit values are written as plain integers and still read back.
    e->big = 5;
    JsonData small = JsonMapper::ToJsonData(JsonSys(e));
    // The document is cut down to this one member because the others include floats with a
    // fraction, which the strict read rejects.
    EXPECT_EQ(JsonMapper::ToObject<std::shared_ptr<Everything>>(JsonData{{"big", small["big"]}}.dump())->big, 5);
}

TEST(JsonMapper, StrictReadConvertsOnlyThroughImporters) {
    using P = std::shared_ptr<Everything>;
    EXPECT_EQ(JsonMapper::ToObject<P>(R"({"f":2})")->f, 2.0f);  // int token through the base importer
    // A number with a fraction arrives as a double, and the strict read has no importer from
    // double to float; the lenient read converts it.
    ExpectJsonError([] { JsonMapper::ToObject<P>(R"({"f":1.5})"); },
                    "Can't assign value '1.5' (type double) to type float");
    EXPECT_EQ(JsonMapper::ToObjectSafe<P>(R"({"f":1.5})")->f, 1.5f);
    // A value type cannot hold null: the strict read throws, the lenient one leaves the default.
    ExpectJsonError([] { JsonMapper::ToObject<P>(R"({"pos":null})"); },
                    "Can't assign null to an instance of type Vector3");
    EXPECT_EQ(JsonMapper::ToObjectSafe<P>(R"({"pos":null})")->pos, Vector3());
    ExpectJsonError([] { JsonMapper::ToObject<P>(R"({"s":[1]})"); }, "Type string can't act as an array");
    // The importer checks the range instead of cutting the value down: 300 is above 255, the
    // largest uint8.
    ExpectJsonError([] { JsonMapper::ToObject<P>(R"({"small":300})"); },
                    "Value 300 was either too large or too small for uint8");
    EXPECT_THROW(JsonMapper::ToObjectSafe<P>(R"({"s":[1]})"), Error);  // "Json array only support array and List<>"
    EXPECT_EQ(JsonMapper::ToObject<P>(R"({"tint":5})")->tint, Tint::Blue);

    // A custom importer takes a string for an int member.
    JsonMapper::RegisterImporter<int>(JsonType::String,
                                      [](const JsonData& v) { return std::stoi(v.get<std::string>()); });
    EXPECT_EQ(JsonMapper::ToObject<std::shared_ptr<MemberRules>>(R"({"a":"42"})")->a, 42);
    // Importers outlive the call that registered them and would affect later tests. The same text
    // failing on the next line shows that the removal worked.
    JsonMapper::UnregisterImporters();
    EXPECT_THROW(JsonMapper::ToObject<std::shared_ptr<MemberRules>>(R"({"a":"42"})"), JsonException);
}

TEST(JsonMapper, CustomExporterReplacesTheMemberWalk) {
    // The exporter may write any JSON value; here a plain string takes the place of the object.
    JsonMapper::RegisterExporter<Child>([](const Variant& v, JsonData& out) {
        out = "child:" + VariantTraits<std::shared_ptr<Child>>::From(v)->label;
    });
    auto c = std::make_shared<Child>();
    c->label = "x";
    EXPECT_EQ(JsonMapper::ToJson(JsonSys(c)), R"("child:x")");
    // An exporter may write parts of its object with the mapper itself.
    JsonMapper::RegisterExporter<Child>([](const Variant& v, JsonData& out) {
        // The inner call receives the label as a string, not the Child, so it does not come back
        // to this exporter. ToJson returns text, which is parsed again to give a value: x becomes
        // "x" in quotes, then a string node.
        out = JsonData::parse(JsonMapper::ToJson(Variant(VariantTraits<std::shared_ptr<Child>>::From(v)->label)));
    });
    EXPECT_EQ(JsonMapper::ToJson(JsonSys(c)), R"("x")");
    // Once removed, the member walk is used again, as the next line confirms.
    JsonMapper::UnregisterExporters();
    EXPECT_EQ(JsonMapper::ToJson(JsonSys(c)), R"({"label":"x"})");
}

TEST(JsonMapper, WriteAndReadDepthsAreLimited) {
    auto chain = [](int n) {
        auto head = std::make_shared<Link>();
        auto cur = head;
        // Assignment runs from right to left: the new link is attached to the current one, then
        // becomes the current one.
        for (int i = 1; i < n; ++i) cur = cur->next = std::make_shared<Link>();
        return head;
    };
    // n links: the last one's null `next` is at depth n.
    EXPECT_NO_THROW(JsonMapper::ToJson(JsonSys(chain(100))));
    // One more link puts the null at depth 101; with 102 links it is a link that sits there, so
    // the message names JsonLink instead.
    ExpectJsonError([&] { JsonMapper::ToJson(JsonSys(chain(101))); },
                    "Max allowed object depth reached while trying to export from type null");
    ExpectJsonError([&] { JsonMapper::ToJson(JsonSys(chain(102))); },
                    "Max allowed object depth reached while trying to export from type JsonLink");
    // Past the limit a leaf of any kind gets the same error, naming its kind.
    struct Leaf {
        Variant value;
        const char* name;
    };
    for (const Leaf& leaf : {Leaf{Variant(int64_t(7)), "integer"}, Leaf{Variant(std::string("s")), "string"},
                             Leaf{Variant(VariantList{}), "list"}, Leaf{Variant(true), "boolean"}}) {
        Variant v = leaf.value;
        // Each pass adds a list around the value, which leaves the leaf at depth 101. Even an
        // empty list fails there, so the limit also applies to values with nothing inside.
        for (int i = 0; i < 101; ++i) v = Variant(VariantList{v});
        SCOPED_TRACE(leaf.name);
        ExpectJsonError([&] { JsonMapper::ToJson(v); },
                        std::string("Max allowed object depth reached while trying to export from type ") +
                            VariantKindName(leaf.value.kind()));
    }
    // A cycle ends at the limit instead of overflowing the stack.
    auto loop = std::make_shared<Link>();
    loop->next = loop;
    EXPECT_THROW(JsonMapper::ToJson(JsonSys(loop)), JsonException);
    // Breaks the cycle, since a shared pointer that reaches itself would never free the object.
    loop->next = nullptr;

    auto nested = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
    EXPECT_NO_THROW(JsonMapper::ToObject(nested(101)));  // innermost at depth 100
    EXPECT_THROW(JsonMapper::ToObject(nested(102)), JsonException);
    // Far more levels than the limit must end in the exception, not in a recursion as deep as the
    // text.
    EXPECT_THROW(JsonMapper::ToObjectSafe(nested(100000)), JsonException);
    // Text that ends too early is reported with the same exception type.
    EXPECT_THROW(JsonMapper::ToObject("{\"a\":"), JsonException);
    // A tree built by code is mapped no deeper either.
    JsonData deep = JsonData::array();
    // The starting array and 150 wrappers make 151 levels. No text is parsed here, so the mapper
    // has to apply the limit itself.
    for (int i = 0; i < 150; ++i) deep = JsonData::array({deep});
    EXPECT_THROW(JsonMapper::ToObjectSafe(ShapeOf<Variant>(), deep), JsonException);
}

TEST(JsonMapper, DocumentTreeKeepsOrderAndTokenKinds) {
    JsonData d = JsonMapper::ToObject(R"({"z":1,"a":3000000000,"m":1.0,"s":"t","b":true})");
    std::vector<std::string> keys;
    for (auto& [k, v] : d.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m", "s", "b"}));
    // The token kind follows the written number: 1 fits an int, 3000000000 is above 2147483647 and
    // becomes a long, and 1.0 is a double because of its fraction.
    EXPECT_EQ(JsonMapper::TokenType(d["z"]), JsonType::Int);
    EXPECT_EQ(JsonMapper::TokenType(d["a"]), JsonType::Long);
    EXPECT_EQ(JsonMapper::TokenType(d["m"]), JsonType::Double);
    auto e = std::make_shared<Everything>();
    // ToJsonData returns the tree directly, without a detour through text.
    JsonData tree = JsonMapper::ToJsonData(JsonSys(e));
    EXPECT_TRUE(tree.is_object());
    EXPECT_EQ(tree["pos"]["y"], 0.0);
}

// Dictionaries (VariantMap) write as JSON objects in their order and read back in document order,
// in both reading paths; a member the dictionary lacks is no error, nested objects become maps.
TEST(JsonMapper, DictionariesMapBothWays) {
    auto c = std::make_shared<Catalog>();
    c->prices = std::make_shared<VariantMap>();
    // The entries hold an integer, a fraction and a list, and the keys are out of alphabetical
    // order, so a sorting writer would be noticed.
    c->prices->Set("sword", Variant(12));
    c->prices->Set("axe", Variant(2.5));
    c->prices->Set("tags", Variant(VariantList{Variant("a"), Variant(true)}));
    c->count = 2;
    const std::string text = JsonMapper::ToJson(JsonSys(c));
    EXPECT_EQ(text, R"({"prices":{"sword":12,"axe":2.5,"tags":["a",true]},"count":2})");

    // Both reads must keep the null entry as a nil value instead of dropping it, which is why
    // three entries are expected below.
    const std::string in = R"({"prices":{"zeta":1,"alpha":{"nested":"x"},"none":null},"count":3})";
    for (bool safe : {false, true}) {
        auto r = safe ? JsonMapper::ToObjectSafe<std::shared_ptr<Catalog>>(in)
                      : JsonMapper::ToObject<std::shared_ptr<Catalog>>(in);
        // Stops before the entries are touched, as a failed read would leave a null pointer here.
        ASSERT_TRUE(r && r->prices) << safe;
        EXPECT_EQ(r->count, 3);
        const auto& e = r->prices->entries();
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].first, "zeta");  // document order, not sorted
        EXPECT_EQ(e[0].second.AsInt(), 1);
        auto nested = VariantTraits<std::shared_ptr<VariantMap>>::From(e[1].second);
        ASSERT_TRUE(nested) << safe;
        EXPECT_EQ(nested->Find("nested")->AsString(), "x");
        EXPECT_TRUE(e[2].second.IsNil());
    }
    // Round trip of a dictionary standing alone.
    auto alone = JsonMapper::ToObject<std::shared_ptr<VariantMap>>(JsonMapper::ToJson(JsonSys(c->prices)));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->Count(), 3);
    EXPECT_EQ(alone->Find("axe")->AsNumber(), 2.5);
}
