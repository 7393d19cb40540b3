/*
 * Lays out rich text as a list of vertices, four per code point, and gives a text its preferred
 * size. TextGenerator::Populate decodes UTF-8, turns tags into styles, breaks the glyphs into
 * lines, then places them in the rect. Tag characters, spaces and cut-off lines still get their
 * four vertices, collapsed to a point, so code point i keeps vertices 4i to 4i + 3. The Text
 * setters call Changed, which drops the cached measure and asks for a new mesh; OnPopulateMesh
 * then fills that mesh from the generator.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/core/RuntimeState.h"
#include "engine/ui/RectTransform.h"

namespace vantor::engine {

namespace {
// Rich-text limits shared by all texts; GetGenerationSettings copies them into the settings of
// each run.
struct TextState {
    RichTextLimits limits;
};
StateSlot<TextState> textState;

enum class TagKind { None, Color, Size, Bold, Italic, Quad };

// One per code point, tag characters included, so a glyph's index is also its code point's index.
// The defaults describe an invisible glyph without size, which is what a tag's characters keep.
struct Glyph {
    uint32_t code = 0;
    float size = 0;  // 0: degenerate (tag characters, line breaks)
    float advance = 0;
    float height = 0;  // quads: the placeholder's height
    Color32 color;
    bool italic = false, visible = false, lineBreak = false, space = false;
};

// Code points of UTF-8 text; a malformed byte stands for itself.
void Decode(std::string_view s, std::vector<std::pair<uint32_t, size_t>>& out) {
    for (size_t i = 0; i < s.size();) {
        auto c = uint8_t(s[i]);
        // The lead byte's high bits give the length: 0xE4 >> 4 is 14, so three bytes. A stray
        // continuation byte falls to the last case and counts as one.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is read as single bytes, which keeps the loop
        // below inside the view.
        if (i + size_t(n) > s.size()) n = 1;
        // The mask keeps the payload bits of the lead byte. E4 BD A0 gives 4, then 0x13D, then
        // 0x4F60.
        uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) cp = (cp << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
        // The byte offset goes along because tags are searched for in bytes but applied to code
        // points.
        out.emplace_back(cp, i);
        i += size_t(n);
    }
}

bool ParseNumber(std::string_view v, float& out) {
    if (v.empty()) return false;
    const char* end = v.data() + v.size();
    auto [p, ec] = std::from_chars(v.data(), end, out);
    // The whole view must be a number, so "20px" fails; isfinite refuses "inf" and "nan", which
    // from_chars accepts. out may have been written even when the result is false.
    return ec == std::errc() && p == end && std::isfinite(out);
}

bool ParseColor(std::string_view v, Color32& out) {
    // Quotes are optional but must match. The length test keeps a lone quote from counting as both
    // ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    static const std::pair<std::string_view, Color32> names[] = {
        {"white", {255, 255, 255}}, {"black", {0, 0, 0}},      {"red", {255, 0, 0}},      {"green", {0, 128, 0}},
        {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}}, {"orange", {255, 165, 0}}, {"grey", {128, 128, 128}}};
    for (auto& [n, c] : names)
        if (v == n) return out = c, true;
    // Seven characters are #RRGGBB and nine are #RRGGBBAA.
    if (v.empty() || v[0] != '#' || (v.size() != 7 && v.size() != 9)) return false;
    uint8_t b[4] = {0, 0, 0, 255};
    // Takes two digits at a time after the '#': "#FF8000" gives 255, 128, 0 and keeps the alpha of
    // 255. The test on p refuses a pair such as "8g", where only one digit is read.
    for (size_t k = 0; k + 1 < v.size(); k += 2) {
        unsigned x = 0;
        auto [p, ec] = std::from_chars(v.data() + 1 + k, v.data() + 3 + k, x, 16);
        if (ec != std::errc() || p != v.data() + 3 + k) return false;
        b[k / 2] = uint8_t(x);
    }
    out = Color32(b[0], b[1], b[2], b[3]);
    return true;
}

// The attribute `name=value` inside a quad tag body ("size=20 width=1.5 /").
bool QuadAttr(std::string_view body, std::string_view name, float& out) {
    size_t at = 0;
    while ((at = body.find(name, at)) != std::string_view::npos) {
        // The name must open the body or follow a space, so "size" is not found inside
        // "maxsize=20".
        bool start = at == 0 || body[at - 1] == ' ';
        size_t eq = at + name.size();
        if (start && eq < body.size() && body[eq] == '=') {
            size_t end = body.find_first_of(" /", eq + 1);
            return ParseNumber(body.substr(eq + 1, end == std::string_view::npos ? end : end - eq - 1), out);
        }
        at = eq;
    }
    return false;
}

// Used in two ways: the local `open` in Populate carries the style a tag brings in, while an entry
// on the stack carries the style from before the tag, to be restored when it closes.
struct OpenTag {
    TagKind kind;
    float size;
    Color32 color;
    bool bold, italic;
};
}  // namespace

VANTOR_STATE(kTextState, "Text", textState);

// A change to the limits reaches a text the next time it is populated; a preferred size already
// measured stays until Changed is called.
RichTextLimits& Text::richTextLimits() { return textState.Get("Text").limits; }

void TextGenerator::Populate(std::string_view text, const TextGenerationSettings& st) {
    verts_.clear();
    lines_.clear();
    std::vector<std::pair<uint32_t, size_t>> cps;
    Decode(text, cps);
    const RichTextLimits& lim = st.limits;
    // The inner max keeps the bounds in order, since std::clamp is undefined when the upper one is
    // below the lower.
    float baseSize = float(std::clamp(st.fontSize, 1, std::max(1, lim.maxSize)));
    std::vector<Glyph> glyphs(cps.size());
    std::vector<OpenTag> stack;
    float size = baseSize;
    Color32 color(st.color);
    bool italic = false;
    for (size_t i = 0; i < cps.size(); ++i) {
        Glyph& g = glyphs[i];
        g.code = cps[i].first;
        // A tag: "<" up to the next ">" in the same line, within the length bound.
        if (st.richText && g.code == '<') {
            size_t byte = cps[i].second;
            size_t close = text.find('>', byte);
            // The length is in bytes and counts both brackets: "<b>" has 3 and the body "b". It is
            // 0 when no ">" follows.
            size_t len = close == std::string_view::npos ? 0 : close - byte + 1;
            std::string_view body = len ? text.substr(byte + 1, len - 2) : std::string_view();
            // At least three bytes means the body is not empty, so body[0] below may be read. A
            // "<" inside the body refuses the tag: in "a < b <i>" the first "<" stays plain text
            // and the <i> is still found.
            bool ok = len >= 3 && int(len) <= lim.maxTagLength && body.find_first_of("<\n") == std::string_view::npos;
            TagKind kind = TagKind::None;
            bool closing = ok && body[0] == '/';
            float quadSize = 0, quadWidth = 0;
            OpenTag open{TagKind::None, size, color, false, italic};
            if (ok && closing) {
                std::string_view n = body.substr(1);
                kind = n == "color"  ? TagKind::Color
                       : n == "size" ? TagKind::Size
                       : n == "b"    ? TagKind::Bold
                       : n == "i"    ? TagKind::Italic
                                     : TagKind::None;
                // A closing tag must match the innermost open one. In "<b><i>x</b>" the "</b>"
                // meets an open <i> and is shown as text.
                ok = kind != TagKind::None && !stack.empty() && stack.back().kind == kind;
            } else if (ok) {
                float v = 0;
                if (body.starts_with("color=")) {
                    kind = TagKind::Color;
                    ok = ParseColor(body.substr(6), open.color);
                } else if (body.starts_with("size=")) {
                    kind = TagKind::Size;
                    ok = ParseNumber(body.substr(5), v) && v > 0;
                    open.size = std::clamp(v, 1.0f, float(std::max(1, lim.maxSize)));
                } else if (body == "b") {
                    kind = TagKind::Bold;
                } else if (body == "i") {
                    kind = TagKind::Italic;
                    open.italic = true;
                } else if (body.starts_with("quad ") && body.ends_with("/")) {
                    kind = TagKind::Quad;
                    // A quad needs a size; its width is a factor of that size and defaults to 1.
                    // "size=20 width=1.5" makes a quad 20 high that advances 30.
                    ok = QuadAttr(body, "size", quadSize) && quadSize > 0;
                    if (!QuadAttr(body, "width", quadWidth)) quadWidth = 1;
                    quadSize = std::clamp(quadSize, 1.0f, float(std::max(1, lim.maxSize)));
                    quadWidth = std::clamp(quadWidth, 0.0f, 16.0f);
                } else {
                    ok = false;
                }
                // Quads have no closing tag and take no place on the stack, so the depth limit
                // does not apply to them. An opening tag past the limit is shown as text.
                if (ok && kind != TagKind::Quad && int(stack.size()) >= lim.maxDepth) ok = false;
            }
            if (ok) {
                // Count the tag's code points: all degenerate, but a quad's first one.
                size_t n = 0;
                while (i + n < cps.size() && cps[i + n].second < byte + len) ++n;
                for (size_t k = 0; k < n; ++k) glyphs[i + k].code = cps[i + k].first;
                // The quad sits on the glyph of its "<"; the tag's other characters stay without
                // size.
                if (kind == TagKind::Quad) {
                    g.size = quadSize;
                    g.height = quadSize;
                    g.advance = quadWidth * quadSize;
                    g.visible = true;
                    g.color = color;
                } else if (closing) {
                    // Brings back the style that was in force before the matching opening tag.
                    OpenTag t = stack.back();
                    stack.pop_back();
                    size = t.size;
                    color = t.color;
                    italic = t.italic;
                } else {
                    // The old style is saved before the new one replaces it. A tag that is left
                    // open applies to the end of the text.
                    stack.push_back({kind, size, color, false, italic});
                    size = open.size;
                    color = open.color;
                    italic = open.italic;
                }
                // The loop adds the last 1. A refused tag does not get here: its "<" goes on below
                // as an ordinary character.
                i += n - 1;
                continue;
            }
        }
        g.color = color;
        g.italic = italic;
        if (g.code == '\n') {
            g.lineBreak = true;
            continue;
        }
        g.size = size;
        g.height = size;
        // Characters advance by half their size, whatever they are: 10 at size 20.
        g.advance = size * 0.5f;
        g.space = g.code == ' ' || g.code == '\t';
        g.visible = !g.space && g.code != '\r';
    }

    // Lines: breaks, then wrapping at the last space (or before the character that does not fit).
    auto layout = [&](bool wrap, std::vector<Line>& out) {
        out.clear();
        // There is a first line even without glyphs, so an empty text is still one line high.
        out.push_back({0, 0, 0, 0});
        float x = 0;
        int lastSpace = -1;
        for (int i = 0; i < int(glyphs.size()); ++i) {
            const Glyph& g = glyphs[size_t(i)];
            if (g.lineBreak) {
                out.push_back({i + 1, 0, 0, 0});
                x = 0;
                lastSpace = -1;
                continue;
            }
            // Only a visible glyph starts a new line, so spaces may run past the edge. x > 0 lets
            // a glyph wider than the rect stay on a line of its own, and the small margin absorbs
            // rounding in the sum.
            if (wrap && g.visible && x + g.advance > st.rect.width + 1e-3f && x > 0) {
                // With advances of 10 and a width of 40, "aa bb" overflows at the second b; the
                // last space is at 2, so the new line starts at 3 and x is counted again from
                // there as 10. Without a space in the line, the glyph itself starts the new one.
                int start = lastSpace >= out.back().startChar ? lastSpace + 1 : i;
                out.push_back({start, 0, 0, 0});
                x = 0;
                for (int k = start; k < i; ++k) x += glyphs[size_t(k)].advance;
                lastSpace = -1;
            }
            if (g.space) lastSpace = i;
            x += g.advance;
        }
        for (size_t l = 0; l < out.size(); ++l) {
            int end = l + 1 < out.size() ? out[l + 1].startChar : int(glyphs.size());
            float w = 0, h = 0;
            for (int k = out[l].startChar; k < end; ++k) {
                const Glyph& g = glyphs[size_t(k)];
                if (g.lineBreak) continue;
                h = std::max(h, g.height);
                w += g.advance;
            }
            // Trailing spaces of a wrapped line take no width.
            for (int k = end - 1; k >= out[l].startChar && glyphs[size_t(k)].space; --k) w -= glyphs[size_t(k)].advance;
            // Where a line ends in a line break, the loop above stops at that glyph, and the
            // spaces before it still count.
            out[l].width = std::max(0.0f, w);
            // A line with nothing of any height, such as the middle one of "a\n\nb", takes the
            // base size.
            out[l].height = (h > 0 ? h : baseSize) * st.lineSpacing;
        }
    };
    // The preferred size comes from this unwrapped pass and so does not depend on the rect;
    // wrapping then replaces the lines.
    layout(false, lines_);
    preferredWidth_ = 0;
    preferredHeight_ = 0;
    for (const Line& l : lines_) {
        preferredWidth_ = std::max(preferredWidth_, l.width);
        preferredHeight_ += l.height;
    }
    if (st.horizontalOverflow == HorizontalWrapMode::Wrap) layout(true, lines_);

    const Rect& r = st.rect;
    int a = int(st.alignment);
    int shown = int(lines_.size());
    float total = 0;
    for (int l = 0; l < int(lines_.size()); ++l) {
        if (st.verticalOverflow == VerticalWrapMode::Truncate && l > 0 &&
            total + lines_[size_t(l)].height > r.height + 1e-3f) {
            shown = l;
            break;
        }
        total += lines_[size_t(l)].height;
    }
    // The anchor number is read as a 3 x 3 grid: a / 3 picks top, middle or bottom, and a % 3
    // picks left, centre or right. In a rect 100 high, a middle block of 40 starts 30 below the
    // top.
    float top = a / 3 == 0 ? r.yMax() : a / 3 == 1 ? r.yMax() - (r.height - total) / 2 : r.yMin() + total;
    verts_.reserve(glyphs.size() * 4);
    for (size_t l = 0; l < lines_.size(); ++l) {
        Line& line = lines_[l];
        line.top = top;
        int end = l + 1 < lines_.size() ? lines_[l + 1].startChar : int(glyphs.size());
        float x = a % 3 == 0 ? r.xMin() : a % 3 == 1 ? r.xMin() + (r.width - line.width) / 2 : r.xMax() - line.width;
        float bottom = top - line.height;
        for (int k = line.startChar; k < end; ++k) {
            const Glyph& g = glyphs[size_t(k)];
            // The corners start out on one point, and just the visible glyphs of shown lines
            // spread them. The rest keep their place in the vertex list but cover no area.
            Vector3 tl(x, bottom, 0), tr = tl, br = tl, bl = tl;
            if (g.visible && int(l) < shown) {
                // Italics push the top edge right by a fifth of the height, 4 at size 20, while
                // the bottom edge stays put.
                float slant = g.italic ? g.height * 0.2f : 0;
                tl = Vector3(x + slant, bottom + g.height, 0);
                tr = Vector3(x + g.advance + slant, bottom + g.height, 0);
                br = Vector3(x + g.advance, bottom, 0);
                bl = Vector3(x, bottom, 0);
            }
            float u = g.visible ? 1.0f : 0.0f;
            verts_.push_back({tl, g.color, Vector2(0, u)});
            verts_.push_back({tr, g.color, Vector2(u, u)});
            verts_.push_back({br, g.color, Vector2(u, 0)});
            verts_.push_back({bl, g.color, Vector2(0, 0)});
            x += g.advance;
        }
        top = bottom;
    }
}

void Text::Changed() {
    measured_ = false;
    SetVerticesDirty();
}

void Text::set_text(std::string t) {
    // Setting the same text again costs neither a new measure nor a new mesh.
    if (t == text_) return;
    text_ = std::move(t);
    Changed();
}
void Text::set_fontSize(int s) {
    if (s == settings_.fontSize) return;
    settings_.fontSize = s;
    Changed();
}
// This setter and those below do not compare, so even an unchanged value leads to a rebuild.
void Text::set_lineSpacing(float s) {
    settings_.lineSpacing = s;
    Changed();
}
void Text::set_alignment(TextAnchor a) {
    settings_.alignment = a;
    Changed();
}
void Text::set_horizontalOverflow(HorizontalWrapMode m) {
    settings_.horizontalOverflow = m;
    Changed();
}
void Text::set_verticalOverflow(VerticalWrapMode m) {
    settings_.verticalOverflow = m;
    Changed();
}
void Text::set_supportRichText(bool on) {
    settings_.richText = on;
    Changed();
}

// The stored settings carry the text's own options; rect, colour and limits are filled in afresh
// for each run.
TextGenerationSettings Text::GetGenerationSettings(Rect rect) const {
    TextGenerationSettings s = settings_;
    s.rect = rect;
    s.color = color();
    s.limits = textState.Get("Text").limits;
    return s;
}

// Measured once per change: layouts ask every frame.
void Text::Measure() const {
    if (measured_) return;
    TextGenerator g;
    // An empty rect will do, because the preferred size ignores it. The local generator leaves the
    // vertices of the last mesh in generator_ untouched.
    g.Populate(text_, GetGenerationSettings(Rect()));
    preferred_ = Vector2(g.preferredWidth(), g.preferredHeight());
    measured_ = true;
}
float Text::preferredWidth() const {
    Measure();
    return preferred_.x;
}
float Text::preferredHeight() const {
    Measure();
    return preferred_.y;
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    // Without a rect transform the text is laid out in an empty rect.
    Rect r = rectTransform() ? rectTransform()->rect() : Rect();
    generator_.Populate(text_, GetGenerationSettings(r));
    const auto& v = generator_.verts();
    // Collapsed quads are passed on too, so quad i of the mesh still belongs to code point i.
    for (size_t i = 0; i + 3 < v.size(); i += 4) {
        UIVertex q[4] = {v[i], v[i + 1], v[i + 2], v[i + 3]};
        vh.AddUIVertexQuad(q);
    }
}

VANTOR_DEFINE_TYPE(Text, "Text")
void Text::Bind(ClassBuilder<Text>& b) {
    // The preferred sizes are derived from the other properties, so they have no setter and are
    // not marked as serialized.
    b.Property("text", &Text::text, &Text::set_text, PropSerialized)
        .Property("fontSize", &Text::fontSize, &Text::set_fontSize, PropSerialized)
        .Property("lineSpacing", &Text::lineSpacing, &Text::set_lineSpacing, PropSerialized)
        .Property("alignment", &Text::alignment, &Text::set_alignment, PropSerialized)
        .Property("horizontalOverflow", &Text::horizontalOverflow, &Text::set_horizontalOverflow, PropSerialized)
        .Property("verticalOverflow", &Text::verticalOverflow, &Text::set_verticalOverflow, PropSerialized)
        .Property("supportRichText", &Text::supportRichText, &Text::set_supportRichText, PropSerialized)
        .Property("preferredWidth", &Text::preferredWidth)
        .Property("preferredHeight", &Text::preferredHeight);
}

}  // namespace vantor::engine
