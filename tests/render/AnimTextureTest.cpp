// Baked animation textures: files written by Python's struct module, the size table, the path
// rule, the once-per-process cache and the files that must become remembered misses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/AssetLoader.h"
#include "assets/AssetManager.h"
#include "engine/assets/TextAsset.h"
#include "engine/runtime/Console.h"
#include "render/RenderInstancing.h"

using namespace vantor;
using render::AnimTexture;
using render::RenderInstancing;
namespace fs = std::filesystem;

namespace {

// Fixture files by asset name; texel i holds (i, i + 0.25, -i, 1).
const char* kFixtures = R"(
import struct, sys, os
out = sys.argv[1]
def texels(n):
    return b''.join(struct.pack('<4f', i, i + 0.25, -i, 1.0) for i in range(n))
def write(name, data):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    open(path, 'wb').write(data)
def baked(name, flag, frames, bones, n=None, extra=b''):
    t = 2 if flag else 3
    n = frames * t * bones if n is None else n
    write(name, struct.pack('<?hh', flag, frames, bones) + texels(n) + extra)
baked('Anim/walk.bytes', 0, 30, 20, extra=b'\x7f' * 7)   # trailing bytes are not read
baked('Anim/dq.bytes', 1, 30, 20)
baked('Anim/t256.bytes', 1, 128, 1)                     # 256 texels
baked('Anim/t258.bytes', 1, 129, 1)                     # 258 texels
baked('Anim/t262144.bytes', 1, 32, 4096)                # 262,144 texels
write('Anim/over.bytes', struct.pack('<?hh', 1, 25, 5243))          # 262,150 texels
write('Anim/huge.bytes', struct.pack('<?hh', 0, 32767, 32767))      # past 32 bits
baked('Anim/short.bytes', 0, 30, 20, n=10)
write('Anim/header.bytes', b'\x00\x1e\x00')
write('Anim/negative.bytes', struct.pack('<?hh', 0, -1, 20))
write('Anim/nobones.bytes', struct.pack('<?hh', 0, 30, 0))
)";

// Serves the fixture directory's files as text assets and counts what it is asked.
class FileLoader : public assets::AssetLoader {
public:
    fs::path root;
    std::vector<std::string> asked;
    int loads = 0;
    bool IsExist(const std::string& name, const engine::TypeInfo*) override {
        asked.push_back(name);
        return fs::exists(root / name);
    }
    bool LoadScene(const std::string&) override { return true; }
    bool UnloadScene(const std::string&) override { return true; }

protected:
    engine::Object* LoadImpl(const std::string& name, const engine::TypeInfo*) override {
        ++loads;
        std::ifstream f(root / name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        return held.emplace_back(std::make_unique<engine::TextAsset>(name, std::move(bytes))).get();
    }
    engine::Routine LoadAsyncImpl(assets::AssetHandle::Ptr) override { co_return; }
    void UnloadImpl(const std::string&) override {}
    engine::Routine LoadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }
    engine::Routine UnloadSceneAsyncImpl(assets::AssetSceneHandle::Ptr c) override {
        c->Complete();
        co_return;
    }

private:
    std::vector<std::unique_ptr<engine::TextAsset>> held;
};

class AnimTextures : public ::testing::Test {
protected:
    static inline fs::path dir;
    static void SetUpTestSuite() {
        dir = fs::temp_directory_path() / ("vantor-animtex-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::path script = dir / "make.py";
        std::ofstream(script) << kFixtures;
        std::string cmd = "python3 " + script.string() + " " + dir.string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << "python3 could not write the fixtures";
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }
    void SetUp() override {
        loader = std::make_shared<FileLoader>();
        loader->root = dir;
        assets::AssetManager::SetLoader(loader);
        engine::Console::SetEcho(false);
        engine::Console::StartCapture();
    }
    void TearDown() override {
        engine::Console::StopCapture();
        engine::Console::SetEcho(true);
    }
    static int Logged(const std::string& text) {
        int n = 0;
        for (auto& e : engine::Console::Captured()) n += e.message.find(text) != std::string::npos;
        return n;
    }
    std::shared_ptr<FileLoader> loader;
};

TEST_F(AnimTextures, APlainFileBecomesAPointSampledFloatTextureWithItsTexelsInRowOrder) {
    AnimTexture* t = RenderInstancing::LoadAnimTexture("Anim/walk.anim");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "Anim/walk.bytes");
    EXPECT_EQ(t->nameid, assets::AssetManager::AssetId("Anim/walk.bytes"));
    EXPECT_EQ(t->psize, 1800);
    EXPECT_EQ(t->pitch, 64);
    EXPECT_EQ(t->fcount, 30);
    EXPECT_EQ(t->bcount, 20);
    EXPECT_EQ(t->maxframe, 29);
    EXPECT_EQ(t->aidx, 0);
    EXPECT_EQ(t->animTexSize, engine::Vector4(64, 0.015625f, 64, 60));
    engine::Texture2D* tex = t->texture.get();
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->height(), 64);
    EXPECT_EQ(tex->format(), engine::TextureFormat::RGBAFloat);
    EXPECT_EQ(tex->filterMode, engine::FilterMode::Point);
    EXPECT_EQ(tex->wrapMode, engine::TextureWrapMode::Clamp);
    EXPECT_EQ(tex->uploadCount(), 1);
    EXPECT_EQ(tex->GetPixel(0, 0), engine::Color(0, 0.25f, 0, 1));
    EXPECT_EQ(tex->GetPixel(63, 0), engine::Color(63, 63.25f, -63, 1));
    EXPECT_EQ(tex->GetPixel(0, 1), engine::Color(64, 64.25f, -64, 1));  // texel 64 starts row 1
    EXPECT_EQ(tex->GetPixel(7, 28), engine::Color(1799, 1799.25f, -1799, 1));
    EXPECT_EQ(tex->GetPixel(8, 28), engine::Color(0, 0, 0, 0));  // beyond n stays zero

    AnimTexture* dq = RenderInstancing::LoadAnimTexture("Anim/dq.anim");
    ASSERT_NE(dq, nullptr);
    EXPECT_EQ(dq->psize, 1200);
    EXPECT_EQ(dq->aidx, 1);
    EXPECT_EQ(dq->animTexSize, engine::Vector4(64, 0.015625f, 64, 40));
}

