// The engine's registry of runtime types.
//
// Every engine object class carries ENGINE_OBJECT(Self, "Full.Name", Base), which gives it a
// TypeInfo: its dotted full name, its base, an is-a test, a factory (for component types that are
// not abstract), the set of per-frame callbacks it overrides, and its serialisable fields. The
// registry answers lookups by full name, which the JSON form of object trees and Lua's reach "by
// reflection" go through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class Object;
class Component;

// Callbacks the frame loop keeps per-stage lists for; a type that does not override one is never
// visited for it.
enum CallbackBits : uint32_t {
    kCallbackStart = 1u << 0,
    kCallbackUpdate = 1u << 1,
    kCallbackFixedUpdate = 1u << 2,
    kCallbackLateUpdate = 1u << 3,
    kCallbackOnGUI = 1u << 4,
};

// Maps an object of the source tree to its copy while cloning (identity for objects outside it).
using RemapFn = std::function<Object*(Object*)>;
// Resolves a document-local id of the JSON form to the object built for it (null when unknown).
using ResolveFn = std::function<Object*(int64_t)>;
// Gives the document-local id of an object while writing the JSON form (0 when outside the tree).
using IdOfFn = std::function<int64_t(const Object*)>;

struct FieldInfo {
    std::string name;
    std::function<void(Component& dst, const Component& src, const RemapFn&)> copy;
    std::function<nlohmann::json(const Component&, const IdOfFn&)> save;
    std::function<void(Component&, const nlohmann::json&, const ResolveFn&)> load;
};

class TypeInfo {
public:
    TypeInfo(std::string fullName, const TypeInfo* base) : fullName_(std::move(fullName)), base_(base) {}

    const std::string& FullName() const { return fullName_; }
    const TypeInfo* Base() const { return base_; }
    bool IsA(const TypeInfo& other) const {
        for (const TypeInfo* t = this; t; t = t->base_)
            if (t == &other) return true;
        return false;
    }
    bool IsComponent() const;
    bool CanCreate() const { return static_cast<bool>(create_); }
    std::unique_ptr<Component> Create() const;
    uint32_t CallbackMask() const { return callbackMask_; }

    // Fields of this type and its bases, base fields first.
    std::vector<const FieldInfo*> AllFields() const;
    const FieldInfo* FindField(std::string_view name) const;
    void AddField(FieldInfo field) { fields_.push_back(std::move(field)); }

private:
    friend class TypeRegistry;
    std::string fullName_;
    const TypeInfo* base_;
    std::function<std::unique_ptr<Component>()> create_;
    uint32_t callbackMask_ = 0;
    std::vector<FieldInfo> fields_;
};

// Collects the fields a type declares in its static DeclareFields(FieldList<Self>&).
template <class C>
class FieldList {
public:
    explicit FieldList(TypeInfo& type) : type_(type) {}
    template <class M>
    FieldList& Add(std::string name, M C::*member); // defined in Fields.h

private:
    TypeInfo& type_;
};

class TypeRegistry {
public:
    static TypeRegistry& Get();
    const TypeInfo* Find(std::string_view fullName) const;
    std::vector<const TypeInfo*> All() const;

    template <class Self, class Base>
    static const TypeInfo& Register(const char* fullName, uint32_t callbackMask) {
        const TypeInfo* base = nullptr;
        if constexpr (!std::is_void_v<Base>) base = &Base::StaticType();
        TypeInfo& t = Get().Add(fullName, base);
        t.callbackMask_ = callbackMask;
        if constexpr (std::is_base_of_v<Component, Self> && !std::is_same_v<Component, Self> &&
                      !std::is_abstract_v<Self> && std::is_default_constructible_v<Self>) {
            t.create_ = [] { return std::unique_ptr<Component>(new Self()); };
        }
        if constexpr (requires(FieldList<Self> & f) { Self::DeclareFields(f); }) {
            FieldList<Self> list(t);
            Self::DeclareFields(list);
        }
        return t;
    }

private:
    TypeInfo& Add(const char* fullName, const TypeInfo* base);
    struct Impl;
    Impl* impl_;
    TypeRegistry();
};

} // namespace engine

// Computes which per-frame callbacks Self overrides. A callback that Self (or a base between it and
// Component) does not override is still named through Component, so the member pointer's class is
// Component.
#define ENGINE_DETAIL_OVERRIDES(S, Name)                                                                     \
    (!std::is_same_v<decltype(&S::Name), void (::engine::Component::*)()>)

// A generic lambda, so that the member names are only looked up for component types; it is defined
// inside the class, so callbacks overridden as private members are visible to it.
#define ENGINE_DETAIL_CALLBACK_MASK(Self)                                                                    \
    ([]<class S>() {                                                                                         \
        uint32_t m = 0;                                                                                      \
        if constexpr (std::is_base_of_v<::engine::Component, S>) {                                           \
            if constexpr (ENGINE_DETAIL_OVERRIDES(S, Start)) m |= ::engine::kCallbackStart;                  \
            if constexpr (ENGINE_DETAIL_OVERRIDES(S, Update)) m |= ::engine::kCallbackUpdate;                \
            if constexpr (ENGINE_DETAIL_OVERRIDES(S, FixedUpdate)) m |= ::engine::kCallbackFixedUpdate;      \
            if constexpr (ENGINE_DETAIL_OVERRIDES(S, LateUpdate)) m |= ::engine::kCallbackLateUpdate;        \
            if constexpr (ENGINE_DETAIL_OVERRIDES(S, OnGUI)) m |= ::engine::kCallbackOnGUI;                  \
        }                                                                                                    \
        return m;                                                                                            \
    }.template operator()<Self>())

// Declares an engine object class: ENGINE_OBJECT(TolvikManager, "Tolvik.TolvikManager",
// engine::Component). The type registers itself at start-up and on first use.
#define ENGINE_OBJECT(Self, FullName, Base)                                                                  \
public:                                                                                                      \
    static const ::engine::TypeInfo& StaticType() {                                                          \
        static const ::engine::TypeInfo& type =                                                              \
            ::engine::TypeRegistry::Register<Self, Base>(FullName, ENGINE_DETAIL_CALLBACK_MASK(Self));       \
        return type;                                                                                         \
    }                                                                                                        \
    const ::engine::TypeInfo& GetType() const override { return StaticType(); }                              \
                                                                                                             \
private:                                                                                                     \
    inline static const ::engine::TypeInfo* engineAutoRegister_ = &StaticType();                             \
                                                                                                             \
public:
