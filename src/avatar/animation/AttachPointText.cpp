/*
 * Reads one point's links and frames elements from a parsed XML tree into span and frame vectors,
 * checking them on the way. ParseTracks walks the children and passes them to ParseLinks and
 * ParseFrames, which append to the caller's vectors and judge them by size, so both must arrive
 * empty. The first failure ends the walk with a reason in error, and the vectors may then hold
 * part of the data.
 */
#include "avatar/animation/AttachPointText.h"

#include <pugixml.hpp>
#include <string_view>

#include "avatar/pendant/PendantController.h"
#include "framework/helpers/IOHelper.h"

namespace vantor::avatar::attachtext {

namespace {

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

bool ParseLinks(const pugi::xml_node& element, const std::string& name, bool defaultSpan,
                std::vector<AttachPointLink>& links, std::string* error) {
    uint32_t start = 0;
    bool closed = false;  // the previous span reached the last possible frame
    for (pugi::xml_node l = element.first_child(); l; l = l.next_sibling()) {
        if (l.type() != pugi::node_element) continue;
        uint32_t fid = 0;
        // Only span ends are in the file; each start is the previous end plus one. Ends 9 and 24
        // give spans 0-9 and 10-24, while a second 9 is below start 10 and is refused.
        if (closed || !ParseInt(l.attribute("id").value(), fid) || fid < start)
            return Fail(error, name + ": bad span end \"" + l.attribute("id").value() + "\"");
        AttachPointLink link;
        link.sid = start;
        link.fid = fid;
        link.linkname = l.attribute("val").value();
        link.linkhash = CoreFoundation::IOHelper::PathHashCode(link.linkname);
        link.linkbp = link.linkname.empty() ? BodyPoint(-1) : PendantController::GetBodyPointFromName(link.linkname);
        links.push_back(std::move(link));
        // After the largest uint32 value, fid + 1 would wrap to 0 and let a later span begin again
        // at frame 0.
        closed = fid == 4294967295u;
        if (!closed) start = fid + 1;
    }
    if (links.empty()) {
        if (!defaultSpan) return Fail(error, name + ": no spans");
        links.push_back(AttachPointLink{});
    }
    return true;
}

bool ParseFrames(const pugi::xml_node& element, const std::string& name, int32_t nframes,
                 std::vector<AttachPointFrame>& frames, std::string* error) {
    for (pugi::xml_node f = element.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element) continue;
        // Tested before the frame is read, so a file can't grow the vector past its declared
        // count.
        if (int64_t(frames.size()) >= nframes) return Fail(error, name + ": more frames than \"frames\"");
        float p[3], r[4];
        if (!ParseFloats(f.attribute("p").value(), p) || !ParseFloats(f.attribute("r").value(), r))
            return Fail(error, name + ": bad frame " + std::to_string(frames.size()));
        AttachPointFrame frame;
        frame.pos = {p[0], p[1], p[2]};
        frame.rot = engine::Quaternion{r[1], r[2], r[3], r[0]};  // the file writes w first
        // pugixml gives an empty string for a missing attribute, so a frame without a scale keeps
        // 1, 1, 1.
        if (const char* s = f.attribute("s").value(); *s) {
            float sc[3];
            if (!ParseFloats(s, sc)) return Fail(error, name + ": bad scale");
            frame.scale = {sc[0], sc[1], sc[2]};
        }
        frames.push_back(frame);
    }
    return true;
}

}  // namespace

bool ParseTracks(const pugi::xml_node& element, const std::string& name, int32_t nframes, bool defaultSpan,
                 std::vector<AttachPointLink>& links, std::vector<AttachPointFrame>& frames, std::string* error) {
    bool haveLinks = false, haveFrames = false;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string_view tag = child.name();
        if (tag == "links") {
            if (haveLinks) return Fail(error, name + ": two links elements");
            haveLinks = true;
            if (!ParseLinks(child, name, defaultSpan, links, error)) return false;
            // ParseLinks succeeds only with at least one span, so back() exists here. With 30
            // frames the last span must end at 29 or later.
            if (int64_t(links.back().fid) < int64_t(nframes) - 1)
                return Fail(error, name + ": the spans end before the last frame");
        } else if (tag == "frames") {
            if (haveFrames) return Fail(error, name + ": two frames elements");
            haveFrames = true;
            if (!ParseFrames(child, name, nframes, frames, error)) return false;
        }
    }
    if (!haveLinks) return Fail(error, name + ": no links");
    // A point without a frames element also fails here when nframes is above 0.
    if (int64_t(frames.size()) != nframes) return Fail(error, name + ": fewer frames than \"frames\"");
    return true;
}

}  // namespace vantor::avatar::attachtext
