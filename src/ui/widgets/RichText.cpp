/*
 * Turns chat markup into text with emoji placeholders and coloured links, and keeps track of where
 * both end up on screen. Convert matches the input, and PlaceEmoji and AppendHref write the
 * replacements while recording vertex indexes counted from the characters written so far. When the
 * mesh is built, OnPopulateMesh uses those indexes to find emoji corners and link boxes, draws
 * underlines and hands the emoji to the EmojiManager. Clicks are then tested against the link
 * boxes. isRefresh decides between measuring (convert, draw nothing) and showing (draw, take text
 * as already converted).
 */
#include "ui/widgets/RichText.h"

#include <algorithm>
#include <charconv>

#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Console.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransformUtility.h"
#include "framework/data/EncodeHelper.h"
#include "framework/data/IcuRegex.h"

namespace vantor::ui {

using CoreFoundation::IcuRegex;
using engine::Console;
using engine::Vector2;
using engine::Vector3;

namespace {

// One set of compiled patterns and one span buffer serve all rich texts. The buffer is overwritten
// by the next conversion, so nothing may keep its spans.
struct RichTextState {
    std::unique_ptr<IcuRegex> input, tag, href;
    std::vector<IcuRegex::Span> spans;  // reused by every conversion
};
engine::StateSlot<RichTextState> richTextState;

RichTextState& Regexes() {
    RichTextState& s = richTextState.Get("RichText");
    // The three patterns are built together on first use, so testing one is enough.
    if (!s.input) {
        auto make = [](std::u16string_view p) {
            return std::make_unique<IcuRegex>(p, true, RichTextComponent::kMatchTimeLimit);
        };
        s.input = make(RichTextComponent::kInputPattern);
        s.tag = make(RichTextComponent::kInputTagPattern);
        s.href = make(RichTextComponent::kInputHrefPattern);
    }
    return s;
}

// Counts the bytes that do not have the UTF-8 continuation form 10xxxxxx: "é" is C3 A9 and counts
// once. Vertex indexes are four times this number, so counting bytes would shift them after any
// non-ASCII text.
int CountCodePoints(std::string_view s) {
    int n = 0;
    for (char c : s) n += (uint8_t(c) & 0xC0) != 0x80;
    return n;
}

// The whole string must be a number: "12a", "+5", an empty string and a value too large for int
// are refused. out may be written even on failure.
bool ParseMarkupInt(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// "#rrggbb": the first character is not read; the six after it are two-digit hex numbers.
bool ParseLinkColor(std::string_view c, engine::Color& out) {
    if (c.size() < 7) return false;
    float rgb[3];
    for (int k = 0; k < 3; ++k) {
        const char* b = c.data() + 1 + 2 * k;
        unsigned v = 0;
        auto [p, ec] = std::from_chars(b, b + 2, v, 16);
        // Comparing the end pointer catches a pair such as "1g", where parsing succeeds but stops
        // after one digit.
        if (ec != std::errc() || p != b + 2) return false;
        rgb[k] = float(v) / 255.0f;
    }
    out = engine::Color(rgb[0], rgb[1], rgb[2], 1);
    return true;
}

// Gives the shortest digits that read back as the same float, with a point whatever the locale, so
// the quad tag stays readable to the parser: 30 gives "30" and 27.5 gives "27.5".
std::string ShortestFloat(float v) {
    char buf[32];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, p) : std::string("30");
}

void Unparsed(std::string_view what, std::string_view value) {
    Console::Warning("RichTextComponent: " + std::string(what) + " \"" + std::string(value) +
                     "\" does not parse; the markup stays as written");
}

}  // namespace

VANTOR_STATE(kRichTextState, "RichText", richTextState);

// ---- conversion

void RichTextComponent::Append(std::string_view s) {
    // Conversion output has to go through here. Text added to builder_ directly would not be
    // counted, and later emoji and link indexes would point at the wrong vertices.
    builder_.append(s);
    builderChars_ += CountCodePoints(s);
}

void RichTextComponent::set_text(std::string value) {
    // Compares the raw input, not the converted text. The same input again skips conversion and
    // keeps the current tag and link lists.
    if (value != mTempText) engine::Text::set_text(Convert(value));
    mTempText = std::move(value);
}

std::string RichTextComponent::Convert(const std::string& input) {
    // The text was converted earlier, so it passes unchanged. This comes before the lists are
    // cleared; SetText replaces them itself.
    if (isRefresh) return input;
    ++conversions_;
    builder_.clear();
    builderChars_ = 0;
    inputUnchanged_ = false;
    listTagInfo.clear();
    listHrefInfos.clear();
    if (exType != ExTemp::Chat && exType != ExTemp::Emoji && exType != ExTemp::Href) return input;

    RichTextState& st = Regexes();
    const IcuRegex& re = exType == ExTemp::Chat ? *st.input : exType == ExTemp::Emoji ? *st.tag : *st.href;
    // Match spans count UTF-16 units, so they index this copy and not the UTF-8 input.
    const std::u16string in = CoreFoundation::Utf8ToUtf16(input);
    std::vector<IcuRegex::Span>& m = st.spans;
    if (!re.Matches(in, m)) {
        Console::Warning("RichTextComponent: matching a text's markup ran over its time limit; it is shown as given");
        return input;
    }
    auto group = [&](IcuRegex::Span s) {
        // A negative start marks a group that took no part in the match; it reads as empty.
        return s.first < 0 ? std::string()
                           : CoreFoundation::Utf16ToUtf8(
                                 std::u16string_view(in).substr(size_t(s.first), size_t(s.second - s.first)));
    };
    size_t pos = 0;  // the input before it is in the builder
    auto copyTo = [&](size_t end) {
        if (end <= pos) return;
        Append(CoreFoundation::Utf16ToUtf8(std::u16string_view(in).substr(pos, end - pos)));
        pos = end;
    };
    // The spans lie flat, each match taking one for the whole and one per group. With five groups
    // per is 6, so the second match starts at m[6].
    const size_t per = size_t(re.groupCount()) + 1;
    for (size_t k = 0; k + per <= m.size(); k += per) {
        const IcuRegex::Span whole = m[k];
        const size_t begin = size_t(whole.first), end = size_t(whole.second);
        bool done = false;
        if (exType == ExTemp::Chat) {
            // The text before the match must be written first, since the replacement's vertex
            // index comes from the count so far.
            copyTo(begin);
            std::string type = group(m[k + 1]);
            int t = 0;
            // Type 1 is an emoji and any other number a link. Group 3 has two roles: the atlas id
            // of an emoji or the parameter of a link.
            if (!ParseMarkupInt(type, t)) Unparsed("the type", type);
            else if (t != 1) done = AppendHref(group(m[k + 2]), group(m[k + 3]), group(m[k + 5]));
            else done = PlaceEmoji(group(m[k + 4]), group(m[k + 3]));
        } else if (exType == ExTemp::Emoji) {
            copyTo(begin);
            done = PlaceEmoji(group(m[k + 1]), group(m[k + 2]));
        } else {
            // Links only: what lies before a link is dropped; a broken one stays as written.
            pos = std::max(pos, begin);
            done = AppendHref(group(m[k + 1]), group(m[k + 2]), group(m[k + 3]));
            if (!done) copyTo(end);
        }
        // Without a manager the conversion is given up as a whole. The lists are emptied because
        // links already recorded would hold indexes into a text that is not used.
        if (inputUnchanged_) {
            listTagInfo.clear();
            listHrefInfos.clear();
            return input;
        }
        // A failed replacement leaves pos at the start of the markup, so the next copyTo writes it
        // out as it was.
        if (done) pos = end;
    }
    // Keeps what follows the last match, in link mode too; with no match this is the whole input.
    copyTo(in.size());
    return builder_;
}

bool RichTextComponent::PlaceEmoji(const std::string& tag, std::string_view atlas) {
    EmojiManager* mgr = mEmojiManager.get();
    if (!mgr) {
        Console::Error("mEmojiManager is null");
        inputUnchanged_ = true;
        return false;
    }
    int id = 0;
    if (!ParseMarkupInt(atlas, id)) {
        Unparsed("the emoji atlas id", atlas);
        return false;
    }
    auto a = mgr->indexSpriteInfo().find(id);
    if (a == mgr->indexSpriteInfo().end()) {
        Console::Log("没有图集：" + std::to_string(id));
        return false;
    }
    auto g = a->second.find(tag);
    if (g == a->second.end()) {
        engine::Transform* p = transform() ? transform()->parent() : nullptr;
        engine::Transform* gp = p ? p->parent() : nullptr;
        Console::Log("没有表情" + tag + "+" + (gp ? gp->gameObject()->name() : std::string()));
        return false;
    }
    // Taken before the append, so it is the position of the placeholder's "<". Four vertices are
    // counted per character, markup included: after "Hi" the index is 8 and the corners are
    // vertices 8 to 11. The checks above come first so that a refusal adds nothing to the text.
    const int at = builderChars_;
    Append("<quad size=" + ShortestFloat(g->second.size) + " width=1 />");
    auto info = std::make_shared<SpriteTagInfo>();
    info->Id = id;
    info->tag = tag;
    info->index = at * 4;
    for (const engine::SpriteAssetInfor& f : g->second.listSpriteInfor) info->UVs.push_back(f.uv);
    listTagInfo.push_back(std::move(info));
    return true;
}

bool RichTextComponent::AppendHref(std::string_view color, std::string param, std::string_view text) {
    engine::Color c;
    if (!ParseLinkColor(color, c)) {
        Unparsed("the link colour", color);
        return false;
    }
    Append("<color=");
    Append(color);
    Append(">");
    auto h = std::make_shared<HrefInfo>();
    // Counted after the opening tag, so the box covers the link text alone. With nothing before
    // it, "<color=#ff0000>" is 15 characters; for "abc" startIndex is 60 and endIndex is 18 * 4 -
    // 1 = 71, the last vertex of "c".
    h->startIndex = builderChars_ * 4;
    h->endIndex = (builderChars_ + CountCodePoints(text)) * 4 - 1;
    h->color = c;
    h->param = std::move(param);
    listHrefInfos.push_back(std::move(h));
    Append(text);
    Append("</color>");
    return true;
}

// ---- the list-cell cache

void RichTextComponent::SetText(const std::string& txt, const std::shared_ptr<TextRichData>& data) {
    if (data) {
        // Must be set before set_text so that Convert passes the stored text through. The lists
        // are assigned afterwards, because they belong to that text and Convert does not fill them
        // here.
        isRefresh = true;
        set_text(data->text);
        listTagInfo = data->tags;
        listHrefInfos = data->hrefs;
    } else {
        // Off for the conversion, then on again, since OnPopulateMesh draws nothing while it is
        // false.
        isRefresh = false;
        set_text(txt);
        isRefresh = true;
    }
    SetVerticesDirty();  // a measuring component draws again
}

// Returns no height but the converted text with its tags and links, which SetText can show later
// without matching again. The record has its own lists, so the next conversion here does not empty
// them.
std::shared_ptr<TextRichData> RichTextComponent::GetPreferredHeight(const std::string& txt) {
    isRefresh = false;
    set_text(txt);
    SetVerticesDirty();  // draws nothing from now on
    auto d = std::make_shared<TextRichData>();
    d->tags = listTagInfo;
    d->hrefs = listHrefInfos;
    d->text = text();
    return d;
}

void RichTextComponent::SetSizeData(float bkHeight, float bkWidth) {
    engine::RectTransform* back = MsgBack.get();
    // A measuring component leaves the background alone. Note the order: height comes first in the
    // parameters, width first in the vector.
    if (!isRefresh || !back) return;
    if (back->sizeDelta() != Vector2(bkWidth, bkHeight)) back->set_sizeDelta(Vector2(bkWidth, bkHeight));
}

// ---- life

void RichTextComponent::FindManagerAndBack() {
    // Fills in just what is missing, so references set elsewhere stay. Running at enable and again
    // at Start gives a manager that was not there at first a second chance.
    if (!mEmojiManager.get())
        if (engine::GameObject* go = engine::GameObject::Find("EmojiManager"))
            if (auto* m = go->GetComponent<EmojiManager>()) mEmojiManager = engine::Ref<EmojiManager>(m);
    if (!MsgBack.get())
        if (engine::Transform* p = transform() ? transform()->parent() : nullptr)
            if (auto* rt = dynamic_cast<engine::RectTransform*>(p)) MsgBack = engine::Ref<engine::RectTransform>(rt);
}

void RichTextComponent::OnEnable() {
    engine::Text::OnEnable();
    FindManagerAndBack();
}

void RichTextComponent::Start() {
    engine::Text::Start();
    FindManagerAndBack();
}

void RichTextComponent::OnDisable() {
    engine::Text::OnDisable();
    LeaveManager();
}

void RichTextComponent::OnDestroy() {
    engine::Text::OnDestroy();
    LeaveManager();
}

void RichTextComponent::LeaveManager() {
    // Null tags make the manager drop this text's quads for the atlas. Clearing the list
    // afterwards makes a second call, as on disable and then destroy, do nothing.
    if (EmojiManager* mgr = mEmojiManager.get())
        for (int id : lastRenderIndexs) mgr->updateMeshInfo(this, id, nullptr);
    lastRenderIndexs.clear();
}

// ---- mesh

void RichTextComponent::OnPopulateMesh(engine::VertexHelper& vh) {
    if (!isRefresh) return;  // measuring: laid out, not drawn
    engine::Text::OnPopulateMesh(vh);
    const int count = vh.currentVertCount();
    engine::Transform* tr = transform();

    // Emoji placeholders: their corners go to the manager; the quads themselves show nothing (the
    // built-in font's texture is plain white, so they are made clear as well).
    for (const auto& tag : listTagInfo) {
        // The mesh may hold fewer vertices than the text has characters. With 8 vertices index 4
        // is used (4 + 3 < 8) and index 8 is skipped.
        if (tag->index < 0 || tag->index + 3 >= count) continue;
        for (int k = 0; k < 4; ++k) {
            engine::UIVertex& v = vh.Vert(tag->index + k);
            v.uv0 = Vector2(0, 0);
            v.color.a = 0;
            // World space, because the quads are drawn by the manager's graphics and not by this
            // node.
            tag->Pos[size_t(k)] = tr ? tr->TransformPoint(v.position) : v.position;
        }
    }

    // Link boxes: the top-left and bottom-right corner of each character; a corner left of and not
    // above the previous one starts a new line, and a new box.
    for (const auto& h : listHrefInfos) {
        // Cleared before the range test, so a link with no vertices left keeps no old box to click
        // on.
        h->boxes.clear();
        if (h->startIndex < 0 || h->startIndex >= count) continue;
        Vector3 prev = vh.Vert(h->startIndex).position;
        Vector2 lo(prev.x, prev.y), hi = lo;
        auto grow = [&](Vector3 p) {
            lo = Vector2(std::min(lo.x, p.x), std::min(lo.y, p.y));
            hi = Vector2(std::max(hi.x, p.x), std::max(hi.y, p.y));
        };
        for (int i = h->startIndex; i < h->endIndex && i < count; i += 2) {
            Vector3 p = vh.Vert(i).position;
            // Stepping from one character's bottom-right to the next one's top-left on the same
            // line raises y, so a small overlap in x does not split the box. From (100, -20) to
            // (0, -24) both tests hold and a new line begins.
            if (p.x < prev.x && !(p.y > prev.y)) {
                // A box spans the first and last corner visited on its line; characters between
                // them are not measured.
                grow(prev);
                h->boxes.push_back(engine::Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y));
                lo = hi = Vector2(p.x, p.y);
            }
            prev = p;
        }
        grow(prev);
        h->boxes.push_back(engine::Rect::MinMaxRect(lo.x, lo.y, hi.x, hi.y));
    }

