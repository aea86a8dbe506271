// Internal: the named values of an enumeration, found at compile time.
//
// C++ cannot list an enumeration's values, but both compilers we build with spell a template
// argument of enumeration type by its name when it names an enumerator ("Mode::On") and as a cast
// otherwise ("(Mode)5"). Enumerators<E>::kValues instantiates a probe for every value from -256 to
// 256 (within the underlying type) and keeps the named ones, in ascending order. A named value
// outside that window is not seen: enumerations read from outside input keep to small values.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine::detail {

// True when the compiler spells V as an enumerator's name.
template <auto V>
constexpr bool IsNamedEnumerator() {
    std::string_view s = __PRETTY_FUNCTION__;
    const size_t at = s.find("V = ");
    if (at == std::string_view::npos)
        throw "unknown spelling of template arguments"; // not constant: fails the build
    s = s.substr(at + 4);
    s = s.substr(0, s.find_first_of(";]"));
    // "(Mode)5" and "(Mode)-5" end in a cast followed by a number; a name never ends in ')'.
    while (!s.empty() && (s.back() == '-' || (s.back() >= '0' && s.back() <= '9')))
        s.remove_suffix(1);
    return !s.empty() && s.back() != ')';
}

template <class E>
struct Enumerators {
    using U = std::underlying_type_t<E>;
    // Every value of the window must be a value of E, which only a fixed underlying type promises.
    static_assert(
        requires { E{U{}}; }, "an enumeration read from JSON needs a fixed underlying type");

    static constexpr long long kLow =
        std::numeric_limits<U>::min() < -256 ? -256 : static_cast<long long>(std::numeric_limits<U>::min());
    static constexpr long long kHigh = std::numeric_limits<U>::max() > 256
                                           ? 256
                                           : static_cast<long long>(std::numeric_limits<U>::max());

    template <long long... I>
    static constexpr std::array<bool, sizeof...(I)> Probe(std::integer_sequence<long long, I...>) {
        return {IsNamedEnumerator<static_cast<E>(kLow + I)>()...};
    }
    static constexpr auto kNamed = Probe(std::make_integer_sequence<long long, kHigh - kLow + 1>{});

    static constexpr size_t kCount = [] {
        size_t n = 0;
        for (bool named : kNamed)
            n += named;
        return n;
    }();

    static constexpr std::array<E, kCount> kValues = [] {
        std::array<E, kCount> out{};
        size_t n = 0;
        for (size_t i = 0; i < kNamed.size(); ++i)
            if (kNamed[i]) out[n++] = static_cast<E>(kLow + static_cast<long long>(i));
        return out;
    }();
};

} // namespace engine::detail
