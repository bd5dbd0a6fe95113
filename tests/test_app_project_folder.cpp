// Project folders: the save window's checks and questions, what a save
// writes, opening a saved project again (also moved, also from the command
// line), re-saving into the same folder, a save killed on its way, and
// hostile folders refused with the open project left exactly as it was.
#include "AppUnderTest.h"
#include "EngineRandom.h"
#include "FileDialogs.h"
#include "MainWindow.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "NewProjectWizard.h"
#include "Overview.h"
#include "PictureMemory.h"
#include "ProjectFolder.h"
#include "RealProject.h"
#include "SafeFiles.h"
#include "SaveProject.h"
#include "SpecialFiles.h"
#include "StartUp.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

struct Message {
    QString text;
    TMsgDlgType type;
    QMessageBox::StandardButtons buttons;
};

QString LibraryFolder()
{
    return PathCombine(UserTilelibsDir, QStringLiteral("a_projectlib"));
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAt(const QString& file, qint64 offset, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Everything an open replaces, to see that a refused open changed nothing.
struct OpenState {
    TprojectCFG cfg;
    TpatternCfg pattern;
    std::vector<TCell> grid;
    std::vector<TCell> rings;
    TRenderOption option;
    TtileLibCfg libCfg;
    int32_t libCount = 0;
    std::vector<TTile> tiles;
    qint64 mainImage = 0;
    double mainImageScale = 0;
    bool rendered = false;
    qint64 view = 0;
    std::vector<qint64> masks;
    bool operator==(const OpenState&) const = default;

    static OpenState Capture()
    {
        OpenState s;
        s.cfg = mproject->cfg;
        s.pattern = mproject->patterncfg;
        s.grid.assign(&mproject->Cells[0][0], &mproject->Cells[0][0] + GridRowCapacity * GridColCapacity);
        s.rings.assign(mproject->AddonTiles, mproject->AddonTiles + AddonCapacity);
        s.option = RenderOption;
        s.libCfg = MainTilelib->cfg;
        s.libCount = MainTilelib->Count;
        s.tiles.assign(MainTilelib->items, MainTilelib->items + MainTilelib->Count);
        s.mainImage = MainImageBmp.cacheKey();
        s.mainImageScale = MainImageScale;
        s.rendered = mproject->Rendered;
        s.view = App().mainWindow->Image1.Bitmap.cacheKey();
        for (const QImage& m : GroupMaskBmps[0])
            s.masks.push_back(m.cacheKey());
        return s;
    }
};

class ProjectFolderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Tilelib_FolderIsLib(LibraryFolder()))
            MakeTileLibrary(LibraryFolder(), QStringLiteral("Project test lib"), 6);
    }

    void SetUp() override
    {
        // The save window keeps the name and folder typed last.
        NewAppWindows();
        mainformScreenScale = 1;
        BuildRenderedProject(LibraryFolder());
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons) {
            messages.push_back({text, type, buttons});
            return buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageDlgHandler({}); }

    QString NewFolder(const QString& name)
    {
        const QString folder = tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        return folder;
    }
    QString SavedProject(const QString& name)
    {
        const QString folder = NewFolder(name);
        QString error;
        EXPECT_TRUE(SaveProjectTo(folder, App().mainWindow->Image1.Bitmap, &error)) << error.toStdString();
        return folder;
    }
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const Message& m : messages)
            texts << m.text;
        return texts;
    }

    QTemporaryDir tmp;
    std::vector<Message> messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

template <typename T>
T* SaveControl(const char* name)
{
    return FindChild<T>(App().saveProject, name);
}

// What the child process of the killed-save test is told.
const char* const KillFolderVar = "KILLED_SAVE_FOLDER";   // the project folder it saves into
const char* const KillLibraryVar = "KILLED_SAVE_LIBRARY"; // the library of its project
const char* const KillAtVar = "KILLED_SAVE_AT";           // the event call it dies at (0: none)

// The main window's picture, with a bar of the test's own under it.
class TCanvasWithBar : public TMosaicCanvas {
public:
    explicit TCanvasWithBar(TProgressBar& bar)
        : bar_(bar)
    {
    }
    TImage& Picture() override { return App().mainWindow->Image1; }
    void PictureChanged() override {}
    TProgressBar* Progress() override { return &bar_; }
    bool RedrawCell(TPoint, const TCell&) override { return false; }

private:
    TProgressBar& bar_;
};

// Presses "Save Mosaic" of a save window with this folder, answering every
// question Yes.
void PressSaveMosaic(SaveProject& window, const QString& folder)
{
    FindChild<QLineEdit>(&window, "ed_projectname")->setText(QStringLiteral("Mosaic"));
    FindChild<QLineEdit>(&window, "ed_projectfolder")->setText(folder);
    FindChild<QPushButton>(&window, "Button2")->click();
}

// The files of a project folder by name ("ready/<tile>" for the tiles),
// hidden ones (temporary files, a commit record) among them.
QMap<QString, QByteArray> FolderFiles(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& sub : {QString(), QStringLiteral("ready/")})
        for (const QString& name : QDir(PathCombine(folder, sub)).entryList(QDir::Files | QDir::Hidden, QDir::Name))
            files.insert(sub + name, ReadAll(PathCombine(folder, sub + name)));
    return files;
}

QStringList Temporaries(const QMap<QString, QByteArray>& files)
{
    QStringList names;
    for (const QString& name : files.keys())
        if (name.section(u'/', -1).startsWith(QLatin1String(".saving-")))
            names << name;
    return names;
}

const char* const CommitRecord = ".project-commit";

// What an opened project is made of: its grid, the tiles of its cells, its
// library's tiles with the pictures the folder holds for them, and its main
// picture's size. Two saved projects differ in each.
struct OpenedProject {
    int32_t rows = 0;
    int32_t cols = 0;
    std::vector<int32_t> tileIds;
    QStringList tileNames;
    std::vector<QByteArray> tilePictures;
    QSize mainPicture;
    bool operator==(const OpenedProject&) const = default;

    static OpenedProject Capture()
    {
        OpenedProject p;
        p.rows = mproject->cfg.Vcc;
        p.cols = mproject->cfg.Hcc;
        for (int y = 0; y < p.rows; ++y)
            for (int x = 0; x < p.cols; ++x)
                p.tileIds.push_back(mproject->Cells[y][x].TileID);
        for (int i = 0; i < MainTilelib->Count; ++i) {
            p.tileNames << MainTilelib->items[i].filename.str();
            p.tilePictures.push_back(ReadAll(MainTilelib->GetFullName(i)));
        }
        p.mainPicture = MainImageBmp.size();
        return p;
    }
};

void PrintTo(const OpenedProject& p, std::ostream* os)
{
    *os << p.rows << " x " << p.cols << " cells, tiles " << p.tileNames.join(u' ').toStdString() << ", main picture "
        << p.mainPicture.width() << " x " << p.mainPicture.height();
}

} // namespace

