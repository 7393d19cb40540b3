#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace vantor::CoreFoundation {

class VantorController;

struct VantorControllerInfo {
    std::type_index type;
    std::shared_ptr<VantorController> controller;
    explicit VantorControllerInfo(std::shared_ptr<VantorController> c);
};

// Behaviour added to one scene node without being a component. A static registry keeps each
// node's controllers (at most one of each exact class), highest priority first once a priority
// has changed; the application runs them every frame and late frame for active nodes.
class VantorController : public std::enable_shared_from_this<VantorController> {
public:
    virtual ~VantorController() = default;

    engine::Ref<engine::GameObject> gameObject;
    engine::Ref<engine::Transform> transform;

    virtual void OnInitialize() {}
    virtual void OnUpdate() {}
    virtual void OnLateUpdate() {}
    virtual void OnShutdown() {}
    virtual void OnSkinned() {}
    virtual void OnSkinning() {}
    virtual void OnChildAdded(engine::Transform* child) {}
    virtual void OnChildRemoved(engine::Transform* child) {}
    virtual void OnPriorityChanged();

    int Priority() const { return priority; }
    void SetPriority(int value);

    void Shutdown();
    void TouchSkinning();
    void TouchSkinned();
    void TouchChildAdded(engine::Transform* child);
    void TouchChildRemoved(engine::Transform* child);

    // Registry.
    static std::shared_ptr<VantorController> AttachController(engine::GameObject* node,
                                                              std::shared_ptr<VantorController> controller);
    template <class T>
    static std::shared_ptr<T> AttachController(engine::GameObject* node) {
        return std::static_pointer_cast<T>(AttachController(node, std::make_shared<T>()));
    }
    static bool DetachController(engine::GameObject* node, std::type_index type);
    template <class T>
    static bool DetachController(engine::GameObject* node) {
        return DetachController(node, typeid(T));
    }
    static std::shared_ptr<VantorController> GetController(engine::GameObject* node, std::type_index type);
    template <class T>
    static std::shared_ptr<T> GetController(engine::GameObject* node) {
        return std::static_pointer_cast<T>(GetController(node, typeid(T)));
    }
    // Once per entry in list order: the controller as a T, or null when it is not one.
    template <class T>
    static void ForeachControllers(engine::GameObject* node, const std::function<void(T*)>& callback) {
        if (!node || !callback) return;
        for (const auto& c : Snapshot(node)) callback(dynamic_cast<T*>(c.get()));
    }
    template <class T>
    void ForeachControllers(const std::function<void(T*)>& callback) {
        ForeachControllers<T>(gameObject.get(), callback);
    }

    // Every node's OnUpdate, then the effects' frame step (AppServices::effectsFrame).
    static void Update();
    static void LateUpdate();
    static size_t NodeCount();

    bool attached() const { return attached_; }

protected:
    int priority = -1;

private:
    friend struct VantorControllerState;
    struct NodeEntry {
        engine::Ref<engine::GameObject> node;
        std::vector<VantorControllerInfo> list;
    };
    static std::map<int32_t, NodeEntry>& Map();
    static NodeEntry* Find(const engine::GameObject* node);
    static std::vector<std::shared_ptr<VantorController>> Snapshot(const engine::GameObject* node);
    static void Pass(bool late);
    static void RemoveEntry(NodeEntry& entry, int32_t nodeId, size_t at);
    bool attached_ = false;
};

// Moves its node after a target; Custom, when set, replaces the built-in motion.
class FollowController : public VantorController {
public:
    engine::Ref<engine::Transform> Target;
    std::function<void(engine::Transform* self, engine::Transform* target)> Custom;
    float MoveSpeed() const { return moveSpeed_; }
    float RotateSpeed() const { return rotateSpeed_; }

    void OnInitialize() override { SetPriority(9000); }
    void OnLateUpdate() override;

private:
    float moveSpeed_ = 0;
    float rotateSpeed_ = 0;
};

}  // namespace vantor::CoreFoundation
