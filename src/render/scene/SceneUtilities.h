#pragma once
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Variant.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"

namespace vantor::render {

// One object of a loop group: where its loop starts and its offset along the loop.
struct LoopMover {
    engine::Ref<engine::GameObject> obj;
    engine::Vector3 pos;
    float olen = 0;
};

// Slides a group of objects endlessly along the node's forward axis, each wrapped within
// `moveRange` (scrolling clouds, conveyor scenery).
class LoopGroupMover : public engine::Behaviour {
    VANTOR_OBJECT(LoopGroupMover, engine::Behaviour)
public:
    float moveRange = 0.01f;  // length of the loop
    float speed = 1;  // loops per second
    // Authored references are held as handles: an object destroyed meanwhile reads null.
    std::vector<engine::Ref<engine::GameObject>> objectList;

    float MoveRange() const { return moveRange; }
    void SetMoveRange(float v);
    float Speed() const { return speed; }
    void SetSpeed(float v);
    const std::vector<engine::Ref<engine::GameObject>>& ObjectList() const { return objectList; }
    void UpdateMoveSpeed() { moveSpeed_ = speed * moveRange; }
    void AddObject(engine::GameObject* g);
    void RemoveObject(engine::GameObject* g);
    void ReplaceObject(engine::GameObject* src, engine::GameObject* dst);

    const std::vector<LoopMover>& movers() const { return movers_; }
    float moveSpeed() const { return moveSpeed_; }

protected:
    void Start() override;
    void Update() override;

private:
    LoopMover Make(engine::GameObject* g, engine::Vector3 origin) const;
    std::vector<engine::Ref<engine::GameObject>>::iterator Listed(const engine::GameObject* g);
    engine::Vector3 Origin() const;

    std::vector<LoopMover> movers_;
    float moveLen_ = 0;
    float moveSpeed_ = 0;
    engine::Vector3 moveDir_{1, 0, 0};
};

// Fills a node with `cloneCount` copies of a template, once per run.
class DuplicatorElement : public engine::Behaviour {
    VANTOR_OBJECT(DuplicatorElement, engine::Behaviour)
public:
    engine::Ref<engine::GameObject> templateObject;
    engine::Ref<engine::Transform> parentTrans;  // the own node when unset
    std::string templateName;  // "{0}" stands for the index
    bool destroyTemplate = false;
    int cloneCount = 1;
    bool hideInitial = false;  // copies start inactive
    std::vector<engine::Ref<engine::GameObject>> cloneObjects;
    bool initialized = false;

    // The copies as a list, or nil when there are none.
    engine::Variant GetCloneObjects() const;
    engine::GameObject* GetCloneObject() const;
    const std::string& TemplateName() const { return templateName; }
    void Perform();
    // The copy's name: "{0}" replaced by the index as plain text, never read as a format.
    static std::string NameFor(const std::string& pattern, int index);

protected:
    void Awake() override;
    void Update() override;

private:
    void DestroyCopies();
};

// Keeps `count` copies of `prefab` under its node, every frame, also at run time.
class PrefabReplicator : public engine::Behaviour {
    VANTOR_OBJECT(PrefabReplicator, engine::Behaviour)
public:
    engine::Ref<engine::GameObject> prefab;
    int count = 1;

    std::vector<engine::GameObject*> Instances() const;  // a destroyed copy reads null
    void ReplicateByPrefab();
    void ReplicateByCount();
    void DestroyAll();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::GameObject* Copy();

    engine::Ref<engine::GameObject> lastPrefab_;
    std::vector<engine::Ref<engine::GameObject>> instances_;
};

// Removes objects that exist only for editing: its whole node is destroyed when it wakes.
class DestroyAtRuntime : public engine::Behaviour {
    VANTOR_OBJECT(DestroyAtRuntime, engine::Behaviour)
protected:
    void Awake() override;
};

// Editor layout aid: kept as authored data only.
class GridTool : public engine::Behaviour {
    VANTOR_OBJECT(GridTool, engine::Behaviour)
public:
    engine::Vector2 childSize{1, 1};
    int widthNum = 3;
    int hightNum = 3;
};

// Editor measuring aid: four corner points, no behaviour.
class BoxRuler : public engine::Behaviour {
    VANTOR_OBJECT(BoxRuler, engine::Behaviour)
public:
    engine::Vector2 leftTop, leftBottom, rightTop, rightBottom;
};

}  // namespace vantor::render
