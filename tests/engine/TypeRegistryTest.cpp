/*
 * Exercises reflection from the outside: the tests create a Probe by type name, set and read its
 * fields as Variants and invoke its methods, then compare the outcome with the C++ object itself.
 * Probe::Bind decides which names the lookups can find and in which order overloads are stored.
 * Lifetime is the other subject: a Variant or a Ref to a destroyed object has to read as null,
 * even when a new object has been created since.
 */
#include <gtest/gtest.h>

#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// The gap at 1 keeps value and position apart: Angry is the second entry but has the value 2, so a
// lookup by index could not pass for one by value.
enum class Mood { Calm = 0, Angry = 2 };

class Probe : public Object {
    VANTOR_OBJECT(Probe, Object)
public:
    int hp = 10;
    float speed = 1.5f;
    Probe* buddy = nullptr;
    std::vector<std::string> log;
    Mood mood = Mood::Calm;

    int Add(int a, int b) { return a + b; }
    std::string Add(const std::string& a) { return a + "!"; }
    // The result is returned in two parts: for key 21 the return value is true and out becomes 42.
    bool TryGet(int key, int& out) {
        out = key * 2;
        return key > 0;
    }
    Vector3 Scaled(Vector3 v) const { return v * float(hp); }
};

}  // namespace

VANTOR_ENUM_TYPE(Mood, "Mood", {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}})

VANTOR_DEFINE_TYPE(Probe, "Probe")
void Probe::Bind(ClassBuilder<Probe>& b) {
    // The casts choose between the two Add functions, whose plain address would be ambiguous. Both
    // go under one name, and the int version is bound first, which makes it overloads[0] in the
    // test. Twice is a lambda taking the object as its first parameter, so it can be called like a
    // member that Probe does not declare.
    b.Field("hp", &Probe::hp)
        .Field("speed", &Probe::speed)
        .Field("buddy", &Probe::buddy)
        .Field("mood", &Probe::mood)
        .Method("Add", static_cast<int (Probe::*)(int, int)>(&Probe::Add))
        .Method("Add", static_cast<std::string (Probe::*)(const std::string&)>(&Probe::Add))
        .Method("TryGet", &Probe::TryGet)
        .Method("Scaled", &Probe::Scaled)
        .Method("Twice", [](Probe& p, int x) { return 2 * x + p.hp; })
        .StaticMethod("Make", [] { return 42; })
        .Constant("MaxHp", 100);
}

VANTOR_TEST_TYPES(Mood, Probe);

TEST(TypeRegistry, CreatesByNameAndAccessesFields) {
    auto obj = TypeRegistry::Instance().Create("Probe");
    ASSERT_TRUE(obj);
    const TypeInfo& t = obj->GetType();
    EXPECT_EQ(&t, &Probe::StaticType());
    EXPECT_TRUE(t.IsSubclassOf(Object::StaticType()));
    t.SetProperty(obj.get(), "hp", Variant(25));
    EXPECT_EQ(static_cast<Probe*>(obj.get())->hp, 25);
    EXPECT_EQ(t.GetProperty(obj.get(), "hp").AsInt(), 25);
    t.SetProperty(obj.get(), "speed", Variant(2.25));
    EXPECT_FLOAT_EQ(static_cast<Probe*>(obj.get())->speed, 2.25f);
    // Inherited property from Object.
    t.SetProperty(obj.get(), "name", Variant("probe"));
    EXPECT_EQ(obj->name(), "probe");
    EXPECT_THROW(t.SetProperty(obj.get(), "nope", Variant(1)), ArgumentError);
    // An int field refuses what it cannot hold exactly: 1.5 is not cut to 1, and 1 << 40 on the
    // next line is not wrapped, which would store 0 because its low 32 bits are all zero.
    EXPECT_THROW(t.SetProperty(obj.get(), "hp", Variant(1.5)), ArgumentError);
    EXPECT_THROW(t.SetProperty(obj.get(), "hp", Variant(int64_t(1) << 40)), ArgumentError);
    EXPECT_THROW(TypeRegistry::Instance().Create("NoSuchType"), ArgumentError);
}

TEST(TypeRegistry, ObjectFieldsAreHandles) {
    Probe a, b;
    const TypeInfo& t = Probe::StaticType();
    t.SetProperty(&a, "buddy", Variant(&b));
    EXPECT_EQ(a.buddy, &b);
    EXPECT_EQ(t.GetProperty(&a, "buddy").AsObject(), &b);
    auto gone = std::make_unique<Probe>();
    // The Variant is made while the object lives and must notice its end by itself. Setting buddy
    // from it then replaces &b with null and not with a dangling pointer.
    Variant v(gone.get());
    gone.reset();
    EXPECT_TRUE(v.IsNullLike());
    t.SetProperty(&a, "buddy", v);
    EXPECT_EQ(a.buddy, nullptr);
}

TEST(TypeRegistry, MethodsOverloadsOutParamsAndEnums) {
    Probe p;
    const MethodInfo* add = Probe::StaticType().FindMethod("Add");
    ASSERT_TRUE(add);
    ASSERT_EQ(add->overloads.size(), 2u);
    std::vector<Variant> r;
    Variant args[] = {Variant(2), Variant(3)};
    add->overloads[0].invoke(&p, args, r);
    EXPECT_EQ(r.at(0).AsInt(), 5);

    const MethodInfo* tryGet = Probe::StaticType().FindMethod("TryGet");
    // An out parameter is not an input, so the caller passes only the key. It comes back in r
    // after the return value.
    EXPECT_EQ(tryGet->overloads[0].InputCount(), 1u);
    // Cleared so that indexes 0 and 1 below belong to this call and not to Add.
    r.clear();
    Variant one[] = {Variant(21)};
    tryGet->overloads[0].invoke(&p, one, r);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_EQ(r[1].AsInt(), 42);

    r.clear();
    // The argument 21 is used again: 2 * 21 plus the default hp of 10 gives 52.
    Probe::StaticType().FindMethod("Twice")->overloads[0].invoke(&p, one, r);
    EXPECT_EQ(r[0].AsInt(), 52);

    Probe::StaticType().SetProperty(&p, "mood", Variant(2));
    EXPECT_EQ(p.mood, Mood::Angry);
    Variant m = Probe::StaticType().GetProperty(&p, "mood");
    EXPECT_EQ(m.ToString(), "Angry");
    EXPECT_EQ(Probe::StaticType().FindConstant("MaxHp")->value.AsInt(), 100);
}

TEST(Ref, ReadsNullAfterDestroyAndSlotsAreNotConfused) {
    auto a = std::make_unique<Probe>();
    Ref<Probe> ra(a.get());
    // Copied now, because the object is gone when the ids are compared.
    int32_t id = a->GetInstanceID();
    EXPECT_EQ(ra.get(), a.get());
    a.reset();
    EXPECT_FALSE(ra);
    // A new object may take the slot, but never the old handle or instance id.
    auto b = std::make_unique<Probe>();
    EXPECT_FALSE(ra);
    EXPECT_NE(b->GetInstanceID(), id);
    Ref<Object> rb(b.get());
    EXPECT_EQ(rb.As<Probe>().get(), b.get());
    EXPECT_TRUE(Ref<Probe>() == Ref<Probe>(nullptr));
}
