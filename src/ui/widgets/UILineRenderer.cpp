/*
 * Turns a point list into a mesh each time the graphic is rebuilt. OnPopulateMesh first resolves
 * the points to 2D positions relative to the node, then lays a quad for each segment and requested
 * cap into quads_, and last trims neighbouring quads to meet at their corners and emits them.
 * These steps share one corner order: corners 0 and 1 lie at a quad's start, 2 and 3 at its end,
 * and 1 and 2 on the same side. The join code and the texture coordinates both depend on that
 * order.
 */
#include "ui/widgets/UILineRenderer.h"

#include <cmath>

#include "engine/scene/Transform.h"
#include "framework/log/Log.h"

namespace vantor::ui {

using engine::UIVertex;
using engine::Vector2;
using engine::Vector3;

namespace {
constexpr Vector2 kTopLeft{0, 0}, kBottomLeft{0, 1}, kTopCenter{0.5f, 0}, kBottomCenter{0.5f, 1}, kTopRight{1, 0},
    kBottomRight{1, 1};
// A miter tip reaches out by half / tan(angle / 2), which at 15 degrees is already about 7.6 half
// widths, so sharper corners are bevelled instead.
constexpr float kMinMiterAngle = 0.2617994f;  // 15 degrees

// The start cap spans the left half of the texture, the end cap the right half, and a segment
// samples the single column u = 0.5, so its length does not stretch the picture. The entries
// follow the corner order of SegmentQuad.
const Vector2* UVs(UILineRenderer::SegmentType k) {
    static const Vector2 start[4] = {kTopLeft, kBottomLeft, kBottomCenter, kTopCenter};
    static const Vector2 middle[4] = {kTopCenter, kBottomCenter, kBottomCenter, kTopCenter};
    static const Vector2 end[4] = {kTopCenter, kBottomCenter, kBottomRight, kTopRight};
    return k == UILineRenderer::SegmentType::Start ? start : k == UILineRenderer::SegmentType::End ? end : middle;
}

Vector2 XY(Vector3 v) { return {v.x, v.y}; }

// Unsigned angle in radians; 0 when either vector is empty (equal points), never NaN.
float AngleBetween(Vector2 a, Vector2 b) {
    float d = a.magnitude() * b.magnitude();
    // Dividing by so small a product could give NaN or infinity. The join code reads the 0 as a
    // corner it cannot trim.
    if (d < 1e-12f) return 0;
    // Rounding can push the quotient just past 1, where acos would give NaN.
    return std::acos(std::clamp(Vector2::Dot(a, b) / d, -1.0f, 1.0f));
}
}  // namespace

void UILineRenderer::InsertVector2PointAt(int index, Vector2 p) {
    // An index equal to the count is accepted and appends the point.
    if (index < 0 || index > int(points_.size()))
        throw vantor::ArgumentError("UILineRenderer.InsertVector2PointAt: index out of range");
    points_.insert(points_.begin() + index, Point{p, {}, false});
}

void UILineRenderer::RemovePointAt(int index) {
    if (index >= 0 && index < int(points_.size())) points_.erase(points_.begin() + index);
}

void UILineRenderer::set_Texture(engine::Texture* t) {
    // Setting the same texture again costs no rebuild. A new one marks both vertices and material,
    // whereas set_MainTexture just stores the reference.
    if (t == texture_.get()) return;
    texture_ = engine::Ref<engine::Texture>(t);
    SetVerticesDirty();
    SetMaterialDirty();
}

void UILineRenderer::set_UVRect(engine::Rect r) {
    if (r == uvRect_) return;
    uvRect_ = r;
    SetVerticesDirty();
}

engine::Texture* UILineRenderer::mainTexture() const {
    return texture_ ? texture_.get() : engine::Graphic::whiteTexture();
}

UILineRenderer::Quad UILineRenderer::SegmentQuad(Vector2 s, Vector2 e, SegmentType kind) const {
    // n is the direction turned a quarter to the left, half a width long. From (0,0) to (10,0)
    // with width 2 it is (0,1), so the corners become (0,-1), (0,1), (10,1), (10,-1).
    Vector2 n = Vector2(s.y - e.y, e.x - s.x).normalized() * (lineWidth * 0.5f);
    engine::Color32 c(color());
    const Vector2* uv = UVs(kind);
    Vector2 p[4] = {s - n, s + n, e + n, e - n};
    Quad q;
    for (int i = 0; i < 4; ++i) q[size_t(i)] = UIVertex{Vector3(p[i].x, p[i].y, 0), c, uv[i]};
    return q;
}

bool UILineRenderer::LineCap(Vector2 s, Vector2 e, SegmentType kind, Quad& out) const {
    // A cap is a short segment that carries the line on by half its width beyond the end point, in
    // the line's own direction.
    Vector2 d = (e - s).normalized() * (lineWidth * 0.5f);
    if (kind == SegmentType::Start) {
        out = SegmentQuad(s - d, s, kind);
        return true;
    }
    if (kind == SegmentType::End) {
        out = SegmentQuad(e, e + d, kind);
        return true;
    }
    // A middle segment has no cap: out stays untouched and the false result keeps the caller from
    // pushing it.
    CoreFoundation::Log::Error(
        "Bad SegmentType passed in to CreateLineCap. Must be SegmentType.Start or SegmentType.End");
    return false;
}

void UILineRenderer::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    // Resolve the points; a followed node that is gone leaves its point out.
    Vector2 origin = XY(transform()->position());
    resolved_.clear();
    for (const Point& p : points_) {
        if (p.isTarget) {
            engine::Transform* t = p.target.get();
            if (!t) continue;
            // Followed nodes are in world space, so the origin is taken off whatever posType says;
            // fixed points need that only when they are absolute.
            resolved_.push_back(XY(t->position()) - origin);
        } else {
            resolved_.push_back(posType == PositionType::Absolute ? p.position - origin : p.position);
        }
    }
    quads_.clear();
    Quad cap;
    int n = int(resolved_.size());
    if (lineList) {
        // Points are taken in pairs, so an odd last point draws nothing: 5 points give two lines.
        for (int i = 0; i + 1 < n; i += 2) {
            Vector2 s = resolved_[size_t(i)], e = resolved_[size_t(i + 1)];
            if (lineCaps && LineCap(s, e, SegmentType::Start, cap)) quads_.push_back(cap);
            quads_.push_back(SegmentQuad(s, e, SegmentType::Middle));
            if (lineCaps && LineCap(s, e, SegmentType::End, cap)) quads_.push_back(cap);
        }
    } else {
        for (int i = 0; i + 1 < n; ++i) {
            Vector2 s = resolved_[size_t(i)], e = resolved_[size_t(i + 1)];
            // Caps go just before the first and just after the last segment, which keeps quads_ in
            // line order for the join pass. With two points, one segment gets both.
            if (lineCaps && i == 0 && LineCap(s, e, SegmentType::Start, cap)) quads_.push_back(cap);
            quads_.push_back(SegmentQuad(s, e, SegmentType::Middle));
            if (lineCaps && i == n - 2 && LineCap(s, e, SegmentType::End, cap)) quads_.push_back(cap);
        }
    }
    float half = lineWidth * 0.5f;
    for (size_t i = 0; i < quads_.size(); ++i) {
        Quad& q = quads_[i];
        // Neighbours in a line list may belong to separate lines, so they are not joined. Corners
        // of the next quad are moved here before it is emitted on the next turn.
        if (!lineList && i + 1 < quads_.size()) {
            Quad& nx = quads_[i + 1];
            // Both vectors point away from the shared point, so a straight run gives 180 degrees
            // and a line folding back on itself gives 0.
            Vector2 back = XY(q[1].position) - XY(q[2].position);
            Vector2 ahead = XY(nx[2].position) - XY(nx[1].position);
            float angle = AngleBetween(back, ahead);
            Vector2 nb = back.normalized(), na = ahead.normalized();
            // The sign tells the turn: a left turn gives -1 and puts the inner corner on the side
            // of corners 1 and 2, a right turn on the side of 0 and 3.
            float sign = nb.x * na.y - nb.y * na.x >= 0 ? 1.0f : -1.0f;
            float m = half / std::tan(angle / 2);  // +inf for a zero angle: no corner below
            // Trimming by less than half of each neighbour keeps the corners cut at a segment's
            // two ends from crossing.
            bool fits = m < back.magnitude() / 2 && m < ahead.magnitude() / 2;
            auto A = [&] { return XY(q[2].position) - nb * (m * sign); };
            auto B = [&] { return XY(q[3].position) + nb * (m * sign); };
            auto set = [](UIVertex& v, Vector2 p) { v.position = Vector3(p.x, p.y, v.position.z); };
            bool mitered = false;
            // With width 2 and a left turn from +x to +y at (10,0), the angle is 90 degrees and m
            // is 1: the inner corner is (9,1), the outer (11,-1). Both quads share them, so no
            // filler is needed.
            if (lineJoin == JoinType::Miter && fits && angle > kMinMiterAngle) {
                Vector2 a = A(), b = B();
                set(q[2], a);
                set(nx[1], a);
                set(q[3], b);
                set(nx[0], b);
                mitered = true;
            }
            // A miter that is too sharp or does not fit ends up here as a bevel. Just the inner
            // corner is pulled together; when even that does not fit, the corners stay where they
            // are.
            if (!mitered && (lineJoin == JoinType::Bevel || lineJoin == JoinType::Miter)) {
                if (fits && angle > 0) {
                    if (sign < 0) {
                        Vector2 a = A();
                        set(q[2], a);
                        set(nx[1], a);
                    } else {
                        Vector2 b = B();
                        set(q[3], b);
                        set(nx[0], b);
                    }
                }
                // This quad fills the wedge between the outer corners. After a trim two of its
                // corners coincide, so it covers a triangle.
                UIVertex join[4] = {q[2], q[3], nx[0], nx[1]};
                vh.AddUIVertexQuad(join);
            }
        }
        UIVertex v[4] = {q[0], q[1], q[2], q[3]};
        vh.AddUIVertexQuad(v);
    }
}

