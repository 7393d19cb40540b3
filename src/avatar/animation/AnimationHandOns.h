#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "framework/application/NullServices.h"

namespace vantor::GameWorld {
class BaseObject;
class GameObjectBase;
}  // namespace vantor::GameWorld

namespace vantor::avatar {

// A world object's weapon attach-point player: the attach-point file beside each clip, played
// with the clip.
class IAttachPointPlayer {
public:
    virtual ~IAttachPointPlayer() = default;
    virtual void Load(const std::string& clipPath) = 0;
    virtual void Play(const std::string& clipPath) = 0;
    virtual void Update() = 0;
    virtual void Pause(bool paused) = 0;
    // After a model change: the points move to the new model once the pendant component is known.
    virtual void InitAttachPoints() = 0;
};

// What the animation component hands on to the attach-point players and the equipment display
// objects that mirror its clips.
class IAnimationHandOns {
public:
    virtual ~IAnimationHandOns() = default;
    // The object's attach-point player, or none.
    virtual std::unique_ptr<IAttachPointPlayer> MakeAttachPoint(GameWorld::BaseObject* owner) = 0;
    virtual void EquipSkinChanged(GameWorld::GameObjectBase* equip) = 0;
    virtual void EquipPreload(GameWorld::GameObjectBase* equip, int32_t groupId, int32_t animId) = 0;
    virtual void EquipClearClip(GameWorld::GameObjectBase* equip) = 0;
    virtual void EquipPlay(GameWorld::GameObjectBase* equip, int32_t animId, bool autoIdle, float speed,
                           float startTime, bool forceSample, bool crossFade, float fadeLength) = 0;
    virtual void EquipSpeed(GameWorld::GameObjectBase* equip, float speed) = 0;
    virtual void EquipTime(GameWorld::GameObjectBase* equip, float time) = 0;
    virtual void EquipHide(GameWorld::GameObjectBase* equip, bool hidden) = 0;
    virtual void EquipFree(GameWorld::GameObjectBase* equip) = 0;
};

// Until the attach points and equipment objects are built: no player is made, and the equipment
// calls do nothing.
class NullAnimationHandOns final : public IAnimationHandOns, public CoreFoundation::NullService {
public:
    NullAnimationHandOns() : NullService("animation hand-ons (weapon attach points, equipment objects)") {}
    std::unique_ptr<IAttachPointPlayer> MakeAttachPoint(GameWorld::BaseObject*) override {
        Used("MakeAttachPoint");
        return nullptr;
    }
    void EquipSkinChanged(GameWorld::GameObjectBase*) override { Used("EquipSkinChanged"); }
    void EquipPreload(GameWorld::GameObjectBase*, int32_t, int32_t) override { Used("EquipPreload"); }
    void EquipClearClip(GameWorld::GameObjectBase*) override { Used("EquipClearClip"); }
    void EquipPlay(GameWorld::GameObjectBase*, int32_t, bool, float, float, bool, bool, float) override {
        Used("EquipPlay");
    }
    void EquipSpeed(GameWorld::GameObjectBase*, float) override { Used("EquipSpeed"); }
    void EquipTime(GameWorld::GameObjectBase*, float) override { Used("EquipTime"); }
    void EquipHide(GameWorld::GameObjectBase*, bool) override { Used("EquipHide"); }
    void EquipFree(GameWorld::GameObjectBase*) override { Used("EquipFree"); }
};

}  // namespace vantor::avatar
