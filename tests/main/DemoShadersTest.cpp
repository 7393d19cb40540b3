// The demo content's shader bundle answers the scene widgets' shader lookups once it is open.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "assets/BundlePacker.h"
#include "assets/ShaderCache.h"
#include "assets/SimpleBundleLoader.h"
#include "engine/assets/AssetBundle.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "render/Shaders.h"
#include "render/scene/OcclusionFading.h"
#include "render/scene/SceneCulling.h"
#include "support/NullAssetsServices.h"

namespace {

using namespace vantor;
namespace fs = std::filesystem;

// Takes the shader names from the constants of the widgets' own classes, so a name changed on one
// side only, in the code or in the content, fails here.
TEST(DemoShaders, TheShaderBundleHoldsTheGlowAndOcclusionShaders) {
    fs::path root = fs::temp_directory_path() / ("vantor-demo-shaders-" + std::to_string(::getpid()));
    fs::remove_all(root);
    assets::BundlePacker::Options o;
    o.contentDir = std::string(VANTOR_SOURCE_DIR) + "/content/demo";
    o.outDir = (root / "streaming").string();
    o.version = "1.0.0.0";
    // An empty skipped list means the packer left nothing of the demo out.
    EXPECT_TRUE(assets::BundlePacker::Pack(o).skipped.empty());
    // Has to point at the packer's output directory before the bundle is asked for by name below.
    engine::Application::SetStreamingAssetsPath((root / "streaming").string());
    engine::Application::SetPersistentDataPath((root / "persist").string());
    vantor::testing::NullAssetsServices services;
    // Install is given plain pointers to this cache and to a member of services, so both locals
    // stay alive until the end of the test.
    auto cache = render::Shaders::AssetCache();
    assets::AssetsServices::Install({&services.cameraRender, cache.get()});

    // The bundle is opened before the lookups, which are to be answered from it; without it there
    // is no point in going on.
    ASSERT_NE(assets::SimpleBundleLoader::Instance().LoadBundleByName("res/engine_shaders.vantor3d"), nullptr);
    for (const char* name : {render::GlowMaterial::kShader, render::OcclusionManager::kShader}) {
        // The null check has to end the test, because the next line dereferences the shader.
        engine::Shader* s = render::Shaders::Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->name(), name);
    }

    // The bundles are closed before the directory that holds their files is deleted.
    engine::AssetBundle::UnloadAllAssetBundles(true);
    fs::remove_all(root);
}

}  // namespace
