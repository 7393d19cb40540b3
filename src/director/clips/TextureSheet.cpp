/*
 * Turns clip time into a frame number, and that number into a scale and offset of the main
 * texture. OnStay asks FrameAt for the frame, drops it if it lies outside the grid, and otherwise
 * passes the new vector to the material base to apply. curFrame carries the last frame shown to
 * the modes that hold a pick, while elapseTime and elapseCount pace Random and return to zero on
 * caching and restoring.
 */
#include "director/clips/TextureSheet.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Random.h"

#include "director/DirectorAttributes.h"
#include "director/DirectorPlayer.h"
#include "director/DirectorTrack.h"

namespace vantor::director {

namespace {

int SheetInt(const std::shared_ptr<CoreFoundation::NInt>& v, int fallback) { return v ? v->Value() : fallback; }

// A pick from [s, e); the empty range [s, s) gives s.
int SheetPick(int s, int e) { return e <= s ? s : engine::Random::Range(s, e); }

// ⌊(t mod (n·ft)) / ft⌋, for n ≥ 1 and ft > 0.
int64_t SheetStep(float t, int64_t n, double ft) {
    const double span = double(n) * ft;
    double m = std::fmod(double(t), span);
    // fmod keeps the sign of t, so a negative time is moved up by one span: with a span of 0.4,
    // -0.1 becomes 0.3.
    if (m < 0) m += span;
    // The small bias absorbs rounding just below a frame boundary. With n = 4 and ft = 0.1, t =
    // 0.55 leaves m = 0.15 and gives step 1.
    const int64_t k = int64_t(std::floor(m / ft + 1e-9));
    return std::clamp<int64_t>(k, 0, n - 1);
}

}  // namespace

int TextureSheet::FrameAt(float selfTime) {
    const int s = SheetInt(startFrame, 0), e = SheetInt(endFrame, 0);
    const float rate = fps ? fps->Value() : 0.0f;
    const bool timed = playMode == PlayMode::Default || playMode == PlayMode::Inverse ||
                       playMode == PlayMode::PingPong || playMode == PlayMode::Random;
    // The timed modes divide by the rate below. Writing the test as !(rate > 0) also rejects NaN.
    if (timed && (!(rate > 0) || !std::isfinite(rate) || e < s || !std::isfinite(selfTime))) return -1;
    const double ft = 1.0 / double(rate);
    switch (playMode) {
        case PlayMode::Default: {
            const int64_t n = int64_t(e) - s + 1;
            return int(s + SheetStep(selfTime, n, ft) % n);
        }
        case PlayMode::Inverse: {
            const int64_t n = int64_t(e) - s + 1;
            return int(e - SheetStep(selfTime, n, ft) % n);
        }
        case PlayMode::PingPong: {
            // The cycle shows each end frame once: for s = 2 and e = 5, p is 6 and the frames run
            // 2, 3, 4, 5, 4, 3, with 6 folded to 4 and 7 to 3.
            const int64_t p = 2 * (int64_t(e) - s);
            // A single frame would give SheetStep an empty span.
            if (p == 0) return s;
            int64_t frame = s + SheetStep(selfTime, p, ft) % p;
            if (frame > e) frame = 2 * int64_t(e) - frame;
            return int(frame);
        }
        case PlayMode::Random: {
            // Counts playhead movement in either direction, so picks also change while playing
            // backwards.
            if (player) elapseTime += std::fabs(player->PlaybackTime() - player->LastPlaybackTime());
            // At most one pick per call; after a long jump the count catches up over later calls.
            if (std::floor(double(elapseTime) / ft) > double(elapseCount)) {
                ++elapseCount;
                return SheetPick(s, e);
            }
            return curFrame;
        }
        case PlayMode::OnceRandom: return curFrame;
        case PlayMode::Select: return SheetInt(selectFrame, 0);
        case PlayMode::Curve: {
            if (e < s) return -1;
            const float c = std::clamp(curve ? curve->Evaluate(selfTime) : 0.0f, 0.0f, 1.0f);
            return int(std::floor((double(e) - s + 1) * double(c)));
        }
        default: return -1;
    }
}

void TextureSheet::OnPlay() {
    MaterialBase::OnPlay();
    if (playMode != PlayMode::OnceRandom) return;
    const int s = SheetInt(startFrame, 0), e = SheetInt(endFrame, 0);
    // Picked once per play; FrameAt then returns it unchanged.
    if (e >= s) curFrame = SheetPick(s, e);
}

void TextureSheet::OnCaching() {
    MaterialBase::OnCaching();
    elapseTime = 0;
    elapseCount = 0;
}

void TextureSheet::OnRestoring() {
    MaterialBase::OnRestoring();
    elapseTime = 0;
    elapseCount = 0;
}

void TextureSheet::OnStay(float selfTime) {
    MaterialBase::OnStay(selfTime);
    if (!GetRenderer()) return;
    const int frame = FrameAt(selfTime);
    const int64_t rows = SheetInt(tilesX, 1), cols = SheetInt(tilesY, 1);
    // Also catches the -1 from FrameAt, before curFrame is touched.
    if (rows < 1 || cols < 1 || frame < 0 || frame >= rows * cols) return;
    curFrame = frame;
    const float c = float(cols), r = float(rows);
    // The row is flipped because offsets count from the bottom. With 2 rows and 4 columns, frame 5
    // is column 1 of row 1: scale (0.25, 0.5), offset (0.25, 0).
    ModifyVector("_MainTex_ST",
                 engine::Vector4(1.0f / c, 1.0f / r, float(frame % cols) / c, float(rows - 1 - frame / cols) / r));
    ApplyModify();
}

VANTOR_DEFINE_TYPE(TextureSheet, "TextureSheet")
void TextureSheet::Bind(engine::ClassBuilder<TextureSheet>& b) {
    using T = TextureSheet;
    b.AddAttribute(std::make_shared<DirectorGraphAttribute>(
        "Renderer/Texture Sheet", std::vector<const engine::TypeInfo*>{&DirectorActorTrack::StaticType()}));
    b.Field("tilesX", &T::tilesX)
        .Field("tilesY", &T::tilesY)
        .Field("fps", &T::fps)
        .Field("playMode", &T::playMode)
        .Field("startFrame", &T::startFrame)
        .Field("endFrame", &T::endFrame)
        .Field("selectFrame", &T::selectFrame)
        .Field("curve", &T::curve);
}

}  // namespace vantor::director
