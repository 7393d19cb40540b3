/*
 * Turns nodes to face the main camera, bakes ground depth into a water mesh and builds a water
 * grid with ripples. The billboard rebuilds its rotation on each update, adds the spin gathered so
 * far, then swaps axes, so its clock must be stepped before the spin is worked out. The water
 * components own the meshes they install. Ripples travel from PickPosition through a ring array to
 * the material in Update.
 */
#include "render/scene/SceneSurfaces.h"

#include <cmath>
#include <vector>

#include "assets/CameraManager.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/physics/Physics.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/ShaderIDs.h"

namespace vantor::render {

using engine::Quaternion;
using engine::Vector3;

// ---- AdvanceBillboard ----

void AdvanceBillboard::OnEnable() {
    // Both are reset so that a node enabled again starts unspun and its disabled time does not
    // count as one long step.
    tempAngle_ = 0;
    lastTime_ = engine::Time::realtimeSinceStartup();
}

// Measures from call to call, so several draws in one frame add up to the time that really passed.
// At timeScale 0.5, calls 0.04 s apart give a step of 0.02.
void AdvanceBillboard::SetTime() {
    float now = engine::Time::realtimeSinceStartup();
    deltaTime_ = (now - lastTime_) * engine::Time::timeScale();
    lastTime_ = now;
}

void AdvanceBillboard::UpdateRotation() {
    // The engine reports no camera per draw, so only the main camera is faced.
    curCamera_ = assets::CameraManager::MainCamera();
    if (!curCamera_) return;
    SetTime();
    switch (billboardOption) {
        case BillboardType::Billboard: BillboardRotation(); break;
        case BillboardType::VerticalBillboard: VerticalBillboardRotation(); break;
        case BillboardType::HorizontalBillboard: HorizontalBillboardRotation(); break;
        default: return;
    }
    SetForward(transform());
}

// Applies the whole running angle, not just this step, because the caller has just rebuilt the
// rotation and earlier spin went with it. Multiplying from the left makes axis a world-space axis.
// The rate is read at lastTime_, which SetTime has already moved to now.
void AdvanceBillboard::Spin(Vector3 axis) {
    float w = angularVelocity ? angularVelocity->GetValue(lastTime_) : 0;
    if (engine::Mathf::Approximately(w, 0)) return;
    tempAngle_ += w * deltaTime_;
    transform()->set_rotation(Quaternion::AngleAxis(tempAngle_, axis) * transform()->rotation());
}

void AdvanceBillboard::BillboardRotation() {
    engine::Transform* cam = curCamera_->transform();
    Vector3 f = cam->forward(), u = cam->up(), r = cam->right();
    transform()->set_rotation(Quaternion::LookRotation(f, u));
    // Here tempAngle_ counts seconds and angle2 turns them into one angle per axis: angle2 (0, 0,
    // 90) after 2 s gives 180 about the camera's forward. The product applies z first, then x,
    // then y.
    if (seprateAxes) {
        tempAngle_ += deltaTime_;
        Vector3 a = angle2 * tempAngle_;
        Quaternion spin = Quaternion::AngleAxis(a.y, u) * Quaternion::AngleAxis(a.x, r) * Quaternion::AngleAxis(a.z, f);
        transform()->set_rotation(spin * transform()->rotation());
    } else {
        Spin(f);
    }
}

void AdvanceBillboard::VerticalBillboardRotation() {
    Vector3 v = curCamera_->worldToCameraMatrix().MultiplyVector(Vector3(0, 0, -1));
    const Vector3 up = Vector3::up();
    // The double cross product strips the vertical part of v: (0.6, 0.5, 0.2) becomes (0.6, 0,
    // 0.2), which keeps the node upright.
    Vector3 f = Vector3::Cross(Vector3::Cross(up, v), up);
    transform()->set_rotation(Quaternion::LookRotation(f, up));
    Spin(f);
}

void AdvanceBillboard::HorizontalBillboardRotation() {
    transform()->set_forward(Vector3::up());
    Spin(Vector3::up());
}

// Makes the chosen axis of the finished rotation the new forward. It has to come last, since the
// rotation methods overwrite everything. Y and NY look along the old up, so they need the old
// forward, or its negative, as their up vector.
void AdvanceBillboard::SetForward(engine::Transform* node) {
    Vector3 r = node->right(), u = node->up(), f = node->forward();
    switch (forwardType) {
        case ForwardAxis::Z: break;
        case ForwardAxis::X: node->set_rotation(Quaternion::LookRotation(r, u)); break;
        case ForwardAxis::Y: node->set_rotation(Quaternion::LookRotation(u, -f)); break;
        case ForwardAxis::NZ: node->set_rotation(Quaternion::LookRotation(-f, u)); break;
        case ForwardAxis::NX: node->set_rotation(Quaternion::LookRotation(-r, u)); break;
        case ForwardAxis::NY: node->set_rotation(Quaternion::LookRotation(-u, f)); break;
    }
}

VANTOR_DEFINE_TYPE(AdvanceBillboard, "AdvanceBillboard")
void AdvanceBillboard::Bind(engine::ClassBuilder<AdvanceBillboard>& b) {
    b.Field("billboardOption", &AdvanceBillboard::billboardOption)
        .Field("forwardType", &AdvanceBillboard::forwardType)
        .Field("seprateAxes", &AdvanceBillboard::seprateAxes)
        .Field("angularVelocity", &AdvanceBillboard::angularVelocity)
        .Field("angle2", &AdvanceBillboard::angle2);
}

// ---- DepthWater ----

void DepthWater::CreateMeshAndReplcae() {
    auto* filter = gameObject()->GetComponent<engine::MeshFilter>();
    engine::Mesh* present = filter ? filter->sharedMesh() : nullptr;
    if (!present) return;
    // Remembered once, so a later enable bakes from the source again and not from the copy the
    // filter holds by then.
    if (!originalMesh) originalMesh = present;
    engine::Mesh* src = originalMesh.get();
    if (!src->isReadable()) {
        CoreFoundation::Log::Error(gameObject()->name() + " Mesh nonsupport read!");
        return;
    }
    auto copy = std::make_unique<engine::Mesh>();
    copy->set_name(src->name());
    auto vertices = src->vertices();
    // The copy is drawn under the node's transform, so it keeps the mesh's local positions; only
    // the depth probes use world positions.
    copy->SetVertices(vertices);
    copy->SetTriangles(src->triangles());
    for (int ch = 1; ch < 3; ++ch)
        if (src->uvComponents(ch) > 0) copy->SetUVs(ch, src->uvComponents(ch), src->GetUVs(ch));
    const int comps = src->uvComponents(0);
    auto uv = src->GetUVs(0);
    std::vector<float> baked(vertices.size() * 3);
    for (size_t i = 0; i < vertices.size(); ++i) {
        Vector3 world = transform()->TransformPoint(vertices[i]);
        engine::RaycastHit hit;
        // Stays at 100 when the ray meets nothing. The ray starts bakeOffset above the vertex to
        // find ground higher than the water too, and the lift is taken off again: with bakeOffset
        // 20, a hit at 23 gives depth 3 and one at 15 gives -5.
        float depth = 100;
        if (engine::Physics::Raycast(world + Vector3(0, bakeOffset, 0), Vector3::down(), hit, 100))
            depth = hit.distance - bakeOffset;
        baked[3 * i] = comps >= 1 ? uv[i * size_t(comps)] : 0;
        baked[3 * i + 1] = comps >= 2 ? uv[i * size_t(comps) + 1] : 0;
        baked[3 * i + 2] = depth;
    }
    copy->SetUVs(0, 3, baked);
    // The filter must be given the new mesh before baked_ is assigned, since that assignment
    // destroys the earlier one.
    filter->set_sharedMesh(copy.get());
    baked_ = std::move(copy);  // an earlier bake goes
}

VANTOR_DEFINE_TYPE(DepthWater, "DepthWater")
void DepthWater::Bind(engine::ClassBuilder<DepthWater>& b) {
    b.Field("originalMesh", &DepthWater::originalMesh)
        .Field("depthOffset", &DepthWater::depthOffset)
        .Field("bakeOffset", &DepthWater::bakeOffset);
}

// ---- PhysicsWater ----

void PhysicsWater::InitParams() {
    meshRenderer_ = gameObject()->GetComponent<engine::MeshRenderer>();
    meshFilter_ = gameObject()->GetComponent<engine::MeshFilter>();
    auto* box = gameObject()->GetComponent<engine::BoxCollider>();
    boxCollider_ = box ? box : gameObject()->AddComponent<engine::BoxCollider>();
    ReallocMesh();
    if (engine::MeshRenderer* r = meshRenderer_.get()) {
        engine::Material* m = r->sharedMaterial();
        engine::Shader* s = m ? m->shader() : nullptr;
        // A material that already uses kShader is kept, and Update then writes the ripple data
        // into that one.
        if (!m || !s || s->name() != kShader) {
            auto own = std::make_unique<engine::Material>(engine::Shader::Find(kShader));
            r->set_sharedMaterial(own.get());
            material_ = std::move(own);
        }
    }
}

void PhysicsWater::ReallocMesh() {
    if (!meshFilter_ || !meshRenderer_ || !boxCollider_) return;
    // Compares the raw fields, not the clamped sizes, so a grid size of 0 is built as 1 and still
    // counts as unchanged next time.
    if (gridXSize == lastGridXSize_ && gridZSize == lastGridZSize_ && cellSize == lastCellSize_) return;
    const int gx = std::max(gridXSize, 1), gz = std::max(gridZSize, 1);
    const float c = cellSize;
    const bool mobile = engine::Application::isMobilePlatform();
    std::vector<Vector3> vertices;
    std::vector<float> uv;
    vertices.reserve(size_t((gx + 1) * (gz + 1)));
    // One more vertex than cells each way, centred on the node: 10 by 10 cells of size 1 give 121
    // vertices from -5 to 5.
    for (int i = 0; i <= gz; ++i)
        for (int j = 0; j <= gx; ++j) {
            vertices.emplace_back(j * c - gx * c / 2, 0, i * c - gz * c / 2);
            uv.push_back(float(j) / gx);
            uv.push_back(mobile ? 1 - float(i) / gz : float(i) / gz);
        }
    std::vector<uint32_t> tris;
    tris.reserve(size_t(6 * gx * gz));
    for (int i = 0; i < gz; ++i)
        for (int k = 0; k < gx; ++k) {
            // b + w + 1 is the same corner one row on. With 10 columns the first cell gives 0, 11,
            // 12 and 0, 12, 1; mobile gives 0, 12, 11 and 0, 1, 12, the opposite winding.
            uint32_t b = uint32_t(i * (gx + 1) + k), w = uint32_t(gx);
            if (mobile) tris.insert(tris.end(), {b, b + w + 2, b + w + 1, b, b + 1, b + w + 2});
            else tris.insert(tris.end(), {b, b + w + 1, b + w + 2, b, b + w + 2, b + 1});
        }
    auto mesh = std::make_unique<engine::Mesh>();
    mesh->set_name("PhysicsWater");
    mesh->SetVertices(vertices);  // bounds with it; the mesh keeps no normals or tangents
    mesh->SetUVs(0, 2, uv);
    mesh->SetTriangles(tris);
    meshFilter_->set_sharedMesh(mesh.get());
    mesh_ = std::move(mesh);
    boxCollider_->center = Vector3::zero();
    boxCollider_->size = Vector3(gx * c, 0.1f, gz * c);
    lastGridXSize_ = gridXSize;
    lastGridZSize_ = gridZSize;
    lastCellSize_ = cellSize;
}

// Fills the slot at rippleIndex_ and steps on; slot 39 is followed by slot 0, so the 41st pick
// overwrites the first. rippleParams_.x stays 0 until a first pick is made.
void PhysicsWater::PickPosition(engine::Vector2 wpos) {
    const int s = rippleIndex_;
    arrRipples_[size_t(3 * s)] = engine::Time::time();
    arrRipples_[size_t(3 * s + 1)] = wpos.x;
    arrRipples_[size_t(3 * s + 2)] = wpos.y;
    rippleIndex_ = (s + 1) % maxRipplesCount;
    rippleParams_.x = maxRipplesCount;
}

void PhysicsWater::Update() {
    engine::MeshRenderer* r = meshRenderer_.get();
    engine::Material* m = r ? r->sharedMaterial() : nullptr;
    if (!m) return;
    m->SetVector(ShaderIDs::RippleParams, rippleParams_);
    m->SetFloatArray(ShaderIDs::RipplesData, arrRipples_);
}

VANTOR_DEFINE_TYPE(PhysicsWater, "PhysicsWater")
void PhysicsWater::Bind(engine::ClassBuilder<PhysicsWater>& b) {
    b.Field("gridXSize", &PhysicsWater::gridXSize)
        .Field("gridZSize", &PhysicsWater::gridZSize)
        .Field("cellSize", &PhysicsWater::cellSize)
        .Field("rippleLifeTime", &PhysicsWater::rippleLifeTime)
        .Field("rippleRadius", &PhysicsWater::rippleRadius)
        .Field("rippleIntensity", &PhysicsWater::rippleIntensity);
}

}  // namespace vantor::render
