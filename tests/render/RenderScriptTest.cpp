// The rendering classes as the game's binder hands them to scripts.
#include <gtest/gtest.h>

#include <memory>

#include "app/host/LuaBinder.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneManager.h"
#include "engine/script/LuaState.h"
#include "render/RenderModuleTypes.h"

namespace {

using namespace vantor;
using namespace vantor::engine;

// Exposes engine rendering objects to Lua and checks that both sides work on the same data. Global
// puts a native object under a Lua name, Eval runs a chunk and returns the Lua global r, and the
// test then reads the native object to see what the script changed. Every test gets its own bound
// Lua state.
struct RenderScript : ::testing::Test {
    void SetUp() override {
        S = std::make_unique<LuaState>();
        app::LuaAutoBinder::Bind(*S);
    }
    void TearDown() override { S.reset(); }
    Variant Eval(const std::string& code) {
        S->DoString(code);
        lua_getglobal(S->L(), "r");
        Variant v = S->ToAny(-1);
        lua_pop(S->L(), 1);
        return v;
    }
    // Lua is given the address of an object owned elsewhere, so the object must still be alive
    // whenever a chunk uses the name.
    void Global(const char* name, Object* o) {
        S->Push(Variant(o));
        lua_setglobal(S->L(), name);
    }
    std::unique_ptr<LuaState> S;
};

// The matrix sum packs five checks into one number: the translation gives 1, 2 * 10 and 3 * 100,
// the untouched identity gives 0 and the edited copy 9 * 1000, so 9321 in all. A shared identity
// would add 9 more.
TEST_F(RenderScript, MatricesMaterialsLightsTexturesAndCameras) {
    EXPECT_TRUE(Eval("r = Matrix4x4 ~= nil and Material ~= nil and Light ~= nil and Texture ~= nil and Texture2D ~= nil"
                     " and RenderTexture ~= nil and RenderPipelineAsset ~= nil and Camera ~= nil")
                    .AsBool());
    // Matrices are values: a script's copy changes alone.
    EXPECT_FLOAT_EQ(
        Eval(
            "local m = Matrix4x4.TRS(Vector3.New(1, 2, 3), Quaternion.identity, Vector3.one)\n"
            "local c = Matrix4x4.identity; c.m03 = 9\n"
            "r = m.m03 + m.m13 * 10 + m:MultiplyPoint3x4(Vector3.zero).z * 100 + Matrix4x4.identity.m03 + c.m03 * 1000")
            .AsNumber(),
        1 + 20 + 300 + 0 + 9000);
    EXPECT_TRUE(Eval("r = (Matrix4x4.Scale(Vector3.New(2, 2, 2)) * Matrix4x4.identity).m11 == 2").AsBool());

    // Declared before the material that points to it, so it is destroyed after it.
    auto shader = std::make_unique<Shader>();
    shader->set_name("Game/S");
    shader->SetPasses({"Forward"});
    Material mat(shader.get());
    Global("mat", &mat);
    Eval(
        "mat:EnableKeyword('DISSOLVE_ON'); mat:SetColor('_Tint', Color.New(1, 0, 0, 1)); mat.renderQueue = 3100\n"
        "mat:SetMatrix('_M', Matrix4x4.Translate(Vector3.New(0, 5, 0))); mat:SetFloatArray('_W', {1, 2})");
    EXPECT_TRUE(mat.IsKeywordEnabled("DISSOLVE_ON"));
    EXPECT_EQ(mat.GetColor(Shader::PropertyToID("_Tint")), Color(1, 0, 0, 1));
    EXPECT_EQ(mat.renderQueue(), 3100);
    // Row 1, column 3 is the y translation, the same cell that Lua calls m13; added to the queue
    // 3100 it makes the 3105 below.
    EXPECT_FLOAT_EQ(mat.GetMatrix(Shader::PropertyToID("_M"))(1, 3), 5);
    EXPECT_EQ(mat.GetFloatArray(Shader::PropertyToID("_W")), (std::vector<float>{1, 2}));
    EXPECT_EQ(Eval("r = mat.renderQueue + mat:GetMatrix('_M').m13").AsNumber(), 3105);

    GameObject* g = GameObject::Create("lamp");
    auto* light = static_cast<Light*>(g->AddComponent(Light::StaticType()));
    auto* cam = static_cast<Camera*>(g->AddComponent(Camera::StaticType()));
    Global("light", light);
    Global("cam", cam);
    // The script sets the enumeration by number: 2 arrives as LightType::Point.
    Eval("light.intensity = 2.5; light.type = 2; light.color = Color.New(0, 1, 0, 1)");
    EXPECT_FLOAT_EQ(light->intensity, 2.5f);
    EXPECT_EQ(light->type, LightType::Point);
    // In a perspective matrix m00 equals m11 divided by the aspect ratio, so the difference is 0
    // whatever the field of view.
    EXPECT_NEAR(Eval("r = cam.projectionMatrix.m00 - cam.projectionMatrix.m11 / cam.aspect").AsNumber(), 0, 1e-6);

    EXPECT_EQ(Eval("local t = RenderTexture.GetTemporary(64, 32, 0); r = t.width + t.height; "
                   "RenderTexture.ReleaseTemporary(t)")
                  .AsInt(),
              96);
    // The chunk released its texture after reading the size; a lost release would leave the count
    // at 1.
    EXPECT_EQ(RenderTexture::temporaryInUse(), 0);
}

}  // namespace
