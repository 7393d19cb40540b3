// Emoji atlases, the manager's one mesh per atlas and its frame steps, image animation and the
// pools that keep the rebuilds from allocating.
#include "UiFixture.h"
#include "engine/core/Error.h"
#include "engine/ui/Image.h"
#include "engine/ui/SpriteAsset.h"
#include "ui/widgets/Emoji.h"

namespace uitest {
namespace {

using vantor::ui::EmojiManager;
using vantor::ui::EmojiPool;
using vantor::ui::MeshInfo;
using vantor::ui::SpriteGraphic;
using vantor::ui::SpriteTagInfo;

// Atlas `id` on a 100 x 100 texture: "one" with one frame, "five" with five, "three" with three.
std::string AtlasText(int id) {
    std::string frames = R"({"id": 0, "tag": "one", "rect": [0, 0, 10, 10]})";
    for (int i = 0; i < 5; ++i)
        frames += R"(, {"id": )" + std::to_string(1 + i) + R"(, "tag": "five", "rect": [)" + std::to_string(10 * i) +
                  R"(, 10, 10, 10]})";
    for (int i = 0; i < 3; ++i)
        frames += R"(, {"id": )" + std::to_string(6 + i) + R"(, "tag": "three", "rect": [)" + std::to_string(10 * i) +
                  R"(, 20, 10, 10]})";
    return R"({"format": "vantor-emojiatlas", "version": 1, "id": )" + std::to_string(id) +
           R"(, "texture": {"name": "Faces", "size": [100, 100]}, "frames": [)" + frames + "]}";
}

TEST(SpriteAsset, ReadsFramesGroupsThemOnceAndRefusesWhatIsOutOfBounds) {
    auto a = SpriteAsset::Parse(AtlasText(7), "Faces.emojiatlas");
    EXPECT_EQ(a->ID, 7);
    ASSERT_EQ(a->listSpriteAssetInfo().size(), 9u);
    const auto& f = a->listSpriteAssetInfo()[2];  // "five" frame 1: x 10..20, y 10..20
    EXPECT_EQ(f.uv[0], Vector2(0.1f, 0.2f));  // top left, as a text quad starts
    EXPECT_EQ(f.uv[2], Vector2(0.2f, 0.1f));
    const auto& groups = a->mapSpriteGroup();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups.at("five").listSpriteInfor.size(), 5u);
    EXPECT_EQ(groups.at("five").size, 30);
    EXPECT_EQ(&a->mapSpriteGroup(), &groups);  // built once

    const std::pair<const char*, const char*> bad[] = {
        {R"({"format": "vantor-spriteatlas", "version": 1})", "not an emoji atlas"},
        {R"({"format": "vantor-emojiatlas", "version": 1, "texture": {"name": "T", "size": [8, 8]}, "frames": []})",
         "needs \"id\""},
        {R"({"format": "vantor-emojiatlas", "version": 1, "id": 1, "texture": {"name": "T", "size": [8, 8]},
             "frames": [{"id": 0, "tag": "x", "rect": [4, 4, 8, 8]}]})",
         "outside the 8 x 8 texture"},
        {R"({"format": "vantor-emojiatlas", "version": 1, "id": 1, "texture": {"name": "T", "size": [8, 8]},
             "frames": [{"id": 0, "tag": "", "rect": [0, 0, 8, 8]}]})",
         "tag must hold"},
    };
    for (auto [text, why] : bad) {
        try {
            SpriteAsset::Parse(text, "Bad.emojiatlas");
            ADD_FAILURE() << "accepted: " << text;
        } catch (const vantor::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
        }
    }
}

class EmojiManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas = ScreenCanvas();
        for (int id : {1, 2}) {
            assetsHeld.push_back(SpriteAsset::Parse(AtlasText(id), "Faces.emojiatlas"));
            GameObject* g = Node("Graphic", canvas);
            auto* sg = g->AddComponent<SpriteGraphic>();
            sg->set_asset(assetsHeld.back().get());
            graphics.push_back(sg);
        }
        GameObject* m = GameObject::Create("EmojiManager");
        mgr = m->AddComponent<EmojiManager>();
        for (auto* g : graphics) mgr->spriteGraphics.emplace_back(g);
        mgr->RegisterAtlases();
        texts[0] = GameObject::Create("TextA");
        texts[1] = GameObject::Create("TextB");
    }

    // A placeholder at x for the tag of atlas `atlas`, with that emoji's frame UVs.
    std::shared_ptr<SpriteTagInfo> Tag(int atlas, const std::string& tag, float x) {
        auto t = std::make_shared<SpriteTagInfo>();
        t->Id = atlas;
        t->tag = tag;
        for (const auto& f : assetsHeld[size_t(atlas - 1)]->mapSpriteGroup().at(tag).listSpriteInfor)
            t->UVs.push_back(f.uv);
        t->Pos = {Vector3(x, 10, 0), Vector3(x + 10, 10, 0), Vector3(x + 10, 0, 0), Vector3(x, 0, 0)};
        return t;
    }
    void Set(GameObject* text, int atlas, std::vector<std::shared_ptr<SpriteTagInfo>> tags) {
        held.insert(held.end(), tags.begin(), tags.end());
        std::vector<SpriteTagInfo*> raw;
        for (auto& t : tags) raw.push_back(t.get());
        mgr->updateMeshInfo(text, atlas, &raw);
    }
    // The frame (index among the emoji's frames) each quad of the atlas's mesh shows.
    std::vector<int> Frames(int atlas, const std::string& tag) {
        std::vector<int> out;
        MeshInfo* m = graphics[size_t(atlas - 1)]->meshInfo();
        if (!m) return out;
        const auto& frames = assetsHeld[size_t(atlas - 1)]->mapSpriteGroup().at(tag).listSpriteInfor;
        for (size_t q = 0; q + 3 < m->_UV.size(); q += 4)
            for (size_t k = 0; k < frames.size(); ++k)
                if (frames[k].uv[0] == m->_UV[q]) out.push_back(int(k));
        return out;
    }

    GameObject* canvas = nullptr;
    std::vector<std::unique_ptr<SpriteAsset>> assetsHeld;
    std::vector<SpriteGraphic*> graphics;
    std::vector<std::shared_ptr<SpriteTagInfo>> held;
    EmojiManager* mgr = nullptr;
    GameObject* texts[2] = {};
};

TEST_F(EmojiManagerTest, AnimatedEmojiStepOneFramePerStepAndStillOnesAreNotResent) {
    Set(texts[0], 1, {Tag(1, "five", 0)});
    Set(texts[0], 2, {Tag(2, "one", 0)});
    mgr->FrameStep(0.01f);  // the queued rebuilds: first frames
    MeshInfo* still = graphics[1]->meshInfo();
    ASSERT_NE(still, nullptr);
    std::vector<int> seen{Frames(1, "five")[0]};
    for (int step = 0; step < 6; ++step) {
        mgr->FrameStep(0.1f);  // 0.5 steps: nothing
        mgr->FrameStep(0.15f);  // past one step
        seen.push_back(Frames(1, "five")[0]);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 0, 1}));
    EXPECT_EQ(graphics[1]->meshInfo(), still);  // a still atlas keeps its mesh on steps
    // The replaced meshes went back: only the live ones are out.
    EXPECT_LE(EmojiPool::Meshes().CountActive(), 5 + 1 + 1 + 1);
}

TEST_F(EmojiManagerTest, TextsOfOneAtlasShareItsMeshAndSettingAgainRestarts) {
    Set(texts[0], 1, {Tag(1, "five", 0), Tag(1, "three", 20)});
    Set(texts[1], 1, {Tag(1, "five", 40)});
    mgr->FrameStep(0.01f);
    EXPECT_EQ(graphics[0]->meshInfo()->_Vertices.size(), 12u);  // three quads, one mesh
    EXPECT_EQ(mgr->TextCount(1), 2);
    mgr->FrameStep(0.3f);
    mgr->FrameStep(0.3f);
    EXPECT_EQ(Frames(1, "five"), (std::vector<int>{2, 2}));

    Set(texts[0], 1, {Tag(1, "five", 0)});  // set again: back to the first frame
    mgr->FrameStep(0.01f);
    EXPECT_EQ(Frames(1, "five"), (std::vector<int>{0, 3}));

    mgr->updateMeshInfo(texts[1], 1, nullptr);  // removing one text leaves the other's quad
    mgr->FrameStep(0.01f);
    EXPECT_EQ(graphics[0]->meshInfo()->_Vertices.size(), 4u);
    // Placed in the graphic's own space.
    EXPECT_EQ(graphics[0]->meshInfo()->_Vertices[0], graphics[0]->transform()->InverseTransformPoint({0, 10, 0}));
    mgr->updateMeshInfo(texts[0], 1, nullptr);
    mgr->FrameStep(0.01f);
    EXPECT_EQ(graphics[0]->meshInfo(), nullptr);  // no emoji: the graphic draws nothing
}

