/*
 * Lets many objects with their own renderers be drawn as instances from shared tables. On
 * enabling, a component reads its mesh and material, registers with the core and switches its own
 * renderer off. The core places it in a table and in a material group, and FullMaterialParams then
 * writes its matrix, material values and animation frame into one slot of the shared arrays. A
 * change of macro or animation texture goes through UpdateRenderQueue, since the group must match
 * both. Animation textures are read from .bytes assets and shared by all components through one
 * state slot.
 */
#include "render/RenderInstancing.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "assets/AssetManager.h"
#include "engine/animation/Animation.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "framework/log/Log.h"
#include "render/MacroNames.h"
#include "render/RenderInstancingCore.h"

namespace vantor::render {

using CoreFoundation::Log;
using engine::Vector4;

namespace {

// The bone-animation textures, made once per clip set and shared by every instance.
struct RenderInstancingState {
    // Keyed by the hash of the clip path passed to LoadAnimTexture. The map owns the textures;
    // components keep raw pointers into it.
    std::unordered_map<int32_t, std::unique_ptr<AnimTexture>> animTextures;
    std::unordered_set<int32_t> animsLookup;  // keys tried, made or not
};

engine::StateSlot<RenderInstancingState> renderInstancingState;

RenderInstancingState& InstancingS() { return renderInstancingState.Get("RenderInstancing"); }
int32_t HashOf(std::string_view s) { return assets::AssetManager::AssetId(s); }

// Removes the first match, keeps the order of the rest and leaves the item itself alive. An item
// that is not in the list is no error.
template <class T>
void Erase(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

// Joins the bytes low byte first, so the result depends neither on the machine's byte order nor on
// alignment, which matters because the texel data starts at offset 5. Bytes 00 00 80 3F give
// 0x3F800000, the bits of 1.0f.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// The bytes are joined unsigned and made signed at the end: FF FF becomes -1, which the loader's
// "less than 1" test then rejects.
int16_t ReadI16(const uint8_t* p) { return int16_t(uint16_t(p[0]) | uint16_t(p[1]) << 8); }
}  // namespace

VANTOR_STATE(kRenderInstancingState, "RenderInstancing", renderInstancingState);

const std::unordered_map<int32_t, std::unique_ptr<AnimTexture>>& RenderInstancing::animTextures() {
    return InstancingS().animTextures;
}
const std::unordered_set<int32_t>& RenderInstancing::animsLookup() { return InstancingS().animsLookup; }

void MaterialLocalParams::Alloc(int n) {
    // The id is written to the parameter itself, and AllocMaterialParams relies on that when it
    // uses nameid as the key right after this call.
    if (param) param->nameid = engine::Shader::PropertyToID(param->name);
    count = n;
    // All three arrays are emptied first, so after a change of type only the array that belongs to
    // the type has entries. Colours share the vector array.
    fdata.clear();
    vdata.clear();
    mdata.clear();
    if (!param) return;
    switch (param->type) {
        case MaterialParamType::Color:
        case MaterialParamType::Float4: vdata.assign(size_t(n), Vector4()); break;
        case MaterialParamType::Float: fdata.assign(size_t(n), 0.0f); break;
        case MaterialParamType::Matrix: mdata.assign(size_t(n), engine::Matrix4x4()); break;
    }
}

void InstanceMaterialProperties::Apply(engine::MaterialPropertyBlock& block) const {
    // Sends whole arrays at their allocated length, not just the slots filled this time.
    for (const auto& [id, lp] : localParams) {
        if (!lp.param) continue;
        switch (lp.param->type) {
            case MaterialParamType::Color:
            case MaterialParamType::Float4: block.SetVectorArray(id, lp.vdata); break;
            case MaterialParamType::Float: block.SetFloatArray(id, lp.fdata); break;
            case MaterialParamType::Matrix: block.SetMatrixArray(id, lp.mdata); break;
        }
    }
}

MaterialGroups& RenderInstancings::AnimGroups(AnimTexture* texture) {
    // A linear search by pointer. A null texture is compared like any other and so gets an entry
    // of its own.
    for (auto& [t, groups] : animInstances)
        if (t == texture) return groups;
    return animInstances.emplace_back(texture, MaterialGroups()).second;
}

// Gives batch n its own block, creating the missing ones up to n. Blocks are held by pointer, so
// one returned for an earlier batch stays valid when the list grows; asking for the same n again
// empties it.
engine::MaterialPropertyBlock& RenderInstancings::BatchBlock(size_t n) {
    while (batchBlocks_.size() <= n) batchBlocks_.push_back(std::make_unique<engine::MaterialPropertyBlock>());
    engine::MaterialPropertyBlock& b = *batchBlocks_[n];
    b.Clear();  // keeps its storage
    return b;
}

RenderInstancing::RenderInstancing() = default;

RenderInstancing::~RenderInstancing() {
    // The core's lists hold raw pointers to this component, so it must leave them before its
    // memory goes.
    if (core_) core_->RemoveRenderInstancing(this);
}

engine::Renderer* RenderInstancing::renderer() const {
    // The skinned renderer takes precedence wherever both could be set; InitVars and
    // UpdateLocalBounds follow the same order. The result may be null.
    if (engine::SkinnedMeshRenderer* s = skinRenderer.get()) return s;
    return meshRenderer.get();
}

engine::Matrix4x4 RenderInstancing::WorldMatrix() const {
    return transform() ? transform()->localToWorldMatrix() : engine::Matrix4x4::identity();
}

void RenderInstancing::SwitchRenderer(bool on) {
    if (engine::Renderer* r = renderer()) r->set_enabled(on);
}

void RenderInstancing::OnEnable() { Initilize(false); }
// Gives drawing back to the object's own renderer. The registration with the core is not touched
// here; OnDestroy and the destructor end it.
void RenderInstancing::OnDisable() { SwitchRenderer(true); }
void RenderInstancing::OnDestroy() {
    // Falls back to the current core when none was recorded on this component.
    RenderInstancingCore* core = core_ ? core_ : RenderInstancingCore::Instance();
    if (core) {
        core->RemoveRenderInstancing(this);
        SwitchRenderer(true);
    }
}

void RenderInstancing::Initilize(bool) {
    // Mesh and material are read before registering, so they are in place when the core receives
    // the component. Without a core the method stops early and the object's own renderer stays as
    // it was.
    InitVars();
    RenderInstancingCore* core = RenderInstancingCore::Instance();
    if (!core) return;
    core->AddRenderInstancing(this);
    if (renderer() && enabled()) SwitchRenderer(false);
}

void RenderInstancing::InitVars() {
    engine::Renderer* r = renderer();
    if (!r) return;
    // Takes the shared material: asking for material() would give this object a copy of its own
    // and break the sharing that grouping builds on.
    material_ = engine::Ref<engine::Material>(r->sharedMaterial());
    if (engine::SkinnedMeshRenderer* s = skinRenderer.get()) mesh_ = engine::Ref<engine::Mesh>(s->sharedMesh());
    else mesh_ = engine::Ref<engine::Mesh>(meshRenderer->mesh());
}

void RenderInstancing::SetRenderInstancings(RenderInstancings* table) {
    // The early return keeps a component from entering the same list twice. Otherwise it leaves
    // its group first, then the old table, and is queued only once it is listed in the new one. A
    // null table just detaches it.
    if (table == renderInstancings_) return;
    if (RenderInstancings* old = renderInstancings_) {
        SetContainer(nullptr);
        Erase(old->instances, this);
    }
    renderInstancings_ = table;
    if (table) {
        table->instances.push_back(this);
        if (RenderInstancingCore* core = RenderInstancingCore::Instance()) core->AddRenderQueue(*table, this);
    }
}

void RenderInstancing::SetContainer(MaterialRenderInstancings* group) {
    if (group == container_) return;
    // Leaves the old group's list before joining the new one, so the component is in one group at
    // most and container_ agrees with the lists.
    if (container_) Erase(container_->renderInstancings, this);
    container_ = group;
    if (group) group->renderInstancings.push_back(this);
}

void RenderInstancing::AllocMaterialParams(InstanceMaterialProperties& props) {
    for (const auto& p : matParams) {
        if (!p) continue;
        MaterialLocalParams lp;
        lp.param = p;
        // Sized for a full table up front, so filling a slot later needs no growth. Two parameters
        // with the same name share an id, and the later one replaces the earlier.
        lp.Alloc(RenderInstancings::kMaxInstances);
        props.localParams[p->nameid] = std::move(lp);
    }
}

void RenderInstancing::SetRendererObject(engine::GameObject* node) {
    // Both references are cleared first, so a null node, or one without a renderer, does not leave
    // the previous node's renderer behind.
    skinRenderer = {};
    meshRenderer = {};
    if (!node) return;
    skinRenderer = engine::Ref<engine::SkinnedMeshRenderer>(node->GetComponent<engine::SkinnedMeshRenderer>());
    if (!skinRenderer) meshRenderer = engine::Ref<engine::MeshRenderer>(node->GetComponent<engine::MeshRenderer>());
}

void RenderInstancing::UpdateLocalBounds() {
    engine::Bounds b;
    if (engine::SkinnedMeshRenderer* s = skinRenderer.get()) {
        // Skinned objects use the renderer's own local bounds; the others use the mesh's. With no
        // renderer or no mesh, the bounds already stored are kept.
        b = s->localBoundsValue;
    } else if (engine::MeshRenderer* m = meshRenderer.get()) {
        engine::Mesh* mesh = m->mesh();
        if (!mesh) return;
        b = mesh->bounds();
    } else {
        return;
    }
    // Half as large again around the same centre: an extent of 2 becomes 3, so a size of 4 becomes
    // 6.
    b.extents = b.extents * 1.5f;
    bounds = b;
}

void RenderInstancing::FullMaterialParams(RenderInstancings& table, MaterialRenderInstancings& group) {
    engine::Renderer* r = renderer();
    if (r && r->enabled()) r->set_enabled(false);  // never drawn twice
    // The slot is the table's current count, which this method does not advance. The caller must
    // do that after each member and make sure there is room for the matrix.
    int s = table.instanceCount;
    table.worldMatrixs[size_t(s)] = WorldMatrix();
    // The member's own copy is made only when the group has per-object values to read from it.
    auto& locals = group.materialProperties.localParams;
    const engine::Material* own = r && !locals.empty() ? r->material() : nullptr;
    for (auto& [id, lp] : locals) {
        // Slots beyond the allocated length are skipped, so the arrays are not written past their
        // end.
        if (!lp.param || s >= lp.count || !own) continue;
        switch (lp.param->type) {
            case MaterialParamType::Color: {
                engine::Color c = own->GetColor(id);
                lp.vdata[size_t(s)] = Vector4(c.r, c.g, c.b, c.a);
                break;
            }
            case MaterialParamType::Float4: lp.vdata[size_t(s)] = own->GetVector(id); break;
            case MaterialParamType::Float: lp.fdata[size_t(s)] = own->GetFloat(id); break;
            case MaterialParamType::Matrix: lp.mdata[size_t(s)] = own->GetMatrix(id); break;
        }
    }
    // Objects without an animation texture, or tables without frame parameters, end here. With a
    // texture but no live state, the last computed frames are written again.
    if (!animTexture_ || !table.frameParams) return;
    if (engine::AnimationState* st = animState_.get()) {
        double t;
        // A looping clip wraps: at time 2.55 with length 2, t is 0.55. A clip that does not loop
        // holds its end time.
        if (st->loops())
            t = st->length > 0 ? std::fmod(double(st->time), double(st->length)) : 0.0;  // no remainder of 0
        else t = std::min(double(st->time), double(st->length));
        // Frames run at 30 per second. With t = 0.55, f is 16.5, so the frames are 16 and 17 and
        // the ratio is 0.5; the slot receives (16, 17, 0.5, 0.5).
        double f = 30.0 * t;
        if (!std::isfinite(f)) f = 0;
        int maxframe = std::max<int>(0, animTexture_->maxframe);
        // The inner clamp comes before the cast because converting a double outside int's range is
        // undefined. The outer one keeps the frame in the texture: with maxframe 16, an f of 20
        // gives frame 16 twice.
        preFrame_ = std::clamp(int(std::clamp(std::floor(f), -1.0, 1e6)), 0, maxframe);
        curFrame_ = std::clamp(int(std::clamp(std::ceil(f), -1.0, 1e6)), 0, maxframe);
        // Past the last frame the blend would leave 0..1 and the shader would extrapolate.
        frameRatio_ = std::clamp(float(f - preFrame_), 0.0f, 1.0f);
    }
    (*table.frameParams)[size_t(s)] = Vector4(float(preFrame_), float(curFrame_), frameRatio_, 1 - frameRatio_);
}

void RenderInstancing::SetMaterialMacro(const std::string& key, bool on) {
    if (!material_) return;
    // A key outside these three gives 0 and leaves macroCode_ as it is, though the keyword is
    // still switched on the object's own material below.
    int bit = key == MacroNames::DISSOLVE_ON        ? MacroCodes::DISSOLVE_ON
              : key == MacroNames::HIDE_ON          ? MacroCodes::HIDE_ON
              : key == MacroNames::HIGHLIGHTEDGE_ON ? MacroCodes::HIGHLIGHTEDGE_ON
                                                    : 0;
    if (on) macroCode_ |= bit;
    else macroCode_ &= ~bit;
    if (engine::Renderer* r = renderer())
        if (engine::Material* own = r->material()) {
            if (on) own->EnableKeyword(key);
            else own->DisableKeyword(key);
        }
    // Comes last because it compares the new macroCode_ with the group's and requeues the
    // component if they differ.
    UpdateRenderQueue();
}

namespace {
// The setters below write to the object's own material, the same one FullMaterialParams reads. A
// number, vector or colour therefore reaches the instanced draw if its id is among the group's
// localParams.
engine::Material* OwnMaterial(engine::Renderer* r) { return r ? r->material() : nullptr; }
}  // namespace

void RenderInstancing::SetMaterialTexture(int nameid, engine::Texture* val) {
    if (engine::Material* m = OwnMaterial(renderer())) m->SetTexture(nameid, val);
}
void RenderInstancing::SetMaterialVec4(int nameid, Vector4 val) {
    if (engine::Material* m = OwnMaterial(renderer())) m->SetVector(nameid, val);
}
void RenderInstancing::SetMaterialFloat(int nameid, float val) {
    if (engine::Material* m = OwnMaterial(renderer())) m->SetFloat(nameid, val);
}
void RenderInstancing::SetMaterialColor(int nameid, engine::Color val) {
    if (engine::Material* m = OwnMaterial(renderer())) m->SetColor(nameid, val);
}

void RenderInstancing::UpdateRenderQueue() {
    int texId = animTexture_ ? animTexture_->nameid : 0;
    // Nothing to do while the group still matches in both macro bits and animation texture; 0
    // stands for no texture.
    if (container_ && container_->macroCode() == macroCode_ && container_->animNameCode() == texId) return;
    // Outside a table there is no queue to change; SetRenderInstancings queues the component when
    // it joins one.
    if (!renderInstancings_) return;
    if (RenderInstancingCore* core = RenderInstancingCore::Instance()) core->AddRenderQueue(*renderInstancings_, this);
}

void RenderInstancing::PlayAnimation(const std::string& path, std::shared_ptr<engine::AnimationState> state) {
    // A call made before the component has joined a table is dropped, including the state passed
    // in.
    if (!renderInstancings_) return;
    if (!animTexture_ || animTexture_->nameid != HashOf(path)) {
        animTexture_ = LoadAnimTexture(path);
        // Must follow the assignment above, because the texture's id is read from animTexture_.
        UpdateRenderQueue();
    }
    animState_ = std::move(state);
    // Starts from frame 0, which is also what gets written if the state is null.
    preFrame_ = curFrame_ = 0;
    frameRatio_ = 0;
}

// Gives the first listed size that holds n texels, trying them from small to large. The pair {0,
// 0} means that even the largest is too small, and the loader checks for it.
std::pair<int, int> RenderInstancing::TextureSize(int64_t n) {
    if (n <= Pixel16x16) return {16, 16};
    if (n <= Pixel16x64) return {16, 64};
    if (n <= Pixel64x64) return {64, 64};
    if (n <= Pixel128x64) return {128, 64};
    if (n <= Pixel128x128) return {128, 128};
    if (n <= Pixel256x128) return {256, 128};
    if (n <= Pixel256x256) return {256, 256};
    if (n <= Pixel512x256) return {512, 256};
    if (n <= Pixel512x512) return {512, 512};
    return {0, 0};
}

AnimTexture* RenderInstancing::LoadAnimTexture(const std::string& path) {
    int32_t key = HashOf(path);
    if (InstancingS().animsLookup.count(key)) {
        // A key that was tried but has no texture is an earlier failure: it returns null without
        // loading or logging again.
        auto it = InstancingS().animTextures.find(key);
        return it == InstancingS().animTextures.end() ? nullptr : it->second.get();
    }
    // Every outcome below is remembered: a clip is looked for once per process.
    InstancingS().animsLookup.insert(key);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return nullptr;
    // Swaps the extension: "run.anim" becomes "run.bytes". A path without a dot, or a missing
    // asset, gives null without an error message.
    std::string name = path.substr(0, dot + 1) + "bytes";
    if (!assets::AssetManager::IsExist<engine::TextAsset>(name)) return nullptr;
    engine::TextAsset* asset = assets::AssetManager::Load<engine::TextAsset>(name);
    if (!asset) return nullptr;
    const std::vector<uint8_t>& bytes = asset->bytes();
    auto fail = [&](const std::string& why) -> AnimTexture* {
        Log::Error("RenderInstancing: animation texture '" + name + "' " + why);
        return nullptr;
    };
    // The header is one flag byte, two bytes of frame count and two of bone count, so nothing may
    // be read before this check.
    if (bytes.size() < 5) return fail("is shorter than its 5-byte header");
    bool dualQuat = bytes[0] != 0;
    int16_t frames = ReadI16(&bytes[1]);
    int16_t bones = ReadI16(&bytes[3]);
    if (frames < 1 || bones < 1)
        return fail("has " + std::to_string(frames) + " frames and " + std::to_string(bones) + " bones");
    int texelsPerBone = dualQuat ? 2 : 3;
    // Computed in 64 bits: 32767 frames of 32767 bones at 3 texels come to about 3.2 billion, more
    // than an int holds.
    int64_t n = int64_t(frames) * texelsPerBone * bones;
    auto [width, height] = TextureSize(n);
    if (width == 0) return fail("holds " + std::to_string(n) + " texels, more than " + std::to_string(Pixel512x512));
    // Guards the read loop below, at 16 bytes a texel. With 30 frames, 20 bones and 3 texels per
    // bone, n is 1800 and the asset needs at least 28805 bytes; extra bytes are ignored.
    if (uint64_t(bytes.size()) < 5 + 16 * uint64_t(n))
        return fail("holds " + std::to_string(bytes.size()) + " bytes, its header promises " +
                    std::to_string(5 + 16 * n));

    auto tex = std::make_unique<AnimTexture>();
    tex->name = name;
    tex->nameid = HashOf(name);
    tex->fcount = frames;
    tex->bcount = bones;
    tex->maxframe = int16_t(frames - 1);
    // Covers the whole texture, so texels past n stay zero.
    std::vector<engine::Color> pixels(size_t(width) * size_t(height), engine::Color(0, 0, 0, 0));
    const uint8_t* p = bytes.data() + 5;
    for (int64_t i = 0; i < n; ++i, p += 16)
        pixels[size_t(i)] = engine::Color(std::bit_cast<float>(ReadU32(p)), std::bit_cast<float>(ReadU32(p + 4)),
                                          std::bit_cast<float>(ReadU32(p + 8)), std::bit_cast<float>(ReadU32(p + 12)));
    tex->psize = int32_t(n);
    tex->pitch = width;
    tex->texture = std::make_unique<engine::Texture2D>(width, height, engine::TextureFormat::RGBAFloat);
    // The texels are numbers, not a picture: filtering would mix values that belong to different
    // parts of the bone data.
    tex->texture->filterMode = engine::FilterMode::Point;
    tex->texture->wrapMode = engine::TextureWrapMode::Clamp;
    tex->texture->set_name(name);
    tex->texture->SetPixels(pixels);
    tex->texture->Apply();
    tex->aidx = dualQuat ? 1 : 0;
    // The last component is the number of texels in one frame: 20 bones at 3 texels give 60.
    tex->animTexSize = Vector4(float(width), 1.0f / float(width), float(width), float(bones * texelsPerBone));
    // Taken before the move empties tex. The map owns the texture by pointer, so this address
    // holds even when the map rehashes.
    AnimTexture* out = tex.get();
    InstancingS().animTextures[key] = std::move(tex);
    return out;
}

VANTOR_DEFINE_SYSTEM_TYPE(MaterialParam, "MaterialParam", void)
void MaterialParam::Bind(engine::ClassBuilder<MaterialParam>& b) {
    // Alloc works nameid out again from the name, so the name is the value that counts.
    b.Field("type", &MaterialParam::type)
        .Field("name", &MaterialParam::name)
        .Field("nameid", &MaterialParam::nameid, engine::PropNone);
}

VANTOR_DEFINE_TYPE(RenderInstancing, "RenderInstancing")
void RenderInstancing::Bind(engine::ClassBuilder<RenderInstancing>& b) {
    b.Field("skinRenderer", &RenderInstancing::skinRenderer)
        .Field("meshRenderer", &RenderInstancing::meshRenderer)
        .Field("anim", &RenderInstancing::anim)
        .Field("resHashCode", &RenderInstancing::resHashCode)
        .Field("matParams", &RenderInstancing::matParams)
        .Property(
            "bounds",
            [](RenderInstancing& r) {
                // Passed as six floats, centre then full size, not extents: centre (0, 1, 0) with
                // extents of 1 gives 0, 1, 0, 2, 2, 2. The setter reads the same order.
                engine::Vector3 c = r.bounds.center, s = r.bounds.size();
                return std::vector<float>{c.x, c.y, c.z, s.x, s.y, s.z};
            },
            [](RenderInstancing& r, std::vector<float> v) {
                // A list of another length is ignored and the present bounds stay.
                if (v.size() == 6)
                    r.bounds = engine::Bounds(engine::Vector3(v[0], v[1], v[2]), engine::Vector3(v[3], v[4], v[5]));
            },
            engine::PropSerialized);
}

}  // namespace vantor::render
