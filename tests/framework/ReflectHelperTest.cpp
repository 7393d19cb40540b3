/*
 * Checks reflection driven by text: types found and made by name, members read and written through
 * paths, attributes looked up, and objects filled from keyed maps. The small types at the top
 * supply the members, and their Bind functions give the names the tests then spell out, so a name
 * changed in Bind must change in the tests too. Engine objects and plain types behave differently
 * when created, which one of the tests relies on. Where a log line is expected, console capture
 * starts before the call and stops before the lines are counted.
 */
#include <gtest/gtest.h>

#include "engine/core/TypeRegistry.h"
#include "framework/reflection/ReflectHelper.h"
#include "framework/mapping/VariantMap.h"
#include "engine/runtime/Console.h"
#include "support/TestTypes.h"

using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

// No entry is 0, so a default of "Low" must come from the entries and cannot be a zeroed value
// read back.
enum class Rank { Low = 1, High = 2 };

class Stats : public Object {
    VANTOR_OBJECT(Stats, Object)
public:
    int hp = 5;
    // Index 2 is the last valid one. The path tests read index 1, write index 0, and use 3 and 5
    // as indices out of range.
    std::vector<int> items{1, 2, 3};
};

class Unit : public Object {
    VANTOR_OBJECT(Unit, Object)
public:
    int level_ = 1;
    std::string title;
    // Null unless a test sets it; the path test points it at a local Stats, so a write through
    // "stats.hp" lands in that local.
    Stats* stats = nullptr;
    int secret = 0;
};

class Hero : public Unit {
    VANTOR_OBJECT(Hero, Unit)
};

struct Tag : Attribute {
    explicit Tag(std::string t) : text(std::move(t)) {}
    std::string text;
};

// A plain class (no engine object).
struct Bag {
    VANTOR_SYSTEM_TYPE(Bag)
    std::vector<Stats*> stats;
    Vector3 origin;
};

struct MapItem {
    VANTOR_SYSTEM_TYPE(MapItem)
    int hp = 0;
    std::string name;
};

// Gives CreateByMap four kinds of target: a list of objects, a list of plain numbers, a single
// object, and a map that is kept as a map. best and extra start null, so the checks on them also
// show that the fill put an object there.
struct MapHolder {
    VANTOR_SYSTEM_TYPE(MapHolder)
    std::vector<std::shared_ptr<MapItem>> items;
    std::vector<int> counts;
    std::shared_ptr<MapItem> best;
    std::shared_ptr<VariantMap> extra;
};

// Boxes the entries as a shared map inside a Variant, so calls nest: an inner Map(...) can be the
// value of an outer entry.
Variant Map(std::initializer_list<VariantMap::Entry> entries) {
    auto m = std::make_shared<VariantMap>();
    for (const auto& [k, v] : entries) m->Set(k, v);
    return VariantTraits<std::shared_ptr<VariantMap>>::To(m);
}

}  // namespace

VANTOR_DEFINE_SYSTEM_TYPE(MapItem, "ReflectMapItem", void)
void MapItem::Bind(ClassBuilder<MapItem>& b) { b.Field("hp", &MapItem::hp).Field("name", &MapItem::name); }
VANTOR_DEFINE_SYSTEM_TYPE(MapHolder, "ReflectMapHolder", void)
void MapHolder::Bind(ClassBuilder<MapHolder>& b) {
    b.Field("items", &MapHolder::items)
        .Field("counts", &MapHolder::counts)
        .Field("best", &MapHolder::best)
        .Field("extra", &MapHolder::extra);
}

