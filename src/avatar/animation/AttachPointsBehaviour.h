#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/animation/AttachPointText.h"
#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace vantor::engine {
class AnimationState;
class GameObject;
class Transform;
}  // namespace vantor::engine

namespace vantor::avatar {

// The records of the model-template reader of attach-point files: a point's slot is its place in
// the file and its bones are found by name under the component's node.
namespace WeaponAttachPoint {

using avatar::AttachPointFrame;
using avatar::AttachPointLink;

struct AttachPoint {
    std::string name;
    std::vector<AttachPointLink> links;
    std::vector<AttachPointFrame> frames;
    // "x y z" Euler angles in degrees; the identity when the text is not three numbers.
    static engine::Quaternion EulerToQuat(std::string_view text);
};

struct AttachPoints {
    static constexpr int NumAttachPoints = 6;
    int32_t nframes = 0;
    std::array<std::shared_ptr<const AttachPoint>, NumAttachPoints> apoints;

    // The text of a file, or null with why in `error`. The text comes from a bundle: counts,
    // spans (at least one a point) and numbers are checked here, so the step never reads past them.
    static std::shared_ptr<const AttachPoints> Parse(std::string_view text, std::string* error);
};

struct APoint {
    std::shared_ptr<const AttachPoint> apoint;
    engine::Ref<engine::Transform> node;
    std::string linkname;  // the bone the node hangs on now
    BodyPoint bp = BodyPoint::WeaponRoot01;
    BodyPoint linkbp = BodyPoint(-1);
    int aid = 0;
};

}  // namespace WeaponAttachPoint

// On a model template: plays its own attach-point text on its node's default clip, weapon copies
// made from the templates it names under the points. The clip's time always wraps. Main thread only.
class AttachPointsBehaviour final : public engine::Behaviour {
    VANTOR_OBJECT(AttachPointsBehaviour, engine::Behaviour)
public:
    // Set on the template: asset paths (a text asset, weapon model templates) and Euler degrees.
    std::string textAsset;
    std::string weaponRoot01, weaponRoot02, weaponRoot03, weaponRoot04, weaponRoot05, weaponRoot06;
    engine::Vector3 weaponRotation01, weaponRotation02, weaponRotation03, weaponRotation04, weaponRotation05,
        weaponRotation06;

    // Depth-first by exact name, `node` itself first.
    static engine::Transform* GetNode(std::string_view name, engine::Transform* node);
    // The template path and rotation of a "weapon_root_0n" point; empty and zero otherwise.
    const std::string* GetWeaponObject(std::string_view pointName) const;
    engine::Vector3 GetWeaponRotation(std::string_view pointName) const;

    const WeaponAttachPoint::AttachPoints* File() const { return attachPoints.get(); }
    engine::Transform* Node(int slot) const;

protected:
    void Start() override;
    void Update() override;

private:
    engine::Transform* FindByRule(const std::string& name) const;

    std::shared_ptr<const WeaponAttachPoint::AttachPoints> attachPoints;
    std::array<WeaponAttachPoint::APoint, WeaponAttachPoint::AttachPoints::NumAttachPoints> apoints;
    std::shared_ptr<engine::AnimationState> state;
};

}  // namespace vantor::avatar
