// Numbers read from JSON that comes from outside (content documents, injected values).
//
// The JSON library converts any number to the arithmetic type asked for with a plain cast: a
// floating-point number outside the target's range is undefined behaviour, and a fraction is cut
// off without a word. These read a number only when the type can hold its value and say so with an
// empty result otherwise; the caller words the refusal.
//
//   IntegerFromJson<int>(j)       a whole number in int's range (1.0 counts, 1.5 does not)
//   EnumeratorFromJson<Mode>(j)   a whole number that is one of Mode's named values
//   FloatFromJson<float>(j)       a number within float's finite range
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

#include "engine/detail/Enumerators.h"

namespace engine {

// What IntegerFromJson does with a number that has a fractional part.
enum class JsonFraction { Refuse, CutOff };

// `j` as a T when it is a JSON number whose value (with any fraction cut off, when `fraction` is
// CutOff) is a whole number in T's range; empty for every other value, booleans and numeric
// strings included.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) std::optional<T> IntegerFromJson(
    const nlohmann::json& j, JsonFraction fraction = JsonFraction::Refuse) {
    using Limits = std::numeric_limits<T>;
    if (j.is_number_unsigned()) {
        const uint64_t u = j.get<uint64_t>();
        if (u > static_cast<uint64_t>(Limits::max())) return std::nullopt;
        return static_cast<T>(u);
    }
    if (j.is_number_integer()) {
        const int64_t i = j.get<int64_t>();
        if (i < 0 ? (std::is_unsigned_v<T> || i < static_cast<int64_t>(Limits::min()))
                  : static_cast<uint64_t>(i) > static_cast<uint64_t>(Limits::max()))
            return std::nullopt;
        return static_cast<T>(i);
    }
    if (!j.is_number_float()) return std::nullopt;
    double d = j.get<double>();
    if (fraction == JsonFraction::CutOff) d = std::trunc(d);
    if (d != std::trunc(d)) return std::nullopt; // a fraction, or not a number at all
    // Both bounds are exact in a double: the lower is zero or minus a power of two, the upper (one
    // past the largest value) a power of two.
    const double low = static_cast<double>(Limits::min());
    const double high = static_cast<double>(Limits::max() / 2 + 1) * 2.0;
    if (!(d >= low && d < high)) return std::nullopt;
    return static_cast<T>(d);
}

// `j` as an E when it is a whole number equal to one of E's named values (see detail/Enumerators.h).
template <class E>
requires std::is_enum_v<E> std::optional<E> EnumeratorFromJson(const nlohmann::json& j) {
    const std::optional<std::underlying_type_t<E>> u = IntegerFromJson<std::underlying_type_t<E>>(j);
    if (!u) return std::nullopt;
    const auto& values = detail::Enumerators<E>::kValues;
    const E e = static_cast<E>(*u);
    if (std::find(values.begin(), values.end(), e) == values.end()) return std::nullopt;
    return e;
}

// `j` as a T when it is a JSON number no larger in magnitude than T's largest finite value.
template <class T>
requires std::is_floating_point_v<T> std::optional<T> FloatFromJson(const nlohmann::json& j) {
    if (!j.is_number()) return std::nullopt;
    const double d = j.get<double>();
    if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max()))) return std::nullopt;
    return static_cast<T>(d);
}

} // namespace engine
