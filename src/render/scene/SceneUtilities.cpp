/*
 * Moves and copies nodes: objects looped along a line, numbered copies of a template, and prefab
 * instances kept at a set count, besides a few types that here are little more than registration.
 * The mover measures an object against an origin behind the node and then adds one travelled
 * length shared by the whole group. Both copiers keep references to what they made and compare
 * that list with the wanted count in their updates.
 */
#include "render/scene/SceneUtilities.h"

#include <algorithm>
#include <cmath>

#include "engine/core/TypeRegistry.h"
#include "engine/core/VariantTraits.h"
#include "engine/math/Quaternion.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Lifecycle.h"
#include "engine/scene/Transform.h"

namespace vantor::render {

using engine::GameObject;
using engine::Vector3;

// ---- LoopGroupMover ----

void LoopGroupMover::SetMoveRange(float v) {
    // The floor of 0.01 keeps the fmod divisor in Update above zero.
    moveRange = std::max(v, 0.01f);
    UpdateMoveSpeed();
}

void LoopGroupMover::SetSpeed(float v) {
    speed = std::max(v, 0.0001f);
    UpdateMoveSpeed();
}

// Start of the loop line, half a range behind the node, which puts the node in the middle of the
// path. Valid only once Start has set moveDir_.
Vector3 LoopGroupMover::Origin() const { return transform()->position() - moveDir_ * (moveRange / 2); }

std::vector<engine::Ref<GameObject>>::iterator LoopGroupMover::Listed(const GameObject* g) {
    return std::find_if(objectList.begin(), objectList.end(), [&](const auto& r) { return r.get() == g; });
}

// Splits the position into olen, the distance from origin along moveDir_, and pos, what is left
// without it. Sideways offsets stay in pos: with direction (0, 0, 1) and the origin at zero, an
// object at (2, 0, 3) gets olen 3 and pos (2, 0, 0).
LoopMover LoopGroupMover::Make(GameObject* g, Vector3 origin) const {
    LoopMover m;
    m.obj = g;
    Vector3 p = g->transform()->position();
    m.olen = Vector3::Dot(p - origin, moveDir_);
    m.pos = p - moveDir_ * m.olen;
    return m;
}

void LoopGroupMover::Start() {
    // Authored values are held to the setters' limits: a range of 0 would wrap by fmod(x, 0).
    moveRange = std::max(moveRange, 0.01f);
    speed = std::max(speed, 0.0001f);
    // Must be set before Origin is called below, which uses it.
    moveDir_ = transform()->forward();
    moveLen_ = 0;
    Vector3 origin = Origin();
    movers_.clear();
    for (const auto& g : objectList)
        if (g) movers_.push_back(Make(g.get(), origin));
    UpdateMoveSpeed();
}

void LoopGroupMover::Update() {
    if (movers_.empty()) return;
    moveLen_ += engine::Time::deltaTime() * moveSpeed_;
    // fmod brings an object back to the start of the line: with moveRange 10, an olen of 8 and 5
    // travelled make 13, so it stands at 3. Destroyed objects are passed over.
    for (LoopMover& m : movers_)
        if (GameObject* g = m.obj.get())
            g->transform()->set_position(m.pos + moveDir_ * std::fmod(m.olen + moveLen_, moveRange));
}

void LoopGroupMover::AddObject(GameObject* g) {
    if (!g || Listed(g) != objectList.end()) return;
    objectList.emplace_back(g);
    LoopMover m;
    m.obj = g;
    m.pos = g->transform()->position();  // loops on from where it stands
    movers_.push_back(m);
}

void LoopGroupMover::RemoveObject(GameObject* g) {
    auto it = Listed(g);
    if (it != objectList.end()) objectList.erase(it);
    // Searched separately because the two lists need not line up by index: Start makes no mover
    // for an empty entry.
    auto m = std::find_if(movers_.begin(), movers_.end(), [&](const LoopMover& x) { return x.obj.get() == g; });
    if (m != movers_.end()) movers_.erase(m);
}

void LoopGroupMover::ReplaceObject(GameObject* src, GameObject* dst) {
    if (!src || !dst) return;
    auto it = Listed(src);
    if (it == objectList.end() || Listed(dst) != objectList.end()) return;
    *it = dst;
    for (LoopMover& m : movers_)
        if (m.obj.get() == src) {
            // The offset is measured afresh from where dst stands; src's place in the loop is not
            // handed over.
            m = Make(dst, Origin());
            break;
        }
}

VANTOR_DEFINE_TYPE(LoopGroupMover, "LoopGroupMover")
void LoopGroupMover::Bind(engine::ClassBuilder<LoopGroupMover>& b) {
    b.Field("moveRange", &LoopGroupMover::moveRange)
        .Field("speed", &LoopGroupMover::speed)
        .Field("objectList", &LoopGroupMover::objectList);
}

// ---- DuplicatorElement ----

std::string DuplicatorElement::NameFor(const std::string& pattern, int index) {
    // Every {0} is replaced: Item_{0}_{0} with index 2 becomes Item_2_2. A pattern without one
    // gives each copy the same name.
    const std::string& p = pattern.empty() ? std::string("Element_{0}") : pattern;
    std::string out;
    const std::string i = std::to_string(index);
    for (size_t at = 0; at < p.size();) {
        if (p.compare(at, 3, "{0}") == 0) {
            out += i;
            at += 3;
        } else {
            out += p[at++];
        }
    }
    return out;
}

engine::Variant DuplicatorElement::GetCloneObjects() const {
    // No copies gives an empty variant, not an empty list.
    if (cloneObjects.empty()) return {};
    std::vector<GameObject*> list;
    for (const auto& g : cloneObjects) list.push_back(g.get());
    return engine::VariantTraits<std::vector<GameObject*>>::To(list);
}

GameObject* DuplicatorElement::GetCloneObject() const {
    return cloneObjects.empty() ? nullptr : cloneObjects.front().get();
}

void DuplicatorElement::DestroyCopies() {
    for (const auto& g : cloneObjects) engine::DestroyImmediate(g.get());
    cloneObjects.clear();
}

void DuplicatorElement::Awake() {
    if (!enabled()) return;
    // While initialized is unset, copies already listed are destroyed first; once it is set they
    // are left for Perform to compare with cloneCount.
    if (!initialized) {
        DestroyCopies();
        initialized = true;
    }
    Perform();
}

void DuplicatorElement::Update() {
    // Only the authoring editor keeps the copies in step every frame.
    if (!engine::Application::isEditor() || engine::Application::isPlaying()) return;
    if (templateObject && int(cloneObjects.size()) != cloneCount) Perform();
}

void DuplicatorElement::Perform() {
    const bool playing = engine::Application::isPlaying();
    // In play a matching count leaves the copies alone; outside play each call that gets past the
    // checks rebuilds them all.
    if (playing && int(cloneObjects.size()) == cloneCount) return;
    if (!templateObject || cloneCount <= 0) return;
    engine::Transform* parent = parentTrans ? parentTrans.get() : transform();
    DestroyCopies();
    for (int i = 0; i < cloneCount; ++i) {
        GameObject* copy = engine::Instantiate(templateObject.get(), parent);
        engine::Transform* t = copy->transform();
        // The template's own local placement is discarded, so the copy sits exactly at the
        // parent's origin.
        t->set_localScale(Vector3::one());
        t->set_localRotation(engine::Quaternion::identity());
        t->set_localPosition(Vector3::zero());
        copy->set_name(NameFor(templateName, i));
        copy->SetActive(!hideInitial);
        cloneObjects.emplace_back(copy);
    }
    if (playing) {
        // Has to wait until the loop is done, since each copy is made from the template.
        if (destroyTemplate) {
            engine::DestroyImmediate(templateObject.get());
            templateObject = nullptr;
        }
        set_enabled(false);
    }
}

VANTOR_DEFINE_TYPE(DuplicatorElement, "DuplicatorElement")
void DuplicatorElement::Bind(engine::ClassBuilder<DuplicatorElement>& b) {
    b.Field("templateObject", &DuplicatorElement::templateObject)
        .Field("parentTrans", &DuplicatorElement::parentTrans)
        .Field("templateName", &DuplicatorElement::templateName)
        .Field("destroyTemplate", &DuplicatorElement::destroyTemplate)
        .Field("cloneCount", &DuplicatorElement::cloneCount)
        .Field("hideInitial", &DuplicatorElement::hideInitial)
        .Field("cloneObjects", &DuplicatorElement::cloneObjects)
        .Field("initialized", &DuplicatorElement::initialized)
        .Method("GetCloneObjects", &DuplicatorElement::GetCloneObjects)
        .Method("GetCloneObject", &DuplicatorElement::GetCloneObject)
        .Property("TemplateName", [](DuplicatorElement& d) { return d.TemplateName(); });
}

// ---- PrefabReplicator ----

std::vector<GameObject*> PrefabReplicator::Instances() const {
    std::vector<GameObject*> out;
    out.reserve(instances_.size());
    for (const auto& r : instances_) out.push_back(r.get());
    return out;
}

GameObject* PrefabReplicator::Copy() {
    GameObject* copy = engine::Instantiate(prefab.get(), transform());
    copy->set_name(prefab->name());
    copy->set_tag("EditorOnly");
    return copy;
}

void PrefabReplicator::DestroyAll() {
    for (auto& r : instances_) engine::DestroyImmediate(r.get());
    instances_.clear();
}

void PrefabReplicator::ReplicateByPrefab() {
    DestroyAll();
    if (!prefab || count <= 0) return;
    for (int i = 0; i < count; ++i) instances_.emplace_back(Copy());
    // Set only once copies were made: a new prefab with a count of 0 still differs from
    // lastPrefab_, so Update comes back here until the count is positive.
    lastPrefab_ = prefab;
}

void PrefabReplicator::ReplicateByCount() {
    if (!prefab || count <= 0) {
        DestroyAll();
        return;
    }
    // Copies past the new count are destroyed before resize drops the references to them. Filling
    // starts at had: going from 3 to 5 makes copies for slots 3 and 4, going from 5 to 3 destroys
    // those two.
    for (size_t i = size_t(count); i < instances_.size(); ++i) engine::DestroyImmediate(instances_[i].get());
    size_t had = std::min(instances_.size(), size_t(count));
    instances_.resize(size_t(count));
    for (size_t i = had; i < instances_.size(); ++i) instances_[i] = Copy();
}

void PrefabReplicator::Awake() { ReplicateByPrefab(); }

void PrefabReplicator::Update() {
    if (prefab.get() != lastPrefab_.get()) {
        ReplicateByPrefab();
        return;
    }
    // Refills slots whose copy was destroyed elsewhere. Such a loss does not change the list's
    // length, so the count check below would miss it.
    if (prefab)
        for (auto& r : instances_)
            if (!r) r = Copy();
    if (int(instances_.size()) != count) ReplicateByCount();
}

void PrefabReplicator::OnDestroy() { instances_.clear(); }  // the copies go with the node

VANTOR_DEFINE_TYPE(PrefabReplicator, "PrefabReplicator")
void PrefabReplicator::Bind(engine::ClassBuilder<PrefabReplicator>& b) {
    b.Field("prefab", &PrefabReplicator::prefab).Field("count", &PrefabReplicator::count);
}

// ---- DestroyAtRuntime, editor aids ----

void DestroyAtRuntime::Awake() { engine::DestroyImmediate(gameObject()); }

VANTOR_DEFINE_TYPE(DestroyAtRuntime, "DestroyAtRuntime")
void DestroyAtRuntime::Bind(engine::ClassBuilder<DestroyAtRuntime>&) {}

VANTOR_DEFINE_TYPE(GridTool, "GridTool")
void GridTool::Bind(engine::ClassBuilder<GridTool>& b) {
    // The quoted names are separate from the members, so renaming a member leaves its registered
    // name as it is.
    b.Field("childSize", &GridTool::childSize)
        .Field("widthNum", &GridTool::widthNum)
        .Field("hightNum", &GridTool::hightNum);
}

VANTOR_DEFINE_TYPE(BoxRuler, "BoxRuler")
void BoxRuler::Bind(engine::ClassBuilder<BoxRuler>& b) {
    b.Field("leftTop", &BoxRuler::leftTop)
        .Field("leftBottom", &BoxRuler::leftBottom)
        .Field("rightTop", &BoxRuler::rightTop)
        .Field("rightBottom", &BoxRuler::rightBottom);
}

}  // namespace vantor::render
