// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

/** Counts heap allocations made through operator new on the calling thread
    while armed. The test executable that links AllocationCounter.cpp
    replaces the global operator new for this. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();
    std::size_t count() const;
};