// Run only by the killed-save test, in a process of its own: saves project
// B over the project in the folder through the save window.
TEST(KilledProjectSave, DISABLED_Child)
{
    NewAppWindows();
    mainformScreenScale = 1;
    RandSeed(1); // the same project B in every child
    BuildRenderedProject(qEnvironmentVariable(KillLibraryVar), 3, 5);
    // The save lets events through at its start, before each file and tile
    // it writes, before the commit record, before each rename and before the
    // record goes; the child dies at one of those points.
    TKillingProgress bar(qEnvironmentVariableIntValue(KillAtVar));
    TCanvasWithBar canvas(bar);
    SaveProject window(canvas);
    QStringList messages;
    SetMessageDlgHandler([&messages](const QString& text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
        messages << text;
        return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    window.show();
    PressSaveMosaic(window, qEnvironmentVariable(KillFolderVar));
    SetMessageDlgHandler({});
    EXPECT_EQ(messages, QStringList{QStringLiteral(
                            "The folder is not empty, using it might ERASE existing files, Continue?")});
    EXPECT_FALSE(window.isVisible()) << "saved";
}

TEST(ProjectFolderNames, SuggestedFolderIsTheNameWithAnUnpaddedDateAndTime)
{
    struct Case {
        const char* name;
        QDateTime when;
        const char* folder;
    } cases[] = {
        {"New Mosaic Project", QDateTime(QDate(2024, 3, 5), QTime(9, 7, 2)), "New Mosaic Project2024-3-5-9-7-2"},
        {"Garden", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), "Garden2023-12-31-23-59-59"},
        {"", QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0)), "2000-1-1-0-0-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SuggestProjectFolder(QString::fromLatin1(c.name), c.when),
                  PathCombine(UserProjectsDir, QString::fromLatin1(c.folder)));
    }
}

TEST(ProjectFolderNames, DialogsStartInAFolderThatExists)
{
    QTemporaryDir tmp;
    EXPECT_EQ(DialogStartFolder(tmp.path()).toStdString(), tmp.path().toStdString());
    EXPECT_EQ(DialogStartFolder(tmp.filePath(QStringLiteral("gone/deeper"))).toStdString(), tmp.path().toStdString());
    EXPECT_EQ(DialogStartFolder(QString()), QDir::homePath());
    // No letters are changed: a case-sensitive file system has both folders.
    ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("Projects"))));
    EXPECT_EQ(DialogStartFolder(tmp.filePath(QStringLiteral("Projects"))), tmp.filePath(QStringLiteral("Projects")));
}

// The main picture dialog starts where the last picture came from, else in
// the user's pictures folder, else at home.
TEST(ProjectFolderNames, PictureDialogsStartInTheLastFolderOrThePicturesFolder)
{
    QTemporaryDir tmp;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    ASSERT_TRUE(pictures.startsWith(QDir::homePath())) << "the test's home folder";
    QDir(pictures).removeRecursively();
    EXPECT_EQ(PictureDialogStartFolder(QString()), QDir::homePath()) << "no pictures folder";
    ASSERT_TRUE(QDir().mkpath(pictures));
    struct Case {
        const char* what;
        QString last;
        QString start;
    } cases[] = {
        {"nothing chosen yet", QString(), pictures},
        {"a folder chosen", tmp.path(), tmp.path()},
        {"the folder chosen is gone", tmp.filePath(QStringLiteral("gone")), pictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PictureDialogStartFolder(c.last), c.start);
    }
}

TEST_F(ProjectFolderTest, SaveWindowLayoutAndProposedFolder)
{
    App().saveProject->show();
    EXPECT_EQ(App().saveProject->windowTitle(), QStringLiteral("Save Mosaic Project"));
    EXPECT_TRUE(ShowsItsControlsWhole(App().saveProject));
    EXPECT_EQ(App().saveProject->windowType(), Qt::Tool);
    auto* name = SaveControl<QLineEdit>("ed_projectname");
    auto* folder = SaveControl<QLineEdit>("ed_projectfolder");
    EXPECT_EQ(name->text(), QStringLiteral("New Mosaic Project"));
    EXPECT_LT(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width())
        << "the name shows whole";
    EXPECT_EQ(folder->text(), QString()) << "no folder until a key is released in the name";
    QStringList captions;
    for (const char* b : {"btSelectfolder", "Button2", "Button3"})
        captions << SaveControl<QPushButton>(b)->text();
    EXPECT_EQ(captions, (QStringList{"Select...", "Save Mosaic", "Cancel"}));

    // Without a folder the save asks for one and the window stays open.
    SaveControl<QPushButton>("Button2")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Please select a folder to store your image lib!"));

    name->setText(QStringLiteral("Garden"));
    const QDateTime before = QDateTime::currentDateTime();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_N, Qt::NoModifier, QStringLiteral("n"));
    QCoreApplication::sendEvent(name, &release);
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(folder->text() == SuggestProjectFolder(QStringLiteral("Garden"), before) ||
                folder->text() == SuggestProjectFolder(QStringLiteral("Garden"), after))
        << folder->text().toStdString();

    // A typed folder stays until the next key release in the name.
    folder->setText(QStringLiteral("/somewhere/else"));
    name->setText(QStringLiteral("Other"));
    EXPECT_EQ(folder->text(), QStringLiteral("/somewhere/else"));

    SaveControl<QPushButton>("Button3")->click();
    EXPECT_FALSE(App().saveProject->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Other")) << "the window keeps its texts";
}