    // Underlines: the underscore glyph stretched under each box.
    if (!listHrefInfos.empty()) {
        engine::TextGenerationSettings s =
            GetGenerationSettings(rectTransform() ? rectTransform()->rect() : engine::Rect());
        // The size serves just to generate the glyph: its positions and colours are overwritten
        // below, while the rest, such as the texture coordinates, is kept.
        s.fontSize = 200;
        underline_.Populate("_", s);
        if (underline_.verts().size() >= 4) {
            const float sp = lineSpacing(), f = float(fontSize());
            for (const auto& h : listHrefInfos) {
                const engine::Color32 c(h->color);
                for (const engine::Rect& b : h->boxes) {
                    // b.y is the lower edge of the box. With b.y at -20, line spacing 1 and font
                    // size 30, the line runs from -20.5 down to -23.5.
                    const float top = b.y - sp * 0.5f, bottom = top - f * 0.1f;
                    const Vector3 at[4] = {Vector3(b.x, top, 0), Vector3(b.x + b.width, top, 0),
                                           Vector3(b.x + b.width, bottom, 0), Vector3(b.x, bottom, 0)};
                    engine::UIVertex q[4];
                    for (int k = 0; k < 4; ++k) {
                        q[k] = underline_.verts()[size_t(k)];
                        q[k].position = at[k];
                        q[k].color = c;
                    }
                    // Added behind the text's own vertices, so the indexes of tags and links stay
                    // right.
                    vh.AddUIVertexQuad(q);
                }
            }
        }
    }

