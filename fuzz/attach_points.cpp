// Weapon attach-point files from untrusted bytes: refused or read, and every file read holds
// points the frame step can play without reading past their spans or frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "avatar/animation/AttachPointAnimation.h"
#include "avatar/animation/AttachPointsBehaviour.h"
#include "avatar/pendant/PendantController.h"
#include "engine/core/RuntimeState.h"
#include "services/GameServices.h"

using vantor::avatar::AttachPoints;

// The client's state every input runs in, made before the first input and never dropped.
static vantor::engine::Runtime& fuzzRuntime = *new vantor::engine::Runtime(vantor::services::GameServices::Layers());

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static bool names = (vantor::avatar::PendantController::InitStatic(), true);
    (void)names;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    // The model-template reader: the same promises, slots by place in the file.
    if (auto twin = vantor::avatar::WeaponAttachPoint::AttachPoints::Parse(text, &error)) {
        for (const auto& pt : twin->apoints) {
            if (!pt) continue;
            if (int64_t(pt->frames.size()) != twin->nframes || pt->links.empty()) std::abort();
            if (pt->links.front().sid != 0 || int64_t(pt->links.back().fid) < twin->nframes - 1) std::abort();
        }
    } else if (error.empty()) {
        std::abort();
    }
    error.clear();
    auto file = AttachPoints::Parse(text, &error);
    if (!file) {
        if (error.empty()) std::abort();
        return 0;
    }
    unsigned slots = 0;
    for (const auto& pt : file->apoints) {
        if (!pt) continue;
        if (pt->id < 0 || pt->id > 5 || (slots & (1u << pt->id))) std::abort();
        slots |= 1u << pt->id;
        if (int64_t(pt->frames.size()) != file->nframes || pt->links.empty()) std::abort();
        if (pt->links.front().sid != 0 || int64_t(pt->links.back().fid) < file->nframes - 1) std::abort();
        for (const auto& f : pt->frames)
            if (!std::isfinite(f.pos.x + f.pos.y + f.pos.z + f.rot.x + f.rot.y + f.rot.z + f.rot.w)) std::abort();
        // Every frame's span, from every start.
        for (int64_t frame = 0; frame < file->nframes && frame < 64; ++frame)
            for (int from = 0; from < int(pt->links.size()) && from < 8; ++from) {
                int s = vantor::avatar::CalcLinkID(*pt, from, frame);
                if (s < 0 || s >= int(pt->links.size())) std::abort();
                if (frame < int64_t(pt->links[size_t(s)].sid) || frame > int64_t(pt->links[size_t(s)].fid))
                    std::abort();
            }
    }
    return 0;
}
