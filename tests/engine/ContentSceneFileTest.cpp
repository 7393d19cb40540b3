/*
 * Checks the content files: scenes and prefabs written to text and read back, settings with layers
 * and tags, and a mounted content folder that loads scenes by name. Small component types declared
 * here give the reader fields of many kinds, a custom transform and a setter that can fail. Tests
 * of refused input compare the error's line and reason, and many also compare the count of live
 * objects before and after, so a failed load must clean up what it had built. The tag list, asset
 * resolver and refusal switch are shared state, so tests set them before the step that needs them.
 */
#include <chrono>
#include <filesystem>
#include <fstream>

#include "SceneTestSupport.h"
#include "engine/assets/ContentFolder.h"
#include "engine/assets/SceneFile.h"
#include "engine/assets/SettingsFile.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/TagManager.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
namespace fs = std::filesystem;

namespace {

// Has one field for each kind of value the scene format is tested with: numbers, text, vectors, an
// enum, references to nodes and components, lists and an asset.
class ContentProbe : public Behaviour {
    VANTOR_OBJECT(ContentProbe, Behaviour)
public:
    int count = 0;
    float speed = 0;
    std::string mesh;  // an asset path
    Vector3 offset;
    Color tint;
    Space space = Space::World;
    GameObject* target = nullptr;
    Transform* pivot = nullptr;
    ContentProbe* buddy = nullptr;
    std::vector<GameObject*> group;
    std::vector<int> numbers;
    // Narrower than int so that a number which is valid JSON, such as 300, can be out of range for
    // its field.
    int8_t small = 0;
    TextAsset* note = nullptr;  // an asset of the content
};

// A Transform subclass with a field of its own, as UI nodes have.
class PanelRect : public Transform {
    VANTOR_OBJECT(PanelRect, Transform)
public:
    Vector2 size{100, 50};
};

// A field whose setter can be made to refuse every value.
class Fragile : public Behaviour {
    VANTOR_OBJECT(Fragile, Behaviour)
public:
    // Shared by all instances, so a test that turns it on has to turn it off again.
    static inline bool refuse = false;
    int value = 0;
    bool awoke = false;

protected:
    void Awake() override { awoke = true; }
};

}  // namespace

VANTOR_DEFINE_TYPE(PanelRect, "PanelRect")
void PanelRect::Bind(ClassBuilder<PanelRect>& b) { b.Field("size", &PanelRect::size); }
VANTOR_DEFINE_TYPE(Fragile, "Fragile")
void Fragile::Bind(ClassBuilder<Fragile>& b) {
    // Bound through a setter rather than as a plain field, so that writing the value can throw in
    // the middle of a load or a copy. PropSerialized marks it as stored, and the prefab test
    // depends on that to get its value back.
    b.Property(
        "value", [](Fragile& f) { return f.value; },
        [](Fragile& f, int v) {
            if (refuse) throw ArgumentError("refused");
            f.value = v;
        },
        PropSerialized);
}

VANTOR_DEFINE_TYPE(ContentProbe, "ContentProbe")
void ContentProbe::Bind(ClassBuilder<ContentProbe>& b) {
    // These names are the keys used in the scene text, so the JSON in the tests below must match
    // them exactly.
    b.Field("count", &ContentProbe::count)
        .Field("speed", &ContentProbe::speed)
        .Field("mesh", &ContentProbe::mesh)
        .Field("offset", &ContentProbe::offset)
        .Field("tint", &ContentProbe::tint)
        .Field("space", &ContentProbe::space)
        .Field("target", &ContentProbe::target)
        .Field("pivot", &ContentProbe::pivot)
        .Field("buddy", &ContentProbe::buddy)
        .Field("group", &ContentProbe::group)
        .Field("numbers", &ContentProbe::numbers)
        .Field("small", &ContentProbe::small)
        .Field("note", &ContentProbe::note);
}

VANTOR_TEST_TYPES(PanelRect, Fragile, ContentProbe);

class ContentFiles : public scenetest::SceneFixture {
protected:
    void SetUp() override { SceneFixture::SetUp(); }
};

