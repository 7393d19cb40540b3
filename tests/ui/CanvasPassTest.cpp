// The canvas pass: graphics rebuilt only when dirty, drawn in hierarchy order into the frame
// trace, clipped and culled by rectangular masks.
#include "UiFixture.h"

#include "engine/render/Texture.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"
#include "ui/widgets/Rect2DMaskEx.h"

using namespace uitest;

namespace {

std::vector<const Object*> DrawOrder() {
    std::vector<const Object*> out;
    for (const TraceUiDraw& d : RenderDevice::trace().uiDraws()) out.push_back(d.graphic);
    return out;
}

TEST(CanvasPass, DrawsInHierarchyOrderAndRebuildsOnlyWhatChanged) {
    GameObject* canvas = ScreenCanvas(1280, 720);
    GameObject* panel = Node("Panel", canvas);
    RT(panel)->set_anchorMin({0, 0});
    RT(panel)->set_anchorMax({1, 1});
    RT(panel)->set_sizeDelta({-40, -40});
    auto* back = panel->AddComponent<Image>();
    GameObject* label = Node("Label", panel, {200, 40});
    auto* text = label->AddComponent<Text>();
    text->set_text("Hi");
    GameObject* icon = Node("Icon", panel, {32, 32});
    auto* iconImg = icon->AddComponent<Image>();
    GameObject* hidden = Node("Hidden", panel);
    hidden->AddComponent<Image>();
    hidden->SetActive(false);

    Pass();
    EXPECT_EQ(DrawOrder(), (std::vector<const Object*>{back, text, iconImg}));
    EXPECT_EQ(Screens(DrawOf(back)), (std::vector<Vector2>{{20, 20}, {20, 700}, {1260, 700}, {1260, 20}}));
    EXPECT_EQ(DrawOf(back)->texture, Graphic::whiteTexture());
    EXPECT_EQ(DrawOf(back)->canvas, canvas->GetComponent<Canvas>());
    EXPECT_EQ(Screens(DrawOf(text)).size(), 8u);

    // Nothing changed: nothing is rebuilt, and the draws are the same.
    int64_t built = CanvasUpdate::stats().meshesBuilt;
    Pass();
    EXPECT_EQ(CanvasUpdate::stats().meshesBuilt, built);
    EXPECT_EQ(DrawOrder().size(), 3u);

    // A colour change rebuilds that graphic only; a resize rebuilds the ones whose rects changed.
    iconImg->set_color({1, 0, 0, 1});
    Pass();
    EXPECT_EQ(CanvasUpdate::stats().meshesBuilt, built + 1);
    EXPECT_EQ(RenderDevice::trace().UiVertices(*DrawOf(iconImg))[0].color, Color32(255, 0, 0, 255));
    RT(panel)->set_sizeDelta({-60, -60});
    Pass();
    EXPECT_EQ(CanvasUpdate::stats().meshesBuilt, built + 2);  // the panel; its fixed-size children kept theirs
    EXPECT_EQ(Screens(DrawOf(back))[0], Vector2(30, 30));

    hidden->SetActive(true);
    iconImg->set_enabled(false);
    Pass();
    EXPECT_EQ(DrawOrder().size(), 3u);
    EXPECT_EQ(DrawOf(iconImg), nullptr);
}

TEST(CanvasPass, CanvasesDrawBySortingOrder) {
    GameObject* a = ScreenCanvas();
    GameObject* b = Node("Canvas2");
    b->AddComponent<Canvas>()->sortingOrder = -1;
    auto* ia = Node("A", a)->AddComponent<Image>();
    auto* ib = Node("B", b)->AddComponent<Image>();
    // A nested canvas that overrides sorting draws as its own list.
    GameObject* nested = Node("Nested", a);
    auto* nc = nested->AddComponent<Canvas>();
    nc->overrideSorting = true;
    nc->sortingOrder = 5;
    auto* in = Node("N", nested)->AddComponent<Image>();
    Pass();
    EXPECT_EQ(DrawOrder(), (std::vector<const Object*>{ib, ia, in}));
    EXPECT_EQ(DrawOf(in)->canvas, nc);
}

// The pass keeps what it learnt of each component type; a node it has already walked, changed
// between two idle passes, is seen as changed by the next one.
TEST(CanvasPass, ComponentsAddedToWalkedNodesCountTheNextPass) {
    GameObject* canvas = ScreenCanvas(1280, 720);
    GameObject* view = Node("View", canvas, {200, 100});
    auto* img = Node("Img", view, {50, 50})->AddComponent<Image>();
    Pass();
    Pass();
    EXPECT_EQ(img->registeredMask(), nullptr);
    EXPECT_EQ(DrawOf(img)->canvas, canvas->GetComponent<Canvas>());

    auto* mask = view->AddComponent<RectMask2D>();
    Pass();
    EXPECT_EQ(img->registeredMask(), mask);
    EXPECT_TRUE(DrawOf(img)->clipping);

    // A canvas of its own under the root, then one that overrides sorting: it draws as a list.
    auto* nested = view->AddComponent<Canvas>();
    Pass();
    EXPECT_EQ(DrawOf(img)->canvas, canvas->GetComponent<Canvas>());
    nested->overrideSorting = true;
    Pass();
    EXPECT_EQ(DrawOf(img)->canvas, nested);
    // Gone again: drawn with the root, unclipped.
    nested->set_enabled(false);
    mask->set_enabled(false);
    Pass();
    EXPECT_EQ(DrawOf(img)->canvas, canvas->GetComponent<Canvas>());
    EXPECT_FALSE(DrawOf(img)->clipping);
}

struct MaskFixture {
    GameObject* canvas = ScreenCanvas(1280, 720);
    GameObject* view = Node("View", canvas, {200, 100});
    GameObject* inside = Node("Inside", view, {50, 50});
    GameObject* across = Node("Across", view, {50, 50});
    GameObject* outside = Node("Outside", view, {50, 50});
    Image* in = inside->AddComponent<Image>();
    Image* ac = across->AddComponent<Image>();
    Image* out = outside->AddComponent<Image>();
    MaskFixture() {
        RT(across)->set_anchoredPosition({100, 0});
        RT(outside)->set_anchoredPosition({300, 0});
    }
};

TEST(CanvasPass, RectMasksClipTheirChildrenAndCullWhatLiesOutside) {
    MaskFixture f;
    f.view->AddComponent<RectMask2D>();
    Pass();
    const Rect clip(-100, -50, 200, 100);  // the view's rect in the canvas's space
    for (Image* g : {f.in, f.ac, f.out}) {
        const TraceUiDraw* d = DrawOf(g);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->clipping);
        EXPECT_EQ(d->clipRect, clip);
    }
    EXPECT_FALSE(DrawOf(f.in)->culled);
    EXPECT_FALSE(DrawOf(f.ac)->culled);
    EXPECT_TRUE(DrawOf(f.out)->culled);