TEST_F(EmojiManagerTest, ImagesAnimateOnTheirOwnCountersUntilReset) {
    GameObject* a = Node("A", canvas);
    GameObject* b = Node("B", canvas);
    auto* ia = a->AddComponent<Image>();
    auto* ib = b->AddComponent<Image>();
    const auto& three = assetsHeld[0]->mapSpriteGroup().at("three").listSpriteInfor;
    auto frameOf = [&](Image* i) {
        for (size_t k = 0; k < three.size(); ++k)
            if (three[k].sprite.get() == i->sprite()) return int(k);
        return -1;
    };
    mgr->SetUIImage(a, "three", 1);
    mgr->FrameStep(0.3f);  // a: shows 0, then 0 again at the step (its counter starts at 0)
    mgr->SetUIImage(b, "three", 1);
    mgr->FrameStep(0.3f);
    EXPECT_EQ(frameOf(ia), 1);
    EXPECT_EQ(frameOf(ib), 0);
    mgr->FrameStep(0.3f);
    EXPECT_EQ(frameOf(ia), 2);
    EXPECT_EQ(frameOf(ib), 1);

    mgr->ResetUIImage();
    mgr->FrameStep(0.3f);
    EXPECT_EQ(frameOf(ia), 2);  // stopped where it was
    mgr->SetUIImage(a, "three", 1);
    EXPECT_EQ(frameOf(ia), 0);

    mgr->SetUIImage(a, "nope", 1);  // unknown emoji or atlas: ignored
    mgr->SetUIImage(a, "three", 9);
    mgr->SetUIImage(GameObject::Create("NoImage"), "three", 1);  // logged, nothing registered
}

TEST_F(EmojiManagerTest, DuplicateAtlasIdIsSkippedAndLaterOnesRegister) {
    auto dup = SpriteAsset::Parse(AtlasText(1), "Dup.emojiatlas");
    auto third = SpriteAsset::Parse(AtlasText(3), "Third.emojiatlas");
    GameObject* g1 = Node("Dup", canvas);
    GameObject* g2 = Node("Third", canvas);
    auto* s1 = g1->AddComponent<SpriteGraphic>();
    auto* s2 = g2->AddComponent<SpriteGraphic>();
    s1->set_asset(dup.get());
    s2->set_asset(third.get());
    GameObject* m = GameObject::Create("EmojiManager2");
    auto* other = m->AddComponent<EmojiManager>();
    other->spriteGraphics = {graphics[0], s1, s2};
    other->RegisterAtlases();
    EXPECT_EQ(other->indexSpriteInfo().size(), 2u);
    EXPECT_EQ(other->indexSpriteInfo().count(3), 1u);
}

TEST(EmojiPool, MakesWhatIsMissingCountsWhatIsOutAndRefusesADoubleRelease) {
    auto& pool = EmojiPool::Meshes();
    MeshInfo* a = pool.Get();
    MeshInfo* b = pool.Get();
    EXPECT_EQ(pool.CountAll(), 2);
    EXPECT_EQ(pool.CountActive(), 2);
    pool.Release(a);
    pool.Release(b);
    pool.Release(a);  // already held (not on top): refused
    MeshInfo stranger;
    pool.Release(&stranger);  // never made here: refused
    EXPECT_EQ(pool.CountInactive(), 2);
    EXPECT_EQ(pool.Get(), b);
    EXPECT_EQ(pool.Get(), a);
    EXPECT_NE(pool.Get(), a);
    EXPECT_EQ(pool.CountAll(), 3);
}

}  // namespace
}  // namespace uitest
