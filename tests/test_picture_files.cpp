// Reading pictures from outside files: the size a photo is decoded at for a
// tile, main pictures up to their limits, what is refused before any pixel
// is decoded, damaged files, orientation tags, tile pictures far larger than
// their tiles, and the memory budget that decodes on many threads share.
#include "PictureFiles.h"
#include "PictureMemory.h"
#include "ThumbnailCache.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

TEST(PictureFiles, ReducedSizeHoldsTwiceTheTileAcrossTheCutPhoto)
{
    struct Case {
        QSize full, needed, reduced; // invalid: decoded whole
    } cases[] = {
        {{8000, 6000}, {66, 66}, {176, 132}}, // the shorter side binds
        {{6000, 8000}, {66, 66}, {132, 176}},
        {{8000, 2000}, {100, 50}, {400, 100}}, // a wide tile of a wide photo
        {{1024, 768}, {66, 66}, {176, 132}},
        {{264, 264}, {66, 66}, {132, 132}}, // half the photo's side
        {{263, 263}, {66, 66}, {}},         // a little more than half is not worth it
        {{320, 213}, {66, 66}, {}},
        {{66, 66}, {66, 66}, {}},
        {{8000, 6000}, {0, 66}, {}}, // no tile size
        {{}, {66, 66}, {}},          // a picture of no stated size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full.width() << "x" << c.full.height() << " for " << c.needed.width()
                                        << "x" << c.needed.height());
        EXPECT_EQ(Picture_ReducedSize(c.full, c.needed), c.reduced);
    }
}

TEST(PictureFiles, MainPicturesUpToTheLimitsAreReadAndLargerOnesRefusedBeforeDecoding)
{
    QByteArray small;
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(GradientImage(16, 16).save(&buffer, "PNG"));
    }
    QImage picture;
    QString why;
    QBuffer device(&small);
    device.open(QIODevice::ReadOnly);
    ASSERT_TRUE(Picture_ReadMain(device, QStringLiteral("sample"), picture, &why)) << why.toStdString();
    EXPECT_EQ(picture.size(), QSize(16, 16));

    QBuffer none;
    none.setData("no picture at all");
    none.open(QIODevice::ReadOnly);
    EXPECT_FALSE(Picture_ReadMain(none, QStringLiteral("notes.png"), picture, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("notes.png"))) << why.toStdString();
    EXPECT_EQ(picture.size(), QSize(16, 16));

    // The decoders' own limit is what a photo may take; a main picture that
    // needs more is decoded alone, with the limit raised while it decodes.
    const int photoLimitMB = int((Picture_MaxPhotoBytes + (1 << 20) - 1) >> 20);
    EXPECT_EQ(QImageReader::allocationLimit(), photoLimitMB);
    QTemporaryDir dir;
    const QString deep = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(WriteFlatPng16(deep, 8200, 8200)); // 538 MB decoded
    ASSERT_TRUE(Picture_ReadMain(deep, picture, &why)) << why.toStdString();
    EXPECT_EQ(picture.size(), QSize(8200, 8200));
    EXPECT_EQ(QImageReader::allocationLimit(), photoLimitMB);
    picture = QImage();
    EXPECT_FALSE(Picture_ReadPhoto(deep, picture, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("8200 x 8200"))) << why.toStdString();
}

TEST(PictureFiles, PhotosAreReadWholeOrReducedAsStored)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(WriteGradientPicture(jpeg, 1200, 900));
    ASSERT_TRUE(WriteGradientPicture(png, 1200, 900));
    const QString named = dir.filePath(QStringLiteral("photo.gif")); // JPEG content
    ASSERT_TRUE(QFile::copy(jpeg, named));

    struct Case {
        QString path;
        QSize needed;
        QSize size;
    } cases[] = {
        {jpeg, {66, 66}, {176, 132}},
        {jpeg, {}, {1200, 900}},
        {png, {66, 66}, {1200, 900}},
        {named, {66, 66}, {176, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QImage picture;
        QString why;
        ASSERT_TRUE(Picture_ReadPhoto(c.path, picture, &why, c.needed)) << why.toStdString();
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32);
    }
    QImage stored;
    ASSERT_TRUE(Picture_ReadTile(jpeg, QSize(), stored));
    EXPECT_EQ(stored.format(), QImage::Format_RGB32);
    EXPECT_TRUE(Picture_ReadFile(dir.path()).isNull()); // a folder
    EXPECT_TRUE(Picture_ReadFile(dir.filePath(QStringLiteral("missing.jpg"))).isNull());
}

