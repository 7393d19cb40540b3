/*
 * Finds the nodes of a model that stand for body points, makes the custom ones on demand, and
 * keeps lists of the pendants hung through Mount. Names are turned into points by a shared table
 * that InitStatic must fill before RemapMountPointObjects can find anything. A model change takes
 * two steps: OnSkinning moves pendants and custom nodes to the object's own node, and OnSkinned
 * maps the new model and hangs the pendants again or disposes of those whose point is gone.
 * PendantComponent only asks for a point's transform, so the nodes it hangs itself are not in
 * these lists.
 */
#include "avatar/pendant/PendantController.h"

#include <algorithm>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/GameObject.h"
#include "framework/helpers/UObjectHelper.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using CoreFoundation::Log;
using CoreFoundation::UObjectHelper;

namespace {

// Indexed by the value of BodyPoint, so the order must follow the enum: index 6 is "Head" and
// index 16 is "WeaponRoot01".
constexpr const char* kPointNames[kBodyPointCount] = {
    "Hips",         "LeftFoot",     "RightFoot",    "Spine",        "Spine1",       "Pelvis",
    "Head",         "LeftHand",     "RightHand",    "LeftForearm",  "RightForearm", "LeftWeapon",
    "RightWeapon",  "Ground",       "Camera",       "Origin",       "WeaponRoot01", "WeaponRoot02",
    "WeaponRoot03", "WeaponRoot04", "WeaponRoot05", "WeaponRoot06",
};

// Same index as above. Entries 0 to 14 must equal the model's node names exactly, while 15 to 21
// are the names given to nodes made by AllocCustomPoint.
constexpr const char* kNodeNames[kBodyPointCount] = {
    "Bip001",          "Bip001 L Foot",     "Bip001 R Foot",     "Bip001 Spine",
    "Bip001 Spine1",   "Bip001 Pelvis",     "Bip001 Head",       "Bip001 L Hand",
    "Bip001 R Hand",   "Bip001 L Forearm",  "Bip001 R Forearm",  "Bip001 L Weapon",
    "Bip001 R Weapon", "MountPoint Ground", "MountPoint Camera", "MountPoint Origin",
    "weapon_root_01",  "weapon_root_02",    "weapon_root_03",    "weapon_root_04",
    "weapon_root_05",  "weapon_root_06",
};

struct PendantControllerState {
    // A point may have several node names. AllocCustomPoint takes the first, so the list of a
    // custom point must not be empty.
    std::map<BodyPoint, std::vector<std::string>> mountPointNames;
    std::map<std::string, BodyPoint> mountPointNameIdxs;
    // Not owned: nothing here deletes it, so the service must outlive its use or be replaced by
    // null.
    IPendantEffectStop* effectStop = nullptr;
    NullPendantEffectStop nullEffectStop;

    PendantControllerState() {
        for (int i = 0; i < kBodyPointCount; ++i) mountPointNames[BodyPoint(i)] = {kNodeNames[i]};
    }
};

engine::StateSlot<PendantControllerState> pendantControllerState;
PendantControllerState& Shared() { return pendantControllerState.Get("PendantController"); }

// The values go in as they are: a name with braces is no format.
std::string Substitute(std::string_view format, std::initializer_list<std::string_view> args) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // Only a single digit between braces counts, and only if such an argument exists; with two
        // arguments "{2}" stays as text. For "{0} point" the index moves from 0 to 2, and the
        // loop's own step goes on at the space.
        if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && format[i + 1] >= '0' &&
            size_t(format[i + 1] - '0') < args.size()) {
            out += *(args.begin() + (format[i + 1] - '0'));
            i += 2;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool LiveNode(const engine::Ref<engine::Transform>& t) { return bool(t.get()); }

}  // namespace

VANTOR_STATE(kPendantControllerState, "PendantController", pendantControllerState);