    // The emoji go to the manager, each atlas with its own tags.
    EmojiManager* mgr = mEmojiManager.get();
    if (!mgr) {
        Console::Error("mEmojiManager is null");
        return;
    }
    if (listTagInfo.empty() && !lastRenderIndexs.empty()) return LeaveManager();
    // An atlas this text no longer uses drops the text's old quads.
    for (int id : lastRenderIndexs)
        if (std::none_of(listTagInfo.begin(), listTagInfo.end(), [id](const auto& t) { return t->Id == id; }))
            mgr->updateMeshInfo(this, id, nullptr);
    lastRenderIndexs.clear();
    for (const auto& tag : listTagInfo) {
        // lastRenderIndexs also serves as the list of atlases already handed over. Tags with ids
        // 1, 2, 1 make two calls: atlas 1 with two tags, then atlas 2 with one. A call replaces
        // the text's emoji for that atlas, so they must go together.
        if (std::find(lastRenderIndexs.begin(), lastRenderIndexs.end(), tag->Id) != lastRenderIndexs.end()) continue;
        atlasTags_.clear();
        for (const auto& t : listTagInfo)
            if (t->Id == tag->Id) atlasTags_.push_back(t.get());
        mgr->updateMeshInfo(this, tag->Id, &atlasTags_);
        lastRenderIndexs.push_back(tag->Id);
    }
}

