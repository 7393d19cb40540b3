// The skin controller on plain scene nodes: model moves, material state and its routing, baking.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avatar/skin/SkinController.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/MacroNames.h"
#include "render/RenderInstancing.h"
#include "render/ShaderIDs.h"
#include "support/CaptureLog.h"

namespace {

using namespace vantor;
using avatar::SkinController;
using engine::Color;
using engine::GameObject;
using engine::Material;

// Checks how a controller takes over a model's children, drives the material of the renderer among
// them, and hands its settings on to child controllers. The fixture gives each test a fresh scene
// and a log that records lines. A test makes a node with Holder(), feeds it a model from Model()
// through Skin(), then reads the result from the controller's material or from the renderer.
// Skin() comes before the material settings, because the material they write to arrives with the
// model. The last test stands apart from the fixture and checks skinned mesh baking against
// vertices worked out by hand.
class Skins : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::CreateScene("Skins");
        log = std::make_shared<testsupport::CaptureLog>();
        CoreFoundation::Log::SetLogHandler(log);
    }

    // An object node with its controller.
    std::shared_ptr<SkinController> Holder(const std::string& name = "obj") {
        GameObject* node = GameObject::Create(name);
        return CoreFoundation::VantorController::AttachController<SkinController>(node);
    }
    // A model root: a bone, then a renderer node drawing with `shared` (plain or skinned).
    GameObject* Model(bool skinned = false) {
        // The order of the children matters to the tests: the bone is child 0 and the body with
        // the renderer is child 1, so GetChild(1) and lastChildren().back() both find the
        // renderer's node.
        GameObject* root = GameObject::Create("model");
        GameObject::Create("Bip001 Pelvis")->transform()->SetParent(root->transform(), false);
        GameObject* body = GameObject::Create("body");
        body->transform()->SetParent(root->transform(), false);
        // The two branches yield different pointer types, and the cast on one of them gives the
        // conditional a common type, the base Renderer.
        engine::Renderer* r = skinned
                                  ? static_cast<engine::Renderer*>(body->AddComponent<engine::SkinnedMeshRenderer>())
                                  : body->AddComponent<engine::MeshRenderer>();
        // The renderer gets a raw pointer while the fixture keeps ownership, so `shared` has to
        // outlive the use of the models in a test.
        r->set_sharedMaterial(shared.get());
        return root;
    }

    std::unique_ptr<Material> shared = std::make_unique<Material>();
    std::shared_ptr<testsupport::CaptureLog> log;
};

TEST_F(Skins, AModelsChildrenMoveUnderTheNodeAndGoBackToTheKeptRootOrAreDestroyed) {
    auto c = Holder();
    int changed = 0;
    c->AddSkinChanged([&] { ++changed; });
    GameObject* first = Model();
    // The last argument is about this model's own later fate: true keeps its emptied root, so that
    // the next Skin() can give the children back to it.
    c->Skin(first, nullptr, true);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(c->transform->childCount(), 2);
    EXPECT_EQ(first->transform()->childCount(), 0);
    EXPECT_EQ(c->lastSkinRoot(), first);
    EXPECT_NE(c->material(), nullptr);
    EXPECT_NE(c->material(), shared.get());  // the renderer's own copy

    c->Skin(first, nullptr, true);  // the same root again: nothing, no event
    EXPECT_EQ(changed, 1);

    // Cached: the next model hands the children back to the kept root.
    GameObject* second = Model();
    // The Ref turns false once its object is destroyed, which a raw pointer could not show.
    engine::Ref<GameObject> secondRef(second);
    c->Skin(second, nullptr, false);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(first->transform()->childCount(), 2);
    EXPECT_EQ(c->lastSkinRoot(), nullptr);
    // Runs the pending destroys by hand, since no frame loop turns in this test.
    engine::Lifecycle::ProcessDestroys();
    EXPECT_FALSE(secondRef);  // the emptied root went at frame end

    // Not cached: the next model destroys the previous children at once.
    engine::Ref<engine::Transform> old = c->lastChildren().front();
    // This call passes true, but the children being replaced came in with false, and that earlier
    // value decides that they are destroyed. No ProcessDestroys() follows, so the next check
    // proves it happened within the call.
    c->Skin(Model(), nullptr, true);
    EXPECT_FALSE(old);
    EXPECT_EQ(c->transform->childCount(), 2);
}

