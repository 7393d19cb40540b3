// Scene files and plain registered objects held by component fields; exact boxed number types.
#include "SceneTestSupport.h"
#include "engine/assets/SceneFile.h"
#include "engine/core/TypeRegistry.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// Not derived from Object; components hold it by shared pointer. The initial values are what a
// field left out of a scene file keeps.
struct Leg {
    VANTOR_SYSTEM_TYPE(Leg)
    float length = 1;
    int32_t joints = 2;
    std::vector<Vector2> bends;
    std::shared_ptr<Leg> next;  // nests
    int cache = 0;  // not stored
    virtual ~Leg() = default;
};

class Walker : public Behaviour {
    VANTOR_OBJECT(Walker, Behaviour)
public:
    std::shared_ptr<Leg> front = std::make_shared<Leg>();
    std::vector<std::shared_ptr<Leg>> legs;
};

}  // namespace

VANTOR_DEFINE_SYSTEM_TYPE(Leg, "ScenePlainLeg", void)
void Leg::Bind(ClassBuilder<Leg>& b) {
    b.Field("length", &Leg::length).Field("joints", &Leg::joints).Field("bends", &Leg::bends).Field("next", &Leg::next);
    // cache is bound but marked as not stored, so Write leaves it out and Parse rejects a file
    // that names it.
    b.Field("cache", &Leg::cache, PropNonSerialized);
}
VANTOR_DEFINE_TYPE(Walker, "ScenePlainWalker")
void Walker::Bind(ClassBuilder<Walker>& b) { b.Field("front", &Walker::front).Field("legs", &Walker::legs); }
VANTOR_TEST_TYPES(Leg, Walker);

class ScenePlainFields : public scenetest::SceneFixture {
protected:
    void SetUp() override { SceneFixture::SetUp(); }
};

TEST_F(ScenePlainFields, NestedObjectsAndTypedListsReadAndWriteBack) {
    // Covers a nested object, a list of vectors written as number arrays, a null list entry and
    // objects that name just some of their fields.
    const char* text = R"({"format": "vantor-scene", "version": 1, "objects": [{"name": "w", "components": [
      {"type": "ScenePlainWalker", "fields": {
        "front": {"length": 2.5, "next": {"joints": 5, "bends": [[1, 2], [3, 4]]}},
        "legs": [{"joints": 7}, null, {"length": 0.5}]}}]}]})";
    SceneContent c = SceneFile::Parse(text, "walker.scene.json");
    auto* w = c.roots[0]->GetComponent<Walker>();
    ASSERT_TRUE(w && w->front && w->front->next);
    EXPECT_EQ(w->front->length, 2.5f);
    EXPECT_EQ(w->front->joints, 2);  // left out: the default
    EXPECT_EQ(w->front->next->joints, 5);
    EXPECT_EQ(w->front->next->bends[1], Vector2(3, 4));
    ASSERT_EQ(w->legs.size(), 3u);
    EXPECT_EQ(w->legs[0]->joints, 7);
    // A null entry keeps its slot, so the list has three elements and the third does not move up.
    EXPECT_FALSE(w->legs[1]);
    EXPECT_EQ(w->legs[2]->length, 0.5f);

    GameObject* roots[] = {c.roots[0]};
    // Round trip: writing the parsed node and parsing the result must bring back the nested values
    // and the null slot.
    std::string saved = SceneFile::Write(roots, "again");
    EXPECT_EQ(saved.find("cache"), std::string::npos);
    SceneContent again = SceneFile::Parse(saved, "again.scene.json");
    auto* w2 = again.roots[0]->GetComponent<Walker>();
    EXPECT_EQ(w2->front->next->bends[0], Vector2(1, 2));
    EXPECT_EQ(w2->legs[0]->joints, 7);
    EXPECT_FALSE(w2->legs[1]);

    // fields is spliced into a complete scene text, and says is a fragment that the resulting
    // error message must contain.
    struct Bad {
        const char* fields;
        const char* says;
    };
    // 4294967296 is 2^32. Cut down to the 32 bits of joints it would become 0, so it has to be
    // refused instead of stored.
    const Bad bad[] = {
        {R"({"front": {"cache": 1}})", "no stored field \"cache\""},
        {R"({"front": 3})", "must be null or an object"},
        {R"({"legs": [{"joints": "x"}]})", "must be an integer"},
        {R"({"front": {"joints": 4294967296}})", "out of range"},
    };
    for (const Bad& b : bad) {
        std::string t =
            std::string(R"({"format": "vantor-scene", "version": 1, "objects": [{"name": "w", "components": [)") +
            R"({"type": "ScenePlainWalker", "fields": )" + b.fields + "}]}]}";
        try {
            SceneFile::Parse(t, "bad.scene.json");
            // Reached when Parse accepts the bad text. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << b.fields;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(b.says), std::string::npos) << e.what();
        }
    }
    // A file cannot nest without end.
    std::string deep = "null";
    // Each pass wraps the text in one more object: two passes give {"next": {"next": null}}, and
    // forty give a chain that Parse must refuse with a FormatError.
    for (int i = 0; i < 40; ++i) deep = R"({"next": )" + deep + "}";
    EXPECT_THROW(
        SceneFile::Parse(
            std::string(R"({"format": "vantor-scene", "version": 1, "objects": [{"name": "w", "components": [)") +
                R"({"type": "ScenePlainWalker", "fields": {"front": )" + deep + "}}]}]}",
            "deep.scene.json"),
        FormatError);
}

TEST(VariantBoxedType, NumbersKeepTheirExactType) {
    EXPECT_EQ(Variant(int32_t(1)).boxed(), BoxedType::Int32);
    EXPECT_EQ(Variant(int64_t(1)).boxed(), BoxedType::Int64);
    EXPECT_EQ(Variant(1.0f).boxed(), BoxedType::Float);
    EXPECT_EQ(Variant(1.0).boxed(), BoxedType::Double);
    EXPECT_EQ(Variant("1").boxed(), BoxedType::Other);
    // The kind comes from the type named in the traits and not from the int literal: To(3) gives
    // Int32 for int32_t and Float for float. int16_t has no kind of its own here and reports
    // Other, as a string does.
    EXPECT_EQ(VariantTraits<int32_t>::To(3).boxed(), BoxedType::Int32);
    EXPECT_EQ(VariantTraits<int16_t>::To(3).boxed(), BoxedType::Other);
    EXPECT_EQ(VariantTraits<float>::To(3).boxed(), BoxedType::Float);
    Variant copy = Variant(2.0f);
    EXPECT_EQ(copy.boxed(), BoxedType::Float);
    EXPECT_EQ(Variant(int32_t(2)), Variant(int64_t(2)));  // equality is by value
}
