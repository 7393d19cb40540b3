#pragma once
// UI trees built in code: nodes with rect transforms under a screen-space canvas, and the canvas
// pass run as the frame loop runs it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/render/RenderDevice.h"
#include "engine/runtime/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Lifecycle.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/CanvasUpdate.h"
#include "engine/ui/RectTransform.h"

namespace uitest {

using namespace vantor::engine;

inline RectTransform* RT(GameObject* g) { return static_cast<RectTransform*>(g->transform()); }

inline GameObject* Node(const char* name, GameObject* parent = nullptr, Vector2 size = {100, 100}) {
    GameObject* go = GameObject::Create(name);
    go->AddComponent<RectTransform>();
    if (parent) go->transform()->SetParent(parent->transform(), false);
    RT(go)->set_sizeDelta(size);
    return go;
}

// A root overlay canvas on a screen of w x h.
inline GameObject* ScreenCanvas(int w = 1280, int h = 720) {
    Screen::SetResolution(w, h);
    GameObject* c = Node("Canvas");
    c->AddComponent<Canvas>();
    return c;
}

inline void Pass() { CanvasUpdate::RunPass(); }

// The trace's UI draw of a graphic, or null.
inline const TraceUiDraw* DrawOf(const Object* graphic) {
    for (const TraceUiDraw& d : RenderDevice::trace().uiDraws())
        if (d.graphic == graphic) return &d;
    return nullptr;
}

inline std::vector<Vector2> Screens(const TraceUiDraw* d) {
    std::vector<Vector2> out;
    if (d)
        for (const TraceUiVertex& v : RenderDevice::trace().UiVertices(*d)) out.push_back(v.screen);
    return out;
}

inline ::testing::AssertionResult Near(Vector2 a, Vector2 b, float eps = 1e-3f) {
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ") vs (" << b.x << ", " << b.y << ")";
}

}  // namespace uitest
