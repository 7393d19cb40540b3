/*
 * Declares three scene behaviours driven by engine callbacks: the billboard turns in the
 * will-render callback, the depth bake runs on each enable, and the water grid is built at start
 * and feeds its shader on each update. Both water types own the meshes they install, so those
 * meshes last only as long as the component keeps them.
 */
#pragma once
#include <array>
#include <memory>

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Behaviour.h"
#include "variables/ScalableFloat.h"

namespace vantor::render {

// Turns its node toward the camera just before the node is drawn, with an optional spin.
class AdvanceBillboard : public engine::Behaviour, public engine::RenderObjectListener {
    VANTOR_OBJECT(AdvanceBillboard, engine::Behaviour)
public:
    enum class BillboardType : int32_t { Billboard = 0, VerticalBillboard = 1, HorizontalBillboard = 2 };
    enum class ForwardAxis : int32_t { Z = 0, X = 1, Y = 2, NZ = 3, NX = 4, NY = 5 };

    BillboardType billboardOption = BillboardType::Billboard;
    ForwardAxis forwardType = ForwardAxis::Z;
    bool seprateAxes = false;
    // Rate of the spin; a null pointer counts as 0. It is not read in Billboard mode while
    // seprateAxes is set.
    std::shared_ptr<CoreFoundation::ScalableFloat> angularVelocity = std::make_shared<CoreFoundation::ScalableFloat>();
    // Angle per scaled second about the camera's right, up and forward for x, y and z; read only
    // in Billboard mode with seprateAxes set.
    engine::Vector3 angle2;

    void OnWillRenderObject() override { UpdateRotation(); }
    void UpdateRotation();
    float tempAngle() const { return tempAngle_; }

protected:
    void OnEnable() override;

private:
    void SetTime();
    void BillboardRotation();
    void VerticalBillboardRotation();
    void HorizontalBillboardRotation();
    void Spin(engine::Vector3 axis);
    void SetForward(engine::Transform* node);

    engine::Ref<engine::Camera> curCamera_;
    float deltaTime_ = 0;
    float lastTime_ = 0;
    // An angle when Spin drives it, but a count of scaled seconds in Billboard mode with
    // seprateAxes set.
    float tempAngle_ = 0;
};

// Bakes, per vertex of the node's water mesh, the depth of the ground below into the third
// component of texture channel 0.
class DepthWater : public engine::Behaviour {
    VANTOR_OBJECT(DepthWater, engine::Behaviour)
public:
    // Taken from the filter on the first bake if left empty, then the source of every later bake.
    engine::Ref<engine::Mesh> originalMesh;
    float depthOffset = 0;
    // Height above each vertex where the probe ray starts; ground higher than that is missed.
    float bakeOffset = 20;

    void CreateMeshAndReplcae();

protected:
    void OnEnable() override { CreateMeshAndReplcae(); }

private:
    std::unique_ptr<engine::Mesh> baked_;  // the installed copy
};

// A flat grid mesh with a thin box collider and a ring of 40 ripples fed to its shader.
class PhysicsWater : public engine::Behaviour {
    VANTOR_OBJECT(PhysicsWater, engine::Behaviour)
public:
    static constexpr int maxRipplesCount = 40;
    static constexpr const char* kShader = "Game/Scene/Water/Physics";

    int gridXSize = 10, gridZSize = 10;
    float cellSize = 1;
    float rippleLifeTime = 2, rippleRadius = 2, rippleIntensity = 0.3f;

    void PickPosition(engine::Vector2 wpos);
    const std::array<float, maxRipplesCount * 3>& arrRipples() const { return arrRipples_; }
    engine::Vector4 rippleParams() const { return rippleParams_; }
    int rippleIndex() const { return rippleIndex_; }
    engine::Mesh* mesh() const { return mesh_.get(); }

protected:
    void Start() override { InitParams(); }
    void Update() override;

private:
    void InitParams();
    void ReallocMesh();

    // Raw field values of the last grid built; ReallocMesh does nothing while they still match.
    int lastGridXSize_ = 0, lastGridZSize_ = 0;
    float lastCellSize_ = 0;
    engine::Ref<engine::MeshFilter> meshFilter_;
    engine::Ref<engine::MeshRenderer> meshRenderer_;
    engine::Ref<engine::BoxCollider> boxCollider_;
    // Next slot to write, from 0 to 39.
    int rippleIndex_ = 0;
    // Three floats per ripple, time, x and y in that order, so slot 2 begins at index 6.
    std::array<float, maxRipplesCount * 3> arrRipples_{};
    engine::Vector4 rippleParams_{0, 2, 2, 0.3f};
    std::unique_ptr<engine::Mesh> mesh_;
    std::unique_ptr<engine::Material> material_;  // made when the authored one lacks the shader
};

}  // namespace vantor::render

// The names are listed by hand, so a new enumerator has to be added here as well. The macros stand
// outside the namespace, hence the full qualification.
VANTOR_ENUM_TYPE(vantor::render::AdvanceBillboard::BillboardType, "AdvanceBillboard.BillboardType",
                 {{"Billboard", vantor::render::AdvanceBillboard::BillboardType::Billboard},
                  {"VerticalBillboard", vantor::render::AdvanceBillboard::BillboardType::VerticalBillboard},
                  {"HorizontalBillboard", vantor::render::AdvanceBillboard::BillboardType::HorizontalBillboard}})
VANTOR_ENUM_TYPE(vantor::render::AdvanceBillboard::ForwardAxis, "AdvanceBillboard.ForwardAxis",
                 {{"Z", vantor::render::AdvanceBillboard::ForwardAxis::Z},
                  {"X", vantor::render::AdvanceBillboard::ForwardAxis::X},
                  {"Y", vantor::render::AdvanceBillboard::ForwardAxis::Y},
                  {"NZ", vantor::render::AdvanceBillboard::ForwardAxis::NZ},
                  {"NX", vantor::render::AdvanceBillboard::ForwardAxis::NX},
                  {"NY", vantor::render::AdvanceBillboard::ForwardAxis::NY}})
