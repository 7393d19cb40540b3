-- Entry script of the demo: loads a shared helper and a game module, both by require.
local util = require("Include.util")
local greeting = require("Game.greeting")

DemoMain = { message = util.join(greeting.words, " ") }

function Main()
    return DemoMain.message
end
