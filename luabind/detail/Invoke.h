// Internal: bound functions, their overloads, and the trampoline through which Lua enters C++.
//
// A bound function is a C closure of CallFunction whose upvalue is a light userdata pointing at a
// Function (owned by the class registry for the whole process). CallFunction runs Dispatch, a
// noexcept function that picks the overload, converts the arguments, calls the C++ target and
// pushes the results; every C++ exception is caught there and left as a message on the stack.
// Only after Dispatch has returned (its C++ locals destroyed) does CallFunction raise it.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "luabind/Stack.h"

namespace luabind::detail {

struct Overload;
using InvokeFn = int (*)(lua_State* L, const Overload& o); // converts, calls, pushes; may throw
using MatchFn = bool (*)(lua_State* L);                    // Lua-type test of the arguments

struct Overload {
    int luaArgs = 0; // Lua arguments taken, self included
    MatchFn match = nullptr;
    InvokeFn invoke = nullptr;
    std::shared_ptr<const void> target; // the callable
};

struct Function {
    std::string name;            // "Class.Member", for messages
    bool isMethod = false;       // the first Lua argument is self
    lua_CFunction raw = nullptr; // a plain lua_CFunction instead of overloads
    std::vector<Overload> overloads;
};

// A bad argument at Lua stack index `index`.
struct ArgError : ConversionError {
    int index;
    ArgError(int i, const std::string& message) : ConversionError(message), index(i) {}
};

int CallFunction(lua_State* L);
// Results pushed, or -1 with the error message on top. Never throws.
int Dispatch(lua_State* L, const Function& f) noexcept;
// Pushes the Lua function for f. [-0, +1]
void PushFunction(lua_State* L, const Function& f);
// Leaves "where: message" on the stack and returns -1 (for the catch blocks of lua_CFunctions).
int PushError(lua_State* L, const char* message) noexcept;

// ---- signatures ------------------------------------------------------------------------------

template <class... T>
struct TypeList {};

template <class F, class = void>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Ret = R;
    using Args = TypeList<A...>;
};
template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...)> {
    using Ret = R;
    using Args = TypeList<C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const> {
    using Ret = R;
    using Args = TypeList<const C&, A...>;
};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) noexcept> : Signature<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct Signature<R (C::*)(A...) const noexcept> : Signature<R (C::*)(A...) const> {};

template <class M>
struct CallOperator;
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...) const> {
    using Ret = R;
    using Args = TypeList<A...>;
};
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...)> : CallOperator<R (C::*)(A...) const> {};
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...) const noexcept> : CallOperator<R (C::*)(A...) const> {};
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...) noexcept> : CallOperator<R (C::*)(A...) const> {};
template <class F>
struct Signature<F, std::void_t<decltype(&F::operator())>> : CallOperator<decltype(&F::operator())> {};

// ---- arguments -------------------------------------------------------------------------------

// A non-const lvalue reference to a convertible type is an out parameter: Lua does not pass it,
// the call starts it default-constructed and returns its final value after the result.
template <class P>
inline constexpr bool kIsOut =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> &&
    Convertible<std::remove_cvref_t<P>>;

template <class T>
std::string ExpectedName() {
    if constexpr (kIsEngineObject<T>)
        return T::StaticType().FullName();
    else
        return ClassOf<T>().fullName;
}

template <class P, class = void>
struct Arg;

template <class P>
requires kIsOut<P>
struct Arg<P> {
    static constexpr bool kLua = false;
    static constexpr bool kOut = true;
    using V = std::remove_cvref_t<P>;
    V v{};
    Arg(lua_State*, int) {}
    V& Get() { return v; }
    void PushOut(lua_State* L) const { Stack<V>::Push(L, v); }
    static bool Is(lua_State*, int) { return true; }
};

template <class P>
requires(!kIsOut<P> && Convertible<std::remove_cvref_t<P>>) struct Arg<P> {
    static constexpr bool kLua = true;
    static constexpr bool kOut = false;
    using V = std::remove_cvref_t<P>;
    V v;
    Arg(lua_State* L, int idx) : v(Stack<V>::Get(L, idx)) {}
    decltype(auto) Get() {
        if constexpr (std::is_lvalue_reference_v<P>)
            return static_cast<const V&>(v);
        else
            return std::move(v);
    }
    void PushOut(lua_State*) const {}
    static bool Is(lua_State* L, int idx) { return Stack<V>::Is(L, idx); }
};

// A reference to an object of a bound class (engine or shared): it must not be nil.
template <class P>
requires(std::is_reference_v<P>&& std::is_class_v<std::remove_cvref_t<P>> &&
         !Convertible<std::remove_cvref_t<P>>) struct Arg<P> {
    static constexpr bool kLua = true;
    static constexpr bool kOut = false;
    using T = std::remove_cvref_t<P>;
    T* p;
    Arg(lua_State* L, int idx) : p(Stack<T*>::Get(L, idx)) {
        if (!p) ThrowType(L, idx, ExpectedName<T>());
    }
    T& Get() { return *p; }
    void PushOut(lua_State*) const {}
    static bool Is(lua_State* L, int idx) { return !lua_isnoneornil(L, idx) && Stack<T*>::Is(L, idx); }
};

// self of a method of class Self, passed as the callable's first parameter P (Self&, const Self&,
// Self*, a base class reference, or a copy).
template <class Self>
Self* ToSelf(lua_State* L, int idx) {
    Self* p = nullptr;
    if constexpr (IsValueType<Self>::value)
        p = Stack<Self>::Ptr(L, idx);
    else
        p = Stack<Self*>::Get(L, idx);
    if (!p) ThrowType(L, idx, ExpectedName<Self>());
    return p;
}

