#pragma once
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/tween/Ease.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvent.h"
#include "variables/UFullDataSet.h"

namespace vantor::ui {

class UIButtonEx;

// The press curves of buttons by number (0 immediate, 1 linear, 2 spring, 3.. the eased curves as
// the list view numbers them, 29 easeInOutBack). An unknown number eases linearly.
struct PressCurve {
    engine::Ease ease = engine::Ease::Linear;
    bool immediate = false;  // 0: the end value at once
    bool spring = false;  // 2: no tween curve matches it
    static PressCurve Of(int type);
    static float Spring(float t);  // normalised time -> progress
};

// A control with a long press: a press held `beginLongPressTime` seconds of real time enters the
// long press and swallows the click that ends it. Subclasses give the four reactions.
class SelectableEx : public engine::Selectable, public engine::IPointerClickHandler {
    VANTOR_OBJECT(SelectableEx, engine::Selectable)
public:
    bool longPress = false;
    float beginLongPressTime = 1;
    bool isLongPressed = false;
    float lastDownTime = 0;  // 0: no press is being timed
    bool executeClickEvent = true;

    // Active, and the toolkit reports it not interactable.
    virtual bool IsNotInteractabled() const { return IsActive() && !IsInteractable(); }
    virtual void DoPointerClick() = 0;
    void OnPointerClick(engine::PointerEventData& e) override;
    virtual void DoEnterLongPress() = 0;
    virtual void EnterLongPress();
    virtual void DoExitLongPress() = 0;
    virtual void ExitLongPress();
    virtual void DoStateChanged(int state) = 0;

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerEnter(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;

protected:
    void Update() override;
    void DoStateTransition(engine::SelectionState state, bool instant) override;
};

// The plug-ins a button hands its press animation, sound and label colour to. They live on the
// node of the button's target graphic.
class UIButtonPluginBase : public engine::Behaviour {
    VANTOR_OBJECT(UIButtonPluginBase, engine::Behaviour)
public:
    engine::Ref<UIButtonEx> ownerButton;
    virtual void Init(UIButtonEx* btn);
};
class UIButtonAnimPluginBase : public UIButtonPluginBase {
    VANTOR_OBJECT(UIButtonAnimPluginBase, UIButtonPluginBase)
public:
    virtual void OnPointerDown(float endValue, float duration, int type) = 0;
    virtual void OnPointerUp(float endValue, float duration, int type) = 0;
};
class UIButtonAudioPluginBase : public UIButtonPluginBase {
    VANTOR_OBJECT(UIButtonAudioPluginBase, UIButtonPluginBase)
public:
    virtual void DoPointerClick(engine::AudioClip* clip) = 0;
    virtual void OnPointerDown(engine::AudioClip* clip) = 0;
    virtual void OnPointerUp(engine::AudioClip* clip) = 0;
};
class UIButtonTextPluginBase : public UIButtonPluginBase {
    VANTOR_OBJECT(UIButtonTextPluginBase, UIButtonPluginBase)
public:
    virtual void OnStateChanged(int state, engine::Text* text, const engine::ColorBlock& colors) = 0;
};

// The game's button: long press, a press animation, sound and label colour through plug-ins whose
// classes the application names once at start-up, and a data set of named values for scripts.
class UIButtonEx : public SelectableEx, public engine::ISubmitHandler {
    VANTOR_OBJECT(UIButtonEx, SelectableEx)
public:
    using ButtonEvent = engine::UIEvent<>;

    // The plug-in classes (null: none of that kind). Set before any button wakes.
    template <class T>
    static void SetAnimPluginType() {
        SetAnimPluginType(&T::StaticType());
    }
    template <class T>
    static void SetAudioPluginType() {
        SetAudioPluginType(&T::StaticType());
    }
    template <class T>
    static void SetTextPluginType() {
        SetTextPluginType(&T::StaticType());
    }
    // ArgumentError for a class that is not a plug-in of that kind.
    static void SetAnimPluginType(const engine::TypeInfo* type);
    static void SetAudioPluginType(const engine::TypeInfo* type);
    static void SetTextPluginType(const engine::TypeInfo* type);
    static const engine::TypeInfo* AnimPluginType();
    static const engine::TypeInfo* AudioPluginType();
    static const engine::TypeInfo* TextPluginType();

    ButtonEvent onClick, onEnterLongPress, onExitLongPress;
    bool clickAnim = true;
    float downEndValue = 0.8f;
    float downDuration = 0.1f;
    int downTweenType = 29;  // easeInOutBack
    float upEndValue = 1.0f;
    float upDuration = 0.1f;
    int upTweenType = 29;
    engine::Ref<UIButtonAnimPluginBase> animPlugin;
    bool textControl = false;
    engine::Ref<engine::Text> text;
    engine::ColorBlock textColorBlock;
    engine::Ref<UIButtonTextPluginBase> textPlugin;
    bool playAudio = true;
    engine::Ref<engine::AudioClip> audioClip;
    engine::Ref<UIButtonAudioPluginBase> audioPlugin;
    std::shared_ptr<variables::UFullDataSet> dataSet;

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void DoPointerClick() override;
    void DoEnterLongPress() override { onEnterLongPress.Invoke(); }
    void DoExitLongPress() override { onExitLongPress.Invoke(); }
    void DoStateChanged(int state) override;
    void OnSubmit(engine::BaseEventData& e) override;

    // Data-set reads; InvalidOperationError naming the node when the button has no data set.
    engine::Object* GetObject(const std::string& key) const;
    engine::Variant GetObjects(const std::string& key) const;  // nil when missing
    engine::Color GetColor(const std::string& key) const;  // white when missing
    engine::Variant GetColors(const std::string& key) const;  // nil when missing

protected:
    void Awake() override;

private:
    UIButtonPluginBase* AddPlugin(const engine::TypeInfo* type);
    const variables::UFullDataSet& Set(const char* what) const;
    bool reportedNoGraphic_ = false;
};

// Down, up, enter, exit, click and long-press events for a plain toolkit button beside it. Leaving
// the button or the application losing focus (or pausing) ends the press.
class ButtonExtraCom : public engine::Behaviour,
                       public engine::IPointerDownHandler,
                       public engine::IPointerUpHandler,
                       public engine::IPointerEnterHandler,
                       public engine::IPointerExitHandler,
                       public engine::IPointerClickHandler {
    VANTOR_OBJECT(ButtonExtraCom, engine::Behaviour)
public:
    float longPressTime = 0.7f;
    bool longPressEnable = true;
    engine::UIEvent<> onClick, onLongPress, onDown, onUp, onExit, onEnter;
    bool isDown = false;
    float lastIsDownTime = 0;
    engine::Ref<engine::Button> holdButton;
    bool isLongPressDone = false;

    void SetLongPressEnable(bool on) { longPressEnable = on; }
    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerEnter(engine::PointerEventData& e) override { onEnter.Invoke(); }
    void OnPointerExit(engine::PointerEventData& e) override;
    void OnPointerClick(engine::PointerEventData& e) override;

protected:
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override { EndPress(); }
    void OnApplicationFocus(bool focused) override { EndPress(); }

private:
    void EndPress();
};

}  // namespace vantor::ui
