/*
 * Exercises nodes, components, scenes and tags on small trees built inside each test, first
 * through the C++ interface and finally through the type registry alone. The component types
 * defined here supply what the engine must tell apart: a subclass, an unrelated component, a
 * transform replacement and a holder of references. Their Bind functions decide what the registry
 * knows, and with it which methods a message can reach. Destruction is observed through Ref
 * handles, which turn false when their object is gone, since a raw pointer cannot show that.
 */
#include "SceneTestSupport.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/TagManager.h"
#include "support/TestTypes.h"

using namespace vantor;
using namespace vantor::engine;
using scenetest::Joined;
using scenetest::Trace;

namespace {

// Receives messages and counts them, so that a test can tell how often and with which amount each
// component was reached.
class QBase : public Behaviour {
    VANTOR_OBJECT(QBase, Behaviour)
public:
    int hits = 0;
    int pings = 0;
    void OnHit(int amount) { hits += amount; }
    void Ping() { ++pings; }
};

// Adds nothing and binds nothing; a message reaches it through the methods registered for its
// base.
class QDerived : public QBase {
    VANTOR_OBJECT(QDerived, QBase)
};

// Derives from Component directly and has no bound methods, so it serves as the component that
// queries for the other types and messages must pass over.
class QOther : public Component {
    VANTOR_OBJECT(QOther, Component)
};

// Fields pointing inside and outside its own subtree, for Instantiate.
class Holder : public Behaviour {
    VANTOR_OBJECT(Holder, Behaviour)
public:
    int hp = 1;
    Vector3 offset;
    std::string label;
    Holder* self = nullptr;
    GameObject* inner = nullptr;
    // Unlike the raw pointers beside it, a Ref can be tested after its object has been destroyed.
    // Instantiate has to handle both kinds of field.
    Ref<GameObject> outer;
    std::vector<GameObject*> list;
    // Starts at -1, a value no test gives hp, so an Awake that never ran cannot be mistaken for
    // one that saw the right value.
    int hpSeenInAwake = -1;

protected:
    void Awake() override { hpSeenInAwake = hp; }
};

// A Transform subclass, as UI nodes have.
class UiRect : public Transform {
    VANTOR_OBJECT(UiRect, Transform)
};

}  // namespace

VANTOR_DEFINE_TYPE(UiRect, "UiRect")
void UiRect::Bind(ClassBuilder<UiRect>&) {}
// The strings bound here are the names that SendMessage and its relatives look up; a public method
// left out of Bind is unknown to the registry.
VANTOR_DEFINE_TYPE(QBase, "QBase")
void QBase::Bind(ClassBuilder<QBase>& b) { b.Method("OnHit", &QBase::OnHit).Method("Ping", &QBase::Ping); }
VANTOR_DEFINE_TYPE(QDerived, "QDerived")
void QDerived::Bind(ClassBuilder<QDerived>&) {}
VANTOR_DEFINE_TYPE(QOther, "QOther")
void QOther::Bind(ClassBuilder<QOther>&) {}
VANTOR_DEFINE_TYPE(Holder, "Holder")
void Holder::Bind(ClassBuilder<Holder>& b) {
    // A field added to the class must be added here as well before the registry can know it. The
    // last one is registered with PropNone, while the others take the default flags.
    b.Field("hp", &Holder::hp)
        .Field("offset", &Holder::offset)
        .Field("label", &Holder::label)
        .Field("self", &Holder::self)
        .Field("inner", &Holder::inner)
        .Field("outer", &Holder::outer)
        .Field("list", &Holder::list)
        .Field("hpSeenInAwake", &Holder::hpSeenInAwake, PropNone);
}

VANTOR_TEST_TYPES(UiRect, QBase, QDerived, QOther, Holder);

class SceneGraph : public scenetest::SceneFixture {};