std::string BodyPointName(BodyPoint bp) {
    if (bp == BodyPoint::None) return "None";
    return IsBodyPoint(bp) ? kPointNames[int(bp)] : std::to_string(int(bp));
}

// Used by OnSkinned while no service is installed: the effect's node is simply destroyed.
void NullPendantEffectStop::StopLostEffect(engine::Transform* effect) {
    Used("StopLostEffect");
    if (effect) UObjectHelper::Destroy(effect->gameObject());
}

PendantController::PendantController() { priority = -1; }

const std::map<BodyPoint, std::vector<std::string>>& PendantController::MountPointNames() {
    return Shared().mountPointNames;
}

const std::map<std::string, BodyPoint>& PendantController::MountPointNameIdxs() { return Shared().mountPointNameIdxs; }

void PendantController::InitStatic() {
    PendantControllerState& s = Shared();
    // Filled once; later calls return here. If two points shared a node name, the higher point
    // would win, as the map is walked in ascending order.
    if (!s.mountPointNameIdxs.empty()) return;
    for (const auto& [point, names] : s.mountPointNames)
        for (const std::string& name : names) s.mountPointNameIdxs[name] = point;
}

BodyPoint PendantController::GetBodyPointFromName(std::string_view name) {
    if (name.empty()) return BodyPoint::None;
    const auto& idx = Shared().mountPointNameIdxs;
    auto it = idx.find(std::string(name));
    return it == idx.end() ? BodyPoint::None : it->second;
}

// Null brings back the built-in fallback.
void PendantController::InstallEffectStop(IPendantEffectStop* service) { Shared().effectStop = service; }

engine::Transform* PendantController::GetBodyPointTransform(BodyPoint point) {
    if (!IsBodyPoint(point)) return nullptr;
    if (engine::Transform* t = mountObjectMap[size_t(point)].get()) return t;
    // A model point is found only by the last remap, so null means the model lacks it. A custom
    // point is made at first request.
    return IsCustomPoint(point) ? AllocCustomPoint(point) : nullptr;
}

engine::Transform* PendantController::AllocCustomPoint(BodyPoint bp) {
    engine::Ref<engine::Transform>& slot = mountObjectMap[size_t(bp)];
    // Without a node of the object there is no parent for the new one, so the slot is returned
    // empty.
    if (slot || !transform) return slot.get();
    engine::GameObject* go = engine::GameObject::Create(Shared().mountPointNames[bp].front());
    go->transform()->SetParent(transform.get(), false);
    UObjectHelper::Normalize(go->transform());
    slot = go->transform();
    return slot.get();
}

void PendantController::Mount(BodyPoint point, engine::Transform* pendant, const std::string& tag) {
    if (point == BodyPoint::None) {
        Log::Exception(Error("Pendant can not mount to none point."));
        return;
    }
    if (!pendant) return;
    if (UObjectHelper::IsAsset(pendant)) {
        Log::Exception(Error("The pendant can not be an asset."));
        return;
    }
    engine::Transform* body = GetBodyPointTransform(point);
    // Reached for a model point without a node and for numbers outside the enum's range. The
    // latter have no names to list, so 25 is reported as "25" with an empty list.
    if (!body) {
        std::string names;
        if (auto it = Shared().mountPointNames.find(point); it != Shared().mountPointNames.end())
            for (const std::string& n : it->second) names += (names.empty() ? "" : ",") + n;
        Log::Warning(Substitute("Mount pendant failed,{0} point can not be found in the list:: {1}",
                                {BodyPointName(point), names}));
        return;
    }
    pendant->SetParent(body, false);
    UObjectHelper::Normalize(pendant);
    // The index is within range here, because GetBodyPointTransform gave a node and does so only
    // for 0 to 21.
    mountPendantMap[size_t(point)].emplace_back(pendant, tag);
    TouchChildAdded(pendant);
}

