// Component singletons and plain singletons.
//
// A service that lives on a scene object derives from Tolvik::Singleton<T> (or Singleton<T, U> with
// a type provider U that may pick a subclass of T):
//
//   class TolvikManager : public Tolvik::Singleton<TolvikManager> {
//       ENGINE_OBJECT(TolvikManager, "Tolvik.TolvikManager", engine::Component)
//   public:
//       void Dispose();
//   };
//   TolvikManager::Instance()->PlayOneShot(clip);
//
// Instance() finds an active component of the provider's type in the loaded scenes, or creates one
// on a new persistent object named "<full type name> (Singleton)". DoDispose() disposes it,
// deactivates and destroys its object, and logs "'<object name> Dispose!". Main thread only.
//
// A plain object reached the same way derives from (or is wrapped by) SingletonSimple<T>.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/Engine.h"

namespace Tolvik {

// Names the concrete component type to find or create for the singleton of T (T or a subclass).
template <class T>
class ISingletonType {
public:
    virtual ~ISingletonType() = default;
    virtual const engine::TypeInfo& Type() = 0;
};

// The default provider: T itself.
template <class T>
class SingletonType : public ISingletonType<T> {
public:
    const engine::TypeInfo& Type() override { return T::StaticType(); }
};

template <class T, class U = SingletonType<T>>
class Singleton : public engine::Component {
public:
    // The live instance, found or created on first access. The pointer stays valid until the
    // instance is destroyed (DoDispose destroys it at the end of that frame); hold an
    // engine::Ref<T> to keep it across frames.
    static T* Instance() {
        static_assert(std::is_base_of_v<ISingletonType<T>, U>, "U must implement ISingletonType<T>");
        if (T* live = m_Instance.Get()) return live;

        U provider;
        const engine::TypeInfo& type = provider.Type();
        if (!type.IsA(T::StaticType())) throw std::runtime_error("Fail Create Sinleton!");

        // A creation callback that reaches Instance() again lands here and finds the component
        // whose callback is running: it is attached and its object is active.
        m_Instance = static_cast<T*>(engine::Scenes().FindObjectOfType(type));
        if (!m_Instance.Get()) {
            engine::GameObject* object = engine::GameObject::Create();
            auto* created = static_cast<T*>(object->AddComponent(type));
            m_Instance = created;
            object->SetName(type.FullName() + " (Singleton)");
            engine::DontDestroyOnLoad(object);
        }
        return m_Instance.Get();
    }

    // Disposes and destroys the live instance; a no-op (and no log line) when there is none, and
    // when reached again while that instance is being disposed (from its Dispose or its disable
    // callback): the call under way finishes the work.
    static void DoDispose() {
        engine::Ref<T> instance = m_Instance;
        if (!instance.Get() || instance == m_Disposing) return;
        struct Mark {
            engine::Ref<T> previous;
            ~Mark() { m_Disposing = previous; }
        } mark{std::exchange(m_Disposing, instance)};
        instance->Dispose();
        if (!instance.Get()) { // Dispose destroyed it by itself
            m_Instance = nullptr;
            return;
        }
        engine::Ref<engine::GameObject> object(&instance->GetGameObject());
        std::string name = object->GetName();
        object->SetActive(false);
        if (object.Get()) engine::Object::Destroy(object.Get());
        m_Instance = nullptr;
        engine::Debug::Log("'" + name + " Dispose!");
    }

private:
    static inline engine::Ref<T> m_Instance;
    static inline engine::Ref<T> m_Disposing; // the instance DoDispose is working on
};

} // namespace Tolvik

// A plain object created on first access with its parameterless constructor and kept for the
// life of the process. No lock: main thread only.
template <class T>
class SingletonSimple {
public:
    static T* Instance() {
        if (!instance) instance = std::make_unique<T>();
        return instance.get();
    }

private:
    static inline std::unique_ptr<T> instance;
};