template <class Self, class P>
struct SelfArg {
    static constexpr bool kLua = true;
    static constexpr bool kOut = false;
    Self* p;
    SelfArg(lua_State* L, int idx) : p(ToSelf<Self>(L, idx)) {}
    decltype(auto) Get() {
        if constexpr (std::is_pointer_v<P>)
            return static_cast<P>(p);
        else if constexpr (std::is_reference_v<P>)
            return static_cast<P>(*p);
        else
            return static_cast<std::remove_cv_t<P>>(*p);
    }
    void PushOut(lua_State*) const {}
    static bool Is(lua_State* L, int idx) {
        if constexpr (IsValueType<Self>::value)
            return Stack<Self>::Is(L, idx);
        else
            return !lua_isnoneornil(L, idx) && Stack<Self*>::Is(L, idx);
    }
};

template <class Self, size_t I, class P>
using ArgFor = std::conditional_t<(I == 0 && !std::is_void_v<Self>),
                                  SelfArg<std::conditional_t<std::is_void_v<Self>, int, Self>, P>, Arg<P>>;

template <class A>
A TakeArg(lua_State* L, int idx) {
    try {
        return A(L, idx);
    } catch (const ArgError&) {
        throw;
    } catch (const ConversionError& e) {
        throw ArgError(idx, e.what());
    }
}

// ---- results ---------------------------------------------------------------------------------

template <class R>
struct Result {
    template <class X>
    static void Push(lua_State* L, X&& x) {
        using V = std::remove_cvref_t<R>;
        if constexpr (std::is_lvalue_reference_v<R> && std::is_class_v<V> && !Convertible<V>) {
            static_assert(kIsEngineObject<V>,
                          "return framework objects by std::shared_ptr, not by reference");
            Stack<V*>::Push(L, &x);
        } else {
            static_assert(Convertible<V>, "no Lua conversion for this result type");
            Stack<V>::Push(L, x);
        }
    }
};

// ---- the binder ------------------------------------------------------------------------------

template <class Self, class F, class R, class... P>
struct Binder {
    template <size_t... I>
    static constexpr std::array<int, sizeof...(P)> Positions(std::index_sequence<I...>) {
        std::array<int, sizeof...(P)> pos{};
        int next = 1;
        ((pos[I] = ArgFor<Self, I, P>::kLua ? next++ : 0), ...);
        return pos;
    }
    static constexpr std::array<int, sizeof...(P)> kPos = Positions(std::index_sequence_for<P...>{});

    template <size_t... I>
    static int Call([[maybe_unused]] lua_State* L, const F& f, std::index_sequence<I...>) {
        std::tuple<ArgFor<Self, I, P>...> args{TakeArg<ArgFor<Self, I, P>>(L, kPos[I])...};
        int n = 0;
        if constexpr (std::is_void_v<R>) {
            std::invoke(f, std::get<I>(args).Get()...);
        } else {
            Result<R>::Push(L, std::invoke(f, std::get<I>(args).Get()...));
            n = 1;
        }
        (std::get<I>(args).PushOut(L), ...);
        return n + (0 + ... + (ArgFor<Self, I, P>::kOut ? 1 : 0));
    }
    template <size_t... I>
    static bool MatchAll([[maybe_unused]] lua_State* L, std::index_sequence<I...>) {
        return ((!ArgFor<Self, I, P>::kLua || ArgFor<Self, I, P>::Is(L, kPos[I])) && ...);
    }
    template <size_t... I>
    static constexpr int CountLua(std::index_sequence<I...>) {
        return (0 + ... + (ArgFor<Self, I, P>::kLua ? 1 : 0));
    }

    static int Invoke(lua_State* L, const Overload& o) {
        return Call(L, *static_cast<const F*>(o.target.get()), std::index_sequence_for<P...>{});
    }
    static bool Match(lua_State* L) { return MatchAll(L, std::index_sequence_for<P...>{}); }
};

template <class Self, class F, class R, class List>
struct BinderOf;
template <class Self, class F, class R, class... P>
struct BinderOf<Self, F, R, TypeList<P...>> {
    using Type = Binder<Self, F, R, P...>;
    static constexpr int LuaArgs() { return Type::CountLua(std::index_sequence_for<P...>{}); }
};

// An overload for the callable f (function pointer, member function pointer or function object).
// Self is the class of a method (its first parameter is self), or void for a plain function.
template <class Self, class F>
Overload MakeOverload(F f) {
    using Fd = std::decay_t<F>;
    using Sig = Signature<Fd>;
    using B = BinderOf<Self, Fd, typename Sig::Ret, typename Sig::Args>;
    Overload o;
    o.luaArgs = B::LuaArgs();
    o.match = &B::Type::Match;
    o.invoke = &B::Type::Invoke;
    o.target = std::make_shared<const Fd>(std::move(f));
    return o;
}

// A plain function made from a callable, for native modules (keep it for as long as any Lua
// closure of it can run, normally in a static).
template <class F>
std::unique_ptr<Function> MakeFunction(std::string name, F f) {
    auto fn = std::make_unique<Function>();
    fn->name = std::move(name);
    fn->overloads.push_back(MakeOverload<void>(std::move(f)));
    return fn;
}

} // namespace luabind::detail
