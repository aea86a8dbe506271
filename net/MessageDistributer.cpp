#include "net/MessageDistributer.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace Tolvik::Network::detail {

namespace {

std::string TypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

std::string TextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace

std::vector<std::string> DescribeHandlerException(std::exception_ptr error, const std::string& where) {
    std::string inner;
    std::string message;
    std::string source;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
        source = TypeName(typeid(e));
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e); nested && nested->nested_ptr())
            inner = TextOf(nested->nested_ptr());
    } catch (...) {
        message = "unknown exception";
        const std::type_info* type = abi::__cxa_current_exception_type();
        source = type ? TypeName(*type) : "";
    }
    return {inner, message, source, where};
}

}  // namespace Tolvik::Network::detail
