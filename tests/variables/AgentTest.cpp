/*
 * Checks how an object agent turns a finder name and a parameter list into an object, and how an
 * event agent dispatches to a handler or to authored setters. The fixture builds a small
 * Hero/Body/Hand hierarchy, and the tests point agents at it or at finders and handlers registered
 * here under their own namespace. An agent makes its finder on first use and may hold on to what
 * it found, so the order in which a test changes names, objects and parameters decides the result.
 * Failures do not throw: they show as a null or the held object, with or without a line in the
 * captured log.
 */
#include "VariablesTestSupport.h"
#include "support/TestTypes.h"
#include "engine/assets/SceneFile.h"
#include "engine/runtime/Application.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/reflection/ReflectHelper.h"
#include "variables/UEventAgent.h"
#include "variables/UOAChildFinder.h"
#include "variables/UOAFinderSettings.h"
#include "variables/UOANVariableFinder.h"
#include "variables/UObjectAgent.h"

using namespace vantor;
using namespace vantor::CoreFoundation;
using engine::GameObject;
using engine::Transform;
using testsupport::VariablesTest;

namespace {

// A finder of the tests' own, counting its searches; registered under its own namespace.
class CountingFinder : public UOAGenericFinder {
    VANTOR_SYSTEM_TYPE(CountingFinder)
public:
    // Static because the agent creates the finder instance itself from its name, so the test has
    // no object on which to set the answer or read the count.
    static inline int searches = 0;
    static inline engine::ObjectRef answer;
    // Ignores the parameters, so the count depends only on how often the agent really searches.
    engine::Object* Get(const NValueArray&) override {
        ++searches;
        return answer.get();
    }
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

class RecordingHandler : public IUEventAgentHandler {
    VANTOR_SYSTEM_TYPE(RecordingHandler)
public:
    std::vector<size_t> calls;
    // Records the number of parameters for each call, so one vector tells both how often the
    // handler ran and with how many arguments.
    void Execute(const NValueArray& p) override { calls.push_back(p.size()); }
    // Reports the concrete type from an instance; the event agent built from a handler object has
    // its handlerName filled with this type's name.
    const engine::TypeInfo& DynamicType() const override { return StaticType(); }
};

// A component with an authored object agent and event agent.
class AgentHolder : public engine::Behaviour {
    VANTOR_OBJECT(AgentHolder, engine::Behaviour)
public:
    // Both agents are created with the component, so neither is null before authored data is
    // applied.
    std::shared_ptr<UObjectAgent> target = std::make_shared<UObjectAgent>();
    std::shared_ptr<UEventAgent> onHit = std::make_shared<UEventAgent>();
    int hits = 0;
    void Hit() { ++hits; }
};

// A null object is allowed and gives a parameter that is present but empty. It still counts
// towards the two parameters the child finder asks for.
std::shared_ptr<NValue> ObjectParam(engine::Object* o) {
    auto v = std::make_shared<NValue>(NamedVariableType::Object);
    v->set_ObjectValue(o);
    return v;
}
std::shared_ptr<NValue> TextParam(const std::string& s) {
    auto v = std::make_shared<NValue>(NamedVariableType::String);
    v->set_StringValue(s);
    return v;
}

class AgentTest : public VariablesTest {
protected:
    void SetUp() override {
        VariablesTest::SetUp();
        engine::Application::SetPlaying(true);
        // Static state outlives a test, so the counter and the answer are cleared before each one.
        CountingFinder::searches = 0;
        CountingFinder::answer = nullptr;
        // scene: Hero/Body/Hand, Other
        hero = GameObject::Create("Hero");
        body = GameObject::Create("Body");
        hand = GameObject::Create("Hand");
        body->transform()->SetParent(hero->transform());
        hand->transform()->SetParent(body->transform());
        GameObject::Create("Other");
    }
    void TearDown() override { VariablesTest::TearDown(); }
    // Counts log lines that contain the text, not occurrences: a line holding it twice counts
    // once.
    size_t Count(const std::string& part) const {
        return size_t(std::count_if(log->lines.begin(), log->lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }

    GameObject* hero = nullptr;
    GameObject* body = nullptr;
    GameObject* hand = nullptr;
};

}  // namespace

// The type is defined with :: in its name, while finderName and the finder registry use dots:
// AgentTests::CountingFinder is found as AgentTests.CountingFinder.
VANTOR_DEFINE_SYSTEM_TYPE(CountingFinder, "AgentTests::CountingFinder", UOAGenericFinder)
void CountingFinder::Bind(engine::ClassBuilder<CountingFinder>& b) { b.Implements<IUObjectAgentFinder>(); }
VANTOR_DEFINE_SYSTEM_TYPE(RecordingHandler, "AgentTests::RecordingHandler", void)
void RecordingHandler::Bind(engine::ClassBuilder<RecordingHandler>&) {}
VANTOR_DEFINE_TYPE(AgentHolder, "VariablesTestAgentHolder")
void AgentHolder::Bind(engine::ClassBuilder<AgentHolder>& b) {
    // These strings are the keys and the method name that the scene text in the dispatch test
    // uses; renaming one here breaks that text.
    b.Field("target", &AgentHolder::target).Field("onHit", &AgentHolder::onHit).Method("Hit", &AgentHolder::Hit);
}
VANTOR_TEST_TYPES(CountingFinder, RecordingHandler, AgentHolder);

TEST_F(AgentTest, TheFinderRegistryHoldsEveryFinderClassByFullName) {
    const auto& finders = UObjectAgent::FinderTypes();
    EXPECT_EQ(finders.count("CoreFoundation.UOAChildFinder"), 1u);
    EXPECT_EQ(finders.count("CoreFoundation.UOANVariableFinder"), 1u);
    EXPECT_EQ(finders.count("CoreFoundation.UOAGenericFinder"), 1u);  // abstract, listed all the same
    EXPECT_EQ(finders.count("AgentTests.CountingFinder"), 1u);
    // Sharing the namespace is not enough: UObjectAgent is not a finder class, so it is not
    // listed.
    EXPECT_EQ(finders.count("CoreFoundation.UObjectAgent"), 0u);
    auto* settings = ReflectHelper::GetAttribute<UOAFinderSettings>(&UOAChildFinder::StaticType(), false);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->Name, "Child Finder");
    // The same count of 2 that the finder demands at run time and names in its error message.
    EXPECT_EQ(ReflectHelper::GetAttribute<UOAFinderParamTypes>(&UOAChildFinder::StaticType(), false)->ParamCount, 2);
}

TEST_F(AgentTest, HeldObjectWithoutFinder) {
    UObjectAgent agent(hand->transform());
    EXPECT_FALSE(agent.HasFinder());
    EXPECT_EQ(agent.Object(), hand->transform());
    EXPECT_EQ(agent.Find(), hand->transform());
    EXPECT_EQ(agent.To<Transform>(), hand->transform());
    // To only casts the object that was found; it does not go from a transform to its game object.
    EXPECT_EQ(agent.To<GameObject>(), nullptr);
    agent.Refresh();  // no finder made, nothing to refresh
    EXPECT_EQ(agent.finderCache, nullptr);
    // An unknown finder name answers the held object, silently.
    agent.finderName = "Nowhere.Finder";
    EXPECT_EQ(agent.Object(), hand->transform());
    EXPECT_TRUE(log->lines.empty());
}

TEST_F(AgentTest, ChildFinderFindsUnderAParentOrInTheSceneAndCachesUntilRefreshOrDestroyed) {
    UObjectAgent agent;
    agent.finderName = "CoreFoundation.UOAChildFinder";
    // The path starts below the parent, so it is Body/Hand and not Hero/Body/Hand.
    agent.parameters = {ObjectParam(hero->transform()), TextParam("Body/Hand")};
    // Searching under a parent yields a Transform, whereas the scene search below yields a
    // GameObject.
    EXPECT_EQ(agent.To<Transform>(), hand->transform());
    IUObjectAgentFinder* finder = agent.Finder();
    ASSERT_NE(finder, nullptr);
    EXPECT_EQ(agent.Finder(), finder);  // made once

    // Without a live parent: the active scene node by path.
    UObjectAgent byPath;
    byPath.finderName = "CoreFoundation.UOAChildFinder";
    // The empty object parameter keeps the count at two, and the path now starts at a root object
    // of the scene.
    byPath.parameters = {ObjectParam(nullptr), TextParam("Hero/Body")};
    EXPECT_EQ(byPath.Object(), body);

    // The result is held: a renamed child is still found, until Refresh.
    hand->set_name("Palm");
    EXPECT_EQ(agent.Object(), hand->transform());
    agent.Refresh();
    // Refresh drops the held result, the new search looks for Hand while the node is called Palm,
    // and nothing matches.
    EXPECT_EQ(agent.Object(), nullptr);
    hand->set_name("Hand");
    EXPECT_EQ(agent.Object(), hand->transform());  // a search that found nothing runs again
    // A destroyed result is searched again.
    engine::DestroyImmediate(hand);
    GameObject* again = GameObject::Create("Hand");
    again->transform()->SetParent(body->transform());
    EXPECT_EQ(agent.Object(), again->transform());

    // Wrong parameter count, and no parameter list at all.
    UObjectAgent one;
    one.finderName = "CoreFoundation.UOAChildFinder";
    one.parameters = {TextParam("Hero")};
    EXPECT_EQ(one.Object(), nullptr);
    UObjectAgent held(hero);
    held.set_Finder(std::make_shared<UOAChildFinder>());
    // Setting a finder instance also writes its type's full name into finderName.
    EXPECT_EQ(held.finderName, "CoreFoundation.UOAChildFinder");
    // The agent holds hero, but once it has a working finder a failed search answers null and does
    // not fall back to the held object.
    EXPECT_EQ(held.Object(), nullptr);
    // One line from each of the two failed requests: one with a single parameter, one with none.
    EXPECT_EQ(Count("E:UOAChildFinder request 2 parameter."), 2u);
}

TEST_F(AgentTest, VariableFinderFollowsALinkedObjectVariable) {
    auto obj = std::static_pointer_cast<NObject>(store->AddVariable(NamedVariableType::Object, "who"));
    auto param = std::make_shared<NValue>(NamedVariableType::Object);
    // The parameter is linked to the variable by store and id. The store is passed as a raw
    // pointer, and the fixture's own store pointer keeps it alive for the test.
    param->database = store.get();
    param->id = obj->Id();
    UObjectAgent agent;
    agent.finderName = "CoreFoundation.UOANVariableFinder";
    agent.parameters = {param};
    EXPECT_EQ(agent.Object(), nullptr);
    obj->set_Value(hero->transform());
    EXPECT_EQ(agent.Object(), hero->transform());
    obj->set_Value(body->transform());
    // Unlike the child finder's result, this one changes without Refresh although hero is still
    // alive.
    EXPECT_EQ(agent.Object(), body->transform());
    agent.parameters.clear();
    EXPECT_EQ(agent.Object(), nullptr);
}

TEST_F(AgentTest, FindersThatCannotBeMadeAndEditorRenames) {
    UObjectAgent generic(hero);
    generic.finderName = "CoreFoundation.UOAGenericFinder";
    EXPECT_EQ(generic.Object(), hero);  // no finder: the held object
    EXPECT_EQ(generic.Object(), hero);
    // Two lookups but one line: the failure is remembered and the finder is not tried again.
    EXPECT_EQ(Count("cannot be made"), 1u);
    UObjectAgent notAFinder(hero);
    notAFinder.finderName = "CoreFoundation.UObjectAgent";
    EXPECT_EQ(notAFinder.Object(), hero);
    notAFinder.Object();
    // The second lookup adds no line here either.
    EXPECT_EQ(Count("is no object finder"), 1u);

    // Outside the editor a made finder stays whatever the name says later; inside it follows.
    CountingFinder::answer = body;
    UObjectAgent agent;
    agent.finderName = "AgentTests.CountingFinder";
    EXPECT_EQ(agent.Object(), body);
    agent.finderName = "CoreFoundation.UOANVariableFinder";
    EXPECT_EQ(agent.Object(), body);
    // The second lookup was answered from the held result, so the finder searched only once.
    EXPECT_EQ(CountingFinder::searches, 1);
    engine::Application::SetPlatform(engine::RuntimePlatform::LinuxEditor);
    // Null and not body shows that following the new name also dropped the result held from the
    // old finder.
    EXPECT_EQ(agent.Object(), nullptr);  // the variable finder, with no parameters
}

TEST_F(AgentTest, EventAgentsDispatch) {
    UEventAgent idle;
    idle.Dispatch();  // disabled, no setter: nothing
    idle.enable = true;
    idle.Dispatch();  // enabled without setter: nothing either

    auto handler = std::make_shared<RecordingHandler>();
    UEventAgent coded(handler, {TextParam("a"), TextParam("b")});
    EXPECT_EQ(coded.handlerName, "AgentTests.RecordingHandler");
    coded.Dispatch();
    // Having a handler does not enable the agent; enable has to be set separately.
    EXPECT_TRUE(handler->calls.empty());  // still disabled
    coded.enable = true;
    coded.Dispatch();
    // One element with the value 2: a single call that received two parameters.
    EXPECT_EQ(handler->calls, std::vector<size_t>{2});
    coded.Optimize();
    // Optimize lets go of the handler, even one supplied from code.
    EXPECT_EQ(coded.Handler(), nullptr);

    // Authored and enabled: its setter once per dispatch.
    const char* text = R"({"format": "vantor-scene", "version": 1, "objects": [
      {"name": "holder", "components": [{"id": 2, "type": "VariablesTestAgentHolder", "fields": {
        "target": {"finderName": "CoreFoundation.UOAChildFinder",
                   "parameters": [{"value": {"type": "Object"}}, {"value": {"type": "String", "stringValue": "Hero/Body"}}]},
        "onHit": {"enable": true, "handlerName": "Authoring.Only",
                  "nSetter": {"list": [{"targetUObject": {"ref": 2}, "methodName": "Hit", "paramType": "void"}]}}}}]}]})";
    // The setter's ref 2 is the holder component's own id, so dispatching onHit calls Hit on the
    // component that owns the agent.
    engine::SceneContent content = engine::SceneFile::Parse(text, "agents.scene.json");
    auto* holder = content.roots.at(0)->GetComponent<AgentHolder>();
    ASSERT_TRUE(holder);
    holder->onHit->Dispatch();
    holder->onHit->Dispatch();
    EXPECT_EQ(holder->hits, 2);
    // The authored object parameter names no object, so the finder searches the active scene by
    // path and reaches the fixture's Body.
    EXPECT_EQ(holder->target->Object(), body);
    // An empty log also shows that the unknown handlerName Authoring.Only is not reported. The
    // streamed lines[0] is evaluated only when the check fails, so it is not read from an empty
    // list.
    EXPECT_TRUE(log->lines.empty()) << log->lines[0];
}
