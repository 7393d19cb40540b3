/*
 * Plays a text asset of per-frame poses on up to six nodes below the component's object, in step
 * with the clip of its Animation component. Start parses the text, finds or creates a node for
 * each point, hangs weapon copies on them and starts the clip, keeping its state. Update turns
 * that state's time into a fractional frame, then moves each node to the right bone and sets its
 * pose. Its indexing relies on the checks made in Parse.
 */
#include "avatar/animation/AttachPointsBehaviour.h"

#include <algorithm>
#include <cmath>
#include <pugixml.hpp>

#include "assets/AssetManager.h"
#include "avatar/animation/AttachPointAnimation.h"
#include "avatar/animation/AttachPointText.h"
#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using attachtext::ParseFloats;
using attachtext::ParseInt;
using CoreFoundation::Log;

namespace WeaponAttachPoint {

namespace {

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool ParsePoint(const pugi::xml_node& element, int32_t nframes, AttachPoint& pt, std::string* error) {
    pt.name = element.attribute("name").value();
    // Refusing a point without spans keeps links non-empty, which CalcSpan requires in Update.
    return attachtext::ParseTracks(element, pt.name, nframes, /*defaultSpan=*/false, pt.links, pt.frames, error);
}

}  // namespace

engine::Quaternion AttachPoint::EulerToQuat(std::string_view text) {
    // ParseFloats measures its input with strlen, and a string_view need not end in a null
    // character, hence the copy.
    const std::string s(text);
    float e[3];
    if (!ParseFloats(s.c_str(), e)) return engine::Quaternion::identity();
    return engine::Quaternion::Euler(e[0], e[1], e[2]);
}

std::shared_ptr<const AttachPoints> AttachPoints::Parse(std::string_view text, std::string* error) {
    pugi::xml_document doc;
    // parse_minimal keeps comments and processing instructions out of the tree, so the first child
    // can be taken as the root element. Character entities in attributes stay unexpanded.
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_minimal);
    // A text with no element is not an error: it gives a result with zero frames and no points, so
    // Start creates no nodes for it.
    if (!parsed && parsed.status != pugi::status_no_document_element) {
        Fail(error, "not XML");
        return nullptr;
    }
    auto result = std::make_shared<AttachPoints>();
    pugi::xml_node root = doc.first_child();
    if (!root) return result;
    // At least one frame is required, so every accepted point has a last frame index of 0 or more,
    // and the clamps in Update get a valid range.
    if (root.type() != pugi::node_element || !ParseInt(root.attribute("frames").value(), result->nframes) ||
        result->nframes < 1) {
        Fail(error, std::string("bad \"frames\" \"") + root.attribute("frames").value() + "\"");
        return nullptr;
    }
    int count = 0;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        // Tested before the slot is written, since apoints has exactly six places. A seventh
        // element refuses the whole file.
        if (count == NumAttachPoints) {
            Fail(error, "more than six points");
            return nullptr;
        }
        auto pt = std::make_shared<AttachPoint>();
        if (!ParsePoint(e, result->nframes, *pt, error)) return nullptr;
        // count advances only for elements, so points fill the slots from 0 without gaps. The
        // loops in Start and Update depend on this when they stop at the first empty slot.
        result->apoints[size_t(count++)] = std::move(pt);
    }
    return result;
}

}  // namespace WeaponAttachPoint

namespace {

constexpr float kTextFramesPerSecond = 30;

constexpr const char* kWeaponRootNames[] = {"weapon_root_01", "weapon_root_02", "weapon_root_03",
                                            "weapon_root_04", "weapon_root_05", "weapon_root_06"};

// This slot comes from the point's name, not its place in the file. A weapon_root_03 listed first
// sits in apoints[0] but takes its weapon and rotation from weaponRoot03 and weaponRotation03.
int WeaponSlot(std::string_view pointName) {
    for (int i = 0; i < 6; ++i)
        if (pointName == kWeaponRootNames[i]) return i;
    return -1;
}

}  // namespace

engine::Transform* AttachPointsBehaviour::GetNode(std::string_view name, engine::Transform* node) {
    if (!node) return nullptr;
    if (node->gameObject()->name() == name) return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (engine::Transform* t = GetNode(name, node->GetChild(i))) return t;
    return nullptr;
}

