// The UI line renderer's mesh: segment quads, caps, miter and bevel joins, line lists, followed
// nodes, and no change until the graphic is rebuilt.
#include "UiFixture.h"

#include "engine/ui/Graphic.h"
#include "ui/widgets/UILineRenderer.h"

using namespace uitest;
using vantor::ui::UILineRenderer;

namespace {

struct Line {
    GameObject* canvas = ScreenCanvas(1280, 720);
    GameObject* node = Node("Line", canvas);
    UILineRenderer* line = node->AddComponent<UILineRenderer>();
    // Vertices relative to the canvas centre (where the line's node sits).
    std::vector<Vector2> Mesh() {
        line->SetVerticesDirty();
        Pass();
        std::vector<Vector2> out;
        for (Vector2 v : Screens(DrawOf(line))) out.push_back(v - Vector2(640, 360));
        return out;
    }
};

TEST(UILineRenderer, TwoPointsGiveOneQuadAroundTheSegment) {
    Line l;
    l.line->AddVector2Point({0, 0});
    l.line->AddVector2Point({100, 0});
    EXPECT_EQ(l.Mesh(), (std::vector<Vector2>{{0, -1}, {0, 1}, {100, 1}, {100, -1}}));
    auto uv = vantor::engine::RenderDevice::trace().UiVertices(*DrawOf(l.line));
    EXPECT_EQ(uv[0].uv, Vector2(0.5f, 0));  // the body samples the texture's centre column
    EXPECT_EQ(uv[2].uv, Vector2(0.5f, 1));
    EXPECT_EQ(DrawOf(l.line)->texture, Graphic::whiteTexture());
}

TEST(UILineRenderer, CapsExtendBothEndsWithTheTexturesHalves) {
    Line l;
    l.line->AddVector2Point({0, 0});
    l.line->AddVector2Point({100, 0});
    l.line->lineCaps = true;
    auto m = l.Mesh();
    // Each join comes before the quad it leaves: join, start cap, join, body, end cap. The joins
    // of collinear quads have no area.
    ASSERT_EQ(m.size(), 5u * 4);
    EXPECT_EQ((std::vector<Vector2>(m.begin() + 4, m.begin() + 8)),
              (std::vector<Vector2>{{-1, -1}, {-1, 1}, {0, 1}, {0, -1}}));
    EXPECT_EQ((std::vector<Vector2>(m.end() - 4, m.end())),
              (std::vector<Vector2>{{100, -1}, {100, 1}, {101, 1}, {101, -1}}));
    for (int j : {0, 8}) {
        EXPECT_TRUE(Near(m[size_t(j)], m[size_t(j) + 3]));
        EXPECT_TRUE(Near(m[size_t(j) + 1], m[size_t(j) + 2]));
    }
    auto uv = vantor::engine::RenderDevice::trace().UiVertices(*DrawOf(l.line));
    EXPECT_EQ(uv[4].uv, Vector2(0, 0));  // the caps sample the left and right halves
    EXPECT_EQ(uv[4 + 2].uv, Vector2(0.5f, 1));
    EXPECT_EQ(uv[16 + 2].uv, Vector2(1, 1));
}

TEST(UILineRenderer, MiterCornersAndBevelFallbacks) {
    {
        SCOPED_TRACE("right angle, miter: a sharp corner and no join quad");
        Line l;
        l.line->lineJoin = UILineRenderer::JoinType::Miter;
        for (Vector2 p : {Vector2(0, 0), Vector2(100, 0), Vector2(100, 100)}) l.line->AddVector2Point(p);
        auto m = l.Mesh();
        ASSERT_EQ(m.size(), 8u);
        EXPECT_TRUE(Near(m[2], {99, 1}));
        EXPECT_TRUE(Near(m[3], {101, -1}));
        EXPECT_TRUE(Near(m[4 + 1], {99, 1}));
        EXPECT_TRUE(Near(m[4 + 0], {101, -1}));
    }
    {
        SCOPED_TRACE("hairpin at 10 degrees, miter: a bevel join quad instead");
        Line l;
        l.line->lineJoin = UILineRenderer::JoinType::Miter;
        float a = 10 * 3.14159265f / 180;
        for (Vector2 p : {Vector2(0, 0), Vector2(100, 0), Vector2(100 - 100 * std::cos(a), 100 * std::sin(a))})
            l.line->AddVector2Point(p);
        EXPECT_EQ(l.Mesh().size(), 12u);
    }
    {
        SCOPED_TRACE("right angle, bevel: inner corner met, join quad across the outside");
        Line l;
        for (Vector2 p : {Vector2(0, 0), Vector2(100, 0), Vector2(100, 100)}) l.line->AddVector2Point(p);
        auto m = l.Mesh();
        ASSERT_EQ(m.size(), 12u);
        // Mesh: join, first segment, second segment. The first segment ends at the inner corner.
        EXPECT_TRUE(Near(m[4 + 2], {99, 1}));
        EXPECT_TRUE(Near(m[0], {99, 1}));
        EXPECT_TRUE(Near(m[1], {100, -1}));
        EXPECT_TRUE(Near(m[2], {101, 0}));
    }
}

TEST(UILineRenderer, LineListsFollowedNodesAndEqualPoints) {
    Line l;
    l.line->lineList = true;
    for (int i = 0; i < 5; ++i) l.line->AddVector2Point({float(i * 10), 0});
    EXPECT_EQ(l.Mesh().size(), 8u);  // (0, 1) and (2, 3); the fifth point is ignored

    Line f;
    GameObject* a = Node("A", f.canvas);
    GameObject* b = Node("B", f.canvas);
    RT(a)->set_anchoredPosition({10, 20});
    RT(b)->set_anchoredPosition({50, 20});
    GameObject* gone = Node("Gone", f.canvas);
    f.line->AddTransformPoint(a->transform());
    f.line->AddTransformPoint(gone->transform());
    f.line->AddTransformPoint(b->transform());
    DestroyImmediate(gone);
    auto m = f.Mesh();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_TRUE(Near(m[0], {10, 19}));
    EXPECT_TRUE(Near(m[2], {50, 21}));

    Line e;
    e.line->lineCaps = true;
    for (int i = 0; i < 3; ++i) e.line->AddVector2Point({5, 5});
    for (Vector2 v : e.Mesh()) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
}

TEST(UILineRenderer, PointsShowAtTheNextRebuildAndIndexesAreChecked) {
    Line l;
    l.line->AddVector2Point({0, 0});
    l.line->AddVector2Point({100, 0});
    Pass();
    l.line->AddVector2Point({100, 100});
    l.line->lineWidth = 4;
    Pass();
    EXPECT_EQ(Screens(DrawOf(l.line)).size(), 4u);  // not rebuilt yet
    l.line->set_UVRect({0, 0, 0.5f, 1});
    Pass();
    EXPECT_EQ(Screens(DrawOf(l.line)).size(), 12u);
    l.line->RemovePointAt(7);  // out of range: nothing
    l.line->RemovePointAt(0);
    EXPECT_EQ(l.line->pointCount(), 2);
    EXPECT_THROW(l.line->InsertVector2PointAt(3, {0, 0}), vantor::ArgumentError);
    l.line->InsertVector2PointAt(2, {0, 0});
    EXPECT_EQ(l.line->pointCount(), 3);
}

}  // namespace
