#pragma once
#include <array>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Graphic.h"

namespace vantor::ui {

// A textured polyline of constant width drawn with the UI: fixed 2D points or nodes it follows,
// one connected line with bevel or miter joins or a list of separate two-point lines, square caps
// on request. Points and plain settings change nothing until the graphic is next rebuilt.
class UILineRenderer final : public engine::MaskableGraphic {
    VANTOR_OBJECT(UILineRenderer, engine::MaskableGraphic)
public:
    enum class PositionType { Relative = 0, Absolute = 1 };
    enum class JoinType { Bevel = 0, Miter = 1 };
    enum class SegmentType { Start = 0, Middle = 1, End = 2 };
    struct Point {
        engine::Vector2 position;
        engine::Ref<engine::Transform> target;
        bool isTarget = false;
    };

    void AddVector2Point(engine::Vector2 p) { points_.push_back({p, {}, false}); }
    void AddTransformPoint(engine::Transform* t) { points_.push_back({{}, engine::Ref<engine::Transform>(t), true}); }
    // Out of 0..count: ArgumentError.
    void InsertVector2PointAt(int index, engine::Vector2 p);
    void RemovePointAt(int index);  // nothing when out of range
    void ClearPoints() { points_.clear(); }
    int pointCount() const { return int(points_.size()); }

    float lineWidth = 2;
    bool lineList = false;
    bool lineCaps = false;
    JoinType lineJoin = JoinType::Bevel;
    PositionType posType = PositionType::Relative;
    engine::Texture* MainTexture() const { return texture_.get(); }
    void set_MainTexture(engine::Texture* t) { texture_ = engine::Ref<engine::Texture>(t); }
    void set_Texture(engine::Texture* t);
    engine::Rect UVRect() const { return uvRect_; }
    void set_UVRect(engine::Rect r);
    engine::Texture* mainTexture() const override;

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    using Quad = std::array<engine::UIVertex, 4>;
    Quad SegmentQuad(engine::Vector2 s, engine::Vector2 e, SegmentType kind) const;
    bool LineCap(engine::Vector2 s, engine::Vector2 e, SegmentType kind, Quad& out) const;
    std::vector<Point> points_;
    engine::Ref<engine::Texture> texture_;
    engine::Rect uvRect_{0, 0, 1, 1};
    // Scratch reused between rebuilds.
    std::vector<engine::Vector2> resolved_;
    std::vector<Quad> quads_;
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::UILineRenderer::PositionType, "UILineRenderer.PositionType",
                 {{"Relative", vantor::ui::UILineRenderer::PositionType::Relative},
                  {"Absolute", vantor::ui::UILineRenderer::PositionType::Absolute}})
VANTOR_ENUM_TYPE(vantor::ui::UILineRenderer::JoinType, "UILineRenderer.JoinType",
                 {{"Bevel", vantor::ui::UILineRenderer::JoinType::Bevel},
                  {"Miter", vantor::ui::UILineRenderer::JoinType::Miter}})
VANTOR_ENUM_TYPE(vantor::ui::UILineRenderer::SegmentType, "UILineRenderer.SegmentType",
                 {{"Start", vantor::ui::UILineRenderer::SegmentType::Start},
                  {"Middle", vantor::ui::UILineRenderer::SegmentType::Middle},
                  {"End", vantor::ui::UILineRenderer::SegmentType::End}})
