#include <climits>

#include "VariablesTestSupport.h"
#include "support/TestTypes.h"
#include "engine/assets/SceneFile.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "framework/serializer/USerializer.h"
#include "variables/NSFloat.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Variant;
using testsupport::VariablesTest;

namespace {

// A component that carries a store, as the cutscene player does, and a variable linked into it.
class StoreHolder : public engine::Behaviour, public NamedDataSourceStore {
    VANTOR_OBJECT(StoreHolder, engine::Behaviour)
public:
    std::string DatabaseName() const override { return "Holder"; }
    std::shared_ptr<NSFloat> speed = std::make_shared<NSFloat>();
    std::shared_ptr<NArray> path = std::make_shared<NArray>();
};

class NamedDataSourceTest : public VariablesTest {
protected:
    NamedDataSource& src() { return *store->dataSource; }
};

}  // namespace

VANTOR_DEFINE_TYPE(StoreHolder, "VariablesTestStoreHolder")
void StoreHolder::Bind(engine::ClassBuilder<StoreHolder>& b) {
    BindStore<StoreHolder>(b);
    b.Field("speed", &StoreHolder::speed).Field("path", &StoreHolder::path);
}
VANTOR_TEST_TYPES(StoreHolder);

TEST_F(NamedDataSourceTest, AddFindRemoveAndIdsNeverReused) {
    auto a = store->AddVariable(NamedVariableType::Int, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Type(), NamedVariableType::Int);
    EXPECT_EQ(a->Id(), 1);
    EXPECT_EQ(a->id, -1);
    auto b = store->AddVariable(NamedVariableType::Float, "b");
    EXPECT_EQ(b->Id(), 2);
    EXPECT_EQ(store->AddVariable(NamedVariableType::Float, "a"), a);  // the existing one, whatever its kind
    EXPECT_EQ(src().uniqueIndex, 2);
    EXPECT_EQ(store->AddVariable(NamedVariableType(13), "z"), nullptr);
    EXPECT_EQ(src().uniqueIndex, 2);

    std::vector<std::shared_ptr<NamedVariable>> all;
    store->GetVariableList(all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], b);  // float list before int list
    EXPECT_EQ(all[1], a);

    // A held link keeps reading the removed variable until its id is set again.
    auto link = Linked<NFloat>(2);
    std::static_pointer_cast<NFloat>(b)->value = 4;
    EXPECT_EQ(link->Value(), 4);
    EXPECT_TRUE(store->RemoveVariable(2));
    EXPECT_FALSE(store->RemoveVariable(2));
    EXPECT_EQ(store->GetVariable(2), nullptr);
    EXPECT_EQ(link->Value(), 4);
    link->set_Id(2);
    EXPECT_EQ(link->Value(), 0);

    EXPECT_TRUE(store->RemoveVariable(1));
    auto c = store->AddVariable(NamedVariableType::Int, "c");
    EXPECT_EQ(c->Id(), 3);
    EXPECT_EQ(store->GetVariableName(3), "c");
    EXPECT_EQ(store->GetVariableName(1), "");

    // Rename: the new name finds the entry at once, the old one nothing.
    store->SetVariableName(3, "x");
    EXPECT_EQ(store->GetVariable("x"), c);
    EXPECT_EQ(store->GetVariable("c"), nullptr);
    store->SetVariableName(99, "y");
    EXPECT_EQ(store->GetVariable("y"), nullptr);
}