TEST_F(Skins, AnAssetIsRefusedWithAWarningAndNothingChanges) {
    auto c = Holder();
    int changed = 0;
    c->AddSkinChanged([&] { ++changed; });
    GameObject* asset = GameObject::CreateDetached("template");
    GameObject::CreateDetached("child")->transform()->SetParent(asset->transform(), false);
    c->Skin(asset, nullptr, true);
    EXPECT_EQ(changed, 0);
    // The refusal has to come before any child is moved; a half-done move would leave the template
    // short of its child.
    EXPECT_EQ(asset->transform()->childCount(), 1);
    // Stops the test here if nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(log->lines.empty());
    EXPECT_EQ(log->lines.back(), "W:The skin object cannot be a asset. please instance it first.");
    // Nothing took the template over, so the test that created it destroys it.
    engine::DestroyImmediate(asset, true);
}

TEST_F(Skins, KeywordsAreCountedAndANewModelClearsTheCounts) {
    auto c = Holder();
    c->Skin(Model(), nullptr, true);
    Material* m = c->material();
    ASSERT_NE(m, nullptr);
    struct Step {
        bool enable;
        bool on;
    };
    // Two enables need two disables; a disable without an enable switches it off at once.
    for (Step s : {Step{true, true}, Step{true, true}, Step{false, true}, Step{false, false}, Step{true, true},
                   Step{false, false}, Step{false, false}}) {
        // The enables still open after each step run 1, 2, 1, 0, 1, 0, and the last disable finds
        // none open. The third step is the telling one: a plain on/off switch would already be off
        // there.
        c->SetMaterialMacro("HIDE_ON", s.enable);
        EXPECT_EQ(m->IsKeywordEnabled("HIDE_ON"), s.on);
    }
    c->SetMaterialMacro("DISSOLVE_ON", true);
    c->SetMaterialMacro("DISSOLVE_ON", true);
    // Two enables are still open when the model changes. Had they carried over, the enable and
    // disable below would go 3, then 2, and leave the keyword on for the new material.
    c->Skin(Model(), nullptr, true);
    EXPECT_EQ(c->MacroCount("DISSOLVE_ON"), 0);
    c->SetMaterialMacro("DISSOLVE_ON", true);
    c->SetMaterialMacro("DISSOLVE_ON", false);
    EXPECT_FALSE(c->material()->IsKeywordEnabled("DISSOLVE_ON"));
}

TEST_F(Skins, ColoursReachChildControllersAndALateChildTakesThemButNotKeywords) {
    auto parent = Holder("owner");
    auto child = Holder("weapon");
    parent->Skin(Model(), nullptr, true);
    child->Skin(Model(), nullptr, true);
    // This child joins before any colour is set, so it gets both through the parent's setters,
    // while `late` further down gets them from SetParent() itself.
    child->SetParent(parent.get());
    const Color tint(1, 0, 0, 1), add(0, 0.5f, 0, 1);
    parent->SetTintColor(tint);
    parent->SetAddColor(add);
    EXPECT_EQ(child->material()->GetColor(render::ShaderIDs::Tint), tint);
    EXPECT_EQ(child->material()->GetColor(render::ShaderIDs::AddColor), add);

    // Set while `child` is attached and `late` is not, which is what separates the two keyword
    // checks below.
    parent->SetMaterialMacro("HIGHLIGHT_EDGE_ON", true);
    auto late = Holder("late");
    late->Skin(Model(), nullptr, true);
    late->SetParent(parent.get());
    EXPECT_EQ(late->material()->GetColor(render::ShaderIDs::Tint), tint);
    EXPECT_EQ(late->material()->GetColor(render::ShaderIDs::AddColor), add);
    EXPECT_FALSE(late->material()->IsKeywordEnabled("HIGHLIGHT_EDGE_ON"));
    EXPECT_TRUE(child->material()->IsKeywordEnabled("HIGHLIGHT_EDGE_ON"));

    // Leaving resets to white and black; the parent no longer reaches it.
    late->SetParent(nullptr);
    EXPECT_EQ(late->material()->GetColor(render::ShaderIDs::Tint), Color(1, 1, 1, 1));
    EXPECT_EQ(late->material()->GetColor(render::ShaderIDs::AddColor), Color(0, 0, 0, 1));
    // Blue differs from both the old tint and the reset white, so a setter that still reached
    // `late` would show.
    parent->SetTintColor(Color(0, 0, 1, 1));
    EXPECT_EQ(late->material()->GetColor(render::ShaderIDs::Tint), Color(1, 1, 1, 1));
    EXPECT_EQ(parent->childCount(), 1u);

    // A child that is gone drops out of the walk.
    CoreFoundation::VantorController::DetachController<SkinController>(child->gameObject.get());
    // Detaching takes the controller off its node, but this shared_ptr would still hold it, so it
    // has to be let go as well.
    child.reset();
    // Setting a colour walks the children, here with one that no longer exists; the count is read
    // after that walk.
    parent->SetTintColor(tint);
    EXPECT_EQ(parent->childCount(), 0u);
}

