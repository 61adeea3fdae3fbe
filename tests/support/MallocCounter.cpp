// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MallocCounter.h"

#include <cerrno>
#include <cstdlib>

// glibc's own allocator, under the names it exports for exactly this use.
extern "C"
{
// The replacements below forward to these, so that counting never calls back into the replaced
// functions.
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Thread-local, so only allocations made on the thread that built the ScopedMallocCount are
// counted.
thread_local bool armed = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t requested = 0;

inline void note (size_t size) noexcept
{
    if (armed)
    {
        ++allocations;
        requested += size;
    }
}
} // namespace

// Resets both totals before arming, so counting starts from zero.
ScopedMallocCount::ScopedMallocCount()
{
    allocations = 0;
    requested = 0;
    armed = true;
}

ScopedMallocCount::~ScopedMallocCount() { armed = false; }

std::size_t ScopedMallocCount::count() const { return allocations; }
std::size_t ScopedMallocCount::bytes() const { return requested; }

extern "C"
{
void* malloc (size_t size)
{
    note (size);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    note (count * size);
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size)
{
    // Each realloc counts as one allocation of the new size, whether it grows, shrinks or starts
    // from null.
    note (size);
    return __libc_realloc (p, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    note (size);
    // Served by the same aligned allocator as memalign.
    return __libc_memalign (alignment, size);
}

void* memalign (size_t alignment, size_t size)
{
    note (size);
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    note (size);
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

// Frees are not counted, so count() reports allocations only.
void free (void* p) { __libc_free (p); }
}
