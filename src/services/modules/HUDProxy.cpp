/*
 * Registers the script library for floating hint texts and holds two geometry helpers that place
 * one UI rectangle beside another. The hint text functions either write the shared tuning values
 * or pass their arguments on to the pool manager. GetTransformPoint turns a rectangle's corners
 * into a named point in the canvas's local space, and SettingTransformDistance shifts a rectangle
 * by the gap between two such points. Both helpers throw on a null rectangle instead of skipping
 * the work.
 */
#include "services/modules/HUDProxy.h"

#include <array>
#include <string>

#include "engine/core/Error.h"
#include "engine/core/TypeRegistry.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"
#include "ui/hud/HintTexts.h"

namespace vantor::services {

namespace {

using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using ui::HintTextElement;

// Serves both as the library's script name and as the prefix in the messages of Need, so the two
// stay in step.
constexpr const char* kHUDName = "GameWorld.Luas.Proxies.HUDProxy";

// Called before a helper touches its pointers; the ArgumentError names the library and the method,
// so a script error points to the call at fault.
void Need(const void* p, const char* method) {
    if (!p) throw ArgumentError(std::string("invalid arguments to method: ") + kHUDName + "." + method);
}

// A point of rt in the canvas's local space: 0 its anchored position, 1 top middle, 2 bottom
// middle, 3 left middle, 4 right middle, else the origin. Corners: bottom left, top left, top
// right, bottom right.
Vector2 GetTransformPoint(RectTransform* canvasRT, RectTransform* rt, int alignment) {
    Need(canvasRT, "GetTransformPoint");
    Need(rt, "GetTransformPoint");
    std::array<Vector3, 4> c = rt->GetWorldCorners();
    // Converted in place, so the cases below can read left, right, top and bottom directly as
    // canvas x and y.
    for (Vector3& p : c) p = canvasRT->InverseTransformPoint(p);
    switch (alignment) {
        // Ignores the converted corners: this is the rectangle's own anchored position, with no
        // conversion into the canvas's space.
        case 0: return rt->anchoredPosition();
        // Corners (0,0), (0,10), (20,10), (20,0) give (10,10) for 1, (10,0) for 2, (0,5) for 3 and
        // (20,5) for 4. The edge's own coordinate comes from a single corner, which presumes a
        // rectangle that is not rotated against the canvas.
        case 1: return {(c[1].x + c[2].x) / 2, c[2].y};
        case 2: return {(c[0].x + c[3].x) / 2, c[3].y};
        case 3: return {c[0].x, (c[0].y + c[1].y) / 2};
        case 4: return {c[2].x, (c[2].y + c[3].y) / 2};
        default: return {0, 0};
    }
}

// Moves origin against target on the side named by alignment (its own point on the opposite
// side); any other alignment moves it by offset only.
void SettingTransformDistance(RectTransform* canvasRT, RectTransform* originRT, RectTransform* targetRT, int alignment,
                              Vector2 offset) {
    Need(canvasRT, "SettingTransformDistance");
    Need(originRT, "SettingTransformDistance");
    Need(targetRT, "SettingTransformDistance");
    // Indexed by alignment: top pairs with bottom and left with right, while 0 pairs with itself.
    // Alignment 1 therefore sets the origin's bottom middle against the target's top middle.
    static constexpr int kOpposite[] = {0, 2, 1, 4, 3};
    Vector2 move = offset;
    // The range check also guards the index into kOpposite.
    if (alignment >= 0 && alignment <= 4) {
        Vector2 p = GetTransformPoint(canvasRT, originRT, kOpposite[alignment]);
        Vector2 q = GetTransformPoint(canvasRT, targetRT, alignment);
        // With the target's point at (10,10), the origin's at (4,2) and an offset of (0,5), the
        // move is (6,13). The origin's point lands on (10,15), which is the target's point plus
        // the offset.
        move = (q - p) + offset;
    }
    originRT->set_anchoredPosition(originRT->anchoredPosition() + move);
}

}  // namespace

void HUDProxy::Register(engine::TypeRegistration& r) {
    r.Library("HUDProxy", [](engine::ClassBuilder<void>& b) {
        b.ScriptName(kHUDName)
            .StaticMethod(
                "SetHintTextParent",
                [](engine::Transform* parent) { ui::HUDPoolObjectManager::Instance()->SetHintTextRoot(parent); })
            .StaticMethod("SetNormalHintTextScale",
                          [](float initScale, float maxScale, float minScale, float playerScale) {
                              // Tune returns a reference, so these writes change the shared values
                              // themselves. The three tuning functions set separate fields and can
                              // be called in any order.
                              HintTextElement::Tuning& t = HintTextElement::Tune();
                              t.InitScale = initScale;
                              t.MaxScale = maxScale;
                              t.MinScale = minScale;
                              t.PlayerScale = playerScale;
                          })
            .StaticMethod("SetNormalHintTextMoveArgs",
                          [](float normalFlyTime1, float normalStayTime, float normalFlyTime2, float upValue) {
                              HintTextElement::Tuning& t = HintTextElement::Tune();
                              t.normalFlyTime1 = normalFlyTime1;
                              t.normalStayTime = normalStayTime;
                              t.normalFlyTime2 = normalFlyTime2;
                              t.upValue = upValue;
                          })
            .StaticMethod("SetNormalHintTextScaleArgs",
                          [](float normalSize, float normalMaxScale, float normalMaxScaleStayTime) {
                              HintTextElement::Tuning& t = HintTextElement::Tune();
                              t.normalSize = normalSize;
                              t.normalMaxScale = normalMaxScale;
                              t.normalMaxScaleStayTime = normalMaxScaleStayTime;
                          })
            .StaticMethod("CreateHintTextSpawnerObject",
                          [](int type, engine::GameObject* templ, int count, int increaseMode) {
                              ui::HUDPoolObjectManager::Instance()->CreateHintTextPoolObject(type, templ, count,
                                                                                             increaseMode);
                          })
            .StaticMethod("AddHintText",
                          [](int type, engine::Transform* target, const std::string& content, Vector3 direction,
                             float duration, bool isLocalPlayer) {
                              ui::HUDPoolObjectManager::Instance()->AddHintText(type, target, content, direction,
                                                                                duration, isLocalPlayer);
                          })
            .StaticMethod("SettingTransformDistance", &SettingTransformDistance)
            .StaticMethod("GetTransformPoint", &GetTransformPoint);
    });
}

}  // namespace vantor::services
