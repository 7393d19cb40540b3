/*
 * Stores the frame trace and the device-wide state around it: counters, capabilities and the table
 * of interned names. A trace record holds offsets and counts into shared arrays of keywords,
 * values, floats and points, so a draw is added first and its data appended after it. Beside the
 * records, each target keeps a list of the record indices that make up what it shows.
 * BeginIfNewFrame must run before a frame's first record, as it empties all of this.
 */
#include "engine/render/RenderDevice.h"

#include <algorithm>
#include <map>

#include "engine/core/RuntimeState.h"
#include "engine/render/GL.h"
#include "engine/runtime/Time.h"

namespace vantor::engine {

bool FrameTrace::HasKeyword(const TraceRecord& r, std::string_view k) const {
    int id = Shader::KeywordId(k);
    for (int x : Keywords(r))
        if (x == id) return true;
    return false;
}

// Searches from the end, because AddValues appends the layers from weakest to strongest: a value
// set in both the globals and the material is found as the material's.
const ShaderValue* FrameTrace::Value(const TraceRecord& r, int id) const {
    for (uint32_t i = r.valueCount; i-- > 0;) {
        const ShaderValue& v = values_[r.valueOffset + i];
        if (v.id == id) return &v;
    }
    return nullptr;
}

// Null means the screen, whose id is 0. Returns null if nothing has been noted for the target in
// this frame.
const TargetContent* FrameTrace::Shows(const RenderTexture* t) const {
    int id = t ? t->GetInstanceID() : 0;
    for (auto& c : contents_)
        if (c.targetId == id) return &c;
    return nullptr;
}

std::vector<const TraceRecord*> FrameTrace::Draws() const {
    std::vector<const TraceRecord*> out;
    for (auto& r : records_)
        if (r.isDraw()) out.push_back(&r);
    return out;
}

void FrameTrace::BeginIfNewFrame() {
    if (frame_ == Time::frameCount()) return;
    Clear();
    frame_ = Time::frameCount();
}

// Returns the place where the caller writes the vertices. The pointer holds only until the next
// AddUiDraw, whose resize may move the array, or until Clear.
TraceUiVertex* FrameTrace::AddUiDraw(const TraceUiDraw& d, uint32_t vertexCount) {
    TraceUiDraw& r = uiDraws_.emplace_back(d);
    r.vertexOffset = uint32_t(uiVertices_.size());
    r.vertexCount = vertexCount;
    uiVertices_.resize(uiVertices_.size() + vertexCount);
    return uiVertices_.data() + r.vertexOffset;
}

void FrameTrace::Clear() {
    // Matches no real frame, so the next BeginIfNewFrame starts afresh.
    frame_ = -1;
    records_.clear();
    keywords_.clear();
    values_.clear();
    floats_.clear();
    points_.clear();
    uiDraws_.clear();
    uiVertices_.clear();
    // Entries are marked free with id -1 instead of being erased, so their record lists keep their
    // storage for Content to hand out again.
    for (auto& c : contents_) {
        c.targetId = -1;
        c.cleared = false;
        c.records.clear();
    }
    RenderDevice::counters().drawsThisFrame = 0;
}

void FrameTrace::AddPoints(TraceRecord& r, std::span<const Vector3> points) {
    r.pointOffset = uint32_t(points_.size());
    r.pointCount = uint32_t(points.size());
    points_.insert(points_.end(), points.begin(), points.end());
}

// The index stays valid until Clear, while a pointer to the record may not survive the next Add.
uint32_t FrameTrace::Add(const TraceRecord& r) {
    records_.push_back(r);
    return uint32_t(records_.size() - 1);
}

void FrameTrace::AddKeywords(TraceRecord& r, std::span<const int> a, std::span<const int> b) {
    r.keywordOffset = uint32_t(keywords_.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {  // both sorted: their union, sorted
        int x;
        // Takes the smaller head of the two lists, and on a tie advances both so that the keyword
        // is stored once: {2, 5} and {3, 5} give 2, 3, 5.
        if (j == b.size() || (i < a.size() && a[i] < b[j])) x = a[i++];
        else if (i == a.size() || b[j] < a[i]) x = b[j++];
        else x = a[i++], ++j;
        keywords_.push_back(x);
    }
    r.keywordCount = uint32_t(keywords_.size()) - r.keywordOffset;
}

// Appends the layers one after another without merging them, so an id may occur more than once and
// the order of the layers decides which counts. Null layers are skipped.
void FrameTrace::AddValues(TraceRecord& r, const ShaderValues* const* layers, int n) {
    r.valueOffset = uint32_t(values_.size());
    for (int l = 0; l < n; ++l) {
        if (!layers[l]) continue;
        for (const ShaderValue& v : layers[l]->values()) {
            ShaderValue& c = values_.emplace_back(v);
            if (v.kind == ShaderValue::Kind::FloatArray) {
                auto a = layers[l]->Array(v);
                // The copied offset refers to the layer's own storage, so it is replaced by the
                // array's place in the trace's floats.
                c.arrayOffset = uint32_t(floats_.size());
                floats_.insert(floats_.end(), a.begin(), a.end());
            }
        }
    }
    r.valueCount = uint32_t(values_.size()) - r.valueOffset;
}

// Finds the target's entry, or else takes a free one or adds one, emptied. Adding may move the
// entries, so references from earlier calls must not be used afterwards.
TargetContent& FrameTrace::Content(const TraceTarget& t) {
    TargetContent* free = nullptr;
    for (auto& c : contents_) {
        if (c.targetId == t.id) return c;
        if (!free && c.targetId == -1) free = &c;
    }
    if (!free) free = &contents_.emplace_back();
    free->targetId = t.id;
    free->cleared = false;
    free->records.clear();
    return *free;
}

namespace {

// Kept in one slot, so the counters, capabilities, trace and wireframe flag belong to the same
// state.
struct RenderDeviceState {
    RenderDevice::Counters counters;
    RenderDevice::Capabilities capabilities;
    FrameTrace trace;
    bool wireframe = false;
};

StateSlot<RenderDeviceState> renderDeviceState;

RenderDeviceState& DeviceS() { return renderDeviceState.Get("RenderDevice"); }

}  // namespace

VANTOR_STATE(kRenderDeviceState, "RenderDevice", renderDeviceState);

RenderDevice::Counters& RenderDevice::counters() { return DeviceS().counters; }
RenderDevice::Capabilities& RenderDevice::capabilities() { return DeviceS().capabilities; }
// For callers that must cope with there being no state: gives null then, instead of going through
// Get.
RenderDevice::Counters* RenderDevice::TryCounters() {
    RenderDeviceState* s = renderDeviceState.TryGet();
    return s ? &s->counters : nullptr;
}
bool& GL::wireframe() { return DeviceS().wireframe; }

// Only the two half-float formats depend on the capabilities; every other format is reported as
// supported.
bool RenderDevice::SupportsRenderTextureFormat(RenderTextureFormat f) {
    switch (f) {
        case RenderTextureFormat::RHalf: return capabilities().supportsR16F;
        case RenderTextureFormat::RGHalf: return capabilities().supportsRG16F;
        default: return true;
    }
}

FrameTrace& RenderDevice::trace() { return DeviceS().trace; }

namespace {
// Stays static: ids are interned for the process (callers keep them in statics), never reused.
struct DeviceNames {
    // The transparent comparison lets a string_view be looked up without building a string.
    std::map<std::string, int, std::less<>> ids;
    // Entry 0 is taken from the start, so interned ids begin at 1 and 0 can stand for no name.
    std::vector<std::string> names{""};
};
DeviceNames& DeviceNameTable() {
    static DeviceNames n;
    return n;
}
}  // namespace

int RenderDevice::Name(std::string_view n) {
    if (n.empty()) return 0;
    auto& t = DeviceNameTable();
    if (auto it = t.ids.find(n); it != t.ids.end()) return it->second;
    // The id is the name's index in the vector, so it must be read before the name is appended.
    int id = int(t.names.size());
    t.names.emplace_back(n);
    t.ids.emplace(std::string(n), id);
    return id;
}
const std::string& RenderDevice::NameOf(int id) {
    auto& t = DeviceNameTable();
    // Ids that were not handed out, negative ones included, give entry 0.
    return id > 0 && id < int(t.names.size()) ? t.names[id] : t.names[0];
}

void RenderDevice::EndFrame() { RenderTexture::ReleaseDeferred(); }

}  // namespace vantor::engine
