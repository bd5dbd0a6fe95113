// Every writer on a disk that fills up while it writes: the save says so,
// names the file and the system's reason, and the earlier file stays as it
// was, with no temporary file left beside it.
#include "Downloader.h"
#include "EngineState.h"
#include "LocalHttpServer.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "PageWriter.h"
#include "Patterns.h"
#include "RobotCode.h"
#include "SafeFiles.h"
#include "SpecialFiles.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// An unreadable or missing file comes back as an empty array, the same as an empty file. The
// loop's check that the earlier file is not empty therefore also catches an earlier step that
// wrote nothing.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    // Hidden and system entries are listed too, sorted by name, so any file a failed save leaves
    // beside the target changes the list, even a dot-named temporary one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

// A picture that compresses badly, so that its file has a known order of size.
QImage Noise(int w, int h, quint32 seed)
{
    // A fixed seed gives the same picture on every run, so each file's size, and whether it passes
    // a case's limit, is repeatable.
    QRandomGenerator random(seed);
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFFu));
    return img;
}

// A project of no cells: its file (3440 bytes) lies whole in the save
// file's buffer until the commit.
void SmallProject(const QString& folder, double cellWidth)
{
    // The whole configuration is reset before the two fields are set. The earlier step and the
    // save both come through here with widths 10 and 20, so their files differ, and an unchanged
    // file after the save shows the later bytes never landed.
    mproject->cfg = TprojectCFG {};
    mproject->cfg.RootPath.assign(folder);
    mproject->cfg.CellWdf = cellWidth;
    mproject->patterncfg = Pattern_Default();
}

// Each case runs its earlier step with no limit, then its save under the limit, and the loop
// checks the same four promises for every case.
struct WriterCase {
    const char* what;
    rlim_t limit; // bytes a file may grow to while the save runs
    // Writes the earlier file into the folder and returns its path.
    std::function<QString(const QString& folder)> earlier;
    // The save that meets the full disk.
    std::function<bool(const QString& folder, QString* error)> save;
};

