// Registration of C++ classes for Lua: one builder statement per class.
//
//   // In the class's own .cpp (so the linker keeps it):
//   LUABIND_REGISTER(TolvikManager) {
//       luabind::Class<Tolvik::TolvikManager>("Tolvik.TolvikManager")
//           .StaticProperty("Instance", &Tolvik::TolvikManager::Instance)
//           .Field("showDebugMessage", &Tolvik::TolvikManager::showDebugMessage)
//           .Property("volume", &Tolvik::TolvikManager::GetVolume, &Tolvik::TolvikManager::SetVolume)
//           .Method("PlayOneShot", &Tolvik::TolvikManager::PlayOneShot)
//           .Method("Load", [](Tolvik::TolvikManager& self, std::string path) { ... });
//   }
//
// In Lua the class is the table at its dotted full name (Tolvik.TolvikManager); statics and static
// properties are reached through it (Tolvik.TolvikManager.Instance), instance members through the
// object (mgr:PlayOneShot(clip), mgr.showDebugMessage = true).
//
// Kinds, chosen from T: engine::Object subclasses are engine objects (their base classes follow the
// engine's TypeInfo chain, registered bases' members are inherited); IsValueType<T> types are value
// structures; every other class is a framework object held by std::shared_ptr (declare its bases
// with Base<B>() to inherit their members and to pass it where a B is expected).
//
// Members:
//   Method(name, f)        f is a member function pointer, or a callable whose first parameter is
//                          the object (T&, const T&, T*); registering a name again adds an
//                          overload, chosen by the number of Lua arguments, then by their Lua types
//                          (first match in registration order)
//   Static(name, f)        a plain function; overloads as for methods
//   Property(name, get[, set])   get(self) / set(self, value); without set it is read-only
//   Field(name, &T::member)      read and write (read-only when the member is const)
//   StaticProperty(name, get[, set]), StaticField(name, &variable)
//   Constructor<A...>()    T.New(a...) and T(a...): make_shared<T>(a...) or the aggregate T{a...}
//   Meta(event, f)         a metamethod of the objects ("__eq", "__tostring", "__add", ...)
//   RawMethod / RawStatic(name, lua_CFunction)   a plain Lua C function, for variadic members
// Out parameters: a non-const lvalue reference to a convertible type (std::string&, int&,
// LuaValues&, ...) is not passed by Lua; its final value is returned after the result, so
// `bool TryGet(int, std::string& out)` is called as `local ok, s = obj:TryGet(1)`.
// Every C++ exception thrown by a member becomes a Lua error with its what() text.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "luabind/ClassRegistry.h"
#include "luabind/detail/Invoke.h"

namespace luabind {

namespace detail {
// Adds an overload (or a raw function) to the member `name` of `table`, creating it.
void AddOverload(ClassInfo& cls, std::map<std::string, std::unique_ptr<Function>, std::less<>>& table,
                 std::string_view name, Overload overload, bool isMethod);
void AddRaw(ClassInfo& cls, std::map<std::string, std::unique_ptr<Function>, std::less<>>& table,
            std::string_view name, lua_CFunction fn, bool isMethod);
Function* MakeAccessor(ClassInfo& cls, std::string_view name, Overload overload, bool isMethod);
} // namespace detail

template <class T>
class Class {
public:
    explicit Class(std::string_view fullName) : info_(Declare(fullName)) {}

