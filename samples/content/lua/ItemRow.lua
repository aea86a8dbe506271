-- The controller of one row of the item list (a TolvikLuaTableCell beside the row's
-- TolvikTableCell). The list hands each row the item it shows through UpdateData.
local ItemRow = {}

function ItemRow.newWith(module, inst)
    setmetatable(inst, { __index = module })
end

function ItemRow.UpdateData(inst, item)
    Engine.Debug.Log("ItemRow: " .. item.name .. " in row " .. inst.tableCell.Index)
end

return ItemRow