    // Moved out from under the mask: no longer clipped nor culled.
    f.outside->transform()->SetParent(f.canvas->transform(), false);
    Pass();
    EXPECT_FALSE(DrawOf(f.out)->clipping);
    EXPECT_FALSE(DrawOf(f.out)->culled);
    EXPECT_EQ(f.out->registeredMask(), nullptr);

    // A mask inside the view clips to the overlap of both.
    GameObject* inner = Node("Inner", f.view, {100, 400});
    RT(inner)->set_anchoredPosition({100, 0});
    inner->AddComponent<RectMask2D>();
    auto* deep = Node("Deep", inner, {10, 10})->AddComponent<Image>();
    Pass();
    EXPECT_EQ(DrawOf(deep)->clipRect, Rect(50, -50, 50, 100));
}

TEST(CanvasPass, AGraphicThatIsNotMaskableIsNeitherClippedNorCulled) {
    MaskFixture f;
    f.view->AddComponent<RectMask2D>();
    f.out->maskable = false;
    Pass();
    EXPECT_FALSE(DrawOf(f.out)->clipping);
    EXPECT_FALSE(DrawOf(f.out)->culled);
    EXPECT_TRUE(DrawOf(f.in)->clipping);
}

TEST(CanvasPass, TheKeepingMaskClipsButNeverCulls) {
    MaskFixture f;
    f.view->AddComponent<vantor::ui::Rect2DMaskEx>();
    Pass();
    EXPECT_TRUE(DrawOf(f.out)->clipping);
    EXPECT_FALSE(DrawOf(f.out)->culled);
}

TEST(CanvasPass, SlicedImagesKeepTheirBorders) {
    GameObject* canvas = ScreenCanvas();
    Texture2D tex(64, 32);
    auto sprite = Sprite::Create(&tex, Rect(0, 0, 32, 32), {.5f, .5f}, 100, Vector4(4, 4, 8, 8));
    GameObject* node = Node("Button", canvas, {200, 60});
    auto* img = node->AddComponent<Image>();
    img->set_sprite(sprite.get());
    img->set_type(ImageType::Sliced);
    Pass();
    auto v = Screens(DrawOf(img));
    ASSERT_EQ(v.size(), 36u);  // nine quads
    // Columns at the rect's left edge, left border, right border, right edge.
    EXPECT_TRUE(Near(v[0], {640 - 100, 360 - 30}));
    EXPECT_TRUE(Near(v[2], {640 - 96, 360 - 26}));
    EXPECT_TRUE(Near(v[35 - 1], {640 + 100, 360 + 30}));
    EXPECT_TRUE(Near(v[6 * 4], {640 + 92, 360 - 30}));
    // UVs: the sprite is the left half of the texture.
    auto uv = RenderDevice::trace().UiVertices(*DrawOf(img));
    EXPECT_TRUE(Near(uv[2].uv, {4.0f / 64, 4.0f / 32}));
    EXPECT_TRUE(Near(uv[34].uv, {0.5f, 1}));
    img->fillCenter = false;
    img->SetVerticesDirty();
    Pass();
    EXPECT_EQ(Screens(DrawOf(img)).size(), 32u);
    EXPECT_THROW(Sprite::Create(&tex, Rect(40, 0, 32, 32)), vantor::ArgumentError);
    EXPECT_THROW(Sprite::Create(&tex, Rect(0, 0, 8, 8), {.5f, .5f}, 100, Vector4(5, 0, 5, 0)), vantor::ArgumentError);
}

}  // namespace
