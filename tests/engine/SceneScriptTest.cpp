// Scripts drive the scene graph through the Lua binding, which shows exactly what the registry
// holds for the scene types.
#include "SceneTestSupport.h"
#include "engine/core/TypeRegistry.h"
#include "engine/script/LuaException.h"
#include "engine/script/LuaState.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

class ScriptMover : public Behaviour {
    VANTOR_OBJECT(ScriptMover, Behaviour)
public:
    float speed = 2;
    int hits = 0;
    void OnHit(int n) { hits += n; }
};

}  // namespace

VANTOR_DEFINE_TYPE(ScriptMover, "ScriptMover")
void ScriptMover::Bind(ClassBuilder<ScriptMover>& b) {
    // hits is left unbound, so a script can change it just by way of OnHit, while speed can be
    // assigned directly.
    b.Field("speed", &ScriptMover::speed).Method("OnHit", &ScriptMover::OnHit);
}

VANTOR_TEST_TYPES(ScriptMover);

class SceneScript : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        S = std::make_unique<LuaState>();
        S->BeginModule("");
        S->BeginClass(Object::StaticType(), nullptr);
        S->EndClass();
        // Each class is opened with its own base from the registry, so that inherited members
        // resolve, such as gameObject on a ScriptMover. Behaviour is listed ahead of ScriptMover,
        // which derives from it.
        for (const TypeInfo* t : {&GameObject::StaticType(), &Component::StaticType(), &Behaviour::StaticType(),
                                  &Transform::StaticType(), &Scene::StaticType(), &ScriptMover::StaticType()}) {
            S->BeginClass(*t, t->base);
            S->EndClass();
        }
        S->BeginEnum(*EnumTraits<Space>::Type());
        S->EndEnum();
        S->EndModule();
    }
    void TearDown() override {
        // Closes the Lua state before the base fixture is torn down, so that no script value
        // outlasts the test.
        S.reset();
        SceneFixture::TearDown();
    }
    // Runs the code and returns the global r. r survives between calls, so code that does not
    // assign it returns the earlier value; the pop keeps the Lua stack level.
    Variant Eval(const std::string& code) {
        S->DoString(code);
        lua_getglobal(S->L(), "r");
        Variant v = S->ToAny(-1);
        lua_pop(S->L(), 1);
        return v;
    }
    std::unique_ptr<LuaState> S;
};

TEST_F(SceneScript, BuildFindMoveAndDestroyFromLua) {
    Eval(R"(
        hero = GameObject.Create("hero")
        local t = hero.transform
        t.position = Vector3.New(1, 2, 3)
        kid = GameObject.Create("kid")
        kid.transform:SetParent(t, false)
        kid.transform.localPosition = Vector3.New(0, 1, 0)
        mover = kid:AddComponent("ScriptMover")
        mover.speed = 5
        hero:BroadcastMessage("OnHit", 3)
        r = GameObject.Find("hero/kid") == kid and t.childCount == 1 and t:GetChild(0) == kid.transform
    )");
    // The script above left its verdict in r; this reads it back.
    EXPECT_TRUE(Eval("r = r").AsBool());
    GameObject* kid = GameObject::Find("kid");
    ASSERT_TRUE(kid);
    auto* m = kid->GetComponent<ScriptMover>();
    ASSERT_TRUE(m);
    EXPECT_FLOAT_EQ(m->speed, 5);
    // The message was sent to hero, so the 3 shows that BroadcastMessage reached the component on
    // its child.
    EXPECT_EQ(m->hits, 3);
    // kid sits at (0, 1, 0) below hero at (1, 2, 3), which is neither turned nor scaled, so the
    // sum is (1, 3, 3).
    EXPECT_EQ(kid->transform()->position(), Vector3(1, 3, 3));
    EXPECT_EQ(Eval("r = kid.transform.position.y").AsNumber(), 3);
    EXPECT_EQ(Eval("r = mover.gameObject.name").AsString(), "kid");
    EXPECT_EQ(Eval("r = kid:GetComponent('ScriptMover') == mover").AsBool(), true);
    EXPECT_EQ(Eval("r = hero.scene.name").AsString(), "Untitled");
    Eval("hero:SetActive(false)");
    EXPECT_FALSE(kid->activeInHierarchy());
    // GameObject.Find skips a node that is inactive through its parent, and the null result
    // reaches Lua as nil.
    EXPECT_EQ(Eval("r = GameObject.Find('kid')").IsNil(), true);
    // The copy is taken from an inactive hero, so it is activated before Find looks for it and for
    // the copied child below it.
    Eval("copy = GameObject.Instantiate(hero); copy:SetActive(true)");
    EXPECT_TRUE(GameObject::Find("hero(Clone)/kid"));
    // A destroyed object is invalid to scripts, not a crash.
    Eval("GameObject.DestroyImmediate(kid)");
    try {
        // The script variable kid still holds its userdata after the node is freed, so reading a
        // member must raise a Lua error.
        S->DoString("local n = kid.name");
        ADD_FAILURE() << "a destroyed object answered";
    } catch (const LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("destroyed"), std::string::npos) << e.what();
    }
}