TEST(FullDisk, EveryWriterReportsTheFileAndKeepsTheEarlierOne)
{
    // The project cases overwrite the shared project's configuration and pattern, so both are kept
    // here and put back once the loop is done.
    const TprojectCFG savedCfg = mproject->cfg;
    const TpatternCfg savedPattern = mproject->patterncfg;
    QTemporaryDir photoDir;
    const QString smallPhoto = photoDir.filePath(QStringLiteral("tile.png"));
    ASSERT_TRUE(Noise(4, 4, 1).save(smallPhoto)); // some 100 bytes; its tile picture some 10 KB
    const QString otherPhoto = photoDir.filePath(QStringLiteral("other/tile.png"));
    // Both photos are named tile.png in different folders. The earlier library's source copy comes
    // from this one, and the save's copy of the 4x4 photo must name that same file in its error.
    QDir().mkpath(QFileInfo(otherPhoto).path());
    ASSERT_TRUE(Noise(5, 5, 2).save(otherPhoto));
    TLocalHttpServer server;
    // The package body of 20000 bytes is twice the download case's 10000-byte limit, so the
    // download fails halfway through.
    server.Set(QStringLiteral("/package.zip"), QByteArray(20000, 'p'));
    TFdownloader downloader;

    const std::vector<WriterCase> cases = {
        {"project file", 1000,
         [](const QString& f) {
             SmallProject(f, 10);
             EXPECT_TRUE(mproject->SaveProject());
             return PathCombine(f, QStringLiteral("Mosaic.Prj"));
         },
         [](const QString& f, QString* e) {
             SmallProject(f, 20);
             return mproject->SaveProject(e);
         }},
        {"quick save", 1'000'000,
         [](const QString& f) {
             SmallProject(f, 10);
             const QString path = PathCombine(f, QStringLiteral("TempMosaic.Prj"));
             EXPECT_TRUE(mproject->SaveProjectFile(path));
             return path;
         },
         [](const QString& f, QString* e) {
             SmallProject(f, 20);
             return mproject->SaveProjectFile(PathCombine(f, QStringLiteral("TempMosaic.Prj")), e);
         }},
        {"pattern file", 1000,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("a.pat"));
             EXPECT_TRUE(Pattern_SaveFile(Pattern_Default(), path));
             return path;
         },
         [](const QString& f, QString* e) {
             TpatternCfg p = Pattern_Default();
             p.HorzGroupCount = 2;
             return Pattern_SaveFile(p, PathCombine(f, QStringLiteral("a.pat")), e);
         }},
        // The last bytes of a library file (the enable flags) wait in the
        // buffer until the commit.
        {"library file", 66710093 - 1,
         [](const QString& f) {
             auto lib = EmptyLibraryIn(f);
             lib->cfg.name.assign(QStringLiteral("earlier"));
             EXPECT_TRUE(lib->SaveTilelib());
             return Tilelib_DatFile(f);
         },
         [](const QString& f, QString* e) {
             auto lib = EmptyLibraryIn(f);
             lib->cfg.name.assign(QStringLiteral("later"));
             // Setting the last enable flag makes the later library's closing bytes differ from
             // the earlier one's.
             lib->ItemEnable[TileCapacity - 1] = true;
             return lib->SaveTilelib(e);
         }},
        {"tile photo copied into source", 50,
         [otherPhoto](const QString& f) {
             auto lib = EmptyLibraryIn(f);
             EXPECT_TRUE(lib->AddImgFile2(otherPhoto));
             return lib->GetsourceName(0);
         },
         [smallPhoto](const QString& f, QString* e) {
             auto lib = EmptyLibraryIn(f);
             const bool ok = lib->AddImgFile2(smallPhoto, e);
             // A failed source copy must leave no tile counted: Count is 0 on failure and 1 on
             // success.
             EXPECT_EQ(lib->Count, ok ? 1 : 0);
             return ok;
         }},
        {"tile picture saved into ready", 1000,
         [otherPhoto](const QString& f) {
             auto lib = EmptyLibraryIn(f);
             EXPECT_TRUE(lib->AddImgFile2(otherPhoto));
             return lib->GetFullName(0);
         },
         [smallPhoto](const QString& f, QString* e) {
             auto lib = EmptyLibraryIn(f);
             QStringList errors;
             // Failures come back as a list here, not as one string, so they are joined into the
             // error. The count check shows no half-added tile stays behind.
             const int added = lib->AddImgFiles({smallPhoto}, nullptr, &errors);
             if (!errors.isEmpty())
                 *e = errors.join(u'\n');
             EXPECT_EQ(lib->Count, added);
             return added == 1;
         }},
        {"archive entry", 1000,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("out/notes.txt"));
             QDir().mkpath(QFileInfo(path).path());
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("earlier notes");
             QDir().mkpath(PathCombine(f, QStringLiteral("packed")));
             QFile packed(PathCombine(f, QStringLiteral("packed/notes.txt")));
             EXPECT_TRUE(packed.open(QIODevice::WriteOnly));
             // 5000 bytes packed as notes.txt is five times the 1000-byte limit. Extracting it
             // over out/notes.txt, which holds "earlier notes", fails partway through.
             packed.write(QByteArray(5000, 'n'));
             packed.close();
             EXPECT_TRUE(Zip_CreateFromFolder(PathCombine(f, QStringLiteral("a.zip")),
                                              PathCombine(f, QStringLiteral("packed"))));
             return path;
         },
         [](const QString& f, QString* e) {
             return Zip_ExtractAll(PathCombine(f, QStringLiteral("a.zip")), PathCombine(f, QStringLiteral("out")),
                                   nullptr, e);
         }},
        {"picture saved from the main window", 1000,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("mosaic.png"));
             // An 8x8 picture is written with no limit. The save's 48x48 noise carries 6912 bytes
             // of colour, far above the 1000-byte limit.
             EXPECT_TRUE(SavePictureFile(Noise(8, 8, 3), path));
             return path;
         },
         [](const QString& f, QString* e) {
             return SavePictureFile(Noise(48, 48, 4), PathCombine(f, QStringLiteral("mosaic.png")), e);
         }},
        {"work plan or guide card page", 300,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("page1.jpg"));
             EXPECT_TRUE(Pages_SaveJpeg(Noise(8, 8, 5), path));
             return path;
         },
         [](const QString& f, QString* e) {
             // Noise at 16x16 holds 768 bytes of colour that JPEG can barely shrink, well over the
             // 300-byte limit.
             return Pages_SaveJpeg(Noise(16, 16, 6), PathCombine(f, QStringLiteral("page1.jpg")), e);
         }},
        {"robot motion code", 1000,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("robot.txt"));
             EXPECT_TRUE(RobotCode_Save({QStringLiteral("G0 X0 Y0")}, path));
             return path;
         },
         [](const QString& f, QString* e) {
             // 200 lines of 25 characters each come to some 5000 bytes, above the 1000-byte limit.
             return RobotCode_Save(QStringList(200, QStringLiteral("G1 X100.00 Y200.00 Z-5.00")),
                                   PathCombine(f, QStringLiteral("robot.txt")), e);
         }},
        {"package download", 10000,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("package.zip"));
             EXPECT_TRUE(SafeFile_WriteBytes(path, "earlier package"));
             return path;
         },
         [&server, &downloader](const QString& f, QString* e) {
             // The downloader reports through a message dialog, not an error argument. The handler
             // copies the text into the error and answers Ok, so no dialog waits. Clearing the
             // handler afterwards leaves the later cases with the default one.
             SetMessageDlgHandler([e](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
                 *e = text;
                 return QMessageBox::Ok;
             });
             const bool ok = downloader.DownloadFile(server.Base() + QStringLiteral("package.zip"),
                                                     PathCombine(f, QStringLiteral("package.zip")), 20000);
             SetMessageDlgHandler({});
             return ok;
         }},
        {"starter file written from a resource", 1000,
         [](const QString& f) {
             const QString path = PathCombine(f, QStringLiteral("Velkhelp.pdf"));
             QFile file(path);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("earlier manual");
             return path;
         },
         [](const QString& f, QString* e) {
             // The manual resource replaces the short "earlier manual" file under a 1000-byte
             // limit, so only a write that stops before the commit keeps those bytes.
             return WriteResourceFile(StarterResourcePath(Resource_Manual),
                                      PathCombine(f, QStringLiteral("Velkhelp.pdf")), e);
         }},
    };

    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        // Each case gets its own temporary folder, so files left by one case cannot satisfy or
        // spoil the next case's checks.
        const QString file = c.earlier(dir.path());
        const QByteArray before = ReadAll(file);
        ASSERT_FALSE(before.isEmpty());
        // The earlier file's own folder is listed, not the case folder's root, because some
        // targets lie in subfolders such as out/. That folder is where a temporary file would sit
        // beside the target.
        const QStringList entries = Entries(QFileInfo(file).path());

        QString error;
        bool saved;
        {
            // The block ends the limit right after the save, so the checks and the next case's
            // earlier step write and read with no limit.
            TFileSizeLimit fullDisk(c.limit);
            saved = c.save(dir.path(), &error);
        }
        EXPECT_FALSE(saved);
        // The error must name the exact path the earlier step returned, not just any file in the
        // folder.
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        // The limit stands in for a full disk: "File too large" where a full
        // disk says "No space left on device".
        EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << error.toStdString();
        // A byte-for-byte match shows the earlier file was neither cut short nor replaced by the
        // half-written save.
        EXPECT_TRUE(ReadAll(file) == before);
        // An equal listing means the save left nothing behind, such as a temporary or partial
        // file.
        EXPECT_EQ(Entries(QFileInfo(file).path()), entries);
    }
    // The loop changes no other shared state, so restoring these two fields returns the project to
    // how the test found it.
    mproject->cfg = savedCfg;
    mproject->patterncfg = savedPattern;
}

} // namespace
