/*
 * Implements four independent interface widgets: keyed sounds, sprite-sheet animation, a page-turn
 * effect and an input field that masks characters. Sounds go through one shared play operation,
 * which has to be installed before a key can be heard. The sheet animation keeps the original
 * vertices of its last mesh and remaps their texture coordinates whenever the frame changes. The
 * page turn converts elapsed time into a material property through a curve, while the input field
 * tests typed characters against its compiled patterns.
 */
#include "ui/widgets/SmallWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Error.h"
#include "engine/core/RuntimeState.h"
#include "engine/render/Shader.h"
#include "engine/runtime/Console.h"
#include "engine/runtime/Time.h"
#include "engine/ui/CanvasRenderer.h"
#include "framework/data/EncodeHelper.h"

namespace vantor::ui {

namespace {

struct UIAudioState {
    UIAudioEx::PlayUIAudioAction play;  // installed by the audio module at start-up
    void Clear() { play = nullptr; }  // a script function: let go while the interpreter lives
};

engine::StateSlot<UIAudioState> uiAudioState;
UIAudioState& UIAudioS() { return uiAudioState.Get("UIAudio"); }

}  // namespace

VANTOR_STATE(kUIAudioState, "UIAudio", uiAudioState);

// ---- UIAudioEx ----

void UIAudioEx::SetPlayUIAudioAction(PlayUIAudioAction action) { UIAudioS().play = std::move(action); }

const UIAudioEx::PlayUIAudioAction& UIAudioEx::doPlayUIAudio() { return UIAudioS().play; }

// Plays the first entry with this key; later duplicates are ignored, null entries are skipped, and
// an unknown key does nothing.
void UIAudioEx::PlayUIAudio(const std::string& key) {
    PlayUIAudioAction play = UIAudioS().play;  // the operation may replace itself
    if (!play) return;
    for (const auto& info : audioExInfoList)
        if (info && info->key == key) {
            play(info->clip.get());
            return;
        }
}

// ---- ImageWithSheet ----

int ImageWithSheet::FrameAt(float seconds) const {
    int64_t n = int64_t(end) - int64_t(start) + 1;  // wide: any two ints give no overflow
    // Writing !(speed > 0) also catches NaN. An empty range or an unusable time holds the start
    // frame.
    if (n <= 0 || !(speed > 0) || !std::isfinite(seconds) || seconds < 0) return start;
    double steps = std::floor(double(seconds) / double(speed));
    if (!std::isfinite(steps)) return start;
    // The remainder is taken while still in double, so a huge step count is reduced to the range
    // before it is converted to an integer.
    return int(int64_t(start) + int64_t(std::fmod(steps, double(n))));
}

void ImageWithSheet::OnEnable() {
    Image::OnEnable();
    // Without saved vertices Update leaves the renderer alone until OnPopulateMesh has built a new
    // mesh.
    verts_.clear();
}

// Works out the cell of the current index as offset (x, y) and size (z, w), in fractions of the
// sprite's rectangle. In a 4 by 2 grid with topStart, index 5 is column 1, row 1, so r is 0 and
// the result is (0.25, 0, 0.25, 0.5). Without a sprite the previous textureRect stays in use.
void ImageWithSheet::ComputeSheet() {
    engine::Sprite* s = overrideSprite();
    if (s) {
        engine::Vector4 uv = s->outerUV();
        textureRect = engine::Rect(uv.x, uv.y, uv.z - uv.x, uv.w - uv.y);
    }
    int tx = TilesX(), ty = TilesY();
    // A frame before 0 counts from the first cell; rows past the grid stay in it.
    int i = std::max(index, 0);
    int column = i % tx, row = i / tx;
    int r = topStart ? ty - 1 - row : row;
    sheetUV = engine::Vector4(float(column) / float(tx), float(r) / float(ty), 1.0f / float(tx), 1.0f / float(ty));
}

// Reads the saved coordinates and writes into vh, so repeated frame changes do not shrink the
// coordinates further. With a textureRect of (0, 0, 1, 1) and the cell (0.25, 0, 0.25, 0.5), the
// corner (1, 1) moves to (0.5, 0.5).
void ImageWithSheet::Rewrite(engine::VertexHelper& vh) const {
    const engine::Rect& t = textureRect;
    for (int i = 0, n = std::min(vh.currentVertCount(), int(verts_.size())); i < n; ++i) {
        engine::Vector2 uv = verts_[size_t(i)].uv0;
        vh.Vert(i).uv0 = engine::Vector2(t.x + t.width * sheetUV.x + (uv.x - t.x) * sheetUV.z,
                                         t.y + t.height * sheetUV.y + (uv.y - t.y) * sheetUV.w);
    }
}

void ImageWithSheet::OnPopulateMesh(engine::VertexHelper& vh) {
    Image::OnPopulateMesh(vh);
    // The copy has to come before Rewrite, as it must hold the full-sprite coordinates.
    verts_ = vh.verts();
    ComputeSheet();
    Rewrite(vh);
    // fill_ keeps its own copy of the finished mesh, which Update can change and send again after
    // this call has ended.
    fill_.Clear();
    for (const engine::UIVertex& v : vh.verts()) fill_.AddVert(v);
    const auto& idx = vh.indices();
    for (size_t i = 0; i + 2 < idx.size(); i += 3) fill_.AddTriangle(idx[i], idx[i + 1], idx[i + 2]);
}

void ImageWithSheet::Update() {
    time += engine::Time::deltaTime();
    int frame = FrameAt(time);
    // These checks come before index is stored, so a frame that cannot be drawn yet is tried again
    // on the next Update. The count comparison makes sure that fill_ and verts_ describe the same
    // mesh.
    if (frame == index || !overrideSprite() || verts_.empty() || int(verts_.size()) != fill_.currentVertCount()) return;
    index = frame;
    ComputeSheet();
    Rewrite(fill_);
    // Straight to the renderer: no layout or graphic rebuild for a frame change.
    canvasRenderer()->SetMesh(fill_);
}

// ---- PageCurlEffect ----

PageCurlEffect::PageCurlEffect()
    : pageTurnRatio(std::make_shared<engine::AnimationCurve>(engine::AnimationCurve::Linear(0, 1, 1, 0))) {}

PageCurlEffect::~PageCurlEffect() = default;

// Made on first use and owned by this component, so its textures and ratio are not shared with
// another page.
engine::Material* PageCurlEffect::defaultMaterial() {
    if (!made_) {
        made_ = std::make_unique<engine::Material>(engine::Shader::Find(ShaderName));
        made_->set_name("PageCurl");
    }
    return made_.get();
}

void PageCurlEffect::ApplyTextures() {
    engine::Material* m = material();
    // The default graphic material is replaced, not written to; a material assigned by the user is
    // kept and receives the textures itself.
    if (!m || m == defaultGraphicMaterial()) {
        m = defaultMaterial();
        set_material(m);
    }
    static const int first = engine::Shader::PropertyToID("_FirstPageTex");
    static const int second = engine::Shader::PropertyToID("_SecondPageTex");
    m->SetTexture(first, firstPage.get());
    m->SetTexture(second, secondPage.get());
}

void PageCurlEffect::SetRatio(float r) {
    ratio_ = r;
    static const int id = engine::Shader::PropertyToID("_PageTurnRatio");
    // Unlike ApplyTextures, this does not install a material: without a suitable one the value is
    // only remembered in ratio_.
    if (engine::Material* m = material(); m && m != defaultGraphicMaterial()) m->SetFloat(id, r);
}

void PageCurlEffect::SetTexture(engine::Texture2D* first, engine::Texture2D* second) {
    firstPage = engine::Ref<engine::Texture2D>(first);
    secondPage = engine::Ref<engine::Texture2D>(second);
    ApplyTextures();
}

void PageCurlEffect::Play(float startTime) {
    float t = std::isfinite(startTime) ? startTime : 0.0f;
    float length = time > 0 ? time : 0.0f;  // NaN and negative lengths count as none
    // The length is made non-negative first because std::clamp needs its lower bound not above the
    // upper one. With time 2, a start of 5 becomes 2. The ratio itself is first sent by the next
    // Update.
    curTime = std::clamp(t, 0.0f, length);
    isPlaying = true;
}

void PageCurlEffect::Stop() {
    isPlaying = false;
    // An infinite position lies past a finite turn time, so setting isPlaying alone does not
    // resume a stopped turn; Play gives it a new position.
    curTime = std::numeric_limits<float>::infinity();
}

void PageCurlEffect::OnEnable() {
    MaskableGraphic::OnEnable();
    ApplyTextures();
    // Runs on each enabling, so a page that is hidden and shown again restarts its turn.
    if (playOnAwake) Play(0);
}

void PageCurlEffect::Update() {
    // The end is tested before time advances, so the frame that crosses it still sends its ratio
    // and the following one stops.
    if (!isPlaying || curTime > time) {
        isPlaying = false;
        return;
    }
    auto curve = [&](float t) {
        // Without a curve the ratio falls from 1 to 0: at 1.5 of 2 seconds t is 0.75 and the ratio
        // 0.25. The clamp also covers the last frame, where t can exceed 1.
        float v = pageTurnRatio ? pageTurnRatio->Evaluate(t) : 1 - t;
        return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f);
    };
    if (!(time > 0)) {
        // No turn time: the turn is over at once.
        SetRatio(curve(1));
        isPlaying = false;
        return;
    }
    curTime += engine::Time::deltaTime();
    SetRatio(curve(curTime / time));
}

