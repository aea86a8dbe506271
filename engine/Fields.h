// Field declarations for the type registry (include in the .cpp that defines DeclareFields).
//
//   void Mover::DeclareFields(engine::FieldList<Mover>& f) {
//       f.Add("speed", &Mover::speed).Add("target", &Mover::target);
//   }
//
// Supported member types: bool, integers, floats, enumerations (with a fixed underlying type),
// std::string, the value types of Math.h, std::vector of those, and Ref<T> (a reference: remapped
// inside a cloned tree, written as {"ref": id} in the JSON form).
//
// Reading refuses a number that the member cannot hold exactly: for an integer one that is not a
// whole number in its range, for an enumeration one that is not a named value, for a float one
// beyond its finite range (see JsonNumber.h).
#pragma once

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/JsonExcerpt.h"
#include "engine/JsonNumber.h"
#include "engine/Math.h"
#include "engine/TypeInfo.h"

namespace engine {

// Left undefined on purpose of selection: a member type without a matching specialization fails to
// compile when FieldList::Add uses it. A codec offers Save, Load and Copy with the same parameter
// lists throughout, so Add and the vector codec can call one without knowing the type.
template <class T>
struct FieldCodec;

namespace detail {
template <class T>
T NumberField(const nlohmann::json& j) {
    if constexpr (std::is_integral_v<T>) {
        if (std::optional<T> v = IntegerFromJson<T>(j)) return *v;
        // For a uint8_t member the message reads "from 0 to 255", followed by an excerpt of the
        // refused value.
        throw std::invalid_argument(
            "expected a whole number from " + std::to_string(+std::numeric_limits<T>::min()) + " to " +
            std::to_string(+std::numeric_limits<T>::max()) + ", got " + JsonExcerpt(j));
    } else {
        if (std::optional<T> v = FloatFromJson<T>(j)) return *v;
        throw std::invalid_argument(std::string("expected a number within the finite range of a ") +
                                    (sizeof(T) == sizeof(float) ? "float" : "double") + ", got " +
                                    JsonExcerpt(j));
    }
}
} // namespace detail

template <class T>
requires(std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) struct FieldCodec<T> {
    static nlohmann::json Save(const T& v, const IdOfFn&) { return v; }
    static void Load(T& v, const nlohmann::json& j, const ResolveFn&) {
        // bool counts as an integral type, so it has to be picked out here before NumberField
        // would treat it as a number. Both bool and string use the JSON library's own conversion,
        // which reports a mismatch with its type_error rather than std::invalid_argument.
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
            v = j.get<T>();
        } else {
            v = detail::NumberField<T>(j);
        }
    }
    static void Copy(T& dst, const T& src, const RemapFn&) { dst = src; }
};

template <class T>
requires std::is_enum_v<T>
struct FieldCodec<T> {
    using U = std::underlying_type_t<T>;
    static_assert(detail::Enumerators<T>::kCount > 0,
                  "an enumeration field needs named values from -256 to 256");
    // The number is stored, not the name, so renumbering the enumerators changes what saved data
    // means, while renaming them does not.
    static nlohmann::json Save(const T& v, const IdOfFn&) { return static_cast<U>(v); }
    static void Load(T& v, const nlohmann::json& j, const ResolveFn&) {
        if (std::optional<T> e = EnumeratorFromJson<T>(j)) {
            v = *e;
            return;
        }
        // Builds the list for the message; named values 0, 1 and 2 give "expected one of 0, 1, 2".
        std::string listed;
        for (T e : detail::Enumerators<T>::kValues)
            listed += (listed.empty() ? "" : ", ") + std::to_string(+static_cast<U>(e));
        throw std::invalid_argument("expected one of " + listed + ", got " + JsonExcerpt(j));
    }
    static void Copy(T& dst, const T& src, const RemapFn&) { dst = src; }
};

namespace detail {
// A value type made of named float members, written as an array in member order.
template <class T, auto... Members>
struct FloatsCodec {
    static constexpr size_t N = sizeof...(Members);
    static nlohmann::json Save(const T& v, const IdOfFn&) { return nlohmann::json::array({(v.*Members)...}); }
    static void Load(T& v, const nlohmann::json& j, const ResolveFn&) {
        if (!j.is_array() || j.size() != N)
            throw std::invalid_argument("expected an array of " + std::to_string(N) + " numbers, got " +
                                        JsonExcerpt(j));
        // The fold over the comma operator runs left to right, so i++ pairs element 0 with the
        // first listed member: [1, 2, 3] loads a Vector3 as x = 1, y = 2, z = 3. Members are set
        // as they are read, so the ones before a refused element have already changed when the
        // exception leaves.
        size_t i = 0;
        ((v.*Members = NumberField<float>(j[i++])), ...);
    }
    static void Copy(T& dst, const T& src, const RemapFn&) { dst = src; }
};
} // namespace detail

