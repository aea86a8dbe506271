-- A module with functions.
local M = {}

function M.Greet(name)
    return "hello, " .. name
end

return M
