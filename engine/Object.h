// Base of every engine object, the object table, and handles.
//
// Every Object gets an instance id that is never reused. The object table maps live ids to
// objects, so a handle (Ref<T>) holds an id and answers null once its object is gone: it is cheap
// to copy and never dangles. Reaching a member through a dead handle throws DeadObjectError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/TypeInfo.h"

namespace engine {

using InstanceId = int64_t;

// Thrown when a member is reached through a handle whose object has been destroyed.
class DeadObjectError : public std::logic_error {
public:
    explicit DeadObjectError(const std::string& typeName)
        : std::logic_error("The object of type '" + typeName +
                           "' has been destroyed but you are still trying to access it.") {}
};

// Thrown when a member is reached through a handle that never named an object.
class NullObjectError : public std::logic_error {
public:
    NullObjectError() : std::logic_error("Object reference not set to an instance of an object") {}
};

class Object {
public:
    static const TypeInfo& StaticType();
    virtual const TypeInfo& GetType() const { return StaticType(); }

    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    InstanceId GetInstanceID() const { return id_; }
    const std::string& GetName() const { return name_; }
    virtual void SetName(std::string name) { name_ = std::move(name); }

    // Requests destruction at the end of the current frame, or after `delaySeconds` of game time.
    static void Destroy(Object* object, float delaySeconds = 0.0f);
    bool IsDestroyRequested() const { return destroyRequested_; }

protected:
    friend class Engine;
    bool destroyRequested_ = false;

private:
    InstanceId id_;
    std::string name_;
};

// The table of live objects. Main thread only.
class ObjectDB {
public:
    static Object* Find(InstanceId id);
    static bool IsAlive(InstanceId id) { return Find(id) != nullptr; }
    static size_t LiveCount();

private:
    friend class Object;
    static InstanceId Add(Object* object);
    static void Remove(InstanceId id);
};

// A handle to an engine object. Compares equal to null once the object is destroyed.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : id_(object ? object->GetInstanceID() : 0), ptr_(object) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(other.Get()) {
        if (!ptr_ && other.Id() != 0) id_ = other.Id(); // keep "was set, now dead"
    }

    // The object, or null when the handle is empty or the object is gone.
    T* Get() const { return (id_ != 0 && ObjectDB::Find(id_)) ? ptr_ : nullptr; } // ids are never reused
    InstanceId Id() const { return id_; }
    bool IsSet() const { return id_ != 0; }

    T* operator->() const { return &Checked(); }
    T& operator*() const { return Checked(); }
    T& Checked() const {
        if (T* p = Get()) return *p;
        if (id_ == 0) throw NullObjectError();
        throw DeadObjectError(T::StaticType().FullName());
    }

    explicit operator bool() const { return Get() != nullptr; }
    friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
    template <class U>
    friend bool operator==(const Ref& a, const Ref<U>& b) {
        return static_cast<const Object*>(a.Get()) == static_cast<const Object*>(b.Get());
    }

private:
    InstanceId id_ = 0;
    T* ptr_ = nullptr;
};

// Converts an object to a subtype when it is one (the engine's `as`).
template <class T>
T* Cast(Object* object) {
    if (!object || !object->GetType().IsA(T::StaticType())) return nullptr;
    return static_cast<T*>(object);
}

} // namespace engine
