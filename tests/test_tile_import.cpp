// Importing photos into a tile library, the turned statistics, removing
// tiles, and the contact sheet and thumbnail pages.
#include "TileLibrary.h"

#include "BitmapRoutines.h"
#include "ColorStats.h"
#include "EngineState.h"
#include "ParallelFor.h"
#include "PictureFiles.h"
#include "PictureMemory.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

const char* const SmallPhotos[] = {
    "photos/gc-categorization-tools-hammer8.jpg",
    "photos/gc-categorization-others-buffetset.jpg",
    "photos/gc-categorization-tools-tweezer1.png",
};

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QImage LoadAsStored(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// The statistics an import must give: the photo cut and scaled to the tile
// size, measured unturned and turned by k x 30 degrees.
TimgColorInfo Expected(const QImage& tile, int k)
{
    QImage turned = tile;
    if (k > 0)
        Bmp_RotateInPlace(turned, float(k * 30));
    TimgColorInfo info;
    Bmp_ColorInfo8x8(turned, {0, 0, float(tile.width()), float(tile.height())}, info);
    return info;
}

bool Near(TAlphaColor a, TAlphaColor b, int tolerance)
{
    const Rgb x = ChannelsOf(a), y = ChannelsOf(b);
    return std::abs(x.r - y.r) <= tolerance && std::abs(x.g - y.g) <= tolerance && std::abs(x.b - y.b) <= tolerance;
}

// A GIF of the four quadrant colours (QuadrantImage): a colour table of
// four and every pixel coded right after a clear code, so that the code size
// stays at three bits.
QByteArray QuadrantGif(int w, int h)
{
    const QImage picture = QuadrantImage(w, h);
    const QRgb table[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    QByteArray gif("GIF89a");
    auto little16 = [&gif](int v) { gif.append(char(v & 0xFF)).append(char(v >> 8)); };
    little16(w);
    little16(h);
    gif.append(char(0x81)).append('\0').append('\0'); // a table of four colours
    for (const QRgb c : table)
        gif.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    gif.append(',');
    little16(0);
    little16(0);
    little16(w);
    little16(h);
    gif.append('\0').append('\x02');
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    auto code = [&](int c) {
        bits |= quint32(c) << count;
        for (count += 3; count >= 8; count -= 8, bits >>= 8)
            data.append(char(bits & 0xFF));
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            code(4); // clear
            code(int(std::find(std::begin(table), std::end(table), picture.pixel(x, y)) - std::begin(table)));
        }
    code(5); // end
    if (count > 0)
        data.append(char(bits & 0xFF));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size())).append(block);
    }
    return gif.append('\0').append(';');
}

class CountingProgress : public TProgressBar {
public:
    void SetValue(double v) override { value = v; }
    void ProcessEvents() override { ++events; }
    double value = 0;
    int events = 0;
};

// A new library of 66 x 66 tiles in a temporary folder with "source" and
// "ready", like the new-library window makes it.
class TileImport : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        lib_ = NewLib(dir_.filePath(QStringLiteral("lib")));
        ASSERT_TRUE(photos_.isValid());
    }

    static std::unique_ptr<TTilelib> NewLib(const QString& folder) { return EmptyLibraryIn(folder); }

    // A photo written for the test into a folder of its own.
    QString MakePhoto(const QString& name, const QImage& img)
    {
        const QString path = photos_.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    // A tile record with its prepared picture, without going through an import.
    void AddTileWithPicture(const QString& name, TAlphaColor color)
    {
        ASSERT_TRUE(lib_->addImageFile(name));
        const int i = lib_->Count - 1;
        lib_->items[i].MarkNew = false;
        lib_->items[i].usecount = 100 + i;
        ASSERT_TRUE(SolidImage(66, 66, color).save(lib_->GetFullName(i)));
        ASSERT_TRUE(SolidImage(80, 60, color).save(lib_->GetsourceName(i)));
    }

    QString Root() const { return lib_->cfg.Rootpath.str(); }

    QTemporaryDir dir_;
    QTemporaryDir photos_;
    std::unique_ptr<TTilelib> lib_;
};