VANTOR_ENUM_TYPE(Rank, "Rank", {{"Low", Rank::Low}, {"High", Rank::High}})
VANTOR_DEFINE_TYPE(Stats, "Stats")
void Stats::Bind(ClassBuilder<Stats>& b) { b.Field("hp", &Stats::hp).Field("items", &Stats::items); }
VANTOR_DEFINE_TYPE(Unit, "Unit")
void Unit::Bind(ClassBuilder<Unit>& b) {
    b.Field("level_", &Unit::level_)
        .Field("title", &Unit::title)
        .Field("stats", &Unit::stats)
        .Field("secret", &Unit::secret, PropNone);
    // Passing a member name ties the tag to title alone. Unit as a class stays without one, which
    // the attribute test checks by expecting null.
    b.AddAttribute("title", std::make_shared<Tag>("own"));
}
VANTOR_DEFINE_TYPE(Hero, "Hero")
void Hero::Bind(ClassBuilder<Hero>& b) { b.AddAttribute(std::make_shared<Tag>("hero")); }
VANTOR_DEFINE_SYSTEM_TYPE(Bag, "ReflectBag", void)
void Bag::Bind(ClassBuilder<Bag>& b) { b.Field("stats", &Bag::stats).Field("origin", &Bag::origin); }

VANTOR_TEST_TYPES(Rank, Stats, Unit, Hero, Bag, MapItem, MapHolder);

TEST(ReflectHelper, TypesSubtypesAndDefaults) {
    EXPECT_EQ(ReflectHelper::GetType(""), nullptr);
    EXPECT_EQ(ReflectHelper::GetType("NoSuchType"), nullptr);
    EXPECT_EQ(ReflectHelper::GetType("Unit"), &Unit::StaticType());
    auto made = ReflectHelper::Instance("Hero");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->IsA<Hero>());

    auto subs = ReflectHelper::GetAllSubTypes(Unit::StaticType());
    // Unit itself is left out unless the second argument is true, which raises the count from 1 to
    // 2. Both checks are exact, so registering another type derived from Unit would break them.
    EXPECT_EQ(subs, std::vector<const TypeInfo*>{&Hero::StaticType()});
    EXPECT_EQ(ReflectHelper::GetAllSubTypes(Unit::StaticType(), true).size(), 2u);
    EXPECT_TRUE(ReflectHelper::IsAssignableTo<Unit>(&Hero::StaticType()));
    EXPECT_FALSE(ReflectHelper::IsAssignableTo<Hero>(&Unit::StaticType()));

    EXPECT_EQ(ReflectHelper::GetDefaultEnum(EnumTraits<Rank>::Type()).ToString(), "Low");
    EXPECT_TRUE(ReflectHelper::GetDefaultEnum(&Unit::StaticType()).IsNil());
    EXPECT_EQ(ReflectHelper::GetDefaultValue(VariantKind::String).AsString(), "");

    std::vector<const PropertyInfo*> fields;
    ReflectHelper::GetSerializedFields(&Hero::StaticType(), fields);
    std::vector<std::string> names;
    for (auto* f : fields) names.push_back(f->name);
    EXPECT_EQ(names, (std::vector<std::string>{"level_", "title", "stats"}));  // "secret" is not serialized
}