TEST_F(ContentFiles, SceneRoundTripKeepsTreeFieldsAndInternalReferences) {
    // The reader refuses a tag that is not defined, so "Enemy" has to exist before the scene is
    // parsed.
    TagManager::AddTag("Enemy");
    GameObject* outside = GameObject::Create("outside");
    GameObject* root = GameObject::Create("root");
    GameObject* arm = GameObject::Create("arm");
    arm->transform()->SetParent(root->transform());
    arm->transform()->set_localPosition({1, 2, 3});
    arm->transform()->set_localRotation(Quaternion::Euler(0, 90, 0));
    arm->transform()->set_localScale({2, 2, 2});
    arm->set_tag("Enemy");
    arm->set_layer(5);
    arm->SetActive(false);
    auto* a = root->AddComponent<ContentProbe>();
    auto* b = arm->AddComponent<ContentProbe>();
    a->count = 7;
    a->speed = 1.5f;
    a->mesh = "Models/Hero";
    a->offset = {0, 1, 0};
    a->tint = Color(1, 0.5f, 0, 1);
    a->space = Space::Self;
    a->target = arm;
    a->pivot = arm->transform();
    a->buddy = b;
    // A list with an outside object in the middle: reading must keep its place as null, so that
    // the entries after it do not shift.
    a->group = {arm, outside, root};
    a->numbers = {3, 1, 2};
    b->target = outside;  // outside the written tree: stored as null
    b->set_enabled(false);
    GameObject* panel = GameObject::Create("panel");
    panel->transform()->SetParent(root->transform(), false);
    // Adding a transform subclass takes the place of the node's plain Transform. The position is
    // therefore set afterwards, through transform(), so that it lands on the new one.
    panel->AddComponent<PanelRect>()->size = {320, 200};
    panel->transform()->set_localPosition({5, 0, 0});

    GameObject* roots[] = {root};
    std::string text = SceneFile::Write(roots, "Test");
    SceneContent c = SceneFile::Parse(text, "test.scene.json");
    ASSERT_EQ(c.roots.size(), 1u);
    EXPECT_EQ(c.name, "Test");
    GameObject* r = c.roots[0];
    EXPECT_FALSE(r->activeInHierarchy());  // detached until attached
    Transform* armT = r->transform()->Find("arm");
    ASSERT_TRUE(armT);
    GameObject* arm2 = armT->gameObject();
    EXPECT_EQ(armT->localPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(armT->localRotation(), Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(armT->localScale(), Vector3(2, 2, 2));
    EXPECT_EQ(arm2->tag(), "Enemy");
    EXPECT_EQ(arm2->layer(), 5);
    EXPECT_FALSE(arm2->activeSelf());
    auto* a2 = r->GetComponent<ContentProbe>();
    auto* b2 = arm2->GetComponent<ContentProbe>();
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(a2->count, 7);
    EXPECT_FLOAT_EQ(a2->speed, 1.5f);
    EXPECT_EQ(a2->mesh, "Models/Hero");
    EXPECT_EQ(a2->offset, Vector3(0, 1, 0));
    EXPECT_EQ(a2->tint, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(a2->space, Space::Self);
    // References must lead to the objects just read, not to the originals, which are still alive
    // in this test.
    EXPECT_EQ(a2->target, arm2);
    EXPECT_EQ(a2->pivot, armT);
    EXPECT_EQ(a2->buddy, b2);
    EXPECT_EQ(a2->group, (std::vector<GameObject*>{arm2, nullptr, r}));
    EXPECT_EQ(a2->numbers, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(b2->target, nullptr);
    EXPECT_FALSE(b2->enabled());
    Transform* panel2 = r->transform()->Find("panel");
    ASSERT_TRUE(panel2);
    // Compares the exact type, as a plain Transform in its place would lose the size field.
    ASSERT_EQ(&panel2->GetType(), &PanelRect::StaticType());
    EXPECT_EQ(static_cast<PanelRect*>(panel2)->size, Vector2(320, 200));
    EXPECT_EQ(panel2->localPosition(), Vector3(5, 0, 0));
    // The arm was attached first and the panel second, so sibling order survives as index 1.
    EXPECT_EQ(panel2->GetSiblingIndex(), 1);
    auto* panelCopy = Instantiate(panel2->gameObject());
    ASSERT_EQ(&panelCopy->transform()->GetType(), &PanelRect::StaticType());
    EXPECT_EQ(static_cast<PanelRect*>(panelCopy->transform())->size, Vector2(320, 200));
    // Writing what was read gives the same text.
    GameObject* again[] = {r};
    // Covers what the comparisons above leave out: a stored value that is lost or changed by
    // reading would alter the second text. It also requires ids and ordering to come out the same
    // each time.
    EXPECT_EQ(SceneFile::Write(again, "Test"), text);
}

TEST_F(ContentFiles, MalformedScenesAreRefusedWithLineAndReasonAndLeaveNothing) {
    struct Case {
        const char* body;  // the "objects" list, from line 2 on
        int line;
        const char* reason;
    };
    const Case cases[] = {
        {"[\n  {\"name\": \"a\",,}\n]", 3, "syntax error"},
        {"[\n  {\"name\": \"a\", \"components\": [\n    {\"type\": \"NoSuchThing\"}]}\n]", 4,
         "unknown component type \"NoSuchThing\""},
        {"[\n  {\"name\": \"a\", \"components\": [{\"type\": \"ContentProbe\", \"fields\": {\n    \"nope\": 1}}]}\n]",
         4, "has no stored field \"nope\""},
        {"[\n  {\"name\": \"a\", \"components\": [{\"type\": \"ContentProbe\", \"fields\": {\n    \"count\": "
         "\"x\"}}]}\n]",
         4, "field \"count\" must be an integer"},
        {"[\n  {\"name\": \"a\", \"components\": [{\"type\": \"ContentProbe\", \"fields\": {\n    \"small\": "
         "300}}]}\n]",
         4, "out of range"},
        {"[\n  {\"name\": \"a\", \"components\": [{\"type\": \"ContentProbe\", \"fields\": {\n    \"target\": "
         "{\"ref\": 9}}}]}\n]",
         4, "no object with id 9"},
        {"[\n  {\"id\": 1, \"name\": \"a\", \"components\": [{\"type\": \"ContentProbe\", \"fields\": {\n    "
         "\"buddy\": {\"ref\": 1}}}]}\n]",
         4, "wants a ContentProbe, id 1 is a GameObject"},
        {"[\n  {\"id\": 1, \"name\": \"a\"},\n  {\"id\": 1, \"name\": \"b\"}\n]", 4, "id 1 is used twice"},
        {"[\n  {\"id\": 1, \"name\": \"a\", \"transform\": {\n    \"id\": 1}}\n]", 4, "id 1 is used twice"},
        {"[\n  {\"name\": \"a\",\n   \"tag\": \"Boss\"}\n]", 4, "tag \"Boss\" is not defined"},
        {"[\n  {\"name\": \"a\", \"children\": [\n    {\"name\": \"b\", \"layer\": 40}]}\n]", 4, "layer must be 0-31"},
        {"[\n  {\"name\": \"a\", \"transform\": {\n    \"position\": [1, 2]}}\n]", 4,
         "\"position\" must be a list of 3 numbers"},
        {"[\n  {\"name\": \"a\",\n   \"colour\": 1}\n]", 4, "unknown key \"colour\""},
        {"[\n  {\"name\": \"a\", \"components\": [{\"type\": \"Transform\"}]}\n]", 3, "given by \"transform\""},
        // A plain value where an object belongs: the value's own line (a number ends at the newline).
        {"[\n  {\"name\": \"a\"},\n  7\n]", 4, "a game object must be a JSON object"},
        {"[\n  {\"name\": \"a\", \"components\": [\n    \"Fragile\"]}\n]", 4, "a component must be a JSON object"},
        {"[\n  {\"name\": \"a\", \"children\": [\n\n    true]}\n]", 5, "a game object must be a JSON object"},
        {"[\n  {\"name\": \"a\",\n   \"transform\": 5}\n]", 4, "\"transform\" must be an object"},
    };
    // Gives the active scene one root, so the check at the end can tell that refused files neither
    // added to it nor emptied it.
    GameObject::Create("existing");
    SceneManager::HoldingScene();  // made on first use; not part of what a load leaves
    size_t alive = HandleTable::AliveCount();
    for (const Case& c : cases) {
        std::string text = std::string("{\"format\": \"vantor-scene\", \"version\": 1, \"objects\":\n") + c.body + "}";
        try {
            SceneFile::Parse(text, "bad.scene.json");
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const FormatError& e) {
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the message begins with file and line.
            std::string want = "bad.scene.json:" + std::to_string(c.line) + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(want, 0), 0u) << e.what() << " | wanted line " << c.line;
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // Several cases fail after a node or component has already been made, so an equal count
        // means that the partial tree was destroyed.
        EXPECT_EQ(HandleTable::AliveCount(), alive) << c.body;
    }
    // Wrong format name, newer version, a prefab read as a scene, a top level that is not an
    // object, and empty text: the header alone is enough to refuse them.
    for (const char* head : {"{\"format\": \"other\", \"version\": 1, \"objects\": []}",
                             "{\"format\": \"vantor-scene\", \"version\": 2, \"objects\": []}",
                             "{\"format\": \"vantor-prefab\", \"version\": 1, \"objects\": []}", "[1, 2]", ""})
        EXPECT_THROW(SceneFile::Parse(head, "bad.scene.json"), FormatError) << head;
    // A hierarchy nested past the reader's limit is refused before anything is built.
    std::string deep = "{\"format\": \"vantor-scene\", \"version\": 1, \"objects\": [";
    // Each step opens an object and a list, so 400 steps nest 800 levels. The brackets are closed
    // again in equal number, which leaves the depth as the only reason to refuse the text.
    for (int i = 0; i < 400; ++i) deep += "{\"name\": \"n\", \"children\": [";
    for (int i = 0; i < 400; ++i) deep += "]}";
    deep += "]}";
    try {
        SceneFile::Parse(deep, "deep.scene.json");
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("nesting deeper than"), std::string::npos) << e.what();
    }
    EXPECT_EQ(HandleTable::AliveCount(), alive);
    EXPECT_EQ(SceneManager::GetActiveScene()->rootCount(), 1);
}

TEST_F(ContentFiles, ObjectFieldsNameAssetsThroughTheInstalledResolver) {
    // Builds a scene with one node and one ContentProbe, so that a case needs to give only the
    // text of its fields.
    auto file = [](const std::string& fields) {
        return "{\"format\": \"vantor-scene\", \"version\": 1, \"objects\": [{\"name\": \"a\", \"components\": "
               "[{\"type\": \"ContentProbe\", \"fields\": {" +
               fields + "}}]}]}";
    };
    auto probe = [](SceneContent& c) { return c.roots.at(0)->GetComponent<ContentProbe>(); };
    const std::string named = file("\"note\": {\"asset\": \"Notes/a.txt\"}");

    // No resolver (the packer's check): the field reads as null.
    {
        SceneContent c = SceneFile::Parse(named, "a.scene.json");
        EXPECT_EQ(probe(c)->note, nullptr);
    }
    TextAsset note("a", {'h', 'i'});
    GameObject* other = GameObject::Create("not a text");
    std::vector<std::string> asked;
    // The reader passes the path and the type the field wants. The resolver records both and may
    // return an object of another type, which leaves the type check to the reader.
    SceneFile::SetAssetResolver([&](const std::string& path, const TypeInfo* type) -> Object* {
        asked.push_back(path + (type ? ":" + type->name : ""));
        if (path == "Notes/a.txt") return &note;
        if (path == "Prefabs/b.prefab") return other;
        return nullptr;
    });
    {
        SceneContent c = SceneFile::Parse(named, "a.scene.json");
        EXPECT_EQ(probe(c)->note, &note);
        // One entry means the resolver was asked once for the one asset field, with the field's
        // own type.
        EXPECT_EQ(asked, std::vector<std::string>{"Notes/a.txt:TextAsset"});
    }
    {
        Console::StartCapture();
        SceneContent c = SceneFile::Parse(file("\"note\": {\"asset\": \"Notes/gone.txt\"}"), "a.scene.json");
        EXPECT_EQ(probe(c)->note, nullptr);  // gone since packing: logged, not fatal
        bool logged = false;
        // Looks through the captured messages for the expected one, so other console output does
        // not fail the test.
        for (auto& e : Console::StopCapture())
            logged |= e.message.find("no asset \"Notes/gone.txt\"") != std::string::npos;
        EXPECT_TRUE(logged);
    }
    // Taken while the note and the other node are alive, so these two are part of the count in the
    // checks that follow.
    size_t alive = HandleTable::AliveCount();
    // A missing asset is only logged, but a wrong one is an error: an object of another type, a
    // path that is not text or is empty, and a reference that gives both an asset and an id.
    for (auto [fields, reason] : std::initializer_list<std::pair<const char*, const char*>>{
             {"\"note\": {\"asset\": \"Prefabs/b.prefab\"}",
              "wants a TextAsset, asset \"Prefabs/b.prefab\" is a GameObject"},
             {"\"note\": {\"asset\": 3}", "\"asset\" must be a path"},
             {"\"note\": {\"asset\": \"\"}", "\"asset\" must be a path"},
             {"\"note\": {\"asset\": \"Notes/a.txt\", \"ref\": 1}", "unknown key \"ref\""},
         }) {
        try {
            SceneFile::Parse(file(fields), "a.scene.json");
            ADD_FAILURE() << "accepted: " << fields;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
        EXPECT_EQ(HandleTable::AliveCount(), alive) << fields;
    }

    // A file whose asset is the file itself loads round a loop until the nesting cap refuses it.
    const std::string loop = file("\"note\": {\"asset\": \"Loop.prefab\"}");
    int loads = 0;
    // Replaces the earlier resolver, and each call parses the same text again, which asks for the
    // same asset once more.
    SceneFile::SetAssetResolver([&](const std::string&, const TypeInfo*) -> Object* {
        ++loads;
        SceneFile::Parse(loop, "loop.scene.json");
        return nullptr;
    });
    try {
        SceneFile::Parse(loop, "loop.scene.json");
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("too deep"), std::string::npos) << e.what();
    }
    // The first parse leads to call 1, which starts the second parse, and so on. Call 16 starts
    // the seventeenth parse, and that one throws instead of asking again. The error passes out
    // through the open parses, and the object count below shows that none of them leaves anything
    // behind.
    EXPECT_EQ(loads, 16);
    EXPECT_EQ(HandleTable::AliveCount(), alive);
    // The resolver stays installed after a test and this one refers to locals, so it is taken out
    // before they go out of scope.
    SceneFile::SetAssetResolver(nullptr);
    DestroyImmediate(other);
}

namespace {

// A scratch folder for one test. The process id and test name keep parallel runs and other tests
// apart, and what an earlier run left under the same name is deleted first. The destructor removes
// the folder, so the object must outlive the use of its files.
struct TempContent {
    fs::path dir;
    TempContent() {
        dir = fs::temp_directory_path() / ("vantor-content-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
    }
    ~TempContent() { fs::remove_all(dir); }
    // Makes missing parent folders first, since opening a file for writing does not create them.
    void Put(const std::string& rel, const std::string& text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel) << text;
    }
};

}  // namespace

TEST_F(ContentFiles, PrefabsLoadDetachedAndInstantiateIntoTheScene) {
    TempContent t;
    GameObject* src = GameObject::Create("crate");
    GameObject* lid = GameObject::Create("lid");
    lid->transform()->SetParent(src->transform());
    src->AddComponent<Fragile>()->value = 4;
    // The child points back at the root, which later shows whether a copy refers to itself or to
    // its template.
    lid->AddComponent<ContentProbe>()->target = src;
    GameObject* roots[] = {src};
    std::string path = (t.dir / "crate.prefab.json").string();
    SceneFile::Save(path, roots, "crate", SceneFile::kPrefabFormat);
    // With the source gone, what follows can come only from the file.
    DestroyImmediate(src);

    GameObject* tpl = SceneFile::ReadPrefab(path);
    ASSERT_TRUE(tpl);
    // A prefab belongs to no scene and is not active, so its components are not woken by loading;
    // Awake runs only on a copy placed in the scene.
    EXPECT_EQ(tpl->scene(), nullptr);
    EXPECT_FALSE(tpl->activeInHierarchy());
    EXPECT_FALSE(tpl->GetComponent<Fragile>()->awoke);
    auto* copy = Instantiate(tpl);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_TRUE(copy->GetComponent<Fragile>()->awoke);
    EXPECT_EQ(copy->GetComponent<Fragile>()->value, 4);
    // References inside the tree are moved over to the copy. Left as they were, the new lid would
    // still point at the template's root.
    EXPECT_EQ(copy->transform()->Find("lid")->gameObject()->GetComponent<ContentProbe>()->target, copy);
    EXPECT_FALSE(tpl->GetComponent<Fragile>()->awoke);  // the template stays asleep

    // A copy that fails half-way leaves nothing behind.
    size_t alive = HandleTable::AliveCount();
    Fragile::refuse = true;
    // The copy fails when the stored value is handed to the refusing setter, by which time part of
    // the new tree may exist. The caller gets the setter's own error type.
    EXPECT_THROW(Instantiate(tpl), ArgumentError);
    Fragile::refuse = false;
    EXPECT_EQ(HandleTable::AliveCount(), alive);
    // The template is in no scene, so the test destroys it itself.
    DestroyImmediate(tpl);
    // A file that cannot be found is reported with the same error type as one that cannot be read
    // as a prefab.
    EXPECT_THROW(SceneFile::ReadPrefab((t.dir / "missing.json").string()), FormatError);
}

TEST_F(ContentFiles, SettingsDefineLayersAndTags) {
    ContentSettings s = SettingsFile::Parse(R"({"format": "vantor-settings", "version": 1,
        "layers": {"8": "Ground", "9": "Enemy"}, "tags": ["Boss", "Pickup"], "startScene": "Main",
        "quality": {"presets": [{"name": "Low"}]}})",
                                            "settings.json");
    EXPECT_EQ(s.startScene, "Main");
    // The quality section is kept as JSON and reached by key, with no fixed structure of its own
    // here.
    EXPECT_EQ(s.quality["presets"][0]["name"], "Low");
    EXPECT_EQ(TagManager::NameToLayer("Ground"), -1);  // reading applies nothing
    // Parsing only fills the struct; Apply is the step that changes the shared layer and tag
    // tables.
    s.Apply();
    EXPECT_EQ(TagManager::NameToLayer("Ground"), 8);
    EXPECT_EQ(TagManager::NameToLayer("Enemy"), 9);
    EXPECT_TRUE(TagManager::IsTagDefined("Pickup"));
    ContentSettings back = SettingsFile::Parse(SettingsFile::Write(s), "again.json");
    EXPECT_EQ(back.layers, s.layers);
    EXPECT_EQ(back.tags, s.tags);
    EXPECT_EQ(back.quality, s.quality);

    struct Case {
        const char* text;
        int line;
        const char* reason;
    };
    // Layer keys must be plain numbers from 0 to 31 in one spelling: "06" is refused even though
    // its value fits, as is "-0", so no layer can be named under two keys. Names must be unique
    // too, and a tag may not repeat a built-in one. For duplicates the line expected is that of
    // the second use.
    const Case bad[] = {
        {"{\"format\": \"vantor-settings\",\n \"layers\": {\"32\": \"X\"}}", 2, "not a number 0-31"},
        {"{\"format\": \"vantor-settings\",\n \"layers\": {\"6\": \"A\",\n \"06\": \"B\"}}", 3, "not a number 0-31"},
        {"{\"format\": \"vantor-settings\",\n \"layers\": {\"-0\": \"A\"}}", 2, "not a number 0-31"},
        {"{\"format\": \"vantor-settings\",\n \"layers\": {\"8\": \"A\",\n \"9\": \"A\"}}", 3, "used twice"},
        {"{\"format\": \"vantor-settings\",\n\n \"tags\": [\"A\",\n \"A\"]}", 4, "listed twice"},
        {"{\"format\": \"vantor-settings\",\n \"tags\": [\"A\",\n \"Player\"]}", 3, "is built in"},
        {"{\"format\": \"vantor-settings\",\n \"tags\": [\n \"A\\u0000B\"]}", 3, "control character"},
        {"{\"format\": \"vantor-settings\",\n \"tags\": [\n 5]}", 3, "a tag must be a non-empty string"},
        {"{\"format\": \"vantor-settings\",\n \"physics\": 1}", 2, "unknown key"},
        {"{\"version\": 1}", 1, "missing"},
    };
    for (const Case& c : bad) {
        try {
            SettingsFile::Parse(c.text, "settings.json");
            ADD_FAILURE() << c.text;
        } catch (const FormatError& e) {
            // Checks that the message starts with file and line; the reason may stand anywhere
            // after that.
            EXPECT_EQ(std::string(e.what()).rfind("settings.json:" + std::to_string(c.line) + ": ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// Checking and applying tags is linear: 100k tags took about a minute (over four in the
// sanitizer build, against a few seconds now) when each was compared with every earlier one.
TEST_F(ContentFiles, ManyTagsLoadInLinearTime) {
    std::string text = "{\"format\": \"vantor-settings\", \"tags\": [\n";
    for (int i = 0; i < 100000; ++i) text += "\"t" + std::to_string(i) + "\",\n";
    auto start = std::chrono::steady_clock::now();
    ContentSettings s = SettingsFile::Parse(text + "\"last\"]}", "settings.json");
    s.Apply();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A wide limit, meant to tell linear from quadratic growth on slow machines and not to measure
    // speed.
    EXPECT_LT(seconds, 30.0);
    // File tags are numbered after the built-in ones in the order they are listed, so t99999 gets
    // the built-in count plus 99999.
    EXPECT_EQ(TagManager::TagToIndex("t99999"), int(TagManager::kBuiltInTags.size()) + 99999);
    EXPECT_EQ(TagManager::TagToIndex("last"), int(TagManager::kBuiltInTags.size()) + 100000);
    // A repeat far from the first is still found, at its own line.
    try {
        SettingsFile::Parse(text + "\"t7\"]}", "settings.json");
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("settings.json:100002: tag \"t7\" is listed twice", 0), 0u) << e.what();
    }
}

TEST_F(ContentFiles, ContentFolderLoadsScenesByNameAndStaysInside) {
    TempContent t;
    t.Put("settings.json", R"({"format": "vantor-settings", "version": 1, "tags": ["Boss"], "startScene": "Main"})");
    // This scene has no name of its own, so the name checked below has to come from the file name.
    // The Cave scene states its name.
    t.Put("scenes/Main.scene.json", R"({"format": "vantor-scene", "version": 1, "objects": [
        {"name": "hero", "tag": "Boss", "components": [{"type": "ContentProbe", "fields": {"count": 3}}]}]})");
    t.Put("scenes/levels/Cave.scene.json", R"({"format": "vantor-scene", "version": 1, "name": "Cave", "objects": [
        {"name": "bat"}]})");
    t.Put("scenes/Broken.scene.json",
          "{\"format\": \"vantor-scene\", \"version\": 1, \"objects\": [\n {\"name\": 5}]}");
    // A valid scene that sits beside the scenes folder, so refusing it below has to do with where
    // it lies and not with a missing or broken file.
    t.Put("outside.scene.json", R"({"format": "vantor-scene", "version": 1, "objects": []})");
    // Mounting also applies the settings: nothing here calls Apply, yet the Main scene uses the
    // tag "Boss", which would be refused if it were not defined.
    ContentSettings s = ContentFolder::Mount(t.dir.string());
    EXPECT_EQ(s.startScene, "Main");

    Scene* main = SceneManager::LoadScene("Main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->name(), "Main");
    EXPECT_EQ(main->path(), "scenes/Main.scene.json");
    EXPECT_EQ(SceneManager::GetActiveScene(), main);
    GameObject* hero = GameObject::Find("hero");
    ASSERT_TRUE(hero);
    // Unlike a parsed scene or a prefab, a scene loaded through the manager is attached and its
    // components are awake when the call returns.
    EXPECT_TRUE(hero->GetComponent<ContentProbe>()->awoken());
    EXPECT_EQ(hero->GetComponent<ContentProbe>()->count, 3);

    Scene* cave = SceneManager::LoadScene("levels/Cave", LoadSceneMode::Additive);
    EXPECT_EQ(cave->name(), "Cave");
    // A bare name finds a scene in a subfolder, so the short and the longer form must give the
    // same answer.
    EXPECT_EQ(ContentFolder::ResolveScene("Cave"), ContentFolder::ResolveScene("levels/Cave"));  // bare name
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    // Additive loading leaves the first scene active.
    EXPECT_EQ(SceneManager::GetActiveScene(), main);

    // Refusals change nothing.
    EXPECT_THROW(SceneManager::LoadScene("../outside.scene.json"), ArgumentError);
    EXPECT_THROW(SceneManager::LoadScene("../../etc/passwd"), ArgumentError);
    EXPECT_THROW(SceneManager::LoadScene((t.dir / "outside.scene.json").string()), ArgumentError);
    EXPECT_THROW(SceneManager::LoadScene("Missing"), ArgumentError);
    try {
        SceneManager::LoadScene("Broken");
        ADD_FAILURE();
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("Broken.scene.json:2: \"name\" must be a string"), std::string::npos)
            << e.what();
    }
    // The failed loads used the default mode, which replaces open scenes, so two scenes still open
    // shows that the old ones are not closed before the new one has been read.
    EXPECT_EQ(SceneManager::sceneCount(), 2);
    EXPECT_TRUE(GameObject::Find("hero"));

    SceneManager::LoadScene("scenes/levels/Cave.scene.json");  // by path, single: replaces both
    EXPECT_EQ(SceneManager::sceneCount(), 1);
    EXPECT_EQ(GameObject::Find("hero"), nullptr);
    EXPECT_TRUE(GameObject::Find("bat"));
}
