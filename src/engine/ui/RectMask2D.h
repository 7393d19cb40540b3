#pragma once
#include <vector>

#include "engine/math/Rect.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/Graphic.h"

namespace vantor::engine {

// Clips the elements under it to its rect (intersected with the masks above it): every frame the
// canvas pass hands each registered element the clip rectangle in the root canvas's space and
// culls the graphics that lie wholly outside. Subclasses see the set of elements it clips.
class RectMask2D : public Behaviour {
    VANTOR_OBJECT(RectMask2D, Behaviour)
public:
    ~RectMask2D() override;
    void AddClippable(IClippable* c);
    // Unregisters and tells the element it is no longer clipped.
    void RemoveClippable(IClippable* c);
    // Unregisters only (an element being destroyed).
    void Forget(IClippable* c);
    // The clip rectangle in the root canvas's space, intersected with the enabled masks above.
    Rect canvasRect() const;
    // Hands the clip rectangle to every element (the canvas pass calls it).
    virtual void PerformClipping();
    const std::vector<IClippable*>& clipTargets() const { return clipTargets_; }

protected:
    void OnEnable() override;
    void OnDisable() override;
    std::vector<IClippable*> clipTargets_;
};

}  // namespace vantor::engine
