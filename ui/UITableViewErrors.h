// Exception kinds raised by the UIKit table view besides std::runtime_error (its plain failures)
// and std::invalid_argument (bad arguments).
#pragma once

#include <stdexcept>
#include <string>

namespace UIKit {

// An index outside the cells of a table.
class IndexOutOfRangeException : public std::out_of_range {
public:
    explicit IndexOutOfRangeException(const std::string& message) : std::out_of_range(message) {}
};

// A value outside the range its argument allows (an enumeration value unknown to the table).
class ArgumentOutOfRangeException : public std::out_of_range {
public:
    explicit ArgumentOutOfRangeException(const std::string& message = "") : std::out_of_range(message) {}
};

} // namespace UIKit