TEST_F(ProjectFolderTest, SaveWindowChecksAndQuestions)
{
    enum class Folder { None, Empty, NotEmpty, Missing, AFile };
    const QString nameMissing = QStringLiteral("Please give your mosaic project a NAME!");
    const QString folderMissing = QStringLiteral("Please select a folder to store your image lib!");
    const QString notEmpty = QStringLiteral("The folder is not empty, using it might ERASE existing files, Continue?");
    const QString create = QStringLiteral("The folder does not exists, create?");
    struct Case {
        const char* what;
        const char* name;
        Folder folder;
        QMessageBox::StandardButton answer;
        bool rendered;
        QStringList asked; // the texts of the message boxes, in order
        bool saved;
        bool staysOpen;
    } cases[] = {
        {"no name", "", Folder::Empty, QMessageBox::Yes, true, {nameMissing}, false, true},
        {"no folder", "Garden", Folder::None, QMessageBox::Yes, true, {folderMissing}, false, true},
        {"no name and no folder", "", Folder::None, QMessageBox::Yes, true, {nameMissing}, false, true},
        {"empty folder", "Garden", Folder::Empty, QMessageBox::Yes, true, {}, true, false},
        {"folder not empty, Yes", "Garden", Folder::NotEmpty, QMessageBox::Yes, true, {notEmpty}, true, false},
        {"folder not empty, No", "Garden", Folder::NotEmpty, QMessageBox::No, true, {notEmpty}, false, false},
        {"missing folder, Yes", "Garden", Folder::Missing, QMessageBox::Yes, true, {create}, true, false},
        {"missing folder, No", "Garden", Folder::Missing, QMessageBox::No, true, {create}, false, false},
        {"nothing rendered", "Garden", Folder::Missing, QMessageBox::Yes, false, {}, false, true},
        {"a file, not a folder", "Garden", Folder::AFile, QMessageBox::Yes, true, {}, false, true},
    };
    const TImage view = App().mainWindow->Image1;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString folder;
        switch (c.folder) {
        case Folder::None:
            break;
        case Folder::Empty:
            folder = NewFolder(QStringLiteral("empty%1").arg(n));
            break;
        case Folder::NotEmpty:
            folder = NewFolder(QStringLiteral("full%1").arg(n));
            QFile(PathCombine(folder, QStringLiteral("keep.txt"))).open(QIODevice::WriteOnly);
            break;
        case Folder::Missing:
            folder = tmp.filePath(QStringLiteral("missing%1/deeper").arg(n));
            break;
        case Folder::AFile:
            folder = tmp.filePath(QStringLiteral("file%1").arg(n));
            QFile(folder).open(QIODevice::WriteOnly);
            break;
        }
        ++n;
        App().mainWindow->Image1 = c.rendered ? view : TImage{};
        messages.clear();
        answer = c.answer;
        App().saveProject->show();
        SaveControl<QLineEdit>("ed_projectname")->setText(QString::fromLatin1(c.name));
        SaveControl<QLineEdit>("ed_projectfolder")->setText(folder);
        SaveControl<QPushButton>("Button2")->click();

        QStringList asked = MessageTexts();
        if (!c.rendered || c.folder == Folder::AFile) {
            // A refusal of its own: one error, before any question.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].type, TMsgDlgType::Error);
            asked.clear();
        }
        EXPECT_EQ(asked, c.asked);
        for (const Message& m : messages) {
            if (m.text == nameMissing || m.text == folderMissing) {
                EXPECT_EQ(m.type, TMsgDlgType::Error);
                EXPECT_EQ(m.buttons, QMessageBox::Ok | QMessageBox::Cancel);
            } else if (m.text == notEmpty || m.text == create) {
                EXPECT_EQ(m.type, TMsgDlgType::Confirmation);
                EXPECT_EQ(m.buttons, QMessageBox::Yes | QMessageBox::No);
            }
        }
        EXPECT_EQ(QFileInfo::exists(PathCombine(folder, QStringLiteral("Mosaic.Prj"))), c.saved);
        EXPECT_EQ(App().saveProject->isVisible(), c.staysOpen);
        if (c.folder == Folder::Missing && !c.saved) {
            EXPECT_FALSE(QFileInfo::exists(folder)) << "no folder is made when nothing is saved";
        }
        App().saveProject->hide();
    }
    App().mainWindow->Image1 = view;
}

TEST_F(ProjectFolderTest, ASaveWritesTheFiveEntries)
{
    const QString libraryBefore = MainTilelib->cfg.Rootpath.str();
    const QStringList libraryFiles = Entries(PathCombine(LibraryFolder(), QStringLiteral("ready")));
    const QString folder = SavedProject(QStringLiteral("p"));
    EXPECT_EQ(Entries(folder),
              (QStringList{"Mosaic.Prj", "MosaicPicture.jpg", "imagelib.dat", "mainimage.jpg", "ready"}));
    QStringList names;
    for (int i = 0; i < MainTilelib->Count; ++i)
        names << MainTilelib->items[i].filename.str();
    names.sort();
    EXPECT_EQ(MainTilelib->Count, 6);
    EXPECT_EQ(Entries(PathCombine(folder, QStringLiteral("ready"))), names);

    // From now on the project and the library live in the folder.
    EXPECT_EQ(mproject->cfg.RootPath.str(), folder);
    EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), folder + QLatin1Char('/'));
    EXPECT_EQ(ProjectFolderToShow(), folder);
    EXPECT_NE(libraryBefore, MainTilelib->cfg.Rootpath.str());
    EXPECT_EQ(Entries(PathCombine(LibraryFolder(), QStringLiteral("ready"))), libraryFiles)
        << "the library's own folder is only read";

    EXPECT_EQ(QImage(PathCombine(folder, QStringLiteral("MosaicPicture.jpg"))).size(), App().mainWindow->Image1.Bitmap.size());
    EXPECT_EQ(QImage(PathCombine(folder, QStringLiteral("mainimage.jpg"))).size(), MainImageBmp.size());
    EXPECT_EQ(Tilelib_ReadCfg(Tilelib_DatFile(folder)).Rootpath.str(), folder + QLatin1Char('/'));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ProjectFolderTest, SaveOpenAndCompare)
{
    const OpenState saved = OpenState::Capture();
    const QImage view = App().mainWindow->Image1.Bitmap;
    const QImage picture = MainImageBmp;
    const QString folder = SavedProject(QStringLiteral("p"));
    const QString projectFile = PathCombine(folder, QStringLiteral("Mosaic.Prj"));
    // A copy under another name with the extension "prj" opens the same way.
    ASSERT_TRUE(QFile::copy(projectFile, PathCombine(folder, QStringLiteral("other.prj"))));

    for (const char* file : {"Mosaic.Prj", "other.prj"}) {
        SCOPED_TRACE(file);
        // Something else is open meanwhile.
        BuildRenderedProject(LibraryFolder(), 3, 2);
        RenderOption.Random_level = 3;
        MainImageScale = 0.125;
        mproject->Rendered = false;
        App().overview->hide();
        OverviewViewMode = 0;

        ASSERT_TRUE(App().OpenProject(PathCombine(folder, QString::fromLatin1(file))));
        EXPECT_TRUE(messages.empty()) << MessageTexts().join(u'\n').toStdString();
        const OpenState opened = OpenState::Capture();
        TprojectCFG expectedCfg = saved.cfg;
        expectedCfg.RootPath.assign(folder);
        EXPECT_TRUE(opened.cfg == expectedCfg);
        EXPECT_TRUE(opened.pattern == saved.pattern);
        for (int y = 0; y <= saved.cfg.Vcc; ++y)
            for (int x = 0; x < saved.cfg.Hcc; ++x)
                EXPECT_TRUE(mproject->Cells[y][x] == saved.grid[y * GridColCapacity + x]) << y << ", " << x;
        EXPECT_TRUE(opened.option == saved.option);
        EXPECT_EQ(opened.libCount, saved.libCount);
        EXPECT_TRUE(opened.tiles == saved.tiles);
        EXPECT_EQ(opened.libCfg.name, saved.libCfg.name);
        EXPECT_EQ(opened.libCfg.Rootpath.str(), folder + QLatin1Char('/'));
        EXPECT_DOUBLE_EQ(MainImageScale, saved.mainImageScale);
        EXPECT_TRUE(mproject->Rendered);

        // The pictures come back within what JPEG keeps.
        ASSERT_EQ(MainImageBmp.size(), picture.size());
        ASSERT_EQ(App().mainWindow->Image1.Bitmap.size(), view.size());
        for (const QPointF& at : {QPointF(0.25, 0.25), QPointF(0.5, 0.5), QPointF(0.8, 0.7)}) {
            const int px = int(at.x() * picture.width()), py = int(at.y() * picture.height());
            EXPECT_TRUE(ColorNear(MainImageBmp, px, py, picture.pixel(px, py), 24));
            const int vx = int(at.x() * view.width()), vy = int(at.y() * view.height());
            // The view is drawn again from the same tiles; the main picture
            // blended into them went through JPEG.
            EXPECT_TRUE(ColorNear(App().mainWindow->Image1.Bitmap, vx, vy, view.pixel(vx, vy), 12));
        }

        // The overview is shown with a copy of the view.
        EXPECT_TRUE(App().overview->isVisible());
        EXPECT_EQ(OverviewViewMode, DrawMode_FinalMosaic);
        EXPECT_EQ(OverviewBmp.size(),
                  Overview_PictureSize(App().mainWindow->Image1.Width, App().mainWindow->Image1.Height, Overview_ViewCopyBox));
        EXPECT_EQ(App().overview->ShownPicture().size(), OverviewBmp.size());
        EXPECT_EQ(App().overview->ProgressText(), QStringLiteral("Draw Done"));
    }
}