// The order of the member pointers is the order in the JSON array, for this type and those below.
// Reordering them would make existing data load into the wrong members.
template <>
struct FieldCodec<Vector2> : detail::FloatsCodec<Vector2, &Vector2::x, &Vector2::y> {};
template <>
struct FieldCodec<Vector3> : detail::FloatsCodec<Vector3, &Vector3::x, &Vector3::y, &Vector3::z> {};
template <>
struct FieldCodec<Vector4>
    : detail::FloatsCodec<Vector4, &Vector4::x, &Vector4::y, &Vector4::z, &Vector4::w> {};
// w comes last, so the identity rotation is written as [0, 0, 0, 1].
template <>
struct FieldCodec<Quaternion>
    : detail::FloatsCodec<Quaternion, &Quaternion::x, &Quaternion::y, &Quaternion::z, &Quaternion::w> {};
template <>
struct FieldCodec<Color> : detail::FloatsCodec<Color, &Color::r, &Color::g, &Color::b, &Color::a> {};
// The last two numbers are a size, not a second corner: [10, 20, 30, 40] spans x from 10 to 40 and
// y from 20 to 60.
template <>
struct FieldCodec<Rect> : detail::FloatsCodec<Rect, &Rect::x, &Rect::y, &Rect::width, &Rect::height> {};

template <class T>
struct FieldCodec<Ref<T>> {
    static nlohmann::json Save(const Ref<T>& v, const IdOfFn& idOf) {
        // Id 0 is reserved for "no reference": an empty Ref and an object for which idOf returns 0
        // are both written as null.
        int64_t id = v.Get() ? idOf(v.Get()) : 0;
        return id ? nlohmann::json{{"ref", id}} : nlohmann::json(nullptr);
    }
    static void Load(Ref<T>& v, const nlohmann::json& j, const ResolveFn& resolve) {
        if (j.is_null()) {
            v = nullptr;
            return;
        }
        // A value that is not an object, an object without "ref" and an id such as 1.5 all end up
        // as nullopt, so one check below refuses them together.
        const std::optional<int64_t> id =
            j.is_object() && j.contains("ref") ? IntegerFromJson<int64_t>(j.at("ref")) : std::nullopt;
        if (!id)
            throw std::invalid_argument("expected {\"ref\": id} with a whole-number id, or null, got " +
                                        JsonExcerpt(j));
        v = Cast<T>(resolve(*id));
    }
    static void Copy(Ref<T>& dst, const Ref<T>& src, const RemapFn& remap) {
        // An empty source clears dst without calling remap, so a remap function is not handed null
        // from here.
        dst = src.Get() ? Cast<T>(remap(src.Get())) : nullptr;
    }
};

// Works element by element through the codec of T, so a vector of Ref gets its references remapped
// and resolved like a single Ref field.
template <class T>
struct FieldCodec<std::vector<T>> {
    static nlohmann::json Save(const std::vector<T>& v, const IdOfFn& idOf) {
        nlohmann::json out = nlohmann::json::array();
        for (const T& e : v)
            out.push_back(FieldCodec<T>::Save(e, idOf));
        return out;
    }
    static void Load(std::vector<T>& v, const nlohmann::json& j, const ResolveFn& resolve) {
        if (!j.is_array()) throw std::invalid_argument("expected an array, got " + JsonExcerpt(j));
        // Replaces the old contents instead of merging: loading a 3-element array into a vector of
        // 5 leaves 3 elements. Each starts as T{} before its own Load.
        v.assign(j.size(), T{});
        for (size_t i = 0; i < j.size(); ++i)
            FieldCodec<T>::Load(v[i], j[i], resolve);
    }
    static void Copy(std::vector<T>& dst, const std::vector<T>& src, const RemapFn& remap) {
        // Sized first so that dst[i] exists for each source element.
        dst.assign(src.size(), T{});
        for (size_t i = 0; i < src.size(); ++i)
            FieldCodec<T>::Copy(dst[i], src[i], remap);
    }
};

// M is deduced from the member pointer, which fixes the codec at compile time; the three lambdas
// then hide both C and M behind plain Component signatures. Returning *this allows the calls to be
// chained.
template <class C>
template <class M>
FieldList<C>& FieldList<C>::Add(std::string name, M C::*member) {
    FieldInfo f;
    f.name = std::move(name);
    // The static_casts are unchecked, here and in save and load: the components passed in must
    // really be of type C.
    f.copy = [member](Component& dst, const Component& src, const RemapFn& remap) {
        FieldCodec<M>::Copy(static_cast<C&>(dst).*member, static_cast<const C&>(src).*member, remap);
    };
    f.save = [member](const Component& c, const IdOfFn& idOf) {
        return FieldCodec<M>::Save(static_cast<const C&>(c).*member, idOf);
    };
    f.load = [member](Component& c, const nlohmann::json& j, const ResolveFn& resolve) {
        FieldCodec<M>::Load(static_cast<C&>(c).*member, j, resolve);
    };
    type_.AddField(std::move(f));
    return *this;
}

} // namespace engine
