// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

/** Counts heap allocations (malloc, calloc, realloc, aligned allocations and
    therefore operator new) made on the calling thread while armed, and the
    bytes they asked for. The
    executable that links MallocCounter.cpp replaces the C allocator's entry
    points for this. */
class ScopedMallocCount
{
public:
    ScopedMallocCount();
    ~ScopedMallocCount();
    std::size_t count() const;
    std::size_t bytes() const;
};
