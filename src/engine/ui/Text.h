#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/ui/Graphic.h"

namespace vantor::engine {

enum class TextAnchor {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8
};
enum class HorizontalWrapMode { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode { Truncate = 0, Overflow = 1 };

// Bounds on rich-text markup, which may come from other players (chat): sizes are clamped, and
// tags nested deeper than the cap show as plain characters.
struct RichTextLimits {
    int maxSize = 300;
    int maxDepth = 8;
    int maxTagLength = 64;  // a longer "<...>" is not a tag
};

struct TextGenerationSettings {
    int fontSize = 14;
    float lineSpacing = 1;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool richText = true;
    Color color{1, 1, 1, 1};
    Rect rect;  // where the text is placed (local space)
    RichTextLimits limits;
};

// Lays text out in the built-in font, whose glyphs all have fixed metrics: a character of size s
// is s / 2 wide and s high; a line is as high as its largest character times the line spacing.
// Every character (UTF-8 code point) gives one quad of four vertices, top left, top right,
// bottom right, bottom left, in the string's order, tags included: the characters of a tag, spaces,
// line breaks and truncated characters give degenerate quads (four equal points), and a
// <quad size=S width=W /> tag a placeholder S high and W * S wide at its first character.
// Tags: <color=#rrggbb[aa]|name>, <size=N>, <b>, <i> with their closing tags, and <quad .../>;
// anything else, a closing tag that does not match the open one, or a tag past the nesting cap
// shows as plain characters.
class TextGenerator {
public:
    struct Line {
        int startChar = 0;
        float height = 0, width = 0, top = 0;
    };
    void Populate(std::string_view text, const TextGenerationSettings& settings);
    const std::vector<UIVertex>& verts() const { return verts_; }
    const std::vector<Line>& lines() const { return lines_; }
    int characterCount() const { return int(verts_.size() / 4); }
    // Size of the text unwrapped and untruncated.
    float preferredWidth() const { return preferredWidth_; }
    float preferredHeight() const { return preferredHeight_; }

private:
    std::vector<UIVertex> verts_;
    std::vector<Line> lines_;
    float preferredWidth_ = 0, preferredHeight_ = 0;
};

// A UI text in the built-in font. Subclasses may convert what is set (set_text) and edit the mesh.
class Text : public MaskableGraphic {
    VANTOR_OBJECT(Text, MaskableGraphic)
public:
    const std::string& text() const { return text_; }
    virtual void set_text(std::string t);
    int fontSize() const { return settings_.fontSize; }
    void set_fontSize(int s);
    float lineSpacing() const { return settings_.lineSpacing; }
    void set_lineSpacing(float s);
    TextAnchor alignment() const { return settings_.alignment; }
    void set_alignment(TextAnchor a);
    HorizontalWrapMode horizontalOverflow() const { return settings_.horizontalOverflow; }
    void set_horizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return settings_.verticalOverflow; }
    void set_verticalOverflow(VerticalWrapMode m);
    bool supportRichText() const { return settings_.richText; }
    void set_supportRichText(bool on);
    float preferredWidth() const;
    float preferredHeight() const;
    const TextGenerator& cachedTextGenerator() const { return generator_; }
    // The settings this text lays out with in the given extents.
    TextGenerationSettings GetGenerationSettings(Rect rect) const;
    // Shared bounds on markup (a setting of the client).
    static RichTextLimits& richTextLimits();

protected:
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    std::string text_;
    TextGenerationSettings settings_;
    void Changed();
    void Measure() const;
    TextGenerator generator_;
    mutable Vector2 preferred_;
    mutable bool measured_ = false;
};

}  // namespace vantor::engine

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::engine::TextAnchor, "TextAnchor",
                 {{"UpperLeft", vantor::engine::TextAnchor::UpperLeft},
                  {"UpperCenter", vantor::engine::TextAnchor::UpperCenter},
                  {"UpperRight", vantor::engine::TextAnchor::UpperRight},
                  {"MiddleLeft", vantor::engine::TextAnchor::MiddleLeft},
                  {"MiddleCenter", vantor::engine::TextAnchor::MiddleCenter},
                  {"MiddleRight", vantor::engine::TextAnchor::MiddleRight},
                  {"LowerLeft", vantor::engine::TextAnchor::LowerLeft},
                  {"LowerCenter", vantor::engine::TextAnchor::LowerCenter},
                  {"LowerRight", vantor::engine::TextAnchor::LowerRight}})
VANTOR_ENUM_TYPE(vantor::engine::HorizontalWrapMode, "HorizontalWrapMode",
                 {{"Wrap", vantor::engine::HorizontalWrapMode::Wrap},
                  {"Overflow", vantor::engine::HorizontalWrapMode::Overflow}})
VANTOR_ENUM_TYPE(vantor::engine::VerticalWrapMode, "VerticalWrapMode",
                 {{"Truncate", vantor::engine::VerticalWrapMode::Truncate},
                  {"Overflow", vantor::engine::VerticalWrapMode::Overflow}})