TEST_F(Skins, ATintOnOneCopyLeavesTheOtherCopyAndTheSharedMaterialAlone) {
    auto a = Holder("a");
    auto b = Holder("b");
    a->Skin(Model(), nullptr, true);
    b->Skin(Model(), nullptr, true);
    // Read after both models are in place, so that the later comparison covers the tint call
    // alone. The shared material is compared with its own earlier value because the test never
    // gives it a tint.
    const Color before = shared->GetColor(render::ShaderIDs::Tint);
    a->SetTintColor(Color(1, 0, 0, 1));
    EXPECT_EQ(a->material()->GetColor(render::ShaderIDs::Tint), Color(1, 0, 0, 1));
    EXPECT_EQ(b->material()->GetColor(render::ShaderIDs::Tint), Color(1, 1, 1, 1));
    EXPECT_EQ(shared->GetColor(render::ShaderIDs::Tint), before);
}

TEST_F(Skins, ASettingAfterTheMaterialIsGoneWritesNothingAndTheKeywordSwitchUnbinds) {
    auto c = Holder();
    c->Skin(Model(), nullptr, true);
    // The renderer, and with it its own material copy, goes.
    engine::DestroyImmediate(c->lastChildren().back()->gameObject());
    // The controller must notice that the material died with its renderer and answer null, not a
    // stale pointer. The setters that follow run in that state and must return quietly.
    EXPECT_EQ(c->material(), nullptr);
    c->SetMaterialMacro("HIDE_ON", true);
    c->SetMaterialFloat(7, 1.0f);
    c->SetTintColor(Color(1, 0, 0, 1));
    // An enable that found no material is not counted, so it leaves nothing for a later disable to
    // balance.
    EXPECT_EQ(c->MacroCount("HIDE_ON"), 0);
}

TEST_F(Skins, SamplingListsThisControllersBakeThenItsDescendantsAndSkipsAPlainFirstRenderer) {
    auto root = Holder("root");
    auto mid = Holder("mid");
    auto leaf = Holder("leaf");
    auto plain = Holder("plain");
    root->Skin(Model(true), nullptr, true);
    mid->Skin(Model(true), nullptr, true);
    leaf->Skin(Model(true), nullptr, true);
    plain->Skin(Model(false), nullptr, true);
    mid->SetParent(root.get());
    leaf->SetParent(mid.get());
    plain->SetParent(root.get());
    std::vector<avatar::BakedMesh> out;
    root->SampleBakedMesh(out);
    // An assert, since the lines below index three entries.
    ASSERT_EQ(out.size(), 3u);  // plain adds nothing but is still visited
    // Pointers are compared, so an entry has to carry the controller's own material, not an equal
    // copy.
    EXPECT_EQ(out[0].material.get(), root->material());
    EXPECT_EQ(out[1].material.get(), mid->material());
    EXPECT_EQ(out[2].material.get(), leaf->material());
    // Model() sets no mesh on its skinned renderers; their entries are listed all the same, with
    // mesh_ref unset.
    for (auto& r : out) EXPECT_FALSE(r.mesh_ref);
}

