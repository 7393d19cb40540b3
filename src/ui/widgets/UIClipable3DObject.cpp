/*
 * Hands a mask's clip rectangle on to the materials of the renderers below this node.
 * RecalculateClipping refills the list that SetClipRect walks, so a renderer added later is
 * clipped only after the next refill; OnEnable takes the first list.
 */
#include "ui/widgets/UIClipable3DObject.h"

#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectMask2D.h"

namespace vantor::ui {

engine::Canvas* UIClipable3DObject::CacheCanvas() {
    // While no canvas is found the search runs again at each call; once found, it is kept.
    if (!cacheCanvas_) cacheCanvas_ = engine::Ref<engine::Canvas>(gameObject()->GetComponentInParent<engine::Canvas>());
    return cacheCanvas_.get();
}

void UIClipable3DObject::RecalculateClipping() {
    // Renderers come and go with the subtree; the list is taken again at every change.
    gameObject()->GetComponentsInChildren(true, renders_);
}

void UIClipable3DObject::SetClipRect(engine::Rect r, bool valid) {
    const int clipRectId = engine::Shader::PropertyToID("_ClipRect");
    engine::Canvas* canvas = CacheCanvas();
    // The rectangle is in the root canvas's local space; without a canvas its numbers pass through
    // unchanged.
    engine::Transform* root = canvas ? canvas->rootCanvas()->transform() : nullptr;
    for (engine::Renderer* rd : renders_) {
        engine::Material* m = rd ? rd->sharedMaterial() : nullptr;
        if (!m) continue;
        if (valid) {
            engine::Vector3 mn(r.xMin(), r.yMin(), 0), mx(r.xMax(), r.yMax(), 0);
            if (root) {
                // With a root at the origin scaled by 0.01, corners (-100, -50) and (100, 50)
                // become (-1, -0.5) and (1, 0.5).
                mn = root->TransformPoint(mn);
                mx = root->TransformPoint(mx);
            }
            m->SetVector(clipRectId, engine::Vector4(mn.x, mn.y, mx.x, mx.y));
            m->EnableKeyword("ENABLE_CLIP_RECT");
        } else {
            m->DisableKeyword("ENABLE_CLIP_RECT");
        }
    }
}

void UIClipable3DObject::OnEnable() { RecalculateClipping(); }

void UIClipable3DObject::OnDisable() {
    if (engine::RectMask2D* m = registeredMask()) m->RemoveClippable(this);
}

VANTOR_DEFINE_TYPE(UIClipable3DObject, "UIClipable3DObject")
void UIClipable3DObject::Bind(engine::ClassBuilder<UIClipable3DObject>& b) {
    b.Property("parentMask", &UIClipable3DObject::parentMask);
}

}  // namespace vantor::ui
