#include "engine/render/TrailRenderer.h"

#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {

struct TrailState {
    std::vector<TrailRenderer*> all;
};

StateSlot<TrailState> trailState;

}  // namespace

VANTOR_STATE(kTrailState, "Trails", trailState);

TrailRenderer::TrailRenderer() {
    TrailState& s = trailState.Get("Trails");
    slot_ = int(s.all.size());
    s.all.push_back(this);
}

TrailRenderer::~TrailRenderer() {
    if (TrailState* s = trailState.TryGet(); s && slot_ >= 0) {
        TrailRenderer* last = s->all.back();
        s->all[size_t(slot_)] = last;
        last->slot_ = slot_;
        s->all.pop_back();
    }
}

Vector3 TrailRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount())
        throw ArgumentError("TrailRenderer.GetPosition: index " + std::to_string(index) + " outside 0.." +
                            std::to_string(positionCount() - 1));
    return points_[size_t(index)].position;
}

void TrailRenderer::Sample(double now) {
    size_t gone = 0;
    while (gone < points_.size() && now - points_[gone].time > double(time)) ++gone;
    if (gone) points_.erase(points_.begin(), points_.begin() + std::ptrdiff_t(gone));
    GameObject* g = gameObject();
    if (!emitting || !enabled() || !g || !g->activeInHierarchy()) return;
    const Vector3 p = transform()->position();
    if (!points_.empty() && (p - points_.back().position).magnitude() <= minVertexDistance) return;
    if (points_.size() >= size_t(kMaxPositions)) points_.erase(points_.begin());
    points_.push_back({p, now});
}

void TrailRenderer::AdvanceAll(double now) {
    if (TrailState* s = trailState.TryGet())
        for (TrailRenderer* t : s->all) t->Sample(now);
}

Bounds TrailRenderer::bounds() const {
    if (points_.empty()) return Renderer::bounds();
    Bounds b(points_[0].position, Vector3());
    for (const Point& p : points_) b.Encapsulate(p.position);
    return b;
}

VANTOR_DEFINE_TYPE(TrailRenderer, "TrailRenderer")
void TrailRenderer::Bind(ClassBuilder<TrailRenderer>& b) {
    b.Field("time", &TrailRenderer::time)
        .Field("minVertexDistance", &TrailRenderer::minVertexDistance)
        .Field("emitting", &TrailRenderer::emitting)
        .Property("positionCount", &TrailRenderer::positionCount)
        .Method("GetPosition", &TrailRenderer::GetPosition)
        .Method("Clear", &TrailRenderer::Clear);
}

}  // namespace vantor::engine
