#pragma once
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/scene/Behaviour.h"

namespace vantor::ui {

// Gives non-UI renderers placed in the UI a sorting layer and order: the node's own renderer, or
// with includeChild every renderer below it, inactive ones included.
class UIRenderSort final : public engine::Behaviour {
    VANTOR_OBJECT(UIRenderSort, engine::Behaviour)
public:
    int sortingLayerID = 0;
    int resortingOrder = 0;
    bool includeChild = false;
    int ResortingOrder() const { return resortingOrder; }
    void set_ResortingOrder(int order);
    void Setting();

protected:
    void Start() override { Setting(); }

private:
    std::vector<engine::Renderer*> list_;
};

}  // namespace vantor::ui
