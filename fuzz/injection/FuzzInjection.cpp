// Reads arbitrary text as an injected value ({"obj": value}) of one declared type, the type chosen
// by the first byte. JsonToValue may refuse the text only with std::invalid_argument, its one
// documented exception. An accepted value must have a JSON form (ValueToJson's) that reads back,
// for the same type, to the same value and the same form; a value whose form holds only whole
// numbers must be the number it was read from (nothing cut off), and an enumeration one of its
// named values.
#include "fuzz/injection/InjectionTypes.h"
#include "lua/detail/Injection.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace {

using nlohmann::json;

void Require(bool ok, const char* type, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_injection: %s: %s\n", type, what);
    std::abort();
}

bool IsNamedSeason(Season s) {
    return s == Season::spring || s == Season::summer || s == Season::autumn || s == Season::winter;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Target();
    const fuzz::InjectionType& type = fuzz::kInjectionTypes[data[0] % fuzz::kInjectionTypeCount];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::unique_ptr<LuaBehaviour::IObjWrap> value;
    try {
        value = LuaBehaviour::JsonToValue(text, type.name);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    Require(value != nullptr, type.name, "a declared type has no wrapper");
    if (std::string(type.name) == "Season")
        Require(IsNamedSeason(std::any_cast<Season>(value->GetObj())), type.name, "no named value was read");

    const std::string written = value->ToJson(); // a value read from JSON has a JSON form
    std::unique_ptr<LuaBehaviour::IObjWrap> back = LuaBehaviour::JsonToValue(written, type.name);
    Require(back != nullptr && type.same(value->GetObj(), back->GetObj()), type.name,
            "the value's JSON form reads back to another value");
    Require(back->ToJson() == written, type.name, "the value's JSON form reads back to another form");

    if (type.wholeNumbers) {
        const json in = json::parse(text);
        if (const auto it = in.find("obj"); it != in.end())
            Require(json::parse(written)["obj"] == *it, type.name,
                    "the value is not the number it was read from");
    }
    return 0;
}
