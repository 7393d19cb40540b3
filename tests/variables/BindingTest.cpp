/*
 * Tests the bindings that copy values between components and variables by member name: getters
 * read a property or method result into an operand, setters pass an operand to a property, method
 * or callable. A probe component supplies the members, and a holder component carries the variable
 * store and the two binding lists, both loaded from one prefab text. Bindings are resolved by name
 * against the types' registered members and keep the outcome in their own state, so tests of
 * failures build a new binding for each case. Results are read from the probe's fields, from the
 * operands and from the captured log.
 */
#include "VariablesTestSupport.h"
#include "support/TestTypes.h"
#include "engine/assets/SceneFile.h"
#include "engine/runtime/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "variables/NGetter.h"
#include "variables/NSetter.h"
#include "variables/NamedDataSourceStore.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::Variant;
using engine::Vector3;
using testsupport::VariablesTest;

namespace {

// The scene object that bindings read and call by name.
class BindingProbe : public engine::Behaviour {
    VANTOR_OBJECT(BindingProbe, engine::Behaviour)
public:
    float speed = 2.5f;
    // The one getter function behind four registered properties, which differ only in write access
    // and visibility.
    float Speed() const { return speed; }
    void set_Speed(float v) { speed = v; }
    NamedVariableType Kind() const { return NamedVariableType::Vector3; }
    // Takes the whole parameter array, the one parameter form a getter accepts for methods. It
    // answers 0 for an empty array or a null first entry; otherwise, with 2 in the array and a
    // speed of 2.5, it gives 5.
    float Scaled(const MutableValueArray& p) {
        seenParams.push_back(&p);
        return p.empty() || !p[0] ? 0 : p[0]->floatValue * speed;
    }
    // A plain float parameter instead of the array: it can be called from C++ but is refused by a
    // getter.
    float Scaled2(float by) { return by * speed; }
    void MoveTo(Vector3 v) { moved.push_back(v); }
    // Only counts, so that a setter which picks the overload by name alone is noticed.
    void MoveTo(float) { ++wrongOverload; }
    void Ping() { ++pings; }
    // Exists to be looked up and refused: neither getters nor setters bind static methods.
    static void Shared() {}

    // Addresses kept for identity checks only; they are compared, never dereferenced.
    std::vector<const MutableValueArray*> seenParams;
    std::vector<Vector3> moved;
    int pings = 0, wrongOverload = 0;
};

// Carries the store the operands link into, a getter and a setter, as authored data does.
class BindingHolder : public engine::Behaviour, public NamedDataSourceStore {
    VANTOR_OBJECT(BindingHolder, engine::Behaviour)
public:
    // Implements the store's name for the holder, since the component is itself the database that
    // operands link to.
    std::string DatabaseName() const override { return "Bindings"; }
    std::shared_ptr<NGetter> getter = std::make_shared<NGetter>();
    std::shared_ptr<NSetter> setter = std::make_shared<NSetter>();
};

}  // namespace

VANTOR_DEFINE_TYPE(BindingProbe, "VariablesTestBindingProbe")
void BindingProbe::Bind(engine::ClassBuilder<BindingProbe>& b) {
    // The float MoveTo is registered ahead of the Vector3 one, so taking the first method of that
    // name would pick the wrong overload. The casts are needed because the address of an
    // overloaded member is ambiguous without a target type.
    b.Property("Speed", &BindingProbe::Speed, &BindingProbe::set_Speed)
        .Property("ReadOnlySpeed", &BindingProbe::Speed)
        .Property("Secret", &BindingProbe::Speed, nullptr, engine::PropNonPublic)
        .Property("Hidden", &BindingProbe::Speed, nullptr, engine::PropScriptHidden)
        .Property("Kind", &BindingProbe::Kind)
        .Method("Scaled", &BindingProbe::Scaled)
        .Method("Scaled2", &BindingProbe::Scaled2)
        .Method("MoveTo", static_cast<void (BindingProbe::*)(float)>(&BindingProbe::MoveTo))
        .Method("MoveTo", static_cast<void (BindingProbe::*)(Vector3)>(&BindingProbe::MoveTo))
        .Method("Ping", &BindingProbe::Ping)
        .StaticMethod("Shared", &BindingProbe::Shared);
}
VANTOR_DEFINE_TYPE(BindingHolder, "VariablesTestBindingHolder")
void BindingHolder::Bind(engine::ClassBuilder<BindingHolder>& b) {
    // Registers the store's own fields on this type, which is what lets the prefab fill
    // dataSource; the two binding lists are added after it.
    BindStore<BindingHolder>(b);
    b.Field("getter", &BindingHolder::getter).Field("setter", &BindingHolder::setter);
}
VANTOR_TEST_TYPES(BindingProbe, BindingHolder);

