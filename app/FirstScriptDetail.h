// Internals of the boot scene's FirstScript that its tests reach; nothing else includes this.
#pragma once

#include <cstdint>
#include <string>

namespace FirstScriptDetail {

// A "Content-Length" value: a count of bytes in decimal, with optional surrounding white space
// and an optional "+". Throws std::invalid_argument for anything else, a negative value included.
int64_t ParseInt64(const std::string& text);

} // namespace FirstScriptDetail
