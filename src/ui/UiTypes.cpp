#include "ui/UiTypes.h"

#include "engine/core/TypeRegistry.h"
#include "ui/hud/HeadPanels.h"
#include "ui/hud/HintTexts.h"
#include "ui/panels/UIManager.h"
#include "ui/panels/UIPanel.h"
#include "ui/widgets/Emoji.h"
#include "ui/widgets/RichText.h"
#include "ui/widgets/RollTexts.h"
#include "ui/controls/ButtonEx.h"
#include "ui/controls/PointerControls.h"
#include "ui/controls/TabControls.h"
#include "ui/widgets/Empty4Raycast.h"
#include "ui/widgets/Rect2DMaskEx.h"
#include "ui/widgets/UIClipable3DObject.h"
#include "ui/widgets/UICRenderColorEx.h"
#include "ui/widgets/UIGaussBlurEffect.h"
#include "ui/widgets/UIGradient.h"
#include "ui/widgets/UIGuide.h"
#include "ui/widgets/UIListView.h"
#include "ui/widgets/UILineRenderer.h"
#include "ui/widgets/UIRenderSort.h"
#include "ui/widgets/SmallWidgets.h"
#include "ui/widgets/UIRenderToTexture.h"

namespace vantor::ui {

void RegisterUiTypes() {
    engine::TypeRegistration r;
    r.AddAll<UILineRenderer::PositionType, UILineRenderer::JoinType, UILineRenderer::SegmentType, UIGradient::Type>();
    r.AddAll<UILineRenderer, UIClipable3DObject, UICRenderColorEx, UIRenderSort, UIRenderToTexture, UIGaussBlurEffect,
             Rect2DMaskEx, Empty4Raycast, EmptyGraphic, UIGradient>();
    r.AddAll<SpriteTagInfo, SpriteGraphic, EmojiManager>();
    r.AddAll<RichTextComponent::ExTemp, HrefInfo, TextRichData, RichTextComponent>();
    r.AddAll<ToggleEx, TabManager, ToggleObjects, UIEventTriggerListener, UIDataElement, PassPointerEvent>();
    r.AddAll<UIAudioExInfo, UIAudioEx, ImageWithSheet, PageCurlEffect, RestrictionEmojiInput>();
    r.AddAll<UIPanel, CoreFoundation::SingletonComponent<UIManager>, UIManager, UIFullScreenNode, UISafeAreaAdjust>();
    r.AddAll<SelectableEx, UIButtonPluginBase, UIButtonAnimPluginBase, UIButtonAudioPluginBase, UIButtonTextPluginBase,
             UIButtonEx, ButtonExtraCom>();
    r.AddAll<UIListView::Arrangement, ListTweenType>();
    r.AddAll<UIListViewItemEventDispatcher, UIListViewItem, UIListView>();
    r.AddAll<UIGuideElement, DynamicUIGuideElement, GuideElementMgrProxy, UIHollowedMask>();
    r.AddAll<UIRootUtilsLibrary, UIHeadPanelComponent, UIHeadPanel>();
    r.AddAll<HUDPoolObjectManager, UIPopText>();
    r.AddAll<UIFlipText, UIRollText, UILineRollText>();
    r.Bind();
}

}  // namespace vantor::ui
