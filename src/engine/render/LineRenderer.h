#pragma once
#include <span>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/render/Renderer.h"

namespace vantor::engine {

// A polyline through `positions`, in world space or in the node's local space. The recording
// device has no geometry for it: its draw carries the positions into the frame trace.
class LineRenderer final : public Renderer {
    VANTOR_OBJECT(LineRenderer, Renderer)
public:
    LineRenderer() = default;

    static constexpr int kMaxPositions = 65536;

    bool useWorldSpace = true;
    float startWidth = 1;
    float endWidth = 1;

    int positionCount() const { return int(positions_.size()); }
    // New positions are at the origin; ArgumentError outside 0..kMaxPositions.
    void set_positionCount(int n);
    // ArgumentError for an index outside 0..positionCount-1.
    void SetPosition(int index, Vector3 p);
    Vector3 GetPosition(int index) const;
    void SetPositions(std::span<const Vector3> ps);
    std::span<const Vector3> positions() const { return positions_; }

    Bounds bounds() const override;

protected:
    Bounds localBounds() const override;

private:
    Bounds PointBounds() const;
    std::vector<Vector3> positions_;
};

}  // namespace vantor::engine
