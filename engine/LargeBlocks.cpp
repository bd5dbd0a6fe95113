#include "LargeBlocks.h"

#include <QPixelFormat>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define LARGE_BLOCKS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LARGE_BLOCKS_LEAK_CHECKED 1
#endif
#endif
#ifdef LARGE_BLOCKS_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr std::size_t HugePage = std::size_t(2) << 20;
// Freed blocks kept for the next ones: a few, and not more memory than a
// couple of full-size mosaics.
constexpr std::size_t KeepBlocks = 4;
constexpr std::size_t KeepBytes = std::size_t(256) << 20;

// The leak checker looks for pointers to heap memory only in memory it
// knows; a block in use is shown to it, a kept one is not (what it holds is
// stale).
void ShowToLeakCheck(void* p, std::size_t size, bool inUse)
{
#ifdef LARGE_BLOCKS_LEAK_CHECKED
    if (inUse)
        __lsan_register_root_region(p, size);
    else
        __lsan_unregister_root_region(p, size);
#else
    (void)p;
    (void)size;
    (void)inUse;
#endif
}

std::size_t RoundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) / to * to;
}

std::size_t PageSize()
{
    static const std::size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? std::size_t(s) : std::size_t(4096);
    }();
    return size;
}

struct TKept {
    void* p;
    std::size_t size;
};

struct TBlocks {
    std::mutex lock;
    std::map<std::uintptr_t, std::size_t> live; // start -> mapped size
    std::vector<TKept> kept;                    // oldest first
    std::size_t keptBytes = 0;
};

TBlocks& Blocks()
{
    static TBlocks* blocks = new TBlocks; // lives past every static destructor
    return *blocks;
}

// A fresh mapping of size bytes (a multiple of HugePage) on a 2 MB
// boundary, asked to be backed by 2 MB pages.
void* MapBlock(std::size_t size)
{
    const std::size_t span = size + HugePage;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = RoundUp(start, HugePage);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t end = aligned + size;
    if (start + span > end)
        munmap(reinterpret_cast<void*>(end), start + span - end);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Where the system offers no 2 MB pages this fails and changes nothing.
    madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void* NewBlock(std::size_t size, bool reuse)
{
    const std::size_t mapped = RoundUp(std::max<std::size_t>(size, 1), HugePage);
    TBlocks& b = Blocks();
    if (reuse) {
        std::lock_guard guard(b.lock);
        // The smallest kept block that fits without wasting much of itself.
        auto best = b.kept.end();
        for (auto it = b.kept.begin(); it != b.kept.end(); ++it)
            if (it->size >= mapped && it->size <= mapped + mapped / 4 && (best == b.kept.end() || it->size < best->size))
                best = it;
        if (best != b.kept.end()) {
            const TKept k = *best;
            b.kept.erase(best);
            b.keptBytes -= k.size;
            b.live.emplace(reinterpret_cast<std::uintptr_t>(k.p), k.size);
            ShowToLeakCheck(k.p, k.size, true);
            return k.p;
        }
    }
    void* p = MapBlock(mapped);
    if (!p)
        return nullptr;
    std::lock_guard guard(b.lock);
    b.live.emplace(reinterpret_cast<std::uintptr_t>(p), mapped);
    ShowToLeakCheck(p, mapped, true);
    return p;
}

// The live block that holds [p, p + n), if any: its start and size.
bool FindLive(TBlocks& b, const void* p, std::size_t n, std::uintptr_t& start, std::size_t& size)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    auto it = b.live.upper_bound(at);
    if (it == b.live.begin())
        return false;
    --it;
    if (at + n < at || at + n > it->first + it->second)
        return false;
    start = it->first;
    size = it->second;
    return true;
}

} // namespace

void* LargeBlock_Alloc(std::size_t size)
{
    if (size < LargeBlock_MinSize)
        return std::calloc(1, std::max<std::size_t>(size, 1));
    return NewBlock(size, false);
}

void* LargeBlock_AllocUninit(std::size_t size)
{
    if (size < LargeBlock_MinSize)
        return std::malloc(std::max<std::size_t>(size, 1));
    return NewBlock(size, true);
}

void LargeBlock_Free(void* block)
{
    if (!block)
        return;
    TBlocks& b = Blocks();
    std::vector<TKept> unmap;
    {
        std::lock_guard guard(b.lock);
        const auto it = b.live.find(reinterpret_cast<std::uintptr_t>(block));
        if (it == b.live.end()) {
            std::free(block);
            return;
        }
        const TKept freed{block, it->second};
        b.live.erase(it);
        ShowToLeakCheck(freed.p, freed.size, false);
        if (freed.size > KeepBytes) {
            unmap.push_back(freed);
        } else {
            b.kept.push_back(freed);
            b.keptBytes += freed.size;
            while (b.kept.size() > KeepBlocks || b.keptBytes > KeepBytes) {
                unmap.push_back(b.kept.front());
                b.keptBytes -= b.kept.front().size;
                b.kept.erase(b.kept.begin());
            }
        }
    }
    for (const TKept& k : unmap)
        munmap(k.p, k.size);
}

void LargeBlock_Zero(void* p, std::size_t n)
{
    if (n == 0)
        return;
    std::uintptr_t start = 0;
    std::size_t size = 0;
    {
        TBlocks& b = Blocks();
        std::lock_guard guard(b.lock);
        if (!FindLive(b, p, n, start, size)) {
            std::memset(p, 0, n);
            return;
        }
    }
    // A block is private anonymous memory: a page given back reads as zero.
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = RoundUp(at, PageSize());
    const std::uintptr_t last = (at + n) / PageSize() * PageSize();
    if (first >= last || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
        std::memset(p, 0, n);
        return;
    }
    std::memset(p, 0, first - at);
    std::memset(reinterpret_cast<void*>(last), 0, at + n - last);
}

std::size_t LargeBlock_KeptBytes()
{
    TBlocks& b = Blocks();
    std::lock_guard guard(b.lock);
    return b.keptBytes;
}

void LargeBlock_Release()
{
    TBlocks& b = Blocks();
    std::vector<TKept> unmap;
    {
        std::lock_guard guard(b.lock);
        unmap.swap(b.kept);
        b.keptBytes = 0;
    }
    for (const TKept& k : unmap)
        munmap(k.p, k.size);
}

QImage LargeBlock_Image(int w, int h, QImage::Format format)
{
    if (w <= 0 || h <= 0 || format == QImage::Format_Invalid)
        return {};
    const QPixelFormat pixelFormat = QImage::toPixelFormat(format);
    // Pictures with a colour table keep the table a new QImage starts with.
    if (pixelFormat.colorModel() == QPixelFormat::Indexed)
        return QImage(w, h, format);
    const int depth = pixelFormat.bitsPerPixel();
    // Lines as QImage lays them out itself: each a whole number of 32-bit words.
    const qint64 bytesPerLine = (qint64(w) * depth + 31) / 32 * 4;
    const qint64 bytes = bytesPerLine * h;
    if (depth <= 0 || bytes / h != bytesPerLine || std::uint64_t(bytes) < LargeBlock_MinSize)
        return QImage(w, h, format);
    void* pixels = LargeBlock_AllocUninit(std::size_t(bytes));
    if (!pixels)
        return {};
    QImage image(static_cast<uchar*>(pixels), w, h, bytesPerLine, format, LargeBlock_Free, pixels);
    if (image.isNull())
        LargeBlock_Free(pixels);
    return image;
}
