-- The demo session: connects to the server named by the application argument ServerAddress,
-- logs in with a message the server echoes, enters the game, counts world ticks, trades a few
-- messages, runs timers and quits after DemoSeconds (default 3), printing a summary line.
local wire = require("Game.wire")
local screen = require("Game.screen")

local session = {}

-- Session state (also read by the tests that drive the demo frame by frame).
local s = {
    link = nil, loggedIn = false, ticks = 0, aiTicks = 0, sent = 0, received = 0,
    oneShot = 0, repeats = 0, timers = {}, ok = true,
}
session.state = s
local CHATS = 3
local REPEATS = 3

local function Say(text)
    Debug.Log("demo: " .. text)
end

local function Send(id, body)
    s.sent = s.sent + 1
    return s.link:Send(wire.Encode(id, s.sent, body))
end

local PANEL_ORDER = "OnShowing>OnShowed>OnPrepared>OnPrepareEnd"

local function Finish()
    local ui = screen.Order()
    local code = (s.loggedIn and s.received >= 1 + CHATS and s.ticks > 0 and s.oneShot == 1 and s.repeats == REPEATS
        and ui == PANEL_ORDER and screen.cellsBound > 0) and 0 or 1
    print(string.format("demo: summary: login %s, OnUpdate %d, OnPlayerAiUpdate %d, sent %d, received %d, one-shot timer %d, repeating timer %d/%d, panel %s, cells bound %d, item clicked %s, clicks %d, long presses %d/%d -> %s",
        s.loggedIn and "ok" or "failed", s.ticks, s.aiTicks, s.sent, s.received, s.oneShot, s.repeats, REPEATS,
        ui, screen.cellsBound, screen.CellClicks(), screen.clicks, screen.longPresses, screen.longPressEnds,
        code == 0 and "ok" or "FAILED"))
    if code ~= 0 then Debug.LogError("demo: the session did not do everything it should") end
    Application.Quit(code)
end

-- Timer callbacks by script id.
local function After(ms, loop, fn)
    local id = TimerProxy.AddTimer(ms, loop)
    if id and id ~= 0 then s.timers[id] = fn end
    return id
end

local function OnTimer(id)
    local fn = s.timers[id]
    if fn then fn(id) end
end

local function Remove(id)
    s.timers[id] = nil
    local err = TimerProxy.RemoveTimer(id)
    if err then Debug.LogError("demo: " .. err) end
end

local function OnMessage(linkID, op, stamp, buf)
    s.received = s.received + 1
    local body = wire.Decode(buf)
    local id = wire.IdOf(op)
    if id == wire.LOGIN and not s.loggedIn then
        s.loggedIn = true
        Say("logged in as " .. body .. " on link " .. tostring(linkID))
        GameApp.EnterGame()
        GameApp.LuaUpdateInterval = 0.1
        InputProxy.SimulateInput(2, Vector3.New(10, 20, 0))
        After(300, false, function() s.oneShot = s.oneShot + 1 end)
        After(100, true, function(tid)
            s.repeats = s.repeats + 1
            if s.repeats == REPEATS then Remove(tid) end
        end)
    elseif id == wire.CHAT then
        Say("echo " .. body)
    end
end

WorldInterface = WorldInterface or {}
-- The object registry's script side; the demo has no world objects.
ObjectInterface = ObjectInterface or {}

function WorldInterface.OnUpdate()
    s.ticks = s.ticks + 1
    if s.ticks <= CHATS then Send(wire.CHAT, "chat " .. s.ticks) end
end

function WorldInterface.OnPlayerAiUpdate()
    s.aiTicks = s.aiTicks + 1
end

function WorldInterface.OnShutdown()
    print("demo: WorldInterface.OnShutdown")
end

function session.Start()
    local addr = Application.GetCommandLineArg("ServerAddress")
    local host, port = string.match(addr or "", "^(.+):(%d+)$")
    if not host then
        Debug.LogError("demo: give the server as --arg ServerAddress=HOST:PORT")
        Application.Quit(2)
        return
    end
    local seconds = tonumber(Application.GetCommandLineArg("DemoSeconds")) or 3
    screen.Load()
    Say(string.format("on %s (%s), connecting to %s:%s", NetProxy.GetOsName(), GameApp.GetPlatformName(), host, port))
    NetProxy.SetPrococolCreater(function() return LuaBinaryProtocol.New() end)
    NetProxy.SetLuaMsgDispatcher(OnMessage)
    TimerProxy.SetLuaFuncOnTimer(OnTimer)
    s.link = NetProxy.Connect(host, tonumber(port), false, false, true, true)
    if not s.link then
        Debug.LogError("demo: no link")
        Application.Quit(1)
        return
    end
    -- Log in once the link is up, then stop polling.
    After(20, true, function(tid)
        if s.link:IsConnected() then
            Remove(tid)
            Send(wire.LOGIN, "demo-player")
        end
    end)
    After(math.floor(seconds * 1000), false, Finish)
end

return session
