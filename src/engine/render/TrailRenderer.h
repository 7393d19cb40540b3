#pragma once
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/render/Renderer.h"

namespace vantor::engine {

// The world positions its node passed within the last `time` seconds (scaled time), oldest
// first: each frame's particle step adds the node's position when it moved more than
// `minVertexDistance` from the newest point, and drops points older than `time`.
class TrailRenderer final : public Renderer {
    VANTOR_OBJECT(TrailRenderer, Renderer)
public:
    static constexpr int kMaxPositions = 4096;

    TrailRenderer();
    ~TrailRenderer() override;

    float time = 5;
    float minVertexDistance = 0.1f;
    bool emitting = true;

    int positionCount() const { return int(points_.size()); }
    // ArgumentError for an index outside 0..positionCount-1.
    Vector3 GetPosition(int index) const;
    // Removes every point.
    void Clear() { points_.clear(); }

    // Samples every trail at scaled time `now`.
    static void AdvanceAll(double now);

    Bounds bounds() const override;

private:
    void Sample(double now);
    struct Point {
        Vector3 position;
        double time = 0;
    };
    std::vector<Point> points_;
    int slot_ = -1;
};

}  // namespace vantor::engine