// A copy of a JPEG whose first Huffman table after its frame header counts
// more codes than a table holds: the decoder fails to read its headers after
// the frame header told the picture's size.
bool CopyDamagingTable(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray jpeg = in.readAll();
    bool frame = false;
    for (qsizetype at = 2; at + 21 < jpeg.size() && uchar(jpeg[at]) == 0xFF;) {
        const uchar marker = uchar(jpeg[at + 1]);
        frame = frame || marker == 0xC0 || marker == 0xC2;
        if (marker == 0xC4 && frame) {
            jpeg.replace(at + 5, 16, QByteArray(16, char(0xFF)));
            return WriteFileBytes(to, jpeg);
        }
        at += 2 + (uchar(jpeg[at + 2]) << 8 | uchar(jpeg[at + 3]));
    }
    return false;
}

// Files cut short or damaged in the middle: the JPEG decoder hands back a
// picture that is partly grey and only prints a warning, the BMP decoder says
// nothing at all, and a JPEG whose headers its decoder cannot read leaves the
// format it reports unset. Every reader refuses them and says why; the intact
// files read.
TEST(PictureFiles, DamagedPicturesAreRefusedByEveryReader)
{
    QTemporaryDir dir;
    const QString photo = TestDataPath(QStringLiteral("photos/gc-categorization-alphabets-alphabets.jpg"));
    const QString jpeg = dir.filePath(QStringLiteral("whole.jpg"));
    ASSERT_TRUE(CopyCut(photo, jpeg, QFileInfo(photo).size()));
    const QString png = dir.filePath(QStringLiteral("whole.png"));
    const QString bmp = dir.filePath(QStringLiteral("whole.bmp"));
    ASSERT_TRUE(QImage(photo).save(png));
    ASSERT_TRUE(QImage(photo).save(bmp));

    const QString cutJpeg = dir.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(CopyCut(jpeg, cutJpeg, 5000));
    const QString zeroedJpeg = dir.filePath(QStringLiteral("zeroed.jpg"));
    ASSERT_TRUE(CopyZeroingMiddle(jpeg, zeroedJpeg, 2000));
    const QString tableJpeg = dir.filePath(QStringLiteral("table.jpg"));
    ASSERT_TRUE(CopyDamagingTable(jpeg, tableJpeg));
    const QString cutPng = dir.filePath(QStringLiteral("cut.png"));
    ASSERT_TRUE(CopyCut(png, cutPng, -20));
    const QString cutBmp = dir.filePath(QStringLiteral("cut.bmp"));
    ASSERT_TRUE(CopyCut(bmp, cutBmp, QFileInfo(bmp).size() / 2));

    struct Case {
        QString path;
        bool damaged;
    } cases[] = {
        {jpeg, false},     {png, false},   {bmp, false},   {cutJpeg, true},
        {zeroedJpeg, true}, {tableJpeg, true}, {cutPng, true}, {cutBmp, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString name = QFileInfo(c.path).fileName();
        QImage picture;
        QString why;
        const auto refused = [&](bool read) {
            if (read == !c.damaged)
                return testing::AssertionSuccess();
            return testing::AssertionFailure() << (read ? "read" : "refused: " + why.toStdString());
        };
        EXPECT_TRUE(refused(Picture_ReadPhoto(c.path, picture, &why)));
        if (c.damaged) {
            EXPECT_TRUE(why.contains(name)) << why.toStdString();
        }
        EXPECT_TRUE(refused(Picture_ReadPhoto(c.path, picture, &why, QSize(66, 66)))); // JPEG decoded reduced
        EXPECT_TRUE(refused(Picture_ReadMain(c.path, picture, &why)));
        EXPECT_TRUE(refused(Picture_ReadTile(c.path, QSize(66, 66), picture, &why)));
        EXPECT_TRUE(refused(!LoadThumbnailFile(c.path, QSize(48, 48)).isNull()));
    }
    // What the JPEG decoder said is the reason.
    QImage picture;
    QString why;
    EXPECT_FALSE(Picture_ReadPhoto(cutJpeg, picture, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("damaged or incomplete"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("JPEG"))) << why.toStdString();
}

// A photo stored sideways or mirrored, with the EXIF orientation that phones
// write, reads upright as photo and main picture, whole and reduced; a
// library's tile picture keeps its pixels as stored.
TEST(PictureFiles, OrientationTagsTurnPhotosUpright)
{
    QTemporaryDir dir;
    const QImage upright = QuadrantImage(240, 120);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(testing::Message() << "orientation " << orientation);
        const QString path = dir.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        ASSERT_TRUE(WriteOrientedJpeg(path, upright, orientation));
        const QSize stored = orientation >= 5 ? QSize(120, 240) : QSize(240, 120);
        ASSERT_EQ(QImageReader(path).size(), stored);

        QImage picture;
        QString why;
        ASSERT_TRUE(Picture_ReadPhoto(path, picture, &why)) << why.toStdString();
        EXPECT_EQ(picture.size(), QSize(240, 120));
        EXPECT_TRUE(ShowsQuadrants(picture));
        // Reduced for a tile of 40 x 20: twice the tile across, upright.
        ASSERT_TRUE(Picture_ReadPhoto(path, picture, &why, QSize(40, 20))) << why.toStdString();
        EXPECT_EQ(picture.size(), QSize(80, 40));
        EXPECT_TRUE(ShowsQuadrants(picture));
        ASSERT_TRUE(Picture_ReadMain(path, picture, &why)) << why.toStdString();
        EXPECT_TRUE(ShowsQuadrants(picture));

        ASSERT_TRUE(Picture_ReadTile(path, QSize(40, 20), picture, &why)) << why.toStdString();
        EXPECT_EQ(picture.size(), stored);
        EXPECT_EQ(picture.size() == upright.size() && ShowsQuadrants(picture), orientation == 1);
    }
}

// A tile picture far larger than its library's tiles: a JPEG is decoded
// reduced to the limit, another format is refused before it is decoded.
TEST(PictureFiles, TilePicturesFarLargerThanTheirTilesAreReducedOrRefused)
{
    QTemporaryDir dir;
    const QString bigJpeg = dir.filePath(QStringLiteral("big.jpg"));
    const QString bigPng = dir.filePath(QStringLiteral("big.png"));
    const QString limitPng = dir.filePath(QStringLiteral("limit.png"));
    ASSERT_TRUE(WriteGradientPicture(bigJpeg, 3000, 1500));
    ASSERT_TRUE(SolidImage(2100, 2100, 0xFF336699).save(bigPng));
    ASSERT_TRUE(SolidImage(2048, 2048, 0xFF336699).save(limitPng));
    EXPECT_EQ(Picture_TilePictureLimit(QSize(66, 66)), 2048 * 2048);
    EXPECT_EQ(Picture_TilePictureLimit(QSize(600, 500)), 16 * 600 * 500);

    struct Case {
        QString path;
        QSize tile;
        QSize size; // invalid: refused
    } cases[] = {
        {bigJpeg, {66, 66}, {2896, 1448}},   // 4.5 million pixels reduced to the limit
        {bigJpeg, {600, 500}, {3000, 1500}}, // within 16 tiles
        {bigJpeg, {}, {3000, 1500}},         // a library without a tile size
        {bigPng, {66, 66}, {}},
        {bigPng, {600, 500}, {2100, 2100}},
        {limitPng, {66, 66}, {2048, 2048}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path.toStdString() << " for " << c.tile.width() << "x" << c.tile.height());
        QImage picture;
        QString why;
        const bool read = Picture_ReadTile(c.path, c.tile, picture, &why);
        ASSERT_EQ(read, c.size.isValid()) << why.toStdString();
        if (read) {
            EXPECT_EQ(picture.size(), c.size);
        } else {
            EXPECT_TRUE(why.contains(QStringLiteral("2100 x 2100"))) << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral("66 x 66"))) << why.toStdString();
        }
    }
}