// ---- RestrictionEmojiInput ----

RestrictionEmojiInput::RestrictionEmojiInput() = default;
RestrictionEmojiInput::~RestrictionEmojiInput() = default;

void RestrictionEmojiInput::Compile(const std::string& pattern) {
    compiled_.emplace_back(CoreFoundation::Utf8ToUtf16(pattern));
}

void RestrictionEmojiInput::Awake() {
    InputField::Awake();
    // Patterns set in content compile here; a bad one is logged and left out.
    std::vector<std::string> given;
    // The list is emptied and refilled with the patterns that compile, so a rejected one does not
    // remain listed as if it were active.
    given.swap(regexMatchs);
    for (std::string& p : given) {
        try {
            Compile(p);
            regexMatchs.push_back(std::move(p));
        } catch (const std::exception& e) {
            engine::Console::Error("RestrictionEmojiInput '" + gameObject()->name() + "': " + e.what());
        }
    }
    onValidateInput = [this](std::string, int, char16_t c) { return Check(c); };
}

void RestrictionEmojiInput::AddRegexMatch(const std::string& pattern) {
    Compile(pattern);  // throws before anything is added
    regexMatchs.push_back(pattern);
    engine::Console::Log("add match:" + pattern);
}

// Both lists are cleared together; with no compiled pattern left, Check lets characters through
// unchanged.
void RestrictionEmojiInput::ClearRegexMatch() {
    regexMatchs.clear();
    compiled_.clear();
}