TEST_F(SceneGraph, ComponentQueriesMatchSubclassesAndHonourInactive) {
    GameObject* root = GameObject::Create("root");
    GameObject* mid = GameObject::Create("mid");
    GameObject* leaf = GameObject::Create("leaf");
    // Builds the chain root, mid, leaf. The root has no QBase of its own, so the downward searches
    // have to descend to find one.
    mid->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(mid->transform());
    auto* onMid = mid->AddComponent<QDerived>();
    auto* onLeaf = leaf->AddComponent<QBase>();
    auto* other = root->AddComponent<QOther>();

    EXPECT_EQ(mid->GetComponent<QBase>(), onMid);  // a subclass matches
    EXPECT_EQ(mid->GetComponent<QDerived>(), onMid);
    EXPECT_EQ(leaf->GetComponent<QDerived>(), nullptr);
    EXPECT_EQ(root->GetComponent("QOther"), other);
    EXPECT_EQ(root->GetComponent("Transform"), root->transform());
    // An unknown type name gives null when asked for but throws when added, as the end of this
    // test shows.
    EXPECT_EQ(root->GetComponent("NoSuchType"), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<QBase>(), onMid);
    // The leaf's own QBase is not a QDerived, so the search climbs to the parent. The request must
    // be for the exact type or a base of what is there.
    EXPECT_EQ(leaf->GetComponentInParent<QDerived>(), onMid);
    EXPECT_EQ(leaf->GetComponentInParent<QOther>(), other);

    std::vector<QBase*> list{nullptr, nullptr, nullptr};  // reused: cleared first
    root->GetComponentsInChildren(false, list);
    EXPECT_EQ(list, (std::vector<QBase*>{onMid, onLeaf}));
    // Switching off the middle node hides the leaf too, although the leaf's own flag is still set,
    // so both matches vanish from the search for active ones.
    mid->SetActive(false);
    root->GetComponentsInChildren(false, list);
    EXPECT_TRUE(list.empty());
    root->GetComponentsInChildren(true, list);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(root->GetComponentInChildren<QBase>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<QBase>(true), onMid);
    EXPECT_EQ(leaf->GetComponentInParent<QOther>(), other);  // the active ancestor counts
    EXPECT_EQ(leaf->GetComponentInParent<QDerived>(), nullptr);
    EXPECT_EQ(leaf->GetComponentInParent<QDerived>(true), onMid);
    leaf->GetComponentsInParent(true, list);
    // An upward search lists the starting node first and then its ancestors, the reverse of the
    // order found from the root.
    EXPECT_EQ(list, (std::vector<QBase*>{onLeaf, onMid}));

    // Four different refusals: a second transform, the bare Behaviour base, a type that is not a
    // component, and a name the registry does not hold.
    EXPECT_THROW(root->AddComponent("Transform"), ArgumentError);
    EXPECT_THROW(root->AddComponent("Behaviour"), ArgumentError);
    EXPECT_THROW(root->AddComponent("GameObject"), ArgumentError);
    EXPECT_THROW(root->AddComponent("NoSuchType"), ArgumentError);
}

TEST_F(SceneGraph, ATransformSubclassTakesThePlainTransformsPlace) {
    GameObject* p = GameObject::Create("p");
    GameObject* n = GameObject::Create("n");
    GameObject* kid = GameObject::Create("kid");
    n->transform()->SetParent(p->transform());
    // A second child is needed here: if the replacement were appended instead of put in the old
    // place, it would land at index 1 and the sibling check would fail.
    GameObject::Create("after")->transform()->SetParent(p->transform());
    kid->transform()->SetParent(n->transform());
    n->transform()->set_localPosition({1, 2, 3});
    kid->transform()->set_localPosition({0, 1, 0});
    Ref<Transform> old(n->transform());
    // Destroys the old transform and moves its pose, parent and children to the new one. A raw
    // Transform pointer taken earlier dangles from here on, so code must ask the node for
    // transform() again.
    auto* rect = n->AddComponent<UiRect>();
    ASSERT_TRUE(rect);
    EXPECT_FALSE(old);
    EXPECT_EQ(n->transform(), rect);
    EXPECT_EQ(n->components()[0], rect);
    EXPECT_EQ(p->transform()->GetChild(0), rect);  // same place among the siblings
    EXPECT_EQ(kid->transform()->parent(), rect);
    EXPECT_EQ(rect->localPosition(), Vector3(1, 2, 3));
    // The child's world position is still the sum (1,2,3) + (0,1,0), which shows that it hangs
    // under the replacement with its local offset unchanged.
    EXPECT_EQ(kid->transform()->position(), Vector3(1, 3, 3));
    EXPECT_EQ(n->GetComponent<Transform>(), rect);
    // Once a subclass holds the place, neither a second one nor a plain Transform can be added.
    EXPECT_THROW(n->AddComponent<UiRect>(), ArgumentError);
    EXPECT_THROW(kid->AddComponent<Transform>(), ArgumentError);
}

