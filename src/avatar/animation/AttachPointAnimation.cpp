/*
 * Moves weapon attach points along keyframed tracks in step with the clip being played. `LoadFile`
 * parses the XML beside a clip and caches it for all players; `PlayFile` selects a file, finds the
 * nodes on first use and puts them on frame 0. `Update` then reads the clip's time, blends the two
 * neighbouring frames and moves a node to another bone when its link changes. Parsed files are
 * shared and constant, while nodes and current links belong to each player.
 */
#include "avatar/animation/AttachPointAnimation.h"

#include <cmath>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>

#include "assets/AssetManager.h"
#include "avatar/animation/AttachPointText.h"
#include "avatar/animation/SimpleAnimation.h"
#include "avatar/pendant/PendantComponent.h"
#include "avatar/pendant/PendantController.h"
#include "engine/animation/Animation.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/RuntimeState.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"

namespace vantor::avatar {

using CoreFoundation::Log;

namespace {

// Class-wide: every file is parsed once per clip path and shared by all objects; a path whose
// file is missing or refused is never looked for again.
struct AttachPointState {
    // Keyed by the clip's path, not by that of the XML file.
    std::unordered_map<std::string, std::shared_ptr<const AttachPoints>> attachPoints;
    std::unordered_set<std::string> failedFiles;
    // Counts attempts, including files that are then refused.
    int parses = 0;
};

engine::StateSlot<AttachPointState> attachPointState;
AttachPointState& ApS() { return attachPointState.Get("AttachPointAnimation"); }

constexpr float kFramesPerSecond = 30;

using attachtext::ParseFloats;
using attachtext::ParseInt;

// Returns false so that a parser can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool ParsePoint(const pugi::xml_node& element, int32_t nframes, AttachPoint& pt, std::string* error) {
    pt.name = element.attribute("name").value();
    const size_t n = pt.name.size();
    // The last two characters choose the slot: a name ending in 03 gives id 2. The length test
    // comes first because both characters are indexed from the end.
    if (n < 2 || pt.name[n - 2] != '0' || pt.name[n - 1] < '1' || pt.name[n - 1] > '6')
        return Fail(error, "point name \"" + pt.name + "\" does not end in 01 to 06");
    pt.id = pt.name[n - 1] - '1';
    return attachtext::ParseTracks(element, pt.name, nframes, /*defaultSpan=*/true, pt.links, pt.frames, error);
}

}  // namespace

VANTOR_STATE(kAttachPointState, "AttachPointAnimation", attachPointState);

// Returns null with a reason when the text is refused. A document without any element is accepted
// and gives a result with no points.
std::shared_ptr<const AttachPoints> AttachPoints::Parse(std::string_view text, std::string* error) {
    pugi::xml_document doc;
    // Elements and attributes only: no DTD, no entities.
    const pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size(), pugi::parse_minimal);
    if (!parsed && parsed.status != pugi::status_no_document_element) {
        Fail(error, "not XML");
        return nullptr;
    }
    auto result = std::make_shared<AttachPoints>();
    pugi::xml_node root = doc.first_child();
    if (!root) return result;  // no points, no frames
    // At least one frame is required, so the last frame index is never negative and the clamps in
    // `Update` have a valid range.
    if (root.type() != pugi::node_element || !ParseInt(root.attribute("frames").value(), result->nframes) ||
        result->nframes < 1) {
        Fail(error, std::string("bad \"frames\" \"") + root.attribute("frames").value() + "\"");
        return nullptr;
    }
    int count = 0;
    uint32_t slots = 0;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        if (count == kMaxPoints) {
            Fail(error, "more than six points");
            return nullptr;
        }
        auto pt = std::make_shared<AttachPoint>();
        if (!ParsePoint(e, result->nframes, *pt, error)) return nullptr;
        // One bit per slot: id 2 sets bit value 4. Two points with the same id would drive the
        // same node, so the second is refused.
        if (slots & (1u << pt->id)) {
            Fail(error, pt->name + ": slot used twice");
            return nullptr;
        }
        slots |= 1u << pt->id;
        // Points are packed from the front in file order, so a position here is not the slot; use
        // `id` for that. `Update` relies on there being no gaps.
        result->apoints[size_t(count++)] = std::move(pt);
    }
    return result;
}

int CalcLinkID(const AttachPoint& point, int index, int64_t frame) { return CalcSpan(point.links, index, frame); }

