/*
 * Hands the UI toolkit's enums, components, event data and controls to the type registration in
 * one call. The headers included above supply the types named in the lists, so a new UI type needs
 * both its include and an entry in a row.
 */
#include "engine/ui/UiTypes.h"

#include "engine/core/TypeRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasRenderer.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/SpriteAsset.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/SpriteAtlas.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace vantor::engine {

void AddUiTypes(TypeRegistration& r) {
    // Enums go in the same way as classes; the names of TextAnchor and the wrap modes come from
    // the tables at the end of Text.h.
    r.AddAll<RenderMode, ScaleMode, ImageType, TextAnchor, HorizontalWrapMode, VerticalWrapMode>();
    r.AddAll<RectTransform, Canvas, CanvasScaler, CanvasRenderer, Sprite, SpriteAtlas, SpriteAsset>();
    r.AddAll<Graphic, MaskableGraphic, BaseMeshEffect, Image, RawImage, Text, RectMask2D>();
    r.AddAll<GridConstraint, FitMode>();
    r.AddAll<LayoutElement, LayoutGroup, HorizontalOrVerticalLayoutGroup, HorizontalLayoutGroup, VerticalLayoutGroup,
             GridLayoutGroup, ContentSizeFitter>();
    r.AddAll<RectTransformUtility>();
    // Pointer events and the controls.
    r.AddAll<PointerButton, SelectableTransition, SelectionState, ToggleTransition, EventTriggerType, MovementType>();
    // Toggle's bound OnPointerClick and OnSubmit take PointerEventData and BaseEventData as
    // arguments.
    r.AddAll<BaseEventData, PointerEventData, ColorBlock, SpriteState, AnimationTriggers>();
    r.AddAll<BaseRaycaster, GraphicRaycaster, PointerInputModule, EventSystem>();
    r.AddAll<Selectable, Button, Toggle, ToggleGroup, InputField, EventTrigger, ScrollRect>();
}

}  // namespace vantor::engine
