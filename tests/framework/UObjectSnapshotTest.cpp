/*
 * Stores the members of a component or node tree in a UObjectSnapshot, changes them directly, then
 * checks what Restore writes back. The fixture builds an active root with an inactive child, each
 * carrying a SnapProbe whose bound members differ in how they can be read and written. A log
 * handler collects warnings, so a test can also see which writes failed during a restore. The last
 * test changes the type lists given to the constructor, which decide what is recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/TypeRegistry.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/EngineTypes.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "framework/reflection/UObjectSnapshot.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using namespace vantor::engine;

namespace {

// The initial values matter: the tests compare against them after a restore.
class SnapProbe : public Behaviour {
    VANTOR_OBJECT(SnapProbe, Behaviour)
public:
    int hp = 10;
    std::string label = "a";
    float speed = 1;
    std::string title = "t";
    float old = 5;
    float failing = 0;
};

// Keeps warnings only and drops the other levels, so the number of lines equals the number of
// warnings.
class Warnings : public ILogHandler {
public:
    std::vector<std::string> lines;
    void Info(const std::string&, uint32_t) override {}
    void Warning(const std::string& m) override { lines.push_back(m); }
    void Error(const std::string&) override {}
    void Exception(const std::exception&) override {}
};

}  // namespace

VANTOR_DEFINE_TYPE(SnapProbe, "SnapProbe")
void SnapProbe::Bind(ClassBuilder<SnapProbe>& b) {
    // Fields are recorded whatever their type, while a property also needs an included value type,
    // a setter and a getter that works. Here speed passes, title fails on its type, readOnly has
    // no setter, old is kept out by its obsolete flag and unreadable throws when read. The
    // property failing can be read, so it is recorded and throws only on restore.
    b.Field("hp", &SnapProbe::hp)
        .Field("label", &SnapProbe::label)
        .Property("speed", &SnapProbe::speed, [](SnapProbe& p, float v) { p.speed = v; })
        .Property("title", &SnapProbe::title, [](SnapProbe& p, std::string v) { p.title = v; })
        .Property("readOnly", [](SnapProbe& p) { return p.speed * 2; })
        .Property(
            "old", &SnapProbe::old, [](SnapProbe& p, float v) { p.old = v; }, PropObsolete)
        .Property(
            "unreadable", [](SnapProbe&) -> float { throw InvalidOperationError("not now"); }, [](SnapProbe&, float) {})
        .Property("failing", &SnapProbe::failing, [](SnapProbe&, float) { throw InvalidOperationError("refused"); });
}

VANTOR_TEST_TYPES(SnapProbe);

namespace {

class UObjectSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Types must be registered before the first object or component is created below.
        RegisterEngineTypes();
        warnings = std::make_shared<Warnings>();
        Log::SetLogHandler(warnings);
        root = GameObject::Create("root");
        rootProbe = root->AddComponent<SnapProbe>();
        child = GameObject::Create("child");
        child->transform()->SetParent(root->transform(), false);
        childProbe = child->AddComponent<SnapProbe>();
        // An inactive child makes the tree tests prove that Store reaches nodes that are switched
        // off.
        child->SetActive(false);
    }
    // Returns the recorded member names of one target in record order, which the order checks
    // depend on.
    std::vector<std::string> Names(const UObjectSnapshot& s, const Object* target) {
        std::vector<std::string> out;
        for (const auto& r : s.recordList())
            if (r.target.get() == target) out.push_back(r.member->name);
        return out;
    }
    static bool Has(const std::vector<std::string>& v, const char* n) {
        return std::find(v.begin(), v.end(), n) != v.end();
    }

    std::shared_ptr<Warnings> warnings;
    GameObject* root = nullptr;
    GameObject* child = nullptr;
    SnapProbe* rootProbe = nullptr;
    SnapProbe* childProbe = nullptr;
};

}  // namespace

TEST_F(UObjectSnapshotTest, RecordsSettableMembersOfIncludedTypes) {
    UObjectSnapshot s;
    s.Store(rootProbe, false);  // a component: only its own members
    auto names = Names(s, rootProbe);
    // Equal sizes mean every record belongs to the probe, with none for its node or transform.
    EXPECT_EQ(s.recordList().size(), names.size());
    // SnapProbe does not bind "enabled" itself, so finding it shows that inherited members are
    // recorded too.
    for (const char* n : {"speed", "failing", "enabled", "hp", "label"}) EXPECT_TRUE(Has(names, n)) << n;
    for (const char* n : {"title", "readOnly", "old", "unreadable"}) EXPECT_FALSE(Has(names, n)) << n;
    // Properties come before fields.
    EXPECT_LT(std::find(names.begin(), names.end(), "speed"), std::find(names.begin(), names.end(), "hp"));
}

TEST_F(UObjectSnapshotTest, RestoresANodeTreeIncludingInactiveChildren) {
    UObjectSnapshot s;
    s.Store(root, false);
    // Without the children flag, the root's own components are recorded but nothing of the child's
    // probe.
    EXPECT_TRUE(Names(s, childProbe).empty());
    EXPECT_FALSE(Names(s, root->transform()).empty());
    // A new Store replaces the earlier records instead of adding to them.
    s.Store(root, true);
    EXPECT_TRUE(Has(Names(s, childProbe), "speed"));

    rootProbe->speed = 9;
    rootProbe->hp = 99;
    rootProbe->label = "changed";
    rootProbe->title = "changed";
    childProbe->speed = 7;
    root->transform()->set_localPosition({5, 6, 7});
    child->transform()->set_localScale({2, 2, 2});
    root->set_layer(4);
    s.Restore();
    EXPECT_EQ(rootProbe->speed, 1);
    EXPECT_EQ(rootProbe->hp, 10);
    EXPECT_EQ(rootProbe->label, "a");
    EXPECT_EQ(rootProbe->title, "changed");  // a string property is not recorded
    EXPECT_EQ(childProbe->speed, 1);
    EXPECT_EQ(root->transform()->localPosition(), Vector3());
    EXPECT_EQ(child->transform()->localScale(), Vector3(1, 1, 1));
    EXPECT_EQ(root->layer(), 0);
    // A setter that refuses is logged and the rest still restored; the records stay for another go.
    ASSERT_EQ(warnings->lines.size(), 2u);
    EXPECT_EQ(warnings->lines[0], "refused");
    rootProbe->hp = 50;
    // Restore does not use up the records, so the same snapshot can be applied again.
    s.Restore();
    EXPECT_EQ(rootProbe->hp, 10);
}

TEST_F(UObjectSnapshotTest, DestroyedObjectsAreSkippedQuietly) {
    UObjectSnapshot s;
    s.Store(root, true);
    size_t count = s.recordList().size();
    // Only the child's component goes; its node and transform stay alive and can still be
    // restored.
    DestroyImmediate(childProbe);
    rootProbe->hp = 3;
    warnings->lines.clear();
    s.Restore();
    EXPECT_EQ(rootProbe->hp, 10);
    for (const auto& w : warnings->lines) EXPECT_EQ(w, "refused");  // only the root's refusing setter
    // A null or destroyed target keeps the previous records.
    s.Store(nullptr, true);
    GameObject* gone = GameObject::Create("gone");
    Ref<GameObject> goneRef(gone);
    DestroyImmediate(gone);
    s.Store(goneRef.get(), true);
    // The count was taken before childProbe was destroyed, so records of a dead target also stay
    // in the list and are merely passed over by Restore.
    EXPECT_EQ(s.recordList().size(), count);
}

TEST_F(UObjectSnapshotTest, TypeListsMergeAndExclude) {
    // Float is already among the default types and string is not. Merging therefore keeps a single
    // float entry and appends string at the end, one more than the defaults.
    std::vector<const ValueShape*> include{&ShapeOf<float>(), &ShapeOf<std::string>()};
    UObjectSnapshot merged(&include, nullptr, true);
    const auto& list = merged.IncludeMemberTypes();
    EXPECT_EQ(std::count(list.begin(), list.end(), &ShapeOf<float>()), 1);
    EXPECT_EQ(list.back(), &ShapeOf<std::string>());
    EXPECT_EQ(list.size(), UObjectSnapshot::defaultIncludeMemberTypes().size() + 1);
    merged.Store(rootProbe, false);
    // With string included, the title property that the default list leaves out is now recorded.
    EXPECT_TRUE(Has(Names(merged, rootProbe), "title"));

    std::vector<const TypeInfo*> exclude{&SnapProbe::StaticType()};
    // Exclusion works by component type: the probes are skipped on every node while the transforms
    // are still recorded.
    UObjectSnapshot noProbes(nullptr, &exclude, true);
    EXPECT_TRUE(noProbes.IsExcludeComponentType(SnapProbe::StaticType()));
    EXPECT_FALSE(noProbes.IsExcludeComponentType(Transform::StaticType()));
    noProbes.Store(root, true);
    EXPECT_TRUE(Names(noProbes, rootProbe).empty());
    EXPECT_FALSE(Names(noProbes, root->transform()).empty());

    UObjectSnapshot nothing(nullptr, nullptr, false);  // no member type included: only fields
    nothing.Store(rootProbe, false);
    // Fields bypass the type list, so hp and label remain, in binding order, while properties such
    // as speed and the inherited enabled drop out.
    EXPECT_EQ(Names(nothing, rootProbe), (std::vector<std::string>{"hp", "label"}));
    // Assignability follows the class hierarchy, so a pointer to a derived type fits its base.
    // Numeric conversion does not count: double is not accepted for float.
    EXPECT_TRUE(UObjectSnapshot::IsAssignableTo(ShapeOf<Transform*>(), ShapeOf<Object*>()));
    EXPECT_FALSE(UObjectSnapshot::IsAssignableTo(ShapeOf<double>(), ShapeOf<float>()));
}
