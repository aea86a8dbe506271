// Counts the C++ heap of the program that links HeapCount.cpp (a test or benchmark program that
// wants to see its allocations; nothing else links it): its global operator new and delete count
// the allocations made on the calling thread while a Counting object lives, and the bytes
// allocated minus the bytes freed, on any thread, while a NetBytes object lives. Outside both they
// only forward to malloc and free, so that timed benchmarks pay nothing for them.
#pragma once

#include <cstddef>

namespace testcommon {

// operator new calls on this thread while a Counting object lived.
size_t Allocations();

// Counts this thread's allocations for the life of the object.
class Counting {
public:
    Counting();
    ~Counting();
    Counting(const Counting&) = delete;
    Counting& operator=(const Counting&) = delete;

    // This thread's allocations since the object was made.
    size_t Count() const;

private:
    size_t start_;
};

// The bytes allocated minus the bytes freed through operator new since the object was made, as
// the system allocator sized the blocks. One at a time.
class NetBytes {
public:
    NetBytes();
    ~NetBytes();
    NetBytes(const NetBytes&) = delete;
    NetBytes& operator=(const NetBytes&) = delete;

    long long Bytes() const;
};

} // namespace testcommon
