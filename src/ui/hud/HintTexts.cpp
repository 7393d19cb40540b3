/*
 * Shows short floating texts over the world from two independent pools. For hint texts, a template
 * is registered per type, AddHintText spawns an element and starts its tweens, Update follows its
 * world point on screen, and the completion event hands it back to its spawner. For pop texts,
 * AddTemplate, SetTemplateInitCallback and InitTemplate must come in that order to fill a ring per
 * template id; Create then takes the oldest text, SetAction gives it a tween and Run plays it.
 * Both pools keep their data in one state slot.
 */
#include "ui/hud/HintTexts.h"

#include <algorithm>

#include "assets/AssetManager.h"
#include "assets/CameraManager.h"
#include "engine/core/RuntimeState.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/render/Shader.h"
#include "engine/scene/Instantiate.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenAnimation.h"
#include "framework/log/Log.h"
#include "framework/log/Profiler.h"
#include "render/scene/GlobalEffectClick.h"
#include "ui/panels/UIManager.h"

namespace vantor::ui {

using CoreFoundation::Log;
using engine::GameObject;
using engine::RectTransform;
using engine::Ref;
using engine::Transform;
using engine::Tween;
using engine::Vector3;

namespace {

struct HintTextState {
    HUDPoolObjectManager::Ptr manager;
    std::map<int, Ref<GameObject>> prefabs;
    // Holds the shown texts as well as the hidden ones: Create only rotates a ring, and neither
    // showing nor releasing a text takes it out.
    std::map<int, std::deque<UIPopText::Ptr>> freePopTexts;
    engine::CallablePtr initLuaCallback;
    HintTextElement::Tuning tuning;
};
engine::StateSlot<HintTextState> hintTextState;
HintTextState& TS() { return hintTextState.Get("HUDPoolObjectManager"); }

// Scales x and y only; z stays 1 because the texts are flat.
Vector3 Uniform(float s) { return Vector3(s, s, 1); }

// A rect's local position that the canvas layout keeps: its anchored position moves with it.
void PlaceTextLocal(Transform* t, Vector3 p) {
    if (auto* rt = dynamic_cast<RectTransform*>(t)) {
        // The current layout is needed first, since the anchored position is shifted by the
        // difference between the goal and the present local position.
        rt->EnsureLayout();
        const Vector3 cur = rt->localPosition();
        rt->set_anchoredPosition(rt->anchoredPosition() + engine::Vector2(p.x - cur.x, p.y - cur.y));
    }
    t->set_localPosition(p);
}

Tween MoveLocal(Transform* t, Vector3 to, float seconds) {
    // The callbacks hold a reference instead of the bare pointer, so a tween that outlives its
    // node reads zero and writes nothing.
    Ref<Transform> r(t);
    return Tween::To([r] { return r ? engine::Vector4(r->localPosition(), 0) : engine::Vector4(); },
                     [r](const engine::Vector4& v) {
                         if (r) PlaceTextLocal(r.get(), Vector3(v.x, v.y, v.z));
                     },
                     engine::Vector4(to, 0), seconds)
        .SetTarget(t);
}

// On the vector form, whose small callbacks are stored in place: a pop starts without allocating.
Tween MoveLocalY(Transform* t, float y, float seconds) {
    Ref<Transform> r(t);
    return Tween::To([r] { return engine::Vector4(r ? r->localPosition().y : 0.0f, 0, 0, 0); },
                     [r](const engine::Vector4& v) {
                         if (!r) return;
                         // x and z are read again at every step, so this tween drives the height
                         // alone and leaves other changes to the position intact.
                         Vector3 p = r->localPosition();
                         p.y = v.x;
                         PlaceTextLocal(r.get(), p);
                     },
                     engine::Vector4(y, 0, 0, 0), seconds)
        .SetTarget(t);
}

// The tweens the template authored on the text node (not the ones started here).
void RestartTemplateTweens(Transform* anim) {
    // Looks at the node itself, not at its children.
    std::vector<engine::TweenAnimation*> tweens;
    anim->gameObject()->GetComponents(tweens);
    for (engine::TweenAnimation* t : tweens) t->Restart(false);
}

RectTransform* TextRectOf(GameObject* go) {
    auto* rt = dynamic_cast<RectTransform*>(go->transform());
    return rt ? rt : go->AddComponent<RectTransform>();
}

}  // namespace

VANTOR_STATE(kHintTextState, "HUDPoolObjectManager", hintTextState);

// ---- hint texts ----

HintTextElement::Tuning& HintTextElement::Tune() { return TS().tuning; }

// The node must have a child named HintText, which is what the tweens move and scale; without it
// the result is null. A child without a text component is only logged: the element still runs
// through its animation, but shows no caption.
HintTextElement::Ptr HintTextElement::Wrap(int type, GameObject* node) {
    Transform* anim = node->transform()->Find("HintText");
    if (!anim) return nullptr;
    auto e = std::make_shared<HintTextElement>();
    e->popupType = type;
    e->root = node;
    e->rectTrans = TextRectOf(node);
    // Zero scale hides the text until Start picks a size. The template is wrapped too, so this
    // also applies to it.
    anim->set_localScale(Vector3(0, 0, 0));
    e->animTrans = anim;
    e->contentLabel = anim->gameObject()->GetComponent<engine::Text>();
    if (!e->contentLabel) Log::Error(node->name() + " can not find child width name HintText");
    return e;
}

void HintTextElement::Start(Transform* target, const std::string& content, Vector3 direction, bool isLocalPlayer) {
    // The position is taken once. The text stays at the point where it appeared and does not
    // follow a moving target.
    create_vec3 = target->position();
    // No text starts in the top tenth of the view.
    if (engine::Camera* cam = engine::Camera::main()) {
        Vector3 v = cam->WorldToViewportPoint(create_vec3);
        // Only the height is limited. A point at y 0.97 is moved to 0.9 with the same x and depth,
        // then turned back into a world point for Update to project.
        if (v.y > 0.9f) create_vec3 = cam->ViewportToWorldPoint(Vector3(v.x, 0.9f, v.z));
    }
    if (RectTransform* rt = rectTrans.get()) rt->set_anchoredPosition({create_vec3.x, create_vec3.y});
    // Used without a check: AddHintText has already refused elements whose animated child is gone.
    Transform* anim = animTrans.get();
    // Captures the bare this. That holds because AddHintText keeps the element in usingElems_
    // until Complete has it recycled.
    auto done = [this] { Complete(); };
    const Tuning& t = Tune();
    if (isLocalPlayer) {
        anim->set_localScale(Uniform(t.PlayerScale));
        // Both heights are absolute local values, not steps. The text rises to 80 within 0.5 s,
        // rests until 0.8 s, then rises to 140 and completes at 1.2 s.
        MoveLocalY(anim, 80, 0.5f).SetEase(engine::Ease::Linear);
        MoveLocalY(anim, 140, 0.4f).SetDelay(0.8f).SetEase(engine::Ease::Linear).OnComplete(done);
    } else if (popupType == 2 || popupType == 3) {
        anim->set_localScale(criticleBeginScale);
        RestartTemplateTweens(anim);
        // This scale tween also sets the lifetime: the text completes after
        // CriticalRecycleDuration plus CriticalTweenTime, whatever the length of the tweens
        // authored on the template.
        Tween::Scale(anim, Uniform(CriticalScale), CriticalTweenTime)
            .SetDelay(CriticalRecycleDuration)
            .OnComplete(done);
    } else {
        anim->set_localScale(Uniform(t.normalSize));
        // Growing and shrinking share normalFlyTime1 equally. As the sequence first waits
        // normalMaxScaleStayTime, its scaling ends that much later than the first flight, which
        // starts at once.
        const float half = t.normalFlyTime1 / 2;
        Tween::Sequence()
            .AppendInterval(t.normalMaxScaleStayTime)
            .Append(Tween::Scale(anim, Uniform(t.normalMaxScale), half))
            .Append(Tween::Scale(anim, Uniform(t.normalSize), half));
        Ref<Transform> a(anim);
        // The direction is an offset from the present local position, which Complete has put back
        // to zero for a reused element.
        MoveLocal(anim, anim->localPosition() + direction, t.normalFlyTime1)
            .SetEase(engine::Ease::OutQuart)
            .OnComplete([a, done] {
                if (!a) return;
                // The tuning is read again here, so values changed during the first flight already
                // apply to the second.
                const Tuning& now = Tune();
                // The goal is worked out when the first flight ends: from a height of 50, an
                // upValue of 30 leads to 80. Only this second flight carries done, so the element
                // is not recycled between the two.
                MoveLocalY(a.get(), a->localPosition().y + now.upValue, now.normalFlyTime2)
                    .SetDelay(now.normalStayTime)
                    .SetEase(engine::Ease::InQuart)
                    .OnStart([a] {
                        if (a) RestartTemplateTweens(a.get());
                    })
                    .OnComplete(done);
            });
    }
    if (engine::Text* label = contentLabel.get()) label->set_text(content);
}

void HintTextElement::Complete() {
    // The reset comes before the event, because the handler returns the element to the pool. The
    // next Start adds its direction to the local position and needs it at zero.
    if (Transform* anim = animTrans.get()) {
        PlaceTextLocal(anim, Vector3(0, 0, 0));
        anim->set_localScale(Vector3(0, 0, 0));
    }
    if (AniamtionCompleteEvent) AniamtionCompleteEvent(this);
}

const HUDPoolObjectManager::Ptr& HUDPoolObjectManager::Instance() {
    // The manager is made on first use and then kept by the state slot.
    HintTextState& s = TS();
    if (!s.manager) s.manager = std::make_shared<HUDPoolObjectManager>();
    return s.manager;
}

HUDPoolObjectManager::Spawner* HUDPoolObjectManager::PoolOf(int type) {
    auto it = hintTextSpawnerMap_.find(type);
    return it == hintTextSpawnerMap_.end() ? nullptr : it->second.get();
}

void HUDPoolObjectManager::CreateHintTextPoolObject(int type, GameObject* templ, int count, int increaseMode) {
    // The first registration of a type wins; a second one is logged and changes nothing.
    if (PoolOf(type)) {
        Log::Error("A Same Key in Spawner Map -->" + std::to_string(type));
        return;
    }
    if (!templ) {
        Log::Error("HUDPoolObjectManager.CreateHintTextPoolObject: no template for type " + std::to_string(type));
        return;
    }
    // Refused here, so that no later text finds a template it cannot move.
    HintTextElement::Ptr model = HintTextElement::Wrap(type, templ);
    if (!model) {
        Log::Error(templ->name() + " can not find child width name HintText");
        return;
    }
    // The spawner calls this to clone an element. Capturing this is sound because the manager owns
    // the spawner through its map. A source whose node is gone gives null.
    auto spawner = std::make_unique<Spawner>([this, type](const HintTextElement::Ptr& t) -> HintTextElement::Ptr {
        GameObject* src = t ? t->root.get() : nullptr;
        if (!src) return nullptr;
        GameObject* copy = engine::Instantiate(src);
        HintTextElement::Ptr e = HintTextElement::Wrap(type, copy);
        // The root should be set before the pool is built: copies made without one are not
        // parented here, and nothing moves them later.
        if (e && hintTextRoot_) copy->transform()->SetParent(hintTextRoot_.get(), false);
        return e;
    });
    spawner->SetIncreaseMode(increaseMode);
    // The pointer stays valid after the move into the map, since moving a unique_ptr does not move
    // the spawner itself.
    Spawner* raw = spawner.get();
    hintTextSpawnerMap_[type] = std::move(spawner);
    raw->Build(model, count);
}

void HUDPoolObjectManager::AddHintText(int type, Transform* target, const std::string& content, Vector3 direction,
                                       float, bool isLocalPlayer) {
    // An unknown type or a missing target is ignored without a log entry. The unnamed float
    // parameter has no effect.
    Spawner* pool = PoolOf(type);
    if (!pool || !target) return;
    HintTextElement::Ptr e = pool->Spawn();
    if (!e || !e->root || !e->animTrans) return;
    if (!e->root->activeInHierarchy()) e->root->SetActive(true);
    // Set before Start, so that the handler is in place for whichever tween completes. It is
    // assigned anew at each spawn.
    e->AniamtionCompleteEvent = [this](HintTextElement* done) { Recycle(done); };
    e->Start(target, content, direction, isLocalPlayer);
    usingElems_.push_back(std::move(e));
}

void HUDPoolObjectManager::Recycle(HintTextElement* e) {
    auto it = std::find_if(usingElems_.begin(), usingElems_.end(),
                           [e](const HintTextElement::Ptr& p) { return p.get() == e; });
    // An element that is no longer in use is ignored, so a repeated completion cannot put it in
    // the pool twice.
    if (it == usingElems_.end()) return;
    // Recycle is called from inside the element's own Complete. Without this copy, erasing the
    // entry could destroy the element while its method is still running.
    HintTextElement::Ptr keep = *it;
    usingElems_.erase(it);
    // The element goes back by its own type, the one it was wrapped with. If that type has no
    // pool, the element is dropped here.
    Spawner* pool = PoolOf(keep->popupType);
    if (!pool) {
        Log::Info("----回收不到-->" + std::to_string(keep->popupType));
        return;
    }
    pool->Recycle(keep);
}

void HUDPoolObjectManager::Update() {
    if (usingElems_.empty()) return;
    // The UI module's WorldToUIPoint: the main camera manager's camera. Without one (a scene
    // switch) the texts stay where they are this frame.
    assets::CameraManager* main = assets::CameraManager::Main();
    engine::Camera* cam = main ? main->Camera() : nullptr;
    if (!cam) return;
    CoreFoundation::Profiler::BeginSample("HUDPoolObjectManager.Update");
    // Moves only the root, while the tweens move its HintText child. The two add up, so the flight
    // is relative to the projected world point.
    for (const HintTextElement::Ptr& e : usingElems_)
        if (RectTransform* rt = e->rectTrans.get())
            rt->set_anchoredPosition(UIManager::WorldToUIPoint(cam, e->create_vec3));
    CoreFoundation::Profiler::EndSample();
}

// ---- pop texts ----

void UIPopText::AddTemplate(const std::string& name, int id) {
    HintTextState& s = TS();
    // An id keeps its first template; later calls with the same id do nothing, even with another
    // name.
    if (s.prefabs.count(id)) return;
    GameObject* templ = assets::AssetManager::Load<GameObject>(name);
    if (!templ) {
        Log::Error("UIPopText.AddTemplate: " + name + " does not load");
        return;
    }
    s.prefabs[id] = templ;
    // The loaded object itself is switched off. It remains the source for copies and for the scale
    // and rotation that Create restores.
    templ->SetActive(false);
}

// Has to be set before InitTemplate, which calls it once for each node it builds and logs an error
// for each one when it is missing.
void UIPopText::SetTemplateInitCallback(engine::CallablePtr callback) { TS().initLuaCallback = std::move(callback); }

void UIPopText::InitTemplate(int templateId, int maxCount) {
    HintTextState& s = TS();
    auto pit = s.prefabs.find(templateId);
    if (pit == s.prefabs.end() || !pit->second) {
        Log::Error("UIPopText template id : " + std::to_string(templateId) + " dont exist!");
        return;
    }
    std::deque<Ptr>& ring = s.freePopTexts[templateId];
    // The ring grows but never shrinks: with 5 texts, a maxCount of 8 adds 3 and a maxCount of 3
    // adds none.
    while (int(ring.size()) < maxCount) {
        auto t = std::make_shared<UIPopText>();
        t->templateId = templateId;
        ring.push_back(std::move(t));
    }
    for (const Ptr& t : ring) {
        // Entries that already have a node are skipped, so a repeated call builds nodes only for
        // new texts and for those whose node is gone.
        if (t->gameObject_) continue;
        GameObject* copy = engine::Instantiate(pit->second.get());
        t->gameObject_ = copy;
        t->uiTransform_ = TextRectOf(copy);
        t->textComponent_ = copy->GetComponent<engine::Text>();
        if (engine::Text* text = t->textComponent_.get()) {
            // Its own material, so that a fade touches this text alone.
            t->ownMaterial_ = std::make_unique<engine::Material>(text->material());
            text->set_material(t->ownMaterial_.get());
        }
        copy->transform()->SetParent(render::UIRootUtils::Current().uiPopPanelsTransform.get(), true);
        if (const engine::CallablePtr& cb = s.initLuaCallback) {
            // A throwing callback is logged and the loop goes on, so one failure does not leave
            // the remaining texts without nodes.
            try {
                std::vector<engine::Variant> args{engine::VariantTraits<Ptr>::To(t),
                                                  engine::Variant(int64_t(templateId))};
                std::vector<engine::Variant> results;
                cb->Invoke(args, results);
            } catch (const std::exception& e) {
                Log::Error(std::string("UIPopText initilize lua callback failed: ") + e.what());
            }
        } else {
            Log::Error("UIPopText initilize lua callback is null");
        }
        copy->SetActive(false);
    }
}

UIPopText::Ptr UIPopText::Create(int tid, const std::string& str, Transform* parent) {
    HintTextState& s = TS();
    auto pit = s.prefabs.find(tid);
    if (pit == s.prefabs.end() || !pit->second) {
        Log::Error("UIPopText template id : " + std::to_string(tid) + " dont exist!");
        return nullptr;
    }
    auto rit = s.freePopTexts.find(tid);
    if (rit == s.freePopTexts.end()) {
        Log::Error("UIPopText template id : " + std::to_string(tid) + " pool dont exist!");
        return nullptr;
    }
    std::deque<Ptr>& ring = rit->second;
    if (ring.empty()) {
        Log::Error("UIPopText template id : " + std::to_string(tid) + " pool is empty!");
        return nullptr;
    }
    // The oldest text is reused, even while it is still shown.
    Ptr t = ring.front();
    // Taking the front and adding it at the back keeps the size constant. From A, B, C the call
    // returns A and leaves B, C, A; a fourth call returns A again.
    ring.pop_front();
    ring.push_back(t);
    GameObject* go = t->gameObject_.get();
    // The entry has already moved to the back, so the next call tries the following text instead
    // of meeting the same dead one.
    if (!go) return nullptr;
    go->SetActive(true);
    t->SetParent(parent ? parent : render::UIRootUtils::Current().uiPopPanelsTransform.get());
    Transform* templ = pit->second->transform();
    // Restored after SetParent, which keeps the world placement and so may change the local scale
    // and rotation. This also clears what an earlier animation left behind.
    go->transform()->set_localScale(templ->localScale());
    go->transform()->set_localRotation(templ->localRotation());
    t->SetText(str);
    return t;
}

// Only hides the text and moves it to the pool root. Its place in the ring is untouched, so Create
// may hand it out again when its turn comes.
void UIPopText::Release(const Ptr& text) {
    if (!text || !text->gameObject_) return;
    text->gameObject_->SetActive(false);
    text->gameObject_->transform()->SetParent(render::UIRootUtils::Current().uiPopPanelsPoolTransform.get(), true);
}

// Counts shown and hidden texts alike; an id without a ring gives 0.
size_t UIPopText::RingSize(int templateId) {
    HintTextState& s = TS();
    auto it = s.freePopTexts.find(templateId);
    return it == s.freePopTexts.end() ? 0 : it->second.size();
}

Tween UIPopText::MakeFadeAction(RectTransform* t, float endValue, float seconds) {
    engine::Text* text = t ? t->gameObject()->GetComponent<engine::Text>() : nullptr;
    if (!text) throw ArgumentError("UIPopText.MakeFadeAction: the transform has no text");
    Ref<engine::Text> r(text);
    // The property id is looked up once, on the first call, and shared by all later fades.
    static const int colorId = engine::Shader::PropertyToID("_Color");
    Tween tw = Tween::ToFloat([r] { return r ? r->color().a : 0.0f; },
                              [r](float a) {
                                  if (!r) return;
                                  engine::Color c = r->color();
                                  c.a = a;
                                  r->set_color(c);
                                  // The colour goes to the material as well as to the text. This
                                  // is why InitTemplate gives each text a material of its own: on
                                  // a shared one, a fade would reach the others.
                                  if (engine::Material* m = r->material()) m->SetColor(colorId, c);
                              },
                              endValue, seconds)
                   .SetTarget(t)
                   .OnComplete([] {});
    // Handed out paused, so the fade begins only when Run restarts it.
    tw.Pause();
    return tw;
}

void UIPopText::SetAction(Tween tween) {
    // Without this check, setting the same tween again would kill the very tween that is to be
    // kept.
    if (tween == action_) return;
    if (action_) action_.Kill(false);
    action_ = tween;
    // An empty tween just removes the old action; Run then shows and places the text without
    // animating it.
    if (!tween) return;
    // The tween has to survive its completion, because Run restarts the same one each time the
    // text is reused.
    tween.SetAutoKill(false);
    tween.Pause();
    // Captures references instead of this, so the completion stays valid if the text object is
    // gone. It hides the node and parks it as Release does.
    Ref<GameObject> go = gameObject_;
    Ref<RectTransform> rt = uiTransform_;
    tween.OnComplete([go, rt] {
        if (!go) return;
        go->SetActive(false);
        go->transform()->SetParent(render::UIRootUtils::Current().uiPopPanelsPoolTransform.get(), true);
    });
}

void UIPopText::Run(Vector3 pos) {
    // The completion of the last run switched the node off, so it is switched on again before the
    // action restarts.
    if (GameObject* go = gameObject_.get()) go->SetActive(true);
    if (action_) action_.Restart();
    // Written after the restart, so pos is the last position set by this call.
    if (RectTransform* rt = uiTransform_.get()) PlaceTextLocal(rt, pos);
}

void UIPopText::SetText(const std::string& str) {
    if (engine::Text* t = textComponent_.get()) t->set_text(str);
}

void UIPopText::SetParent(Transform* parent) {
    RectTransform* rt = uiTransform_.get();
    if (!rt) return;
    rt->SetParent(parent, true);
    // The count already includes this text. Joining two children makes three, which is odd, so it
    // goes first; joining one makes two, and it stays where it is. Successive texts therefore
    // alternate between the two ends.
    if (IsInsertAtFirst && parent && parent->childCount() % 2 == 1) rt->SetAsFirstSibling();
}

Transform* UIPopText::GetParent() const { return uiTransform_ ? uiTransform_->parent() : nullptr; }

engine::Material* UIPopText::material() const { return textComponent_ ? textComponent_->material() : nullptr; }

// Looks at the node's own flag only, so a text under an inactive parent can still count as
// visible.
bool UIPopText::visible() const { return gameObject_ && gameObject_->activeSelf(); }

void UIPopText::set_visible(bool on) {
    if (GameObject* go = gameObject_.get()) go->SetActive(on);
}

namespace {
// Tests a child before its descendants and finishes that subtree before the next sibling. The
// starting node itself is never a result.
RectTransform* FindDepthFirst(Transform* parent, const std::string& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        Transform* c = parent->GetChild(i);
        if (c->gameObject()->name() == name) {
            // A node with the right name but no rect transform does not end the search; its
            // children are still looked through.
            if (auto* rt = dynamic_cast<RectTransform*>(c)) return rt;
        }
        if (RectTransform* found = FindDepthFirst(c, name)) return found;
    }
    return nullptr;
}
}  // namespace