// Pictures whose headers understate what their decoders take: a progressive
// JPEG of 521 bytes whose decoder holds the coefficients of 20000 x 20000
// pixels (1.2 GB), a GIF of 29 bytes whose logical screen of 16000 x 16000
// pixels its size report leaves out (1 GB), the same bytes without the GIF
// signature under a GIF name (decoded by the GIF decoder while it is asked
// whether it can read them), and an icon whose directory says 16 x 16 while
// it holds a PNG of 11000 x 11000 pixels at 16 bits a channel (1 GB). Every
// reader refuses them, naming their real size, before their memory is taken.
// An Apple icon holding that PNG states no size at all: it is refused while
// it is decoded, as it asks for more than a decode may take.
TEST(PictureFiles, PicturesWhoseHeadersUnderstateTheirMemoryAreRefusedBeforeTheyAreDecoded)
{
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("progressive.jpg"));
    ASSERT_TRUE(WriteJpegClaiming(jpeg, QSize(20000, 20000), true));
    const QString gif = dir.filePath(QStringLiteral("screen.gif"));
    ASSERT_TRUE(WriteFileBytes(gif, GifWithScreen(QSize(16000, 16000))));
    const QString unsigned_ = dir.filePath(QStringLiteral("unsigned.gif"));
    ASSERT_TRUE(WriteFileBytes(unsigned_, GifWithScreen(QSize(16000, 16000), false)));
    const QString png = dir.filePath(QStringLiteral("deep.png"));
    ASSERT_TRUE(WriteFlatPng16(png, 11000, 11000));
    const QString icon = dir.filePath(QStringLiteral("icon.ico"));
    ASSERT_TRUE(WriteIconHoldingPng(icon, png));
    const QString apple = dir.filePath(QStringLiteral("icon.icns"));
    ASSERT_TRUE(WriteAppleIconHoldingPng(apple, png));

    using Reader = std::function<bool(const QString&, QImage&, QString*)>;
    const std::pair<const char*, Reader> readers[] = {
        {"photo for a tile",
         [](const QString& p, QImage& i, QString* w) { return Picture_ReadPhoto(p, i, w, {66, 66}); }},
        {"photo", [](const QString& p, QImage& i, QString* w) { return Picture_ReadPhoto(p, i, w); }},
        {"tile picture", [](const QString& p, QImage& i, QString* w) { return Picture_ReadTile(p, {66, 66}, i, w); }},
        {"thumbnail", [](const QString& p, QImage& i, QString* w) { return Picture_ReadFitted(p, {128, 128}, i, w); }},
        {"main picture", [](const QString& p, QImage& i, QString* w) { return Picture_ReadMain(p, i, w); }},
    };
    struct Case {
        QString path;
        const char* says;
        bool asMain; // refused as a main picture too (an icon of 11000 x 11000 is a main picture within its limits)
    } cases[] = {
        {jpeg, "20000 x 20000", true},
        {gif, "16000 x 16000", true},
        {unsigned_, "Cannot read the picture", true},
        {icon, "11000 x 11000", false},
        // No size before decoding: the decoders' allocation limit refuses it.
        {apple, "Cannot read the picture", true},
    };
    const qint64 before = PeakResidentBytes();
    for (const Case& c : cases) {
        for (const auto& [what, read] : readers) {
            if (!c.asMain && QLatin1String(what) == QLatin1String("main picture"))
                continue;
            SCOPED_TRACE(testing::Message() << QFileInfo(c.path).fileName().toStdString() << " as " << what);
            QImage picture;
            QString why;
            EXPECT_FALSE(read(c.path, picture, &why)) << picture.width() << " x " << picture.height();
            EXPECT_TRUE(why.contains(QLatin1String(c.says))) << why.toStdString();
        }
    }
    const qint64 growth = PeakResidentBytes() - before;
    EXPECT_LT(growth, qint64(64) * 1024 * 1024) << growth / (1024 * 1024) << " MB";
    EXPECT_EQ(PictureMemory_Shared().InUse(), 0);
}

