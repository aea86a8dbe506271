// Counts the allocations made through operator new on the current thread while a
// CountAllocations object lives (this test program replaces the global operator new for it).
#pragma once

#include <cstddef>

namespace luatest {

class CountAllocations {
public:
    CountAllocations();
    ~CountAllocations();
    CountAllocations(const CountAllocations&) = delete;
    CountAllocations& operator=(const CountAllocations&) = delete;

    // Allocations since construction.
    size_t Count() const;

private:
    size_t start_;
};

} // namespace luatest
