// Outside files as they come: files that are no regular files (a FIFO)
// under the names every reader opens, refused at once and named instead of
// waited on for ever; main pictures of real size (a 48-million-pixel photo),
// read; and pictures too large to draw, refused with their size.
#include "AppUnderTest.h"
#include "EngineState.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "NewProjectWizard.h"
#include "Patterns.h"
#include "SpecialFiles.h"
#include "TestSupport.h"
#include "TileLibrary.h"
#include "TilePhotos.h"
#include "ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ReaderCase {
    const char* what;
    const char* fifo; // path of the FIFO inside the folder
    // Runs the reader on the folder; false when it refused, with the reason.
    std::function<bool(const QString& folder, QString* why)> read;
    bool names = true; // the reason names the file
};

TEST(SpecialFiles, EveryReaderRefusesAFifoAtOnce)
{
    NewAppWindows();
    QStringList messages;
    SetMessageDlgHandler([&messages](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
        messages << text;
        return QMessageBox::Ok;
    });
    const TprojectCFG savedCfg = mproject->cfg;
    const TtileLibCfg savedLibCfg = MainTilelib->cfg;
    const int32_t savedCount = MainTilelib->Count;
    const TTile savedTile = MainTilelib->items[0];

    const std::vector<ReaderCase> cases = {
        {"project file", "Mosaic.Prj",
         [](const QString& f, QString* why) {
             return mproject->LoadProject(PathCombine(f, QStringLiteral("Mosaic.Prj")), why);
         }},
        {"quick save", "TempMosaic.Prj",
         [](const QString& f, QString* why) {
             return mproject->LoadProjectFile(PathCombine(f, QStringLiteral("TempMosaic.Prj")), why);
         }},
        {"library file", "imagelib.dat",
         [](const QString& f, QString* why) {
             auto lib = std::make_unique<TTilelib>();
             return lib->LoadTilelib(Tilelib_DatFile(f), why);
         }},
        {"library header of the list", "imagelib.dat",
         [](const QString& f, QString*) {
             Tilelib_ReadCfg(Tilelib_DatFile(f));
             Tilelib_ReadCount(Tilelib_DatFile(f));
             return Tilelib_FolderIsLib(f);
         },
         false},
        {"pattern file", "a.pat",
         [](const QString& f, QString* why) {
             TpatternCfg p = Pattern_Default();
             return Pattern_LoadFile(p, PathCombine(f, QStringLiteral("a.pat")), why);
         }},
        {"tile photo", "photos/photo.jpg",
         [](const QString& f, QString* why) {
             return EmptyLibraryIn(PathCombine(f, QStringLiteral("lib")))
                 ->AddImgFile2(PathCombine(f, QStringLiteral("photos/photo.jpg")), why);
         }},
        {"tile photos imported together", "photos/photo.jpg",
         [](const QString& f, QString* why) {
             QStringList errors;
             const int added = EmptyLibraryIn(PathCombine(f, QStringLiteral("lib")))
                                   ->AddImgFiles({PathCombine(f, QStringLiteral("photos/photo.jpg"))}, nullptr,
                                                 &errors);
             *why = errors.join(u'\n');
             return added > 0;
         }},
        {"older import of marked tiles", "lib/source/photo.jpg",
         [](const QString& f, QString* why) {
             auto lib = EmptyLibraryIn(PathCombine(f, QStringLiteral("lib")));
             lib->addImageFile(QStringLiteral("photo.jpg"));
             return lib->ExecuteNew(why);
         }},
        {"prepared tile picture of the drawing", "lib/ready/photo.jpg",
         [](const QString& f, QString* why) {
             MainTilelib->cfg.Rootpath.assign(PathCombine(f, QStringLiteral("lib/")));
             MainTilelib->Count = 1;
             MainTilelib->items[0].filename.assign(QStringLiteral("photo.jpg"));
             QImage photo;
             return Tile_LoadPhoto(0, photo, why);
         }},
        {"archive", "a.zip",
         [](const QString& f, QString* why) {
             return Zip_EntryCount(PathCombine(f, QStringLiteral("a.zip")), why) >= 0 ||
                 Zip_ExtractAll(PathCombine(f, QStringLiteral("a.zip")), PathCombine(f, QStringLiteral("out")), nullptr,
                                why);
         }},
        {"main picture of the wizard", "mainimage.jpg",
         [&messages](const QString& f, QString* why) {
             messages.clear();
             const bool ok = App().wizard->LoadMainImageFile(PathCombine(f, QStringLiteral("mainimage.jpg")));
             *why = messages.join(u'\n');
             return ok;
         }},
    };

    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString fifo = PathCombine(dir.path(), QString::fromLatin1(c.fifo));
        QDir().mkpath(QFileInfo(fifo).path());
        MakeFifo(fifo);
        QString why;
        TFifoGuard guard(fifo);
        const bool read = c.read(dir.path(), &why);
        EXPECT_FALSE(guard.Finish()) << "the reader waited on the FIFO";
        EXPECT_FALSE(read);
        if (c.names) {
            EXPECT_TRUE(why.contains(QFileInfo(fifo).fileName())) << why.toStdString();
        }
    }

    mproject->cfg = savedCfg;
    MainTilelib->cfg = savedLibCfg;
    MainTilelib->Count = savedCount;
    MainTilelib->items[0] = savedTile;
    SetMessageDlgHandler({});
}

// The first bytes of a JPEG file that claims to be w x h pixels: a small
// real picture whose frame header is changed.
QByteArray JpegClaiming(int w, int h)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.jpg"));
    EXPECT_TRUE(WriteGradientPicture(path, 16, 16));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    EXPECT_GT(frame, 0);
    if (frame > 0) {
        qToBigEndian<quint16>(quint16(h), bytes.data() + frame + 5);
        qToBigEndian<quint16>(quint16(w), bytes.data() + frame + 7);
    }
    return bytes;
}

class MainPictures : public testing::Test {
protected:
    void SetUp() override
    {
        NewAppWindows();
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages_ << text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageDlgHandler({}); }

    QTemporaryDir dir_;
    QStringList messages_;
};

// Qt's default limit (128 MB of pixels) refuses every picture above some
// 33 million pixels.
TEST_F(MainPictures, RealSizePhotosAreRead)
{
    const QString photo = dir_.filePath(QStringLiteral("phone.jpg"));
    ASSERT_TRUE(WriteGradientPicture(photo, 8000, 6000, 40));
    EXPECT_TRUE(App().wizard->LoadMainImageFile(photo)) << messages_.join(u'\n').toStdString();
    EXPECT_EQ(MainImageOrgBmp.size(), QSize(8000, 6000));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(MainPictures, PicturesTooLargeAreRefusedWithTheirSize)
{
    struct Case {
        int w, h;
    } cases[] = {{40000, 30000}, {20000, 20000}, {65000, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const QString path = dir_.filePath(QStringLiteral("huge.jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(JpegClaiming(c.w, c.h));
        file.close();
        const QImage before = MainImageOrgBmp;
        messages_.clear();
        EXPECT_FALSE(App().wizard->LoadMainImageFile(path));
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].contains(QStringLiteral("%1 x %2").arg(c.w).arg(c.h))) << messages_[0].toStdString();
        EXPECT_TRUE(messages_[0].contains(QStringLiteral("too large"))) << messages_[0].toStdString();
        EXPECT_EQ(MainImageOrgBmp.cacheKey(), before.cacheKey());
    }
}

} // namespace
