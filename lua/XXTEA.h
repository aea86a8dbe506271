// Security::XXTEA, the XXTEA cipher with its byte, UTF-8 text and Base64 forms. It lives in the Lua
// binding layer, which also gives it to Lua (the class Security.XXTEA and the module "xxtea").
#pragma once

#include "luabind/XXTEA.h"
