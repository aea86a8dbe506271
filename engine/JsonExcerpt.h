// How error messages show a JSON value read from outside: the start of its text, at most about
// `limit` characters, ending in "..." when cut. Written without recursion and without walking more
// of the value than it shows, so a value nested a hundred thousand levels deep or holding a
// megabyte string costs no more than a small one (json::dump recurses once per level and writes the
// whole value). Invalid UTF-8 in strings is shown as U+FFFD instead of failing.
//
//   throw std::invalid_argument("expected an array, got " + engine::JsonExcerpt(j));
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline std::string JsonExcerpt(const nlohmann::json& value, size_t limit = 80) {
    using nlohmann::json;
    std::string out;
    auto scalar = [&](const json& v) {
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            json cut(s.size() > limit ? s.substr(0, limit) : s);
            out += cut.dump(-1, ' ', false, json::error_handler_t::replace);
        } else {
            out += v.dump(-1, ' ', false, json::error_handler_t::replace);
        }
    };
    struct Open {
        const json* node;
        json::const_iterator next;
        bool first;
    };
    std::vector<Open> open;
    auto enter = [&](const json& v) {
        if (!v.is_structured()) {
            scalar(v);
            return;
        }
        out += v.is_array() ? '[' : '{';
        open.push_back({&v, v.cbegin(), true});
    };
    enter(value);
    while (!open.empty() && out.size() <= limit) {
        Open& top = open.back();
        if (top.next == top.node->cend()) {
            out += top.node->is_array() ? ']' : '}';
            open.pop_back();
            continue;
        }
        if (!top.first) out += ',';
        top.first = false;
        const json& member = *top.next;
        if (top.node->is_object()) {
            scalar(json(top.next.key()));
            out += ':';
        }
        ++top.next;
        enter(member); // may add to `open`: `top` is not used after this
    }
    if (out.size() > limit || !open.empty()) {
        if (out.size() > limit) {
            out.resize(limit);
            // not in the middle of a UTF-8 sequence
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
        }
        out += "...";
    }
    return out;
}

// The start of a text read from outside, for an error message: at most `limit` bytes, then "...".
inline std::string TextExcerpt(std::string_view text, size_t limit = 80) {
    if (text.size() <= limit) return std::string(text);
    return std::string(text.substr(0, limit)) + "...";
}

} // namespace engine