const std::string* AttachPointsBehaviour::GetWeaponObject(std::string_view pointName) const {
    const std::string* roots[] = {&weaponRoot01, &weaponRoot02, &weaponRoot03,
                                  &weaponRoot04, &weaponRoot05, &weaponRoot06};
    const int i = WeaponSlot(pointName);
    // An unknown name and an unset path both give null, so Start loads no weapon in either case.
    // Otherwise the pointer refers to this component's own field.
    return i < 0 || roots[i]->empty() ? nullptr : roots[i];
}

engine::Vector3 AttachPointsBehaviour::GetWeaponRotation(std::string_view pointName) const {
    const engine::Vector3 rotations[] = {weaponRotation01, weaponRotation02, weaponRotation03,
                                         weaponRotation04, weaponRotation05, weaponRotation06};
    const int i = WeaponSlot(pointName);
    return i < 0 ? engine::Vector3() : rotations[i];
}

engine::Transform* AttachPointsBehaviour::Node(int slot) const {
    return slot >= 0 && slot < WeaponAttachPoint::AttachPoints::NumAttachPoints ? apoints[size_t(slot)].node.get()
                                                                                : nullptr;
}

engine::Transform* AttachPointsBehaviour::FindByRule(const std::string& name) const {
    engine::Transform* self = gameObject()->transform();
    // The whole subtree is searched for the name with a trailing underscore first, so such a node
    // wins even when one with the plain name lies nearer the root.
    if (engine::Transform* t = GetNode(name + "_", self)) return t;
    return GetNode(name, self);
}

void AttachPointsBehaviour::Start() {
    if (textAsset.empty()) return;
    const std::string text = assets::AssetManager::LoadText(textAsset);
    if (text.empty()) {
        Log::Warning("attach points: no text asset " + textAsset);
        return;
    }
    std::string error;
    attachPoints = WeaponAttachPoint::AttachPoints::Parse(text, &error);
    if (!attachPoints) {
        Log::Warning("attach points: " + textAsset + " refused: " + error);
        return;
    }
    engine::Transform* self = gameObject()->transform();
    for (int i = 0; i < WeaponAttachPoint::AttachPoints::NumAttachPoints; ++i) {
        const auto& pt = attachPoints->apoints[size_t(i)];
        if (!pt) break;
        WeaponAttachPoint::APoint& a = apoints[size_t(i)];
        a.apoint = pt;
        a.bp = BodyPoint(int(BodyPoint::WeaponRoot01) + i);
        engine::Transform* node = FindByRule(pt->name);
        if (!node) {
            node = engine::GameObject::Create(pt->name)->transform();
            node->SetParent(self, false);
        }
        a.node = engine::Ref<engine::Transform>(node);
        // Records the parent the node has now, with an empty name for the component's own node,
        // the same form spans use. Update can then leave a node alone if it already hangs on the
        // right bone.
        a.linkname = node->parent() && node->parent() != self ? node->parent()->gameObject()->name() : "";
        if (const std::string* path = GetWeaponObject(pt->name)) {
            if (auto* templ = assets::AssetManager::Load<engine::GameObject>(*path)) {
                auto* copy = engine::Instantiate(templ);
                copy->transform()->SetParent(node, true);
                // Set after parenting because the rotation is local to the attach-point node.
                copy->transform()->set_localRotation(engine::Quaternion::Euler(GetWeaponRotation(pt->name)));
            } else {
                Log::Warning("attach points: no weapon template " + *path);
            }
        }
    }
    auto* anim = gameObject()->GetComponent<engine::Animation>();
    engine::AnimationClip* clip = anim ? anim->clip() : nullptr;
    // Without a clip, state stays null and Update returns at once; the nodes and weapon copies
    // made above remain.
    if (!clip) return;
    // The clip must be registered under its name before its state can be fetched and played by
    // that name.
    if (!anim->GetState(clip->name())) anim->AddClip(clip, clip->name());
    state = anim->SharedState(clip->name());
    if (!state) return;
    state->time = 0;
    anim->Play(clip->name());
}

