// Objects of tens of megabytes (the project, a tile library) built with the
// pages of their memory touched on the thread pool first. The first touch
// of a page costs more than building what lies on it, and a single thread
// would pay for every page in turn.
#pragma once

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

// A T as new T() makes it and delete frees it.
template <class T>
T* NewLarge()
{
    void* mem = ::operator new(sizeof(T));
    TouchPages(mem, sizeof(T));
    try {
        return BuildLarge<T>(mem);
    } catch (...) {
        ::operator delete(mem);
        throw;
    }
}

// A T whose every member starts as zero bytes, made by calloc: an aggregate
// with a plain destructor is brought to life by the allocation itself, and
// from the zero bytes it holds what its initializers would have written. The
// memory of a large block comes straight from the system, zero and untouched,
// so only the pages the program uses ever cost anything (a library of 2049
// tiles is some 67 MB, of which a library of a few hundred tiles uses a
// fraction and the library editor's none until it opens).
struct TFreeLarge {
    void operator()(void* p) const { std::free(p); }
};

template <class T>
T* NewZeroedLarge()
{
    static_assert(std::is_aggregate_v<T> && std::is_trivially_destructible_v<T>,
                  "only an aggregate with a plain destructor comes to life in calloc's memory");
    void* mem = std::calloc(1, sizeof(T));
    if (!mem)
        throw std::bad_alloc();
    return static_cast<T*>(mem);
}

template <class T>
using TZeroedLargePtr = std::unique_ptr<T, TFreeLarge>;
