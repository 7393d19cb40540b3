/*
 * Places a camera behind a followed object and makes scenery between the two see-through.
 * OnLateUpdating picks snapping or smoothing, then steps direction, look-at point, zoom and pitch,
 * and Place turns that state into the node's position and rotation. A box cast then finds
 * occluders, whose renderers get a private material copy recorded in hideOcc_. Records are counted
 * down once the cast misses them, faded back and removed, with the original material restored.
 * Losing both targets or being disabled restores all of them at once.
 */
#include "assets/TPSCameraController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/TagManager.h"
#include "engine/scene/Transform.h"

namespace vantor::assets {

using engine::Quaternion;
using engine::Vector3;
using engine::Vector4;

namespace {

bool Same(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < 1e-10f; }

// Positive pitch looks down; yaw 0 looks along +z.
Vector3 DirectionOf(float pitch, float yaw) {
    // Pitch 30 with yaw 90 gives about (0.87, -0.5, 0): along +x and downwards.
    float p = pitch * engine::Mathf::Deg2Rad, y = yaw * engine::Mathf::Deg2Rad;
    return {std::sin(y) * std::cos(p), -std::sin(p), std::cos(y) * std::cos(p)};
}

int BaseColorId() {
    static const int id = engine::Shader::PropertyToID("_BaseColor");
    return id;
}

engine::Color ToColor(Vector4 v) { return engine::Color(v.x, v.y, v.z, v.w); }

// Moves `value` toward `target` by at most speed * dt, landing on it exactly when close.
void Approach(float& value, float target, float speed, float dt) {
    if (value == target) return;
    float step = speed * dt;
    float diff = target - value;
    if (std::fabs(diff) <= step) {
        value = target;
        return;
    }
    value += diff > 0 ? step : -step;
    if (std::fabs(target - value) < 1e-5f) value = target;
}

}  // namespace

TPSCameraController::TPSCameraController() {
    IsEnabled = true;
    hideOccMask = engine::LayerMask::GetMask({"HideBuilding"});
    hideOcc_.reserve(kMaxHits);
    removeList_.reserve(kMaxHits);
}

// Puts the original materials back, because the replacements belong to the records and go with
// them.
TPSCameraController::~TPSCameraController() { RevertHideOccusions(false, true); }

engine::Transform* TPSCameraController::node() const { return Manager ? Manager->transform() : nullptr; }

Vector3 TPSCameraController::GetFollowPosition() const {
    if (engine::GameObject* f = forceFollowTarget_.get()) return f->transform()->position();
    if (engine::GameObject* f = followTarget_.get()) return f->transform()->position();
    // With no target left, the offset is taken off here and added again by the callers, so the
    // look-at point stays at currentPosition.
    return currentPosition - FollowTargetOffset;
}

void TPSCameraController::OnLateUpdating() {
    if (!IsEnabled || (!followTarget_ && !forceFollowTarget_)) {
        RevertHideOccusions(false, true);
        return;
    }
    Vector3 lookAt = GetFollowPosition() + FollowTargetOffset;
    RevertHideOccusions(false, false);
    switch (SmoothMode) {
        case TPSCameraSmoothMode::Never: SkipAnimation(); break;
        case TPSCameraSmoothMode::Always: break;
        case TPSCameraSmoothMode::Threshold: {
            engine::Transform* t = node();
            if (!t) return;
            Vector3 dir = DirectionOf(pitchAngle, yawAngle);
            float posErr = Vector3::Distance(t->position(), lookAt - dir * zoomValue);
            float rotErr = Quaternion::Angle(Quaternion::Euler(pitchAngle, yawAngle, 0), t->rotation());
            float zoomErr = std::fabs(zoomMovement - zoomValue);
            float pitchErr = std::fabs(pitchAngleMovement - pitchAngle);
            // Starting and stopping use different limits. One error reaching its SmoothThreshold
            // component starts smoothing, but it ends only when all four errors are tiny, so the
            // camera does not flicker between snapping and smoothing near a threshold.
            if (!thresholdSmoothing) {
                if (posErr >= SmoothThreshold.x || rotErr >= SmoothThreshold.y || zoomErr >= SmoothThreshold.z ||
                    pitchErr >= SmoothThreshold.w) {
                    thresholdSmoothing = true;
                    MakeAnimation();
                } else {
                    SkipAnimation();
                    return;  // no occluder test while snapping
                }
            } else if (!(rotErr > 0.01f || posErr > 0.001f || zoomErr > 0.001f || pitchErr > 0.001f)) {
                thresholdSmoothing = false;
                return;
            }
            break;
        }
    }
    float dt = engine::Time::deltaTime();
    // Rotation reads pitchAngle before ProcessPitch moves it, so a pitch step reaches the
    // direction in the next update. Place comes last because it needs the new direction, position
    // and zoom.
    ProcessRotation(dt);
    ProcessMovement(dt);
    ProcessZooming(dt);
    ProcessPitch(dt);
    Place();
    UpdateHideOccusions();
}

void TPSCameraController::Place() {
    engine::Transform* t = node();
    if (!t) return;
    // The camera sits zoomValue behind the look-at point: point (0, 2, 0), direction +z and zoom 5
    // give (0, 2, -5).
    t->set_position(currentPosition - currentDirection * zoomValue);
    if (currentDirection.sqrMagnitude() > 0) t->set_rotation(Quaternion::LookRotation(currentDirection, Vector3::up()));
}

void TPSCameraController::SkipAnimation() {
    ProcessRotation(kSkip);
    ProcessMovement(kSkip);
    ProcessZooming(kSkip);
    ProcessPitch(kSkip);
    if (IsEnabled) Place();
}

void TPSCameraController::MakeAnimation() {
    engine::Transform* t = node();
    if (!t) return;
    // Takes the starting state from the node's real pose, so smoothing begins without a jump. The
    // zero last target differs from any unit direction and forces ProcessRotation to plan a new
    // turn; the position line is the inverse of Place.
    currentDirection = beginDirection = t->forward();
    lastTargetDirection = Vector3::zero();
    currentPosition = t->position() + currentDirection * zoomValue;
}

void TPSCameraController::ProcessRotation(float dt) {
    Vector3 target;
    if (engine::GameObject* proxy = directionProxy_.get()) {
        // The proxy replaces only the yaw; pitch still comes from pitchAngle. A proxy facing
        // straight up or down has no horizontal part, so +z is used.
        Vector3 h = proxy->transform()->forward();
        h.y = 0;
        h = h.magnitude() < 1e-5f ? Vector3::zero() : h.normalized();
        if (h.sqrMagnitude() == 0) h = Vector3::forward();
        float p = pitchAngle * engine::Mathf::Deg2Rad;
        target = Vector3(h.x * std::cos(p), -std::sin(p), h.z * std::cos(p));
    } else {
        target = DirectionOf(pitchAngle, yawAngle);
    }
    // A zero or negative acceleration turns at once rather than dividing by zero.
    const float a = RotateAcceleration;
    // A turn is planned only when the target changes: speed up, cruise, brake. The current speed
    // carries over, so retargeting in mid-turn does not restart from rest.
    if (!Same(target, lastTargetDirection)) {
        if (currentDirection.sqrMagnitude() == 0) currentDirection = target;
        float theta = Vector3::Angle(target, currentDirection);
        rotateTotalAngle = theta;
        float w = rotateCurrentSpeed;
        if (a > 0) {
            // Peak speed is sqrt(theta * a), at which speeding up from rest and braking exactly
            // fill the angle. For 90 degrees at a = 360 it is 180. Starting at w = 90, speeding up
            // takes 0.25 s over 33.75 degrees and braking 0.5 s over 45, which leaves 11.25
            // degrees to cruise in 0.0625 s.
            float v = std::sqrt(theta / a) * a;
            // Already at or above the peak, so the plan only brakes. A zero angle also lands here,
            // which keeps the division by v below away from zero.
            if (v - w <= 0) {
                rotateAccTime = 0;
                rotateAvgTime = 0;
                rotateDecTime = w / a;
                rotateAccAngle = 0;
            } else {
                rotateAccTime = (v - w) / a;
                rotateDecTime = v / a;
                rotateAccAngle = rotateAccTime * w + rotateAccTime * rotateAccTime * a / 2;
                rotateAvgTime =
                    (theta - rotateAccAngle - (v * rotateDecTime - rotateDecTime * rotateDecTime * a / 2)) / v;
            }
        } else {
            rotateAccTime = rotateAvgTime = rotateDecTime = rotateAccAngle = 0;
        }
        rotateElapsedTime = 0;
        lastTargetDirection = target;
        beginDirection = currentDirection;
    }
    float t = rotateElapsedTime + dt;
    rotateElapsedTime = t;
    const float A = rotateAccTime, C = rotateAvgTime, D = rotateDecTime, phi = rotateAccAngle;
    float speed = 0, covered = 0;
    if (a > 0 && t < A) {
        // Recovers the starting speed from the stored angle: (33.75 - 11.25) / 0.25 = 90 in the
        // example above. Here t < A, so A is not zero.
        float s = (phi - A * A * a / 2) / A;
        speed = t * a + s;
        covered = t * t * a / 2 + t * s;
    } else if (a > 0 && t - A < C) {
        // Braking time times acceleration is the peak speed again.
        speed = D * a;
        covered = phi + (t - A) * D * a;
    } else {
        float r = t - A - C;
        if (a <= 0 || r >= D) {
            rotateCurrentSpeed = 0;
            rotateElapsedTime = 0;
            currentDirection = beginDirection = target;
            return;
        }
        speed = D * a - r * a;
        covered = phi + D * a * C + r * D * a - r * r * a / 2;
    }
    // Braking from a high speed can cover more than the planned angle; the clamp keeps the
    // direction from passing the target.
    float fraction = rotateTotalAngle > 0 ? engine::Mathf::Clamp01(covered / rotateTotalAngle) : 1.0f;
    currentDirection = Vector3::Slerp(beginDirection, target, fraction);
    rotateCurrentSpeed = speed;
}

void TPSCameraController::ProcessMovement(float dt) {
    Vector3 target = GetFollowPosition() + FollowTargetOffset;
    // The second limit is a squared distance, so a gap above about 63 units snaps instead of
    // gliding. Otherwise dt is not used: the spring below runs on the frame's own delta.
    if (dt > 10000 || (currentPosition - target).sqrMagnitude() > 4000) {
        currentPosition = target;
        movementVelocity = Vector3::zero();
        return;
    }
    const float delta = engine::Time::deltaTime();
    const float omega = 2.0f / 0.1f;
    float x = omega * delta;
    // Critically damped spring with a smoothing time of 0.1 s; k approximates exp(-x). At delta
    // 0.02, x is 0.4 and k about 0.67, so from rest a gap shrinks to 1.4 * 0.67, about 94%, in one
    // frame.
    float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    Vector3 c = currentPosition - target;
    Vector3 u = (movementVelocity + c * omega) * delta;
    movementVelocity = (movementVelocity - u * omega) * k;
    Vector3 next = target + (c + u) * k;
    // A positive dot product means the step went past the target, so it lands there and drops its
    // velocity.
    if (Vector3::Dot(target - currentPosition, next - target) > 0) {
        next = target;
        movementVelocity = Vector3::zero();
    }
    currentPosition = next;
}

// Despite the names, zoomMovement and pitchAngleMovement are the goals, and zoomValue and
// pitchAngle the values that travel towards them.
void TPSCameraController::ProcessZooming(float dt) { Approach(zoomValue, zoomMovement, ZoomSpeed, dt); }
void TPSCameraController::ProcessPitch(float dt) { Approach(pitchAngle, pitchAngleMovement, PitchSpeed, dt); }

void TPSCameraController::UpdateHidePlayerOccParams() {
    if (!Manager || !Manager->hidePlayerOccParams) return;
    const HidePlayerOccParams& p = *Manager->hidePlayerOccParams;
    // An object of another type becomes null here, and UpdateHideOccusions then stops before its
    // cast.
    shaderHideOccScene = dynamic_cast<engine::Shader*>(p.shaderHideOccScene);
    hideOccFadeTime = p.hideOccFadeTime;
    hideOccBox.x = p.hideOccCheckBoxHalfWidth;
    hideOccBox.y = p.hideOccCheckBoxHalfHeight;
    hideOccAlpha.w = p.hideOccAlpha;
}

void TPSCameraController::UpdateHideOccusions() {
    UpdateHidePlayerOccParams();
    if (!shaderHideOccScene) return;
    engine::Camera* cam = CameraManager::MainCamera();
    engine::GameObject* follow = followTarget_.get();
    if (cam && follow) {
        engine::Transform* ct = cam->transform();
        Vector3 f = ct->forward();
        // The cast starts 1.5 units behind the camera, so scenery right at the lens is met too. It
        // ends four box half-depths before the target: with z at 0.5, a distance of 11.5 gives a
        // length of 9.5.
        Vector3 centre = ct->position() - f * 1.5f;
        float length = std::max(Vector3::Distance(centre, follow->transform()->position()) - 4 * hideOccBox.z, 0.0f);
        Quaternion yawOnly = Quaternion::Euler(0, ct->rotation().eulerAngles().y, 0);
        int n =
            engine::Physics::BoxCastNonAlloc(centre, hideOccBox, f, hideOccHitResult_, yawOnly, length, hideOccMask);
        const int frame = engine::Time::frameCount();
        for (int i = 0; i < n; ++i) {
            engine::GameObject* go = hideOccHitResult_[i].gameObject();
            if (!go) continue;
            auto it =
                std::find_if(hideOcc_.begin(), hideOcc_.end(), [&](const Entry& e) { return e.node.get() == go; });
            // Points into hideOcc_, so it holds only until the next emplace_back, which may move
            // the records.
            HideOccusionRenderer* rec = nullptr;
            if (it == hideOcc_.end()) {
                auto* r = go->GetComponent<engine::Renderer>();
                engine::Material* m = r ? r->sharedMaterial() : nullptr;
                if (r && m) {
                    Entry& e = hideOcc_.emplace_back();
                    e.node = go;
                    e.record.renderer = r;
                    e.record.omat = m;
                    ConvertHideOccusionMaterial(e.record);
                    rec = &e.record;
                }
            } else {
                rec = &it->record;
            }
            // The frame number makes several hits on one object in the same cast count once.
            if (rec && rec->updateID != frame) {
                rec->updateID = frame;
                if (rec->refcount <= 0) {
                    if (rec->nmat) rec->nmat->SetColor(BaseColorId(), ToColor(hideOccAlpha));
                    rec->fadeTime = 0;
                }
                // The closing RevertHideOccusions lowers this to 1 in the same update. A miss in
                // the next update brings it to 0, and fading starts in the update after that; a
                // new hit before then sets it back to 2.
                rec->refcount = 2;
            }
        }
    }
    RevertHideOccusions(true, false);
}

void TPSCameraController::ConvertHideOccusionMaterial(HideOccusionRenderer& record) {
    // Works on a copy, since other renderers may share the original material.
    record.nmat = std::make_unique<engine::Material>(record.omat.get());
    record.nmat->set_name(record.omat->name() + " (HideOcc)");
    record.nmat->set_shader(shaderHideOccScene);
    if (engine::Renderer* r = record.renderer.get()) r->set_sharedMaterial(record.nmat.get());
    record.nmat->SetColor(BaseColorId(), ToColor(hideOccAlpha));
}

void TPSCameraController::Restore(HideOccusionRenderer& r) {
    // The renderer is switched back before nmat is freed, so it is not left with a dead material.
    if (engine::Renderer* renderer = r.renderer.get())
        if (engine::Material* m = r.omat.get()) renderer->set_sharedMaterial(m);
    r.nmat.reset();
}

// With updateRef the pass counts down and removes finished records; without it, records at zero
// fade one step. With removeAll every record is restored, whatever its count.
void TPSCameraController::RevertHideOccusions(bool updateRef, bool removeAll) {
    if (hideOcc_.empty()) return;
    removeList_.clear();
    for (size_t i = 0; i < hideOcc_.size(); ++i) {
        HideOccusionRenderer& r = hideOcc_[i].record;
        if (updateRef) --r.refcount;
        if (removeAll) {
            Restore(r);
            continue;
        }
        if (r.refcount <= 0 && r.fadeTime >= hideOccFadeTime) {
            removeList_.push_back(i);
            Restore(r);
            continue;
        }
        if (r.refcount > 0 || updateRef) continue;
        r.fadeTime += engine::Time::deltaTime();
        float k = hideOccFadeTime > 0 ? std::min(r.fadeTime / hideOccFadeTime, 1.0f) : 1.0f;
        // Rises from the hidden alpha to 1: from 0.2, halfway through the fade, it is 0.2 + 0.8 *
        // 0.5 = 0.6.
        hideOccFadeAlpha.w = hideOccAlpha.w + (1 - hideOccAlpha.w) * k;
        if (r.nmat) r.nmat->SetColor(BaseColorId(), ToColor(hideOccFadeAlpha));
    }
    // Erases from the back, so the smaller indices still to come stay valid.
    for (auto it = removeList_.rbegin(); it != removeList_.rend(); ++it) hideOcc_.erase(hideOcc_.begin() + *it);
    if (removeList_.empty() && removeAll) hideOcc_.clear();
}

// The pointer is good only until hideOcc_ next changes.
const HideOccusionRenderer* TPSCameraController::hideOccRecord(const engine::GameObject* go) const {
    for (const Entry& e : hideOcc_)
        if (e.node.get() == go) return &e.record;
    return nullptr;
}

VANTOR_DEFINE_SYSTEM_TYPE(TPSCameraController, "TPSCameraController", CameraController)
// Scripts reach the play camera through the utility services, not through members of its own.
void TPSCameraController::Bind(engine::ClassBuilder<TPSCameraController>&) {}

}  // namespace vantor::assets
