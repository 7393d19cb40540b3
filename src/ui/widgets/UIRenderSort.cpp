/*
 * Copies one sorting layer and order onto the renderers it gathers. Start and a changed order both
 * go through Setting, which collects them afresh.
 */
#include "ui/widgets/UIRenderSort.h"

#include "engine/scene/GameObject.h"

namespace vantor::ui {

void UIRenderSort::set_ResortingOrder(int order) {
    // An unchanged order skips the pass; after writing the fields directly, call Setting to apply
    // them.
    if (order == resortingOrder) return;
    resortingOrder = order;
    Setting();
}

void UIRenderSort::Setting() {
    // Emptied first so renderers from an earlier pass don't linger.
    list_.clear();
    if (includeChild) gameObject()->GetComponentsInChildren(true, list_);
    else if (auto* r = gameObject()->GetComponent<engine::Renderer>()) list_.push_back(r);
    for (engine::Renderer* r : list_) {
        r->sortingLayerID = sortingLayerID;
        r->sortingOrder = resortingOrder;
    }
}

VANTOR_DEFINE_TYPE(UIRenderSort, "UIRenderSort")
void UIRenderSort::Bind(engine::ClassBuilder<UIRenderSort>& b) {
    b.Field("sortingLayerID", &UIRenderSort::sortingLayerID)
        .Field("resortingOrder", &UIRenderSort::resortingOrder)
        .Field("includeChild", &UIRenderSort::includeChild)
        .Property("ResortingOrder", &UIRenderSort::ResortingOrder, &UIRenderSort::set_ResortingOrder);
}

}  // namespace vantor::ui