VANTOR_DEFINE_TYPE(UILineRenderer, "UILineRenderer")
void UILineRenderer::Bind(engine::ClassBuilder<UILineRenderer>& b) {
    using U = UILineRenderer;
    // Writing Texture marks the graphic for rebuilding, while MainTexture and m_Texture store the
    // value without doing so.
    b.Field("lineWidth", &U::lineWidth, engine::PropSerialized)
        .Field("lineList", &U::lineList)
        .Field("lineCaps", &U::lineCaps)
        .Field("lineJoin", &U::lineJoin)
        .Field("posType", &U::posType)
        .Property("m_Texture", &U::MainTexture, &U::set_MainTexture, engine::PropSerialized)
        .Property("m_UVRect", &U::UVRect, &U::set_UVRect, engine::PropSerialized)
        .Method("AddVector2Point", &U::AddVector2Point)
        .Method("AddTransformPoint", &U::AddTransformPoint)
        .Method("InsertVector2PointAt", &U::InsertVector2PointAt)
        .Method("RemovePointAt", &U::RemovePointAt)
        .Method("ClearPoints", &U::ClearPoints)
        .Property(
            "LineWidth", [](U& u) { return u.lineWidth; }, [](U& u, float w) { u.lineWidth = w; })
        .Property(
            "Space", [](U& u) { return u.posType; }, [](U& u, PositionType t) { u.posType = t; })
        .Property(
            "LineList", [](U& u) { return u.lineList; }, [](U& u, bool on) { u.lineList = on; })
        .Property(
            "LineCaps", [](U& u) { return u.lineCaps; }, [](U& u, bool on) { u.lineCaps = on; })
        .Property(
            "LineJoin", [](U& u) { return u.lineJoin; }, [](U& u, JoinType j) { u.lineJoin = j; })
        .Property("MainTexture", &U::MainTexture, &U::set_MainTexture)
        .Property("Texture", &U::MainTexture, &U::set_Texture)
        .Property("UVRect", &U::UVRect, &U::set_UVRect)
        .Property("mainTexture", &U::mainTexture);
}

}  // namespace vantor::ui
