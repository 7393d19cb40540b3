#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/curves/AnimationCurve.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/script/LuaState.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"

namespace vantor::ui {

// A virtualised scroll list of items that differ in template and size (chat logs, mail). A script
// table answers per item (template, size, items per line, tag) and fills a node when the item
// comes into view; only items overlapping the view hold nodes, the rest of the nodes are parked
// per template under one hidden pool node shared by every such list.
class ScrollRectEx : public engine::Behaviour {
    VANTOR_OBJECT(ScrollRectEx, engine::Behaviour)
public:
    enum class ListViewLayoutType { Horizontal = 0, Vertical = 1 };

    struct PrefabInfo {
        VANTOR_SYSTEM_TYPE(PrefabInfo)
    public:
        float size = 0;  // the template's length along the axis
        engine::Ref<engine::GameObject> model;
    };

    // One entry of the list; its node is null while it is out of view.
    struct ListItem {
        VANTOR_SYSTEM_TYPE(ListItem)
    public:
        engine::Ref<engine::GameObject> go;
        std::string tag;
        int prefabHash = 0;
        std::string prefabName;
        int index = 0;
        float startPos = 0, endPos = 0;
    };

    ScrollRectEx() = default;

    ListViewLayoutType layoutType = ListViewLayoutType::Horizontal;
    engine::Ref<engine::RectTransform> listContainer;
    float offset = 0;
    float spacing = 0;
    int rowNum = 1;
    float itemSpace = 0;
    std::string emptyString = "List is empty!";
    engine::Ref<engine::RectTransform> bottomArrow;
    engine::Ref<engine::RectTransform> emptyTipTextObject;

    // Real time of the last report of a pull beyond an end.
    double lastChangeTime = 0;

    // prefabNames: an array of {name = <string>, gameobject = <node>}; the last one is the default.
    // A name registered twice is an ArgumentError and changes nothing.
    void SetInitData(engine::LuaTablePtr luaTab, engine::LuaTablePtr prefabNames);
    void FillContent(int listLength, bool clearPosition);
    void Insert(int index, int type);
    float RemoveAt(int index, int type);
    void Clear(bool destroyPool);
    void ClearPool();
    void UpdateItemContent(int index);
    // ArgumentError outside [0, count).
    std::shared_ptr<ListItem> GetItemByIndex(int index) const;
    std::shared_ptr<ListItem> GetItemByTag(const std::string& tag) const;
    bool IsInContent(int index) const;
    void MoveToItem(int index);
    void MoveToItemNow(int index);
    void ResetViewSize();
    void SetEmptyTipStrKey(const std::string& key) { emptyString = key; }

    int itemCount() const { return int(itemList.size()); }
    float totalSize() const { return totalSize_; }
    float viewSize() const { return viewSize_; }
    float viewStartPos() const { return viewStartPos_; }
    float viewEndPos() const { return viewEndPos_; }
    const std::string& defaultPrefabName() const { return defaultPrefabName_; }
    // The content position: grows as the list scrolls towards its end.
    float contentPosition() const;
    // The shared pool node ("ScrollRectExPool"), made by the first set-up.
    static engine::GameObject* globalPool();
    // Parked nodes of a template of this list (0 for a name never registered).
    int pooledCount(std::string_view prefabName) const;

    std::vector<std::shared_ptr<ListItem>> itemList;

protected:
    void OnDestroy() override;

private:
    struct Template {
        PrefabInfo info;
        int hash = 0;
        std::vector<engine::Ref<engine::GameObject>> pool;  // last in, first out
    };

    // Script calls: (node or nil, index) into m_luaTab[name]; a missing table or function, or a
    // failed call (logged), reads as nil. The result is left on top of the Lua stack.
    bool CallScript(const char* name, engine::GameObject* node, int index, int nargs = 2);
    void EndCall();
    float CallNumber(const char* name, int index);
    // The item's template name into `out` (nil: the default).
    void CallPrefabName(int index, std::string& out);
    void CallTag(int index, std::string& out);
    void CallVoid(const char* name, engine::GameObject* node, int index);
    void CallNoArgs(const char* name);

    Template* FindTemplate(std::string_view name);
    const Template* FindTemplate(std::string_view name) const;
    void SetItemFromScript(ListItem& item, int index);
    float ItemSize(const ListItem& item, int index);
    int LineCount(int index);
    void Park(ListItem& item, bool leave);
    void Place(ListItem& item);
    void PlaceNode(ListItem& item, engine::GameObject* go);
    void ShowAt(float p);
    void SetContentPosition(float p);
    void ResizeContainer();
    void ApplyPositionRule(int type);
    float MaxPosition() const { return std::max(0.0f, totalSize_ - viewSize_); }
    bool Visible(const ListItem& item) const;
    void UpdateArrow(float p);
    void OnScrolled(engine::Vector2 normalized);

    bool isVertical_ = false;
    std::map<std::string, Template, std::less<>> prefabMap_;
    std::set<std::string, std::less<>> warnedMissing_;
    std::string defaultPrefabName_;
    float totalSize_ = 0;
    float viewSize_ = 0;
    float viewStartPos_ = 0, viewEndPos_ = 0;
    engine::LuaTablePtr m_luaTab;
    engine::Ref<engine::ScrollRect> scrollRect_;
    int scrollToken_ = 0;
    int callTop_ = 0;
    std::string nameScratch_, tagScratch_;
};

// Places its node's children along a curve: child i at (key i's time × width, value × height).
class PointLineTool : public engine::Behaviour {
    VANTOR_OBJECT(PointLineTool, engine::Behaviour)
public:
    PointLineTool() = default;
    std::shared_ptr<engine::AnimationCurve> pointCurve;  // none: nothing to place
    // Run when it wakes and whenever a tool edits the curve.
    void Apply();

protected:
    void Awake() override { Apply(); }
};

}  // namespace vantor::ui

#include "engine/core/TypeRegistry.h"
VANTOR_ENUM_TYPE(vantor::ui::ScrollRectEx::ListViewLayoutType, "ScrollRectEx.ListViewLayoutType",
                 {{"Horizontal", vantor::ui::ScrollRectEx::ListViewLayoutType::Horizontal},
                  {"Vertical", vantor::ui::ScrollRectEx::ListViewLayoutType::Vertical}})
