// Memory blocks of megabytes (the project, the libraries, the cropped main
// picture, the mosaic's canvas) taken straight from the system in 2 MB pages
// where it offers them. The first touch of a fresh page is a page fault, and
// on a virtual machine a fault can cost tens of microseconds: a 64 MB
// picture on 4 KB pages is 16,000 of them, on 2 MB pages 32. A freed block
// is kept for the next one of about its size, so a render after the first
// finds its pages already in place.
#pragma once

#include <QImage>

#include <cstddef>

// Blocks from this size on come from the system on their own pages; smaller
// ones are ordinary heap memory.
constexpr std::size_t LargeBlock_MinSize = std::size_t(1) << 20;

// A block of at least size bytes, every byte zero; nullptr when the system
// has no memory for it. Free it with LargeBlock_Free.
void* LargeBlock_Alloc(std::size_t size);
// The same without the promise of zero bytes: a kept block comes back as its
// last user left it.
void* LargeBlock_AllocUninit(std::size_t size);
// Gives back a block of LargeBlock_Alloc; nullptr is allowed.
void LargeBlock_Free(void* block);
// Sets n bytes at p to zero. Whole pages of a large block are handed back
// to the system, which gives them zero again on their next touch, instead of
// being written: zeroing a range nobody touched costs nothing.
void LargeBlock_Zero(void* p, std::size_t n);
// Freed blocks kept for reuse, and their bytes. LargeBlock_Release gives them
// all back to the system.
std::size_t LargeBlock_KeptBytes();
void LargeBlock_Release();

// A picture of w x h pixels in format whose pixels lie in a large block when
// it is large and has no colour table (their content undefined, as a new
// QImage's); a null picture when it cannot be made. It is an ordinary
// QImage: copies share it, a changed copy gets pixels of its own, and the
// block goes back with the last copy.
QImage LargeBlock_Image(int w, int h, QImage::Format format);
