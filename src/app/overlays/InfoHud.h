#pragma once
#include "engine/gui/Gui.h"
#include "engine/math/Rect.h"
#include "engine/scene/Behaviour.h"

namespace vantor::app {

// A frame-rate label in the top-right corner, measured over updateInterval seconds of real time.
class InfoHud : public engine::Behaviour {
    VANTOR_OBJECT(InfoHud, engine::Behaviour)
public:
    float updateInterval = 0.5f;
    float fps() const { return fps_; }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    double lastInterval_ = 0;
    int frames_ = 0;
    float fps_ = 0;
    engine::GuiStyle titleStyle2_;
    engine::Rect textRect_;
    int drawer_ = 0;
};

}  // namespace vantor::app
