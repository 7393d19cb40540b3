#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Callable.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeHooks.h"
#include "engine/math/Vector3.h"
#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "framework/pool/ObjectSpawner.h"

namespace vantor::ui {

// One floating hint text: a node whose child "HintText" carries the motion and the label.
class HintTextElement {
public:
    using Ptr = std::shared_ptr<HintTextElement>;
    static constexpr float CriticalScale = 0.6f;
    static constexpr float CriticalTweenTime = 0.2f, CriticalRecycleDuration = 0.6f;
    // The values the scripts tune (the `HUD` module), in the runtime's state. MaxScale and MinScale
    // are kept for the scripts; no animation reads them.
    struct Tuning {
        float InitScale = 0.3f, MaxScale = 1, MinScale = 0.3f, PlayerScale = 0.8f;
        float normalSize = 0.6f, normalMaxScale = 1, normalMaxScaleStayTime = 0.2f;
        float normalFlyTime1 = 0.3f, normalFlyTime2 = 0.3f, normalStayTime = 0.4f, upValue = 100;
    };
    static Tuning& Tune();

    // Wraps node (its "HintText" child hidden by scale 0); null when node has no such child.
    static Ptr Wrap(int type, engine::GameObject* node);

    std::function<void(HintTextElement*)> AniamtionCompleteEvent;
    int popupType = 0;
    engine::Ref<engine::GameObject> root;
    engine::Ref<engine::Transform> animTrans;
    engine::Ref<engine::Text> contentLabel;
    engine::Ref<engine::RectTransform> rectTrans;
    engine::Vector3 create_vec3;
    engine::Vector3 criticleBeginScale{Tune().InitScale, Tune().InitScale, Tune().InitScale};

    void Start(engine::Transform* target, const std::string& content, engine::Vector3 direction, bool isLocalPlayer);

private:
    void Complete();
};

// The pools of hint texts by popup type, their fixed animations and their anchoring over the
// world point where each appeared. One per runtime (Instance).
class HUDPoolObjectManager {
    VANTOR_SYSTEM_TYPE(HUDPoolObjectManager)
public:
    using Ptr = std::shared_ptr<HUDPoolObjectManager>;
    using Spawner = CoreFoundation::ObjectSpawner<HintTextElement::Ptr>;

    static const Ptr& Instance();

    engine::Transform* HintTextRoot() const { return hintTextRoot_.get(); }
    void SetHintTextRoot(engine::Transform* t) { hintTextRoot_ = t; }
    // A second pool of one type is refused (logged); so is a template without "HintText".
    void CreateHintTextPoolObject(int type, engine::GameObject* templ, int count, int increaseMode);
    // Nothing for a type without a pool or a null or destroyed target; the duration is not used.
    void AddHintText(int type, engine::Transform* target, const std::string& content, engine::Vector3 direction,
                     float duration, bool isLocalPlayer);
    // The game application's frame step: playing texts re-anchored over their world points.
    void Update();

    const std::vector<HintTextElement::Ptr>& playing() const { return usingElems_; }
    Spawner* PoolOf(int type);

private:
    void Recycle(HintTextElement* e);

    engine::Ref<engine::Transform> hintTextRoot_;
    std::map<int, std::unique_ptr<Spawner>> hintTextSpawnerMap_;
    std::vector<HintTextElement::Ptr> usingElems_;
};

// A script-driven floating text made from a template by id; the texts of a template form a ring,
// the oldest reused first.
class UIPopText {
    VANTOR_SYSTEM_TYPE(UIPopText)
public:
    using Ptr = std::shared_ptr<UIPopText>;

    static void AddTemplate(const std::string& name, int id);
    static void SetTemplateInitCallback(engine::CallablePtr callback);
    static void InitTemplate(int templateId, int maxCount);
    // Null (logged) without a template, a ring, or with an empty ring.
    static Ptr Create(int tid, const std::string& str, engine::Transform* parent);
    static void Release(const Ptr& text);
    static engine::Tween MakeFadeAction(engine::RectTransform* t, float endValue, float seconds);
    static size_t RingSize(int templateId);

    void SetAction(engine::Tween tween);
    engine::Tween action() const { return action_; }
    void Run(engine::Vector3 pos);
    void SetText(const std::string& s);
    void SetParent(engine::Transform* parent);
    engine::Transform* GetParent() const;
    engine::RectTransform* transform() const { return uiTransform_.get(); }
    engine::Material* material() const;
    bool visible() const;
    void set_visible(bool on);
    bool IsInsertAtFirst = false;
    int templateId = -1;
    // Depth first below parent (this text's own transform when null): each child's name before its subtree.
    engine::RectTransform* GetChild(const std::string& name, engine::RectTransform* parent) const;
    engine::GameObject* gameObject() const { return gameObject_.get(); }

private:
    engine::Ref<engine::GameObject> gameObject_;
    engine::Ref<engine::RectTransform> uiTransform_;
    engine::Ref<engine::Text> textComponent_;
    std::unique_ptr<engine::Material> ownMaterial_;
    engine::Tween action_;
};

}  // namespace vantor::ui
