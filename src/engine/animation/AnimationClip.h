#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/TypeHooks.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/curves/WrapMode.h"

namespace vantor::engine {

class GameObject;

// What one curve of a clip drives on its node.
enum class AnimationChannel : int32_t {
    PositionX,
    PositionY,
    PositionZ,
    RotationX,
    RotationY,
    RotationZ,
    RotationW,
    ScaleX,
    ScaleY,
    ScaleZ,
    Float,  // a named float property of a component on the node
};

// One curve of a clip, bound to a node by its path relative to the animated node ("" is that node).
struct AnimationCurveBinding {
    std::string path;
    AnimationChannel channel = AnimationChannel::PositionX;
    std::string type;  // Float: the component's registered type name
    std::string property;  // as written in the file ("localPosition.x", or the float property's name)
    AnimationCurve curve;
};

// A clip asset: curves over time bound to relative node paths. Read from ".anim" files (JSON,
// docs/engine.md) in the resources folder and in bundles.
class AnimationClip final : public Object {
    VANTOR_OBJECT(AnimationClip, Object)
public:
    static constexpr size_t kMaxFileBytes = 8u << 20;
    static constexpr size_t kMaxCurves = 4096;
    static constexpr size_t kMaxKeys = 100000;  // per curve
    static constexpr size_t kMaxPathLength = 1024;
    static constexpr double kMaxLength = 86400;  // seconds

    AnimationClip() = default;

    float length = 0;  // seconds
    float frameRate = 30;
    WrapMode wrapMode = WrapMode::Default;
    bool legacy = true;
    bool dontSave = false;  // made at run time, not loaded
    std::vector<AnimationCurveBinding> curves;

    // Adds a curve; `property` as in the file. ArgumentError for an unknown transform property.
    void SetCurve(const std::string& path, const std::string& type, const std::string& property, AnimationCurve curve);
    void ClearCurves() { curves.clear(); }
    // Puts the clip's pose at `time` (clamped to the clip) on `root` and the nodes below it.
    void SampleAnimation(GameObject* root, float time) const;

    // Reads a clip file; FormatError "<file>:<line>: <reason>" for anything out of shape or bounds.
    static std::unique_ptr<AnimationClip> Parse(std::string_view text, const std::string& fileName);
};

void RegisterAnimationClipDecoder();

}  // namespace vantor::engine
