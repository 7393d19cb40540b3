/*
 * Exercises UFullDataSet, a keyed store whose entries carry a kind code and an index into per-kind
 * value lists. Typed setters and getters, the Variant-based SetData and GetData, and direct edits
 * through DataSetTestAccess are played against each other, so that what one path writes is checked
 * through another. The later tests take the same set through a hand-written prefab, an object
 * mapper filling a registered class, and instantiation of an owning object. Two kinds of failure
 * are told apart throughout: a result whose Result() is false, and a thrown exception.
 */
#include <gtest/gtest.h>

#include "support/TestTypes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/assets/SceneFile.h"
#include "engine/scene/Instantiate.h"
#include "framework/mapping/ObjectMapper.h"
#include "variables/DataSetTestSupport.h"

using namespace vantor;
using namespace vantor::engine;
using namespace vantor::variables;
using namespace vantor::datasettest;
namespace fs = std::filesystem;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class UFullDataSetTest : public DataSetFixture {};

// Builds the Variant form of an int list, for feeding SetData elements that are plain numbers.
VariantList Ints(std::initializer_list<int> v) {
    VariantList l;
    for (int i : v) l.push_back(Variant(i));
    return l;
}

TEST_F(UFullDataSetTest, TypedListsAreCopiedInAndHandedOutAsStored) {
    UFullDataSet s;
    std::vector<int32_t> mine{1, 2, 3};
    s.SetInts("n", mine);
    // The set took its copy at the SetInts call, so the 4 appended here must not show up in the
    // read below, which still expects 1, 2, 3.
    mine.push_back(4);
    auto r = s.GetInts("n");
    ASSERT_TRUE(r.Result());
    EXPECT_EQ(*r.Value(), (std::vector<int32_t>{1, 2, 3}));
    // The returned value points at the stored list itself, so a push through it changes what the
    // next GetInts returns.
    r.Value()->push_back(9);
    EXPECT_EQ(s.GetInts("n").Value()->back(), 9);
    // A write replaces the wrapper's contents in place: the list handed out earlier shows it.
    s.SetInts("n", std::vector<int32_t>{5});
    EXPECT_EQ(*r.Value(), (std::vector<int32_t>{5}));
    // The key records the kind of its value; reads use this code to find the matching list.
    EXPECT_EQ(DataSetTestAccess::Keys(s)[0].Type(), UFullDataSet::IntsValFlag);

    // A null list still creates the key and is stored as an empty list, so the read succeeds
    // instead of reporting the key as absent.
    s.SetInts("empty", nullptr);
    ASSERT_TRUE(s.GetInts("empty").Result());
    EXPECT_TRUE(s.GetInts("empty").Value()->empty());

    // Once a key holds a single int, writing a list to it is logged and dropped: the key keeps its
    // kind and its value 1. The log is cleared first so that the comparison sees just this one
    // line.
    s.SetInt("single", 1);
    log->lines.clear();
    s.SetInts("single", mine);
    EXPECT_EQ(log->lines, (std::vector<std::string>{"E:key:single corresponding to the type mismatch"}));
    EXPECT_EQ(s.GetInt("single").Value(), 1);
    // Asking for an existing key as the wrong kind throws, while an absent key gives a failed
    // result. Callers have to handle the two separately.
    EXPECT_THROW(s.GetInts("single"), InvalidCastError);
    EXPECT_THROW(s.GetFloats("n"), InvalidCastError);
    EXPECT_FALSE(s.GetInts("absent").Result());
}

