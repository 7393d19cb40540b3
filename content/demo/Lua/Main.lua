-- Entry script of the demo: loads a shared helper and a game module, both by require.
local util = require("Include.util")
local greeting = require("Game.greeting")

DemoMain = { message = util.join(greeting.words, " ") }

function Main()
    return DemoMain.message
end

-- Under the game application (its script modules are present) the demo session starts here.
if rawget(_G, "NetProxy") and rawget(_G, "GameApp") and rawget(_G, "TimerProxy") then
    require("Game.session").Start()
end