// ---- the cache ----

std::shared_ptr<const AttachPoints> AttachPointAnimation::LoadFile(const std::string& name) {
    if (name.empty()) return nullptr;
    AttachPointState& s = ApS();
    if (s.failedFiles.count(name)) return nullptr;
    if (auto it = s.attachPoints.find(name); it != s.attachPoints.end()) return it->second;
    // Too short to hold an extension: no file beside it.
    if (name.size() < 4) {
        s.failedFiles.insert(name);
        return nullptr;
    }
    // Drops four characters but keeps the dot: `walk.anim` becomes `walk.` and then `walk.xml`.
    // Clip paths therefore need a four-letter extension.
    const std::string file = name.substr(0, name.size() - 4) + "xml";
    if (!assets::AssetManager::IsExist<engine::TextAsset>(file)) {
        s.failedFiles.insert(name);
        return nullptr;
    }
    const std::string text = assets::AssetManager::LoadText(file);
    // `text` is a separate string, so the asset can be released before parsing.
    assets::AssetManager::Unload(file);
    if (text.empty()) {  // not a text asset after all
        s.failedFiles.insert(name);
        return nullptr;
    }
    ++s.parses;
    std::string error;
    std::shared_ptr<const AttachPoints> parsed = AttachPoints::Parse(text, &error);
    if (!parsed) {
        Log::Warning("attach points: " + file + " refused: " + error);
        s.failedFiles.insert(name);
        return nullptr;
    }
    s.attachPoints.emplace(name, parsed);
    return parsed;
}

bool AttachPointAnimation::IsFailed(const std::string& clipPath) { return ApS().failedFiles.count(clipPath) > 0; }
int AttachPointAnimation::ParseCount() { return ApS().parses; }

// ---- the player ----

std::unique_ptr<IAttachPointPlayer> AnimationHandOns::MakeAttachPoint(GameWorld::BaseObject* owner) {
    return std::make_unique<AttachPointAnimation>(owner);
}

// Slot i takes the body point i places after `WeaponRoot01`, which requires the weapon roots to
// have consecutive values.
AttachPointAnimation::AttachPointAnimation(GameWorld::BaseObject* owner) : baseObject(owner) {
    for (int i = 0; i < AttachPoints::kMaxPoints; ++i)
        apoints[size_t(i)].bp = BodyPoint(int(BodyPoint::WeaponRoot01) + i);
}

engine::Transform* AttachPointAnimation::Node(int slot) const {
    return slot >= 0 && slot < AttachPoints::kMaxPoints ? apoints[size_t(slot)].node.get() : nullptr;
}

// Null when the component is gone or is of another type, since `dynamic_cast` passes null through.
PendantController* AttachPointAnimation::Pendants() const {
    auto* pc = dynamic_cast<PendantComponent*>(pendantComponent.get());
    return pc ? pc->Controller() : nullptr;
}

// Point -1 stands for the object's own transform, the others for mount points. On null the callers
// leave the node under its present parent.
engine::Transform* AttachPointAnimation::BoneNode(BodyPoint bp) const {
    if (int(bp) == -1) {
        GameWorld::BaseObject* o = baseObject.get();
        return o ? o->GetTransform() : nullptr;
    }
    PendantController* p = Pendants();
    return p ? p->GetBodyPointTransform(bp) : nullptr;
}

// Runs once per player and needs a live owner, which `PlayFile` has checked. Nodes not found here
// are looked up again in `Update`.
void AttachPointAnimation::AllocAttachPoints() {
    allocated = true;
    GameWorld::BaseObject* o = baseObject.get();
    pendantComponent = engine::Ref<GameWorld::BaseComponent>(o->GetComponent(GameWorld::ComponentType::PENDANT));
    animComponent = engine::Ref<GameWorld::BaseComponent>(o->GetComponent(GameWorld::ComponentType::ANIMATION));
    PendantController* p = Pendants();
    for (APoint& a : apoints) {
        a.node = engine::Ref<engine::Transform>(p ? p->GetBodyPointTransform(a.bp) : nullptr);
        a.linkbp = BodyPoint(-1);
        a.aid = 0;
    }
}

