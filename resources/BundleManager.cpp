/*
 * Resolves which concrete manager type the singleton provider hands out and forwards messages to
 * the hub's debug channel. Type() writes one debug line for the branch it takes, then returns a
 * type reference.
 */
#include "resources/BundleManager.h"

#include "core/TolvikManager.h"
#include "engine/Application.h"
#include "resources/AssetBundleManager.h"

namespace Tolvik {

const engine::TypeInfo& BundleManagerSingletonType::Type() {
    TolvikManager* hub = TolvikManager::Instance();
    // The flag counts in the editor only; a player build with the flag set still gets
    // AssetBundleManager.
    if (engine::Application::isEditor() && BundleManager::IsAssetBundleSimulateMode()) {
        hub->Debug("资源管理类 ==》》 模拟");
        // No simulation type chosen: a type that is no bundle manager makes Instance() refuse.
        return hub->simulateBundleType ? *hub->simulateBundleType : engine::Object::StaticType();
    }
    hub->Debug("资源管理类 ==》》 真机");
    return AssetBundleManager::StaticType();
}

void BundleManager::printMsg(const std::string& msg) { TolvikManager::Instance()->Debug(msg); }

bool BundleManager::IsAssetBundleSimulateMode() {
    return engine::Application::isEditor() && TolvikManager::Instance()->isAssetBundleSimulateMode;
}

} // namespace Tolvik
