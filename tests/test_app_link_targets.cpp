// Every writer meets a symbolic link under a name it writes, pointing at a
// file outside the folder: the writer refuses and names the link, the link
// stays a link and the file it points at stays as it was. A project save is
// refused before it writes anything.
#include "AppUnderTest.h"
#include "Downloader.h"
#include "GuideCards.h"
#include "LocalHttpServer.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "MosaicFixture.h"
#include "ProjectFolder.h"
#include "RobotCode.h"
#include "SafeFiles.h"
#include "TestSupport.h"
#include "TileUsage.h"
#include "WorkPlan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Returns an empty array when the file cannot be opened, so a victim that was deleted or replaced
// by something unreadable fails the equality check below instead of stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every entry under folder with its size (links as links), to see that
// nothing was written.
QStringList Tree(const QString& folder)
{
    QStringList out;
    // Hidden and System entries are included so that dot-files and special entries a writer might
    // leave behind also count as a change to the folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A link is recorded as "link" rather than with its target's size, so writing through a
        // link does not show here; that is why each case also checks the outside file on its own.
        out << QDir(folder).relativeFilePath(info.filePath()) + QLatin1Char(' ') +
                   (info.isSymLink() ? QStringLiteral("link") : QString::number(info.size()));
    }
    // Sorted so that two snapshots compare equal whatever order the iterator visits entries in.
    out.sort();
    return out;
}

// A saved-looking project of four solid tiles on 3 x 4 cells, with a view
// and a main picture, so that a project save has everything it needs.
class LinkTargets : public testing::Test {
protected:
    // Runs once for the whole suite, so both tests share the same application windows and engine
    // objects.
    static void SetUpTestSuite()
    {
        NewAppWindows();
    }
    void SetUp() override
    {
        // The tiles' size, which a library needs to be opened again.
        MainTilelib->cfg.widthPx = MainTilelib->cfg.heightPx = 64;
        // Each rebuild of the fixture lays the grid out again before the cells are filled, so the
        // cells assigned below exist.
        LayoutGrid(3, 4, 40, 8);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                // Tile (x + y) % 4 spreads the four tiles over the 12 cells, and each use is
                // counted so the library's counts match the cells. Sums 0 to 5 occur on 1, 2, 3,
                // 3, 2 and 1 cells, so each tile is used 3 times (tile 0: sums 0 and 4, that is 1
                // + 2).
                mproject->Cells[y][x].TileID = (x + y) % 4;
                ++MainTilelib->items[(x + y) % 4].usecount;
            }
        // Marked rendered so that a project save does not stop early for an unrendered mosaic,
        // which would hide the link check.
        mproject->Rendered = true;
        MainImageBmp = SolidImage(40, 30, Blue);
        App().mainWindow->Image1.Bitmap = SolidImage(80, 60, Green);
        // Every message box is answered Ok without showing, and its text is kept; the
        // package-download case turns these texts into its error.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        });
    }
    // The handler captures this fixture, so it is cleared before the fixture is destroyed and
    // later tests cannot write into a freed list.
    void TearDown() override { SetMessageDlgHandler({}); }

    SolidLibrary library{{Red, Green, Blue, White}};
    QStringList messages;
};

// One writer under test: a trace label, the relative path where the link is planted, whether the
// folder must stay entirely unchanged, and the call that writes into a given folder and reports
// its error.
struct LinkCase {
    const char* what;
    const char* name; // the link, below the folder
    bool untouched;   // nothing at all is written into the folder
    std::function<bool(const QString& folder, QString* error)> write;
};

} // namespace

