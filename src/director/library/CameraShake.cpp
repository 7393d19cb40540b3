/*
 * Offsets the main camera's view matrix while shake clips are active. Entering a clip adds it to a
 * shared list; a pre-cull hook walks that list, samples each clip's curves at the time OnStay last
 * stored, and multiplies the result into the view. Each step first takes back the clip's previous
 * offset, so lastOffset must match what the view holds. A shared count of the clips that have
 * changed the view decides when the camera's own matrix returns: when it falls to zero.
 */
#include "director/library/CameraShake.h"

#include <algorithm>
#include <vector>

#include "director/ItemHelpers.h"
#include "assets/CameraManager.h"
#include "director/DirectorAttributes.h"
#include "director/DirectorTrack.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/scene/Transform.h"

namespace vantor::director {

using engine::Matrix4x4;
using engine::Vector3;

namespace {

// Equals the offset of a clip with no shake, since offsets carry the same z flip between node
// space and view space. A clip whose lastOffset has this value contributes nothing to the view.
Matrix4x4 ShakeFlip() { return Matrix4x4::Scale(Vector3(1, 1, -1)); }

struct CameraShakeState {
    int32_t refCount = 0;
    Matrix4x4 localToWorldMatrix;
    std::vector<CameraShake*> shakes;  // the active clips, in the order they entered
    std::vector<CameraShake*> pass;  // the set as a pre-cull pass began (storage reused)
    int preCullToken = 0;
    CameraShakeState() {
        shakes.reserve(16);
        pass.reserve(16);
    }
    void Clear() {
        if (preCullToken) engine::Camera::onPreCull().Remove(preCullToken);
        preCullToken = 0;
        shakes.clear();
        pass.clear();
    }
};
engine::StateSlot<CameraShakeState> cameraShakeState;
// Registers the hook on first use and again after Clear has zeroed the token. The token test keeps
// a single registration; a second one would run the whole pass twice per cull.
CameraShakeState& ShakeS() {
    CameraShakeState& s = cameraShakeState.Get("CameraShake");
    if (!s.preCullToken)
        s.preCullToken = engine::Camera::onPreCull().Add([](engine::Camera* c) { CameraShake::Shake(c); });
    return s;
}
bool InShakes(const CameraShakeState& s, const CameraShake* c) {
    return std::find(s.shakes.begin(), s.shakes.end(), c) != s.shakes.end();
}

std::shared_ptr<engine::AnimationCurve> DefaultPositionCurve() {
    const float keys[][2] = {{0, 0},    {0.1f, 1},    {0.2f, 0}, {0.3f, 0.8f}, {0.4f, 0}, {0.5f, 0.6f},
                             {0.6f, 0}, {0.7f, 0.4f}, {0.8f, 0}, {0.9f, 0.2f}, {1, 0}};
    // With the default force of (0, 4, 0) the offset is 4 at a tenth of the clip, 3.2 at three
    // tenths and 0 at the end.
    std::vector<engine::Keyframe> k;
    for (auto& p : keys) k.push_back(engine::Keyframe(p[0], p[1], 0, 0));
    return std::make_shared<engine::AnimationCurve>(std::move(k));
}

}  // namespace

VANTOR_STATE(kCameraShakeState, "CameraShake", cameraShakeState);

CameraShake::CameraShake()
    : positionCurve(DefaultPositionCurve()),
      rotationCurve(std::make_shared<engine::AnimationCurve>(
          std::vector<engine::Keyframe>{engine::Keyframe(0, 0, 1, 1), engine::Keyframe(1, 1, 1, 1)})),
      lastOffset(ShakeFlip()) {}

CameraShake::~CameraShake() { Forget(); }

void CameraShake::OnInitialize() {
    DirectorClip::OnInitialize();
    lastOffset = ShakeFlip();
}

// Both enter callbacks land here, and a clip listed twice would run twice per pass. With no main
// camera the clip stays out of the list.
void CameraShake::AddToShakes() {
    if (!assets::CameraManager::MainCamera()) return;
    CameraShakeState& s = ShakeS();
    if (!InShakes(s, this)) s.shakes.push_back(this);
}

void CameraShake::OnEnter() {
    DirectorClip::OnEnter();
    AddToShakes();
}
void CameraShake::OnReverseEnter() {
    DirectorClip::OnReverseEnter();
    AddToShakes();
}
void CameraShake::OnStay(float selfTime) { runTime = selfTime; }
void CameraShake::OnExit() {
    DirectorClip::OnExit();
    CompleteShake();
}
void CameraShake::OnReverseExit() {
    DirectorClip::OnReverseExit();
    CompleteShake();
}
void CameraShake::OnDisable() {
    DirectorClip::OnDisable();
    CompleteShake();
}
void CameraShake::OnDestroy() {
    // CompleteShake gives up without a main camera, so Forget follows to clear the lists and the
    // count. After a normal completion it finds isModify false and leaves the count alone.
    CompleteShake();
    Forget();
    DirectorClip::OnDestroy();
}

void CameraShake::RunCurve(float t) {
    // A clip of no length sits at its end: no 0/0 reaches the view.
    const float d = Duration();
    // The time is not clamped: 0.5 s into a 2 s clip gives 0.25, and a late frame at 2.1 s gives
    // 1.05.
    const float u = d > 0 ? t / d : 1.0f;
    Vector3 position = positionForce * EvalCurve(positionCurve, u);
    if (space == 1)
        if (engine::Camera* cam = assets::CameraManager::MainCamera())
            position = cam->transform()->rotation() * position;
    Vector3 rotation = rotationForce * EvalCurve(rotationCurve, u);
    SetTargetShakePhase(position, rotation);
}

void CameraShake::SetTargetShakePhase(Vector3 position, Vector3 rotation) {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam) return;
    CameraShakeState& s = ShakeS();
    engine::Transform* t = cam->transform();
    if (!isModify) {
        // The first clip to touch the view records the node's placement; later clips reuse the
        // record, which each step keeps current.
        if (s.refCount <= 0) s.localToWorldMatrix = t->localToWorldMatrix();
        ++s.refCount;
        isModify = true;
    }
    // Takes back this clip's last offset and the node movement the current view holds, then
    // applies the node's present placement and the new offset (in view space).
    Matrix4x4 offset =
        Matrix4x4::TRS(position, engine::Quaternion::Euler(rotation.x, rotation.y, rotation.z), Vector3(1, 1, -1));
    // For a lone clip, undoing lastOffset leaves the old world-to-local matrix, the stored
    // placement cancels it, and what remains is offset times the present world-to-local matrix.
    Matrix4x4 view =
        offset * lastOffset.inverse() * cam->worldToCameraMatrix() * s.localToWorldMatrix * t->worldToLocalMatrix();
    cam->set_worldToCameraMatrix(view);
    // The next clip in the same pass must find the placement up to date, or the node's movement
    // would be applied twice.
    s.localToWorldMatrix = t->localToWorldMatrix();
    lastOffset = offset;
}

