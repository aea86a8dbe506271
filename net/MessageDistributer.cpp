#include "net/MessageDistributer.h"

#include "net/TypeName.h"

#include <cxxabi.h>
#include <typeinfo>

namespace Tolvik::Network::detail {

namespace {

std::string TextOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace

std::vector<std::string> DescribeHandlerException(std::exception_ptr error, const std::string& where) {
    std::string inner;
    std::string message;
    std::string source;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
        source = TypeName(typeid(e));
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
            nested && nested->nested_ptr())
            inner = TextOf(nested->nested_ptr());
    } catch (...) {
        message = "unknown exception";
        const std::type_info* type = abi::__cxa_current_exception_type();
        source = type ? TypeName(*type) : "";
    }
    // The stack of the throw is gone once the exception is caught, and C++ keeps no copy of it:
    // the slot says so and names the one place that is known, where it was caught.
    return {inner, message, source, "no stack trace available; caught in " + where};
}

} // namespace Tolvik::Network::detail
