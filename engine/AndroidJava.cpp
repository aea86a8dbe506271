#include "engine/AndroidJava.h"

#include <mutex>
#include <unordered_map>

#include "engine/Application.h"

namespace engine {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<JavaClass>> classes;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::shared_ptr<JavaClass> Lookup(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(className);
    return it == r.classes.end() ? nullptr : it->second;
}

} // namespace

AndroidJavaClass::AndroidJavaClass(const std::string& className) : name_(className) {
    valid_ = Application::platform() == RuntimePlatform::Android && Lookup(className) != nullptr;
}

JavaValue AndroidJavaClass::CallStatic(const std::string& method, const std::vector<JavaValue>& args) const {
    std::shared_ptr<JavaClass> impl = valid_ ? Lookup(name_) : nullptr;
    if (!impl) throw AndroidJavaException("java.lang.ClassNotFoundException: " + name_);
    return impl->CallStatic(method, args);
}

void AndroidJavaClass::RegisterClass(const std::string& className, std::shared_ptr<JavaClass> impl) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes[className] = std::move(impl);
}

void AndroidJavaClass::UnregisterClass(const std::string& className) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.erase(className);
}

} // namespace engine
