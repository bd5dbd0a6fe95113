/*
 * Keeps decoded thumbnails keyed by absolute path and box size, and drops the least recently used
 * ones once their total pixel count passes the bound. Thumbnail checks a cached entry against the
 * file's current size and modification time under the mutex, and removes it if either differs. On
 * a miss it decodes outside the lock and then inserts. Each entry's Age iterator points at its key
 * in ages_, and pixels_ holds the sum of width × height over all entries. Insert and DropOldest
 * expect the caller to hold mutex_.
 */
#include "ThumbnailCache.h"

#include "PictureFiles.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

QImage LoadThumbnailFile(const QString& path, QSize box)
{
    QImage picture;
    if (!Picture_ReadFitted(path, box, picture))
        return {};
    return picture;
}

TThumbnailCache::TThumbnailCache(int64_t maxPixels)
    : maxPixels_(std::max<int64_t>(maxPixels, 1))
{
}

QImage TThumbnailCache::Thumbnail(const QString& path, QSize box)
{
    const QFileInfo info(path);
    const Key key{info.absoluteFilePath(), box.width(), box.height()};
    // A missing file gets size -1; its decode fails, so no entry with that size is ever stored.
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.lastModified();
    {
        QMutexLocker lock(&mutex_);
        const auto it = entries_.find(key);
        if (it != entries_.end()) {
            if (it->FileSize == size && it->Modified == modified) {
                // splice moves the key's node to the front without invalidating the Age iterators,
                // so entries stay valid.
                ages_.splice(ages_.begin(), ages_, it->Age);
                return it->Picture;
            }
            pixels_ -= int64_t(it->Picture.width()) * it->Picture.height();
            ages_.erase(it->Age);
            entries_.erase(it);
        }
    }
    // Decoded outside the lock, so that threads filling a list work side by side.
    QImage picture = LoadThumbnailFile(path, box);
    if (picture.isNull())
        return picture;
    Entry entry;
    entry.Picture = picture;
    entry.FileSize = size;
    entry.Modified = modified;
    QMutexLocker lock(&mutex_);
    // Another thread may have inserted the same key while this one decoded; Insert removes that
    // entry first so pixels_ and ages_ stay consistent.
    Insert(key, std::move(entry));
    return picture;
}

void TThumbnailCache::Insert(const Key& key, Entry entry)
{
    const auto old = entries_.find(key);
    if (old != entries_.end()) {
        pixels_ -= int64_t(old->Picture.width()) * old->Picture.height();
        ages_.erase(old->Age);
        entries_.erase(old);
    }
    ages_.push_front(key);
    entry.Age = ages_.begin();
    pixels_ += int64_t(entry.Picture.width()) * entry.Picture.height();
    entries_.insert(key, std::move(entry));
    // At least one entry is always kept: with maxPixels_ of 1, a new 64 × 64 picture (4096 pixels)
    // stays as the only entry.
    while (pixels_ > maxPixels_ && entries_.size() > 1)
        DropOldest();
}

void TThumbnailCache::DropOldest()
{
    const Key oldest = ages_.back();
    ages_.pop_back();
    const auto it = entries_.find(oldest);
    if (it != entries_.end()) {
        pixels_ -= int64_t(it->Picture.width()) * it->Picture.height();
        entries_.erase(it);
    }
}

void TThumbnailCache::Clear()
{
    QMutexLocker lock(&mutex_);
    entries_.clear();
    ages_.clear();
    pixels_ = 0;
}

void TThumbnailCache::Forget(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QMutexLocker lock(&mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Every box size of the file matches, since only the path is compared.
        if (it.key().Path == absolute) {
            pixels_ -= int64_t(it->Picture.width()) * it->Picture.height();
            ages_.erase(it->Age);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

int TThumbnailCache::Count() const
{
    QMutexLocker lock(&mutex_);
    return int(entries_.size());
}

TThumbnailCache& SharedThumbnails()
{
    // Constructed on first call with the default bound; C++ makes this first-call initialisation
    // thread-safe.
    static TThumbnailCache cache;
    return cache;
}