void CameraShake::CompleteShake() {
    engine::Camera* cam = assets::CameraManager::MainCamera();
    if (!cam || !cameraShakeState.TryGet()) return;
    // An idle clip (never entered, or completed already) has nothing to give back.
    if (!isModify && !InShakes(ShakeS(), this)) return;
    // A zero shake returns lastOffset to the plain flip, ready for the next entry. It also counts
    // a clip that entered but never ran, which keeps the decrement below balanced.
    SetTargetShakePhase(Vector3::zero(), Vector3::zero());
    CameraShakeState& s = ShakeS();
    std::erase(s.shakes, this);
    isModify = false;
    if (--s.refCount <= 0) {
        s.refCount = 0;
        cam->ResetWorldToCameraMatrix();
    }
}

void CameraShake::Forget() {
    CameraShakeState* s = cameraShakeState.TryGet();
    if (!s) return;
    std::erase(s->shakes, this);
    std::erase(s->pass, this);
    if (!isModify) return;
    isModify = false;
    if (--s->refCount <= 0) {
        s->refCount = 0;
        if (engine::Camera* cam = assets::CameraManager::MainCamera()) cam->ResetWorldToCameraMatrix();
    }
}

void CameraShake::Shake(engine::Camera* camera) {
    engine::Camera* main = assets::CameraManager::MainCamera();
    if (!main || camera != main) return;
    CameraShakeState& s = ShakeS();
    if (s.shakes.empty()) return;
    // The pass walks a copy because CompleteShake erases from shakes, and uses an index because
    // Forget may shorten the copy meanwhile.
    s.pass.assign(s.shakes.begin(), s.shakes.end());
    for (size_t i = 0; i < s.pass.size(); ++i) {
        CameraShake* c = s.pass[i];
        if (!c || !InShakes(s, c)) continue;  // completed or gone during this pass
        c->RunCurve(c->runTime);
        if (c->runTime >= c->Duration()) c->CompleteShake();
    }
}

int32_t CameraShake::RefCount() { return ShakeS().refCount; }
int CameraShake::ActiveCount() { return int(ShakeS().shakes.size()); }

VANTOR_DEFINE_TYPE(CameraShake, "CameraShake")
void CameraShake::Bind(engine::ClassBuilder<CameraShake>& b) {
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Misc/Camera Shake", std::vector<const engine::TypeInfo*>{&DirectorGlobalTrack::StaticType()}));
    b.Field("space", &CameraShake::space)
        .Field("positionForce", &CameraShake::positionForce)
        .Field("positionCurve", &CameraShake::positionCurve)
        .Field("rotationForce", &CameraShake::rotationForce)
        .Field("rotationCurve", &CameraShake::rotationCurve);
}

}  // namespace vantor::director
