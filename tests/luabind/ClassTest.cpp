// Classes registered with the builder: namespaces, lookup by name, members, overloads, out
// parameters, shared ownership, inheritance, and C++ exceptions turned into Lua errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "luabind/LuaEnvironment.h"

using luabind::LuaEnvironment;
using luabind::LuaError;
using luabind::LuaValue;

namespace test_classes {

enum class Season { Spring = 0, Summer = 1, Autumn = 2, Winter = 3 };

struct Animal {
    // The virtual destructor lets a Dog be deleted through an Animal pointer and makes the type
    // polymorphic, so the runtime type of an object held as an Animal can be found.
    virtual ~Animal() = default;
    std::string name = "animal";
    int legs = 4;
    virtual std::string Speak() const { return "..."; }
};

struct Dog : Animal {
    int fetched = 0;
    std::string Speak() const override { return "woof"; }
    int Fetch(int times) { return fetched += times; }
};

struct Counter {
    explicit Counter(int start = 0) : value(start) {}
    int value = 0;
    // Being const, this member can be bound for reading but not for writing; the tests expect an
    // assignment from Lua to raise an error.
    const int limit = 100;
    static inline int total = 0;
    static inline bool destroyed = false;
    // The flag is shared by all Counters, so the end of any instance sets it. A test that relies
    // on it must clear it first.
    ~Counter() { destroyed = true; }

    // Both Add overloads change the stored value and return the new total, so results depend on
    // the calls before: from 0, Add(1) gives 1 and then Add(2, 3) gives 6.
    int Add(int n) { return value += n; }
    int Add(int a, int b) { return value += a + b; }
    int Get() const { return value; }
    std::string Show(int) const { return "int"; }
    std::string Show(const std::string&) const { return "string"; }
    std::string Show(bool) const { return "bool"; }
    // On a miss the function returns before touching out, so the caller sees whatever the string
    // held beforehand. The Lua test expects an empty string in that case.
    bool TryGet(int key, std::string& out) const {
        if (key != 1) return false;
        out = "the value stored under one";
        return true;
    }
    // Taking rest as the remainder after the division keeps half + rest equal to whole for odd
    // input too: 7 gives 3 and 4.
    void Split(int whole, int& half, int& rest) const {
        half = whole / 2;
        rest = whole - half;
    }
    void Fail(const std::string& why) const { throw std::runtime_error("Counter failed because " + why); }
    // The callback receives the current value and its result replaces it. If the callback throws,
    // the assignment is not reached and value keeps its old content.
    int Apply(const std::function<int(int)>& f) { return value = f(value); }
    std::vector<std::string> Words() const { return {"alpha", "beta"}; }
    // The modulo wraps the last season to the first: (3 + 1) % 4 is 0. Input from 0 to 3 therefore
    // stays within the enumerators.
    Season Next(Season s) const { return static_cast<Season>((static_cast<int>(s) + 1) % 4); }
    static int Twice(int x) { return 2 * x; }
    static std::string Version() { return "1.0"; }
    static std::shared_ptr<Counter> Make(int start) { return std::make_shared<Counter>(start); }
};

struct Nested {};

// This global is the C++ share of the object handed to Lua by Kept, while g_watched observes the
// same object without keeping it alive. Together they show who still owns it.
std::shared_ptr<Counter> g_kept;
std::weak_ptr<Counter> g_watched;

// The pointer is dereferenced without a check, so it must not be null. Speak is virtual, so a Dog
// passed as an Animal still answers "woof".
std::string Describe(const std::shared_ptr<Animal>& a) { return a->name + " says " + a->Speak(); }

// A plain Lua C function that reads its arguments straight from the stack. The result is pushed
// after the loop, so it does not add to the count that lua_gettop reports; luaL_checkinteger
// raises a Lua error for an argument that is not an integer. With no arguments the sum is 0.
int Sum(lua_State* L) {
    lua_Integer s = 0;
    for (int i = 1; i <= lua_gettop(L); ++i)
        s += luaL_checkinteger(L, i);
    lua_pushinteger(L, s);
    // The return value tells Lua how many results to take from the top of the stack, not what the
    // sum is.
    return 1;
}

LUABIND_REGISTER(TestClasses) {
    using luabind::Class;
    Class<Animal>("Tests.Animal")
        .Field("name", &Animal::name)
        .Field("legs", &Animal::legs)
        .Method("Speak", &Animal::Speak)
        .Static("Describe", &Describe);
    // Dog registers just what it adds. Speak, name and legs reach Lua through Base<Animal>, which
    // the inheritance test relies on.
    Class<Dog>("Tests.Dog")
        .Base<Animal>()
        .Constructor<>()
        .Method("Fetch", &Dog::Fetch)
        .Field("fetched", &Dog::fetched);
    // Add and Show are overloaded, so each needs a static_cast to say which member function is
    // meant; repeating the Lua name adds another overload. Property is given a getter alone, so
    // "current" cannot be assigned. Throw42 throws an int, which is not a std::exception, to reach
    // the handling of unknown exceptions.
    Class<Counter>("Tests.Counter")
        .Constructor<>()
        .Constructor<int>()
        .Field("value", &Counter::value)
        .Field("limit", &Counter::limit)
        .Property("current", &Counter::Get)
        .Method("Add", static_cast<int (Counter::*)(int)>(&Counter::Add))
        .Method("Add", static_cast<int (Counter::*)(int, int)>(&Counter::Add))
        .Method("Show", static_cast<std::string (Counter::*)(int) const>(&Counter::Show))
        .Method("Show", static_cast<std::string (Counter::*)(const std::string&) const>(&Counter::Show))
        .Method("Show", static_cast<std::string (Counter::*)(bool) const>(&Counter::Show))
        .Method("TryGet", &Counter::TryGet)
        .Method("Split", &Counter::Split)
        .Method("Fail", &Counter::Fail)
        .Method("Throw42", [](Counter&) { throw 42; })
        .Method("Apply", &Counter::Apply)
        .Method("Words", &Counter::Words)
        .Method("Next", &Counter::Next)
        .Meta("__len", [](const Counter& c) { return c.value; })
        .Static("Twice", &Counter::Twice)
        .Static("Make", &Counter::Make)
        .Static("Kept", [] { return g_kept; })
        .StaticProperty("Version", &Counter::Version)
        .StaticField("total", &Counter::total)
        .RawStatic("Sum", &Sum);
    // The Lua path is independent of the C++ type name, and its dotted parts become nested tables.
    Class<Nested>("Tests.Deep.Nested.Thing");
}

} // namespace test_classes

