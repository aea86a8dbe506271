// Counts the C++ heap of this benchmark program: its global operator new and delete (HeapCount.cpp)
// count the allocations made on the calling thread while counting is on, and the bytes held by the
// whole program at any time.
#pragma once

#include <cstddef>

namespace benchheap {

// operator new calls on this thread while counting was on.
size_t Allocations();
// Bytes held through operator new now, all threads (as the system allocator sized the blocks).
size_t LiveBytes();

// Counts this thread's allocations for the life of the object.
class Counting {
public:
    Counting();
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;
};

} // namespace benchheap