TEST_F(TileImport, RealPhotosAreCopiedPreparedAndMeasured)
{
    int n = 0;
    for (const char* rel : SmallPhotos) {
        SCOPED_TRACE(rel);
        const QString photo = TestDataPath(QString::fromLatin1(rel));
        ASSERT_TRUE(QFile::exists(photo));
        QString error;
        ASSERT_TRUE(lib_->AddImgFile2(photo, &error)) << error.toStdString();
        ASSERT_EQ(lib_->Count, ++n);
        const TTile& tile = lib_->items[n - 1];

        // The photo under its bare name, unchanged, and a tile-sized picture.
        EXPECT_EQ(tile.filename.str(), QFileInfo(photo).fileName());
        EXPECT_EQ(ReadAll(lib_->GetsourceName(n - 1)), ReadAll(photo));
        const QImage ready = LoadAsStored(lib_->GetFullName(n - 1));
        EXPECT_EQ(ready.size(), QSize(66, 66));

        QImage expectedTile;
        Bmp_Resize(LoadAsStored(photo), expectedTile, 66, 66);
        EXPECT_EQ(tile.ICinfo, Expected(expectedTile, 0));
        EXPECT_EQ(tile.ICinfoS[0], tile.ICinfo);
        for (int k : {1, 4, 6, 11})
            EXPECT_EQ(tile.ICinfoS[k], Expected(expectedTile, k)) << k;
        EXPECT_NE(tile.ICinfoS[1], tile.ICinfo);
        // A lossless ready picture measures exactly as the tile was measured.
        if (QFileInfo(photo).suffix() == QLatin1String("png")) {
            EXPECT_EQ(Expected(ready, 0), tile.ICinfo);
        }
    }
    // Nothing is saved to the library file by an import.
    EXPECT_FALSE(Tilelib_FolderIsLib(Root()));
}

TEST_F(TileImport, PhotoAlreadyInTheSourceFolderIsKept)
{
    // Replacing the copy in "source" must not destroy the photo being read.
    const QString photo = TestDataPath(QString::fromLatin1(SmallPhotos[1]));
    const QString inSource = PathCombine(Root(), QStringLiteral("source/") + QFileInfo(photo).fileName());
    ASSERT_TRUE(QFile::copy(photo, inSource));
    QString error;
    ASSERT_TRUE(lib_->AddImgFile2(inSource, &error)) << error.toStdString();
    EXPECT_EQ(ReadAll(inSource), ReadAll(photo));
    EXPECT_EQ(lib_->Count, 1);
}

TEST_F(TileImport, TurnedStatisticsOfAHalfRedHalfBlueTile)
{
    QImage photo = SolidImage(200, 150, 0xFFFF0000);
    for (int y = 0; y < 150; ++y)
        for (int x = 100; x < 200; ++x)
            photo.setPixel(x, y, 0xFF0000FF);
    ASSERT_TRUE(lib_->AddImgFile2(MakePhoto(QStringLiteral("halves.png"), photo)));
    const TTile& t = lib_->items[0];

    enum { TL, TR, BL, BR };
    const TAlphaColor red = 0xFFFF0000, blue = 0xFF0000FF;
    EXPECT_TRUE(Near(t.ICinfoS[0].ci4[TL].rgb, red, 2));
    EXPECT_TRUE(Near(t.ICinfoS[0].ci4[TR].rgb, blue, 2));
    // Half a turn exchanges left and right.
    EXPECT_TRUE(Near(t.ICinfoS[6].ci4[TL].rgb, t.ICinfoS[0].ci4[TR].rgb, 2));
    EXPECT_TRUE(Near(t.ICinfoS[6].ci4[TR].rgb, t.ICinfoS[0].ci4[TL].rgb, 2));
    EXPECT_TRUE(Near(t.ICinfoS[6].ci4[BL].rgb, t.ICinfoS[0].ci4[BR].rgb, 2));
    // A quarter turn clockwise brings the red left half to the top.
    EXPECT_TRUE(Near(t.ICinfoS[3].ci4[TL].rgb, red, 2));
    EXPECT_TRUE(Near(t.ICinfoS[3].ci4[TR].rgb, red, 2));
    EXPECT_TRUE(Near(t.ICinfoS[3].ci4[BL].rgb, blue, 2));
    EXPECT_NE(t.ICinfoS[3], t.ICinfoS[6]);
}