namespace {

// A prefab: the holder (id 2) with a float and an enumeration variable, bindings aimed at the
// probe (id 3).
const char* kPrefab = R"({"format": "vantor-prefab", "version": 1, "objects": [
  {"name": "root", "components": [
    {"id": 2, "type": "VariablesTestBindingHolder", "fields": {
      "dataSource": {"uniqueIndex": 2, "namedInfoList": [{"id": 1, "name": "speed"}, {"id": 2, "name": "kind"}],
                     "floatList": [{"id": -1, "value": 0}],
                     "enumList": [{"id": -2, "typeName": "CoreFoundation::NamedVariableType", "enumValue": 0}]},
      "getter": {"list": [
        {"targetUObject": {"ref": 3}, "propertyName": "Speed",
         "returnValue": {"id": 1, "database": {"ref": 2}, "value": {"type": "Float"}}},
        {"targetUObject": {"ref": 3}, "methodName": "Scaled", "hasParam": true,
         "paramValue": [{"type": "Float", "floatValue": 2}], "returnValue": {"value": {"type": "Float"}}},
        {"targetUObject": {"ref": 3}, "propertyName": "Kind",
         "returnValue": {"id": 2, "database": {"ref": 2},
                         "value": {"type": "Enum", "stringValue": "CoreFoundation::NamedVariableType"}}}]},
      "setter": {"list": [
        {"targetUObject": {"ref": 3}, "methodName": "MoveTo", "paramType": "Vector3",
         "value": {"value": {"type": "Vector3", "vector4Value": [1, 2, 3, 0]}}},
        {"targetUObject": {"ref": 3}, "methodName": "Ping", "paramType": "void"},
        {"targetUObject": {"ref": 3}, "methodName": "Ping", "paramType": "void", "callState": "Off"},
        {"targetUObject": {"ref": 3}, "propertyName": "Speed", "paramType": "float",
         "value": {"value": {"type": "Float", "floatValue": 8}}, "callState": "RuntimeOnly"}]}}},
    {"id": 3, "type": "VariablesTestBindingProbe"}]}]})";

