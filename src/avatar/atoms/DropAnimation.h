#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/timing/Atom.h"

namespace vantor::avatar {

// Throws dropped item objects out of a point: each lands on its own spot of the floor around it
// (one sector of the circle per object) along a ballistic arc. One atom for the process, stepped on
// the scaled frame time.
class DropAnimation final : public CoreFoundation::Atom {
public:
    using Callback = std::function<void(engine::GameObject*)>;
    struct RunParamer {
        engine::Vector3 destPos;
        float vSpeed = 0, hSpeed = 0;
        Callback finishCallBack;
    };

    // The animator, registered with the atom registry on first use; its floor ray looks for the
    // layer "Terrain".
    static DropAnimation& Instance();

    void SetMaxCastDistance(float v) { maxCastDistance = v; }
    void SetDropRange(float v) { dropRange = v; }
    void SetMaxHigh(float v) { maxHigh = v; }
    void SetMinHigh(float v) { minHigh = v < 0.1f ? 0.1f : v; }
    void SetG(float v);  // ArgumentError unless positive

    // Null entries are skipped; an object still in flight fails the call (those before it fly).
    void CreateDropAnimation(const std::vector<engine::GameObject*>& objs, engine::Vector3 centerPos,
                             Callback finishCallBack);
    // Landing points of a throw of `count` objects, one per sector.
    void RamdonPosition(size_t count, engine::Vector3 centerPos, std::vector<engine::Vector3>& out);
    // Lowers the point onto the floor; false (point unchanged) when the ray finds none.
    bool GetFloorPosition(engine::Vector3& point) const;
    // The arc of one object landing on `dest` from `centre` with peak height h above it.
    RunParamer Arc(engine::Vector3 centre, engine::Vector3 dest, float h) const;

    void Update() override;
    size_t Count() const { return castObjs_.size(); }
    const RunParamer* Find(const engine::Transform* t) const;
    float MinHigh() const { return minHigh; }
    int32_t Layer() const { return layer; }

private:
    int32_t layer = 0;
    float maxCastDistance = 10, dropRange = 0.8f, maxHigh = 1, minHigh = 0.1f, g = 10;
    // In throw order; vectors keep their capacity, so a steady frame allocates nothing.
    std::vector<std::pair<engine::Ref<engine::Transform>, RunParamer>> castObjs_;
    std::vector<std::pair<Callback, engine::Ref<engine::GameObject>>> landed_;
    std::vector<engine::Vector3> posList_;
};

}  // namespace vantor::avatar
