/*
 * Throws objects onto the floor around a point by computing their arcs directly instead of using
 * rigid bodies. CreateDropAnimation draws landing points with RamdonPosition, has Arc turn each
 * into starting speeds and appends a record to castObjs_. Update advances the records, closes the
 * gaps left by finished ones and collects their callbacks in landed_, to be run after the pass.
 */
#include "avatar/atoms/DropAnimation.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/physics/Physics.h"
#include "engine/runtime/Time.h"
#include "engine/scene/TagManager.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using engine::Vector3;

namespace {
struct DropState {
    std::shared_ptr<DropAnimation> instance;
    void Clear() { instance.reset(); }  // flights hold callbacks
};
engine::StateSlot<DropState> dropState;
}  // namespace

VANTOR_STATE(kDropAnimationState, "DropAnimation", dropState);

// After the state is cleared, the next call builds a new animator with default settings. The layer
// is stored as a mask: index 8 becomes 1 << 8 = 256, and a missing layer becomes 0.
DropAnimation& DropAnimation::Instance() {
    auto& slot = dropState.Get("DropAnimation").instance;
    if (!slot) {
        slot = std::make_shared<DropAnimation>();
        const int l = engine::LayerMask::NameToLayer("Terrain");
        slot->layer = l >= 0 && l < 32 ? int32_t(1u << l) : 0;
        CoreFoundation::AtomManager::Add(slot);
    }
    return *slot;
}

void DropAnimation::SetG(float v) {
    // Written as a negation so that NaN is refused as well. Arc divides by g, so zero must not get
    // in.
    if (!(v > 0)) throw ArgumentError("DropAnimation.G must be positive");
    g = v;
}

bool DropAnimation::GetFloorPosition(Vector3& point) const {
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(point, Vector3::down(), hit, maxCastDistance, layer)) return false;
    point = hit.point;
    return true;
}

void DropAnimation::RamdonPosition(size_t count, Vector3 centre, std::vector<Vector3>& out) {
    out.clear();
    if (count == 0) return;
    // Whole degrees: 3 objects get 0-120, 120-240 and 240-360, while 7 get 51 degrees each and the
    // last 3 degrees stay unused.
    const int sector = 360 / int(count);
    for (size_t i = 0; i < count; ++i) {
        const float angle = engine::Random::Range(float(int(i) * sector), float((int(i) + 1) * sector));
        const float distance = engine::Random::Range(0.1f, dropRange);
        const float rad = angle * engine::Mathf::Deg2Rad;
        Vector3 p(centre.x + distance * std::cos(rad), centre.y, centre.z + distance * std::sin(rad));
        GetFloorPosition(p);  // no floor: the point keeps the centre's height
        out.push_back(p);
    }
}

// With g 10, h 0.2 and a landing point 0.6 lower, the rise takes sqrt(0.4 / 10) = 0.2 s and the
// fall sqrt(1.6 / 10) = 0.4 s. The upward speed is then 2, and a horizontal distance of 0.6 gives
// hSpeed 1.
DropAnimation::RunParamer DropAnimation::Arc(Vector3 centre, Vector3 dest, float h) const {
    RunParamer r;
    r.destPos = dest;
    const float tUp = std::sqrt(2 * std::max(h, 0.0f) / g);
    // A landing point above the peak falls for no time.
    const float tDown = std::sqrt(std::max(0.0f, 2 * (centre.y - dest.y + h) / g));
    r.vSpeed = tUp * g;
    const float dx = dest.x - centre.x, dz = dest.z - centre.z;
    const float total = tUp + tDown;
    r.hSpeed = total > 0 ? std::sqrt(dx * dx + dz * dz) / total : 0;
    return r;
}

// The pointer leads into the vector, so it holds only until the next throw or frame step.
const DropAnimation::RunParamer* DropAnimation::Find(const engine::Transform* t) const {
    for (auto& [k, v] : castObjs_)
        if (k.get() == t) return &v;
    return nullptr;
}

void DropAnimation::CreateDropAnimation(const std::vector<engine::GameObject*>& objs, Vector3 centre,
                                        Callback finishCallBack) {
    std::vector<engine::GameObject*> live;
    for (engine::GameObject* o : objs)
        if (o && o->transform()) live.push_back(o);
    if (live.empty()) return;
    RamdonPosition(live.size(), centre, posList_);
    // Goes from the last object to the first, so when the check throws, the objects after the
    // offending one are already in flight. An object listed twice trips the check too.
    for (size_t i = live.size(); i-- > 0;) {
        engine::Transform* t = live[i]->transform();
        if (Find(t)) throw InvalidOperationError("DropAnimation: the object is already in flight");
        RunParamer r = Arc(centre, posList_[i], engine::Random::Range(minHigh, maxHigh));
        r.finishCallBack = finishCallBack;
        castObjs_.emplace_back(t, std::move(r));
    }
    // Room for every throw landing in one frame, taken now: the frame step never grows it.
    if (landed_.capacity() < castObjs_.capacity()) landed_.reserve(castObjs_.capacity());
}

void DropAnimation::Update() {
    Atom::Update();
    const float dt = engine::Time::deltaTime();
    landed_.clear();
    // Records are written in place (a vector, not a map being walked); callbacks run after the
    // pass, so one that throws again does not disturb it.
    size_t keep = 0;
    for (size_t i = 0; i < castObjs_.size(); ++i) {
        auto& [ref, r] = castObjs_[i];
        engine::Transform* t = ref.get();
        if (!t) continue;  // destroyed mid-arc: leaves without a callback
        const Vector3 p = t->position();
        float sx = r.destPos.x - p.x, sz = r.destPos.z - p.z;
        const float len = std::sqrt(sx * sx + sz * sz);
        if (len > 0) {
            // The fraction of the remaining way covered in this step: 0.5 left at speed 1 with dt
            // 0.02 gives 0.04, a move of 0.02.
            const float step = dt * r.hSpeed / len;
            sx *= step;
            sz *= step;
        }
        const float v2 = r.vSpeed - dt * g;
        // The mean of the old and new speed is exact under constant gravity. From speed 2 with g
        // 10 and dt 0.1 the new speed is 1 and the rise 0.15.
        const float y2 = p.y + dt * (r.vSpeed + v2) / 2;
        t->set_position({p.x + sx, y2, p.z + sz});
        r.vSpeed = v2;
        if (y2 <= r.destPos.y) {
            landed_.emplace_back(std::move(r.finishCallBack), t->gameObject());
            continue;
        }
        // Skipped when both indexes agree, since moving a record onto itself could empty its
        // callback.
        if (keep != i) castObjs_[keep] = std::move(castObjs_[i]);
        ++keep;
    }
    castObjs_.resize(keep);
    for (auto& [cb, obj] : landed_) {
        // One destroyed by an earlier callback of this pass has no callback either.
        if (!cb || !obj) continue;
        try {
            cb(obj.get());
        } catch (const std::exception& e) {
            CoreFoundation::Log::Error(std::string("DropAnimation: ") + e.what());
        }
    }
    landed_.clear();
}

}  // namespace vantor::avatar