TEST_F(SceneGraph, MessagesReachRegisteredMethodsOnly) {
    GameObject* root = GameObject::Create("root");
    GameObject* kid = GameObject::Create("kid");
    GameObject* off = GameObject::Create("off");
    kid->transform()->SetParent(root->transform());
    off->transform()->SetParent(root->transform());
    auto* a = root->AddComponent<QBase>();
    auto* b = kid->AddComponent<QDerived>();
    auto* c = off->AddComponent<QBase>();
    root->AddComponent<QOther>();  // has no such method: skipped silently
    off->SetActive(false);

    // The return value is the number of receivers reached. Sending stays on the node, broadcasting
    // goes down and takes in the child, and the upward call takes in the child and the root. The
    // inactive node is passed over.
    EXPECT_EQ(root->SendMessage("OnHit", Variant(3)), 1);
    EXPECT_EQ(root->BroadcastMessage("OnHit", Variant(2)), 2);
    EXPECT_EQ(kid->SendMessageUpwards("Ping"), 2);
    // The surplus argument is dropped and the call still counts as delivered.
    EXPECT_EQ(kid->SendMessage("Ping", Variant(9)), 1);  // an argument the receiver does not take
    EXPECT_EQ(root->SendMessage("Nobody"), 0);
    // Engine members are not receivers: neither the Transform's nor those every component has.
    EXPECT_EQ(root->SendMessage("Translate", Variant(Vector3(1, 0, 0))), 0);
    EXPECT_EQ(root->transform()->position(), Vector3(0, 0, 0));
    // Had this been delivered, it would have passed "Ping" on, and the ping count of the root
    // component below would be 2 instead of 1.
    EXPECT_EQ(root->SendMessage("SendMessage", Variant("Ping")), 0);
    // The sum of 3 from the direct send and 2 from the broadcast; the child got only the
    // broadcast.
    EXPECT_EQ(a->hits, 5);
    EXPECT_EQ(b->hits, 2);
    EXPECT_EQ(c->hits, 0);  // inactive nodes receive nothing
    EXPECT_EQ(a->pings, 1);
    EXPECT_EQ(b->pings, 2);
    b->set_enabled(false);  // disabled behaviours still take messages
    EXPECT_EQ(kid->SendMessage("Ping"), 1);
}

TEST_F(SceneGraph, FindByNameAndPathSeesActiveNodesOnly) {
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* b2 = GameObject::Create("b");
    GameObject* c = GameObject::Create("c");
    b->transform()->SetParent(a->transform());
    b2->transform()->SetParent(a->transform());
    // Only the second of the two nodes named "b" has the child, so a search that settles for the
    // first match cannot resolve "b/c".
    c->transform()->SetParent(b2->transform());
    EXPECT_EQ(GameObject::Find("a"), a);
    EXPECT_EQ(GameObject::Find("b/c"), c);  // backtracks past the first "b"
    EXPECT_EQ(GameObject::Find("/a/b/c"), c);
    EXPECT_EQ(GameObject::Find("a/b/c"), c);
    EXPECT_EQ(GameObject::Find("/b/c"), nullptr);  // "/" starts at a root
    EXPECT_EQ(GameObject::Find("c"), c);
    EXPECT_EQ(GameObject::Find(""), nullptr);
    // Takes "c" out of reach along with its parent, while the name "b" still resolves to the
    // first, active node.
    b2->SetActive(false);
    EXPECT_EQ(GameObject::Find("c"), nullptr);
    EXPECT_EQ(GameObject::Find("b"), b);

    Scene* other = SceneManager::CreateScene("other");
    // Creating a scene does not make it current. New nodes go to the active scene, so this call
    // has to come before the next Create.
    SceneManager::SetActiveScene(other);
    GameObject* z = GameObject::Create("z");
    EXPECT_EQ(z->scene(), other);
    EXPECT_EQ(GameObject::Find("z"), z);
}

