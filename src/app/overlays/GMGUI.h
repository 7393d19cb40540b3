#pragma once
#include <string>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/script/LuaState.h"
#include "engine/scene/Behaviour.h"

namespace vantor::app {

// The game-master window: its buttons call the scripts' game-master functions. Off unless the
// overlay gate is open.
class GMGUI : public engine::Behaviour {
    VANTOR_OBJECT(GMGUI, engine::Behaviour)
public:
    engine::Vector2 scrollPostion;
    engine::Rect window01{200, 0, 400, 400};
    std::string ItemId = "1";
    std::string ItemNums = "9999";
    int Level = 0;
    int RobotGenId = 1;
    int SceneId = 602;

    // Always true; when the button's function is missing, asks the scripts to load their
    // game-master functions ("RequireGMWindow" with true).
    static bool RequireGM(const engine::LuaFunctionPtr& fun);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void OnGUI();
    void DrawWindow(int id);
    int drawer_ = 0;
};

}  // namespace vantor::app