// Imports that cannot succeed say why and do not count a tile.
TEST_F(TileImport, FailedImportsChangeNoCount)
{
    const QString real = TestDataPath(QString::fromLatin1(SmallPhotos[0]));
    const QString notAPicture = photos_.filePath(QStringLiteral("notes.jpg"));
    {
        QFile f(notAPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("just text");
    }

    struct Case {
        const char* what;
        QString photo;
        std::function<void(TTilelib&)> setUp;
    } cases[] = {
        {"missing photo", photos_.filePath(QStringLiteral("absent.jpg")), [](TTilelib&) {}},
        {"not a picture", notAPicture, [](TTilelib&) {}},
        {"no ready folder", real,
         [](TTilelib& lib) { QDir(PathCombine(lib.cfg.Rootpath.str(), QStringLiteral("ready"))).removeRecursively(); }},
        {"a folder, not a photo", photos_.path() + QLatin1Char('/'), [](TTilelib&) {}},
        {"no source folder", real,
         [](TTilelib& lib) { QDir(PathCombine(lib.cfg.Rootpath.str(), QStringLiteral("source"))).removeRecursively(); }},
        {"no tile size", real, [](TTilelib& lib) { lib.cfg.widthPx = 0; }},
        {"full library", real, [](TTilelib& lib) { lib.Count = TileCapacity; }},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        auto lib = NewLib(folder.path());
        c.setUp(*lib);
        const int count = lib->Count;
        const TTile last = lib->items[TileCapacity - 1];
        QString error;
        EXPECT_FALSE(lib->AddImgFile2(c.photo, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(lib->Count, count);
        EXPECT_EQ(lib->items[TileCapacity - 1], last);
        EXPECT_TRUE(QDir(PathCombine(folder.path(), QStringLiteral("ready"))).isEmpty());
    }
}

// Files are decoded from the file as they are read: a file that is no
// picture is refused after its first bytes, one beyond the size cap before
// anything is read, whatever their number, so memory stays as it was.
TEST_F(TileImport, LargeFilesAreNeverReadWhole)
{
    struct Case {
        const char* name;
        qint64 size;
        const char* says;
    } cases[] = {
        {"notes.jpg", 200'000'000, "notes.jpg"},
        {"big.jpg", 300'000'000, "256 MB"},
        {"more notes.jpg", 200'000'000, "more notes.jpg"},
    };
    QStringList files;
    for (const Case& c : cases) {
        files << photos_.filePath(QString::fromLatin1(c.name));
        // Sparse: the files take no room on the disk.
        QFile file(files.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(c.size));
    }
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QStringList errors;
    EXPECT_EQ(lib_->AddImgFiles(files, nullptr, &errors), 0);
    QString error;
    EXPECT_FALSE(lib_->AddImgFile2(files[1], &error));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);

    ASSERT_EQ(errors.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(errors[i].contains(QString::fromLatin1(cases[i].says))) << errors[i].toStdString();
    }
    EXPECT_TRUE(error.contains(QStringLiteral("256 MB"))) << error.toStdString();
    EXPECT_EQ(lib_->Count, 0);
    // The peak resident size (in KB) grew by less than one of the files.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100'000);
}

// A photo much larger than its tile is decoded at a reduced size (JPEG
// reduces while decoding), which gives the tile almost the same colours as
// the photo decoded whole. A format that cannot reduce is decoded whole and
// gives exactly the same tile.
TEST_F(TileImport, LargePhotosAreDecodedAtTheSizeTheTileNeeds)
{
    struct Case {
        const char* name;
        QSize size;
        bool reduced;
    } cases[] = {
        {"large.jpg", {2400, 1600}, true},
        {"portrait.jpg", {900, 1500}, true},
        {"large.png", {1200, 800}, false},
        {"small.jpg", {240, 160}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString photo = photos_.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteGradientPicture(photo, c.size.width(), c.size.height(), 90));
        QImage decoded;
        QString error;
        ASSERT_TRUE(Picture_ReadPhoto(photo, decoded, &error, QSize(66, 66))) << error.toStdString();
        EXPECT_EQ(decoded.size(), c.reduced ? Picture_ReducedSize(c.size, QSize(66, 66)) : c.size);
        EXPECT_EQ(decoded.format(), QImage::Format_ARGB32);

        ASSERT_TRUE(lib_->AddImgFile2(photo, &error)) << error.toStdString();
        const TTile& tile = lib_->items[n++];
        QImage whole;
        Bmp_Resize(LoadAsStored(photo), whole, 66, 66);
        const TimgColorInfo expected = Expected(whole, 0);
        if (!c.reduced) {
            EXPECT_EQ(tile.ICinfo, expected);
            continue;
        }
        EXPECT_TRUE(Near(tile.ICinfo.ci1.rgb, expected.ci1.rgb, 2));
        for (int k = 0; k < 64; ++k)
            EXPECT_TRUE(Near(tile.ICinfo.ci64[k].rgb, expected.ci64[k].rgb, 12)) << k;
    }
}

// A 48-million-pixel phone photo exceeds Qt's default decoding limit when
// decoded whole.
// A photo cut short or damaged in the middle is not made into a mostly grey
// tile: it is refused and named, like a file that is no picture.
TEST_F(TileImport, DamagedPhotosAreNamedAndNotAdded)
{
    const QString photo = TestDataPath(QStringLiteral("photos/gc-categorization-alphabets-alphabets.jpg"));
    const QString cut = photos_.filePath(QStringLiteral("cut.jpg"));
    ASSERT_TRUE(CopyCut(photo, cut, 5000));
    const QString zeroed = photos_.filePath(QStringLiteral("zeroed.jpg"));
    ASSERT_TRUE(CopyZeroingMiddle(photo, zeroed, 2000));
    const QString png = MakePhoto(QStringLiteral("whole.png"), QImage(photo));
    const QString cutPng = photos_.filePath(QStringLiteral("cut.png"));
    ASSERT_TRUE(CopyCut(png, cutPng, -20));

    const QStringList chosen{photo, cut, zeroed, cutPng, png};
    QStringList errors;
    EXPECT_EQ(lib_->AddImgFiles(chosen, nullptr, &errors), 2);
    ASSERT_EQ(errors.size(), 3) << errors.join(u'\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(errors[i].toStdString());
        EXPECT_TRUE(errors[i].startsWith(chosen[i + 1] + QStringLiteral(": ")));
    }
    EXPECT_TRUE(errors[0].contains(QStringLiteral("damaged or incomplete")));
    EXPECT_TRUE(errors[1].contains(QStringLiteral("damaged or incomplete")));
    EXPECT_EQ(lib_->Count, 2);
    EXPECT_FALSE(QFile::exists(Tilelib_TileFile(Root(), QStringLiteral("ready"), QStringLiteral("cut.jpg"))));
}

// Phone photos are stored sideways with an EXIF orientation; every one of
// the eight becomes an upright tile of a wide library.
TEST_F(TileImport, TaggedPhotosBecomeUprightTiles)
{
    lib_->cfg.widthPx = 40;
    lib_->cfg.heightPx = 20;
    QStringList photos;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        photos << photos_.filePath(QStringLiteral("o%1.jpg").arg(orientation));
        ASSERT_TRUE(WriteOrientedJpeg(photos.back(), QuadrantImage(240, 120), orientation));
    }
    QStringList errors;
    ASSERT_EQ(lib_->AddImgFiles(photos, nullptr, &errors), 8) << errors.join(u'\n').toStdString();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(testing::Message() << "orientation " << i + 1);
        const QImage tile = LoadAsStored(lib_->GetFullName(i));
        EXPECT_EQ(tile.size(), QSize(40, 20));
        EXPECT_TRUE(ShowsQuadrants(tile));
        // The statistics are the upright tile's: red at the top left.
        EXPECT_TRUE(Near(lib_->items[i].ICinfo.ci4[0].rgb, 0xFFFF0000, 40));
    }
}

