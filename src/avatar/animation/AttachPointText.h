#pragma once
// An attach-point file's records and the reading of a point's spans and frames, shared by both
// readers of the format (the animation player's cache and the model template's behaviour).
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "avatar/pendant/BodyPoint.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace pugi {
class xml_node;
}

namespace vantor::avatar {

// Frames sid to fid (inclusive) hang on linkname's bone.
struct AttachPointLink {
    uint32_t sid = 0;
    uint32_t fid = 4294967295u;
    int32_t linkhash = 0;  // hash of linkname
    BodyPoint linkbp = BodyPoint(-1);  // -1: the object's own node
    std::string linkname;
};

struct AttachPointFrame {
    engine::Vector3 pos;
    engine::Vector3 scale{1, 1, 1};  // read and kept, never applied
    engine::Quaternion rot = engine::Quaternion::identity();
};

}  // namespace vantor::avatar

namespace vantor::avatar::attachtext {

// A point element's <links> and <frames>, for the point `name`: spans in order from frame 0, the
// last reaching frame nframes - 1, and exactly nframes frames. A <links> with no span gets one over
// every frame on the object's own node when `defaultSpan`, else it is refused. False with why in
// `error` (which may be null).
bool ParseTracks(const pugi::xml_node& element, const std::string& name, int32_t nframes, bool defaultSpan,
                 std::vector<AttachPointLink>& links, std::vector<AttachPointFrame>& frames, std::string* error);

// "a b c" with single spaces, every number finite.
template <size_t N>
bool ParseFloats(const char* text, float (&out)[N]) {
    const char* p = text;
    const char* end = text + std::strlen(text);
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) {
            if (p == end || *p != ' ') return false;
            ++p;
        }
        auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p || !std::isfinite(out[i])) return false;
        p = next;
    }
    return p == end;
}

template <class T>
bool ParseInt(const char* text, T& out) {
    const char* end = text + std::strlen(text);
    auto [next, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && next == end && next != text;
}

}  // namespace vantor::avatar::attachtext
