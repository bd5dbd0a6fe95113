// Objects of tens of megabytes (the project, a tile library) built with the
// pages of their memory touched on the thread pool first. The first touch
// of a page costs more than building what lies on it, and a single thread
// would pay for every page in turn.
#pragma once

#include "LargeBlocks.h"
#include "ParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

// Touches every page of [mem, mem + size) once, on the thread pool.
inline void TouchPages(void* mem, std::size_t size)
{
    constexpr std::size_t Page = 4096;
    constexpr std::size_t Chunk = 1 << 20;
    auto* bytes = static_cast<volatile char*>(mem);
    ParallelFor(static_cast<int>((size + Chunk - 1) / Chunk), [&](int k) {
        const std::size_t end = std::min(size, (k + 1) * Chunk);
        for (std::size_t off = k * Chunk; off < end; off += Page)
            bytes[off] = 0;
    });
}

// A T built in mem by its constructor alone. Every member of the large
// objects has its own initializer, so this is the object that new T() makes,
// without clearing the memory first (a second pass over tens of megabytes).
template <class T>
T* BuildLarge(void* mem)
{
    return new (mem) T;
}

// Frees an object of NewLarge or NewZeroedLarge.
struct TDeleteLarge {
    template <class T>
    void operator()(T* p) const
    {
        if (p) {
            p->~T();
            LargeBlock_Free(p);
        }
    }
};

template <class T>
using TLargePtr = std::unique_ptr<T, TDeleteLarge>;

// A T as new T() makes it, in a large block (LargeBlocks.h); TDeleteLarge
// frees it.
template <class T>
T* NewLarge()
{
    void* mem = LargeBlock_Alloc(sizeof(T));
    if (!mem)
        throw std::bad_alloc();
    TouchPages(mem, sizeof(T));
    try {
        return BuildLarge<T>(mem);
    } catch (...) {
        LargeBlock_Free(mem);
        throw;
    }
}

// A T whose every member starts as zero bytes, in a large block's fresh
// memory: an aggregate with a plain destructor is brought to life by the
// allocation itself, and from the zero bytes it holds what its initializers
// would have written. The block's pages are untouched, so only the pages
// the program uses ever cost anything (a library of 2049 tiles is some
// 67 MB, of which a library of a few hundred tiles uses a fraction and the
// library editor's none until it opens). TDeleteLarge frees it.
template <class T>
T* NewZeroedLarge()
{
    static_assert(std::is_aggregate_v<T> && std::is_trivially_destructible_v<T>,
                  "only an aggregate with a plain destructor comes to life in zero bytes");
    void* mem = LargeBlock_Alloc(sizeof(T));
    if (!mem)
        throw std::bad_alloc();
    return static_cast<T*>(mem);
}

template <class T>
using TZeroedLargePtr = TLargePtr<T>;