class BindingTest : public VariablesTest {
protected:
    // The prefab is parsed anew for each test, so resolution state, error flags and changed values
    // do not carry over. Playing is switched on first because logging and the RuntimeOnly call
    // state depend on it.
    void SetUp() override {
        VariablesTest::SetUp();
        engine::Application::SetPlaying(true);
        content = engine::SceneFile::Parse(kPrefab, "bindings.prefab.json");
        // Holder and probe sit on the same root object; the prefab's refs 2 and 3 link them to
        // each other.
        root = content.roots.at(0);
        holder = root->GetComponent<BindingHolder>();
        probe = root->GetComponent<BindingProbe>();
    }
    void TearDown() override { VariablesTest::TearDown(); }
    size_t Count(const std::string& part) const {
        return size_t(std::count_if(log->lines.begin(), log->lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    // Uses at, so an index beyond the authored list throws instead of reading past its end.
    NGetterData& Getter(size_t i) { return *holder->getter->list.at(i); }
    NSetterData& Setter(size_t i) { return *holder->setter->list.at(i); }
    // A getter bound to the probe with an operand of `kind`, alone in its list.
    std::shared_ptr<NGetterData> LooseGetter(MutableType kind, std::string property, std::string method = {}) {
        auto g = std::make_shared<NGetterData>();
        g->targetUObject = probe;
        // The kind is fixed here, and resolution compares it with the type of the member that is
        // bound.
        g->returnValue = std::make_shared<NValue>(std::make_shared<MutableValue>(kind));
        g->propertyName = std::move(property);
        g->methodName = std::move(method);
        return g;
    }

    engine::SceneContent content;
    engine::GameObject* root = nullptr;
    BindingHolder* holder = nullptr;
    BindingProbe* probe = nullptr;
};

}  // namespace

TEST_F(BindingTest, AuthoredGetterCopiesLiveValuesOnEveryRun) {
    ASSERT_TRUE(holder && probe);
    // GetVariable returns the base type. The unchecked cast is valid because the prefab declares
    // speed in its float list.
    auto speed = std::static_pointer_cast<NFloat>(holder->GetVariable("speed"));
    holder->getter->Invoke();
    EXPECT_EQ(speed->value, 2.5f);
    EXPECT_EQ(Getter(1).returnValue->FloatValue(), 5.0f);  // 2 * 2.5 from the parameter array
    probe->speed = 4;
    holder->getter->Invoke();
    EXPECT_EQ(speed->value, 4.0f);
    // The authored parameter is still 2 and the speed is now 4, so the result is read afresh: 2 *
    // 4 = 8.
    EXPECT_EQ(Getter(1).returnValue->FloatValue(), 8.0f);
    // The method gets the binding's own array on every call.
    ASSERT_EQ(probe->seenParams.size(), 2u);
    // Comparing addresses shows that the method receives the binding's array itself and not a copy
    // made for the call.
    EXPECT_EQ(probe->seenParams[0], &Getter(1).paramValue);
    EXPECT_EQ(probe->seenParams[1], &Getter(1).paramValue);
    // The enumeration result lands in the linked NEnum through EnumValue.
    auto kind = holder->GetVariable("kind");
    EXPECT_EQ(kind->GetValue().AsEnum().value, int64_t(NamedVariableType::Vector3));
    EXPECT_TRUE(log->lines.empty()) << log->lines[0];

    // Disabling the whole getter stops the copying, but the variable keeps the last value it
    // received: 4, not the probe's new 1.
    holder->getter->set_Enable(false);
    probe->speed = 1;
    holder->getter->Invoke();
    EXPECT_EQ(speed->value, 4.0f);
}

TEST_F(BindingTest, WrongOperandKindLogsOnceWhilePlayingAndOnEveryRunOutside) {
    // An Int operand is not converted from the float property; the mismatch is an error.
    auto g = LooseGetter(MutableType::Int, "Speed");
    for (int i = 0; i < 3; ++i) g->Invoke();
    EXPECT_EQ(Count("E:Property type not match:Speed"), 1u);
    // The flag is what holds back the second and third run while playing.
    EXPECT_TRUE(g->error);

    engine::Application::SetPlaying(false);
    for (int i = 0; i < 3; ++i) g->Invoke();
    // One line from the runs while playing plus three from the runs outside: the error flag does
    // not stop a retry there.
    EXPECT_EQ(Count("E:Property type not match:Speed"), 4u);
}

TEST_F(BindingTest, GetterResolutionFailures) {
    struct Case {
        MutableType kind;
        const char* property;
        const char* method;
        const char* message;  // null: silent
        bool error;
    };
    // Scaled2 appears twice on purpose. With an Int operand the return type is checked first and
    // reported; with a Float operand that check passes and the float parameter then fails without
    // a message.
    const Case cases[] = {
        {MutableType::Float, "Nope", "", "E:Can't find property:Nope", true},
        {MutableType::Float, "Secret", "", "E:Can't find property:Secret", true},  // not public
        {MutableType::Float, "Hidden", "", "E:Can't find property:Hidden", true},  // hidden from scripts
        {MutableType::Object, "Speed", "", "E:Return type can't be Void", true},  // an object kind naming no type
        {MutableType::Float, "", "Nope", "E:Can't find method:Nope", true},
        {MutableType::Float, "", "Shared", "E:Can't find method:Shared", true},  // static
        {MutableType::Int, "", "Scaled2", "E:Return type can't match!Last:int", true},
        {MutableType::Float, "", "Scaled2", nullptr, true},  // one parameter that is not the array
        {MutableType::Float, "", "", nullptr, true},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so both the count of one and the silent cases refer to this
        // getter alone.
        log->lines.clear();
        // A new getter each time, because a failed one keeps its error flag while playing and
        // would not resolve again.
        auto g = LooseGetter(c.kind, c.property, c.method);
        g->Invoke();
        EXPECT_EQ(g->error, c.error) << c.property << c.method;
        if (c.message) EXPECT_EQ(Count(c.message), 1u) << c.property << c.method;
        else EXPECT_TRUE(log->lines.empty()) << c.property << c.method;
    }
    // A destroyed target fails silently; a target destroyed after resolution stops the calls.
    auto g = LooseGetter(MutableType::Float, "Speed");
    // This first run resolves the property, so the next one starts from a binding that had already
    // worked.
    g->Invoke();
    EXPECT_EQ(g->returnValue->FloatValue(), 2.5f);
    engine::DestroyImmediate(probe);
    // Reset so that the old 2.5 cannot be mistaken for a new copy; the value staying 0 proves that
    // the property was not read.
    g->returnValue->set_FloatValue(0);
    g->Invoke();
    EXPECT_EQ(g->returnValue->FloatValue(), 0);
}

TEST_F(BindingTest, AuthoredSetterPassesValuesCallsVoidMethodsAndHonoursCallStates) {
    holder->setter->Invoke();
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(probe->moved.size(), 1u);
    EXPECT_EQ(probe->moved[0], Vector3(1, 2, 3));  // the Vector3 overload, not the float one
    EXPECT_EQ(probe->wrongOverload, 0);
    EXPECT_EQ(probe->pings, 1);  // the Off entry resolved but never called
    // Resolution does not depend on the call state: the Off entry is initialised without error and
    // is held back only when it comes to the call.
    EXPECT_TRUE(Setter(2).isInit);
    EXPECT_FALSE(Setter(2).error);
    EXPECT_EQ(probe->speed, 8.0f);  // RuntimeOnly while playing

    probe->speed = 1;
    engine::Application::SetPlaying(false);
    holder->setter->Invoke();
    // The plain Ping entry has no call state and so runs outside play mode too, while the Off
    // entry still adds nothing.
    EXPECT_EQ(probe->pings, 2);
    EXPECT_EQ(probe->speed, 1.0f);  // RuntimeOnly outside play mode: resolved, not called
    EXPECT_TRUE(log->lines.empty()) << log->lines[0];
}

TEST_F(BindingTest, SetterResolutionFailures) {
    // Each case names a property or a method plus a parameter type; a null message means the
    // failure must be silent.
    struct Case {
        const char* property;
        const char* method;
        const char* paramType;
        const char* message;
        bool error;
    };
    // An unknown type name and a known type that does not fit give different messages. Methods are
    // matched by name and parameter together, so Ping with a float is reported as missing although
    // Ping exists. The read-only property is the one case that logs without setting the error
    // flag.
    const Case cases[] = {
        {"Nope", "", "float", "E:Can't find property:Nope", true},
        {"Speed", "", "System.Nothing", "E:Param type not exsits:System.Nothing", true},
        {"Speed", "", "int", "E:Property type not match:Speed", true},
        {"ReadOnlySpeed", "", "float", "E:Property must include write access:ReadOnlySpeed", false},
        {"", "MoveTo", "Nope", "E:Param type not exsits:Nope", true},
        {"", "MoveTo", "Vector2", "E:Method not exsits:MoveTo", true},
        {"", "Ping", "float", "E:Method not exsits:Ping", true},
        {"", "Shared", "void", "E:Method not exsits:Shared", true},
        {"", "", "void", nullptr, true},
    };
    for (const Case& c : cases) {
        log->lines.clear();
        // Built from scratch for each case, so no resolution result is reused from the one before.
        NSetterData s;
        s.targetUObject = probe;
        s.propertyName = c.property;
        s.methodName = c.method;
        s.paramType = c.paramType;
        s.Invoke();
        EXPECT_EQ(s.error, c.error) << c.property << c.method;
        if (c.message)
            EXPECT_EQ(Count(c.message), 1u) << c.property << c.method << (log->lines.empty() ? "" : log->lines[0]);
        else EXPECT_TRUE(log->lines.empty());
    }
    // No case reached the property, the read-only one included, so the speed is still the probe's
    // initial value.
    EXPECT_EQ(probe->speed, 2.5f);
}

TEST_F(BindingTest, ListenersAddedAndRemovedByCallable) {
    // A setter without any scene target: its entries come from callables given in code.
    NSetter setter;
    std::vector<float> floats;
    std::vector<Vector3> vectors;
    int bare = 0;
    // The callables capture locals by reference, so the setter may be invoked only while those
    // locals live.
    Delegate<void(float)> onFloat([&](float f) { floats.push_back(f); });
    Delegate<void(Vector3)> onVector([&](Vector3 v) { vectors.push_back(v); });
    // The general wrapper takes a bare callable and a display name, which ends up as the entry's
    // methodName.
    NListener onBare(Delegate<void()>([&] { ++bare; }), "OnBare");
    setter.AddListener(onFloat);
    setter.AddListener(onVector);
    setter.AddListener(onBare);
    ASSERT_EQ(setter.list.size(), 3u);
    // Marks an entry that calls a callable instead of a member looked up by name.
    EXPECT_TRUE(setter.list[0]->Dynamic());
    EXPECT_EQ(setter.list[2]->methodName, "OnBare");
    // Only the float entry is given a value; the vector entry is left alone and passes a default
    // Vector3 below.
    setter.list[0]->value->set_FloatValue(1.5f);
    setter.Invoke();
    EXPECT_EQ(floats, std::vector<float>{1.5f});
    EXPECT_EQ(vectors, std::vector<Vector3>{Vector3()});
    EXPECT_EQ(bare, 1);
    // Each entry reads a literal of its callable's kind: no kind messages.
    EXPECT_TRUE(log->lines.empty()) << log->lines[0];

    // Removing a callable never added changes nothing; the general overload answers true anyway.
    setter.RemoveListener(Delegate<void(float)>([](float) {}));
    EXPECT_TRUE(setter.RemoveListener(NListener(Delegate<void()>([] {}))));
    // A listener is matched by the callable itself and not by its signature: removing another
    // void(float) delegate leaves onFloat in place.
    EXPECT_EQ(setter.list.size(), 3u);
    setter.RemoveListener(onVector);
    EXPECT_TRUE(setter.RemoveListener(onBare));
    // Only onFloat remains, so the typed and the general overload have each removed just their own
    // entry.
    ASSERT_EQ(setter.list.size(), 1u);
    setter.RemoveListener(onFloat);
    EXPECT_TRUE(setter.list.empty());

    // General callables: at most one parameter, of a kind an operand holds.
    try {
        // The parameter count is checked in the constructor, so the throw comes before anything is
        // invoked, and ADD_FAILURE is reached only if it does not come.
        NSetterData two(NListener(Delegate<void(int32_t, int32_t)>([](int32_t, int32_t) {})));
        ADD_FAILURE() << "two parameters accepted";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Maximum 1 parameter!");
    }
    try {
        // A double is refused even though operands hold floats; it is not narrowed to fit.
        NSetterData wide(NListener(Delegate<void(double)>([](double) {})));
        ADD_FAILURE() << "a double parameter accepted";
    } catch (const ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Not support type:double");
    }
    std::vector<std::string> texts;
    NSetterData one(NListener(Delegate<void(std::string)>([&](std::string s) { texts.push_back(s); })));
    // The operand was created in the constructor to suit the string parameter, so it can be filled
    // right away.
    one.value->set_StringValue("hi");
    // An entry can be invoked by itself, without being in a setter's list.
    one.Invoke();
    EXPECT_EQ(texts, std::vector<std::string>{"hi"});
}