// Returns '*' in place of a character that any pattern matches, so the input keeps its length.
// Patterns see a single UTF-16 unit: one for a digit turns '7' into '*', while one that needs two
// characters cannot match.
char16_t RestrictionEmojiInput::Check(char16_t c) const {
    if (compiled_.empty()) return c;
    const char16_t one[1] = {c};
    for (const CoreFoundation::IcuRegex& re : compiled_)
        if (re.Find(std::u16string_view(one, 1))) return u'*';
    return c;
}

VANTOR_DEFINE_SYSTEM_TYPE(UIAudioExInfo, "UIAudioExInfo", void)
void UIAudioExInfo::Bind(engine::ClassBuilder<UIAudioExInfo>& b) {
    b.Field("key", &UIAudioExInfo::key)
        .Field("clip", &UIAudioExInfo::clip)
        .StaticMethod("New", [](const std::string& key, engine::AudioClip* clip) {
            auto i = std::make_shared<UIAudioExInfo>();
            i->key = key;
            i->clip = engine::Ref<engine::AudioClip>(clip);
            return i;
        });
}

VANTOR_DEFINE_TYPE(UIAudioEx, "UIAudioEx")
void UIAudioEx::Bind(engine::ClassBuilder<UIAudioEx>& b) {
    b.Field("audioExInfoList", &UIAudioEx::audioExInfoList)
        .Method("PlayUIAudio", &UIAudioEx::PlayUIAudio)
        .StaticMethod("SetPlayUIAudioAction", [](PlayUIAudioAction a) { SetPlayUIAudioAction(std::move(a)); })
        .StaticProperty<PlayUIAudioAction>("doPlayUIAudio", [] { return doPlayUIAudio(); });
}

VANTOR_DEFINE_TYPE(ImageWithSheet, "ImageWithSheet")
void ImageWithSheet::Bind(engine::ClassBuilder<ImageWithSheet>& b) {
    b.Field("tileX", &ImageWithSheet::tileX)
        .Field("tileY", &ImageWithSheet::tileY)
        .Field("start", &ImageWithSheet::start)
        .Field("end", &ImageWithSheet::end)
        .Field("speed", &ImageWithSheet::speed)
        .Field("topStart", &ImageWithSheet::topStart)
        .Field("index", &ImageWithSheet::index, engine::PropNone)
        .Field("time", &ImageWithSheet::time, engine::PropNone)
        .Field("textureRect", &ImageWithSheet::textureRect, engine::PropNone)
        .Field("sheetUV", &ImageWithSheet::sheetUV, engine::PropNone);
}

VANTOR_DEFINE_TYPE(PageCurlEffect, "PageCurlEffect")
void PageCurlEffect::Bind(engine::ClassBuilder<PageCurlEffect>& b) {
    b.Field("firstPage", &PageCurlEffect::firstPage)
        .Field("secondPage", &PageCurlEffect::secondPage)
        .Field("time", &PageCurlEffect::time)
        .Field("pageTurnRatio", &PageCurlEffect::pageTurnRatio)
        .Field("playOnAwake", &PageCurlEffect::playOnAwake)
        .Field("curTime", &PageCurlEffect::curTime, engine::PropNone)
        .Field("isPlaying", &PageCurlEffect::isPlaying, engine::PropNone)
        .Property("turnRatio", &PageCurlEffect::turnRatio)
        .Property("defaultMaterial", &PageCurlEffect::defaultMaterial)
        .Method("Play", &PageCurlEffect::Play)
        .Method("Stop", &PageCurlEffect::Stop)
        .Method("Pause", &PageCurlEffect::Pause)
        .Method("SetTexture", &PageCurlEffect::SetTexture);
}

VANTOR_DEFINE_TYPE(RestrictionEmojiInput, "RestrictionEmojiInput")
void RestrictionEmojiInput::Bind(engine::ClassBuilder<RestrictionEmojiInput>& b) {
    // After Awake, changes belong in the two methods: Check reads the compiled patterns, and
    // editing this list alone does not update them.
    b.Field("regexMatchs", &RestrictionEmojiInput::regexMatchs)
        .Method("AddRegexMatch", &RestrictionEmojiInput::AddRegexMatch)
        .Method("ClearRegexMatch", &RestrictionEmojiInput::ClearRegexMatch);
}

}  // namespace vantor::ui
