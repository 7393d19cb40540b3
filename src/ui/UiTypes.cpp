/*
 * Enters the UI layer's enums, components and helper classes into the engine's type registry
 * through one local registration object. The types are added group by group, roughly one call per
 * feature, and a single bind call after the last group completes the batch.
 */
#include "ui/UiTypes.h"

#include "engine/core/TypeRegistry.h"
#include "ui/hud/HeadPanels.h"
#include "ui/hud/HintTexts.h"
#include "ui/panels/UIManager.h"
#include "ui/panels/UIPanel.h"
#include "ui/widgets/Emoji.h"
#include "ui/widgets/RichText.h"
#include "ui/widgets/RollTexts.h"
#include "ui/controls/PointerControls.h"
#include "ui/controls/TabControls.h"
#include "ui/controls/PageView.h"
#include "ui/controls/ScrollRectEx.h"
#include "ui/controls/UITableControl.h"
#include "ui/loop/LoopListView.h"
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
#include "ui/hud/UIObjectImage.h"
#include "ui/widgets/PerformanceAnalyzer.h"
#include "ui/widgets/UIVideoImage.h"

namespace vantor::ui {

// A class newly added to one of these groups must have its header included above, because the
// calls take the complete types as template arguments.
void RegisterUiTypes() {
    engine::TypeRegistration r;
    // Nested enums come before the classes that own them here, and the groups below do the same,
    // as with UIListView::Arrangement ahead of UIListView.
    r.AddAll<UILineRenderer::PositionType, UILineRenderer::JoinType, UILineRenderer::SegmentType, UIGradient::Type>();
    r.AddAll<UILineRenderer, UIClipable3DObject, UICRenderColorEx, UIRenderSort, UIRenderToTexture, UIGaussBlurEffect,
             Rect2DMaskEx, Empty4Raycast, EmptyGraphic, UIGradient>();
    r.AddAll<SpriteTagInfo, SpriteGraphic, EmojiManager>();
    r.AddAll<RichTextComponent::ExTemp, HrefInfo, TextRichData, RichTextComponent>();
    r.AddAll<ToggleEx, TabManager, ToggleObjects, UIEventTriggerListener, UIDataElement, PassPointerEvent>();
    r.AddAll<UIAudioExInfo, UIAudioEx, ImageWithSheet, PageCurlEffect, RestrictionEmojiInput>();
    r.AddAll<UIVideoImage, UIRotateModel>();
    // The singleton base instantiated for UIManager is a type of its own, so it is listed
    // separately, just ahead of UIManager.
    r.AddAll<UIPanel, CoreFoundation::SingletonComponent<UIManager>, UIManager, UIFullScreenNode, UISafeAreaAdjust>();
    r.AddAll<UIListView::Arrangement, ListTweenType>();
    r.AddAll<UIListViewItemEventDispatcher, UIListViewItem, UIListView>();
    r.AddAll<UIGuideElement, DynamicUIGuideElement, GuideElementMgrProxy, UIHollowedMask>();
    r.AddAll<UIObjectImage>();
    r.AddAll<PerformanceAnalyzer, PerformanceAnalyzerTrigger, PerformanceStatistics>();
    r.AddAll<UITableItemStatus, UITableAxis, UITableItem, UIElementItem, UITableControl>();
    r.AddAll<LoopListArrangeType, LoopListViewInitParam, LoopListItemSizeGroup, LoopListViewItem, LoopListView>();
    r.AddAll<PageItem, PageView, PageDotManager, PageDotEventTrigger, LoopListViewItemEx>();
    r.AddAll<ScrollRectEx::ListViewLayoutType, ScrollRectEx::PrefabInfo, ScrollRectEx::ListItem, ScrollRectEx,
             PointLineTool>();
    r.AddAll<UIRootUtilsLibrary, UIHeadPanelComponent, UIHeadPanel>();
    r.AddAll<HUDPoolObjectManager, UIPopText>();
    r.AddAll<UIFlipText>();
    // Stays last: it is called once for the whole batch, after every AddAll above.
    r.Bind();
}

}  // namespace vantor::ui