// Only forgets the pendant and reports its removal. The node is neither moved nor destroyed, so
// the caller decides what becomes of it.
void PendantController::Dismount(engine::Transform* pendant) {
    if (!pendant) return;
    for (auto& list : mountPendantMap) {
        auto it = std::find_if(list.begin(), list.end(), [&](const Pendant& p) { return p.first.get() == pendant; });
        if (it == list.end()) continue;
        list.erase(it);
        TouchChildRemoved(pendant);
    }
}

void PendantController::DismountAll() {
    for (auto& list : mountPendantMap) {
        // Taken out first: a controller told of the removal may mount again.
        std::vector<Pendant> gone;
        gone.swap(list);
        for (const Pendant& p : gone) TouchChildRemoved(p.first.get());
    }
}

// Returns the live list, not a copy, so Mount and Dismount change it under a caller that is
// walking it.
const std::vector<PendantController::Pendant>& PendantController::Pendants(BodyPoint point) const {
    static const std::vector<Pendant> none;
    return IsBodyPoint(point) ? mountPendantMap[size_t(point)] : none;
}

void PendantController::OnInitialize() {
    for (auto& list : mountPendantMap) list.clear();
    RemapMountPointObjects();
}

void PendantController::RemapMountPointObjects() {
    // Only 0 to 14 are cleared. The custom nodes belong to the object rather than the model and
    // are kept across a model change.
    for (int i = 0; i < int(BodyPoint::CustomPointBegin); ++i) mountObjectMap[size_t(i)] = nullptr;
    if (!transform) return;
    const auto& idx = Shared().mountPointNameIdxs;
    UObjectHelper::Foreach(transform.get(), [&](engine::Transform* t) {
        auto it = idx.find(t->gameObject()->name());
        // A model node that bears a custom point's name is passed over, so it can't replace the
        // controller's own. Among nodes of the same name the last one visited is kept.
        if (it != idx.end() && IsBodyPoint(it->second) && !IsCustomPoint(it->second))
            mountObjectMap[size_t(it->second)] = t;
        return true;
    });
}

void PendantController::OnSkinning() {
    engine::Transform* node = transform.get();
    if (!node) return;
    // Nothing mounted may hang under the outgoing model when its children go.
    for (auto& list : mountPendantMap)
        for (const Pendant& p : list)
            if (engine::Transform* t = p.first.get()) t->SetParent(node, false);
    // Pendants above keep their local placement, ready for the next bone, whereas custom nodes
    // keep their place in the world.
    for (int i = int(BodyPoint::CustomPointBegin); i <= int(BodyPoint::CustomPointEnd); ++i)
        if (engine::Transform* t = mountObjectMap[size_t(i)].get()) t->SetParent(node, true);
}

void PendantController::OnSkinned() {
    // Must precede the loop, which would otherwise hang pendants on the nodes of the former model.
    RemapMountPointObjects();
    IPendantEffectStop* stop = Shared().effectStop ? Shared().effectStop : &Shared().nullEffectStop;
    for (int i = 0; i < kBodyPointCount; ++i) {
        std::vector<Pendant>& list = mountPendantMap[size_t(i)];
        // A pendant destroyed behind the controller's back is dropped here.
        std::erase_if(list, [](const Pendant& p) { return !LiveNode(p.first); });
        // Read straight from the map, so no custom node is created just for this pass.
        engine::Transform* body = mountObjectMap[size_t(i)].get();
        if (body) {
            for (const Pendant& p : list) p.first->SetParent(body, false);
            continue;
        }
        std::vector<Pendant> lost;
        // The new model has no such point. The list is emptied before disposal, so a stop service
        // that calls back finds none of these. Losing "Bip001 Head", for example, hands the
        // effects mounted on Head to the service and destroys the other pendants there.
        lost.swap(list);
        for (const Pendant& p : lost) {
            engine::Transform* t = p.first.get();
            if (!t) continue;
            if (p.second == kEffectTag) stop->StopLostEffect(t);
            else UObjectHelper::Destroy(t->gameObject());
        }
    }
}

}  // namespace vantor::avatar