// Photos of 62 million pixels at 16 bits a channel (a file of some hundred
// KB each) imported side by side on many threads: each decoded whole needs
// some 750 MB, and the threads together stay within the decoding budget.
TEST_F(TileImport, HugePhotosImportedSideBySideStayWithinTheDecodingBudget)
{
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(threads, 8));
    QStringList photos{photos_.filePath(QStringLiteral("huge0.png"))};
    ASSERT_TRUE(WriteFlatPng16(photos[0], 7900, 7900));
    EXPECT_LT(QFileInfo(photos[0]).size(), 1'000'000);
    for (int i = 1; i < 4; ++i) {
        photos << photos_.filePath(QStringLiteral("huge%1.png").arg(i));
        ASSERT_TRUE(QFile::copy(photos[0], photos.back()));
    }
    const qint64 before = PeakResidentBytes();
    QStringList errors;
    const int added = lib_->AddImgFiles(photos, nullptr, &errors);
    const qint64 growth = PeakResidentBytes() - before;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    EXPECT_EQ(added, 4) << errors.join(u'\n').toStdString();
    // Two at a time fill the budget; four at once would need twice that.
    EXPECT_LT(growth, DecodingBudgetGrowthBound()) << growth / (1024 * 1024) << " MB";
    const QImage tile = LoadAsStored(lib_->GetFullName(3));
    ASSERT_EQ(tile.size(), QSize(66, 66));
    EXPECT_TRUE(Near(tile.pixel(33, 33), 0xFF808080, 2));
}

// Eight photos chosen at once are decoded side by side, each within its
// share of the decoding budget. The shares must hold what the decoders
// really take, which the photos' headers understate:
// - a progressive JPEG of 521 bytes claiming 12000 x 12000 pixels, whose
//   decoder holds the coefficients of the whole picture (432 MB) while it
//   decodes it reduced (its data ends early, so it is refused as damaged);
// - a JPEG of one scan claiming 65500 x 65500 pixels, which passes through
//   an eighth of its sides (268 MB) on its way to the tile's size;
// - an icon whose directory says 16 x 16 holding a PNG of 7900 x 7900 pixels
//   at 16 bits a channel (500 MB), made into a tile;
// - a GIF whose logical screen is 7900 x 7900 pixels (250 MB) around a
//   frame of one pixel, which its decoder's size report leaves out;
// - the same GIF bytes without the signature, which the GIF decoder, chosen
//   by the name, decoded while it was asked whether it can read them.
struct UnderstatedPhoto {
    const char* name;
    int added;        // of the eight
    const char* says; // in every refusal
};

void PrintTo(const UnderstatedPhoto& c, std::ostream* os)
{
    *os << c.name;
}

bool WriteUnderstatedPhoto(const QString& kind, const QString& path, const QString& png)
{
    if (kind == QLatin1String("progressive.jpg"))
        return WriteJpegClaiming(path, {12000, 12000}, true);
    if (kind == QLatin1String("scan.jpg"))
        return WriteJpegClaiming(path, {65500, 65500}, false);
    if (kind == QLatin1String("icon.ico"))
        return WriteIconHoldingPng(path, png);
    return WriteFileBytes(path, GifWithScreen({7900, 7900}, kind == QLatin1String("screen.gif")));
}