TEST_F(SceneGraph, TagsAndLayersComeFromTheSettings) {
    GameObject* g = GameObject::Create("g");
    EXPECT_EQ(g->tag(), "Untagged");
    // A tag must be in the settings before a node can carry it; the same assignment succeeds once
    // it has been added.
    EXPECT_THROW(g->set_tag("Boss"), ArgumentError);
    TagManager::AddTag("Boss");
    g->set_tag("Boss");
    EXPECT_TRUE(g->CompareTag("Boss"));
    EXPECT_EQ(GameObject::FindWithTag("Boss"), g);
    // Starts with a null entry so that an empty result proves the list was cleared and not merely
    // left alone.
    std::vector<GameObject*> found{nullptr};
    GameObject::FindGameObjectsWithTag("Player", found);
    EXPECT_TRUE(found.empty());

    TagManager::SetLayerName(9, "Ground");
    EXPECT_EQ(LayerMask::NameToLayer("Ground"), 9);
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("Nope"), -1);
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);
    EXPECT_EQ(LayerMask::LayerToName(9), "Ground");
    EXPECT_EQ(LayerMask::LayerToName(32), "");
    // Each known name sets the bit of its index and an unknown one adds nothing: 1 | 512 = 513.
    EXPECT_EQ(LayerMask::GetMask({"Default", "Ground", "Nope"}), (1 << 0) | (1 << 9));
    // Valid layers run from 0 to 31. The refused values on either side leave the last good one in
    // place.
    g->set_layer(31);
    EXPECT_THROW(g->set_layer(32), ArgumentError);
    EXPECT_THROW(g->set_layer(-1), ArgumentError);
    EXPECT_EQ(g->layer(), 31);
}

TEST_F(SceneGraph, InstantiateRemapsInternalReferencesAndKeepsOutsideOnes) {
    // Needed before set_tag below, which throws for a tag that has not been added.
    TagManager::AddTag("Boss");
    GameObject* outside = GameObject::Create("outside");
    GameObject* tpl = GameObject::Create("tpl");
    GameObject* inner = GameObject::Create("inner");
    inner->transform()->SetParent(tpl->transform());
    inner->transform()->set_localPosition({0, 1, 0});
    inner->set_layer(4);
    inner->SetActive(false);
    tpl->set_tag("Boss");
    auto* h = tpl->AddComponent<Holder>();
    h->hp = 42;
    h->offset = {1, 2, 3};
    h->label = "x";
    h->self = h;
    h->inner = inner;
    h->outer = outside;
    // Mixes a node inside the template, one outside it and the template's root. In the copy the
    // first and last must point to their counterparts and the middle one must stay as it is.
    h->list = {inner, outside, tpl};
    h->set_enabled(false);

    auto* copy = Instantiate(tpl);
    ASSERT_NE(copy, tpl);
    // Only the root's name gets the suffix; the child keeps its own, which is why the path lookup
    // below can use "inner".
    EXPECT_EQ(copy->name(), "tpl(Clone)");
    EXPECT_EQ(copy->tag(), "Boss");
    EXPECT_EQ(copy->scene(), SceneManager::GetActiveScene());
    auto* hc = copy->GetComponent<Holder>();
    ASSERT_TRUE(hc);
    // Transform::Find returns this child although it is inactive, unlike GameObject::Find, which
    // passes over inactive nodes.
    Transform* ic = copy->transform()->Find("inner");
    ASSERT_TRUE(ic);
    EXPECT_EQ(ic->gameObject()->name(), "inner");
    EXPECT_EQ(ic->gameObject()->layer(), 4);
    EXPECT_FALSE(ic->gameObject()->activeSelf());
    EXPECT_EQ(ic->localPosition(), Vector3(0, 1, 0));
    EXPECT_EQ(hc->hp, 42);
    // Awake runs on the copy even though the copied behaviour is disabled.
    EXPECT_EQ(hc->hpSeenInAwake, 42);  // fields are in place before Awake
    EXPECT_EQ(hc->offset, Vector3(1, 2, 3));
    EXPECT_EQ(hc->label, "x");
    EXPECT_FALSE(hc->enabled());
    EXPECT_EQ(hc->self, hc);
    EXPECT_EQ(hc->inner, ic->gameObject());
    EXPECT_EQ(hc->outer.get(), outside);
    EXPECT_EQ(hc->list, (std::vector<GameObject*>{ic->gameObject(), outside, copy}));
    EXPECT_EQ(h->self, h);  // the template is untouched

    // A component as template gives the copy's component; placement with parent and pose.
    GameObject* parent = GameObject::Create("parent");
    parent->transform()->set_position({10, 0, 0});
    tpl->transform()->set_localPosition({1, 0, 0});
    auto* local = Instantiate(tpl, parent->transform());
    EXPECT_EQ(local->transform()->parent(), parent->transform());
    // The template's local position is kept and read against the new parent: 10 + 1 = 11 on x.
    EXPECT_EQ(local->transform()->position(), Vector3(11, 0, 0));
    // Here the pose is given in world space and replaces the template's own. A yaw of 90 degrees
    // turns the forward axis from +z to +x.
    Holder* hc2 = Instantiate(h, Vector3{0, 0, 5}, Quaternion::Euler(0, 90, 0));
    EXPECT_EQ(hc2->transform()->position(), Vector3(0, 0, 5));
    EXPECT_EQ(hc2->transform()->forward(), Vector3(1, 0, 0));
    EXPECT_EQ(hc2->self, hc2);
    // A scene is an Object but neither a node nor a component, so it cannot serve as a template.
    EXPECT_THROW(Instantiate(static_cast<Object*>(SceneManager::GetActiveScene())), ArgumentError);
}

