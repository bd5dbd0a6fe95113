// The shared cache of tile thumbnails: fitted sizes, reuse while a file is
// unchanged, a fresh picture once it changes, refusals and the memory bound.
#include "ThumbnailCache.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// QFile::copy does not overwrite an existing file, so the target is removed first; this lets a
// second call replace the photo under the same name.
QString CopyPhoto(const QTemporaryDir& dir, const QString& relative, const QString& name)
{
    const QString target = dir.filePath(name);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(TestDataPath(relative), target));
    return target;
}

} // namespace

TEST(ThumbnailCache, FitsIntoTheBoxKeepingProportions)
{
    struct Case {
        const char* photo;
        QSize box;
    };
    const Case cases[] = {
        {"photos/gc-categorization-tools-hammer8.jpg", {64, 64}},
        {"photos/gc-categorization-tools-tweezer1.png", {100, 40}},
        {"tiles/gc-explore_world_animals-koala_c00.jpg", {500, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        const QString path = TestDataPath(c.photo);
        // GTEST_SKIP here ends the whole test, not just this case.
        if (!QFile::exists(path))
            GTEST_SKIP() << "missing " << c.photo;
        const QImage full(path);
        const QImage thumb = LoadThumbnailFile(path, c.box);
        ASSERT_FALSE(thumb.isNull());
        EXPECT_LE(thumb.width(), c.box.width());
        EXPECT_LE(thumb.height(), c.box.height());
        // One side fills the box unless the picture is smaller; never enlarged.
        if (full.width() > c.box.width() || full.height() > c.box.height())
            EXPECT_TRUE(thumb.width() == c.box.width() || thumb.height() == c.box.height());
        else
            EXPECT_EQ(thumb.size(), full.size());
        const double aspect = double(full.width()) / full.height();
        // Rounding each side to whole pixels can shift the ratio by about 2 / shorter side; for a
        // 64 x 43 thumbnail that is about 0.047.
        EXPECT_NEAR(double(thumb.width()) / thumb.height(), aspect, 2.0 / std::min(thumb.width(), thumb.height()));
    }
}

TEST(ThumbnailCache, ReusedUntilTheFileChanges)
{
    QTemporaryDir dir;
    const QString path = CopyPhoto(dir, QStringLiteral("photos/gc-categorization-tools-hammer8.jpg"), "t.jpg");
    TThumbnailCache cache;
    const QImage first = cache.Thumbnail(path, {48, 48});
    ASSERT_FALSE(first.isNull());
    // An equal cacheKey shows the cached QImage itself is returned, not a fresh decode.
    EXPECT_EQ(cache.Thumbnail(path, {48, 48}).cacheKey(), first.cacheKey());
    // Another size is another entry.
    EXPECT_NE(cache.Thumbnail(path, {32, 32}).size(), first.size());
    EXPECT_EQ(cache.Count(), 2);

    // Same name, other photo, other modification time: decoded again.
    CopyPhoto(dir, QStringLiteral("photos/gc-categorization-tools-tweezer1.png"), "t.jpg");
    // The copy may keep the same modification second, so the time is pushed 10 seconds later,
    // keeping the access time, to make the change visible.
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    timespec times[2] = {{st.st_atime, 0}, {st.st_mtime + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const QImage second = cache.Thumbnail(path, {48, 48});
    ASSERT_FALSE(second.isNull());
    // The changed file yields a new image, so the stale entry is not reused.
    EXPECT_NE(second.cacheKey(), first.cacheKey());

    // Forget drops every size of the path, here both the 48 and the 32 entries.
    cache.Forget(path);
    EXPECT_EQ(cache.Count(), 0);
}

TEST(ThumbnailCache, RefusesWhatIsNotAPictureFile)
{
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.jpg"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    const QString fifo = dir.filePath("pipe.jpg");
    // A FIFO has no picture data, and opening it for reading could block; the cache must still
    // return a null image.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TThumbnailCache cache;
    // A missing file, a folder, a text file with a picture suffix and a FIFO each give a null
    // image.
    for (const QString& path : {dir.filePath("missing.jpg"), dir.path(), text.fileName(), fifo}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(cache.Thumbnail(path, {48, 48}).isNull());
    }
    const QString photo = TestDataPath(QStringLiteral("photos/gc-categorization-tools-hammer8.jpg"));
    // A box with a zero side is refused even for a real photo.
    EXPECT_TRUE(cache.Thumbnail(photo, {0, 48}).isNull());
    // Refusals leave no entries behind.
    EXPECT_EQ(cache.Count(), 0);
}

TEST(ThumbnailCache, DropsTheLeastRecentlyUsedBeyondItsBound)
{
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 4; ++i)
        paths << CopyPhoto(dir, QStringLiteral("tiles/gc-explore_world_animals-koala_c00.jpg"),
                           QStringLiteral("k%1.jpg").arg(i));
    // Room for three 20 x 20 thumbnails.
    TThumbnailCache cache(3 * 20 * 20);
    const QImage keep = cache.Thumbnail(paths[0], {20, 20});
    cache.Thumbnail(paths[1], {20, 20});
    cache.Thumbnail(paths[2], {20, 20});
    // Asking for paths[0] again makes it the most recently used, so paths[1] becomes the oldest.
    EXPECT_EQ(cache.Thumbnail(paths[0], {20, 20}).cacheKey(), keep.cacheKey()); // now the newest
    // Adding a fourth thumbnail exceeds the bound, and the least recently used entry is dropped.
    cache.Thumbnail(paths[3], {20, 20});                                          // drops paths[1]
    EXPECT_EQ(cache.Count(), 3);
    // paths[0] survived the eviction with the same image data.
    EXPECT_EQ(cache.Thumbnail(paths[0], {20, 20}).cacheKey(), keep.cacheKey());
}
