// The native module "pack": binary packing for Lua on top of Lua 5.4's string.pack/unpack.
//
// Formats are string.pack formats (see the Lua manual, section 6.4.2), with one change: a format
// that does not begin with "<", ">" or "=" is little-endian ("<" is put in front), the byte order
// of the framework's wire formats. So pack.pack("i4", 1) is "\1\0\0\0" on every machine.
//
//   local pack = require "pack"
//   pack.pack(fmt, v1, v2, ...)      -> string
//   pack.unpack(fmt, data [, pos])   -> v1, v2, ..., next position (raises on short data)
//   pack.size(fmt)                   -> size in bytes of a fixed-size format
//
//   local w = pack.writer()          -- builds a string piece by piece
//   w:write(fmt, ...)                -> w (so calls chain)
//   w:len()                          -> bytes written so far
//   w:tostring()                     -> all bytes written
//
//   local r = pack.reader(data [, pos])  -- reads a string front to back
//   r:read(fmt)                      -> the values (the position moves past them; raises on short data)
//   r:pos()                          -> position of the next unread byte (1-based)
//   r:remaining()                    -> bytes left
//   r:skip(n)                        -- moves the position n bytes on (raises past the end)
#pragma once

extern "C" {
#include <lua.h>
}

namespace luabind {

// Opens the module (the package.preload entry). [-0, +1]
int luaopen_pack(lua_State* L);

} // namespace luabind
