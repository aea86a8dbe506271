// Field kinds for values that are not engine objects: records, values held by std::shared_ptr,
// and keyframe curves. Include in the .cpp that declares such fields, next to Fields.h.
//
//   struct Fade {
//       bool enabled = false;
//       float from = 0, to = 1;
//       static void DeclareFields(engine::RecordFields<Fade>& f) {
//           f.Add("enabled", &Fade::enabled).Add("from", &Fade::from).Add("to", &Fade::to);
//       }
//   };
//   // a component's `Fade fade;` or `std::shared_ptr<Fade> fade;` is then declared as any field.
//
// A record is a plain class whose members are declared as fields themselves (of any kind,
// records included). It is written as a JSON object of its fields; loading sets the fields that a
// document names, keeps the others, and refuses a name the record does not declare.
//
// A value behind std::shared_ptr belongs to its field. An empty pointer is written as null.
// Loading and cloning fill the object the field already holds, making one only when it holds
// none: whatever was given that object when the component was built (a running record made for
// a settings record, say) keeps seeing it, and a clone never shares an object with its original.
//
// A keyframe curve is written as an array of keys, each [time, value, inTangent, outTangent].
#pragma once

#include "engine/AnimationCurve.h"
#include "engine/Fields.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// ---- records ----

template <class R>
class RecordFields {
public:
    struct Field {
        std::string name;
        std::function<nlohmann::json(const R&, const IdOfFn&)> save;
        std::function<void(R&, const nlohmann::json&, const ResolveFn&)> load;
        std::function<void(R&, const R&, const RemapFn&)> copy;
    };

    template <class M>
    RecordFields& Add(std::string name, M R::*member) {
        Field f;
        f.name = std::move(name);
        f.save = [member](const R& r, const IdOfFn& idOf) { return FieldCodec<M>::Save(r.*member, idOf); };
        f.load = [member](R& r, const nlohmann::json& j, const ResolveFn& resolve) {
            FieldCodec<M>::Load(r.*member, j, resolve);
        };
        f.copy = [member](R& dst, const R& src, const RemapFn& remap) {
            FieldCodec<M>::Copy(dst.*member, src.*member, remap);
        };
        fields_.push_back(std::move(f));
        return *this;
    }

    const std::vector<Field>& All() const { return fields_; }

    // The fields R declares, collected once.
    static const RecordFields& Of() {
        static const RecordFields fields = [] {
            RecordFields f;
            R::DeclareFields(f);
            return f;
        }();
        return fields;
    }

private:
    std::vector<Field> fields_;
};

template <class T>
concept Record = requires(RecordFields<T>& f) {
    T::DeclareFields(f);
};

template <class R>
requires Record<R>
struct FieldCodec<R> {
    static nlohmann::json Save(const R& v, const IdOfFn& idOf) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& f : RecordFields<R>::Of().All())
            out[f.name] = f.save(v, idOf);
        return out;
    }
    static void Load(R& v, const nlohmann::json& j, const ResolveFn& resolve) {
        if (!j.is_object())
            throw std::invalid_argument("expected an object of fields, got " + JsonExcerpt(j));
        const auto& fields = RecordFields<R>::Of().All();
        for (const auto& item : j.items()) {
            // A named reference rather than a structured binding: lambdas may not capture those
            // in every compiler the project builds with.
            const std::string& key = item.key();
            auto f = std::find_if(fields.begin(), fields.end(),
                                  [&key](const auto& field) { return field.name == key; });
            if (f == fields.end()) throw std::invalid_argument("unknown field '" + key + "'");
            try {
                f->load(v, item.value(), resolve);
            } catch (const std::exception& e) {
                throw std::invalid_argument("field '" + key + "': " + e.what());
            }
        }
    }
    static void Copy(R& dst, const R& src, const RemapFn& remap) {
        for (const auto& f : RecordFields<R>::Of().All())
            f.copy(dst, src, remap);
    }
};

// ---- values owned through std::shared_ptr ----

template <class T>
struct FieldCodec<std::shared_ptr<T>> {
    static nlohmann::json Save(const std::shared_ptr<T>& v, const IdOfFn& idOf) {
        return v ? FieldCodec<T>::Save(*v, idOf) : nlohmann::json(nullptr);
    }
    static void Load(std::shared_ptr<T>& v, const nlohmann::json& j, const ResolveFn& resolve) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        if (!v) v = std::make_shared<T>();
        FieldCodec<T>::Load(*v, j, resolve);
    }
    static void Copy(std::shared_ptr<T>& dst, const std::shared_ptr<T>& src, const RemapFn& remap) {
        if (!src) {
            dst.reset();
            return;
        }
        if (!dst || dst == src) dst = std::make_shared<T>();
        FieldCodec<T>::Copy(*dst, *src, remap);
    }
};

// ---- keyframe curves ----

template <>
struct FieldCodec<Keyframe> : detail::FloatsCodec<Keyframe, &Keyframe::time, &Keyframe::value,
                                                  &Keyframe::inTangent, &Keyframe::outTangent> {};

template <>
struct FieldCodec<AnimationCurve> {
    using Keys = std::vector<Keyframe>;
    static nlohmann::json Save(const AnimationCurve& v, const IdOfFn& idOf) {
        return FieldCodec<Keys>::Save(v.Keys(), idOf);
    }
    static void Load(AnimationCurve& v, const nlohmann::json& j, const ResolveFn& resolve) {
        Keys keys;
        FieldCodec<Keys>::Load(keys, j, resolve);
        v = AnimationCurve(std::move(keys));
    }
    static void Copy(AnimationCurve& dst, const AnimationCurve& src, const RemapFn&) { dst = src; }
};

} // namespace engine