TEST(ReflectHelper, PathsAndMaps) {
    std::vector<ReflectHelper::PathSegment> segs;
    // An index counts as a segment of its own: a, b, [3] and c make 4, which puts the index at
    // position 2.
    ASSERT_TRUE(ReflectHelper::ParsePath("a.b[3].c", false, segs));
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[1].Name, "b");
    EXPECT_TRUE(segs[2].IsArray);
    EXPECT_EQ(segs[2].Index, 3);
    EXPECT_FALSE(ReflectHelper::ParsePath("a[x]", false, segs));
    EXPECT_FALSE(ReflectHelper::ParsePath("a..b", false, segs));
    // With the flag set, ".Array.data[2]" folds into a single index, so a, list and [2] make 3.
    // The vector is reused, so the exact count also shows that old segments are not kept.
    ASSERT_TRUE(ReflectHelper::ParsePath("a.list.Array.data[2]", true, segs));
    EXPECT_EQ(segs.size(), 3u);

    Stats stats;
    Unit u;
    u.stats = &stats;
    // The Variant refers to u rather than to a copy, so the writes below change u and stats
    // although obj is const.
    const Variant obj(&u);
    EXPECT_EQ(ReflectHelper::GetValueByPath(obj, "stats.items[1]").AsInt(), 2);
    EXPECT_TRUE(ReflectHelper::GetValueByPath(obj, "stats.items[5]").IsNil());
    EXPECT_TRUE(ReflectHelper::GetValueByPath(obj, "nope").IsNil());
    EXPECT_TRUE(ReflectHelper::SetValueByPath(obj, "stats.items.Array.data[0]", Variant(9), true));
    EXPECT_EQ(stats.items, (std::vector<int>{9, 2, 3}));
    EXPECT_TRUE(ReflectHelper::SetValueByPath(obj, "stats.hp", Variant(77)));
    EXPECT_EQ(stats.hp, 77);
    // Writing at the index equal to the size is refused; the list does not grow.
    EXPECT_FALSE(ReflectHelper::SetValueByPath(obj, "stats.items[3]", Variant(1)));

    EXPECT_TRUE(ReflectHelper::CreateByMap(
        obj, {{"level", Variant(12)}, {"title", Variant("knight")}, {"level_", Variant(99)}}));
    EXPECT_EQ(u.level_, 12);  // "level" names level_; "level_" names nothing
    EXPECT_EQ(u.title, "knight");
    EXPECT_FALSE(ReflectHelper::CreateByMap(Variant(), std::map<std::string, Variant>{}));

    // Declared shapes along a path; list elements through the element shape.
    const ValueShape* items = ReflectHelper::GetTypeByPath(Unit::StaticType(), "stats.items");
    ASSERT_TRUE(items);
    EXPECT_TRUE(ReflectHelper::IsArrayOrList(items));
    // Works on declared types alone, with no live object: stats leads to Stats, items to the list,
    // and [0] to the shape of its int element.
    const ValueShape* element = ReflectHelper::GetTypeByPath(Unit::StaticType(), "stats.items[0]");
    ASSERT_TRUE(element);
    EXPECT_EQ(element->scalar, ScalarType::Int32);
    EXPECT_TRUE(ReflectHelper::IsNumeric(element));
    EXPECT_EQ(ReflectHelper::GetTypeByPath(Unit::StaticType(), "stats.nope"), nullptr);
    EXPECT_EQ(ReflectHelper::GetTypeByPath(Unit::StaticType(), "title[0]"), nullptr);

    auto created = ReflectHelper::CreateObject(Hero::StaticType());
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->IsA<Hero>());
}

TEST(ReflectHelper, ShapesAttributesFieldPathsAndCreation) {
    const TypeInfo& bag = Bag::StaticType();
    const ValueShape* list = bag.FindProperty("stats")->shape;
    EXPECT_TRUE(ReflectHelper::IsList(list));
    EXPECT_FALSE(ReflectHelper::IsStruct(list));
    EXPECT_TRUE(ReflectHelper::IsStruct(bag.FindProperty("origin")->shape));  // a math value
    EXPECT_FALSE(ReflectHelper::IsStruct(Unit::StaticType().FindProperty("level_")->shape));
    EXPECT_FALSE(ReflectHelper::IsStruct(Unit::StaticType().FindProperty("title")->shape));
    EXPECT_FALSE(ReflectHelper::IsStruct(&ShapeOf<Rank>()));
    EXPECT_FALSE(ReflectHelper::IsStruct(nullptr));

    // Attributes on the class (inherited through bases only when asked) and on members.
    EXPECT_EQ(ReflectHelper::GetAttribute<Tag>(&Hero::StaticType(), false)->text, "hero");
    EXPECT_EQ((ReflectHelper::GetAttribute<Hero, Tag>(true))->text, "hero");
    EXPECT_EQ(ReflectHelper::GetAttribute<Tag>(&Unit::StaticType(), true), nullptr);
    // The cast picks the overload: one takes a type, the other a member, and a bare nullptr would
    // fit both.
    EXPECT_EQ(ReflectHelper::GetAttribute<Tag>(static_cast<const TypeInfo*>(nullptr), true), nullptr);
    const PropertyInfo* title = Hero::StaticType().FindProperty("title");  // declared by Unit
    EXPECT_EQ(ReflectHelper::GetAttribute<Tag>(title, false)->text, "own");
    EXPECT_EQ(ReflectHelper::GetAttribute<Tag>(static_cast<const PropertyInfo*>(nullptr), true), nullptr);

    // Field paths in the engine's serialized form.
    const PropertyInfo* hp = ReflectHelper::GetFieldInfoByPath(bag, "stats.Array.data[2].hp");
    // Index 2 is accepted without a list to hold it, since only types are walked: the list's
    // element type is Stats, and hp is found there.
    ASSERT_NE(hp, nullptr);
    EXPECT_EQ(hp, Stats::StaticType().FindProperty("hp"));
    EXPECT_EQ(ReflectHelper::GetFieldInfoByPath(bag, "stats"), bag.FindProperty("stats"));
    EXPECT_EQ(ReflectHelper::GetFieldInfoByPath(bag, "stats.Array"), nullptr);  // no ']' after a list
    EXPECT_EQ(ReflectHelper::GetFieldInfoByPath(bag, "nope"), nullptr);
    EXPECT_EQ(ReflectHelper::GetFieldInfoByPath(bag, ""), nullptr);
    // PropNone keeps secret out of the serialized fields, yet a lookup by path still finds it.
    EXPECT_EQ(ReflectHelper::GetFieldInfoByPath(Unit::StaticType(), "secret"),
              Unit::StaticType().FindProperty("secret"));

    // Create<T>: plain classes are made; engine objects are refused through the log.
    EXPECT_NE(ReflectHelper::Create<Bag>(), nullptr);
    Console::StartCapture();
    EXPECT_EQ(ReflectHelper::Create<Stats>(), nullptr);
    auto lines = Console::StopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("does not support creating an instance"), std::string::npos);
}