// Shares of a budget: together never more than the budget, handed out in
// the order asked, one larger than the budget alone.
TEST(PictureMemory, SharesNeverExceedTheBudgetTogether)
{
    TPictureBudget budget(1000);
    std::atomic<qint64> held{0};
    std::atomic<qint64> most{0};
    std::atomic<int> alone{0};
    const qint64 sizes[] = {300, 700, 200, 1500, 999, 1, 500, 400, 1000, 250};
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    for (int round = 0; round < 20; ++round)
        for (const qint64 size : sizes)
            pool.start([&, size] {
                const TPictureMemory share = budget.Take(size);
                const qint64 now = held += size;
                qint64 seen = most;
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                if (size > 1000 && now == size)
                    ++alone;
                for (int i = 0; i < 20; ++i)
                    std::this_thread::yield();
                held -= size;
            });
    pool.waitForDone();
    EXPECT_EQ(budget.InUse(), 0);
    EXPECT_EQ(alone.load(), 20);
    // The one larger than the budget held alone; all others fit within it.
    EXPECT_EQ(budget.Peak(), 1500);
    EXPECT_LE(most.load(), 1500);
}

// Threads of Qt's global pool that wait for the budget lend their places:
// a holder that hands work to the pool (as Qt's own conversions do) is not
// stuck behind them.
TEST(PictureMemory, WaitersLendTheirPlaceInThePool)
{
    TPictureBudget budget(100);
    QThreadPool* pool = QThreadPool::globalInstance();
    TPictureMemory mine = budget.Take(100);
    QSemaphore waitersDone;
    const int waiters = pool->maxThreadCount();
    for (int i = 0; i < waiters; ++i)
        pool->start([&] {
            budget.Take(50);
            waitersDone.release();
        });
    // Every thread of the pool now waits for the budget; this work still
    // finds a thread.
    QSemaphore helped;
    pool->start([&] { helped.release(); });
    helped.acquire();
    mine.Release();
    waitersDone.acquire(waiters);
    EXPECT_EQ(budget.InUse(), 0);
}

} // namespace