// ---- clicks

void RichTextComponent::OnPointerClick(engine::PointerEventData& e) {
    // The link boxes are in the mesh's local coordinates, so the click is brought into the same
    // space first.
    std::optional<Vector2> local = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        rectTransform(), e.position, e.pressEventCamera().get());
    if (!local) return;
    for (const auto& h : listHrefInfos)
        for (const engine::Rect& b : h->boxes)
            if (b.Contains(*local)) {
                // Handed on as written: the parameter came from another player, the script checks it.
                onHrefClick.Invoke(h->param);
                // One click fires one link, the first whose box holds the point, and the lists are
                // not walked further once handlers have run.
                return;
            }
}

// ---- script names

VANTOR_DEFINE_SYSTEM_TYPE(HrefInfo, "HrefInfo", void)
void HrefInfo::Bind(engine::ClassBuilder<HrefInfo>& b) {
    using engine::PropNone;
    b.Field("startIndex", &HrefInfo::startIndex, PropNone)
        .Field("endIndex", &HrefInfo::endIndex, PropNone)
        .Field("param", &HrefInfo::param, PropNone)
        .Field("color", &HrefInfo::color, PropNone)
        .Field("boxes", &HrefInfo::boxes, PropNone);
}

VANTOR_DEFINE_SYSTEM_TYPE(TextRichData, "TextRichData", void)
void TextRichData::Bind(engine::ClassBuilder<TextRichData>& b) {
    using engine::PropNone;
    b.Field("tags", &TextRichData::tags, PropNone)
        .Field("hrefs", &TextRichData::hrefs, PropNone)
        .Field("text", &TextRichData::text, PropNone);
}