TEST_F(Skins, WithInstancingTheSettingsGoToTheInstancingComponentUncounted) {
    auto c = Holder();
    GameObject* model = Model();
    // Looked up before Skin(), which moves the children away and leaves the model root without a
    // child 1.
    auto* body = model->transform()->GetChild(1)->gameObject()->GetComponent<engine::MeshRenderer>();
    auto* ri = c->gameObject->AddComponent<render::RenderInstancing>();
    // The component has to know its renderer before Skin() receives it, because the material it
    // reports afterwards is that renderer's.
    ri->meshRenderer = body;
    c->Skin(model, ri, true);
    ASSERT_NE(c->material(), nullptr);
    EXPECT_TRUE(c->material()->enableInstancing);
    EXPECT_EQ(ri->material(), body->sharedMaterial());  // InitVars ran
    c->SetMaterialMacro("HIDE_ON", true);
    c->SetMaterialMacro("HIDE_ON", true);
    c->SetMaterialMacro("HIDE_ON", false);  // one disable is enough: the component keeps a bit, no count
    // With counting, two enables and one disable would leave one open and the bit set.
    EXPECT_EQ(ri->macroCode() & render::MacroCodes::HIDE_ON, 0);
    EXPECT_EQ(c->MacroCount("HIDE_ON"), 0);
    c->SetTintColor(Color(0, 1, 0, 1));
    EXPECT_EQ(body->material()->GetColor(render::ShaderIDs::Tint), Color(0, 1, 0, 1));

    // The component gone: the bound setters do nothing.
    engine::DestroyImmediate(ri);
    c->SetMaterialMacro("HIDE_ON", true);
    c->SetTintColor(Color(0, 0, 1, 1));
    // Still the green from before: with the component gone, the blue is dropped and does not fall
    // back to writing the renderer's material directly.
    EXPECT_EQ(body->material()->GetColor(render::ShaderIDs::Tint), Color(0, 1, 0, 1));
}

// Two bones along x; bone 1 turned 90 degrees about z at (1, 0, 0), bone 0 moved up by 1. Bind poses
// are the bones' inverse rest matrices (rest: bone 0 at the origin, bone 1 at (1, 0, 0)).
TEST(BakeMesh, ATwoBonePoseBakesToTheVerticesWorkedByHand) {
    engine::SceneManager::CreateScene("Bake");
    GameObject* host = GameObject::Create("host");
    host->transform()->set_localPosition(engine::Vector3(10, 0, 0));  // baking is in the renderer's space
    GameObject* b0 = GameObject::Create("Bip001 Pelvis");
    GameObject* b1 = GameObject::Create("Bip001 Spine");
    b0->transform()->SetParent(host->transform(), false);
    b1->transform()->SetParent(host->transform(), false);
    auto* smr = host->AddComponent<engine::SkinnedMeshRenderer>();
    engine::Mesh mesh;
    std::vector<engine::Vector3> v = {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}};
    mesh.SetVertices(v);
    std::vector<engine::BoneWeight> w(3);
    // Four bone indices, then their four weights. The first two vertices follow one bone fully;
    // the third is split evenly between bones 0 and 1.
    w[0] = {0, 0, 0, 0, 1, 0, 0, 0};
    w[1] = {1, 0, 0, 0, 1, 0, 0, 0};
    w[2] = {0, 1, 0, 0, 0.5f, 0.5f, 0, 0};
    mesh.SetBoneWeights(w);
    smr->set_sharedMesh(&mesh);
    // The bone indices in the weights pick from this list and from bindposes alike, so both must
    // keep the same order.
    smr->bones = {b0->transform(), b1->transform()};
    // Takes a vertex into bone 1's own space: (2,0,0) becomes (1,0,0), the quarter turn makes it
    // (0,1,0), and the bone's position brings it to (1,1,0).
    smr->bindposes = {engine::Matrix4x4::identity(), engine::Matrix4x4::Translate(engine::Vector3(-1, 0, 0))};
    b0->transform()->set_localPosition(engine::Vector3(0, 1, 0));
    b1->transform()->set_localPosition(engine::Vector3(1, 0, 0));
    b1->transform()->set_localRotation(engine::Quaternion::Euler(0, 0, 90));
    engine::Mesh baked;
    smr->BakeMesh(&baked);
    ASSERT_EQ(baked.vertexCount(), 3);
    // Compares within a tolerance, because a 90 degree turn in floats leaves tiny remainders where
    // the hand result has zeros.
    auto near = [](engine::Vector3 a, engine::Vector3 b) {
        return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f && std::abs(a.z - b.z) < 1e-4f;
    };
    // (0,0,0) on bone 0: up by 1. (2,0,0) on bone 1: one unit past the joint, turned to +y.
    // (1,0,0) half and half: (1,1,0) and (1,0,0) average to (1,0.5,0).
    EXPECT_TRUE(near(baked.vertices()[0], {0, 1, 0}));
    // A bake in world space would give x = 11 here, from the host's offset of 10.
    EXPECT_TRUE(near(baked.vertices()[1], {1, 1, 0}));
    EXPECT_TRUE(near(baked.vertices()[2], {1, 0.5f, 0}));
    // The mesh is a local that ends with this function while the renderer stays in the scene, so
    // the pointer is cleared first.
    smr->set_sharedMesh(nullptr);
}

}  // namespace