RectTransform* UIPopText::GetChild(const std::string& name, RectTransform* parent) const {
    // Without a parent the search starts at the text's own node; if that is gone too, the result
    // is null.
    Transform* from = parent ? parent : uiTransform_.get();
    return from ? FindDepthFirst(from, name) : nullptr;
}

// ---- script surface ----

VANTOR_DEFINE_SYSTEM_TYPE(HUDPoolObjectManager, "HUDPoolObjectManager", void)
void HUDPoolObjectManager::Bind(engine::ClassBuilder<HUDPoolObjectManager>& b) {
    b.StaticProperty<Ptr>("Instance", [] { return Instance(); })
        .Property("HintTextRoot", &HUDPoolObjectManager::HintTextRoot, &HUDPoolObjectManager::SetHintTextRoot)
        .Method("CreateHintTextPoolObject", &HUDPoolObjectManager::CreateHintTextPoolObject)
        .Method("AddHintText", &HUDPoolObjectManager::AddHintText)
        .Method("Update", &HUDPoolObjectManager::Update);
}

VANTOR_DEFINE_SYSTEM_TYPE(UIPopText, "UIPopText", void)
void UIPopText::Bind(engine::ClassBuilder<UIPopText>& b) {
    b.StaticMethod("AddTemplate", [](const std::string& n, int id) { AddTemplate(n, id); })
        .StaticMethod("SetTemplateInitCallback", [](engine::CallablePtr cb) { SetTemplateInitCallback(std::move(cb)); })
        .StaticMethod("InitTemplate", [](int id, int n) { InitTemplate(id, n); })
        .StaticMethod("Create", [](int id, const std::string& s, Transform* p) { return Create(id, s, p); })
        .StaticMethod("Release", [](const Ptr& t) { Release(t); })
        .StaticMethod("MakeFadeAction",
                      [](RectTransform* t, float end, float secs) {
                          // The script gets a shared handle to a copy of the tween object, which
                          // it can pass on to SetAction.
                          return std::make_shared<Tween>(MakeFadeAction(t, end, secs));
                      })
        .Method("SetAction", [](UIPopText& p, std::shared_ptr<Tween> t) { p.SetAction(t ? *t : Tween()); })
        .Property("action", [](UIPopText& p) { return p.action() ? std::make_shared<Tween>(p.action()) : nullptr; })
        .Method("Run", &UIPopText::Run)
        .Method("SetText", &UIPopText::SetText)
        .Method("SetParent", &UIPopText::SetParent)
        .Method("GetParent", &UIPopText::GetParent)
        .Method("GetChild", &UIPopText::GetChild)
        .Property("transform", &UIPopText::transform)
        .Property("material", &UIPopText::material)
        .Property("visible", &UIPopText::visible, &UIPopText::set_visible)
        .Field("IsInsertAtFirst", &UIPopText::IsInsertAtFirst, engine::PropNone)
        .Field("templateId", &UIPopText::templateId, engine::PropNone);
}

}  // namespace vantor::ui
