// Objects of tens of megabytes (the project, a tile library) built with the
// pages of their memory touched on the thread pool first. The first touch
// of a page costs more than building what lies on it, and a single thread
// would pay for every page in turn.
#pragma once

#include "ParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <new>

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
