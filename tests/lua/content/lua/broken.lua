-- A module that fails while it loads.
local function fail()
    error("broken module raised")
end
fail()
