-- Entry module of the sample content. The Lua host runs it once, when it starts: it reads the
-- welcome text and opens the main panel and the items panel from their bundles, and registers
-- the clean-up function that an engine reset calls.
local manager = Tolvik.LuaManager.Instance
local bundles = Tolvik.BundleManager.Instance

local welcome = bundles:LoadAsset("Assets/Common/Welcome.txt", Engine.TextAsset)
Engine.Debug.Log("AppMain: " .. (welcome and welcome.RawAsset.text:gsub("%s+$", "") or "no welcome text"))

local panelAsset = bundles:LoadAsset("Assets/UI/MainPanel.prefab")
local panel = panelAsset and panelAsset:Instantiate()
Engine.Debug.Log("AppMain: " .. (panel and ("opened the panel '" .. panel.name .. "'") or "no main panel"))

-- The items panel: a Lua module bound to it with values from its template, a list fed from Lua
-- and a tween (lua/ItemsPanel.lua, ui/ItemsPanel.json).
local itemsAsset = bundles:LoadAsset("Assets/UI/ItemsPanel.prefab")
local items = itemsAsset and itemsAsset:Instantiate()
Engine.Debug.Log("AppMain: " .. (items and ("opened the panel '" .. items.name .. "'") or "no items panel"))

manager:AddLuaFunction("EngineBeforeDispose", function()
    Engine.Debug.Log("AppMain: cleaning up before the engine reset")
end)

print("AppMain: the sample content is running")
