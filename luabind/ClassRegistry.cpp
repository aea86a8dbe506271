/*
 * Keeps the single process-wide table of bound classes, searchable by dotted name, C++ type or
 * engine type. Registration functions are only queued at start-up; they run, after the built-in
 * ones, when RunPendingRegistrations is called, which the name lookup and AllClasses do
 * themselves. Each builder gets its record from DeclareClass and fills it through AddOverload,
 * AddRaw and MakeAccessor. Upcast and Ancestors then read the records by type. Nothing here takes
 * a lock, so callers must not overlap.
 */
#include "luabind/ClassRegistry.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "engine/TypeInfo.h"
#include "luabind/Class.h"

namespace luabind {

// Defined here because the header only forward declares Function, and destroying a
// unique_ptr<Function> needs the complete type.
ClassInfo::~ClassInfo() = default;

namespace detail {
void RegisterEngineTypes(); // EngineTypes.cpp
void RegisterXXTEA();       // Modules.cpp
} // namespace detail

namespace {

// `classes` owns the records and the three maps point into it. Each record has its own allocation,
// so the ClassInfo& held by a builder stays valid while the vector grows.
struct Registry {
    std::vector<std::unique_ptr<ClassInfo>> classes;
    std::unordered_map<std::string, ClassInfo*> byName;
    std::unordered_map<std::type_index, ClassInfo*> byType;
    std::unordered_map<const engine::TypeInfo*, ClassInfo*> byEngineType;
    struct Pending {
        void (*fn)();
        const char* file;
    };
    std::vector<Pending> pending;
    bool builtinsDone = false;
    const char* source = nullptr; // the file of the registration running now
};

// Built on first use, so static initialisers in other source files can queue registrations
// whatever order they run in.
Registry& registry() {
    static Registry r; // lives until exit: closures of every environment point into it
    return r;
}

} // namespace

const ClassInfo* FindClass(std::string_view fullName) {
    detail::RunPendingRegistrations();
    auto& r = registry();
    auto it = r.byName.find(std::string(fullName));
    return it == r.byName.end() ? nullptr : it->second;
}

// Unlike the lookup by name, this does not run the queue: a type whose registration is still
// pending gives null.
const ClassInfo* FindClass(std::type_index type) {
    auto& r = registry();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

const ClassInfo* FindEngineClass(const engine::TypeInfo& type) {
    auto& r = registry();
    // Starts at the type itself. With C deriving from B and B from A, and only A registered, C
    // gives A; a caller that needs an exact match must compare EngineType() itself.
    for (const engine::TypeInfo* t = &type; t; t = t->Base()) {
        auto it = r.byEngineType.find(t);
        if (it != r.byEngineType.end()) return it->second;
    }
    return nullptr;
}

std::vector<const ClassInfo*> AllClasses() {
    detail::RunPendingRegistrations();
    std::vector<const ClassInfo*> out;
    for (auto& c : registry().classes)
        out.push_back(c.get());
    return out;
}

namespace detail {

bool QueueRegistration(void (*fn)(), const char* file) {
    // Only stores the pointers, since other statics may not exist yet. `file` is not copied and
    // must outlive the queue, as a __FILE__ literal does.
    registry().pending.push_back({fn, file});
    return true;
}

// Remembers the previous file so that nested scopes unwind to the outer one.
RegistrationSource::RegistrationSource(const char* file) : previous_(registry().source) {
    registry().source = file;
}

RegistrationSource::~RegistrationSource() { registry().source = previous_; }

void RunPendingRegistrations() {
    auto& r = registry();
    if (!r.builtinsDone) {
        // Set before the calls, so a lookup by name made during them does not start the built-ins
        // again.
        r.builtinsDone = true;
        RegisterEngineTypes();
        RegisterXXTEA();
    }
    // A registration may queue further ones; take them one at a time.
    while (!r.pending.empty()) {
        // Copied and removed before it runs: the function may grow the vector or re-enter this
        // loop, and must not be run twice.
        Registry::Pending next = r.pending.front();
        r.pending.erase(r.pending.begin());
        RegistrationSource source(next.file);
        next.fn();
    }
}

ClassInfo& DeclareClass(std::string_view fullName, std::type_index type, ClassKind kind,
                        const engine::TypeInfo* engineType) {
    auto& r = registry();
    std::string name(fullName);
    if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos)
        throw std::logic_error("luabind: bad class name '" + name + "'");
    auto byName = r.byName.find(name);
    auto byType = r.byType.find(type);
    if (byName != r.byName.end()) {
        // Same name and same type: the existing record is returned, so a second builder adds
        // members to it; `kind` and `engineType` are then ignored.
        if (byName->second->type != type)
            throw std::logic_error("luabind: the class name '" + name + "' is taken by another type");
        return *byName->second;
    }
    if (byType != r.byType.end())
        throw std::logic_error("luabind: a type is registered as '" + byType->second->fullName +
                               "' and again as '" + name + "'");
    auto info = std::make_unique<ClassInfo>();
    info->fullName = name;
    info->kind = kind;
    info->type = type;
    info->engineType = engineType;
    // Taken before the push_back, so it equals the record's position in `classes`, starting at 0.
    info->index = r.classes.size();
    if (r.source) info->source = r.source;
    // SharedBox is one type for every shared class, so its destructor can be set here. Value boxes
    // depend on T and are handled in Class<T>::Declare.
    if (kind == ClassKind::Shared)
        info->destroyBox = [](void* box) { std::destroy_at(static_cast<SharedBox*>(box)); };
    ClassInfo* raw = info.get();
    r.classes.push_back(std::move(info));
    r.byName[name] = raw;
    r.byType[type] = raw;
    if (engineType) r.byEngineType[engineType] = raw;
    return *raw;
}

void AddOverload(ClassInfo& cls, std::map<std::string, std::unique_ptr<Function>, std::less<>>& table,
                 std::string_view name, Overload overload, bool isMethod) {
    auto& slot = table[std::string(name)];
    if (!slot) {
        slot = std::make_unique<Function>();
        slot->name = cls.fullName + "." + std::string(name);
        slot->isMethod = isMethod;
    }
    if (slot->raw)
        throw std::logic_error("luabind: '" + slot->name + "' is a raw function and takes no overloads");
    slot->overloads.push_back(std::move(overload));
}

void AddRaw(ClassInfo& cls, std::map<std::string, std::unique_ptr<Function>, std::less<>>& table,
            std::string_view name, lua_CFunction fn, bool isMethod) {
    auto& slot = table[std::string(name)];
    if (!slot) slot = std::make_unique<Function>();
    slot->name = cls.fullName + "." + std::string(name);
    slot->isMethod = isMethod;
    // A raw function replaces the overloads registered so far, and AddOverload refuses the name
    // from then on.
    slot->overloads.clear();
    slot->raw = fn;
}

Function* MakeAccessor(ClassInfo& cls, std::string_view name, Overload overload, bool isMethod) {
    auto fn = std::make_unique<Function>();
    fn->name = cls.fullName + "." + std::string(name);
    fn->isMethod = isMethod;
    fn->overloads.push_back(std::move(overload));
    Function* raw = fn.get();
    // The class owns the accessor and the property keeps a bare pointer. Registering a property
    // again leaves the old accessor alive here.
    cls.accessors.push_back(std::move(fn));
    return raw;
}

bool Upcast(const ClassInfo* derived, const ClassInfo* base, void** ptr) {
    if (derived == base) return true;
    for (const ClassInfo::BaseLink& link : derived->bases) {
        const ClassInfo* next = FindClass(link.type);
        if (!next) continue;
        // Each step may shift the address: a base placed 16 bytes into the object turns 0x1000
        // into 0x1010. The local copy leaves *ptr untouched when a branch fails.
        void* p = ptr ? link.upcast(*ptr) : nullptr;
        if (Upcast(next, base, ptr ? &p : nullptr)) {
            if (ptr) *ptr = p;
            return true;
        }
    }
    return false;
}

std::vector<const ClassInfo*> Ancestors(const ClassInfo& cls) {
    std::vector<const ClassInfo*> out;
    if (cls.kind == ClassKind::EngineObject) {
        // An unregistered link resolves to the next registered class, which the walk then meets
        // again; the search of `out` drops that repeat.
        for (const engine::TypeInfo* t = cls.engineType ? cls.engineType->Base() : nullptr; t; t = t->Base())
            if (const ClassInfo* c = FindEngineClass(*t);
                c && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
        return out;
    }
    // Breadth-first over the declared bases.
    std::vector<const ClassInfo*> queue{&cls};
    // Indexed because push_back may reallocate `queue`. It starts with the class itself, so a base
    // shared by two branches is listed once and the class never.
    for (size_t i = 0; i < queue.size(); ++i) {
        for (const ClassInfo::BaseLink& link : queue[i]->bases) {
            const ClassInfo* b = FindClass(link.type);
            if (!b || std::find(queue.begin(), queue.end(), b) != queue.end()) continue;
            queue.push_back(b);
            out.push_back(b);
        }
    }
    return out;
}

} // namespace detail
} // namespace luabind
