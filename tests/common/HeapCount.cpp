// The global operator new and delete of the program that links this file, over malloc and free.
#include "tests/common/HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

thread_local int tCounting = 0;
thread_local size_t tAllocations = 0;
std::atomic<bool> gMeasuring{false};
std::atomic<long long> gNetBytes{0};

void* Allocate(size_t size) noexcept {
    if (tCounting) ++tAllocations;
    void* p = std::malloc(size ? size : 1);
    if (p && gMeasuring.load(std::memory_order_relaxed))
        gNetBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}

void Free(void* p) noexcept {
    if (p && gMeasuring.load(std::memory_order_relaxed))
        gNetBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

namespace testcommon {

size_t Allocations() { return tAllocations; }
Counting::Counting() : start_(tAllocations) { ++tCounting; }
Counting::~Counting() { --tCounting; }
size_t Counting::Count() const { return tAllocations - start_; }

NetBytes::NetBytes() {
    gNetBytes.store(0);
    gMeasuring.store(true);
}
NetBytes::~NetBytes() { gMeasuring.store(false); }
long long NetBytes::Bytes() const { return gNetBytes.load(); }

} // namespace testcommon

void* operator new(size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
