#include "luabind/Pack.h"

extern "C" {
#include <lauxlib.h>
}

namespace luabind {

namespace {

constexpr const char kPackLua[] = R"lua(
local spack, sunpack, ssize = string.pack, string.unpack, string.packsize
local type, error, setmetatable, tconcat = type, error, setmetatable, table.concat
local tpack, tunpack = table.pack, table.unpack

local function order(fmt)
    if type(fmt) ~= "string" then
        error("bad format (string expected, got " .. type(fmt) .. ")", 3)
    end
    local c = fmt:sub(1, 1)
    if c == "<" or c == ">" or c == "=" then return fmt end
    return "<" .. fmt
end

local M = {}

function M.pack(fmt, ...) return spack(order(fmt), ...) end
function M.unpack(fmt, data, pos) return sunpack(order(fmt), data, pos) end
function M.size(fmt) return ssize(order(fmt)) end

local Writer = {}
Writer.__index = Writer

function M.writer()
    return setmetatable({ parts = {}, count = 0, length = 0 }, Writer)
end

function Writer:write(fmt, ...)
    local s = spack(order(fmt), ...)
    self.count = self.count + 1
    self.parts[self.count] = s
    self.length = self.length + #s
    return self
end

function Writer:len() return self.length end

function Writer:tostring()
    local s = tconcat(self.parts, "", 1, self.count)
    self.parts, self.count = { s }, 1
    return s
end

local Reader = {}
Reader.__index = Reader

function M.reader(data, pos)
    if type(data) ~= "string" then
        error("bad argument #1 to 'reader' (string expected, got " .. type(data) .. ")", 2)
    end
    return setmetatable({ data = data, position = pos or 1 }, Reader)
end

function Reader:read(fmt)
    local r = tpack(sunpack(order(fmt), self.data, self.position))
    self.position = r[r.n]
    return tunpack(r, 1, r.n - 1)
end

function Reader:pos() return self.position end

function Reader:remaining() return #self.data - self.position + 1 end

function Reader:skip(n)
    if type(n) ~= "number" or n < 0 or self.position + n > #self.data + 1 then
        error("bad argument #1 to 'skip' (out of range)", 2)
    end
    self.position = self.position + n
end

return M
)lua";

} // namespace

// A plain C-style function: it raises only while no C++ object is alive in it.
int luaopen_pack(lua_State* L) {
    if (luaL_loadbufferx(L, kPackLua, sizeof(kPackLua) - 1, "=pack", "t") != LUA_OK) return lua_error(L);
    lua_call(L, 0, 1);
    return 1;
}

} // namespace luabind
