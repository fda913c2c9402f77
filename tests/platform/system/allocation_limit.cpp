/*
 * Replaces the program's global allocation functions so that a test can make any request above a
 * byte limit fail with std::bad_alloc. The limit is one atomic shared by every thread: a
 * TAllocationLimit sets it, and its destructor sets it back to zero.
 */
#include "tests/platform/system/allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<size_t> limit { 0 }; // 0: none
} // namespace

// Only one limit is in force at a time; a second TAllocationLimit overwrites the first, and either
// destructor lifts whichever limit is in place.
TAllocationLimit::TAllocationLimit(size_t bytes)
{
    limit = bytes;
}

TAllocationLimit::~TAllocationLimit()
{
    limit = 0;
}

// The replaceable allocation functions; the array forms call these.
void *operator new(std::size_t size)
{
    const size_t most = limit.load(std::memory_order_relaxed);
    // A zero limit lets everything through, so a request for 10 bytes under a limit of 8 throws,
    // while one for 8 goes on to malloc.
    if (most && size > most)
        throw std::bad_alloc();
    // malloc(0) may return null, so a zero-byte request asks for one byte to get a distinct
    // non-null pointer.
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        // The nothrow form reuses the limited form and turns its exception into nullptr, so both
        // forms obey the same limit.
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void operator delete(void *memory) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}

void operator delete(void *memory, const std::nothrow_t &) noexcept
{
    std::free(memory);
}
