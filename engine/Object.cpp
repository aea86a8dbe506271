#include "engine/Object.h"

#include <vector>

#include "engine/Engine.h"

namespace engine {

namespace {

// Slot table: the id is (serial << 24) | slot. Serials come from one counter that never goes back,
// so an id is never handed out twice, even when its slot is reused.
constexpr int kSlotBits = 24;
constexpr InstanceId kSlotMask = (InstanceId{1} << kSlotBits) - 1;

struct Slot {
    Object* object = nullptr;
    InstanceId id = 0;
};

struct Table {
    std::vector<Slot> slots{Slot{}}; // slot 0 is never used: id 0 means "no object"
    std::vector<uint32_t> freeSlots;
    InstanceId nextSerial = 1;
    size_t live = 0;
};

Table& table() {
    static Table t;
    return t;
}

} // namespace

const TypeInfo& Object::StaticType() {
    static const TypeInfo& type = TypeRegistry::Register<Object, void>("Engine.Object", 0);
    return type;
}

Object::Object() : id_(ObjectDB::Add(this)) {}

Object::~Object() { ObjectDB::Remove(id_); }

void Object::Destroy(Object* object, float delaySeconds) {
    if (!object) return;
    Engine::Current().RequestDestroy(object, delaySeconds);
}

InstanceId ObjectDB::Add(Object* object) {
    Table& t = table();
    uint32_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot = static_cast<uint32_t>(t.slots.size());
        if (slot > kSlotMask) throw std::runtime_error("too many live engine objects");
        t.slots.emplace_back();
    }
    InstanceId id = (t.nextSerial++ << kSlotBits) | slot;
    t.slots[slot] = Slot{object, id};
    ++t.live;
    return id;
}

void ObjectDB::Remove(InstanceId id) {
    Table& t = table();
    auto slot = static_cast<size_t>(id & kSlotMask);
    if (slot == 0 || slot >= t.slots.size() || t.slots[slot].id != id) return;
    t.slots[slot] = Slot{};
    t.freeSlots.push_back(static_cast<uint32_t>(slot));
    --t.live;
}

Object* ObjectDB::Find(InstanceId id) {
    const Table& t = table();
    auto slot = static_cast<size_t>(id & kSlotMask);
    if (slot == 0 || slot >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[slot];
    return s.id == id ? s.object : nullptr;
}

size_t ObjectDB::LiveCount() { return table().live; }

} // namespace engine
