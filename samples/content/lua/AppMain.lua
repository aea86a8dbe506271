-- Entry module of the sample content. The Lua host runs it once, when it starts: it reads the
-- welcome text and opens the main panel from their bundles, and registers the clean-up function
-- that an engine reset calls.
local manager = Tolvik.LuaManager.Instance
local bundles = Tolvik.BundleManager.Instance

local welcome = bundles:LoadAsset("Assets/Common/Welcome.txt", Engine.TextAsset)
Engine.Debug.Log("AppMain: " .. (welcome and welcome.RawAsset.text:gsub("%s+$", "") or "no welcome text"))

local panelAsset = bundles:LoadAsset("Assets/UI/MainPanel.prefab")
local panel = panelAsset and panelAsset:Instantiate()
Engine.Debug.Log("AppMain: " .. (panel and ("opened the panel '" .. panel.name .. "'") or "no main panel"))

manager:AddLuaFunction("EngineBeforeDispose", function()
    Engine.Debug.Log("AppMain: cleaning up before the engine reset")
end)

print("AppMain: the sample content is running")