VANTOR_DEFINE_TYPE(RichTextComponent, "RichTextComponent")
void RichTextComponent::Bind(engine::ClassBuilder<RichTextComponent>& b) {
    // The list getters return copies, so a script that adds or removes entries does not change the
    // component's lists, though the tag and link objects themselves are shared.
    b.Field("exType", &RichTextComponent::exType)
        .Field("mEmojiManager", &RichTextComponent::mEmojiManager)
        .Field("MsgBack", &RichTextComponent::MsgBack)
        .Property("isRefresh", [](RichTextComponent& r) { return r.isRefresh; })
        .Property("mTempText", [](RichTextComponent& r) { return r.mTempText; })
        .Property("listTagInfo", [](RichTextComponent& r) { return r.listTagInfo; })
        .Property("listHrefInfos", [](RichTextComponent& r) { return r.listHrefInfos; })
        .Property("lastRenderIndexs", [](RichTextComponent& r) { return r.lastRenderIndexs; })
        .Event(
            "onHrefClick", [](RichTextComponent& r, const engine::CallablePtr& f) { r.onHrefClick.AddScript(f); },
            [](RichTextComponent& r, const engine::CallablePtr& f) { r.onHrefClick.RemoveScript(f); })
        // The data is optional: without it (or nil) the text is converted (when it changed).
        .Method("SetText", [](RichTextComponent& r, const std::string& txt) { r.SetText(txt, nullptr); })
        .Method("SetText",
                [](RichTextComponent& r, const std::string& txt, const engine::Variant& data) {
                    r.SetText(
                        txt, data.IsNil() ? nullptr : engine::VariantTraits<std::shared_ptr<TextRichData>>::From(data));
                })
        .Method("GetPreferredHeight", &RichTextComponent::GetPreferredHeight)
        .Method("SetSizeData", &RichTextComponent::SetSizeData)
        .Method("OnPointerClick", [](RichTextComponent& r, std::shared_ptr<engine::PointerEventData> e) {
            // A null event is ignored, as it could not be dereferenced.
            if (e) r.OnPointerClick(*e);
        });
}

}  // namespace vantor::ui