class UnderstatedPhotos : public TileImport, public testing::WithParamInterface<UnderstatedPhoto> {
};

TEST_P(UnderstatedPhotos, ImportedSideBySideStayWithinTheDecodingBudget)
{
    const UnderstatedPhoto& c = GetParam();
    const QString kind = QLatin1String(c.name);
    const QString png = photos_.filePath(QStringLiteral("deep.png"));
    if (kind == QLatin1String("icon.ico"))
        ASSERT_TRUE(WriteFlatPng16(png, 7900, 7900));
    QStringList photos;
    for (int i = 0; i < 8; ++i) {
        photos << photos_.filePath(QStringLiteral("%1-%2").arg(i).arg(kind));
        ASSERT_TRUE(WriteUnderstatedPhoto(kind, photos.back(), png));
    }
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(threads, 8));
    const qint64 before = PeakResidentBytes();
    QStringList errors;
    const int added = lib_->AddImgFiles(photos, nullptr, &errors);
    const qint64 growth = PeakResidentBytes() - before;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    EXPECT_LT(growth, DecodingBudgetGrowthBound()) << growth / (1024 * 1024) << " MB";
    EXPECT_EQ(added, c.added) << errors.join(u'\n').toStdString();
    for (const QString& e : errors)
        EXPECT_TRUE(e.contains(QLatin1String(c.says))) << e.toStdString();
    for (int i = 0; i < lib_->Count; ++i)
        EXPECT_EQ(LoadAsStored(lib_->GetFullName(i)).size(), QSize(66, 66));
    EXPECT_EQ(PictureMemory_Shared().InUse(), 0);
}

