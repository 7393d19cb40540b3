/*
 * Draws animated emoji over texts and on single images. updateMeshInfo turns a text's tags into
 * pooled meshes, one per animation frame, filed by atlas id and text, and marks the id for
 * rebuilding. FrameStep then has updateMesh merge the current frames of an atlas into one mesh for
 * its SpriteGraphic, and repeats this at each animation tick with the next frames. Images set
 * through SetUIImage advance on the same tick by swapping sprites, and need their atlas registered
 * first. Meshes are borrowed from EmojiPool and must be given back once.
 */
#include "ui/widgets/Emoji.h"

#include <algorithm>

#include "assets/AssetManager.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Image.h"

namespace vantor::ui {

using engine::Console;
using engine::Vector2;
using engine::Vector3;

// ---- pools

template <class T>
T* ObjectPool<T>::Get() {
    // The pool owns its elements through all_ and hands out raw pointers; idle_ records for each
    // one whether it lies on the stack. A reused element still has its old content, so callers
    // clear it.
    if (stack_.empty()) {
        all_.push_back(std::make_unique<T>());
        idle_.emplace(all_.back().get(), false);
        return all_.back().get();
    }
    T* e = stack_.back();
    stack_.pop_back();
    idle_[e] = false;
    return e;
}

template <class T>
void ObjectPool<T>::Release(T* element) {
    // Null, an element from elsewhere and one already given back are refused with an error.
    // Without this, a double release would put an element on the stack twice and two callers would
    // later share it.
    auto it = element ? idle_.find(element) : idle_.end();
    if (it == idle_.end() || it->second) {
        Console::Error("Internal error emoji");
        return;
    }
    stack_.push_back(element);
    it->second = true;
}

// The member templates are defined in this source file, so the types used elsewhere must be
// instantiated here.
template class ObjectPool<MeshInfo>;
template class ObjectPool<SpriteTagInfo>;

namespace {

struct EmojiPoolsState {
    ObjectPool<MeshInfo> meshes;
    ObjectPool<SpriteTagInfo> tags;
};
engine::StateSlot<EmojiPoolsState> emojiPoolsState;

// Meshes go back only while the pools are there (a manager dropped with its runtime finds none).
void ReleaseMesh(MeshInfo* m) {
    if (!m) return;
    if (EmojiPoolsState* s = emojiPoolsState.TryGet()) s->meshes.Release(m);
}

}  // namespace

VANTOR_STATE(kEmojiPoolsState, "EmojiPool", emojiPoolsState);

ObjectPool<MeshInfo>& EmojiPool::Meshes() { return emojiPoolsState.Get("EmojiPool").meshes; }
ObjectPool<SpriteTagInfo>& EmojiPool::Tags() { return emojiPoolsState.Get("EmojiPool").tags; }

VANTOR_DEFINE_SYSTEM_TYPE(SpriteTagInfo, "SpriteTagInfo", void)
void SpriteTagInfo::Bind(engine::ClassBuilder<SpriteTagInfo>& b) {
    using engine::PropNone;
    b.Field("Id", &SpriteTagInfo::Id, PropNone)
        .Field("tag", &SpriteTagInfo::tag, PropNone)
        .Field("index", &SpriteTagInfo::index, PropNone);
}

// ---- SpriteGraphic

engine::SpriteAsset* SpriteGraphic::asset() const {
    // Loaded on first need and kept. After a failed load asset_ stays null, so the next call tries
    // again; this is what lets an atlas turn up late. An empty path loads nothing.
    if (!asset_.get() && !spriteAsset.empty())
        asset_ = engine::Ref<engine::SpriteAsset>(assets::AssetManager::Load<engine::SpriteAsset>(spriteAsset));
    return asset_.get();
}

engine::Texture* SpriteGraphic::mainTexture() const {
    engine::SpriteAsset* a = asset();
    return a && a->texSource() ? a->texSource() : whiteTexture();
}

void SpriteGraphic::set_meshInfo(MeshInfo* m) {
    // The previous mesh is not given back here: whoever replaces it must release it to the pool
    // first, as updateMesh does.
    meshInfo_ = m;
    SetAllDirty();
}

void SpriteGraphic::OnPopulateMesh(engine::VertexHelper& vh) {
    vh.Clear();
    if (!meshInfo_) return;
    engine::UIVertex quad[4];
    const engine::Color32 c = engine::Color32(color());
    const auto& v = meshInfo_->_Vertices;
    const auto& uv = meshInfo_->_UV;
    for (size_t k = 0; k < v.size(); ++k) {
        // Vertices are gathered in fours and a quad is added at each fourth, so ten vertices give
        // two quads and the last two are not drawn. A vertex without a UV gets the default one.
        quad[k % 4] = {v[k], c, k < uv.size() ? uv[k] : Vector2()};
        if (k % 4 == 3) vh.AddUIVertexQuad(quad);
    }
}

VANTOR_DEFINE_TYPE(SpriteGraphic, "SpriteGraphic")
void SpriteGraphic::Bind(engine::ClassBuilder<SpriteGraphic>& b) {
    b.Field("spriteAsset", &SpriteGraphic::spriteAsset).Property("asset", &SpriteGraphic::asset);
}

// ---- EmojiManager

EmojiManager::~EmojiManager() {
    // Gives back the text meshes and the merged ones. The graphics can outlive the manager, so
    // their pointers are cleared too; otherwise they would draw from meshes the pool may hand to
    // someone else.
    for (auto& [id, texts] : meshes_)
        for (TextEntries& t : texts) ReleaseEntries(t.entries);
    for (const auto& g : spriteGraphics)
        if (SpriteGraphic* graphic = g.get(); graphic && graphic->meshInfo()) {
            ReleaseMesh(graphic->meshInfo());
            graphic->set_meshInfo(nullptr);
        }
}

void EmojiManager::ReleaseEntries(std::vector<Entry>& entries) {
    for (Entry& e : entries)
        for (MeshInfo* m : e) ReleaseMesh(m);
    // Cleared so that no pointer to a released mesh is left behind.
    entries.clear();
}

// Finds the first listed graphic whose atlas has this id, or null. asset() may load the atlas on
// the way.
SpriteGraphic* EmojiManager::GraphicOf(int id) const {
    for (const auto& g : spriteGraphics)
        if (SpriteGraphic* graphic = g.get())
            if (engine::SpriteAsset* a = graphic->asset(); a && a->ID == id) return graphic;
    return nullptr;
}

void EmojiManager::Start() { RegisterAtlases(); }

void EmojiManager::RegisterAtlases() {
    // The first pass covers all graphics; later passes, run by FrameStep while some are pending,
    // cover just those left over, so registered atlases are not reported as duplicates of
    // themselves.
    std::vector<engine::Ref<SpriteGraphic>> todo = atlasesPending_ ? std::move(pending_) : spriteGraphics;
    // A moved-from vector has no guaranteed content, so it is emptied before new entries go in.
    pending_.clear();
    for (const auto& g : todo) {
        SpriteGraphic* graphic = g.get();
        if (!graphic) continue;
        engine::SpriteAsset* a = graphic->asset();
        if (!a) {
            if (!assets::AssetManager::loader()) pending_.push_back(g);  // loads wait for the loader
            else
                Console::Warning("EmojiManager: no emoji atlas at \"" + graphic->spriteAsset +
                                 "\"; its emoji are not drawn");
            continue;
        }
        // A repeated id is the content's fault: said and skipped, the later atlases still count.
        if (index_.count(a->ID)) {
            Console::Error("EmojiManager: atlas id " + std::to_string(a->ID) + " is used twice; " +
                           graphic->spriteAsset + " is skipped");
            continue;
        }
        // Maps each tag of the atlas to its sprite group, which is where SetUIImage looks it up.
        index_[a->ID] = a->mapSpriteGroup();
    }
    atlasesPending_ = !pending_.empty();
}

// Texts already destroyed still count until the next updateMesh of this id drops them.
int EmojiManager::TextCount(int id) const {
    auto it = meshes_.find(id);
    return it == meshes_.end() ? 0 : int(it->second.size());
}

// Replaces a text's emoji in atlas id, or with null tags removes the text. An empty list is not
// null: the text stays filed, with nothing to draw. The graphic itself changes at the next
// FrameStep.
void EmojiManager::updateMeshInfo(engine::Object* text, int id, const std::vector<SpriteTagInfo*>* tags) {
    auto find = [&](std::vector<TextEntries>& texts) {
        return std::find_if(texts.begin(), texts.end(), [&](const TextEntries& t) { return t.text.get() == text; });
    };
    if (tags) {
        if (SpriteGraphic* graphic = GraphicOf(id)) {
            std::vector<TextEntries>& texts = meshes_[id];
            auto it = find(texts);
            if (it == texts.end()) {
                texts.push_back({engine::Ref<engine::Object>(text), {}, {}});
                it = texts.end() - 1;
            }
            // The old frames go back before new ones are taken, so the pool can reuse them at
            // once.
            ReleaseEntries(it->entries);
            engine::Transform* tr = graphic->transform();
            for (const SpriteTagInfo* tag : *tags) {
                if (!tag) continue;
                std::array<Vector3, 4> local;
                // The tag's corners are moved into the graphic's local space, because that graphic
                // draws them and not the text.
                for (int k = 0; k < 4; ++k) local[k] = tr ? tr->InverseTransformPoint(tag->Pos[k]) : tag->Pos[k];
                // One mesh per UV set, all with the same corners: a tag with three UV sets becomes
                // three frames that differ in UVs alone.
                Entry frames;
                for (const auto& uvs : tag->UVs) {
                    MeshInfo* m = EmojiPool::Meshes().Get();
                    m->Clear();
                    m->_Vertices.assign(local.begin(), local.end());
                    m->_UV.assign(uvs.begin(), uvs.end());
                    frames.push_back(m);
                }
                it->entries.push_back(std::move(frames));
            }
            // One counter per entry, since updateMesh indexes both lists together; each emoji
            // starts again at its first frame.
            it->counters.assign(it->entries.size(), 0);
        }
    } else if (auto m = meshes_.find(id); m != meshes_.end()) {
        if (auto it = find(m->second); it != m->second.end()) {
            ReleaseEntries(it->entries);
            m->second.erase(it);
        }
    }
    // Each id is listed once, so several texts changed in the same frame cost one rebuild of their
    // atlas.
    if (std::find(renderIndexs_.begin(), renderIndexs_.end(), id) == renderIndexs_.end()) renderIndexs_.push_back(id);
}

// Merges the current frame of each emoji of one atlas into a single mesh and moves the counters
// on. With first set the result is shown in any case; otherwise it is kept only if some emoji has
// more than one frame.
void EmojiManager::updateMesh(int tpId, bool first) {
    SpriteGraphic* graphic = GraphicOf(tpId);
    if (!graphic) return;
    auto m = meshes_.find(tpId);
    // Texts whose object is gone are dropped with their meshes.
    if (m != meshes_.end())
        std::erase_if(m->second, [](TextEntries& t) {
            if (t.text.get()) return false;
            ReleaseEntries(t.entries);
            return true;
        });
    // With no text left the graphic's mesh is released and it draws nothing.
    if (m == meshes_.end() || m->second.empty()) {
        ReleaseMesh(graphic->meshInfo());
        graphic->set_meshInfo(nullptr);
        return;
    }
    MeshInfo* mesh = EmojiPool::Meshes().Get();
    mesh->Clear();
    bool animated = false;
    for (TextEntries& t : m->second) {
        for (size_t i = 0; i < t.entries.size(); ++i) {
            const Entry& e = t.entries[i];
            if (e.empty()) continue;
            animated = animated || e.size() > 1;
            int& c = t.counters[i];
            if (c >= int(e.size())) c = 0;
            // Corners come from frame 0, since all frames share them; the UVs come from the
            // counter's frame. With three frames, successive calls use 0, 1, 2 and then 0 again.
            mesh->_Vertices.insert(mesh->_Vertices.end(), e[0]->_Vertices.begin(), e[0]->_Vertices.end());
            mesh->_UV.insert(mesh->_UV.end(), e[size_t(c)]->_UV.begin(), e[size_t(c)]->_UV.end());
            if (++c >= int(e.size())) c = 0;
        }
    }
    if (!first && !animated) {
        ReleaseMesh(mesh);  // nothing moved: the graphic keeps what it shows
        return;
    }
    // The new mesh was taken before the old one is released, so the two cannot be the same object.
    ReleaseMesh(graphic->meshInfo());
    graphic->set_meshInfo(mesh);
}

void EmojiManager::Update() { FrameStep(engine::Time::deltaTime()); }

void EmojiManager::FrameStep(float deltaTime) {
    if (atlasesPending_) RegisterAtlases();
    if (!renderIndexs_.empty()) {
        std::vector<int> ids;
        // Swapped out first, so an id marked during the rebuild waits for the next frame and does
        // not disturb this loop.
        ids.swap(renderIndexs_);
        for (int id : ids) updateMesh(id, true);
        ids.clear();
        if (renderIndexs_.empty()) renderIndexs_.swap(ids);  // keep the storage
    }
    // A tick comes once the sum passes 1. At speed 4 with frames of 0.0625 s each adds 0.25: the
    // fourth reaches exactly 1 and waits, the fifth ticks at 1.25. The sum then restarts at 0 and
    // the excess is dropped, so a long frame gives one tick at most.
    animationTime_ += deltaTime * _AnimationSpeed;
    if (animationTime_ <= 1) return;
    for (ImageEmoji& ie : images_) {
        engine::Image* image = ie.image.get();
        const auto& frames = ie.group.listSpriteInfor;
        if (!image || frames.size() < 2) continue;
        // Wraps the counter, and also covers SetUIImage having swapped in a shorter group: a
        // counter of 5 with three frames goes back to 0.
        if (ie.counter >= int(frames.size())) ie.counter = 0;
        image->set_sprite(frames[size_t(ie.counter)].sprite.get());
        ++ie.counter;
    }
    // updateMesh looks ids up with find and adds none, so the map can be walked while it runs.
    for (auto& [id, texts] : meshes_) updateMesh(id, false);
    animationTime_ = 0;
}

// Shows the tagged emoji on the object's Image and enters it for animation. An unregistered atlas
// id or an unknown tag leaves the image as it was, without a message.
void EmojiManager::SetUIImage(engine::GameObject* obj, const std::string& spriteTag, int spriteId) {
    engine::Image* image = obj ? obj->GetComponent<engine::Image>() : nullptr;
    if (!image) {
        Console::Log("return SetUIImage 1");
        return;
    }
    auto atlas = index_.find(spriteId);
    if (atlas == index_.end()) return;
    auto group = atlas->second.find(spriteTag);
    if (group == atlas->second.end()) return;
    // One entry per image; a second one would set the same image twice in each tick.
    auto it = std::find_if(images_.begin(), images_.end(), [&](const ImageEmoji& e) { return e.image.get() == image; });
    if (it != images_.end()) it->group = group->second;  // the counter stays
    else images_.push_back({engine::Ref<engine::Image>(image), group->second, 0});
    // Shown at once instead of at the next tick. For a group of one sprite this is the only place
    // that sets it, since FrameStep skips groups with fewer than two frames.
    if (!group->second.listSpriteInfor.empty()) image->set_sprite(group->second.listSpriteInfor[0].sprite.get());
}

// Ends the animation alone; the images keep the sprite they last showed.
void EmojiManager::ResetUIImage() { images_.clear(); }

VANTOR_DEFINE_TYPE(EmojiManager, "EmojiManager")
void EmojiManager::Bind(engine::ClassBuilder<EmojiManager>& b) {
    b.Field("_AnimationSpeed", &EmojiManager::_AnimationSpeed)
        .Field("spriteGraphics", &EmojiManager::spriteGraphics)
        .Method("SetUIImage", [](EmojiManager& m, engine::GameObject* obj, const std::string& tag,
                                 int id) { m.SetUIImage(obj, tag, id); })
        .Method("ResetUIImage", &EmojiManager::ResetUIImage)
        // The tags as a list of SpriteTagInfo, or nil to drop the text's emoji.
        .Method("updateMeshInfo", [](EmojiManager& m, engine::Object* text, int id, const engine::Variant& tags) {
            if (tags.IsNil()) return m.updateMeshInfo(text, id, nullptr);
            // The list owns the tags during the call while raw only borrows them. That is enough,
            // because updateMeshInfo copies the corners and UVs and keeps no tag pointer.
            auto list = engine::VariantTraits<std::vector<std::shared_ptr<SpriteTagInfo>>>::From(tags);
            std::vector<SpriteTagInfo*> raw;
            for (auto& t : list) raw.push_back(t.get());
            m.updateMeshInfo(text, id, &raw);
        });
}

}  // namespace vantor::ui
