#pragma once
#include <string>

#include "engine/core/Callable.h"
#include "engine/core/Variant.h"
#include "engine/script/LuaRef.h"
#include "engine/scene/Behaviour.h"
#include "engine/tween/Tween.h"
#include "ui/controls/ButtonEx.h"
#include "ui/panels/UIPanel.h"
#include "ui/widgets/UIListView.h"

namespace vantor::services {

// Method-style calls into a component's script table: the function under a name gets the table
// first. Nothing is called without a table, a function of that name, or a running interpreter.
class ScriptTableCalls {
public:
    const engine::LuaTablePtr& GetLuaTable() const { return table_; }
    void SetTable(engine::LuaTablePtr t) { table_ = std::move(t); }
    bool Live() const;
    void CallLuaFuncNoRet(const std::string& name) const;
    // The first result when it is an array of values, else nil.
    engine::Variant CallLuaFunc(const std::string& name) const;
    // Calls a script function with the table (nil when there is none) first.
    void CallWithTable(const engine::CallablePtr& fn, engine::Variant more = {}, bool withMore = false) const;
    engine::Variant TableValue() const;

private:
    engine::LuaTablePtr table_;
};

// The panel of every script-driven screen: bound once to the screen's table, whose functions its
// lifecycle calls ("OnShowing", "OnShowed", "OnPrepared", "OnPrepareEnd", "OnHiding", "OnHided",
// "OnDestroy").
class UILuaPanelFL : public ui::UIPanel, public ScriptTableCalls {
    VANTOR_OBJECT(UILuaPanelFL, ui::UIPanel)
public:
    // Only the first table counts. It gets "transform", "gameObject" and "_self"; then its
    // "ignoreSafeArea" must be a boolean (ArgumentError otherwise).
    void Init(const engine::LuaTablePtr& t);
    // fn(table, asset) once the request completes (asset nil when it could not be loaded).
    void LoadSpriteAsset(const std::string& assetPath, const engine::CallablePtr& fn);
    void LoadTextureAsset(const std::string& assetPath, const engine::CallablePtr& fn);
    // A null fn starts the batch with no completion, as the panel's own form does.
    void BeginLoad(const engine::CallablePtr& fn);
    engine::Variant GetField(const std::string& name) const;
    int RunTweenAction(engine::Tween tween, const engine::CallablePtr& fn);

protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

// The list cell whose steps a script table carries out: "OnInitialize", "BindData", "OnSelect",
// "OnClick", "OnLongPress" and "ForcedRefresh", each after the base step, method style. The table is
// the scripts' own field `itemLuaTable`; shutting the cell down forgets it.
class UILuaListViewItem : public ui::UIListViewItem {
    VANTOR_OBJECT(UILuaListViewItem, ui::UIListViewItem)
public:
    engine::LuaTablePtr itemLuaTable;

    void OnLongPressEventHandler() override;
    void OnItemClickEventHandler() override;
    void Initialize(ui::UIListView* list, int index) override;
    // The current index again without forceRefresh: true at once, nothing called. Without a
    // table: the base step and false.
    bool BindData(int index, bool forceRefresh) override;
    void OnSelect(int index) override;
    void ForcedRefresh(int index, const engine::VariantList& datas) override;
    void ShutDown() override;

private:
    void Call(const char* name, std::initializer_list<engine::Variant> args) const;
};

// Forwards a node's start, enable, disable and destroy to a script table.
class VantorLuaBridge : public engine::Behaviour, public ScriptTableCalls {
    VANTOR_OBJECT(VantorLuaBridge, engine::Behaviour)
public:
    void SetLuaTable(engine::LuaTablePtr t) { SetTable(std::move(t)); }

protected:
    void Start() override { CallLuaFuncNoRet("OnObjectStart"); }
    void OnEnable() override { CallLuaFuncNoRet("OnObjectEnable"); }
    void OnDisable() override { CallLuaFuncNoRet("OnObjectDisable"); }
    void OnDestroy() override { CallLuaFuncNoRet("OnObjectDestroy"); }
};

// The game's press animation: scales its node to the end value, eased by the press curve.
class UIButtonAnimPlugin : public ui::UIButtonAnimPluginBase {
    VANTOR_OBJECT(UIButtonAnimPlugin, ui::UIButtonAnimPluginBase)
public:
    void OnPointerDown(float endValue, float duration, int type) override { ScaleTo(endValue, duration, type); }
    void OnPointerUp(float endValue, float duration, int type) override { ScaleTo(endValue, duration, type); }

private:
    void ScaleTo(float endValue, float duration, int type);
};

// The game's press sound: the clip once through the UI sound player the audio module installs.
class UIButtonAudioPlugin : public ui::UIButtonAudioPluginBase {
    VANTOR_OBJECT(UIButtonAudioPlugin, ui::UIButtonAudioPluginBase)
public:
    void DoPointerClick(engine::AudioClip*) override {}
    void OnPointerDown(engine::AudioClip* clip) override;
    void OnPointerUp(engine::AudioClip*) override {}
};

// The game's label colour: the colour block's colour of the state (normal for any unknown one).
class UIButtonTextPlugin : public ui::UIButtonTextPluginBase {
    VANTOR_OBJECT(UIButtonTextPlugin, ui::UIButtonTextPluginBase)
public:
    void OnStateChanged(int state, engine::Text* text, const engine::ColorBlock& colors) override;
};

}  // namespace vantor::services