namespace {

using namespace test_classes;

// Returns the message without the traceback. If the chunk succeeds, the placeholder text makes a
// search for the expected error fail visibly. Exceptions other than LuaError pass through to the
// test framework.
std::string ErrorOf(LuaEnvironment& env, const std::string& chunk) {
    try {
        env.DoString(chunk);
    } catch (const LuaError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(LuaClass, NamespacesAndLookupByName) {
    LuaEnvironment env;
    EXPECT_EQ(
        env.DoString("return type(Tests), type(Tests.Counter), type(Tests.Deep.Nested.Thing)")[2].AsString(),
        "table");
    // Comparing with == shows that the lookup gives back the class table itself, not a copy of it.
    // An unknown name gives nil rather than an error.
    EXPECT_TRUE(env.DoString("return luabind.FindClass('Tests.Counter') == Tests.Counter")[0].AsBool());
    EXPECT_TRUE(env.DoString("return luabind.FindClass('Tests.Nope')")[0].IsNil());
    EXPECT_EQ(env.DoString("return tostring(Tests.Dog)")[0].AsString(), "class Tests.Dog");

    const luabind::ClassInfo* cls = luabind::FindClass("Tests.Counter");
    // ASSERT ends the test here on a null pointer, since the next check dereferences it.
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Kind(), luabind::ClassKind::Shared);
    // ClassOf maps a class table back to the same ClassInfo that the C++ lookup returned, and
    // gives null for an ordinary table.
    EXPECT_EQ(env.ClassOf(env.DoString("return Tests.Counter")[0]), cls);
    EXPECT_EQ(env.ClassOf(env.DoString("return {}")[0]), nullptr);
    EXPECT_EQ(luabind::FindClass("Engine.GameObject")->Kind(), luabind::ClassKind::EngineObject);
}

// Each class knows the source file whose registration declared it (the API reference groups by it).
TEST(LuaClass, AClassKnowsTheFileThatRegisteredIt) {
    const auto endsWith = [](const std::string& s, const std::string& tail) {
        // The size test must come first: the sizes are unsigned, so subtracting a longer tail
        // would wrap around. Comparing just the end ignores the directories in front of the path.
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    ASSERT_NE(luabind::FindClass("Tests.Counter"), nullptr);
    EXPECT_TRUE(endsWith(luabind::FindClass("Tests.Counter")->source, "tests/luabind/ClassTest.cpp"))
        << luabind::FindClass("Tests.Counter")->source;
    EXPECT_TRUE(endsWith(luabind::FindClass("Engine.GameObject")->source, "luabind/EngineTypes.cpp"));
    EXPECT_TRUE(endsWith(luabind::FindClass("Security.XXTEA")->source, "luabind/Modules.cpp"));
}

TEST(LuaClass, ConstructorsMethodsPropertiesAndFields) {
    LuaEnvironment env;
    // Calling New and calling the class itself both construct. For a, 5 + 3 + 1 gives 9, seen
    // alike through the field, the property and the length operator; b uses the constructor
    // without arguments and starts at 0.
    auto r = env.DoString(R"(
        local a = Tests.Counter.New(5)
        local b = Tests.Counter()
        a:Add(3)
        a.value = a.value + 1
        return a.value, a.current, b.value, a.limit, #a
    )");
    EXPECT_EQ(r[0].AsInteger(), 9);
    EXPECT_EQ(r[1].AsInteger(), 9);
    EXPECT_EQ(r[2].AsInteger(), 0);
    EXPECT_EQ(r[3].AsInteger(), 100);
    EXPECT_EQ(r[4].AsInteger(), 9); // the __len metamethod

    // Three kinds of refused write: a const field, a property with no setter and a name that was
    // not registered. Reading an unregistered name is milder and yields nil.
    EXPECT_NE(ErrorOf(env, "Tests.Counter().limit = 1").find("cannot set 'limit' on Tests.Counter"),
              std::string::npos);
    EXPECT_NE(ErrorOf(env, "Tests.Counter().current = 1").find("cannot set 'current'"), std::string::npos);
    EXPECT_NE(ErrorOf(env, "Tests.Counter().extra = 1").find("no such writable member"), std::string::npos);
    EXPECT_TRUE(env.DoString("return Tests.Counter().nothing")[0].IsNil());
}

TEST(LuaClass, StaticsAndStaticProperties) {
    LuaEnvironment env;
    // The static outlives each test, so it gets a known value first. Lua reads 3 and writes 7 back
    // into the C++ variable itself.
    Counter::total = 3;
    auto r = env.DoString(R"(
        Tests.Counter.total = Tests.Counter.total + 4
        return Tests.Counter.Twice(21), Tests.Counter.Version, Tests.Counter.Sum(1, 2, 3, 4), Tests.Counter.Make(8).value
    )");
    EXPECT_EQ(Counter::total, 7);
    EXPECT_EQ(r[0].AsInteger(), 42);
    EXPECT_EQ(r[1].AsString(), "1.0");
    EXPECT_EQ(r[2].AsInteger(), 10);
    EXPECT_EQ(r[3].AsInteger(), 8);
    EXPECT_NE(ErrorOf(env, "Tests.Counter.Version = '2'").find("read-only"), std::string::npos);
    // Assigning a new name to the class table is allowed, unlike assigning an unknown member on an
    // instance.
    env.DoString("function Tests.Counter.Extra() return 'scripts may extend a class table' end");
    EXPECT_EQ(env.DoString("return Tests.Counter.Extra()")[0].AsString(), "scripts may extend a class table");
}

TEST(LuaClass, OverloadsByArgumentCountAndLuaType) {
    LuaEnvironment env;
    // All five calls use the same object. The number of arguments separates the two Add overloads,
    // while the type of the single argument separates the three Show overloads.
    auto r = env.DoString(R"(
        local c = Tests.Counter()
        return c:Add(1), c:Add(2, 3), c:Show(1), c:Show('x'), c:Show(true)
    )");
    EXPECT_EQ(r[0].AsInteger(), 1);
    EXPECT_EQ(r[1].AsInteger(), 6);
    EXPECT_EQ(r[2].AsString(), "int");
    EXPECT_EQ(r[3].AsString(), "string");
    EXPECT_EQ(r[4].AsString(), "bool");
    EXPECT_NE(
        ErrorOf(env, "Tests.Counter():Show({})").find("no overload of 'Tests.Counter.Show' takes (table)"),
        std::string::npos);
    EXPECT_NE(ErrorOf(env, "Tests.Counter():Add(1, 2, 3)").find("no overload of 'Tests.Counter.Add'"),
              std::string::npos);
}

TEST(LuaClass, OutParametersBecomeExtraResults) {
    LuaEnvironment env;
    // The C++ return value comes first, followed by the out parameters in declaration order. Split
    // returns void, so its results start directly with half.
    auto r = env.DoString(R"(
        local c = Tests.Counter()
        local ok, s = c:TryGet(1)
        local notOk, empty = c:TryGet(2)
        local half, rest = c:Split(7)
        return ok, s, notOk, empty, half, rest
    )");
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_EQ(r[1].AsString(), "the value stored under one");
    EXPECT_FALSE(r[2].AsBool());
    EXPECT_EQ(r[3].AsString(), "");
    EXPECT_EQ(r[4].AsInteger(), 3);
    EXPECT_EQ(r[5].AsInteger(), 4);
}

TEST(LuaClass, CppExceptionsBecomeLuaErrors) {
    LuaEnvironment env;
    // The methods are fetched with a dot so that pcall can call them, which means self has to be
    // passed by hand as the first argument.
    auto r = env.DoString(R"(
        local c = Tests.Counter()
        local ok, err = pcall(c.Fail, c, 'the reason is long enough to live on the heap')
        local ok2, err2 = pcall(c.Throw42, c)
        return ok, err, ok2, err2
    )");
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_NE(r[1].AsString().find("Counter failed because the reason is long enough"), std::string::npos);
    EXPECT_FALSE(r[2].AsBool());
    EXPECT_NE(r[3].AsString().find("unknown C++ exception"), std::string::npos);
    // Uncaught, it reaches C++ as LuaError with the Lua position and a traceback.
    try {
        env.DoString("local c = Tests.Counter()\nc:Fail('of a test')", "chunk");
        FAIL();
    } catch (const LuaError& e) {
        EXPECT_EQ(e.Message(), "[string \"chunk\"]:2: Counter failed because of a test");
        EXPECT_NE(e.Traceback().find("Fail"), std::string::npos);
    }
}

TEST(LuaClass, BadArgumentsAreReported) {
    LuaEnvironment env;
    // Self is not counted, so 'x' is argument #1. One argument already picks the overload, so the
    // failure is reported as a bad argument rather than as a missing overload.
    EXPECT_EQ(ErrorOf(env, "Tests.Counter():Add('x')"),
              "[string \"chunk\"]:1: bad argument #1 to 'Tests.Counter.Add' (number expected, got string)");
    // 2^40 is 1099511627776, far above the int32 maximum of 2147483647, and is refused instead of
    // being truncated.
    EXPECT_NE(ErrorOf(env, "Tests.Counter():Add(2^40)").find("number out of range for int32"),
              std::string::npos);
    EXPECT_NE(ErrorOf(env, "Tests.Counter():Add(1.5)").find("number has no integer representation"),
              std::string::npos);
    // Calling with a dot lets the test supply a wrong self: first nil, then an object of an
    // unrelated class.
    EXPECT_NE(
        ErrorOf(env, "local c = Tests.Counter(); c.Add(nil, 1)").find("bad self for 'Tests.Counter.Add'"),
        std::string::npos);
    EXPECT_NE(ErrorOf(env, "local c = Tests.Counter(); c.Add(Tests.Dog(), 1)")
                  .find("Tests.Counter expected, got Tests.Dog"),
              std::string::npos);
    EXPECT_EQ(env.DoString("return Tests.Counter():Add(3.0)")[0].AsInteger(), 3); // integral floats read
}

TEST(LuaClass, NumericStringsReadAsNumbersButDoNotPickOverloads) {
    LuaEnvironment env;
    // As Lua's own libraries read numbers: a string holding one converts.
    auto r =
        env.DoString("local c = Tests.Counter(); return c:Add('5'), c:Add(' 0x10 '), c:Show('5'), c:Show(5)");
    EXPECT_EQ(r[0].AsInteger(), 5);
    // Surrounding spaces and hexadecimal are accepted: ' 0x10 ' reads as 16, added to the 5 left
    // by the first call.
    EXPECT_EQ(r[1].AsInteger(), 21);
    EXPECT_EQ(r[2].AsString(), "string"); // the overload is picked by the Lua type
    EXPECT_EQ(r[3].AsString(), "int");
    EXPECT_NE(ErrorOf(env, "Tests.Counter():Add('1.5')").find("number has no integer representation"),
              std::string::npos);
    EXPECT_NE(ErrorOf(env, "Tests.Counter():Add('5 apples')").find("number expected, got string"),
              std::string::npos);
    // The same rules apply to results read by C++: the string '2.5' converts to a double, but as
    // an int it throws ConversionError.
    auto half = env.DoString("return function() return '2.5' end")[0].AsFunction();
    EXPECT_DOUBLE_EQ(half.Call<double>(), 2.5);
    EXPECT_THROW(half.Call<int>(), luabind::ConversionError);
}

TEST(LuaClass, SharedOwnershipAndIdentity) {
    // Counters from other tests may have set the flag already. Until it is checked below, the one
    // Counter created here is the object being watched.
    Counter::destroyed = false;
    {
        LuaEnvironment env;
        g_kept = std::make_shared<Counter>(11);
        g_watched = g_kept;
        // Kept is called twice, yet both results are the same userdata, so b finds the table entry
        // stored under a. The global held keeps Lua's share after the chunk ends and its locals
        // are gone.
        auto r = env.DoString(R"(
            local a, b = Tests.Counter.Kept(), Tests.Counter.Kept()
            local t = { [a] = 'found' }
            held = a
            return a == b, rawequal(a, b), t[b]
        )");
        EXPECT_TRUE(r[0].AsBool());
        EXPECT_TRUE(r[1].AsBool());
        EXPECT_EQ(r[2].AsString(), "found");
        g_kept.reset();
        EXPECT_FALSE(g_watched.expired()) << "Lua holds a share";
        EXPECT_EQ(env.DoString("return held.value")[0].AsInteger(), 11);
        // Clearing the global removes the last Lua reference, and with g_kept already reset
        // nothing else owns the object. Lua runs a finalizer in one collection cycle and frees the
        // userdata's memory in a later one.
        env.DoString("held = nil; collectgarbage(); collectgarbage()");
        EXPECT_TRUE(g_watched.expired());
        EXPECT_TRUE(Counter::destroyed);

        // A C++ callback holding a share keeps it after Lua let go.
        std::shared_ptr<Counter> fromLua =
            env.DoString("return Tests.Counter(4)")[0].As<std::shared_ptr<Counter>>();
        env.DoString("collectgarbage()");
        EXPECT_EQ(fromLua->value, 4);
    }
}

TEST(LuaClass, InheritanceAndPolymorphicPush) {
    LuaEnvironment env;
    // Describe expects a shared pointer to Animal and accepts the Dog, while the call still
    // reaches Dog's Speak. The name set from Lua lands in the inherited C++ field, hence "rex says
    // woof".
    auto r = env.DoString(R"(
        local d = Tests.Dog()
        d.name = 'rex'
        d:Fetch(2)
        return d:Speak(), d.legs, Tests.Animal.Describe(d), d.fetched
    )");
    EXPECT_EQ(r[0].AsString(), "woof");
    EXPECT_EQ(r[1].AsInteger(), 4);
    EXPECT_EQ(r[2].AsString(), "rex says woof");
    EXPECT_EQ(r[3].AsInteger(), 2);

    // A Dog pushed as an Animal arrives as a Tests.Dog.
    std::shared_ptr<Animal> animal = std::make_shared<Dog>();
    env.Globals().Set("pet", animal);
    EXPECT_EQ(env.DoString("return pet:Fetch(3)")[0].AsInteger(), 3);
    EXPECT_EQ(env.DoString("return getmetatable(pet).__name")[0].AsString(), "Tests.Dog");
    // Reading the value back as a Dog gives a pointer to the original object, not to a copy.
    std::shared_ptr<Dog> back = env.Globals().Get<std::shared_ptr<Dog>>("pet");
    EXPECT_EQ(back.get(), animal.get());
}

TEST(LuaClass, CallbacksListsAndEnumerations) {
    LuaEnvironment env;
    // The callback turns 5 into 50. Lua lists start at 1, so words[2] is the second element, and
    // the enumeration crosses in both directions as an integer.
    auto r = env.DoString(R"(
        local c = Tests.Counter(5)
        local v = c:Apply(function(x) return x * 10 end)
        local words = c:Words()
        return v, #words, words[2], c:Next(3)
    )");
    EXPECT_EQ(r[0].AsInteger(), 50);
    EXPECT_EQ(r[1].AsInteger(), 2);
    EXPECT_EQ(r[2].AsString(), "beta");
    EXPECT_EQ(r[3].AsInteger(), 0); // Winter -> Spring
    // A failing callback is a Lua error inside C++, carried back out as a Lua error.
    EXPECT_NE(
        ErrorOf(env, "Tests.Counter():Apply(function() error('callback broke') end)").find("callback broke"),
        std::string::npos);
}

TEST(LuaClass, GarbageCollectedBoxesCannotBeReused) {
    LuaEnvironment env;
    // Calling __gc by hand leaves the object unusable instead of dangling.
    EXPECT_NE(
        ErrorOf(env, "local c = Tests.Counter(); getmetatable(c).__gc(c); getmetatable(c).__gc(c); c:Add(1)")
            .find("bad self"),
        std::string::npos);
}

} // namespace
