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

}  // namespace

AndroidJavaClass::AndroidJavaClass(const std::string& className) : name_(className) {
    if (Application::platform() != RuntimePlatform::Android) return;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(className);
    if (it != r.classes.end()) impl_ = it->second;
}

JavaValue AndroidJavaClass::CallStatic(const std::string& method, const std::vector<JavaValue>& args) const {
    if (!impl_) throw AndroidJavaException("java.lang.ClassNotFoundException: " + name_);
    return impl_->CallStatic(method, args);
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

}  // namespace engine