TEST_F(SceneGraph, ScenesCreateMoveAndUnload) {
    Scene* first = SceneManager::GetActiveScene();
    EXPECT_EQ(first->name(), "Untitled");
    GameObject* a = GameObject::Create("a");
    GameObject* b = GameObject::Create("b");
    GameObject* kid = GameObject::Create("kid");
    kid->transform()->SetParent(b->transform());
    b->AddComponent<QBase>();
    Scene* second = SceneManager::CreateScene("second");
    // Scene names are unique; a duplicate is refused rather than returning the existing scene.
    EXPECT_THROW(SceneManager::CreateScene("second"), ArgumentError);
    EXPECT_EQ(SceneManager::GetActiveScene(), first);
    EXPECT_EQ(SceneManager::GetSceneByName("second"), second);
    EXPECT_EQ(SceneManager::sceneCount(), 2);

    SceneManager::MoveGameObjectToScene(b, second);
    EXPECT_EQ(b->scene(), second);
    EXPECT_EQ(kid->scene(), second);  // the subtree moves along
    // Only a root can be moved between scenes. To take a child out of its tree, give it a parent
    // in the other scene, as is done below.
    EXPECT_THROW(SceneManager::MoveGameObjectToScene(kid, first), ArgumentError);
    std::vector<GameObject*> roots{nullptr};
    first->GetRootGameObjects(roots);
    EXPECT_EQ(roots, std::vector<GameObject*>{a});
    kid->transform()->SetParent(a->transform());  // reparenting across scenes changes the scene
    EXPECT_EQ(kid->scene(), first);

    int unloaded = 0;
    // The callback counts only the scene named "second", so the unloading of the other scenes does
    // not disturb the expected 1.
    SceneManager::sceneUnloaded().Add([&](Scene* s) { unloaded += s->name() == "second"; });
    Ref<Scene> rs(second);
    Ref<GameObject> rb(b);
    EXPECT_TRUE(SceneManager::SetActiveScene(second));
    Scene* third = SceneManager::CreateScene("third");
    SceneManager::SetActiveScene(third);
    EXPECT_EQ(GameObject::Create("c")->scene(), third);
    SceneManager::SetActiveScene(second);
    // Unloading is covered with the async operation; the internal path frees the scene's nodes.
    SceneManager::UnloadAll();
    EXPECT_FALSE(rs);
    EXPECT_FALSE(rb);
    EXPECT_EQ(unloaded, 1);
}

