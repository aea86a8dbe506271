-- Entry module of the test content. It loads its modules by the three spellings of a module
-- name, registers the functions the framework calls back, and leaves what it saw in the global
-- App for the tests to read.
local manager = Tolvik.LuaManager.Instance

App = {
    config = require "game.config",
    greeter = require "game/greeter.lua",
    hello = require("game.content").ReadText("Assets/Data/Hello.txt"),
    adCalls = {},
    searchPaths = manager.SearchPaths,
}
App.greeting = App.greeter.Greet(App.config.name)

-- Called with no arguments before an engine reset disposes this environment.
manager:AddLuaFunction("EngineBeforeDispose", function(...)
    App.beforeDisposeArgs = select("#", ...)
    Engine.Debug.Log("AppMain: EngineBeforeDispose")
end)

-- Called with an integer status and a text by the advertising facade.
manager:AddLuaFunction("adLuaCallback", function(status, text)
    assert(math.type(status) == "integer", "status must be an integer")
    App.adCalls[#App.adCalls + 1] = { status = status, text = text }
    return #App.adCalls
end)

Engine.Debug.Log("AppMain: " .. App.greeting)
