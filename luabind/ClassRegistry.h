// The process-wide registry of classes bound to Lua.
//
// Classes are described once with the builder of Class.h; every LuaEnvironment made afterwards
// installs them (and one made earlier installs a class the first time it meets one of its
// objects). FindClass answers Lua's reach "by reflection": the same lookup is the Lua function
// luabind.FindClass(fullName), which returns the class table or nil.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace engine {
class TypeInfo;
}

namespace luabind {

namespace detail {
struct Function;
}

enum class ClassKind {
    EngineObject, // an engine::Object subclass: userdata holding the instance id (knows when it died)
    Shared,       // a framework object held by std::shared_ptr (Lua shares ownership)
    Value,        // a value structure copied in and out (IsValueType<T>)
};

// A registered class. Callers read FullName, Kind and EngineType; the rest belongs to the builder
// and the environments.
struct ClassInfo {
    std::string fullName; // dotted full name, e.g. "Tolvik.TolvikManager"
    ClassKind kind = ClassKind::Shared;
    std::type_index type = typeid(void);
    const engine::TypeInfo* engineType = nullptr; // engine objects only
    size_t index = 0;                             // registration order
    std::string source; // the source file (__FILE__) of the registration that declared the class

    struct BaseLink {
        std::type_index type;
        void* (*upcast)(void*); // pointer to this class -> pointer to the base
    };
    struct Property {
        detail::Function* get = nullptr;
        detail::Function* set = nullptr;
    };
    std::vector<BaseLink> bases; // shared and value classes (engine classes follow their TypeInfo)
    std::map<std::string, std::unique_ptr<detail::Function>, std::less<>> methods, statics, metas;
    std::map<std::string, Property, std::less<>> properties, staticProperties;
    std::vector<std::unique_ptr<detail::Function>> accessors; // owns the property functions
    void (*destroyBox)(void* box) = nullptr;                  // __gc of shared and value boxes

    const std::string& FullName() const { return fullName; }
    ClassKind Kind() const { return kind; }
    const engine::TypeInfo* EngineType() const { return engineType; }

    ~ClassInfo();
};

// The registered class of that full name, or null.
const ClassInfo* FindClass(std::string_view fullName);
// The registered class of that C++ type, or null.
const ClassInfo* FindClass(std::type_index type);
// The registered class of an engine type, or of its nearest registered base (never null once the
// engine base types are registered: Engine.Object ends every chain).
const ClassInfo* FindEngineClass(const engine::TypeInfo& type);
// Every registered class, in registration order.
std::vector<const ClassInfo*> AllClasses();

namespace detail {
// Runs the registration functions queued by LUABIND_REGISTER that have not run yet.
void RunPendingRegistrations();
// Queues a registration function (LUABIND_REGISTER) of the source file `file`; returns true.
bool QueueRegistration(void (*fn)(), const char* file = nullptr);
// While it lives, classes declared are recorded as declared by the source file `file`.
class RegistrationSource {
public:
    explicit RegistrationSource(const char* file);
    ~RegistrationSource();
    RegistrationSource(const RegistrationSource&) = delete;
    RegistrationSource& operator=(const RegistrationSource&) = delete;

private:
    const char* previous_;
};
// Finds or creates the class of `type` under `fullName`; throws std::logic_error when the name is
// taken by another type or the type is registered under another name.
ClassInfo& DeclareClass(std::string_view fullName, std::type_index type, ClassKind kind,
                        const engine::TypeInfo* engineType);
// Whether `derived` is `base` or derives from it; when `ptr` is given it is converted in place.
bool Upcast(const ClassInfo* derived, const ClassInfo* base, void** ptr);
// The registered ancestors of a class, nearest first (not the class itself).
std::vector<const ClassInfo*> Ancestors(const ClassInfo& cls);
} // namespace detail

} // namespace luabind
