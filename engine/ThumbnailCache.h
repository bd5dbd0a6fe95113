// Small pictures of tile photos for lists and strips (library editor, tile
// picker, tile pen, usage list). A thumbnail is decoded once, at the reduced
// size it is shown at, and kept while the file's path, size and modification
// time stay the same, so reopening a list of 2049 tiles decodes nothing again.
// Safe to call from several threads at once.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>

#include <cstdint>
#include <list>

class TThumbnailCache {
public:
    // maxPixels bounds the memory held: the least recently used thumbnails are
    // dropped once the cached pictures hold more pixels than this.
    explicit TThumbnailCache(int64_t maxPixels = 2049LL * 4 * 128 * 128);

    // The picture in the file, fitted into box with its proportions kept (never
    // enlarged). A null image when the file is missing, not a regular file or
    // not a picture the platform reads.
    QImage Thumbnail(const QString& path, QSize box);

    // Forgets every picture (a library folder was replaced, say).
    void Clear();
    // Forgets the pictures of one file, at every size.
    void Forget(const QString& path);

    int Count() const;

private:
    struct Key {
        QString Path;
        int W = 0, H = 0;
        bool operator==(const Key& o) const { return W == o.W && H == o.H && Path == o.Path; }
    };
    friend size_t qHash(const Key& k, size_t seed) { return qHashMulti(seed, k.Path, k.W, k.H); }
    struct Entry {
        QImage Picture;
        qint64 FileSize = -1;
        QDateTime Modified;
        std::list<Key>::iterator Age;
    };

    void Insert(const Key& key, Entry entry);
    void DropOldest();

    mutable QMutex mutex_;
    QHash<Key, Entry> entries_;
    std::list<Key> ages_; // most recently used first
    int64_t pixels_ = 0;
    int64_t maxPixels_;
};

// Decodes a picture file fitted into box (proportions kept, never enlarged),
// letting the decoder scale while it reads where it can (JPEG). Null when the
// file is not a regular file, cannot be read or is damaged
// (Picture_ReadFitted).
QImage LoadThumbnailFile(const QString& path, QSize box);

// The one cache the windows share.
TThumbnailCache& SharedThumbnails();
