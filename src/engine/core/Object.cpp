#include "engine/core/Object.h"

#include <atomic>
#include <memory>
#include <vector>

#include "engine/core/TypeRegistry.h"

namespace vantor::engine {
namespace {

constexpr uint32_t kPageBits = 12;
constexpr uint32_t kPageSize = 1u << kPageBits;

// Pages never move, so an Entry pointer stays valid while the table grows.
struct Table {
    std::vector<std::unique_ptr<HandleTable::Entry[]>> pages;
    uint32_t size = 1;  // slot 0 is never used
    uint32_t freeHead = 0;  // 0: no free slot
    size_t alive = 0;
};

// Stays static, with the id counter: handles and instance ids are unique for the process and never
// reused, whichever runtime made the object.
Table& table() {
    static Table t;
    return t;
}

std::atomic<int32_t> g_nextInstanceId{1};

}  // namespace

HandleTable::Entry* HandleTable::Get(uint32_t slot) {
    Table& t = table();
    if (slot == 0 || slot >= t.size) return nullptr;
    return &t.pages[slot >> kPageBits][slot & (kPageSize - 1)];
}

size_t HandleTable::AliveCount() { return table().alive; }

Object* HandleTable::FindByInstanceID(int32_t id) {
    Table& t = table();
    for (uint32_t s = 1; s < t.size; ++s) {
        Entry* e = Get(s);
        if (e->object && e->object->GetInstanceID() == id) return e->object;
    }
    return nullptr;
}

Object::Object() : instanceId_(g_nextInstanceId.fetch_add(1)) {
    Table& t = table();
    uint32_t slot;
    if (t.freeHead) {
        slot = t.freeHead;
        t.freeHead = HandleTable::Get(slot)->nextFree;
    } else {
        slot = t.size++;
        if ((slot >> kPageBits) >= t.pages.size()) t.pages.push_back(std::make_unique<HandleTable::Entry[]>(kPageSize));
    }
    HandleTable::Entry* e = HandleTable::Get(slot);
    e->object = this;
    e->nextFree = 0;
    slot_ = slot;
    generation_ = e->generation;
    ++t.alive;
}

Object::~Object() {
    Table& t = table();
    HandleTable::Entry* e = HandleTable::Get(slot_);
    e->object = nullptr;
    if (++e->generation == 0) e->generation = 1;  // 0 marks an unbound Ref
    e->nextFree = t.freeHead;
    t.freeHead = slot_;
    --t.alive;
}

VANTOR_DEFINE_TYPE_WITH_BASE(Object, "Object", void)
void Object::Bind(ClassBuilder<Object>& b) {
    b.Property("name", &Object::name, [](Object& o, std::string n) { o.set_name(std::move(n)); });
    b.Method("GetInstanceID", &Object::GetInstanceID);
    b.Method("ToString", &Object::ToString);
}

const TypeInfo& Object::GetType() const { return StaticType(); }

bool Object::IsA(const TypeInfo& t) const { return GetType().IsSubclassOf(t); }

std::string Object::ToString() const { return name_ + " (" + GetType().name + ")"; }

}  // namespace vantor::engine
