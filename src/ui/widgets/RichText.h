#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"
#include "ui/widgets/Emoji.h"

namespace vantor::ui {

// One link of a rich text: its glyphs' vertex range, the parameter a click hands on, its colour and
// its hit boxes (one per line it covers, in the text's local space; rebuilt with every mesh).
struct HrefInfo {
    VANTOR_SYSTEM_TYPE(HrefInfo)
public:
    int startIndex = 0;
    int endIndex = 0;
    std::string param;
    engine::Color color{0, 0, 0, 0};
    std::vector<engine::Rect> boxes;
};

class RichTextComponent;

// A chat text converted once (by a measuring component) and applied to others without parsing
// again. The lists are copies; the records in them are shared with the component that made them.
struct TextRichData {
    VANTOR_SYSTEM_TYPE(TextRichData)
public:
    std::vector<std::shared_ptr<SpriteTagInfo>> tags;
    std::vector<std::shared_ptr<HrefInfo>> hrefs;
    std::string text;
};

// A text that understands the chat markup: inline emoji of the scene's emoji atlases (drawn by the
// EmojiManager over empty placeholders) and coloured, underlined links raising `onHrefClick` with
// their parameter when clicked. The markup comes from other players: a piece that does not parse
// stays in the text as written (logged), and a line whose matching runs over the time limit is
// shown as given. Link parameters reach scripts as they are.
class RichTextComponent final : public engine::Text, public engine::IPointerClickHandler {
    VANTOR_OBJECT(RichTextComponent, engine::Text)
public:
    enum class ExTemp { Chat = 0, Href = 1, Emoji = 2 };

    // The three markups, compiled once per runtime.
    static constexpr std::u16string_view kInputPattern = u"<type=(.+?) color=(.+?) param=(.+?) tag=(.+?) txt=(.+?) />";
    static constexpr std::u16string_view kInputTagPattern = u"<quad tag=(.+?) tpId=(\\d*\\.?\\d+%?) />";
    static constexpr std::u16string_view kInputHrefPattern = u"color=(.+?) param=(.+?) txt=(.+?)";
    // Bound on one line's matching, in the regex engine's steps (about a millisecond each).
    static constexpr int kMatchTimeLimit = 50;

    engine::Ref<EmojiManager> mEmojiManager;
    std::vector<std::shared_ptr<SpriteTagInfo>> listTagInfo;
    std::vector<int> lastRenderIndexs;
    engine::Ref<engine::RectTransform> MsgBack;
    bool isRefresh = true;
    std::string mTempText;
    ExTemp exType = ExTemp::Chat;
    engine::UIEvent<std::string> onHrefClick;
    std::vector<std::shared_ptr<HrefInfo>> listHrefInfos;

    // Converts `value` (while measuring) when it differs from the last input.
    void set_text(std::string value) override;
    void SetText(const std::string& txt, const std::shared_ptr<TextRichData>& data);
    std::shared_ptr<TextRichData> GetPreferredHeight(const std::string& txt);
    void SetSizeData(float bkHeight, float bkWidth);
    void OnPointerClick(engine::PointerEventData& e) override;
    // How many conversions ran (tests).
    int conversionCount() const { return conversions_; }

protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnPopulateMesh(engine::VertexHelper& vh) override;

private:
    std::string Convert(const std::string& input);
    bool PlaceEmoji(const std::string& tag, std::string_view atlas);
    bool AppendHref(std::string_view color, std::string param, std::string_view text);
    void FindManagerAndBack();
    void LeaveManager();
    void Append(std::string_view s);

    std::string builder_;
    int builderChars_ = 0;  // code points in builder_: one quad each
    bool inputUnchanged_ = false;  // a conversion step asked for the input as given
    int conversions_ = 0;
    engine::TextGenerator underline_;
    std::vector<SpriteTagInfo*> atlasTags_;  // the tags handed to one atlas, reused
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::RichTextComponent::ExTemp, "RichTextComponent.ExTemp",
                 {{"Chat", vantor::ui::RichTextComponent::ExTemp::Chat},
                  {"Href", vantor::ui::RichTextComponent::ExTemp::Href},
                  {"Emoji", vantor::ui::RichTextComponent::ExTemp::Emoji}})