void AttachPointsBehaviour::Update() {
    if (!state || !attachPoints) return;
    // Always wraps; a clip of length 0 (or a time that is not a number) stays on frame 0.
    float t = state->length > 0 ? std::fmod(state->time, state->length) * kTextFramesPerSecond : 0;
    // fmod keeps the sign of the time, so a negative time also ends up on frame 0.
    if (!std::isfinite(t) || t < 0) t = 0;
    // w is the share of the later frame. At 2.55 s in a 2 s clip, t is 0.55 * 30 = 16.5, so frames
    // 16 and 17 blend with w = 0.5.
    const float w = std::clamp(t - std::floor(t), 0.f, 1.f);
    engine::Transform* self = gameObject()->transform();
    for (WeaponAttachPoint::APoint& a : apoints) {
        if (!a.apoint) break;
        const WeaponAttachPoint::AttachPoint& pt = *a.apoint;
        engine::Transform* node = a.node.get();
        if (!node) continue;  // destroyed behind the component
        const int32_t last = int32_t(pt.frames.size()) - 1;
        // A clip may run longer than its track. With 30 frames and t = 45.5, both indices clamp to
        // 29 and the last pose holds until the time wraps.
        const int32_t f0 = std::clamp(int32_t(std::floor(t)), 0, last);
        const int32_t f1 = std::clamp(int32_t(std::ceil(t)), 0, last);
        const int s0 = CalcSpan(pt.links, a.aid, f0);
        const int s1 = CalcSpan(pt.links, a.aid, f1);
        const WeaponAttachPoint::AttachPointLink& l1 = pt.links[size_t(s1)];
        // The later frame's span decides the parent. Comparing names rather than span indices
        // avoids reparenting between neighbouring spans on the same bone.
        if (l1.linkname != a.linkname) {
            engine::Transform* bone = l1.linkname.empty() ? self : FindByRule(l1.linkname);
            if (bone) node->SetParent(bone, false);
            // Stored even when no bone was found, so the tree isn't searched again on each update;
            // the node then stays under its old parent.
            a.linkname = l1.linkname;
            a.linkbp = l1.linkbp;
        }
        const WeaponAttachPoint::AttachPointFrame& k0 = pt.frames[size_t(f0)];
        const WeaponAttachPoint::AttachPointFrame& k1 = pt.frames[size_t(f1)];
        // Poses are relative to the bone, so two frames can be blended only if they share one.
        // With spans 0-9 and 10-24 on different bones, t = 9.5 has already moved the node to the
        // second bone, and it takes frame 10's pose unblended.
        if (pt.links[size_t(s0)].linkname == l1.linkname) {
            node->set_localPosition(engine::Vector3::Lerp(k0.pos, k1.pos, w));
            node->set_localRotation(engine::Quaternion::Lerp(k0.rot, k1.rot, w));
        } else {
            node->set_localPosition(k1.pos);
            node->set_localRotation(k1.rot);
        }
    }
}

VANTOR_DEFINE_TYPE(AttachPointsBehaviour, "AttachPointsBehaviour")
void AttachPointsBehaviour::Bind(engine::ClassBuilder<AttachPointsBehaviour>& b) {
    using C = AttachPointsBehaviour;
    // Only the values set on the template are bound. The parsed file, the nodes and the clip state
    // are left out because Start builds them.
    b.Field("textAsset", &C::textAsset)
        .Field("weaponRoot01", &C::weaponRoot01)
        .Field("weaponRoot02", &C::weaponRoot02)
        .Field("weaponRoot03", &C::weaponRoot03)
        .Field("weaponRoot04", &C::weaponRoot04)
        .Field("weaponRoot05", &C::weaponRoot05)
        .Field("weaponRoot06", &C::weaponRoot06)
        .Field("weaponRotation01", &C::weaponRotation01)
        .Field("weaponRotation02", &C::weaponRotation02)
        .Field("weaponRotation03", &C::weaponRotation03)
        .Field("weaponRotation04", &C::weaponRotation04)
        .Field("weaponRotation05", &C::weaponRotation05)
        .Field("weaponRotation06", &C::weaponRotation06);
}

}  // namespace vantor::avatar
