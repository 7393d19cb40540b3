#include "engine/animation/AnimationClip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/animation/Animation.h"
#include "engine/assets/AssetDecoders.h"
#include "engine/assets/JsonDocument.h"
#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::engine {

namespace {

using Json = JsonDocument::Json;

constexpr const char* kClipFormat = "vantor-anim";
constexpr int kClipVersion = 1;

struct ClipChannelName {
    std::string_view name;
    AnimationChannel channel;
};
constexpr ClipChannelName kClipChannels[] = {
    {"localPosition.x", AnimationChannel::PositionX}, {"localPosition.y", AnimationChannel::PositionY},
    {"localPosition.z", AnimationChannel::PositionZ}, {"localRotation.x", AnimationChannel::RotationX},
    {"localRotation.y", AnimationChannel::RotationY}, {"localRotation.z", AnimationChannel::RotationZ},
    {"localRotation.w", AnimationChannel::RotationW}, {"localScale.x", AnimationChannel::ScaleX},
    {"localScale.y", AnimationChannel::ScaleY},       {"localScale.z", AnimationChannel::ScaleZ},
};

bool ClipTransformChannel(std::string_view property, AnimationChannel& out) {
    for (const ClipChannelName& c : kClipChannels)
        if (c.name == property) {
            out = c.channel;
            return true;
        }
    return false;
}

bool ClipIsTransformType(std::string_view type) { return type.empty() || type == "Transform"; }

// A node path: "a/b" segments, none empty, "." or "..", no control characters.
bool ClipValidPath(std::string_view p) {
    if (p.size() > AnimationClip::kMaxPathLength) return false;
    if (p.empty()) return true;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        std::string_view seg = p.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        start = end + 1;
    }
    for (unsigned char c : p)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool ClipValidName(std::string_view s, size_t max) {
    if (s.empty() || s.size() > max) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

WrapMode ClipWrapOf(const Json& v, bool& ok) {
    ok = true;
    if (v.is_number_integer()) {
        switch (v.get<int64_t>()) {
            case 0: return WrapMode::Default;
            case 1: return WrapMode::Once;
            case 2: return WrapMode::Loop;
            case 4: return WrapMode::PingPong;
            case 8: return WrapMode::ClampForever;
            default: break;
        }
    } else if (v.is_string()) {
        std::string s = v.get<std::string>();
        if (s == "Default") return WrapMode::Default;
        if (s == "Once" || s == "Clamp") return WrapMode::Once;
        if (s == "Loop") return WrapMode::Loop;
        if (s == "PingPong") return WrapMode::PingPong;
        if (s == "ClampForever") return WrapMode::ClampForever;
    }
    ok = false;
    return WrapMode::Default;
}

[[noreturn]] void ClipFail(const std::string& file, const Json& obj, std::string_view key, const std::string& why) {
    JsonDocument::Fail(file, key.empty() ? std::max(JsonDocument::LineOf(obj), 1) : JsonDocument::LineOfKey(obj, key),
                       why);
}

void ClipOnlyKeys(const std::string& file, const Json& obj, std::initializer_list<std::string_view> known) {
    for (auto& [k, v] : obj.items()) {
        if (JsonDocument::IsHidden(k)) continue;
        if (std::find(known.begin(), known.end(), k) == known.end()) ClipFail(file, obj, k, "unknown key '" + k + "'");
    }
}

const Json* ClipFind(const Json& obj, std::string_view key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

double ClipNumber(const std::string& file, const Json& obj, std::string_view key, double lo, double hi) {
    const Json* v = ClipFind(obj, key);
    if (!v || !v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo || v->get<double>() > hi)
        ClipFail(file, obj, key,
                 std::string(key) + " must be a number in " + std::to_string(lo) + ".." + std::to_string(hi));
    return v->get<double>();
}

}  // namespace

void AnimationClip::SetCurve(const std::string& path, const std::string& type, const std::string& property,
                             AnimationCurve curve) {
    AnimationCurveBinding b;
    b.path = path;
    b.type = type;
    b.property = property;
    if (ClipIsTransformType(type)) {
        if (!ClipTransformChannel(property, b.channel))
            throw ArgumentError("unknown transform property '" + property + "'");
        b.type.clear();
    } else {
        if (property.empty()) throw ArgumentError("a float curve needs a property name");
        b.channel = AnimationChannel::Float;
    }
    b.curve = std::move(curve);
    // Replaces a curve of the same target, as a second SetCurve of one property would.
    for (AnimationCurveBinding& c : curves)
        if (c.path == b.path && c.type == b.type && c.property == b.property) {
            c = std::move(b);
            return;
        }
    curves.push_back(std::move(b));
}

void AnimationClip::SampleAnimation(GameObject* root, float time) const {
    if (!root) return;
    Animation::SampleClipOnto(*this, root->transform(), time);
}

std::unique_ptr<AnimationClip> AnimationClip::Parse(std::string_view text, const std::string& fileName) {
    if (text.size() > kMaxFileBytes)
        JsonDocument::Fail(fileName, 1, "file larger than " + std::to_string(kMaxFileBytes) + " bytes");
    Json doc = JsonDocument::Parse(text, fileName);
    if (!doc.is_object() || doc.value("format", Json()) != kClipFormat)
        JsonDocument::Fail(fileName, std::max(JsonDocument::LineOf(doc), 1),
                           std::string("not an animation clip (format must be \"") + kClipFormat + "\")");
    ClipOnlyKeys(fileName, doc, {"format", "version", "name", "length", "frameRate", "wrapMode", "legacy", "curves"});
    if (const Json* v = ClipFind(doc, "version"); !v || !v->is_number_integer() || *v != kClipVersion)
        ClipFail(fileName, doc, "version",
                 "unsupported version (this build reads " + std::to_string(kClipVersion) + ")");

    auto clip = std::make_unique<AnimationClip>();
    std::string name = std::filesystem::path(fileName).stem().string();
    if (const Json* n = ClipFind(doc, "name")) {
        if (!n->is_string() || !ClipValidName(n->get<std::string>(), 256))
            ClipFail(fileName, doc, "name", "name must hold 1..256 characters, none a control character");
        name = n->get<std::string>();
    }
    clip->set_name(name);
    if (ClipFind(doc, "frameRate")) clip->frameRate = float(ClipNumber(fileName, doc, "frameRate", 1e-3, 1e4));
    if (const Json* w = ClipFind(doc, "wrapMode")) {
        bool ok = false;
        clip->wrapMode = ClipWrapOf(*w, ok);
        if (!ok)
            ClipFail(fileName, doc, "wrapMode",
                     "wrapMode is one of Default, Once, Loop, PingPong, ClampForever (0, 1, 2, 4, 8)");
    }
    if (const Json* l = ClipFind(doc, "legacy")) {
        if (!l->is_boolean()) ClipFail(fileName, doc, "legacy", "legacy must be true or false");
        clip->legacy = l->get<bool>();
    }

    const Json* list = ClipFind(doc, "curves");
    if (!list || !list->is_array()) ClipFail(fileName, doc, list ? "curves" : "", "needs \"curves\", a list of curves");
    if (list->size() > kMaxCurves)
        ClipFail(fileName, doc, "curves", "more than " + std::to_string(kMaxCurves) + " curves");
    float lastKey = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        if (!e.is_object())
            JsonDocument::Fail(fileName, JsonDocument::LineOfItem(doc, "curves", i),
                               "a curve is an object with \"path\", \"property\" and \"keys\"");
        ClipOnlyKeys(fileName, e, {"path", "type", "property", "keys", "preWrapMode", "postWrapMode"});
        std::string path, type;
        if (const Json* p = ClipFind(e, "path")) {
            if (!p->is_string() || !ClipValidPath(p->get<std::string>()))
                ClipFail(fileName, e, "path", "path is a node path relative to the animated node (\"a/b\", no \"..\")");
            path = p->get<std::string>();
        }
        if (const Json* t = ClipFind(e, "type")) {
            if (!t->is_string() || !ClipValidName(t->get<std::string>(), 256))
                ClipFail(fileName, e, "type", "type must name a component type");
            type = t->get<std::string>();
        }
        const Json* prop = ClipFind(e, "property");
        if (!prop || !prop->is_string() || !ClipValidName(prop->get<std::string>(), 256))
            ClipFail(fileName, e, prop ? "property" : "", "needs \"property\", the animated property's name");
        AnimationChannel ch;
        if (ClipIsTransformType(type) && !ClipTransformChannel(prop->get<std::string>(), ch))
            ClipFail(fileName, e, "property",
                     "a transform curve animates localPosition, localRotation or localScale .x/.y/.z (.w)");
        const Json* keys = ClipFind(e, "keys");
        if (!keys || !keys->is_array() || keys->empty())
            ClipFail(fileName, e, keys ? "keys" : "", "needs \"keys\", a list of [time, value, inTangent, outTangent]");
        if (keys->size() > kMaxKeys) ClipFail(fileName, e, "keys", "more than " + std::to_string(kMaxKeys) + " keys");
        std::vector<Keyframe> frames;
        frames.reserve(keys->size());
        for (const Json& k : *keys) {
            if (!k.is_array() || (k.size() != 2 && k.size() != 4))
                ClipFail(fileName, e, "keys", "a key is [time, value] or [time, value, inTangent, outTangent]");
            double v[4] = {0, 0, 0, 0};
            for (size_t j = 0; j < k.size(); ++j) {
                if (!k[j].is_number()) ClipFail(fileName, e, "keys", "key values are numbers");
                v[j] = k[j].get<double>();
            }
            if (!std::isfinite(v[0]) || v[0] < 0 || v[0] > kMaxLength || !std::isfinite(v[1]) ||
                std::abs(v[1]) > 3e38 || std::abs(v[2]) > 3e38 || std::abs(v[3]) > 3e38)
                ClipFail(fileName, e, "keys",
                         "key times lie in 0.." + std::to_string(int(kMaxLength)) +
                             " and values and tangents are finite floats");
            frames.emplace_back(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
        }
        AnimationCurve curve(std::move(frames));
        for (const char* key : {"preWrapMode", "postWrapMode"})
            if (const Json* w = ClipFind(e, key)) {
                bool ok = false;
                WrapMode m = ClipWrapOf(*w, ok);
                if (!ok) ClipFail(fileName, e, key, std::string(key) + " is a wrap mode");
                (std::string_view(key) == "preWrapMode" ? curve.preWrapMode : curve.postWrapMode) = m;
            }
        if (curve.length() > 0) lastKey = std::max(lastKey, curve.keys().back().time);
        clip->SetCurve(path, type, prop->get<std::string>(), std::move(curve));
    }
    clip->length = ClipFind(doc, "length") ? float(ClipNumber(fileName, doc, "length", 0, kMaxLength)) : lastKey;
    return clip;
}

void RegisterAnimationClipDecoder() {
    AssetDecoders::Register("AnimationClip", AnimationClip::StaticType(),
                            [](const std::string& n, std::vector<uint8_t> b) {
                                std::string file = n.ends_with(".anim") ? n : n + ".anim";
                                return std::unique_ptr<Object>(
                                    AnimationClip::Parse(std::string_view((const char*)b.data(), b.size()), file));
                            });
}

VANTOR_DEFINE_TYPE(AnimationClip, "AnimationClip")
void AnimationClip::Bind(ClassBuilder<AnimationClip>& b) {
    using C = AnimationClip;
    b.Property(
         "length", [](C& c) { return c.length; }, [](C& c, float v) { c.length = std::max(0.0f, v); })
        .Property(
            "frameRate", [](C& c) { return c.frameRate; }, [](C& c, float v) { c.frameRate = v; })
        .Property(
            "wrapMode", [](C& c) { return c.wrapMode; }, [](C& c, WrapMode v) { c.wrapMode = v; })
        .Property(
            "legacy", [](C& c) { return c.legacy; }, [](C& c, bool v) { c.legacy = v; })
        .Method("ClearCurves", &C::ClearCurves)
        .Method("SampleAnimation", &C::SampleAnimation);
}

}  // namespace vantor::engine