// Nested maps fill nested objects, lists from the keys "0", "1", ... and map members.
TEST(ReflectHelper, CreateByMapFillsNestedObjectsListsAndMaps) {
    auto holder = std::make_shared<MapHolder>();
    Variant obj = VariantTraits<std::shared_ptr<MapHolder>>::To(holder);
    VariantMap datas;
    // Two entries, so the indices 0 and 1: "1" is missing, "2" is beyond the count.
    datas.Set("items",
              Map({{"0", Map({{"hp", Variant(3)}, {"name", Variant("a")}})}, {"2", Map({{"hp", Variant(5)}})}}));
    // The keys are listed out of order; they decide the positions, giving {4, 6}.
    datas.Set("counts", Map({{"1", Variant(6)}, {"0", Variant(4)}}));
    datas.Set("best", Map({{"hp", Variant(9)}, {"nope", Variant(1)}}));
    datas.Set("extra", Map({{"k", Variant("v")}}));
    Console::StartCapture();
    EXPECT_TRUE(ReflectHelper::CreateByMap(obj, datas));
    auto logs = Console::StopCapture();
    // One line in all: the missing "1" is logged, while the surplus "2" and the unknown "nope" are
    // passed over silently. The call still returns true.
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].message.find("Failed to fill List, because the data can not find the 1 index"),
              std::string::npos);
    ASSERT_EQ(holder->items.size(), 1u);
    EXPECT_EQ(holder->items[0]->hp, 3);
    EXPECT_EQ(holder->items[0]->name, "a");
    EXPECT_EQ(holder->counts, (std::vector<int>{4, 6}));
    ASSERT_TRUE(holder->best);
    EXPECT_EQ(holder->best->hp, 9);
    ASSERT_TRUE(holder->extra);
    EXPECT_EQ(holder->extra->Find("k")->AsString(), "v");

    // A nested value that is not a map: reported, and the member gets a new unfilled object.
    VariantMap bad;
    bad.Set("best", Variant(7));
    Console::StartCapture();
    EXPECT_TRUE(ReflectHelper::CreateByMap(obj, bad));
    logs = Console::StopCapture();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].message.find("Field value type does not match Map<string, object>."), std::string::npos);
    ASSERT_TRUE(holder->best);
    // hp was 9 after the first fill, so 0 shows a new object and not the old one left in place.
    EXPECT_EQ(holder->best->hp, 0);
    EXPECT_FALSE(ReflectHelper::CreateByMap(Variant(), datas));
}