TEST_F(AnimTextures, TheSmallestTableSizeHoldsEveryTexel) {
    struct Case {
        int64_t n;
        int w, h;
    };
    for (Case c : {Case{1, 16, 16},
                   {256, 16, 16},
                   {257, 16, 64},
                   {1024, 16, 64},
                   {1025, 64, 64},
                   {4097, 128, 64},
                   {8193, 128, 128},
                   {16385, 256, 128},
                   {32769, 256, 256},
                   {65537, 512, 256},
                   {131073, 512, 512},
                   {262144, 512, 512},
                   {262145, 0, 0},
                   {int64_t(32767) * 3 * 32767, 0, 0}}) {
        EXPECT_EQ(RenderInstancing::TextureSize(c.n), std::make_pair(c.w, c.h)) << c.n;
    }
    struct File {
        const char* clip;
        int w, h;
    };
    for (File f : {File{"Anim/t256.anim", 16, 16}, {"Anim/t258.anim", 16, 64}, {"Anim/t262144.anim", 512, 512}}) {
        AnimTexture* t = RenderInstancing::LoadAnimTexture(f.clip);
        ASSERT_NE(t, nullptr) << f.clip;
        EXPECT_EQ(t->texture->width(), f.w) << f.clip;
        EXPECT_EQ(t->texture->height(), f.h) << f.clip;
        EXPECT_EQ(t->pitch, f.w) << f.clip;
    }
    EXPECT_EQ(RenderInstancing::LoadAnimTexture("Anim/over.anim"), nullptr);
    EXPECT_EQ(RenderInstancing::LoadAnimTexture("Anim/huge.anim"), nullptr);  // 64-bit count, no read
}

TEST_F(AnimTextures, TheFileNameReplacesWhatFollowsTheLastDot) {
    struct Case {
        const char* clip;
        std::vector<std::string> asked;
    };
    for (const Case& c :
         {Case{"Anim/run.anim", {"Anim/run.bytes"}}, Case{"Anim.old/run", {"Anim.bytes"}}, Case{"run", {}}}) {
        loader->asked.clear();
        EXPECT_EQ(RenderInstancing::LoadAnimTexture(c.clip), nullptr) << c.clip;
        EXPECT_EQ(loader->asked, c.asked) << c.clip;
        EXPECT_TRUE(RenderInstancing::animsLookup().count(assets::AssetManager::AssetId(c.clip))) << c.clip;
    }
}

TEST_F(AnimTextures, EachClipIsLookedForOncePerProcessFoundOrNot) {
    AnimTexture* first = RenderInstancing::LoadAnimTexture("Anim/walk.anim");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RenderInstancing::LoadAnimTexture("Anim/walk.anim"), first);
    EXPECT_EQ(RenderInstancing::LoadAnimTexture("Anim/missing.anim"), nullptr);
    EXPECT_EQ(RenderInstancing::LoadAnimTexture("Anim/missing.anim"), nullptr);
    EXPECT_EQ(loader->asked, (std::vector<std::string>{"Anim/walk.bytes", "Anim/missing.bytes"}));
    EXPECT_EQ(loader->loads, 1);
    EXPECT_EQ(RenderInstancing::animTextures().size(), 1u);
}

TEST_F(AnimTextures, BrokenFilesAreLoggedOnceAndRememberedAsMisses) {
    for (const char* clip : {"Anim/short.anim", "Anim/header.anim", "Anim/negative.anim", "Anim/nobones.anim"}) {
        EXPECT_EQ(RenderInstancing::LoadAnimTexture(clip), nullptr) << clip;
        EXPECT_EQ(RenderInstancing::LoadAnimTexture(clip), nullptr) << clip;
    }
    EXPECT_EQ(loader->loads, 4);  // each read once
    EXPECT_EQ(Logged("'Anim/short.bytes' holds 165 bytes, its header promises 28805"), 1);
    EXPECT_EQ(Logged("'Anim/header.bytes' is shorter than its 5-byte header"), 1);
    EXPECT_EQ(Logged("'Anim/negative.bytes' has -1 frames"), 1);
    EXPECT_EQ(Logged("'Anim/nobones.bytes' has 30 frames and 0 bones"), 1);
    EXPECT_TRUE(RenderInstancing::animTextures().empty());
}

}  // namespace