// What scripts see is what the registry holds: drive a node through it alone.
TEST_F(SceneGraph, RegistryExposesTheSceneMembers) {
    auto& reg = TypeRegistry::Instance();
    const TypeInfo* goType = reg.Find("GameObject");
    ASSERT_TRUE(goType);
    EXPECT_FALSE(goType->factory);  // nodes come from GameObject.Create
    // Picks the first overload that takes as many inputs as there are arguments, without comparing
    // types, and returns its first result, or an empty Variant when it has none. A null self is
    // passed for static methods.
    auto call = [](const TypeInfo* t, void* self, const char* name, std::vector<Variant> args) {
        const MethodInfo* m = t->FindMethod(name);
        if (!m) throw ArgumentError(std::string("no method ") + name);
        for (auto& o : m->overloads)
            if (o.InputCount() == args.size()) {
                std::vector<Variant> r;
                o.invoke(self, args, r);
                return r.empty() ? Variant() : r[0];
            }
        throw ArgumentError(std::string("no overload of ") + name);
    };
    auto* g = call(goType, nullptr, "Create", {Variant("hero")}).AsObjectOf<GameObject>();
    ASSERT_TRUE(g);
    // The receiver travels as void*, which loses its type. Casting to Object* first fixes the
    // address the registry can turn back into an object, as with the other instance calls here.
    auto* q = call(goType, static_cast<Object*>(g), "AddComponent", {Variant("QBase")}).AsObjectOf<QBase>();
    ASSERT_TRUE(q);
    EXPECT_EQ(call(goType, static_cast<Object*>(g), "GetComponent", {Variant("QBase")}).AsObject(), q);
    goType->SetProperty(static_cast<Object*>(g), "layer", Variant(3));
    EXPECT_EQ(g->layer(), 3);
    EXPECT_TRUE(goType->GetProperty(static_cast<Object*>(g), "activeInHierarchy").AsBool());
    call(goType, static_cast<Object*>(g), "SetActive", {Variant(false)});
    EXPECT_FALSE(g->activeInHierarchy());
    // Must be switched on again, since the path search for "hero/kid" further down sees only
    // active nodes.
    call(goType, static_cast<Object*>(g), "SetActive", {Variant(true)});

    const TypeInfo* trType = reg.Find("Transform");
    Object* tr = goType->GetProperty(static_cast<Object*>(g), "transform").AsObject();
    ASSERT_EQ(tr, g->transform());
    trType->SetProperty(tr, "position", Variant(Vector3(1, 2, 3)));
    EXPECT_EQ(g->transform()->position(), Vector3(1, 2, 3));
    GameObject* kid = GameObject::Create("kid");
    // Passes both arguments because the overload is chosen by their number.
    call(trType, static_cast<Object*>(kid->transform()), "SetParent", {Variant(tr), Variant(false)});
    EXPECT_EQ(trType->GetProperty(tr, "childCount").AsInt(), 1);
    EXPECT_EQ(call(trType, tr, "Find", {Variant("kid")}).AsObject(), kid->transform());
    EXPECT_EQ(call(goType, nullptr, "Find", {Variant("hero/kid")}).AsObject(), kid);

    auto* copy = call(goType, nullptr, "Instantiate", {Variant(static_cast<Object*>(g))}).AsObjectOf<GameObject>();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name(), "hero(Clone)");
    Ref<GameObject> rc(copy);
    // The copy is destroyed within the call, so its Ref is already false on the next line, with no
    // frame in between.
    call(goType, nullptr, "DestroyImmediate", {Variant(static_cast<Object*>(copy))});
    EXPECT_FALSE(rc);
    EXPECT_TRUE(reg.Find("SceneManager"));
    EXPECT_TRUE(reg.Find("LayerMask"));
    EXPECT_TRUE(reg.Find("LoadSceneMode"));
}
