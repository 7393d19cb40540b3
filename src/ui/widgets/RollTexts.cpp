#include "ui/widgets/RollTexts.h"

#include "engine/core/TypeRegistry.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/RectTransform.h"
#include "framework/data/CharClass.h"
#include "framework/helpers/Utf16.h"

namespace vantor::ui {

namespace glyphs {

int ClassOf(char16_t c) {
    if (CoreFoundation::IsUnicodeNumber(c)) return 0;
    if (c >= 256) return 3;
    return CoreFoundation::IsUnicodeUpper(c) ? 2 : 1;
}

const std::u16string& SetOf(int glyphClass) {
    static const std::u16string sets[] = {u"0123456789", u"abcdefghi", u"ABCDEFGHI", u"玄晶秘录装备武器"};
    return sets[glyphClass & 3];
}

std::u16string ToUtf16(std::string_view s) {
    std::u16string out;
    CoreFoundation::ForEachUtf16Unit(s, [&](char16_t u) { out.push_back(u); });
    return out;
}

std::string ToUtf8(std::u16string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // a lone surrogate
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void Stepper::Prepare(std::u16string_view target, std::u16string& shown) {
    if (words.size() < target.size()) words.assign(target.size(), 0);
    shown.assign(target);
    for (size_t i = 0; i < target.size(); ++i) {
        const int cls = ClassOf(target[i]);
        const std::u16string& set = SetOf(cls);
        const int32_t old = words[i];
        const int32_t oldIndex = old >> 8;
        const int32_t index = ((old >> 4) & 0xF) == cls && oldIndex < int32_t(set.size()) ? oldIndex : 0;
        words[i] = (index << 8) | (cls << 4);
        shown[i] = set[size_t(index)];
    }
}

bool Stepper::Step(std::u16string_view target, std::u16string& shown) {
    bool changed = false;
    for (size_t i = 0; i < target.size() && i < shown.size(); ++i) {
        const char16_t d = target[i];
        if (shown[i] == d) continue;
        int32_t w = words[i];
        const int32_t cls = (w >> 4) & 0xF;
        int32_t index = w >> 8;
        bool wrapped = (w & 0xF) != 0;
        const std::u16string& set = SetOf(cls);
        if (index < int32_t(set.size())) {
            shown[i] = set[size_t(index++)];
        } else if (wrapped) {
            shown[i] = d;
        } else {
            shown[i] = set[0];
            index = 1;
            wrapped = true;
        }
        words[i] = (index << 8) | (cls << 4) | (wrapped ? 1 : 0);
        changed = true;
    }
    return changed;
}

}  // namespace glyphs

void UIFlipText::set_text(std::string t) {
    destString_ = std::move(t);
    if (destString_.empty()) return;  // the shown text stays; a running flip ends at its next step
    dest_ = glyphs::ToUtf16(destString_);
    if (!nextChars_) nextChars_.emplace();
    stepper_.Prepare(dest_, *nextChars_);
}

void UIFlipText::Update() {
    if (!nextChars_) return;
    if (remainTimeToChange > 0) {
        remainTimeToChange -= engine::Time::deltaTime();
        return;
    }
    remainTimeToChange = flipInterval;
    if (destString_.empty() || !stepper_.Step(dest_, *nextChars_)) {
        nextChars_.reset();
        return;
    }
    Text::set_text(glyphs::ToUtf8(*nextChars_));
}

// ---- rolling reels ----

using glyphs::ToUtf16;
using glyphs::ToUtf8;

namespace {
engine::RectTransform* RectOf(engine::Component* c) { return dynamic_cast<engine::RectTransform*>(c->transform()); }
void PlaceAt(engine::Text* t, float x, float y) {
    if (engine::RectTransform* rt = RectOf(t)) rt->set_anchoredPosition({x, y});
}
float YOf(engine::Text* t) {
    engine::RectTransform* rt = RectOf(t);
    return rt ? rt->anchoredPosition().y : 0;
}
}  // namespace

void UIRollWord::Prepare(const std::u16string& set, char16_t ch, bool isUp, float speed, float cellStart, float width,
                         float height, float lineInterval, engine::Color color, bool skip) {
    if (fillLetters != &set) currIdx = 0;
    fillLetters = &set;
    moveSpeed = speed;
    destChar = ch;
    charEmpty = false;
    onceBeyond = false;
    itemHeigh = height + lineInterval;
    itemWidth = width;
    moveDir = isUp ? -1 : 1;
    cellStart_ = cellStart;
    for (int i = 0; i < 2; ++i) {
        engine::Text* item = items[i].get();
        if (!item) continue;
        if (engine::RectTransform* rt = RectOf(item)) rt->set_sizeDelta({width, height});
        item->set_color(color);
        if (!changeing) PlaceAt(item, cellStart + width / 2, float(i) * itemHeigh * float(moveDir));
    }
    if (changeing) return;  // goes on towards the new target
    if (!skip) {
        changeing = true;
        return;
    }
    if (engine::Text* first = items[0].get()) first->set_text(ToUtf8(std::u16string(1, ch)));
    const size_t at = set.find(ch);
    if (at != std::u16string::npos) currIdx = int(at);
    charEmpty = true;
}

void UIRollWord::Snap() {
    for (int i = 0; i < 2; ++i)
        if (engine::Text* item = items[i].get())
            PlaceAt(item, cellStart_ + itemWidth / 2, float(i) * itemHeigh * float(moveDir));
}

void UIRollWord::FillNext(engine::Text* item) {
    if (charEmpty || !fillLetters || fillLetters->empty()) return;
    const std::u16string& set = *fillLetters;
    char16_t shown;
    if (++currIdx >= int(set.size())) {
        currIdx = 0;
        if (!onceBeyond) {
            onceBeyond = true;
            shown = set[0];
        } else {
            shown = destChar;
            charEmpty = true;
        }
    } else {
        shown = set[size_t(currIdx)];
    }
    if (shown == destChar) charEmpty = true;
    item->set_text(ToUtf8(std::u16string(1, shown)));
}

bool UIRollWord::Advance(float dt) {
    if (!changeing || !items[0] || !items[1]) return false;
    const float step = -float(moveDir) * moveSpeed * dt;
    const float y = YOf(items[0].get()) + step;
    if (y * -float(moveDir) > itemHeigh) {
        const bool keepSpinning = !charEmpty;
        std::swap(items[0], items[1]);
        if (!keepSpinning) {
            changeing = false;
            Snap();
            return true;
        }
        engine::Text* rotated = items[1].get();
        PlaceAt(rotated, cellStart_ + itemWidth / 2, YOf(items[0].get()) + itemHeigh * float(moveDir));
        FillNext(rotated);
    }
    for (auto& item : items)
        if (engine::RectTransform* rt = RectOf(item.get()))
            rt->set_anchoredPosition({rt->anchoredPosition().x, rt->anchoredPosition().y + step});
    return false;
}

void UIRollWord::SetShown(bool on) {
    for (auto& item : items)
        if (item) item->gameObject()->SetActive(on);
}

std::vector<std::string> UIRollText::StringToArray(const std::string& s) {
    std::vector<std::string> out;
    const std::u16string u = ToUtf16(s);
    for (char16_t c : u) out.push_back(ToUtf8(std::u16string(1, c)));
    return out;
}

void UIRollText::set_text(std::string t) {
    // No step length: the text shows at once, as a skipped roll does.
    const bool skip = skipOnceRoll || onceRollMs <= 0;
    destString_ = std::move(t);
    Prepare(skip);
    skipOnceRoll = false;
}

void UIRollText::Prepare(bool skip) {
    if (!mask_) {
        mask_ = gameObject()->GetComponent<engine::RectMask2D>();
        if (!mask_) mask_ = gameObject()->AddComponent<engine::RectMask2D>();
    }
    const std::u16string target = ToUtf16(destString_);
    const size_t n = target.size();
    updatingCount_ = int(n);
    while (texts_.size() < n) {
        auto word = std::make_shared<UIRollWord>();
        for (auto& item : word->items) {
            engine::GameObject* go = engine::GameObject::Create("WordItem");
            go->AddComponent<engine::RectTransform>();
            go->transform()->SetParent(transform(), false);
            go->transform()->set_localScale({1, 1, 1});
            engine::Text* t = go->AddComponent<engine::Text>();
            t->set_fontSize(fontSize);
            t->set_alignment(engine::TextAnchor::UpperCenter);
            t->set_text(" ");
            t->set_supportRichText(false);
            t->raycastTarget = false;
            item = t;
        }
        texts_.push_back(std::move(word));
    }
    for (size_t i = 0; i < texts_.size(); ++i) texts_[i]->SetShown(i < n);
    if (n > 0) {
        if (width < 0) width = float(fontSize);
        engine::RectTransform* rt = RectOf(this);
        const float W = rt ? rt->rect().width : 0, H = rt ? rt->rect().height : 0;
        const float speed = onceRollMs > 0 ? (H + lineInterval) * 1000 / onceRollMs : 0;
        for (size_t i = 0; i < n; ++i) {
            float x;
            if (align == engine::TextAnchor::UpperCenter) x = -W / 2 + (W - float(n) * width) / 2 + float(i) * width;
            else if (align == engine::TextAnchor::UpperRight) x = W / 2 + (float(i) - float(n)) * width;
            else x = -W / 2 + float(i) * width;
            texts_[i]->Prepare(glyphs::SetOf(glyphs::ClassOf(target[i])), target[i], isUp, speed, x, width, H,
                               lineInterval, color, skip);
        }
    }
    if (skip) updatingCount_ = 0;
}

void UIRollText::Update() {
    if (updatingCount_ <= 0) return;
    const float dt = engine::Time::deltaTime();
    for (auto& word : texts_)
        if (word->Advance(dt)) --updatingCount_;
}

void UIRollText::ClearInEditor() {
    if (engine::Application::isPlaying()) return;
    for (auto& word : texts_)
        for (auto& item : word->items)
            if (item) engine::DestroyImmediate(item->gameObject());
    texts_.clear();
}

// ---- line roll ----

void UILineRollText::set_text(std::string t) {
    destString_ = std::move(t);
    Prepare();
    skipOnceRoll = false;
}

void UILineRollText::Prepare() {
    if (destString_.empty()) return;
    dest_ = ToUtf16(destString_);
    nextChars_ = dest_;
    for (auto& item : items_) {
        if (item) continue;
        engine::GameObject* go = engine::GameObject::Create("Text");
        go->AddComponent<engine::RectTransform>();
        go->transform()->SetParent(transform(), false);
        go->transform()->set_localScale({1, 1, 1});
        engine::Text* t = go->AddComponent<engine::Text>();
        t->set_fontSize(fontSize);
        t->set_alignment(align);
        t->set_text(" ");
        t->set_supportRichText(false);
        t->raycastTarget = false;
        item = t;
    }
    if (!mask_) {
        mask_ = gameObject()->GetComponent<engine::RectMask2D>();
        if (!mask_) mask_ = gameObject()->AddComponent<engine::RectMask2D>();
    }
    engine::RectTransform* rt = RectOf(this);
    const engine::Vector2 size = rt ? engine::Vector2(rt->rect().width, rt->rect().height) : engine::Vector2();
    itemHeigh_ = size.y + lineInterval;
    for (int k = 0; k < 2; ++k) {
        engine::Text* item = items_[k].get();
        if (engine::RectTransform* irt = RectOf(item)) irt->set_sizeDelta(size);
        if (!changeing_) PlaceAt(item, 0, float(k) * itemHeigh_ * (isUp ? -1.0f : 1.0f));
        item->set_color(color);
    }
    // No step length: shown at once, as a skipped roll is, so a zero step never divides.
    if (skipOnceRoll || onceRollMs <= 0) {
        items_[0]->set_text(destString_);
        nextChars_.reset();
        if (changeing_) Snap();
        changeing_ = false;
        return;
    }
    stepper_.Prepare(dest_, *nextChars_);
    changeing_ = true;
}

void UILineRollText::Snap() {
    for (int k = 0; k < 2; ++k) PlaceAt(items_[k].get(), 0, float(k) * itemHeigh_ * (isUp ? -1.0f : 1.0f));
}

void UILineRollText::Update() {
    if (!changeing_ || !items_[0] || !items_[1]) return;
    const float sign = isUp ? 1.0f : -1.0f;
    const float delta = sign * itemHeigh_ * 1000 / onceRollMs * engine::Time::deltaTime();
    const float y = YOf(items_[0].get()) + delta;
    if (y * sign > itemHeigh_) {
        const bool keep = nextChars_.has_value();
        std::swap(items_[0], items_[1]);
        if (!keep) {
            changeing_ = false;
            Snap();
            return;
        }
        engine::Text* rotated = items_[1].get();
        PlaceAt(rotated, 0, YOf(items_[0].get()) - sign * itemHeigh_);
        stepper_.Step(dest_, *nextChars_);
        rotated->set_text(ToUtf8(*nextChars_));
        if (*nextChars_ == dest_) nextChars_.reset();
    }
    for (auto& item : items_)
        if (engine::RectTransform* rt = RectOf(item.get()))
            rt->set_anchoredPosition({rt->anchoredPosition().x, rt->anchoredPosition().y + delta});
}

void UILineRollText::ClearInEditor() {
    if (engine::Application::isPlaying()) return;
    for (auto& item : items_)
        if (item) engine::DestroyImmediate(item->gameObject());
    items_[0] = items_[1] = nullptr;
}

VANTOR_DEFINE_TYPE(UILineRollText, "UILineRollText")
void UILineRollText::Bind(engine::ClassBuilder<UILineRollText>& b) {
    b.Property("text", &UILineRollText::text, &UILineRollText::set_text)
        .Property("destString", &UILineRollText::text, &UILineRollText::set_text)
        .Method("Update", [](UILineRollText& r) { r.Update(); })
        .Method("ClearInEditor", &UILineRollText::ClearInEditor)
        .Field("isUp", &UILineRollText::isUp)
        .Field("onceRollMs", &UILineRollText::onceRollMs)
        .Field("lineInterval", &UILineRollText::lineInterval)
        .Field("skipOnceRoll", &UILineRollText::skipOnceRoll)
        .Field("color", &UILineRollText::color)
        .Field("fontSize", &UILineRollText::fontSize)
        .Field("align", &UILineRollText::align);
}

VANTOR_DEFINE_TYPE(UIRollText, "UIRollText")
void UIRollText::Bind(engine::ClassBuilder<UIRollText>& b) {
    b.Property(
         "text", [](UIRollText& r) { return r.text(); },
         [](UIRollText& r, const engine::Variant& v) {
             if (v.IsNil()) throw ArgumentError("UIRollText.text: the text is nil");
             r.set_text(v.AsString());
         })
        .StaticMethod("StringToArray", [](const std::string& s) { return StringToArray(s); })
        .Method("Update", [](UIRollText& r) { r.Update(); })
        .Method("ClearInEditor", &UIRollText::ClearInEditor)
        .Field("color", &UIRollText::color)
        .Field("fontSize", &UIRollText::fontSize)
        .Field("width", &UIRollText::width)
        .Field("lineInterval", &UIRollText::lineInterval)
        .Field("align", &UIRollText::align)
        .Field("isUp", &UIRollText::isUp)
        .Field("skipOnceRoll", &UIRollText::skipOnceRoll)
        .Field("onceRollMs", &UIRollText::onceRollMs)
        .Property("updatingCount", &UIRollText::updatingCount);
}

VANTOR_DEFINE_TYPE(UIFlipText, "UIFlipText")
void UIFlipText::Bind(engine::ClassBuilder<UIFlipText>& b) {
    b.Field("flipInterval", &UIFlipText::flipInterval).Property("destString", &UIFlipText::destString);
}

}  // namespace vantor::ui