INSTANTIATE_TEST_SUITE_P(TileImport, UnderstatedPhotos,
                         testing::Values(UnderstatedPhoto{"progressive.jpg", 0, "damaged or incomplete"},
                                         UnderstatedPhoto{"scan.jpg", 0, "damaged or incomplete"},
                                         UnderstatedPhoto{"icon.ico", 8, ""}, UnderstatedPhoto{"screen.gif", 8, ""},
                                         UnderstatedPhoto{"unsigned.gif", 0, "Cannot read the picture"}),
                         [](const testing::TestParamInfo<UnderstatedPhoto>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// A photo of every format the platform reads becomes a tile: its picture in
// "ready" keeps the photo's name and is stored in a format that keeps what was
// measured (a GIF cannot be written, icons are shrunk, XBM, PBM and WBMP keep
// one bit a pixel: those tiles are stored as PNG). The library opens again
// with every tile's picture, and a tile's picture can be replaced. MNG
// animations are refused and say why.
TEST_F(TileImport, PhotosOfEveryFormatThePlatformReadsBecomeTilesThatOpenAgain)
{
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const char* wanted : {"gif", "tiff", "webp", "jpeg", "png", "bmp"})
        EXPECT_TRUE(formats.contains(wanted)) << wanted;
    const QImage quadrants = QuadrantImage(120, 90);
    QStringList photos;
    QString mng;
    for (const QByteArray& format : formats) {
        // One photo a format: jpg and tif are jpeg and tiff again.
        if (format == "jpg" || format == "tif")
            continue;
        const QString path = photos_.filePath(QStringLiteral("photo.") + QString::fromLatin1(format));
        if (format == "gif") {
            ASSERT_TRUE(WriteFileBytes(path, QuadrantGif(120, 90)));
        } else if (format == "tga") {
            ASSERT_TRUE(WriteFileBytes(path, TgaOf(quadrants)));
        } else if (format == "mng") {
            ASSERT_TRUE(WriteFileBytes(path, QByteArray("\x8AMNG\r\n\x1A\n", 8) + QByteArray(64, '\0')));
            mng = path;
            continue;
        } else {
            ASSERT_TRUE(QImageWriter::supportedImageFormats().contains(format)) << format.constData();
            QImageWriter writer(path, format);
            ASSERT_TRUE(writer.write(quadrants)) << format.constData() << ": " << writer.errorString().toStdString();
        }
        photos << path;
    }
    QStringList errors;
    ASSERT_EQ(lib_->AddImgFiles(photos, nullptr, &errors), photos.size()) << errors.join(u'\n').toStdString();
    ASSERT_TRUE(lib_->SaveTilelib());

    // The library as it opens again.
    const auto library = std::make_unique<TTilelib>();
    TTilelib& opened = *library;
    QString error;
    ASSERT_TRUE(opened.LoadTilelib(Tilelib_DatFile(Root()), &error)) << error.toStdString();
    ASSERT_EQ(opened.Count, photos.size());
    for (int i = 0; i < opened.Count; ++i) {
        SCOPED_TRACE(photos[i].toStdString());
        EXPECT_EQ(opened.items[i].filename.str(), QFileInfo(photos[i]).fileName());
        QImage tile;
        ASSERT_TRUE(Picture_ReadTile(opened.GetFullName(i), QSize(66, 66), tile, &error)) << error.toStdString();
        ASSERT_EQ(tile.size(), QSize(66, 66));
        tile = tile.convertToFormat(QImage::Format_ARGB32);
        // What is stored is what was measured; JPEG and WebP store it lossily.
        const QByteArray format = QImageReader::imageFormat(opened.GetFullName(i));
        const int tolerance = format == "jpeg" || format == "webp" ? 24 : 0;
        const TimgColorInfo stored = Expected(tile, 0);
        for (int k = 0; k < 64; ++k)
            EXPECT_TRUE(Near(stored.ci64[k].rgb, opened.items[i].ICinfo.ci64[k].rgb, tolerance))
                << format.constData() << " " << k;
        // A photo that shows the colours makes a tile that shows them.
        if (ShowsQuadrants(QImage(photos[i])))
            EXPECT_TRUE(ShowsQuadrants(tile));
    }

    // The tile picture of a GIF is replaced (as the crop editor does) in a
    // format that can be written.
    const int gif = int(photos.indexOf(photos_.filePath(QStringLiteral("photo.gif"))));
    ASSERT_GE(gif, 0);
    ASSERT_TRUE(lib_->SetTilePicture(gif, SolidImage(66, 66, 0xFF336699), &error)) << error.toStdString();
    QImage replaced;
    ASSERT_TRUE(Picture_ReadTile(lib_->GetFullName(gif), QSize(66, 66), replaced, &error)) << error.toStdString();
    EXPECT_EQ(replaced.pixel(33, 33), 0xFF336699);

    ASSERT_FALSE(mng.isEmpty());
    EXPECT_FALSE(lib_->AddImgFile2(mng, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("MNG"))) << error.toStdString();
}

TEST_F(TileImport, RealSizePhotosAreImported)
{
    const QString photo = photos_.filePath(QStringLiteral("phone.jpg"));
    ASSERT_TRUE(WriteGradientPicture(photo, 8000, 6000, 40));
    QString error;
    ASSERT_TRUE(lib_->AddImgFile2(photo, &error)) << error.toStdString();
    EXPECT_EQ(LoadAsStored(lib_->GetFullName(0)).size(), QSize(66, 66));
    EXPECT_EQ(ReadAll(lib_->GetsourceName(0)), ReadAll(photo));
}

TEST_F(TileImport, BatchImportEqualsOneAtATime)
{
    QStringList photos;
    const QStringList names = QDir(TestDataPath(QStringLiteral("photos")))
                                  .entryList(QStringList{QStringLiteral("gc-categorization-tools-*")}, QDir::Files,
                                             QDir::Name);
    for (const QString& name : names.mid(0, 14))
        photos.append(TestDataPath(QStringLiteral("photos/") + name));
    ASSERT_GE(photos.size(), 10);
    // A failure in the middle keeps the order of the others.
    photos.insert(5, photos_.filePath(QStringLiteral("absent.jpg")));
    // Another photo under a name already in the list: its files replace the
    // earlier photo's, as they do one photo at a time.
    const QString sameName = photos_.filePath(QFileInfo(photos[2]).fileName());
    ASSERT_TRUE(QFile::copy(photos[8], sameName));
    photos.insert(10, sameName);

    auto single = NewLib(dir_.filePath(QStringLiteral("single")));
    int addedSingle = 0;
    for (const QString& p : photos)
        addedSingle += single->AddImgFile2(p) ? 1 : 0;

    auto batch = NewLib(dir_.filePath(QStringLiteral("batch")));
    CountingProgress progress;
    QStringList errors;
    EXPECT_EQ(batch->AddImgFiles(photos, &progress, &errors), addedSingle);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(progress.value, 100.0);
    EXPECT_GE(progress.events, int(photos.size()));

    ASSERT_EQ(batch->Count, single->Count);
    EXPECT_EQ(batch->Count, photos.size() - 1);
    EXPECT_EQ(ReadAll(batch->GetsourceName(2)), ReadAll(sameName));
    for (int i = 0; i < single->Count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(batch->items[i], single->items[i]);
        EXPECT_EQ(ReadAll(batch->GetFullName(i)), ReadAll(single->GetFullName(i)));
        EXPECT_EQ(ReadAll(batch->GetsourceName(i)), ReadAll(single->GetsourceName(i)));
    }
    // The files are written by way of temporary files: none is left behind.
    QStringList tileNames;
    for (int i = 0; i < batch->Count; ++i)
        tileNames.append(batch->items[i].filename.str());
    tileNames.removeDuplicates();
    tileNames.sort();
    for (const char* folder : {"source", "ready"}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(QDir(PathCombine(batch->cfg.Rootpath.str(), QString::fromLatin1(folder)))
                      .entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  tileNames);
    }
}

// The window that imports lets events through while it waits, and what runs
// then may hand work to Qt's global pool and wait for it: the import's own
// work there must never hold every thread of the pool while it waits for the
// window.
TEST_F(TileImport, ThePoolServesOtherWorkWhileABatchImports)
{
    class PoolUsingProgress : public TProgressBar {
    public:
        void ProcessEvents() override
        {
            std::atomic<int> done{0};
            ParallelFor(4 * QThreadPool::globalInstance()->maxThreadCount(), [&](int) { ++done; });
            ran += done.load();
        }
        int ran = 0;
    };
    QStringList photos;
    for (int i = 0; i < 24; ++i)
        photos.append(
            MakePhoto(QStringLiteral("p%1.png").arg(i), SolidImage(120, 90, 0xFF000000u | uint32_t(i * 0x0A0B0C))));
    PoolUsingProgress progress;
    QStringList errors;
    EXPECT_EQ(lib_->AddImgFiles(photos, &progress, &errors), photos.size()) << errors.join(u'\n').toStdString();
    EXPECT_GE(progress.ran, int(photos.size()) * 4 * QThreadPool::globalInstance()->maxThreadCount());
}

TEST_F(TileImport, BatchImportStopsWhenTheLibraryIsFull)
{
    const QString red = MakePhoto(QStringLiteral("red.png"), SolidImage(40, 30, 0xFFFF0000));
    const QString blue = MakePhoto(QStringLiteral("blue.png"), SolidImage(40, 30, 0xFF0000FF));
    lib_->Count = TileCapacity - 1;
    QStringList errors;
    EXPECT_EQ(lib_->AddImgFiles({red, blue, red}, nullptr, &errors), 1);
    EXPECT_EQ(lib_->Count, TileCapacity);
    EXPECT_EQ(lib_->items[TileCapacity - 1].filename.str(), QStringLiteral("red.png"));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_FALSE(QFile::exists(PathCombine(Root(), QStringLiteral("ready/blue.png"))));
}

TEST_F(TileImport, FileNamesCompareExactly)
{
    ASSERT_TRUE(lib_->addImageFile(QStringLiteral("a.jpg")));
    ASSERT_TRUE(lib_->addImageFile(QStringLiteral("/some/folder/b.jpg")));
    lib_->items[2].filename.assign(QStringLiteral("beyond.jpg"));
    EXPECT_TRUE(lib_->ImgFileExists(QStringLiteral("a.jpg")));
    EXPECT_FALSE(lib_->ImgFileExists(QStringLiteral("A.jpg")));
    EXPECT_TRUE(lib_->ImgFileExists(QStringLiteral("b.jpg")));
    EXPECT_FALSE(lib_->ImgFileExists(QStringLiteral("beyond.jpg")));
    EXPECT_TRUE(lib_->items[0].MarkNew);
    EXPECT_FALSE(lib_->items[0].MarkDel);

    // Names that are no file names, and a full library, append nothing.
    for (const QString& bad : {QString(), QStringLiteral("folder/")})
        EXPECT_FALSE(lib_->addImageFile(bad));
    lib_->Count = TileCapacity;
    EXPECT_FALSE(lib_->addImageFile(QStringLiteral("c.jpg")));
    EXPECT_EQ(lib_->Count, TileCapacity);
}

TEST_F(TileImport, RemovingMarkedTilesKeepsTheOrder)
{
    const char* names[] = {"A.png", "B.png", "C.png", "D.png"};
    for (const char* n : names)
        AddTileWithPicture(QString::fromLatin1(n), 0xFF808080);
    lib_->items[1].MarkDel = true;
    lib_->items[2].MarkDel = true;
    const TTile a = lib_->items[0], d = lib_->items[3];

    lib_->ExecuteDEL();
    ASSERT_EQ(lib_->Count, 2);
    EXPECT_EQ(lib_->items[0], a);
    EXPECT_EQ(lib_->items[1], d);
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const bool removed = n[0] == 'B' || n[0] == 'C';
        EXPECT_EQ(QFile::exists(PathCombine(Root(), QStringLiteral("ready/") + QLatin1String(n))), !removed);
        // Source photos stay.
        EXPECT_TRUE(QFile::exists(PathCombine(Root(), QStringLiteral("source/") + QLatin1String(n))));
    }
}

