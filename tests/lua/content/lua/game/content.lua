-- Reads content through the bundle manager, as game scripts do.
local M = {}

function M.ReadText(path)
    local bm = Tolvik.BundleManager.Instance
    if not bm:AssetExists(path) then return nil end
    local asset = bm:LoadAsset(path, Engine.TextAsset)
    return asset and asset.RawAsset.text
end

return M
