/*
 * Queues a panel's asset requests on one AssetBatcher and plays its tweens by number. The
 * RequestLoad overloads ask the batcher for a handle and hang any follow-up on it: cloning the
 * asset, calling back or filling an image. BeginLoad then begins the batch, and its callback
 * listens on the batch's own handle. Tweens sit in shared TweenActions, and an action's place in
 * tweenArray_ plus one is the handle that RunTweenAction returns and StopTweenAction takes. Bind
 * offers the same calls to scripts by wrapping their callables in C++ functions.
 */
#include "ui/panels/UIPanel.h"

#include "assets/AssetManager.h"
#include "engine/core/Ref.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "framework/handles/CloneHandle.h"

namespace vantor::ui {

using CoreFoundation::YieldHandle;

// Takes over a tween, killing the one held before. The action must already be owned by a
// shared_ptr, since weak_from_this() would otherwise give an empty pointer and the completion
// would go nowhere.
void UIPanel::TweenAction::Set(engine::Tween t) {
    // Setting the held tween again must do nothing, or the Kill below would end the very tween
    // being set. held_ lets the first Set through even when t equals the default tween_.
    if (held_ && t == tween_) return;
    tween_.Kill();
    tween_ = t;
    held_ = true;
    if (!t.IsValid()) return;
    t.SetAutoKill(false);
    // Held still until Run restarts it, so taking a tween over does not play it.
    t.Pause();
    // The tween may outlive its panel (the panel kills nothing it holds).
    t.OnComplete([self = weak_from_this()] {
        // Once the action is gone the lock fails and the completion is ignored.
        if (auto a = self.lock()) a->OnCompleted();
    });
}

void UIPanel::Awake() { Loader(); }

// Created on first use, so a request made before Awake has run still finds a batcher. The
// concurrency is read once, at creation; later changes to it do not reach this panel.
assets::AssetBatcher& UIPanel::Loader() {
    if (!assetLoader_) assetLoader_ = std::make_unique<assets::AssetBatcher>(assets::AssetManager::LoadConcurrency());
    return *assetLoader_;
}

const std::string& UIPanel::Name() const { return gameObject()->name(); }
// Asks the whole hierarchy, so a panel that is itself active under an inactive parent counts as
// not shown.
bool UIPanel::IsShow() const { return gameObject()->activeInHierarchy(); }

void UIPanel::RequestLoad(const std::string& assetPath) { Loader().Request(assetPath); }

void UIPanel::RequestLoad(const std::string& assetPath, int count) {
    assets::AssetHandle::Ptr h = Loader().Request(assetPath);
    // The clones are set up before the asset is there, so CloneAsync gets a function that reads it
    // later instead of the asset itself. A count of zero or less leaves a plain load.
    if (count > 0)
        CoreFoundation::CloneHandle::CloneAsync(
            h, [h] { return h->Asset(); }, count);
}

void UIPanel::RequestLoad(const std::string& assetPath, HandleCallback callback) {
    assets::AssetHandle::Ptr h = Loader().Request(assetPath);
    // The lambda keeps the handle as well as the callback, so the callback receives the typed
    // pointer and the handle is still there when it fires.
    if (callback) h->Listen([callback, h](YieldHandle*) { callback(h); });
}

void UIPanel::RequestLoad(const std::string& assetPath, int count, HandleCallback callback) {
    assets::AssetHandle::Ptr h = Loader().Request(assetPath);
    // What the callback waits for: the load itself, or with a positive count the clone handle that
    // replaces it. With count 0 the callback gets the asset handle, with count 3 the handle for
    // the three clones.
    YieldHandle::Ptr target = h;
    if (count > 0)
        target = CoreFoundation::CloneHandle::CloneAsync(
            h, [h] { return h->Asset(); }, count);
    if (callback) target->Listen([callback, target](YieldHandle*) { callback(target); });
}

void UIPanel::RequestLoad(const std::string& assetPath, int count, engine::VariantList userDatas,
                          UserDataCallback callback) {
    assets::AssetHandle::Ptr h = Loader().Request(assetPath);
    YieldHandle::Ptr target = h;
    if (count > 0)
        target = CoreFoundation::CloneHandle::CloneAsync(
            h, [h] { return h->Asset(); }, count);
    // The user data travels with the listener and comes back as its second argument. Without a
    // callback it is dropped, while the load and the clones are still requested.
    if (callback)
        target->Listen([callback, target](YieldHandle*, const engine::VariantList& data) { callback(target, data); },
                       std::move(userDatas));
}

void UIPanel::RequestLoad(const std::string& assetPath, engine::Image* image, engine::Sprite* defSprite) {
    assets::AssetHandle::Ptr h = Loader().Request(assetPath, &engine::Sprite::StaticType());
    // The image may be destroyed while the load is running, so the listener holds Refs and tests
    // them instead of keeping raw pointers.
    engine::Ref<engine::Image> img(image);
    engine::Ref<engine::Sprite> def(defSprite);
    h->Listen([h, img, def](YieldHandle*) {
        if (!img) return;
        engine::Object* a = h->Asset();
        // The type is checked again before the cast, so an asset of another class is treated like
        // a missing one and falls back to the default sprite.
        if (a && a->IsA(engine::Sprite::StaticType())) img->set_sprite(static_cast<engine::Sprite*>(a));
        else if (def) img->set_sprite(def.get());
    });
}

void UIPanel::RequestLoad(const std::string& assetPath, engine::RawImage* image, engine::Texture* defTexture) {
    assets::AssetHandle::Ptr h = Loader().Request(assetPath, &engine::Texture::StaticType());
    engine::Ref<engine::RawImage> img(image);
    engine::Ref<engine::Texture> def(defTexture);
    h->Listen([h, img, def](YieldHandle*) {
        if (!img) return;
        engine::Object* a = h->Asset();
        if (a && a->IsA(engine::Texture::StaticType())) img->set_texture(static_cast<engine::Texture*>(a));
        else if (def) img->set_texture(def.get());
    });
}

namespace {
// Shared by both RequestLoadImageAsset overloads. The listener calls back whatever the outcome,
// turning a missing asset or one of the wrong class into null, so the caller has one failure case
// to handle.
template <class T>
void RequestTyped(assets::AssetBatcher& loader, const std::string& path, std::function<void(T*)> callback) {
    if (!callback) return;
    assets::AssetHandle::Ptr h = loader.Request(path, &T::StaticType());
    h->Listen([h, callback](YieldHandle*) {
        engine::Object* a = h->Asset();
        callback(a && a->IsA(T::StaticType()) ? static_cast<T*>(a) : nullptr);
    });
}
}  // namespace

void UIPanel::RequestLoadImageAsset(const std::string& assetPath, std::function<void(engine::Texture*)> callback) {
    RequestTyped<engine::Texture>(Loader(), assetPath, std::move(callback));
}
void UIPanel::RequestLoadImageAsset(const std::string& assetPath, std::function<void(engine::Sprite*)> callback) {
    RequestTyped<engine::Sprite>(Loader(), assetPath, std::move(callback));
}

void UIPanel::BeginLoad(std::function<void()> callback) {
    YieldHandle::Ptr batch = Loader().Begin();
    // The callback hangs on the handle that Begin returns; when there is none, it is not called.
    if (callback && batch) batch->Listen([callback](YieldHandle*) { callback(); });
}

// Finds the action that already holds this tween, or adds one, and plays it from the start.
// Entries are not removed, so a handle stays valid as long as the panel: with three tweens held,
// running the second again returns 2, and a new tween returns 4.
int UIPanel::RunTweenAction(engine::Tween tween, std::function<void()> callback) {
    for (size_t i = 0; i < tweenArray_.size(); ++i) {
        TweenAction& a = *tweenArray_[i];
        if (!(a.tween() == tween)) continue;
        // Replaced on each run, so a null callback here also clears the one from an earlier run.
        a.CompleteCallback = std::move(callback);
        a.Run();
        return static_cast<int>(i + 1);
    }
    // Made shared before Set, which needs a weak pointer to it for the completion callback.
    auto a = std::make_shared<TweenAction>();
    a->Set(tween);
    a->CompleteCallback = std::move(callback);
    a->Run();
    tweenArray_.push_back(std::move(a));
    return static_cast<int>(tweenArray_.size());
}

void UIPanel::StopTweenAction(int handle) {
    // Handles start at 1, so 0 can stand for no tween and is ignored here.
    if (handle < 1 || handle > static_cast<int>(tweenArray_.size())) return;
    // Only pauses: the entry keeps its tween and its handle, and RunTweenAction can play it again.
    tweenArray_[static_cast<size_t>(handle - 1)]->Stop();
}

namespace {

// Compared whole with the callable's kind(), so the text must match exactly or a texture callback
// would be handed a sprite.
constexpr std::string_view kTextureCallback = "System_Action_engine_Texture";

// Invokes a script callable and drops whatever it returns. The callers test fn for null first.
void Call(const engine::CallablePtr& fn, std::vector<engine::Variant> args) {
    std::vector<engine::Variant> results;
    fn->Invoke(args, results);
}

UIPanel::HandleCallback HandleFn(engine::CallablePtr fn) {
    // An empty function rather than a wrapper around null, so the "if (callback)" tests in
    // RequestLoad skip the listener.
    if (!fn) return nullptr;
    return [fn](const YieldHandle::Ptr& h) { Call(fn, {engine::VariantTraits<YieldHandle::Ptr>::To(h)}); };
}

}  // namespace

VANTOR_DEFINE_TYPE(UIPanel, "UIPanel")
void UIPanel::Bind(engine::ClassBuilder<UIPanel>& b) {
    using engine::CallablePtr;
    using engine::Variant;
    b.Field("defaultGroup", &UIPanel::defaultGroup)
        .Property("Name", [](UIPanel& p) { return p.Name(); })
        .Method("IsShow", [](UIPanel& p) { return p.IsShow(); })
        .Method("RequestLoad", [](UIPanel& p, std::string path) { p.RequestLoad(path); })
        .Method("RequestLoad", [](UIPanel& p, std::string path, int count) { p.RequestLoad(path, count); })
        .Method("RequestLoad", [](UIPanel& p, std::string path, CallablePtr fn) { p.RequestLoad(path, HandleFn(fn)); })
        .Method("RequestLoad", [](UIPanel& p, std::string path, engine::Image* image) { p.RequestLoad(path, image); })
        .Method("RequestLoad",
                [](UIPanel& p, std::string path, engine::RawImage* image) { p.RequestLoad(path, image); })
        .Method("RequestLoad", [](UIPanel& p, std::string path, int count,
                                  CallablePtr fn) { p.RequestLoad(path, count, HandleFn(fn)); })
        .Method("RequestLoad", [](UIPanel& p, std::string path, engine::Image* image,
                                  engine::Sprite* def) { p.RequestLoad(path, image, def); })
        .Method("RequestLoad", [](UIPanel& p, std::string path, engine::RawImage* image,
                                  engine::Texture* def) { p.RequestLoad(path, image, def); })
        .Method("RequestLoad",
                [](UIPanel& p, std::string path, int count, engine::VariantList data, CallablePtr fn) {
                    // Stays empty when the script passes no function; RequestLoad then adds no
                    // listener.
                    UserDataCallback cb;
                    if (fn)
                        cb = [fn](const YieldHandle::Ptr& h, const engine::VariantList& d) {
                            Call(fn, {engine::VariantTraits<YieldHandle::Ptr>::To(h), Variant(d)});
                        };
                    p.RequestLoad(path, count, std::move(data), std::move(cb));
                })
        .Method("RequestLoadImageAsset",
                [](UIPanel& p, std::string path, CallablePtr fn) {
                    if (!fn) return;  // nothing requested
                    // The script names which it wants by the callback's type: a texture for a
                    // texture callback, else (a plain function too) a sprite.
                    if (fn->kind() == kTextureCallback)
                        p.RequestLoadImageAsset(path, std::function<void(engine::Texture*)>([fn](engine::Texture* t) {
                                                    Call(fn, {Variant(static_cast<const engine::Object*>(t))});
                                                }));
                    else
                        p.RequestLoadImageAsset(path, std::function<void(engine::Sprite*)>([fn](engine::Sprite* s) {
                                                    Call(fn, {Variant(static_cast<const engine::Object*>(s))});
                                                }));
                })
        .Method("BeginLoad", [](UIPanel& p) { p.BeginLoad(); })
        .Method("BeginLoad",
                [](UIPanel& p, CallablePtr fn) {
                    p.BeginLoad(fn ? std::function<void()>([fn] { Call(fn, {}); }) : nullptr);
                })
        .Method("RunTweenAction",
                [](UIPanel& p, std::shared_ptr<engine::Tween> t, CallablePtr fn) {
                    // A nil tween from the script becomes a default Tween, so it takes the same
                    // path as any other and still yields a handle.
                    return p.RunTweenAction(t ? *t : engine::Tween(),
                                            fn ? std::function<void()>([fn] { Call(fn, {}); }) : nullptr);
                })
        .Method("StopTweenAction", [](UIPanel& p, int handle) { p.StopTweenAction(handle); });
}

}  // namespace vantor::ui
