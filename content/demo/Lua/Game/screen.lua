-- The demo's screen: a panel loaded with UI.LoadUI and bound to this table. It notes the panel's
-- callbacks in order and what its buttons did (the session's summary reports them).
local screen = { ignoreSafeArea = false, calls = {}, clicks = 0, longPresses = 0, longPressEnds = 0,
    cellsBound = 0, cellClicks = {} }
local ITEMS = 20

local function Note(self, name)
    table.insert(self.calls, name)
end

for _, name in ipairs({"OnShowing", "OnShowed", "OnPrepared", "OnPrepareEnd", "OnHiding", "OnHided", "OnDestroy"}) do
    screen[name] = function(self) Note(self, name) end
end

local function Button(self, path)
    return self.transform:Find(path).gameObject:GetComponent("UIButtonEx")
end

-- A list cell's table: it counts what it binds and notes the items clicked.
local function Cell()
    local cell = {}
    function cell:BindData(index) screen.cellsBound = screen.cellsBound + 1 end
    function cell:OnClick(index)
        table.insert(screen.cellClicks, index)
        Debug.Log("demo: ui: item " .. index .. " clicked")
    end
    return cell
end

local prepared = screen.OnPrepared
function screen:OnPrepared()
    prepared(self)
    Button(self, "Ok").OnClick:Add(function()
        self.clicks = self.clicks + 1
        Debug.Log("demo: ui: Ok clicked")
    end)
    local hold = Button(self, "Hold")
    hold.OnEnterLongPress:Add(function()
        self.longPresses = self.longPresses + 1
        Debug.Log("demo: ui: Hold long-pressed")
    end)
    hold.OnExitLongPress:Add(function() self.longPressEnds = self.longPressEnds + 1 end)
    local list = self.transform:Find("List").gameObject:GetComponent("UIListView")
    list.ItemInitializeEvent = function(l, item, i)
        item.itemLuaTable = Cell()
        item:Initialize(l, i)
    end
    list:Refresh(0, ITEMS)
end

-- The items clicked, as one text ("none" without any).
function screen.CellClicks()
    return #screen.cellClicks > 0 and table.concat(screen.cellClicks, ",") or "none"
end

-- The callbacks in order, as one text.
function screen.Order()
    local first = {}
    for i = 1, math.min(4, #screen.calls) do first[i] = screen.calls[i] end
    return table.concat(first, ">")
end

function screen.Load()
    UI.LoadUI("DemoPanel", "Prefabs/UI/Panel/DemoPanel.prefab", screen, function(t, panel)
        if panel then t.gameObject:SetActive(true) else Debug.LogError("demo: ui: no panel") end
    end)
end

return screen
