#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "avatar/animation/AnimationHandOns.h"
#include "avatar/animation/AttachPointText.h"
#include "avatar/pendant/BodyPoint.h"
#include "engine/core/Ref.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "world/BaseComponent.h"
#include "world/BaseObject.h"

namespace vantor::engine {
class Transform;
}

namespace vantor::avatar {

class PendantController;
class SimpleAnimation;

struct AttachPoint {
    std::string name;
    int32_t id = 0;  // weapon-root slot 0 to 5
    std::vector<AttachPointLink> links;
    std::vector<AttachPointFrame> frames;
};

// One attach-point file: a track per weapon root, in file order, the empty slots at the end.
struct AttachPoints {
    static constexpr int kMaxPoints = 6;
    int32_t nframes = 0;
    std::array<std::shared_ptr<const AttachPoint>, kMaxPoints> apoints;

    // The text of a file, or null with why in `error`. Files come from bundles: anything the
    // frame step could read past (counts, spans, slots, numbers) is refused here.
    static std::shared_ptr<const AttachPoints> Parse(std::string_view text, std::string* error);
};

// Index of the span holding `frame`, searched from `index`; always a valid index of `links`
// (which must not be empty).
template <class Link>
int CalcSpan(const std::vector<Link>& links, int index, int64_t frame) {
    const int n = int(links.size());
    index = index < 0 ? 0 : index >= n ? n - 1 : index;
    // Spans are contiguous and ordered, so the walk ends within n steps.
    for (int guard = 0; guard <= n; ++guard) {
        const Link& l = links[size_t(index)];
        if (frame < int64_t(l.sid)) {
            if (index == 0) return 0;
            --index;
        } else if (int64_t(l.fid) >= frame) {
            return index;
        } else {
            if (index == n - 1) return index;
            ++index;
        }
    }
    return index;
}
int CalcLinkID(const AttachPoint& point, int index, int64_t frame);

// A world object's weapon attach-point player: the file beside each clip played on the
// object's six weapon-root nodes in step with the clip, at 30 frames a second. Main thread only.
class AttachPointAnimation final : public IAttachPointPlayer {
public:
    explicit AttachPointAnimation(GameWorld::BaseObject* owner);

    // The file of a clip (parsed once per clip path for the runtime), or null.
    static std::shared_ptr<const AttachPoints> LoadFile(const std::string& clipPath);
    static bool IsFailed(const std::string& clipPath);
    static int ParseCount();

    void Load(const std::string& clipPath) override { LoadFile(clipPath); }
    void Play(const std::string& clipPath) override { PlayFile(clipPath); }
    bool PlayFile(const std::string& clipPath);
    void Update() override;
    void Pause(bool paused) override { pause = paused; }
    void InitAttachPoints() override;

    bool Paused() const { return pause; }
    const AttachPoints* Current() const { return attachPoint.get(); }
    engine::Transform* Node(int slot) const;

private:
    struct APoint {
        std::shared_ptr<const AttachPoint> apoint;
        engine::Ref<engine::Transform> node;
        BodyPoint bp = BodyPoint::WeaponRoot01;
        BodyPoint linkbp = BodyPoint(-1);
        int aid = 0;
    };
    void AllocAttachPoints();
    PendantController* Pendants() const;
    engine::Transform* BoneNode(BodyPoint bp) const;

    std::array<APoint, AttachPoints::kMaxPoints> apoints;
    int32_t maxFrame = 0;
    std::shared_ptr<const AttachPoints> attachPoint;
    engine::Ref<GameWorld::BaseObject> baseObject;
    engine::Ref<GameWorld::BaseComponent> pendantComponent;
    engine::Ref<GameWorld::BaseComponent> animComponent;
    bool allocated = false;
    bool pause = false;
};

}  // namespace vantor::avatar
