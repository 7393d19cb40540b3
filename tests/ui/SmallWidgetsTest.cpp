// The small widgets: the sprite-sheet image's frames and texture coordinates, the page turn's
// ratio over time, typed characters masked by patterns, and UI sounds played by key.
#include "PointerFixture.h"

#include <climits>

#include "support/TestTypes.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Error.h"
#include "engine/render/Shader.h"
#include "ui/widgets/SmallWidgets.h"

using namespace uitest;
using vantor::ui::ImageWithSheet;
using vantor::ui::PageCurlEffect;
using vantor::ui::RestrictionEmojiInput;
using vantor::ui::UIAudioEx;
using vantor::ui::UIAudioExInfo;

namespace {

class SheetTest : public PointerTest {
protected:
    // A sprite over the whole of a 256 x 128 texture, on an image of the given sheet.
    ImageWithSheet* Sheet(int tx, int ty, int start, int end, float speed = 0.1f) {
        texture = std::make_unique<Texture2D>(256, 128);
        sprite = Sprite::Create(texture.get(), Rect(0, 0, 256, 128));
        GameObject* g = Node("Sheet", canvas);
        auto* img = g->AddComponent<ImageWithSheet>();
        img->tileX = tx;
        img->tileY = ty;
        img->start = start;
        img->end = end;
        img->speed = speed;
        img->set_sprite(sprite.get());
        return img;
    }
    // The bottom left and top right texture coordinates drawn now.
    static std::pair<Vector2, Vector2> UVs(ImageWithSheet* img) {
        const auto& v = img->canvasRenderer()->vertices();
        return {v.at(0).uv0, v.at(2).uv0};
    }
    std::unique_ptr<Texture2D> texture;
    std::unique_ptr<Sprite> sprite;
};

TEST_F(SheetTest, AFourByTwoSheetStartsTopLeftReachesBottomLeftAndLoopsEveryPointEightSeconds) {
    ImageWithSheet* img = Sheet(4, 2, 0, 7);
    Frames(1, 0.01f);
    auto [bl, tr] = UVs(img);
    EXPECT_TRUE(Near(bl, {0, 0.5f}));  // frame 0: the top left cell
    EXPECT_TRUE(Near(tr, {0.25f, 1}));
    std::vector<int> seen;
    for (int i = 0; i < 17; ++i) {
        Frames(1, 0.1f);
        seen.push_back(img->index);
        if (img->index == 4) {
            auto [b4, t4] = UVs(img);
            EXPECT_TRUE(Near(b4, {0, 0}));  // frame 4: the bottom left cell
            EXPECT_TRUE(Near(t4, {0.25f, 0.5f}));
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST_F(SheetTest, FramesTwoToFiveLoopAndBadSettingsShowTheStart) {
    ImageWithSheet* img = Sheet(4, 2, 2, 5);
    struct Case {
        int tx, ty, start, end;
        float speed;
        float at;
        int frame;
    };
    const Case cases[] = {
        {4, 2, 2, 5, 0.1f, 0.05f, 2},
        {4, 2, 2, 5, 0.1f, 0.15f, 3},
        {4, 2, 2, 5, 0.1f, 0.35f, 5},
        {4, 2, 2, 5, 0.1f, 0.45f, 2},
        {4, 2, 2, 5, 0.0f, 9.0f, 2},
        {4, 2, 2, 5, -1.f, 9.0f, 2},
        {4, 2, 5, 2, 0.1f, 0.35f, 5},  // end before start
        {4, 2, INT_MIN, INT_MAX, 0.1f, 0.35f, INT_MIN + 3},  // the widest span: no overflow
    };
    for (const Case& c : cases) {
        img->tileX = c.tx;
        img->tileY = c.ty;
        img->start = c.start;
        img->end = c.end;
        img->speed = c.speed;
        EXPECT_EQ(img->FrameAt(c.at), c.frame) << c.start << ".." << c.end << " speed " << c.speed << " at " << c.at;
    }
    // Tile counts below 1 count as 1: one cell, the whole sprite, and no division by zero.
    ImageWithSheet* one = Sheet(0, -3, 0, 0);
    Frames(3, 0.1f);
    auto [bl, tr] = UVs(one);
    EXPECT_TRUE(Near(bl, {0, 0}));
    EXPECT_TRUE(Near(tr, {1, 1}));
}

TEST_F(PointerTest, APageTurnRunsItsCurvePausesResumesAndRestartsAfterStop) {
    GameObject* g = Node("Page", canvas);
    auto* page = g->AddComponent<PageCurlEffect>();
    EXPECT_EQ(page->material(), page->defaultMaterial());
    EXPECT_TRUE(page->isPlaying);
    const int ratioId = Shader::PropertyToID("_PageTurnRatio");
    auto ratio = [&] { return page->material()->GetFloat(ratioId); };
    Frames(1, 0.25f);
    EXPECT_NEAR(ratio(), 0.75f, 1e-4);
    Frames(3, 0.25f);
    EXPECT_NEAR(ratio(), 0.0f, 1e-4);  // the default curve: 1 at the start, 0 at the end
    Frames(2, 0.25f);
    EXPECT_FALSE(page->isPlaying);

    page->Play(0);
    Frames(1, 0.25f);
    page->Pause();
    Frames(2, 0.25f);
    EXPECT_NEAR(page->curTime, 0.25f, 1e-5);
    page->Play(0.5f);
    Frames(1, 0.1f);
    EXPECT_NEAR(ratio(), 0.4f, 1e-4);

    page->Stop();
    EXPECT_FALSE(page->isPlaying);
    g->SetActive(false);
    g->SetActive(true);  // play on awake: from 0 again
    EXPECT_TRUE(page->isPlaying);
    EXPECT_EQ(page->curTime, 0);

    // No turn time: the curve's end at once.
    page->time = 0;
    page->Play(3);
    Frames(1);
    EXPECT_NEAR(ratio(), 0.0f, 1e-6);
    EXPECT_FALSE(page->isPlaying);
}

TEST_F(PointerTest, TypedUnitsMatchingAPatternBecomeStarsAndABadPatternIsRefusedAtOnce) {
    GameObject* g = Node("Name", canvas);
    g->AddComponent<Image>();
    auto* field = g->AddComponent<RestrictionEmojiInput>();
    field->ProcessTyping(u"ab\U0001F600");
    EXPECT_EQ(field->units(), u"ab\U0001F600");  // no pattern: everything goes in
    field->set_text("");
    field->AddRegexMatch("[\\uD800-\\uDFFF]");  // any surrogate half
    EXPECT_THROW(field->AddRegexMatch("[unclosed"), vantor::ArgumentError);
    EXPECT_EQ(field->regexMatchs.size(), 1u);
    // Typed through the frame's input while the field is focused.
    Tap({0, 0});
    ASSERT_TRUE(field->isFocused());
    Input::InjectFrame(0, {InputEvent::Typed("x\xF0\x9F\x98\x80y")});
    Frames(1);
    EXPECT_EQ(field->units(), u"x**y");
    field->ClearRegexMatch();
    field->ProcessTyping(u"\U0001F600");
    EXPECT_EQ(field->units(), u"x**y\U0001F600");
}

TEST_F(PointerTest, TheFirstOfTwoEqualKeysPlaysAndNothingPlaysBeforeTheActionIsSet) {
    AudioClip* first = AudioClip::Create("first", 100, 1, 44100);
    AudioClip* second = AudioClip::Create("second", 100, 1, 44100);
    EXPECT_THROW(AudioClip::Create("bad", 1, 0, 44100), vantor::ArgumentError);
    auto* audio = Node("Panel", canvas)->AddComponent<UIAudioEx>();
    for (AudioClip* c : {first, second}) {
        auto i = std::make_shared<UIAudioExInfo>();
        i->key = "confirm";
        i->clip = Ref<AudioClip>(c);
        audio->audioExInfoList.push_back(i);
    }
    audio->PlayUIAudio("confirm");  // no action yet: nothing
    std::vector<std::string> played;
    UIAudioEx::SetPlayUIAudioAction([&](AudioClip* c) { played.push_back(c ? c->name() : "none"); });
    audio->PlayUIAudio("confirm");
    audio->PlayUIAudio("Confirm");  // keys are case-sensitive
    audio->PlayUIAudio("tab");
    EXPECT_EQ(played, (std::vector<std::string>{"first"}));
}

}  // namespace