TEST_F(NamedDataSourceTest, FullNameIndexAndTheLastId) {
    // Many names: each found, added and removed by its exact name without touching the others.
    for (int i = 0; i < 300; ++i) store->AddVariable(NamedVariableType::Int, "n" + std::to_string(i));
    EXPECT_TRUE(store->RemoveVariable(store->GetVariable("n7")->Id()));
    for (int i = 0; i < 300; ++i) EXPECT_EQ(store->GetVariable("n" + std::to_string(i)) == nullptr, i == 7) << i;
    EXPECT_EQ(store->GetVariable("N8"), nullptr);  // case-sensitive

    // An entry renamed behind the index's back is found under its new name after a rebuild.
    NamedInfo* e = src().GetNamedInfo(9 + 1);
    e->set_Name("renamed");
    EXPECT_EQ(store->GetVariable("n9"), nullptr);
    EXPECT_EQ(store->GetVariable("renamed")->Id(), 10);

    NamedDataSource full;
    full.uniqueIndex = INT_MAX;
    EXPECT_EQ(full.AddVariable(NamedVariableType::Int, "late"), nullptr);
    EXPECT_EQ(full.uniqueIndex, INT_MAX);
    EXPECT_TRUE(Logged("no entry id left"));
    EXPECT_TRUE(full.namedInfoList.empty());
}

TEST_F(NamedDataSourceTest, LoadedFromASceneFile) {
    // A store as authored: entries, per-kind lists, uniqueIndex; the indexes start empty.
    const char* text = R"({"format": "vantor-scene", "version": 1, "objects": [
      {"name": "player", "components": [{"id": 2, "type": "VariablesTestStoreHolder", "fields": {
        "dataSource": {
          "uniqueIndex": 3,
          "namedInfoList": [{"id": 1, "name": "speed"}, {"id": 3, "name": "path"}],
          "floatList": [{"id": -1, "value": 2.5}],
          "arrayList": [{"id": -3, "elementType": "Vector2", "vector4Values": [[1, 2, 0, 0], [3, 4, 0, 0]]}]
        },
        "speed": {"id": 1, "database": {"ref": 2}},
        "path": {"id": 3, "database": {"ref": 2}}
      }}]}]})";
    engine::SceneContent content = engine::SceneFile::Parse(text, "store.scene.json");
    ASSERT_EQ(content.roots.size(), 1u);
    auto* holder = content.roots[0]->GetComponent<StoreHolder>();
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->speed->Value(), 2.5f);
    holder->speed->set_Value(7);
    EXPECT_EQ(std::static_pointer_cast<NFloat>(holder->GetVariable("speed"))->value, 7);
    EXPECT_EQ(holder->path->Length(), 2);
    EXPECT_EQ(holder->path->Get(1), Variant(engine::Vector2(3, 4)));
    // The next id continues after the loaded ones.
    EXPECT_EQ(holder->AddVariable(NamedVariableType::Bool, "flag")->Id(), 4);

    // Written back and read again, the store keeps its persisted fields and nothing else.
    engine::GameObject* roots[] = {content.roots[0]};
    std::string saved = engine::SceneFile::Write(roots, "again");
    EXPECT_EQ(saved.find("variableCache"), std::string::npos);
    EXPECT_NE(saved.find("\"uniqueIndex\": 4"), std::string::npos);
    engine::SceneContent again = engine::SceneFile::Parse(saved, "again.scene.json");
    auto* copy = again.roots[0]->GetComponent<StoreHolder>();
    EXPECT_EQ(copy->speed->Value(), 7);
    EXPECT_EQ(copy->GetVariable("flag")->Id(), 4);
    EXPECT_EQ(copy->speed->database.get(), copy);

    // The object serializer takes the same registered fields.
    USerializer ser(engine::VariantTraits<std::shared_ptr<NamedDataSource>>::To(holder->dataSource));
    auto back = engine::VariantTraits<std::shared_ptr<NamedDataSource>>::From(ser.Deserialize());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->uniqueIndex, 4);
    EXPECT_EQ(std::static_pointer_cast<NFloat>(back->GetVariable("speed"))->value, 7);
    EXPECT_EQ(back->GetVariable(3)->Type(), NamedVariableType::Array);

    // An unknown field is refused with its line, as for components.
    EXPECT_THROW(engine::SceneFile::Parse(R"({"format": "vantor-scene", "version": 1, "objects": [
      {"name": "p", "components": [{"type": "VariablesTestStoreHolder", "fields": {"speed": {"nope": 1}}}]}]})",
                                          "bad.scene.json"),
                 FormatError);
}
