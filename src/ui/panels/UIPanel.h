#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBatcher.h"
#include "engine/core/Callable.h"
#include "engine/scene/Behaviour.h"
#include "engine/tween/Tween.h"

namespace vantor::engine {
class Image;
class RawImage;
class Sprite;
class Texture;
}  // namespace vantor::engine

namespace vantor::ui {

// The component every panel carries: batches the panel's own asset and image requests (nothing
// loads until BeginLoad) and keeps its tweens behind small 1-based handles.
class UIPanel : public engine::Behaviour {
    VANTOR_OBJECT(UIPanel, engine::Behaviour)
public:
    using HandleCallback = std::function<void(const CoreFoundation::YieldHandle::Ptr&)>;
    using UserDataCallback =
        std::function<void(const CoreFoundation::YieldHandle::Ptr&, const engine::VariantList& userDatas)>;

    // One tween of the panel. It is held with auto-kill off, so that running it again restarts it.
    class TweenAction : public std::enable_shared_from_this<TweenAction> {
    public:
        void Set(engine::Tween t);  // held by a shared pointer already
        void Run() const { tween_.Restart(true); }
        void Stop() const { tween_.Pause(); }
        void OnCompleted() const {
            if (CompleteCallback) CompleteCallback();
        }
        const engine::Tween& tween() const { return tween_; }
        std::function<void()> CompleteCallback;

    private:
        engine::Tween tween_;
        bool held_ = false;
    };

    std::string defaultGroup;  // set on the template; read by the scripts

    const std::string& Name() const;
    bool IsShow() const;

    void RequestLoad(const std::string& assetPath);
    void RequestLoad(const std::string& assetPath, int count);
    void RequestLoad(const std::string& assetPath, HandleCallback callback);
    void RequestLoad(const std::string& assetPath, int count, HandleCallback callback);
    void RequestLoad(const std::string& assetPath, int count, engine::VariantList userDatas, UserDataCallback callback);
    // Shows the loaded sprite on the image; else defSprite when given; else leaves the image be.
    void RequestLoad(const std::string& assetPath, engine::Image* image, engine::Sprite* defSprite = nullptr);
    // The same for a raw image and a texture.
    void RequestLoad(const std::string& assetPath, engine::RawImage* image, engine::Texture* defTexture = nullptr);
    // A null callback requests nothing; else it gets the texture or sprite, or null.
    void RequestLoadImageAsset(const std::string& assetPath, std::function<void(engine::Texture*)> callback);
    void RequestLoadImageAsset(const std::string& assetPath, std::function<void(engine::Sprite*)> callback);
    void BeginLoad(std::function<void()> callback = nullptr);

    int RunTweenAction(engine::Tween tween, std::function<void()> callback);
    void StopTweenAction(int handle);  // outside 1..count: ignored
    size_t tweenCount() const { return tweenArray_.size(); }
    assets::AssetBatcher* assetLoader() const { return assetLoader_.get(); }

protected:
    void Awake() override;

private:
    assets::AssetBatcher& Loader();
    std::vector<std::shared_ptr<TweenAction>> tweenArray_;
    std::unique_ptr<assets::AssetBatcher> assetLoader_;
};

}  // namespace vantor::ui
