#include "engine/TypeInfo.h"

#include <map>
#include <mutex>

#include "engine/Component.h"

namespace engine {

struct TypeRegistry::Impl {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> types;
};

TypeRegistry::TypeRegistry() : impl_(new Impl) {}

TypeRegistry& TypeRegistry::Get() {
    static TypeRegistry registry; // lives for the process
    return registry;
}

TypeInfo& TypeRegistry::Add(const char* fullName, const TypeInfo* base) {
    std::lock_guard lock(impl_->mutex);
    auto& slot = impl_->types[fullName];
    if (slot) throw std::logic_error(std::string("engine type registered twice: ") + fullName);
    slot = std::make_unique<TypeInfo>(fullName, base);
    return *slot;
}

const TypeInfo* TypeRegistry::Find(std::string_view fullName) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->types.find(fullName);
    return it == impl_->types.end() ? nullptr : it->second.get();
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<const TypeInfo*> out;
    for (auto& [name, t] : impl_->types)
        out.push_back(t.get());
    return out;
}

bool TypeInfo::IsComponent() const { return IsA(Component::StaticType()); }

std::unique_ptr<Component> TypeInfo::Create() const {
    if (!create_) throw std::invalid_argument("type '" + fullName_ + "' cannot be created");
    return create_();
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t; t = t->base_)
        chain.push_back(t);
    std::vector<const FieldInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const FieldInfo& f : (*it)->fields_)
            out.push_back(&f);
    return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    for (const TypeInfo* t = this; t; t = t->base_)
        for (const FieldInfo& f : t->fields_)
            if (f.name == name) return &f;
    return nullptr;
}

} // namespace engine