TEST_F(UFullDataSetTest, UntypedListReadsCopyAndConvertByElementType) {
    UFullDataSet s;
    s.SetInts("n", std::vector<int32_t>{1, 2, 3});
    auto asInts = s.GetData("n", DataType::Of<std::vector<int32_t>>());
    ASSERT_TRUE(asInts.Result());
    EXPECT_EQ(VariantTraits<std::vector<int32_t>>::From(asInts.Value()), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_FALSE(s.GetData("n", DataType::Of<std::vector<float>>()).Result());  // no int -> float conversion
    // A list is not narrowed to a single element either; the request fails without throwing.
    EXPECT_FALSE(s.GetData("n", DataType::Of<int32_t>()).Result());
    // The copy is new: changing it leaves the set alone.
    auto copy = s.GetData("n").Value();
    EXPECT_EQ(copy.AsList().size(), 3u);
    EXPECT_EQ(s.GetInts("n").Value()->size(), 3u);

    // A nil Variant written under a declared list type ends up as an empty list, like the null
    // pointer in the typed setter.
    s.SetData(DataType::Of<std::vector<int32_t>>(), "nil", Variant());
    ASSERT_TRUE(s.GetInts("nil").Result());
    EXPECT_TRUE(s.GetInts("nil").Value()->empty());
    s.SetData(DataType::Of<std::vector<Color>>(), "colors", Variant(VariantList{Variant(Color::white())}));
    EXPECT_EQ(*s.GetColors("colors").Value(), std::vector<Color>{Color::white()});
    // The element "x" cannot become an int, and the 3 further down is no list at all. Both writes
    // throw, and the failed read of "bad" afterwards shows that neither left a usable entry
    // behind.
    EXPECT_THROW(s.SetData(DataType::Of<std::vector<int32_t>>(), "bad", Variant(VariantList{Variant("x")})),
                 InvalidCastError);
    EXPECT_THROW(s.SetData(DataType::Of<std::vector<int32_t>>(), "bad", Variant(3)), InvalidCastError);
    EXPECT_FALSE(s.GetData("bad").Result());
    // By the value's own type.
    s.SetData("floats", Variant(VariantList{Variant(1.5f), Variant(2.5f)}));
    EXPECT_EQ(*s.GetFloats("floats").Value(), (std::vector<float>{1.5f, 2.5f}));
}

TEST_F(UFullDataSetTest, ObjectListsTypeTheirElements) {
    GameObject* g = Node("n");
    auto* a = g->AddComponent<PartA>();
    auto* d = g->AddComponent<PartADerived>();
    auto* b = g->AddComponent<PartB>();

    UFullDataSet::ObjectList l;
    // The list takes PartA as its type, the type of the first non-null element. The derived
    // component fits that type and is kept; the PartB does not and becomes null in its place, so
    // the size stays 4 and positions do not shift.
    l.SetValue(Variant(VariantList{Variant(), Variant(a), Variant(d), Variant(b)}));
    EXPECT_EQ(l.typeString, PartA::StaticType().name);
    ASSERT_EQ(l.objectVals.size(), 4u);
    EXPECT_EQ(l.objectVals[0].get(), nullptr);
    EXPECT_EQ(l.objectVals[1].get(), a);
    EXPECT_EQ(l.objectVals[2].get(), d);
    EXPECT_EQ(l.objectVals[3].get(), nullptr);
    // An empty list offers no element to take a type from, so the type name falls back to Object.
    l.SetValue(Variant(VariantList{}));
    EXPECT_EQ(l.typeString, Object::StaticType().name);

    UFullDataSet s;
    s.SetObjects<PartA>("objs", std::vector<PartA*>{a, nullptr});
    // Here the element type is declared rather than inferred. The PartB does not match it and is
    // stored as null, giving a, null, null.
    s.SetData(DataType::Of<std::vector<PartA*>>(), "mixed", Variant(VariantList{Variant(a), Variant(), Variant(b)}));
    auto mixed = s.GetObjects<PartA>("mixed");
    ASSERT_TRUE(mixed.Result());
    EXPECT_EQ(mixed.Value(), (std::vector<PartA*>{a, nullptr, nullptr}));
    // Asked as a derived type: elements that are not one read as null.
    auto derived = s.GetData("objs", DataType::Of<std::vector<PartADerived*>>());
    ASSERT_TRUE(derived.Result());
    // The stored element is a plain PartA, not a PartADerived, so it reads as nil although the
    // request as a whole succeeds. PartB is unrelated to the stored PartA type, and there the
    // whole request fails.
    EXPECT_TRUE(derived.Value().AsList()[0].IsNil());
    EXPECT_FALSE(s.GetData("objs", DataType::Of<std::vector<PartB*>>()).Result());
    EXPECT_THROW(s.SetData(DataType::Of<std::vector<PartA*>>(), "x", Variant(3)), InvalidCastError);
}

TEST_F(UFullDataSetTest, EnumListsAndTheirTypes) {
    UFullDataSet s;
    // An empty enum list does not remember Tint: its type name becomes that of None, and the
    // untyped read still answers with an empty list.
    s.SetEnums<Tint>("none", {});
    ASSERT_EQ(DataSetTestAccess::EnumLists(s).size(), 1u);
    EXPECT_EQ(DataSetTestAccess::EnumLists(s)[0]->typeString, EnumTraits<None>::Type()->name);
    ASSERT_TRUE(s.GetEnums("none").Result());
    EXPECT_TRUE(s.GetEnums("none").Value().empty());

    s.SetEnums("tints", std::vector<Tint>{Tint::Blue, Tint::Red});
    auto r = s.GetEnums<Tint>("tints");
    ASSERT_TRUE(r.Result());
    // Elements come back as type and number pairs in the order written: Blue is 2 and Red is 0.
    EXPECT_EQ(r.Value(), (VariantList{Variant(EnumValue{EnumTraits<Tint>::Type(), 2}),
                                      Variant(EnumValue{EnumTraits<Tint>::Type(), 0})}));
    EXPECT_TRUE(s.GetData("tints", DataType::Of<std::vector<Tint>>()).Result());

    // Not a registered enumeration: refused.
    EXPECT_THROW(s.SetEnums("ints", std::vector<int>{1}), ArgumentError);
    EXPECT_THROW(s.SetEnums("raw", std::vector<EnumValue>{}), ArgumentError);
    // A refused write must not leave a key behind.
    EXPECT_FALSE(s.GetData("ints").Result());
    // Through SetData an element that is no enumeration value is an invalid cast.
    EXPECT_THROW(s.SetData(DataType::Of<std::vector<Tint>>(), "bad", Variant(Ints({1}))), InvalidCastError);

    UFullDataSet::EnumList l;
    // The plain 1 is no enumeration value, so it is stored as 0 and has no say in the type. Green
    // then supplies both the type name and its number 1, which gives 0, 1.
    l.SetValue(Variant(VariantList{Variant(1), VariantTraits<Tint>::To(Tint::Green)}));
    EXPECT_EQ(l.typeString, EnumTraits<Tint>::Type()->name);
    EXPECT_EQ(l.enumVals, (std::vector<int32_t>{0, 1}));
}

TEST_F(UFullDataSetTest, ListsWhoseTypeNoLongerResolvesFailUntypedReadsAndLog) {
    UFullDataSet s;
    s.SetEnums("e", std::vector<Tint>{Tint::Blue});
    s.SetObjects<PartA>("o", std::vector<PartA*>{nullptr});
    // The stored type names are overwritten directly to get lists whose type can no longer be
    // looked up, a state the setters used above do not produce.
    DataSetTestAccess::EnumLists(s)[0]->typeString = "Gone";
    DataSetTestAccess::ObjectLists(s)[0]->typeString = "Gone";
    log->lines.clear();
    EXPECT_FALSE(s.GetData("e").Result());
    EXPECT_FALSE(s.GetData("o").Result());
    EXPECT_FALSE(s.GetData("o", DataType::Of<std::vector<PartA*>>()).Result());
    // One line per failed read, including the third, where the caller names PartA itself: the
    // stored name must resolve even then.
    EXPECT_EQ(log->lines.size(), 3u);
    EXPECT_EQ(log->lines[0], "E:enumeration type Gone of a list is not known");
    // The typed read still answers, with null elements.
    EXPECT_EQ(s.GetEnums("e").Value(), VariantList{Variant()});
}

TEST_F(UFullDataSetTest, CodesWithoutAListFailAndAPlainClassListIsAGenericCopy) {
    UFullDataSet s;
    s.SetInts("n", std::vector<int32_t>{1});
    // The kind code is forced to values that match no list. Both the untyped and the typed read
    // must report failure here rather than throw or touch the int list.
    for (int code : {100, 116, 200, 255}) {
        DataSetTestAccess::Keys(s)[0].set_Type(code);
        EXPECT_FALSE(s.GetData("n").Result()) << code;
        EXPECT_FALSE(s.GetInts("n").Result()) << code;
    }
    // With the right kind restored but index 3 on a single stored list, the typed read throws
    // instead of returning a failed result.
    DataSetTestAccess::Keys(s)[0].set_Type(UFullDataSet::IntsValFlag);
    DataSetTestAccess::Keys(s)[0].set_Index(3);
    EXPECT_THROW(s.GetInts("n"), IndexOutOfRangeError);

    auto st = std::make_shared<Stats>();
    st->hp = 3;
    s.SetData(DataType::Of<std::vector<std::shared_ptr<Stats>>>(), "stats",
              Variant(VariantList{VariantTraits<std::shared_ptr<Stats>>::To(st)}));
    // There is no dedicated list kind for this element type, so the whole list is kept as one
    // generic object value.
    EXPECT_EQ(DataSetTestAccess::Keys(s).back().Type(), UDataSet::ObjectValFlag);
    auto r = s.GetData("stats", DataType::Of<std::vector<std::shared_ptr<Stats>>>());
    ASSERT_TRUE(r.Result());
    auto back = VariantTraits<std::vector<std::shared_ptr<Stats>>>::From(r.Value());
    ASSERT_EQ(back.size(), 1u);
    // A different pointer with the same hp shows that the elements were copied, not just the list
    // around them.
    EXPECT_NE(back[0], st);
    EXPECT_EQ(back[0]->hp, 3);
}

// A prefab authored by hand, read through the scene-file reader.
TEST_F(UFullDataSetTest, ASetAuthoredInAPrefabLoadsAndReadsBack) {
    // The process id in the name keeps test processes running at the same time from overwriting
    // each other's file.
    fs::path file = fs::temp_directory_path() / ("vantor-dataset-" + std::to_string(::getpid()) + ".prefab.json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ReadPrefab opens it. In the set, "data" is the kind code. The keys give no index and
    // each value list has a single entry, so "steps" with code 101 leads to the first intsVals
    // entry, 1, 2, 3. A "ref" of 2 names the PartA component declared with id 2.
    std::ofstream(file) << R"({"format": "vantor-prefab", "version": 1, "objects": [
  {"id": 1, "name": "Widget", "components": [
    {"id": 2, "type": "DataSetTest.PartA"},
    {"type": "DataSetTest.DataSetHolder", "fields": {"dataSet": {
      "keysList": [{"key": "count", "data": 1}, {"key": "label", "data": 4}, {"key": "tint", "data": 10},
                   {"key": "part", "data": 14}, {"key": "kind", "data": 15}, {"key": "fade", "data": 11},
                   {"key": "mask", "data": 13}, {"key": "steps", "data": 101}, {"key": "colors", "data": 110},
                   {"key": "parts", "data": 114}, {"key": "pos", "data": 6}],
      "intVals": [3], "stringVals": ["Start"], "colorVals": [[1, 0, 0]], "layerMaskVals": [260],
      "vector3Vals": [[1, 2, 3]],
      "objectVals": [{"typeString": "DataSetTest.PartA", "value": {"ref": 2}}],
      "enumVals": [{"typeString": "DataSetTest.Tint", "value": 2}],
      "curveVals": [{"keys": [[0, 0, 0, 2], [1, 2, 2, 0]]}],
      "intsVals": [{"value": [1, 2, 3]}],
      "colorsVals": [{"value": [[0, 1, 0, 1], [0, 0, 1]]}],
      "objectsVals": [{"typeString": "DataSetTest.PartA", "objectVals": [{"ref": 2}, null]}]
    }}}]}]})";
    GameObject* root = SceneFile::ReadPrefab(file.string());
    nodes.push_back(root);
    fs::remove(file);
    auto* holder = root->GetComponent<DataSetHolder>();
    ASSERT_TRUE(holder && holder->dataSet);
    const UFullDataSet& s = *holder->dataSet;
    EXPECT_EQ(s.GetInt("count").Value(), 3);
    EXPECT_EQ(s.GetString("label").Value(), "Start");
    // The file gives three components; the missing alpha is read as 1. The second entry of
    // "colors" relies on the same rule.
    EXPECT_EQ(s.GetColor("tint").Value(), Color(1, 0, 0, 1));
    EXPECT_EQ(s.GetVector3("pos").Value(), Vector3(1, 2, 3));
    // The reference has to resolve to the component of this loaded instance.
    EXPECT_EQ(s.GetObject("part").Value(), root->GetComponent<PartA>());
    EXPECT_EQ(s.GetEnum("kind").Value(), VariantTraits<Tint>::To(Tint::Blue));
    EXPECT_FLOAT_EQ(s.GetCurve("fade").Value()->Evaluate(1), 2);
    EXPECT_EQ(s.GetLayerMask("mask").Value().value, 260);
    EXPECT_EQ(*s.GetInts("steps").Value(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(*s.GetColors("colors").Value(), (std::vector<Color>{Color(0, 1, 0, 1), Color(0, 0, 1, 1)}));
    EXPECT_EQ(s.GetObjects<PartA>("parts").Value(), (std::vector<PartA*>{root->GetComponent<PartA>(), nullptr}));

    // Written again and read back: the same values.
    std::string text = SceneFile::Write(std::span<GameObject* const>(&root, 1), "Widget", SceneFile::kPrefabFormat);
    SceneContent again = SceneFile::Parse(text, "again.prefab.json");
    ASSERT_EQ(again.roots.size(), 1u);
    const UFullDataSet& s2 = *again.roots[0]->GetComponent<DataSetHolder>()->dataSet;
    EXPECT_EQ(s2.GetInt("count").Value(), 3);
    EXPECT_EQ(*s2.GetColors("colors").Value(), *s.GetColors("colors").Value());
    // Compared with the PartA of the newly parsed root, not the first one, because references must
    // stay inside their own hierarchy.
    EXPECT_EQ(s2.GetObject("part").Value(), again.roots[0]->GetComponent<PartA>());
}

// A registered class with members of every shape the mapper fills.
class Tuning {
    VANTOR_SYSTEM_TYPE(Tuning)
public:
    virtual ~Tuning() = default;
    int32_t level = 0;
    float speed = 0;
    std::string title;
    Color tint;
    std::vector<int32_t> steps;
    std::vector<std::string> names;
    Object* target = nullptr;
};
VANTOR_DEFINE_SYSTEM_TYPE(Tuning, "DataSetTest.Tuning", void)
void Tuning::Bind(ClassBuilder<Tuning>& b) {
    // These names double as the data set keys: the mapping test looks each value up under the
    // property's name, so renaming one here means renaming the key there.
    b.Field("level", &Tuning::level)
        .Field("speed", &Tuning::speed)
        .Field("title", &Tuning::title)
        .Field("tint", &Tuning::tint)
        .Field("steps", &Tuning::steps)
        .Field("names", &Tuning::names)
        .Field("target", &Tuning::target);
}
VANTOR_TEST_TYPES(Tuning);

TEST_F(UFullDataSetTest, AnObjectMapperMapsMembersFromItsFullDataSet) {
    // The factory is a static shared by all mappers. It is swapped just long enough for one mapper
    // to be constructed, then put back so that other tests are unaffected; this mapper already
    // holds its full set by then.
    auto saved = CoreFoundation::ObjectMapper::DataSetFactory;
    UFullDataSet::InstallMapperDataSet();
    CoreFoundation::ObjectMapper mapper;
    CoreFoundation::ObjectMapper::DataSetFactory = saved;
    // The mapper exposes its set through a more general type, so the cast both proves which set
    // was installed and gives access to the typed setters.
    auto* set = dynamic_cast<UFullDataSet*>(mapper.dataSet().get());
    ASSERT_NE(set, nullptr);
    GameObject* g = Node("target");
    set->SetInt("level", 4);
    set->SetFloat("speed", 2.5f);
    set->SetString("title", "fast");
    set->SetColor("tint", Color(0, 1, 0, 1));
    set->SetInts("steps", std::vector<int32_t>{3, 1});
    set->SetStrings("names", std::vector<std::string>{"a", "b"});
    set->SetObject("target", g);

    // What mapping does: each stored member of the class from the data set, by declared shape.
    auto obj = std::make_shared<Tuning>();
    const TypeInfo& type = Tuning::StaticType();
    const CoreFoundation::IMapperDataSet& data = *mapper.dataSet();
    for (const PropertyInfo* p : type.AllProperties()) {
        // The declared shape steers the read, so p->set receives a value already in the member's
        // form. A missing or mismatched key stops the test here, before an unusable value is
        // written.
        auto r = data.GetData(p->name, *p->shape);
        ASSERT_TRUE(r.Result()) << p->name;
        p->set(obj.get(), r.Value());
    }
    EXPECT_EQ(obj->level, 4);
    EXPECT_EQ(obj->speed, 2.5f);
    EXPECT_EQ(obj->title, "fast");
    EXPECT_EQ(obj->tint, Color(0, 1, 0, 1));
    EXPECT_EQ(obj->steps, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(obj->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(obj->target, g);
    // A member whose stored kind differs is left out.
    EXPECT_FALSE(data.GetData("level", ShapeOf<std::string>()).Result());
    EXPECT_FALSE(data.GetData("steps", ShapeOf<std::vector<float>>()).Result());
}

}  // namespace

namespace {

// A copied widget owns its own set, and references into the original point into the copy.
TEST_F(UFullDataSetTest, AnInstantiatedOwnerGetsItsOwnSet) {
    GameObject* g = Node("widget");
    auto* part = g->AddComponent<PartA>();
    auto* holder = g->AddComponent<DataSetHolder>();
    holder->dataSet->SetObject("part", part);
    holder->dataSet->SetInts("steps", std::vector<int32_t>{1});
    // The copy is made through the general Object type, hence the cast back to GameObject.
    auto* copy = static_cast<GameObject*>(Instantiate(static_cast<const Object*>(g)));
    nodes.push_back(copy);
    auto& set = *copy->GetComponent<DataSetHolder>()->dataSet;
    ASSERT_NE(&set, holder->dataSet.get());
    // The original set pointed at the original part; the copy's entry must name the copy's own
    // part.
    EXPECT_EQ(set.GetObject("part").Value(), copy->GetComponent<PartA>());
    // The push goes straight into the copy's stored list. The original still has one element, so
    // the lists inside the set were duplicated as well, not shared.
    set.GetInts("steps").Value()->push_back(2);
    EXPECT_EQ(holder->dataSet->GetInts("steps").Value()->size(), 1u);
}

}  // namespace
