/*
 * Keeps a registry from node instance id to the controllers attached to that node, and runs them
 * in an update and a late-update pass. AttachController fills an entry, while DetachController and
 * Shutdown both end in RemoveEntry. Hooks may change the registry while it is being used, so the
 * code calls them from copied lists or looks the entry up again afterwards. The attached_ flag
 * tells a running pass whether a copied controller still counts.
 */
#include "framework/application/VantorController.h"

#include <algorithm>
#include <cxxabi.h>

#include "engine/core/RuntimeState.h"
#include "engine/math/Quaternion.h"
#include "engine/runtime/Time.h"
#include "framework/application/AppServices.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"

namespace vantor::CoreFoundation {

namespace {
// The class name without namespaces, for log lines.
std::string ClassName(const std::type_index& t) {
    int status = 0;
    char* d = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string s = status == 0 && d ? d : t.name();
    std::free(d);
    const size_t colon = s.rfind("::");
    return colon == std::string::npos ? s : s.substr(colon + 2);
}
}  // namespace

// Relies on type being declared before controller: members initialize in declaration order, so
// typeid reads c before it is moved from.
VantorControllerInfo::VantorControllerInfo(std::shared_ptr<VantorController> c)
    : type(typeid(*c)), controller(std::move(c)) {}

// The runtime's controllers by node instance id.
struct VantorControllerState {
    std::map<int32_t, VantorController::NodeEntry> map;
    // The pass's snapshots, kept for their capacity.
    std::vector<int32_t> nodes;
    std::vector<std::shared_ptr<VantorController>> run;