TEST_F(ProjectFolderTest, SavingAgainIntoTheSameFolderKeepsEveryTilePicture)
{
    const QString folder = SavedProject(QStringLiteral("p"));
    const QString ready = PathCombine(folder, QStringLiteral("ready"));
    std::vector<QByteArray> pictures;
    for (const QString& name : Entries(ready))
        pictures.push_back(ReadAll(PathCombine(ready, name)));
    ASSERT_EQ(pictures.size(), 6u);

    // Once straight after the save (the library now lives in the folder),
    // once after opening the folder again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            ASSERT_TRUE(App().OpenProject(PathCombine(folder, QStringLiteral("Mosaic.Prj"))));
        }
        QString error;
        ASSERT_TRUE(SaveProjectTo(folder, App().mainWindow->Image1.Bitmap, &error)) << error.toStdString();
        const QStringList names = Entries(ready);
        ASSERT_EQ(names.size(), 6) << "no temporary copies are left";
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_FALSE(pictures[i].isEmpty());
            EXPECT_EQ(ReadAll(PathCombine(ready, names[i])), pictures[i]) << names[i].toStdString();
        }
        EXPECT_EQ(Entries(folder).size(), 5);
    }
    EXPECT_TRUE(messages.empty()) << MessageTexts().join(u'\n').toStdString();
}

TEST_F(ProjectFolderTest, AFailedSaveLeavesTheEarlierSaveAndTheOpenProjectAlone)
{
    const QString folder = SavedProject(QStringLiteral("p"));
    const QString ready = PathCombine(folder, QStringLiteral("ready"));
    std::vector<QByteArray> before;
    for (const QString& name : Entries(folder))
        if (name != QLatin1String("ready"))
            before.push_back(ReadAll(PathCombine(folder, name)));

    // The next save comes from another library, one of whose pictures is
    // missing: nothing may be written.
    BuildRenderedProject(LibraryFolder(), 3, 2);
    const QString libraryRoot = MainTilelib->cfg.Rootpath.str();
    const QString projectRoot = mproject->cfg.RootPath.str();
    const QString victim = MainTilelib->GetFullName(MainTilelib->Count - 1);
    const QString aside = victim + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(victim, aside));
    QString error;
    EXPECT_FALSE(SaveProjectTo(folder, App().mainWindow->Image1.Bitmap, &error));
    EXPECT_TRUE(error.contains(QFileInfo(victim).fileName())) << error.toStdString();
    ASSERT_TRUE(QFile::rename(aside, victim));

    std::vector<QByteArray> after;
    for (const QString& name : Entries(folder))
        if (name != QLatin1String("ready"))
            after.push_back(ReadAll(PathCombine(folder, name)));
    EXPECT_EQ(after, before);
    EXPECT_EQ(Entries(ready).size(), 6);
    EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), libraryRoot);
    EXPECT_EQ(mproject->cfg.RootPath.str(), projectRoot);
}

