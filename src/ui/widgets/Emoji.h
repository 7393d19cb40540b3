#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/SpriteAsset.h"

namespace vantor::engine {
class Image;
}

namespace vantor::ui {

// A stack pool of T. It owns every element it made; Release of an element it already holds (or
// never made) is refused with "Internal error emoji", so it never hands one element out twice.
template <class T>
class ObjectPool {
public:
    int CountAll() const { return int(all_.size()); }
    int CountInactive() const { return int(stack_.size()); }
    int CountActive() const { return CountAll() - CountInactive(); }
    T* Get();
    void Release(T* element);

private:
    std::vector<std::unique_ptr<T>> all_;
    std::vector<T*> stack_;
    // Every element made, and whether it waits in the stack: entries are added only when an
    // element is made, so steady Get and Release allocate nothing.
    std::unordered_map<const T*, bool> idle_;
};

// A quad list for one atlas's mesh: vertices in groups of four, one UV per vertex. Cleared lists
// keep their storage, so a pooled mesh rebuilt at the same size allocates nothing.
struct MeshInfo {
    std::vector<engine::Vector3> _Vertices;
    std::vector<engine::Vector2> _UV;
    void Clear() {
        _Vertices.clear();
        _UV.clear();
    }
};

// One emoji placed in one rich text: its atlas and tag, its placeholder's first vertex index, the
// UVs of each frame and the placeholder's corners in world space.
struct SpriteTagInfo {
    VANTOR_SYSTEM_TYPE(SpriteTagInfo)
public:
    int Id = 0;
    std::string tag;
    int index = 0;
    std::vector<std::array<engine::Vector2, 4>> UVs;
    std::array<engine::Vector3, 4> Pos{};
};

// The process's emoji pools (one per element type).
struct EmojiPool {
    static ObjectPool<MeshInfo>& Meshes();
    static ObjectPool<SpriteTagInfo>& Tags();
};

// Draws every emoji of one atlas in one batch: the quads of the mesh it is given, with the
// atlas texture (the plain white one without an atlas). `spriteAsset` is the atlas's asset path.
class SpriteGraphic final : public engine::MaskableGraphic {
    VANTOR_OBJECT(SpriteGraphic, engine::MaskableGraphic)
public:
    std::string spriteAsset;
    engine::SpriteAsset* asset() const;  // loaded on first use; null when missing
    void set_asset(engine::SpriteAsset* a) { asset_ = engine::Ref<engine::SpriteAsset>(a); }
    engine::Texture* mainTexture() const override;
    MeshInfo* meshInfo() const { return meshInfo_; }
    void set_meshInfo(MeshInfo* m);  // marks the graphic for a rebuild; the pool keeps ownership

protected:
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    MeshInfo* meshInfo_ = nullptr;
    mutable engine::Ref<engine::SpriteAsset> asset_;
};

// The scene's emoji drawer (on a node named "EmojiManager"): collects the emoji quads of every
// rich text, builds one mesh per atlas for its SpriteGraphic, steps animated emoji at
// `_AnimationSpeed` frames a second, and animates UI images set through SetUIImage.
class EmojiManager final : public engine::Behaviour {
    VANTOR_OBJECT(EmojiManager, engine::Behaviour)
public:
    using Groups = std::map<std::string, engine::SpriteInforGroup>;

    float _AnimationSpeed = 5;
    std::vector<engine::Ref<SpriteGraphic>> spriteGraphics;

    ~EmojiManager() override;
    // With tags: (re)builds `text`'s emoji for atlas `id`, each restarting at its first frame.
    // Without: drops them. Either way the atlas is rebuilt at the next frame step.
    void updateMeshInfo(engine::Object* text, int id, const std::vector<SpriteTagInfo*>* tags);
    void SetUIImage(engine::GameObject* obj, const std::string& spriteTag, int spriteId);
    void ResetUIImage();
    const std::map<int, Groups>& indexSpriteInfo() const { return index_; }
    void set_indexSpriteInfo(std::map<int, Groups> index) { index_ = std::move(index); }
    void updateMesh(int tpId, bool first);
    // Fills the atlas index from the graphics (Start runs it). Before the asset loader is installed
    // nothing loads: the frame steps try again until it is.
    void RegisterAtlases();
    // One frame step of `deltaTime` seconds (Update runs it with the frame's).
    void FrameStep(float deltaTime);

    // How many rich texts hold emoji of an atlas (tests, statistics).
    int TextCount(int id) const;

protected:
    void Start() override;
    void Update() override;

private:
    using Entry = std::vector<MeshInfo*>;  // one mesh per frame
    struct TextEntries {
        engine::Ref<engine::Object> text;
        std::vector<Entry> entries;
        std::vector<int> counters;  // the frame each emoji shows next
    };
    SpriteGraphic* GraphicOf(int id) const;
    static void ReleaseEntries(std::vector<Entry>& entries);

    std::map<int, Groups> index_;
    std::map<int, std::vector<TextEntries>> meshes_;  // atlas id -> texts in the order they came
    std::vector<int> renderIndexs_;
    bool atlasesPending_ = false;
    std::vector<engine::Ref<SpriteGraphic>> pending_;  // graphics whose atlas waits for the loader
    float animationTime_ = 0;
    struct ImageEmoji {
        engine::Ref<engine::Image> image;
        engine::SpriteInforGroup group;
        int counter = 0;
    };
    std::vector<ImageEmoji> images_;
};

}  // namespace vantor::ui