TEST_F(LinkTargets, EveryWriterRefusesALinkAndLeavesItsTargetAlone)
{
    // Serves 500 bytes at /package.zip for the download case; the server lives for the whole loop.
    TLocalHttpServer server;
    server.Set(QStringLiteral("/package.zip"), QByteArray(500, 'p'));
    Downloader downloader;
    // The photo lives in its own folder, outside every case folder, so copying it into a library
    // goes through the planted link.
    QTemporaryDir photos;
    const QString photo = photos.filePath(QStringLiteral("photo.png"));
    ASSERT_TRUE(SolidImage(80, 80, Red).save(photo));

    // The five project-save cases share this call and differ only in where the link is planted;
    // marking them untouched demands that the save checks all its target names before it writes
    // any file.
    auto saveProject = [](const QString& f, QString* e) { return SaveProjectTo(f, App().mainWindow->Image1.Bitmap, e); };
    const std::vector<LinkCase> cases = {
        {"project file", "Mosaic.Prj", true, saveProject},
        {"library file of the project", "imagelib.dat", true, saveProject},
        {"main picture", "mainimage.jpg", true, saveProject},
        {"mosaic picture", "MosaicPicture.jpg", true, saveProject},
        {"tile picture in ready", "ready/tile2.png", true, saveProject},
        {"work plan page", "WorkPlan_Page Y1X0.jpg", false,
         [](const QString& f, QString* e) {
             TWorkPlanSettings s;
             s.PgcountH = 2;
             s.PgcountV = 2;
             // Two by two pages make several page files, one of them the linked name; earlier
             // pages may already have been written, so this case is not marked untouched.
             PageOption = WorkPlan_PageOptions(s, mproject->cfg.FullWidthF, mproject->cfg.FullHeightF, PageOption);
             const TPageWriteResult r = TWorkPlanPages(*mproject, PageOption).WriteAll(f, true, nullptr);
             *e = r.Error;
             return r.Ok();
         }},
        {"guide card", "GuideCard/TileCard 2.jpg", false,
         [](const QString& f, QString* e) {
             // The cards go into the folder GuideCard_Folder derives from f; the link is planted
             // as one card file inside it.
             const TGuideCardResult r = GuideCards_Write(GuideCard_Folder(f), TGuideCardOptions{});
             *e = r.Error;
             return r.Ok;
         }},
        {"usage page", "TileCountList0.jpg", false,
         [](const QString& f, QString* e) {
             // Pages are named from the base "TileCountList", so the first page is
             // TileCountList0.jpg, the planted link.
             const TPageWriteResult r =
                 TileUsage_WritePages(PathCombine(f, QStringLiteral("TileCountList")),
                                      TileUsage_Counts(*mproject, MainTilelib->Count), TileUsage_Tiles(*MainTilelib),
                                      nullptr);
             *e = r.Error;
             return r.Ok();
         }},
        {"robot code", "Robot_X0Y0.txt", false,
         [](const QString& f, QString* e) {
             return RobotCode_Save({QStringLiteral("G0 X0 Y0")}, PathCombine(f, QStringLiteral("Robot_X0Y0.txt")), e);
         }},
        {"library file", "imagelib.dat", false,
         [](const QString& f, QString* e) { return EmptyLibraryIn(f)->SaveTilelib(e); }},
        {"tile photo copied into a library", "source/photo.png", false,
         [&photo](const QString& f, QString* e) { return EmptyLibraryIn(f)->AddImgFile2(photo, e); }},
        {"quick save", "TempMosaic.Prj", false,
         [](const QString& f, QString* e) {
             return mproject->SaveProjectFile(PathCombine(f, QStringLiteral("TempMosaic.Prj")), e);
         }},
        {"package download", "package.zip", false,
         [&](const QString& f, QString* e) {
             // Cleared so that only this download's messages become its error text.
             messages.clear();
             const bool ok = downloader.DownloadFile(server.Base() + QStringLiteral("package.zip"),
                                                     PathCombine(f, QStringLiteral("package.zip")), 500);
             *e = messages.join(u'\n');
             return ok;
         }},
    };

    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh folders for each case, so one case's link or leftovers cannot affect the next.
        QTemporaryDir folder, outside;
        const QString victim = outside.filePath(QStringLiteral("precious.dat"));
        ASSERT_TRUE(SafeFile_WriteBytes(victim, "the user's own file"));
        const QString link = PathCombine(folder.path(), QString::fromLatin1(c.name));
        // Creates the parent folders for nested link names such as ready/ and GuideCard/ before
        // the link itself.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(victim, link));
        // Taken after the link exists, so an untouched case must leave exactly the link and its
        // parent folders.
        const QStringList before = Tree(folder.path());

        QString error;
        EXPECT_FALSE(c.write(folder.path(), &error));
        // The refusal must name the link's full path and say it is a symbolic link, so the user
        // can find it.
        EXPECT_TRUE(error.contains(link)) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
        EXPECT_EQ(ReadAll(victim), QByteArray("the user's own file"));
        // The link must still exist as a link to the same file: a writer that removed or replaced
        // it would fail here.
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), victim);
        // Only the victim may be in the outside folder; this catches a writer that created a new
        // file beside the target through the link.
        EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("precious.dat")});
        if (c.untouched) {
            EXPECT_EQ(Tree(folder.path()), before);
        }
    }
}

// A "ready" that is a link to a folder elsewhere would take the tile
// pictures out of the project folder.
TEST_F(LinkTargets, AProjectSaveRefusesAReadyFolderThatIsALink)
{
    QTemporaryDir folder, outside;
    const QString ready = PathCombine(folder.path(), QStringLiteral("ready"));
    // Here the link is a folder, not a file: a save following it would place tile pictures outside
    // the project folder.
    ASSERT_TRUE(QFile::link(outside.path(), ready));
    QString error;
    EXPECT_FALSE(SaveProjectTo(folder.path(), App().mainWindow->Image1.Bitmap, &error));
    EXPECT_TRUE(error.contains(ready)) << error.toStdString();
    EXPECT_TRUE(QDir(outside.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Only the planted link remains, so the save refused before it created any project file.
    EXPECT_EQ(Tree(folder.path()), QStringList{QStringLiteral("ready link")});
}

// A plain test without the fixture: it calls the folder check directly, with no windows involved.
TEST(FolderTargets, OnlyARealFolderOrNothingMayBeWrittenInto)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral("folder")));
    QFile file(root + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(outside.path(), root + QStringLiteral("/folder link")));
    // The target "gone" is never made, so this link dangles; it must still be refused, not taken
    // for a missing name.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/gone"), root + QStringLiteral("/dangling link")));

    struct Case {
        const char* name;
        bool allowed;
        const char* kind; // what the refusal calls it
    };
    // A name that does not exist yet and a real folder are allowed; a file and both kinds of link
    // are refused, and the refusal names what was found there.
    const Case cases[] = {
        {"missing", true, ""},
        {"folder", true, ""},
        {"file", false, "a file"},
        {"folder link", false, "a symbolic link"},
        {"dangling link", false, "a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root + QLatin1Char('/') + QLatin1String(c.name);
        QString why;
        EXPECT_EQ(SafeFile_CanWriteInto(path, &why), c.allowed);
        if (!c.allowed) {
            // Each refusal must include the full path it refused.
            EXPECT_TRUE(why.contains(path)) << why.toStdString();
            EXPECT_TRUE(why.contains(QLatin1String(c.kind))) << why.toStdString();
        }
    }
}
