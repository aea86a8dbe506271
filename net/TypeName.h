// The readable name of a C++ type, for log lines that name an exception's type.
#pragma once

#include <string>
#include <typeinfo>

namespace Tolvik::Network::detail {

// "std::runtime_error" for typeid(std::runtime_error); the mangled name where demangling fails.
std::string TypeName(const std::type_info& type);

} // namespace Tolvik::Network::detail