    // Controllers hold scene objects and script functions.
    void Clear() {
        // Someone else may still hold a controller, so its flag is reset before the map goes.
        // OnShutdown is not called on this path.
        for (auto& kv : map)
            for (auto& info : kv.second.list) info.controller->attached_ = false;
        map.clear();
        run.clear();
    }
};

namespace {
engine::StateSlot<VantorControllerState> vantorControllerState;
VantorControllerState& ControllersS() { return vantorControllerState.Get("VantorController"); }
}  // namespace

VANTOR_STATE(kVantorControllerState, "VantorController", vantorControllerState);

std::map<int32_t, VantorController::NodeEntry>& VantorController::Map() { return ControllersS().map; }

VantorController::NodeEntry* VantorController::Find(const engine::GameObject* node) {
    if (!node) return nullptr;
    auto it = Map().find(node->GetInstanceID());
    return it == Map().end() ? nullptr : &it->second;
}

// The copies keep the controllers alive and the loop valid while the Touch methods call hooks that
// attach or detach. Those methods do not test attached_, so a controller detached midway still
// gets its call.
std::vector<std::shared_ptr<VantorController>> VantorController::Snapshot(const engine::GameObject* node) {
    std::vector<std::shared_ptr<VantorController>> out;
    if (NodeEntry* e = Find(node))
        for (auto& info : e->list) out.push_back(info.controller);
    return out;
}

std::shared_ptr<VantorController> VantorController::AttachController(engine::GameObject* node,
                                                                     std::shared_ptr<VantorController> controller) {
    if (!controller || !node) return nullptr;
    NodeEntry& entry = Map()[node->GetInstanceID()];
    entry.node = node;
    // This is the dynamic class, so a base and a class derived from it count as different and can
    // share a node.
    const std::type_index type = typeid(*controller);
    for (const auto& info : entry.list)
        if (info.type == type) {
            Log::Error("Attach to the '" + ClassName(type) + "' controller failed, The " + node->name() +
                       " game object already exists in the controller");
            if (entry.list.empty()) Map().erase(node->GetInstanceID());
            return nullptr;
        }
    // Everything is in place before OnInitialize runs, because the hook may use the registration.
    // FollowController calls SetPriority(9000) there, which finds the entry through gameObject and
    // sorts the list, already containing the new controller.
    controller->gameObject = node;
    controller->transform = node->transform();
    controller->attached_ = true;
    entry.list.emplace_back(controller);
    controller->OnInitialize();
    return controller;
}

void VantorController::RemoveEntry(NodeEntry& entry, int32_t nodeId, size_t at) {
    // This reference keeps the controller alive through OnShutdown and the erase. The index is
    // good only up to that call.
    std::shared_ptr<VantorController> c = entry.list[at].controller;
    c->OnShutdown();
    // OnShutdown may have changed the list; find the controller again.
    auto it = Map().find(nodeId);
    if (it == Map().end()) return;
    auto& list = it->second.list;
    auto pos = std::find_if(list.begin(), list.end(), [&](const VantorControllerInfo& i) { return i.controller == c; });
    if (pos != list.end()) list.erase(pos);
    c->attached_ = false;
    // Erasing the map entry destroys the caller's NodeEntry too, so callers must not touch it
    // after this method returns.
    if (list.empty()) Map().erase(it);
}

bool VantorController::DetachController(engine::GameObject* node, std::type_index type) {
    NodeEntry* e = Find(node);
    if (!e) return false;
    for (size_t i = 0; i < e->list.size(); ++i)
        if (e->list[i].type == type) {
            RemoveEntry(*e, node->GetInstanceID(), i);
            return true;
        }
    return false;
}

std::shared_ptr<VantorController> VantorController::GetController(engine::GameObject* node, std::type_index type) {
    NodeEntry* e = Find(node);
    if (!e) return nullptr;
    // Matches the exact class: asking for a base type does not find a derived controller.
    for (auto& info : e->list)
        if (info.type == type) return info.controller;
    return nullptr;
}

void VantorController::Shutdown() {
    // Searches all entries by identity, so it does not depend on gameObject still resolving.
    for (auto& [id, entry] : Map())
        for (size_t i = 0; i < entry.list.size(); ++i)
            if (entry.list[i].controller.get() == this) {
                RemoveEntry(entry, id, i);
                // Must leave both loops at once, since RemoveEntry may have erased the map element
                // being iterated.
                return;
            }
}

void VantorController::SetPriority(int value) {
    if (value == priority) return;
    priority = value;
    OnPriorityChanged();
}

void VantorController::OnPriorityChanged() {
    NodeEntry* e = Find(gameObject.get());
    // Before attachment there is no entry: the value is stored but nothing is sorted.
    if (!e) return;
    // The sort is stable, so equal priorities keep their order: -1, 9000, -1 becomes 9000 followed
    // by the two others as they stood. An override that skips this version leaves the list
    // unsorted.
    std::stable_sort(e->list.begin(), e->list.end(), [](const VantorControllerInfo& a, const VantorControllerInfo& b) {
        return a.controller->priority > b.controller->priority;
    });
}

void VantorController::TouchSkinning() {
    for (auto& c : Snapshot(gameObject.get())) c->OnSkinning();
}
void VantorController::TouchSkinned() {
    for (auto& c : Snapshot(gameObject.get())) c->OnSkinned();
}
void VantorController::TouchChildAdded(engine::Transform* child) {
    for (auto& c : Snapshot(gameObject.get())) c->OnChildAdded(child);
}
void VantorController::TouchChildRemoved(engine::Transform* child) {
    for (auto& c : Snapshot(gameObject.get())) c->OnChildRemoved(child);
}

void VantorController::Pass(bool late) {
    // The walk runs over snapshots (reused storage), so controllers that attach, detach or shut
    // down others from inside a pass never disturb it; one detached meanwhile is not run.
    std::vector<int32_t>& nodes = ControllersS().nodes;
    std::vector<std::shared_ptr<VantorController>>& run = ControllersS().run;
    nodes.clear();
    for (auto& kv : Map()) nodes.push_back(kv.first);
    // Each list is copied only when its node is reached. If a controller on node 3 attaches one
    // controller to node 3 and one to node 7, the one on 7 runs in this pass and the one on 3 in
    // the next.
    for (int32_t id : nodes) {
        auto it = Map().find(id);
        if (it == Map().end() || it->second.list.empty()) continue;
        engine::GameObject* go = it->second.node.get();
        if (!go) {
            Log::Warning("A gameObject is destroyed, Vantor controller list will be automatically removed.");
            for (auto& info : it->second.list) info.controller->attached_ = false;
            it->second.list.clear();
            continue;
        }
        // Tested once per node: a controller that deactivates the node does not stop the rest of
        // that node's list.
        if (!go->activeInHierarchy()) continue;
        run.clear();
        for (auto& info : it->second.list) run.push_back(info.controller);
        for (auto& c : run) {
            if (!c->attached_) continue;
            late ? c->OnLateUpdate() : c->OnUpdate();
        }
    }
    // Drops the references, so a controller detached during the pass is not kept alive until the
    // next one.
    run.clear();
}

void VantorController::Update() {
    {
        ProfileScope sample("VantorController.Update");
        Pass(false);
    }
    // Runs outside the block above, so the effects step is not counted in the controllers' sample.
    AppServices::Current().effectsFrame->AfterControllers();
}

void VantorController::LateUpdate() {
    ProfileScope sample("VantorController.LateUpdate");
    Pass(true);
}

size_t VantorController::NodeCount() { return Map().size(); }

void FollowController::OnLateUpdate() {
    engine::Transform* target = Target.get();
    engine::Transform* self = transform.get();
    if (!target || !self) return;
    // Custom takes over movement and rotation alike, and is called only when both transforms
    // exist.
    if (Custom) {
        Custom(self, target);
        return;
    }
    const engine::Vector3 d = target->position() - self->position();
    const engine::Vector3 dir = d.normalized();
    // The step is capped at the remaining distance, so the node cannot overshoot: with 2 left and
    // a moveSpeed_ of 5 it moves 2.
    self->set_position(self->position() + dir * std::min(d.magnitude(), moveSpeed_));
    if (rotateSpeed_ > 0 && !(dir == self->forward())) {
        // The blend factor is capped at 1, which is the full turn: a deltaTime of 0.1 and a
        // rotateSpeed_ of 5 give 0.5, while a long frame of 0.5 would give 2.5 and is cut to 1.
        const float t = std::min(engine::Time::deltaTime() * rotateSpeed_, 1.0f);
        self->set_rotation(engine::Quaternion::Slerp(self->rotation(), engine::Quaternion::LookRotation(dir), t));
    }
}

}  // namespace vantor::CoreFoundation