bool AttachPointAnimation::PlayFile(const std::string& name) {
    // Cleared first, so a clip without a usable file leaves nothing playing and `Update` returns
    // at once.
    attachPoint.reset();
    if (!baseObject) return false;
    std::shared_ptr<const AttachPoints> file = LoadFile(name);
    if (!file) return false;
    attachPoint = std::move(file);
    // Must precede `InitAttachPoints`, which returns early without the pendant component and needs
    // the nodes.
    if (!allocated) AllocAttachPoints();
    InitAttachPoints();
    maxFrame = attachPoint->nframes - 1;
    return true;
}

void AttachPointAnimation::InitAttachPoints() {
    if (!attachPoint || !pendantComponent) return;
    for (const auto& pt : attachPoint->apoints) {
        if (!pt) continue;
        APoint& a = apoints[size_t(pt->id)];
        a.aid = 0;
        a.apoint = pt;
        engine::Transform* node = a.node.get();
        if (!node) continue;
        // Relies on each track having at least one link and one frame.
        a.linkbp = pt->links.front().linkbp;
        if (engine::Transform* parent = BoneNode(a.linkbp)) node->SetParent(parent, false);
        node->set_localPosition(pt->frames.front().pos);
        node->set_localRotation(pt->frames.front().rot);
    }
}

void AttachPointAnimation::Update() {
    if (pause || !attachPoint) return;
    auto* anim = dynamic_cast<SimpleAnimation*>(animComponent.get());
    if (!anim) return;
    std::shared_ptr<engine::AnimationState> state = anim->CurAnimState();
    if (!state) return;
    // A clip that has run out without looping leaves the points at their last pose.
    if (state->effectiveWrap() != engine::WrapMode::Loop && state->time >= state->length) return;
    engine::Animation* clips = anim->CurAnimation();
    if (!clips || !clips->isPlaying()) return;
    // A clip of length 0 (or a time that is not a number) stays on frame 0.
    float t = state->length > 0 ? std::fmod(state->time, state->length) * kFramesPerSecond : 0;
    // Must come before the integer casts, which are undefined for infinity or NaN.
    if (!std::isfinite(t)) t = 0;
    // At 1.35 s in a 1 s clip, t is 0.35 * 30 = 10.5: frames 10 and 11 with weight 0.5. If the
    // file has fewer frames than the clip needs, both indices stop at `maxFrame` and the last pose
    // holds.
    const int32_t f0 = std::clamp(int32_t(std::floor(t)), 0, maxFrame);
    const int32_t f1 = std::clamp(int32_t(std::ceil(t)), 0, maxFrame);
    const float w = std::clamp(t - float(f0), 0.f, 1.f);
    PendantController* pendants = Pendants();
    for (const auto& pt : attachPoint->apoints) {
        if (!pt) break;
        APoint& a = apoints[size_t(pt->id)];
        const int s0 = CalcLinkID(*pt, a.aid, f0);
        const int s1 = CalcLinkID(*pt, a.aid, f1);
        bool refetched = false;
        if (!a.node) {
            a.node = engine::Ref<engine::Transform>(pendants ? pendants->GetBodyPointTransform(a.bp) : nullptr);
            // A newly found node has not been attached by this player, so it is given its parent
            // below even if the link is unchanged.
            refetched = true;
        }
        const AttachPointLink& l1 = pt->links[size_t(s1)];
        // The later of the two frames decides the parent, so a node changes bone as soon as
        // playback passes the last frame of the old link.
        if (l1.linkbp != a.linkbp || refetched) {
            if (!a.node) return;  // the rest waits for the next frame
            if (engine::Transform* parent = BoneNode(l1.linkbp)) a.node->SetParent(parent, false);
            a.linkbp = l1.linkbp;
        }
        const AttachPointFrame& k0 = pt->frames[size_t(f0)];
        const AttachPointFrame& k1 = pt->frames[size_t(f1)];
        engine::Transform* node = a.node.get();
        // Poses are local to their bone, so blending works only within one link. If frame 9 is on
        // one bone and frame 10 on another, then at 9.5 the node already sits on the second with
        // frame 10's pose.
        if (pt->links[size_t(s0)].linkbp == l1.linkbp) {
            node->set_localPosition(engine::Vector3::Lerp(k0.pos, k1.pos, w));
            node->set_localRotation(engine::Quaternion::Slerp(k0.rot, k1.rot, w));
        } else {
            node->set_localPosition(k1.pos);
            node->set_localRotation(k1.rot);
        }
    }
}

}  // namespace vantor::avatar