    // A base class of a framework object or value structure (engine objects need none).
    template <class B>
    Class& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>: B must be a base of T");
        info_.bases.push_back(
            {typeid(B), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); }});
        return *this;
    }

    template <class F>
    Class& Method(std::string_view name, F f) {
        detail::AddOverload(info_, info_.methods, name, detail::MakeOverload<T>(std::move(f)), true);
        return *this;
    }
    template <class F>
    Class& Static(std::string_view name, F f) {
        detail::AddOverload(info_, info_.statics, name, detail::MakeOverload<void>(std::move(f)), false);
        return *this;
    }
    Class& RawMethod(std::string_view name, lua_CFunction fn) {
        detail::AddRaw(info_, info_.methods, name, fn, true);
        return *this;
    }
    Class& RawStatic(std::string_view name, lua_CFunction fn) {
        detail::AddRaw(info_, info_.statics, name, fn, false);
        return *this;
    }
    template <class F>
    Class& Meta(std::string_view event, F f) {
        detail::AddOverload(info_, info_.metas, event, detail::MakeOverload<T>(std::move(f)), true);
        return *this;
    }

    template <class G>
    Class& Property(std::string_view name, G get) {
        info_.properties[std::string(name)] = {Accessor<T>(name, std::move(get), true), nullptr};
        return *this;
    }
    template <class G, class S>
    Class& Property(std::string_view name, G get, S set) {
        info_.properties[std::string(name)] = {Accessor<T>(name, std::move(get), true),
                                               Accessor<T>(name, std::move(set), true)};
        return *this;
    }
    template <class M, class C>
    requires std::is_base_of_v<C, T> Class& Field(std::string_view name, M C::*member) {
        auto get = [member](const T& self) -> std::remove_const_t<M> { return self.*member; };
        if constexpr (std::is_const_v<M>) {
            return Property(name, get);
        } else {
            auto set = [member](T& self, M value) { self.*member = std::move(value); };
            return Property(name, get, set);
        }
    }

    template <class G>
    Class& StaticProperty(std::string_view name, G get) {
        info_.staticProperties[std::string(name)] = {Accessor<void>(name, std::move(get), false), nullptr};
        return *this;
    }
    template <class G, class S>
    Class& StaticProperty(std::string_view name, G get, S set) {
        info_.staticProperties[std::string(name)] = {Accessor<void>(name, std::move(get), false),
                                                     Accessor<void>(name, std::move(set), false)};
        return *this;
    }
    template <class V>
    Class& StaticField(std::string_view name, V* variable) {
        auto get = [variable]() -> std::remove_const_t<V> { return *variable; };
        if constexpr (std::is_const_v<V>) {
            return StaticProperty(name, get);
        } else {
            auto set = [variable](V value) { *variable = std::move(value); };
            return StaticProperty(name, get, set);
        }
    }

    template <class... A>
    Class& Constructor() {
        static_assert(!kIsEngineObject<T>,
                      "engine objects are made by the engine (GameObject.Create, AddComponent)");
        if constexpr (IsValueType<T>::value) {
            return Static("New", [](A... a) { return T{a...}; });
        } else {
            return Static("New", [](A... a) { return std::make_shared<T>(std::forward<A>(a)...); });
        }
    }

    const ClassInfo& Info() const { return info_; }

private:
    static ClassInfo& Declare(std::string_view fullName) {
        ClassKind kind = kIsEngineObject<T>      ? ClassKind::EngineObject
                         : IsValueType<T>::value ? ClassKind::Value
                                                 : ClassKind::Shared;
        const engine::TypeInfo* engineType = nullptr;
        if constexpr (kIsEngineObject<T>) engineType = &T::StaticType();
        ClassInfo& info = detail::DeclareClass(fullName, typeid(T), kind, engineType);
        if constexpr (IsValueType<T>::value && !std::is_trivially_destructible_v<T>)
            info.destroyBox = [](void* box) { std::destroy_at(static_cast<detail::ValueBox<T>*>(box)); };
        return info;
    }

    template <class Self, class F>
    detail::Function* Accessor(std::string_view name, F f, bool isMethod) {
        return detail::MakeAccessor(info_, name, detail::MakeOverload<Self>(std::move(f)), isMethod);
    }

    ClassInfo& info_;
};

} // namespace luabind

// Queues a registration function that runs before the first LuaEnvironment is made:
//   LUABIND_REGISTER(MyClass) { luabind::Class<MyClass>("Tolvik.MyClass").Method(...); }
// Put it in a .cpp that the program links for other reasons (the class's own), since a static
// library drops object files nothing refers to.
#define LUABIND_REGISTER(Id)                                                                                 \
    static void luabindRegister_##Id();                                                                      \
    [[maybe_unused]] static const bool luabindQueued_##Id =                                                  \
        ::luabind::detail::QueueRegistration(&luabindRegister_##Id, __FILE__);                               \
    static void luabindRegister_##Id()
