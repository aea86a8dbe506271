-- The items panel's controller. The template binds it to the panel (a LuaBehaviour) and injects
-- the values declared in _DefineList: two plain values (SerializedValues) and two objects of the
-- template (SerializedObjValues). Start fills the item list from Lua and opens the popup with its
-- tween; Update (through the panel's LuaUpdateAssistant) says when the tween is done.
local ItemsPanel = {
    _DefineList = {
        { name = "title", type = "string" },
        { name = "rowCount", type = "int" },
        { name = "itemList", type = Engine.GameObject },
        { name = "popup", type = Engine.GameObject },
    },
}

function ItemsPanel.newWith(module, inst)
    setmetatable(inst, { __index = module })
end

function ItemsPanel.Start(inst)
    Engine.Debug.Log("ItemsPanel: " .. inst.title .. " (" .. inst.rowCount .. " rows)")

    local items = {}
    for i = 1, inst.rowCount do
        items[i] = { name = "Item " .. i }
    end
    local list = inst.itemList:GetComponent(LuaTableView)
    list:SetClickCallback(function(index)
        Engine.Debug.Log("ItemsPanel: clicked " .. items[index + 1].name)
    end)
    list:UpdateData(items)
    list:ClickItem(2) -- as a tap on the third row would

    inst.tween = inst.popup:GetComponent(Tolvik.UITween.EasyTween)
    inst.tween:SetAnimationCurve(Engine.Vector2.New(0, -200), Engine.Vector2.New(0, 0), "DROP_DOWN", 0.25)
    inst.tween:OpenCloseObjectAnimation()
    inst.openUntil = Engine.Time.time + inst.tween:GetAnimationDuration()
    Engine.Debug.Log("ItemsPanel: opening the popup over " .. inst.tween:GetAnimationDuration() .. " s")
end

function ItemsPanel.Update(inst)
    if inst.openUntil and Engine.Time.time >= inst.openUntil then
        inst.openUntil = nil
        Engine.Debug.Log("ItemsPanel: the popup is " .. (inst.tween:IsObjectOpened() and "open" or "closed"))
    end
end

return ItemsPanel