// Project A is saved into a folder, then project B over it through the save
// window, and the program is killed on its way. Whatever the moment, the
// folder opens as exactly A or exactly B, and the open leaves no temporary
// file and no commit record behind; the next save into the folder clears up
// as well.
TEST_F(ProjectFolderTest, ASaveKilledOverAnOlderProjectOpensAsTheOneOrTheOther)
{
    // B comes from another library, so that every file differs.
    const QString childLibrary = PathCombine(UserTilelibsDir, QStringLiteral("a_killedsavelib"));
    if (!Tilelib_FolderIsLib(childLibrary))
        MakeTileLibrary(childLibrary, QStringLiteral("Killed save lib"), 5);
    const QString folder = tmp.filePath(QStringLiteral("p"));
    const QString project = PathCombine(folder, QStringLiteral("Mosaic.Prj"));

    auto saveA = [&] {
        QDir(folder).removeRecursively();
        BuildRenderedProject(LibraryFolder());
        App().saveProject->show();
        PressSaveMosaic(*App().saveProject, folder);
        ASSERT_TRUE(QFileInfo::exists(project)) << MessageTexts().join(u'\n').toStdString();
    };
    auto saveB = [&](int killAt) {
        const TChildRun child = RunTestChild(QStringLiteral("KilledProjectSave.DISABLED_Child"),
                                             {{QString::fromLatin1(KillFolderVar), folder},
                                              {QString::fromLatin1(KillLibraryVar), childLibrary},
                                              {QString::fromLatin1(KillAtVar), QString::number(killAt)}});
        EXPECT_EQ(child.Killed, killAt > 0) << child.Output;
        if (!child.Killed) {
            EXPECT_EQ(child.ExitCode, 0) << child.Output;
        }
    };
    auto open = [&] {
        messages.clear();
        EXPECT_TRUE(App().OpenProject(project)) << MessageTexts().join(u'\n').toStdString();
        return OpenedProject::Capture();
    };

    saveA();
    const OpenedProject first = open();
    saveB(0);
    const QMap<QString, QByteArray> whole = FolderFiles(folder);
    EXPECT_EQ(Temporaries(whole), QStringList());
    EXPECT_FALSE(whole.contains(QString::fromLatin1(CommitRecord)));
    const OpenedProject b = open();
    ASSERT_NE(first.rows, b.rows);
    ASSERT_NE(first.tileNames, b.tileNames);
    ASSERT_NE(first.mainPicture, b.mainPicture);

    // B's save takes everything it saves and writes the library file before
    // it lets events through: 1 to 3 before the main picture, the mosaic
    // picture and the project file; 4 to 8 before its 5 tiles; 9 before the
    // commit record; 10 to 18 before each of the 9 renames; 19 before the
    // record goes.
    struct Case {
        const char* what;
        int killAt;
        int temporaries; // left by the kill
        bool opensAsB;   // a commit record was left
        bool clearedByOpen; // else by the next save
    } cases[] = {
        {"after the first temporary file", 1, 1, false, true},
        {"after the main picture, then a save", 2, 2, false, false},
        {"among the tile copies", 6, 6, false, true},
        {"with every new file written, before the record", 9, 9, false, true},
        {"after the record", 10, 9, true, true},
        {"in the middle of the renames", 14, 5, true, true},
        {"in the middle of the renames, then a save", 15, 4, true, false},
        {"before the record is removed", 19, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        saveA();
        const OpenedProject a = OpenedProject::Capture(); // A's matching is random
        saveB(c.killAt);
        const QMap<QString, QByteArray> left = FolderFiles(folder);
        EXPECT_EQ(Temporaries(left).size(), c.temporaries) << Temporaries(left).join(u' ').toStdString();
        EXPECT_EQ(left.contains(QString::fromLatin1(CommitRecord)), c.opensAsB);

        if (c.clearedByOpen) {
            EXPECT_EQ(open(), c.opensAsB ? b : a);
        } else {
            // The save finishes or undoes B's first, then writes the open
            // project (A) whole.
            BuildRenderedProject(LibraryFolder());
            App().saveProject->show();
            PressSaveMosaic(*App().saveProject, folder);
            EXPECT_FALSE(App().saveProject->isVisible()) << MessageTexts().join(u'\n').toStdString();
            const OpenedProject saved = OpenedProject::Capture();
            EXPECT_EQ(open(), saved);
        }
        const QMap<QString, QByteArray> after = FolderFiles(folder);
        EXPECT_EQ(Temporaries(after), QStringList());
        EXPECT_FALSE(after.contains(QString::fromLatin1(CommitRecord)));
    }
}

// A commit record is outside input when a project folder comes from
// elsewhere: one that a save would not write counts as none. Nothing it
// names is renamed, the temporary files go, and the folder opens as the
// project it holds; nothing outside the folder is touched.
TEST_F(ProjectFolderTest, ACommitRecordTheSaveWouldNotWriteCountsAsNone)
{
    QTemporaryDir outside;
    const QString precious = outside.filePath(QStringLiteral("precious.dat"));
    ASSERT_TRUE(SafeFile_WriteBytes(precious, "the user's own file"));
    const QString tile = MainTilelib->items[0].filename.str();
    const QString tileField = QString::fromUtf8(tile.toUtf8().toPercentEncoding());
    struct Case {
        const char* what;
        QString record;
        bool recordIsLink = false;
    } cases[] = {
        {"a name outside the folder", QStringLiteral(".saving-Aaaaa1 ..%2Fprecious.dat\n")},
        {"an absolute name", QStringLiteral(".saving-Aaaaa1 ") +
                                 QString::fromUtf8(precious.toUtf8().toPercentEncoding()) + u'\n'},
        {"a name that is no file of the project", QStringLiteral(".saving-Aaaaa1 notes.txt\n")},
        {"a tile name with a folder in it", QStringLiteral("ready/.saving-Bbbbb2 ready/..%2FMosaic.Prj\n")},
        {"a file that is no temporary file", QStringLiteral("mainimage.jpg Mosaic.Prj\n")},
        {"names of two folders", QStringLiteral("ready/.saving-Bbbbb2 Mosaic.Prj\n")},
        {"a temporary file that is a link", QStringLiteral(".saving-Link01 Mosaic.Prj\n")},
        {"one name twice",
         QStringLiteral(".saving-Aaaaa1 Mosaic.Prj\n.saving-Cccc3c Mosaic.Prj\n")},
        {"a name spelled unencoded", QStringLiteral("ready/.saving-Bbbbb2 ready/a+b.jpg\n")},
        {"cut short", QStringLiteral(".saving-Aaaaa1 Mosaic.Prj\nready/.saving-Bbbbb2 ready/") + tileField},
        {"empty", QString()},
        {"a link to a record elsewhere", QStringLiteral(".saving-Aaaaa1 Mosaic.Prj\n"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildRenderedProject(LibraryFolder());
        const QString folder = SavedProject(QStringLiteral("record%1").arg(n++));
        const OpenedProject saved = OpenedProject::Capture();
        // Temporary files with other content, as a killed save leaves them.
        for (const char* name : {".saving-Aaaaa1", ".saving-Cccc3c", "ready/.saving-Bbbbb2"})
            ASSERT_TRUE(SafeFile_WriteBytes(PathCombine(folder, QString::fromLatin1(name)), "not the project's"));
        ASSERT_TRUE(QFile::link(precious, PathCombine(folder, QStringLiteral(".saving-Link01"))));
        const QString record = PathCombine(folder, QString::fromLatin1(CommitRecord));
        if (c.recordIsLink) {
            const QString elsewhere = outside.filePath(QStringLiteral("record"));
            ASSERT_TRUE(SafeFile_WriteBytes(elsewhere, c.record.toUtf8()));
            ASSERT_TRUE(QFile::link(elsewhere, record));
        } else {
            ASSERT_TRUE(SafeFile_WriteBytes(record, c.record.toUtf8()));
        }
        const QMap<QString, QByteArray> outsideBefore = FolderFiles(outside.path());

        BuildRenderedProject(LibraryFolder(), 3, 2);
        messages.clear();
        ASSERT_TRUE(App().OpenProject(PathCombine(folder, QStringLiteral("Mosaic.Prj"))))
            << MessageTexts().join(u'\n').toStdString();
        EXPECT_EQ(OpenedProject::Capture(), saved);
        const QMap<QString, QByteArray> after = FolderFiles(folder);
        // The link is no temporary file of a writer: it stays as it is.
        EXPECT_EQ(Temporaries(after), QStringList{QStringLiteral(".saving-Link01")});
        EXPECT_EQ(QFileInfo(PathCombine(folder, QStringLiteral(".saving-Link01"))).symLinkTarget(), precious);
        EXPECT_EQ(QFileInfo(record).isSymLink(), c.recordIsLink) << "a record of its own is removed";
        EXPECT_FALSE(QFileInfo(PathCombine(folder, QStringLiteral("Mosaic.Prj"))).isSymLink());
        EXPECT_EQ(FolderFiles(outside.path()), outsideBefore);
    }
}

// Another command changes the project's and the library's folders while a
// save lets events through: "New" forgets the project's folder, the wizard
// loads another library. The save still writes the project it started with
// into its own folder and nowhere else, and that folder opens through the
// main window; the project it left open does not take the folder as its own.
TEST_F(ProjectFolderTest, ASaveWritesIntoItsFolderWhateverHappensMeanwhile)
{
    const QString otherLibrary = PathCombine(UserTilelibsDir, QStringLiteral("a_killedsavelib"));
    if (!Tilelib_FolderIsLib(otherLibrary))
        MakeTileLibrary(otherLibrary, QStringLiteral("Killed save lib"), 5);
    const QByteArray otherLibraryFile = ReadAll(Tilelib_DatFile(otherLibrary));
    QTemporaryDir current; // the program's current folder meanwhile
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    auto pressNew = [] {
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_new"))->click();
        // What "New" does, also when it is refused while the save runs.
        ForgetProjectFolder();
    };
    struct Case {
        const char* what;
        std::function<void()> meanwhile; // at every event the save lets through
        bool sameLibrary;
    } cases[] = {
        {"New", pressNew, true},
        {"another library chosen",
         [&] {
             ForgetProjectFolder();
             QString error;
             EXPECT_TRUE(MainTilelib->LoadTilelib(Tilelib_DatFile(otherLibrary), &error)) << error.toStdString();
         },
         false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildRenderedProject(LibraryFolder());
        const OpenState saved = OpenState::Capture();
        const QString libraryRoot = MainTilelib->cfg.Rootpath.str();
        const QString folder = tmp.filePath(QStringLiteral("new%1/project").arg(n++));
        messages.clear();

        QTimer everyEvent;
        int events = 0;
        QObject::connect(&everyEvent, &QTimer::timeout, [&] {
            ++events;
            c.meanwhile();
        });
        everyEvent.start(0);
        App().saveProject->show();
        PressSaveMosaic(*App().saveProject, folder);
        everyEvent.stop();
        App().wizard->hide();

        EXPECT_GT(events, 3);
        EXPECT_EQ(MessageTexts(), QStringList{QStringLiteral("The folder does not exists, create?")});
        EXPECT_FALSE(App().saveProject->isVisible());
        EXPECT_EQ(Entries(current.path()), QStringList()) << "nothing lands in the current folder";
        EXPECT_EQ(Entries(folder),
                  (QStringList{"Mosaic.Prj", "MosaicPicture.jpg", "imagelib.dat", "mainimage.jpg", "ready"}));
        EXPECT_EQ(ReadAll(Tilelib_DatFile(otherLibrary)), otherLibraryFile);
        EXPECT_EQ(SavedProjectFolder(), QString()) << "the project open now is not the one saved";
        if (c.sameLibrary) {
            EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), libraryRoot) << "the tiles are still read from the library";
        }

        messages.clear();
        {
            const TFileDialogAnswer answer({PathCombine(folder, QStringLiteral("Mosaic.Prj"))});
            App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_open"))->click();
            EXPECT_TRUE(answer.Answered());
        }
        EXPECT_EQ(MessageTexts(), QStringList());
        const OpenState opened = OpenState::Capture();
        EXPECT_EQ(mproject->cfg.RootPath.str(), folder);
        EXPECT_TRUE(opened.pattern == saved.pattern);
        EXPECT_EQ(opened.cfg.Vcc, saved.cfg.Vcc);
        EXPECT_EQ(opened.cfg.Hcc, saved.cfg.Hcc);
        EXPECT_TRUE(opened.grid == saved.grid);
        EXPECT_TRUE(opened.tiles == saved.tiles);
        EXPECT_EQ(MainImageBmp.size(), QSize(int(saved.cfg.WidthPx / 2), int(saved.cfg.HeightPx / 2)));
    }
    ASSERT_TRUE(QDir::setCurrent(startedIn));
}

// The largest mosaic whose view can be drawn: 100 rows of 101 cells of 199
// pixels make 20099 x 19900 pixels, within the 400 million a view may have.
// A mosaic of cells rebuilt one pixel larger (20200 x 20000) while the view
// still shows the last render is refused by "Save Mosaic" before any question
// or file: opening it again would be refused. The largest saves, opens
// again through "Open" with its view drawn whole, and saves again with that
// view.
TEST_F(ProjectFolderTest, ASaveIsRefusedExactlyWhenTheProjectWouldNotOpenAgain)
{
    const QString folder = tmp.filePath(QStringLiteral("too large"));
    LayoutGrid(100, 101, 200, 0);
    ASSERT_TRUE(mproject->cfg.FullWidthF * mproject->cfg.FullHeightF > Render_MaxPixels);
    App().saveProject->show();
    PressSaveMosaic(*App().saveProject, folder);
    ASSERT_EQ(messages.size(), 1u) << MessageTexts().join(u'\n').toStdString();
    EXPECT_EQ(messages[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("20200 x 20000 pixels is too large")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(App().saveProject->isVisible());
    EXPECT_FALSE(QFileInfo::exists(folder)) << "no folder is made for nothing";
    App().saveProject->hide();

    // The largest, with solid tiles (the cells' colours do not matter). The
    // save checks the project, not the view it is given, so the view of the
    // last render stands in for this one until the open below draws it.
    SolidLibrary solid({0xFFC04020, 0xFF2060A0, 0xFF40A040});
    MainTilelib->cfg.widthPx = MainTilelib->cfg.heightPx = 64;
    LayoutGrid(100, 101, 199, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 101; ++x)
            mproject->Cells[y][x].TileID = (x + y) % 3;
    MainImageBmp = SolidImage(int(mproject->cfg.WidthPx / 2), int(mproject->cfg.HeightPx / 2), 0xFF808080);
    const QSize mainPicture = MainImageBmp.size();
    RenderOption.Draw_BG_Mainbackground = false;
    const std::vector<TCell> grid(&mproject->Cells[0][0], &mproject->Cells[0][0] + GridRowCapacity * GridColCapacity);
    const QString large = NewFolder(QStringLiteral("largest"));
    messages.clear();
    App().saveProject->show();
    PressSaveMosaic(*App().saveProject, large);
    EXPECT_EQ(MessageTexts(), QStringList());
    EXPECT_FALSE(App().saveProject->isVisible());

    // Another project is open meanwhile.
    LayoutGrid(3, 4, 40, 8);
    MainImageBmp = SolidImage(80, 60, 0xFF808080);
    App().mainWindow->Image1 = TImage{};
    messages.clear();
    {
        const TFileDialogAnswer answer({PathCombine(large, QStringLiteral("Mosaic.Prj"))});
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_open"))->click();
        EXPECT_TRUE(answer.Answered());
    }
    EXPECT_EQ(MessageTexts(), QStringList());
    EXPECT_EQ(mproject->cfg.Vcc, 100);
    EXPECT_EQ(mproject->cfg.Hcc, 101);
    EXPECT_TRUE(std::equal(grid.begin(), grid.end(), &mproject->Cells[0][0]));
    EXPECT_EQ(MainImageBmp.size(), mainPicture);
    EXPECT_EQ(App().mainWindow->Image1.Bitmap.size(), QSize(20099, 19900));

    const QString again = NewFolder(QStringLiteral("largest again"));
    App().saveProject->show();
    PressSaveMosaic(*App().saveProject, again);
    EXPECT_EQ(MessageTexts(), QStringList());
    EXPECT_FALSE(App().saveProject->isVisible());
    EXPECT_EQ(QImageReader(PathCombine(again, QStringLiteral("MosaicPicture.jpg"))).size(), QSize(20099, 19900));
    App().mainWindow->Image1 = TImage{};
}

// Opening a project folder whose "ready" is a link to a folder elsewhere
// neither removes nor renames anything there: not files named like a
// writer's temporary files, nor what a commit record names in "ready".
TEST_F(ProjectFolderTest, OpeningTouchesNothingThroughAReadyThatIsALink)
{
    struct Case {
        const char* what;
        bool record;
    } cases[] = {{"a file named like a temporary one", false}, {"a commit record naming entries of ready", true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildRenderedProject(LibraryFolder());
        const QString folder = SavedProject(QStringLiteral("linked%1").arg(n++));
        QTemporaryDir elsewhere;
        const QString ready = PathCombine(folder, QStringLiteral("ready"));
        const QString target = elsewhere.filePath(QStringLiteral("pictures"));
        ASSERT_TRUE(QDir().rename(ready, target));
        ASSERT_TRUE(QFile::link(target, ready));
        ASSERT_TRUE(SafeFile_WriteBytes(PathCombine(target, QStringLiteral(".saving-Keep01")), "the user's own"));
        if (c.record) {
            const QString tile = MainTilelib->items[0].filename.str();
            ASSERT_TRUE(SafeFile_WriteBytes(PathCombine(folder, QString::fromLatin1(CommitRecord)),
                                            "ready/.saving-Keep01 ready/" + tile.toUtf8().toPercentEncoding() + '\n'));
        }
        const QMap<QString, QByteArray> before = FolderFiles(target);

        BuildRenderedProject(LibraryFolder(), 3, 2);
        messages.clear();
        EXPECT_TRUE(App().OpenProject(PathCombine(folder, QStringLiteral("Mosaic.Prj"))))
            << MessageTexts().join(u'\n').toStdString();
        const QMap<QString, QByteArray> after = FolderFiles(target);
        EXPECT_EQ(after.keys(), before.keys());
        EXPECT_TRUE(after == before) << "a file there changed";
        EXPECT_EQ(QFileInfo(ready).symLinkTarget(), target);
    }
}

// Tile names the folder could not keep: a tile named like a writer's
// temporary file would be removed by the next open of the folder, so the
// save refuses it before writing anything; two tiles of one name share one
// picture, which is copied once.
TEST_F(ProjectFolderTest, TileNamesAreCheckedAgainstWhatTheFolderKeeps)
{
    struct Case {
        const char* what;
        const char* first;  // the names of tiles 0 and 1
        const char* second;
        bool saved;
    } cases[] = {
        {"a tile named like a temporary file", ".saving-Tile01", nullptr, false},
        {"two tiles of one name", "twice.jpg", "twice.jpg", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BuildRenderedProject(LibraryFolder());
        // The library's pictures in a folder of the test's own, renamed.
        const QString library = NewFolder(QStringLiteral("lib%1/ready").arg(n)).chopped(6);
        for (int i = 0; i < MainTilelib->Count; ++i) {
            const char* renamed = i == 0 ? c.first : i == 1 ? c.second : nullptr;
            const QString name = renamed ? QString::fromLatin1(renamed) : MainTilelib->items[i].filename.str();
            if (!QFileInfo::exists(PathCombine(library, QStringLiteral("ready/") + name))) {
                ASSERT_TRUE(QFile::copy(MainTilelib->GetFullName(i), PathCombine(library, QStringLiteral("ready/") + name)));
            }
            MainTilelib->items[i].filename.assign(name);
        }
        MainTilelib->cfg.Rootpath.assign(library + QLatin1Char('/'));
        const QString folder = NewFolder(QStringLiteral("names%1").arg(n++));
        messages.clear();
        App().saveProject->show();
        PressSaveMosaic(*App().saveProject, folder);

        EXPECT_EQ(App().saveProject->isVisible(), !c.saved);
        if (!c.saved) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].text.contains(QString::fromLatin1(c.first))) << messages[0].text.toStdString();
            EXPECT_EQ(Entries(folder), QStringList());
            continue;
        }
        EXPECT_EQ(MessageTexts(), QStringList());
        const OpenedProject saved = OpenedProject::Capture();
        ASSERT_TRUE(App().OpenProject(PathCombine(folder, QStringLiteral("Mosaic.Prj"))));
        EXPECT_EQ(OpenedProject::Capture(), saved);
    }
}

TEST_F(ProjectFolderTest, PathsTooLongForTheFilesAreRefusedBeforeAnythingIsWritten)
{
    // 250 bytes of UTF-8 fit the project's slot; an "é" is two bytes.
    QString deep = tmp.path();
    while (deep.toUtf8().size() < 240)
        deep += QStringLiteral("/é%1").arg(deep.size() % 10);
    QString fits = deep;
    while (fits.toUtf8().size() < 250)
        fits += QLatin1Char('a');
    ASSERT_EQ(fits.toUtf8().size(), 250);
    const QString tooLong = fits + QLatin1Char('b');
    for (const QString& folder : {fits, tooLong}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QString error;
        const bool ok = SaveProjectTo(folder, App().mainWindow->Image1.Bitmap, &error);
        SCOPED_TRACE(error.toStdString());
        EXPECT_EQ(ok, folder == fits);
        EXPECT_EQ(Entries(folder).isEmpty(), folder != fits);
        if (ok) {
            EXPECT_EQ(mproject->cfg.RootPath.str(), fits) << "kept whole";
            EXPECT_EQ(Tilelib_ReadCfg(Tilelib_DatFile(fits)).Rootpath.str(), fits + QLatin1Char('/'));
        }
    }
}

TEST_F(ProjectFolderTest, AMovedProjectFolderOpensFromItsNewPlace)
{
    const QString folder = SavedProject(QStringLiteral("p"));
    const QString moved = tmp.filePath(QStringLiteral("moved here"));
    ASSERT_TRUE(QDir().rename(folder, moved));
    ASSERT_TRUE(App().OpenProject(PathCombine(moved, QStringLiteral("Mosaic.Prj"))));
    EXPECT_TRUE(messages.empty()) << MessageTexts().join(u'\n').toStdString();
    EXPECT_EQ(mproject->cfg.RootPath.str(), moved);
    EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), moved + QLatin1Char('/'));
    EXPECT_EQ(ProjectFolderToShow(), moved);
    EXPECT_EQ(Overview_SaveFolder(), moved);
    // Saving again writes into the new place only.
    QString error;
    ASSERT_TRUE(SaveProjectTo(moved, App().mainWindow->Image1.Bitmap, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Tile pictures far larger than their tiles in a project folder that opens:
// a PNG of 7900 x 7900 pixels at 16 bits a channel (some hundred KB on disk,
// 500 MB decoded), refused by its size before it is decoded; and pictures
// whose headers understate what their decoders take: a progressive JPEG of
// 521 bytes claiming 12000 x 12000 pixels, whose decoder holds the
// coefficients of the whole picture (432 MB each) while it decodes it
// reduced; an icon whose directory says 16 x 16 holding that PNG; a GIF of 29
// bytes whose logical screen is 7900 x 7900 pixels (250 MB). The pictures are
// decoded side by side within the decoding budget, or refused before they
// are decoded; their cells stay empty and are reported in a warning.
struct HugeTilePicture {
    const char* what;
    const char* says;  // in the report
    bool decoded;      // decoded before it is refused (as damaged)
};

void PrintTo(const HugeTilePicture& c, std::ostream* os)
{
    *os << c.what;
}

class HugeTilePictures : public ProjectFolderTest, public testing::WithParamInterface<HugeTilePicture> {
};

TEST_P(HugeTilePictures, StayWithinTheDecodingBudgetWhenTheProjectOpens)
{
    const HugeTilePicture& c = GetParam();
    const QString kind = QLatin1String(c.what);
    const QString picture = tmp.filePath(QStringLiteral("picture"));
    if (kind == QLatin1String("PNG")) {
        ASSERT_TRUE(WriteFlatPng16(picture, 7900, 7900));
    } else if (kind == QLatin1String("icon")) {
        const QString png = tmp.filePath(QStringLiteral("deep.png"));
        ASSERT_TRUE(WriteFlatPng16(png, 7900, 7900));
        ASSERT_TRUE(WriteIconHoldingPng(picture, png));
    } else if (kind == QLatin1String("GIF")) {
        ASSERT_TRUE(WriteFileBytes(picture, GifWithScreen({7900, 7900})));
    } else {
        ASSERT_TRUE(WriteJpegClaiming(picture, {12000, 12000}, true));
    }
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(threads, 8));
    const QString folder = SavedProject(QStringLiteral("p"));
    const QString ready = PathCombine(folder, QStringLiteral("ready"));
    const QStringList names = Entries(ready);
    ASSERT_EQ(names.size(), MainTilelib->Count);
    for (const QString& name : names) {
        ASSERT_TRUE(QFile::remove(PathCombine(ready, name)));
        ASSERT_TRUE(QFile::copy(picture, PathCombine(ready, name)));
    }

    const qint64 before = PeakResidentBytes();
    const bool opened = App().OpenProject(PathCombine(folder, QStringLiteral("Mosaic.Prj")));
    const qint64 growth = PeakResidentBytes() - before;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    ASSERT_TRUE(opened);
    // Opening the project takes some memory of its own beside the decodes.
    EXPECT_LT(growth, c.decoded ? DecodingBudgetGrowthBound() : qint64(256) * 1024 * 1024)
        << growth / (1024 * 1024) << " MB";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Warning);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("tile photos could not be loaded")))
        << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QLatin1String(c.says))) << messages[0].text.toStdString();
    EXPECT_TRUE(mproject->Rendered);
    EXPECT_EQ(PictureMemory_Shared().InUse(), 0);
}