TEST_F(TileImport, DeleteAllRemovesPicturesAndSaves)
{
    AddTileWithPicture(QStringLiteral("x.png"), 0xFF102030);
    AddTileWithPicture(QStringLiteral("y.png"), 0xFF102030);
    QString error;
    ASSERT_TRUE(lib_->DeleteAll(&error)) << error.toStdString();
    EXPECT_EQ(lib_->Count, 0);
    EXPECT_TRUE(lib_->items[1].filename.str().isEmpty());
    EXPECT_TRUE(QDir(PathCombine(Root(), QStringLiteral("ready"))).isEmpty());
    EXPECT_TRUE(QDir(PathCombine(Root(), QStringLiteral("source"))).isEmpty());
    EXPECT_EQ(Tilelib_ReadCount(Tilelib_DatFile(Root())), 0);
}

TEST_F(TileImport, OlderImportPreparesMarkedTiles)
{
    const QString photo = TestDataPath(QString::fromLatin1(SmallPhotos[2]));
    ASSERT_TRUE(QFile::copy(photo, PathCombine(Root(), QStringLiteral("source/tweezer.png"))));
    ASSERT_TRUE(lib_->addImageFile(QStringLiteral("tweezer.png")));
    lib_->items[0].ICinfo.ci64[5].rgb = 0x12345678; // the older measure leaves the grid alone

    QString error;
    ASSERT_TRUE(lib_->ExecuteNew(&error)) << error.toStdString();
    EXPECT_FALSE(lib_->items[0].MarkNew);
    const QImage ready = LoadAsStored(lib_->GetFullName(0));
    EXPECT_EQ(ready.size(), QSize(66, 66));
    TimgColorInfo expected = lib_->items[0].ICinfo;
    Bmp_ColorInfo16(ready, {0, 0, 66, 66}, expected);
    EXPECT_EQ(lib_->items[0].ICinfo, expected);
    EXPECT_EQ(lib_->items[0].ICinfo.ci64[5].rgb, 0x12345678u);

    // Measured again from the prepared picture, the record does not change.
    lib_->ReBuildColorinfoLib(0);
    EXPECT_EQ(lib_->items[0].ICinfo, expected);

    // A tile whose source photo is missing stays marked.
    ASSERT_TRUE(lib_->addImageFile(QStringLiteral("gone.png")));
    EXPECT_FALSE(lib_->ExecuteNew(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(lib_->items[1].MarkNew);
}

TEST_F(TileImport, ContactSheetOfThreeTiles)
{
    const TAlphaColor colors[] = {0xFFFF0000, 0xFF00C000, 0xFF0000FF};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(lib_->AddImgFile2(MakePhoto(QStringLiteral("c%1.png").arg(i), SolidImage(80, 60, colors[i]))));
    QString error;
    ASSERT_TRUE(lib_->BuildPreview(&error)) << error.toStdString();

    const QImage sheet = LoadAsStored(Tilelib_PreviewFile(Root()));
    ASSERT_EQ(sheet.size(), QSize(1000, 1000));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Near(sheet.pixel(100 * i + 50, 50), colors[i], 24));
        EXPECT_TRUE(Near(sheet.pixel(100 * i + 10, 10), colors[i], 24));
        EXPECT_TRUE(Near(sheet.pixel(100 * i + 2, 50), 0xFFFFFFFF, 24)); // the margin
    }
    for (QPoint p : {QPoint(350, 50), QPoint(50, 150), QPoint(550, 550), QPoint(950, 950), QPoint(999, 0)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_TRUE(Near(sheet.pixel(p), 0xFFFFFFFF, 8));
    }
}

TEST_F(TileImport, ContactSheetSkipsMissingPictures)
{
    AddTileWithPicture(QStringLiteral("p.png"), 0xFF0000FF);
    AddTileWithPicture(QStringLiteral("q.png"), 0xFF0000FF);
    QFile::remove(lib_->GetFullName(0));
    ASSERT_TRUE(lib_->BuildPreview());
    const QImage sheet = LoadAsStored(Tilelib_PreviewFile(Root()));
    EXPECT_TRUE(Near(sheet.pixel(50, 50), 0xFFFFFFFF, 8));
    EXPECT_TRUE(Near(sheet.pixel(150, 50), 0xFF0000FF, 24));
}

TEST_F(TileImport, ThumbnailPageStartsAtItsRow)
{
    for (int i = 0; i < 12; ++i)
        AddTileWithPicture(QStringLiteral("t%1.png").arg(i), i == 10 ? 0xFFFF0000 : i == 11 ? 0xFF0000FF : 0xFF00C000);
    const TAlphaColor grey = 0xFFF0F0F0;

    QImage page(640, 640, QImage::Format_ARGB32);
    lib_->DrawImgThumbview(page, 1);
    EXPECT_TRUE(Near(page.pixel(32, 32), 0xFFFF0000, 4));
    EXPECT_TRUE(Near(page.pixel(96, 32), 0xFF0000FF, 4));
    EXPECT_TRUE(Near(page.pixel(160, 32), grey, 1)); // tile 12 does not exist
    EXPECT_TRUE(Near(page.pixel(32, 96), grey, 1));

    // Rows before the first tile stay empty.
    lib_->DrawImgThumbview(page, -1);
    EXPECT_TRUE(Near(page.pixel(32, 32), grey, 1));
    EXPECT_TRUE(Near(page.pixel(32, 96), 0xFF00C000, 4));
    EXPECT_TRUE(Near(page.pixel(32, 160), 0xFFFF0000, 4));
}

} // namespace
