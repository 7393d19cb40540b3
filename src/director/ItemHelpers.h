#pragma once
// Small helpers the authored timeline items share.
#include <memory>
#include <vector>

#include "director/DirectorAttributes.h"
#include "engine/core/TypeRegistry.h"
#include "engine/curves/AnimationCurve.h"

namespace vantor::director {

// A curve's value at u; 0 without a curve.
inline float EvalCurve(const std::shared_ptr<engine::AnimationCurve>& c, float u) { return c ? c->Evaluate(u) : 0.0f; }

// The item's place in the editor's add menu, on the tracks that take it.
template <class C>
void AddMenu(engine::ClassBuilder<C>& b, const char* path, std::vector<const engine::TypeInfo*> tracks) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(path, std::move(tracks)));
}

}  // namespace vantor::director
