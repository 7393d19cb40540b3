#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/scene/Behaviour.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"

namespace vantor::ui {

// The glyph classes rolling and flipping texts step through: 0 numbers, 1 lower case and the rest
// below 256, 2 upper-case letters, 3 code units of 256 and above. Each class has one glyph set.
namespace glyphs {
int ClassOf(char16_t c);
const std::u16string& SetOf(int glyphClass);
std::u16string ToUtf16(std::string_view s);
std::string ToUtf8(std::u16string_view s);

// One position's control word: bits 0-3 wrapped, 4-7 class, 8 and up the next glyph's index.
struct Stepper {
    std::vector<int32_t> words;  // grown, never shrunk
    // Prepares the shown characters for a new target: each position keeps its index when its
    // class is unchanged and the index is still inside the set.
    void Prepare(std::u16string_view target, std::u16string& shown);
    // One glyph step of every position; false when every position already shows its target.
    bool Step(std::u16string_view target, std::u16string& shown);
};
}  // namespace glyphs

// A text whose characters change in place, one glyph step per flipInterval, until they show the
// text set last.
class UIFlipText : public engine::Text {
    VANTOR_OBJECT(UIFlipText, engine::Text)
public:
    UIFlipText() = default;
    float flipInterval = 0.5f;
    float remainTimeToChange = -1;

    void set_text(std::string t) override;
    const std::string& destString() const { return destString_; }
    bool flipping() const { return nextChars_.has_value(); }

protected:
    void Update() override;

private:
    std::string destString_;
    std::u16string dest_;
    std::optional<std::u16string> nextChars_;
    glyphs::Stepper stepper_;
};

// One reel of a rolling text: two stacked items that spin through a glyph set to a target.
class UIRollWord {
public:
    int currIdx = 0;
    bool onceBeyond = false;
    char16_t destChar = 0;
    bool changeing = false;
    bool charEmpty = false;  // the target glyph has been filled in
    float moveSpeed = 1;
    int moveDir = 1;  // 1 moving down, -1 moving up
    float itemHeigh = 0, itemWidth = 0;
    engine::Ref<engine::Text> items[2];
    const std::u16string* fillLetters = nullptr;

    void Prepare(const std::u16string& set, char16_t ch, bool isUp, float speed, float cellStart, float width,
                 float height, float lineInterval, engine::Color color, bool skip);
    // Moves the reel by dt; true when it stops this frame.
    bool Advance(float dt);
    void SetShown(bool on);
    float cellStart() const { return cellStart_; }

private:
    void FillNext(engine::Text* item);
    void Snap();
    float cellStart_ = 0;
};

// A text whose every character spins in its own reel to the text set last. The first text set is
// shown at once (skipOnceRoll), later ones spin.
class UIRollText : public engine::Behaviour {
    VANTOR_OBJECT(UIRollText, engine::Behaviour)
public:
    UIRollText() = default;
    engine::Color color{1, 1, 1, 1};
    int fontSize = 30;
    float width = -1;  // negative: fontSize
    float lineInterval = 10;
    engine::TextAnchor align = engine::TextAnchor::UpperLeft;
    bool isUp = false;
    bool skipOnceRoll = true;
    float onceRollMs = 150;

    const std::string& text() const { return destString_; }
    void set_text(std::string t);
    int updatingCount() const { return updatingCount_; }
    const std::vector<std::shared_ptr<UIRollWord>>& texts() const { return texts_; }
    static std::vector<std::string> StringToArray(const std::string& s);
    void Update() override;
    void ClearInEditor();

private:
    void Prepare(bool skip);
    std::string destString_;
    int updatingCount_ = 0;
    std::vector<std::shared_ptr<UIRollWord>> texts_;
    engine::Ref<engine::RectMask2D> mask_;
};

// A line that rolls as a whole: every step moves it by one line height and advances each
// differing character by one glyph, until it shows the text set last.
class UILineRollText : public engine::Behaviour {
    VANTOR_OBJECT(UILineRollText, engine::Behaviour)
public:
    UILineRollText() = default;
    bool isUp = true;
    float onceRollMs = 600;
    float lineInterval = 10;
    bool skipOnceRoll = false;
    engine::Color color{1, 1, 1, 1};
    int fontSize = 30;
    engine::TextAnchor align = engine::TextAnchor::UpperLeft;

    const std::string& text() const { return destString_; }
    void set_text(std::string t);
    bool changeing() const { return changeing_; }
    float itemHeigh() const { return itemHeigh_; }
    engine::Text* item(int i) const { return items_[i & 1].get(); }
    void Update() override;
    void ClearInEditor();

private:
    void Prepare();
    void Snap();
    std::string destString_;
    std::u16string dest_;
    std::optional<std::u16string> nextChars_;
    glyphs::Stepper stepper_;
    float itemHeigh_ = 30;
    bool changeing_ = false;
    engine::Ref<engine::Text> items_[2];
    engine::Ref<engine::RectMask2D> mask_;
};

}  // namespace vantor::ui