INSTANTIATE_TEST_SUITE_P(ProjectFolderTest, HugeTilePictures,
                         testing::Values(HugeTilePicture{"PNG", "7900 x 7900", false},
                                         HugeTilePicture{"progressive JPEG", "damaged or incomplete", true},
                                         HugeTilePicture{"icon", "7900 x 7900", false},
                                         HugeTilePicture{"GIF", "7900 x 7900", false}),
                         [](const testing::TestParamInfo<HugeTilePicture>& info) {
                             std::string name = info.param.what;
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(ProjectFolderTest, HostileProjectFoldersAreRefusedAndChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(const QString& folder)> spoil;
        const char* says;           // part of the message
        const char* fifo = nullptr; // a file replaced by a FIFO, watched while the project opens
    } cases[] = {
        {"truncated project file",
         [](const QString& f) { QFile(PathCombine(f, QStringLiteral("Mosaic.Prj"))).resize(5000); },
         "project file"},
        {"a tile named ../x",
         [](const QString& f) {
             QByteArray name("\x04../x", 5);
             WriteAt(Tilelib_DatFile(f), 800, name);
         },
         "../x"},
        {"no library file", [](const QString& f) { QFile::remove(Tilelib_DatFile(f)); }, "imagelib.dat"},
        {"missing mainimage.jpg", [](const QString& f) { QFile::remove(PathCombine(f, QStringLiteral("mainimage.jpg"))); },
         "mainimage.jpg"},
        {"mainimage.jpg is no picture",
         [](const QString& f) {
             QFile file(PathCombine(f, QStringLiteral("mainimage.jpg")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("no picture");
         },
         "mainimage.jpg"},
        {"imagelib.dat is a FIFO", [](const QString& f) { MakeFifo(Tilelib_DatFile(f)); }, "imagelib.dat",
         "imagelib.dat"},
        {"mainimage.jpg is a FIFO", [](const QString& f) { MakeFifo(PathCombine(f, QStringLiteral("mainimage.jpg"))); },
         "mainimage.jpg", "mainimage.jpg"},
        {"a preview scale the program never writes",
         [](const QString& f) {
             // PreviewScale at byte 480: the view would be drawn 625 times as large.
             QByteArray scale(8, '\0');
             qToLittleEndian(625.0, scale.data());
             WriteAt(PathCombine(f, QStringLiteral("Mosaic.Prj")), 480, scale);
         },
         "preview scale"},
        {"a mosaic too large to draw",
         [](const QString& f) {
             // FullWidthF at byte 392 of the project file.
             QByteArray width(8, '\0');
             qToLittleEndian(1.0e6, width.data());
             WriteAt(PathCombine(f, QStringLiteral("Mosaic.Prj")), 392, width);
         },
         "too large"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = SavedProject(QStringLiteral("hostile%1").arg(n++));
        c.spoil(folder);
        // The open project differs from the saved one.
        BuildRenderedProject(LibraryFolder(), 3, 2);
        RenderOption.Random_level = 3;
        MainImageScale = 0.125;
        mproject->Rendered = false;
        messages.clear();

        const OpenState before = OpenState::Capture();
        std::unique_ptr<TFifoGuard> guard;
        if (c.fifo)
            guard = std::make_unique<TFifoGuard>(PathCombine(folder, QString::fromLatin1(c.fifo)));
        EXPECT_FALSE(App().OpenProject(PathCombine(folder, QStringLiteral("Mosaic.Prj"))));
        if (guard) {
            EXPECT_FALSE(guard->Finish()) << "the open waited on the FIFO";
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].type, TMsgDlgType::Error);
        EXPECT_TRUE(messages[0].text.contains(QString::fromLatin1(c.says))) << messages[0].text.toStdString();
        EXPECT_TRUE(OpenState::Capture() == before);
    }
}

TEST_F(ProjectFolderTest, TheCommandLineProjectOpensAtFirstShowWithTheWizardListsFilled)
{
    const OpenState saved = OpenState::Capture();
    const QString folder = SavedProject(QStringLiteral("p"));
    BuildRenderedProject(LibraryFolder(), 3, 2);
    mproject->Rendered = false;

    StartScreenShown = true; // the starter files have their own tests
    NewAppWindows(); // their wizard's lists are not filled yet
    SampleShown = false;
    OpenArgFlag = true;
    ArgProjectPath = PathCombine(folder, QStringLiteral("Mosaic.Prj"));
    App().mainWindow->FormShow();
    EXPECT_FALSE(OpenArgFlag);
    EXPECT_TRUE(SampleShown);
    EXPECT_TRUE(App().wizard->ListsFilled()) << "the wizard's lists are filled for a later new project";
    EXPECT_TRUE(messages.empty()) << MessageTexts().join(u'\n').toStdString();

    // Filling the lists chose the first library and pattern; the project
    // opened afterwards is the one in place.
    EXPECT_TRUE(mproject->Rendered);
    EXPECT_EQ(MainTilelib->cfg.Rootpath.str(), folder + QLatin1Char('/'));
    EXPECT_EQ(mproject->cfg.Vcc, saved.cfg.Vcc);
    EXPECT_EQ(mproject->cfg.Hcc, saved.cfg.Hcc);
    EXPECT_TRUE(mproject->patterncfg == saved.pattern);
    EXPECT_TRUE(RenderOption == saved.option);
    EXPECT_TRUE(mproject->Cells[1][2] == saved.grid[1 * GridColCapacity + 2]);
}

TEST_F(ProjectFolderTest, MainWindowCommandsShowTheWindows)
{
    StartScreenShown = SampleShown = true;
    App().mainWindow->show();
    auto click = [](const char* name) { App().mainWindow->findChild<QPushButton*>(QString::fromLatin1(name))->click(); };
    click("bt_save");
    EXPECT_TRUE(App().saveProject->isVisible());
    EXPECT_EQ(App().saveProject->parentWidget(), App().mainWindow);
    click("bt_showoverview");
    EXPECT_TRUE(App().overview->isVisible());
    EXPECT_TRUE(messages.empty());
}
