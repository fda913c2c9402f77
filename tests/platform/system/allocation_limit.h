#pragma once

#include <cstddef>

// The allocator of this test program, with a fault to put on it: while a
// limit is in place, a request for more bytes fails as an exhausted heap's
// does (std::bad_alloc). Smaller requests are served as ever.
class TAllocationLimit
{
public:
    explicit TAllocationLimit(size_t bytes);
    ~TAllocationLimit(); // lifts it
    TAllocationLimit(const TAllocationLimit &) = delete;
    TAllocationLimit &operator=(const TAllocationLimit &) = delete;
};
