// The global operator new and delete of the Lua host tests, over malloc and free, counting per
// thread while asked to.
#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

thread_local int tCounting = 0;
thread_local size_t tCount = 0;

void* Allocate(size_t size) noexcept {
    if (tCounting) ++tCount;
    return std::malloc(size ? size : 1);
}

} // namespace

namespace luatest {

CountAllocations::CountAllocations() : start_(tCount) {
    ++tCounting;
}
CountAllocations::~CountAllocations() {
    --tCounting;
}
size_t CountAllocations::Count() const {
    return tCount - start_;
}

} // namespace luatest

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
