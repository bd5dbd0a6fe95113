// The new library window: its default folder, printed size text and the
// checks of "OK" as tables, the making of the library folder with its
// failures, and the window driven from the wizard's "New Photo Lib".
#include "NewLibraryRules.h"

#include "AppUnderTest.h"
#include "EngineState.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "NewProjectWizard.h"
#include "NewTileLibrary.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The exact byte size the tests expect of the library file made for an empty library, whatever
// cell size or name it was given.
const qint64 EmptyLibFileSize = 66710093;

// Builds the inputs of the new library window in field order; the defaults of 400 x 400 pixels at
// 200 PPI print as 2.00 x 2.00 inch (400 / 200) or 50.80 mm (2 x 25.4), the label text the window
// shows first.
TNewLibInputs Inputs(const QString& name, const QString& folder, int w = 400, int h = 400, double ppi = 200)
{
    return {name, folder, w, h, ppi};
}

} // namespace

// The default folder is the parent, one slash, the name, then year-month-day-hour-minute-second
// with no zero padding: 5 March 2024 at 07:08:09 gives "2024-3-5-7-8-9". A trailing slash on the
// parent is not doubled, and a name of blanks is kept as it stands.
TEST(NewLibraryRules, DefaultFolderJoinsTheNameAndTheClock)
{
    struct Case {
        QString parent, name;
        QDateTime now;
        QString want;
    } cases[] = {
        {"/u/Tilelibs", "New Photo Lib", QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)),
         "/u/Tilelibs/New Photo Lib2024-3-5-7-8-9"},
        {"/u/Tilelibs/", "x", QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "/u/Tilelibs/x2025-12-31-23-59-59"},
        {"/u/Tilelibs", "   ", QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)), "/u/Tilelibs/   2026-1-1-0-0-0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.toStdString());
        EXPECT_EQ(NewLib_DefaultFolder(c.parent, c.name, c.now), c.want);
    }
}

// Each side is pixels divided by PPI, printed with two decimals, and times 25.4 for millimetres:
// 33 / 200 = 0.165 shows as 0.17, and 33 x 25.4 / 200 = 4.191 shows as 4.19. With 1 pixel at 600
// PPI the inch side rounds to 0.00 while the mm side still shows 0.04. A PPI of 0 gives the dash
// text.
TEST(NewLibraryRules, PrintedSizeInInchAndMm)
{
    struct Case {
        int w, h;
        double ppi;
        const char* want;
    } cases[] = {
        {400, 400, 200, "Printed Cell Size :2.00 x 2.00 Inch  or  50.80 x 50.80 mm"},
        {66, 33, 200, "Printed Cell Size :0.33 x 0.17 Inch  or  8.38 x 4.19 mm"},
        {800, 1, 600, "Printed Cell Size :1.33 x 0.00 Inch  or  33.87 x 0.04 mm"},
        {400, 300, 0, "Printed Cell Size : - (the PPI must be more than 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(NewLib_PrintedSizeText(c.w, c.h, c.ppi), QString::fromLatin1(c.want));
    }
}

TEST(NewLibraryRules, ChecksOfOkInTheirOrder)
{
    const QString ok = QStringLiteral("/u/Tilelibs/lib");
    // The folder is "/u/" plus 260 letters, 263 characters in all, which the library record cannot
    // hold.
    const QString longFolder = QStringLiteral("/u/") + QString(260, QLatin1Char('f'));
    // Two bytes a letter in UTF-8: the library's name record holds 255 bytes.
    const QString fullName = QString(127, QChar(0xE9)) + QLatin1Char('a');
    // 128 letters of two bytes each make 256 bytes, one more than the record takes; fullName above
    // is 127 x 2 + 1 = 255 bytes and must still pass.
    const QString longName = QString(128, QChar(0xE9));
    // Each case gives a folder state along with the inputs, so the checks run without touching the
    // disk. A relative folder reported as Missing is still refused rather than offered for
    // creation, so the path checks come before the folder state is looked at.
    struct Case {
        const char* what;
        TNewLibInputs in;
        TNewLibFolder state;
        TNewLibStep::Kind action;
        const char* text; // a part of the message
        TMsgDlgType type;
    } cases[] = {
        {"empty name", Inputs("", ok), TNewLibFolder::Empty, TNewLibStep::Refuse, "Please give your image lib a NAME!",
         TMsgDlgType::Error},
        {"blanks are a name", Inputs("   ", ok), TNewLibFolder::Empty, TNewLibStep::Create, "", TMsgDlgType::Information},
        {"a name with a slash", Inputs("a/b", ok), TNewLibFolder::Empty, TNewLibStep::Refuse, "cannot hold",
         TMsgDlgType::Error},
        {"a name with a backslash", Inputs("a\\b", ok), TNewLibFolder::Empty, TNewLibStep::Refuse, "cannot hold",
         TMsgDlgType::Error},
        {"a name of ..", Inputs("..", ok), TNewLibFolder::Empty, TNewLibStep::Refuse, "cannot hold",
         TMsgDlgType::Error},
        {"dots inside a name", Inputs("My..Lib", ok), TNewLibFolder::Empty, TNewLibStep::Create, "",
         TMsgDlgType::Information},
        {"a name of 255 bytes", Inputs(fullName, ok), TNewLibFolder::Empty, TNewLibStep::Create, "",
         TMsgDlgType::Information},
        {"a name of 256 bytes", Inputs(longName, ok), TNewLibFolder::Empty, TNewLibStep::Refuse,
         "at most 255 bytes, it has 256", TMsgDlgType::Error},
        {"empty folder field", Inputs("lib", ""), TNewLibFolder::Missing, TNewLibStep::Refuse,
         "Please select a folder to store your image lib!", TMsgDlgType::Error},
        {"a relative folder", Inputs("lib", "Tilelibs/lib"), TNewLibFolder::Missing, TNewLibStep::Refuse, "full path",
         TMsgDlgType::Error},
        {"a folder with ..", Inputs("lib", "/u/Tilelibs/../../etc"), TNewLibFolder::Empty, TNewLibStep::Refuse,
         "full path", TMsgDlgType::Error},
        {"a folder too long for the library record", Inputs("lib", longFolder), TNewLibFolder::Missing,
         TNewLibStep::Refuse, "too long", TMsgDlgType::Error},
        {"width 0", Inputs("lib", ok, 0, 400), TNewLibFolder::Empty, TNewLibStep::Refuse, "more than 0",
         TMsgDlgType::Error},
        {"height 0", Inputs("lib", ok, 400, 0), TNewLibFolder::Empty, TNewLibStep::Refuse, "more than 0",
         TMsgDlgType::Error},
        {"PPI 0", Inputs("lib", ok, 400, 400, 0), TNewLibFolder::Empty, TNewLibStep::Refuse, "more than 0",
         TMsgDlgType::Error},
        {"a file, not a folder", Inputs("lib", ok), TNewLibFolder::NotAFolder, TNewLibStep::Refuse, "is a file",
         TMsgDlgType::Error},
        {"a folder with entries", Inputs("lib", ok), TNewLibFolder::NotEmpty, TNewLibStep::Refuse,
         "The folder is not empty, Please select an empty folder", TMsgDlgType::Warning},
        {"a missing folder", Inputs("lib", ok), TNewLibFolder::Missing, TNewLibStep::AskCreate,
         "The folder does not exists, create?", TMsgDlgType::Confirmation},
        {"an empty folder", Inputs("lib", ok), TNewLibFolder::Empty, TNewLibStep::Create, "",
         TMsgDlgType::Information},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The listed folder is the direct parent of every absolute folder here, so no case should
        // raise the outside question.
        const TNewLibStep step = NewLib_CheckOK(c.in, c.state, QStringLiteral("/u/Tilelibs"));
        EXPECT_EQ(step.Action, c.action);
        EXPECT_TRUE(step.OutsideQuestion.isEmpty());
        EXPECT_TRUE(step.Text.contains(QString::fromLatin1(c.text))) << step.Text.toStdString();
        // Create carries no message, so its type is not compared.
        if (step.Action != TNewLibStep::Create) {
            EXPECT_EQ(step.Type, c.type);
        }
    }
    // Given with a trailing slash, the listed folder must still count as the parent of
    // "/u/Tilelibs/lib"; the same call also shows which buttons a refusal and the create question
    // offer.
    const QString listed = QStringLiteral("/u/Tilelibs/");
    EXPECT_EQ(NewLib_CheckOK(Inputs("", ok), TNewLibFolder::Empty, listed).Buttons,
              QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(NewLib_CheckOK(Inputs("lib", ok), TNewLibFolder::Missing, listed).Buttons,
              QMessageBox::Yes | QMessageBox::No);
    // A library outside the listed folder, or deeper inside it, would be
    // listed nowhere: the user is asked first.
    for (const char* elsewhere : {"/media/usb/lib", "/u/Tilelibs/group/lib"}) {
        SCOPED_TRACE(elsewhere);
        const TNewLibStep step = NewLib_CheckOK(Inputs("lib", elsewhere), TNewLibFolder::Empty, listed);
        EXPECT_EQ(step.Action, TNewLibStep::Create);
        // The question names the listed folder, here without the trailing slash it was given with.
        EXPECT_TRUE(step.OutsideQuestion.contains(QStringLiteral("/u/Tilelibs"))) << step.OutsideQuestion.toStdString();
    }
}

// A folder holding only a hidden entry counts as not empty, and a path whose parent is also
// missing is simply Missing.
TEST(NewLibraryRules, FolderStates)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    const QString hidden = dir.filePath(QStringLiteral("hidden"));
    const QString file = dir.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QDir().mkpath(empty));
    ASSERT_TRUE(QDir().mkpath(hidden));
    // Opening a QFile for writing makes the empty file; the temporary object closes it at the end
    // of the statement.
    QFile(PathCombine(hidden, QStringLiteral(".x"))).open(QIODevice::WriteOnly);
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_EQ(NewLib_FolderState(empty), TNewLibFolder::Empty);
    EXPECT_EQ(NewLib_FolderState(hidden), TNewLibFolder::NotEmpty);
    EXPECT_EQ(NewLib_FolderState(file), TNewLibFolder::NotAFolder);
    EXPECT_EQ(NewLib_FolderState(dir.filePath(QStringLiteral("missing/deeper"))), TNewLibFolder::Missing);
}

// The windows are made once for the whole suite and shared by every test, so each test must leave
// them hidden and the shared library state as it expects to find it.
class NewLibrary : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NewAppWindows();
    }
    void SetUp() override
    {
        // Every message box is routed here: its text is recorded and answer_ is returned at once,
        // so no dialog ever waits for a user.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages_.append(text);
            return answer_;
        });
        // The library the windows were editing before.
        EditTilelib->emptytilelib();
        // The name "before" and Count 3 mark the library being edited, so a failed creation can be
        // shown to have left it untouched.
        EditTilelib->cfg.name.assign(QStringLiteral("before"));
        EditTilelib->Count = 3;
    }
    // The handler captures this fixture, so it is cleared before the fixture is destroyed.
    void TearDown() override { SetMessageDlgHandler({}); }

    template <typename T>
    static T* Control(QWidget* w, const char* name)
    {
        return FindChild<T>(w, name);
    }

    // The libraries a test makes in the user's folder meet no other test's.
    TFreshFolder userLibraries_{UserTilelibsDir};
    // Holds the folders of tests that create libraries outside the user's folder; removed with the
    // fixture.
    QTemporaryDir dir_;
    QStringList messages_;
    // Yes by default, so the create question succeeds unless a test says No.
    QMessageBox::StandardButton answer_ = QMessageBox::Yes;
};

TEST_F(NewLibrary, MakesTheFolderAndAnEmptyLibrary)
{
    // Neither "deeper" nor "My lib" exists yet, so passing true lets the creation make both
    // levels.
    const QString folder = dir_.filePath(QStringLiteral("deeper/My lib"));
    QString error;
    ASSERT_TRUE(NewLib_Create(Inputs("My lib", folder, 120, 90, 300), true, &error)) << error.toStdString();
    for (const char* sub : {"source", "ready"})
        EXPECT_TRUE(QDir(PathCombine(folder, QString::fromLatin1(sub))).isEmpty()) << sub;
    // The file size does not depend on the 120 x 90 cell.
    EXPECT_EQ(QFileInfo(Tilelib_DatFile(folder)).size(), EmptyLibFileSize);
    QImageReader preview(Tilelib_PreviewFile(folder));
    EXPECT_EQ(preview.format(), QByteArray("jpeg"));
    // The preview is a 512 x 512 JPEG for any cell size.
    EXPECT_EQ(preview.size(), QSize(512, 512));

    // EditTilelib holds the new library, read back from its file.
    const TtileLibCfg& c = EditTilelib->cfg;
    EXPECT_EQ(EditTilelib->Count, 0);
    EXPECT_EQ(c.name.str(), QStringLiteral("My lib"));
    EXPECT_EQ(c.brand.str(), QStringLiteral("N/A"));
    // The stored root path ends with a slash.
    EXPECT_EQ(c.Rootpath.str(), folder + QLatin1Char('/'));
    EXPECT_EQ(c.widthPx, 120);
    EXPECT_EQ(c.heightPx, 90);
    // With the unit at 1 the sizes are in inches: 120 / 300 = 0.4 and 90 / 300 = 0.3.
    EXPECT_EQ(c.SizeUnit, 1);
    EXPECT_EQ(c.DPI, 300.0f);
    EXPECT_FLOAT_EQ(c.Widthf, 0.4f);
    EXPECT_FLOAT_EQ(c.Heightf, 0.3f);
    EXPECT_EQ(Tilelib_ReadCfg(Tilelib_DatFile(folder)).name.str(), QStringLiteral("My lib"));
}

TEST_F(NewLibrary, AFailedCreationLeavesNothingBehind)
{
    // Each case blocks one step of the creation, then checks the error names the blocked thing and
    // which entries are left in the folder afterwards.
    struct Case {
        const char* what;
        QString folder;
        bool createFolder;
        std::function<void(const QString&)> setUp;
        const char* reason;
        QStringList leftOver; // entries of the folder afterwards
    } cases[] = {
        {"the parent is a file", dir_.filePath(QStringLiteral("plain/lib")), true,
         [this](const QString&) { QFile(dir_.filePath(QStringLiteral("plain"))).open(QIODevice::WriteOnly); },
         "Cannot create the folder", {}},
        {"the library file cannot be written", dir_.filePath(QStringLiteral("datdir")), false,
         [](const QString& f) { QDir().mkpath(Tilelib_DatFile(f)); }, "imagelib.dat", {"imagelib.dat"}},
        {"the preview cannot be written", dir_.filePath(QStringLiteral("pvdir")), false,
         [](const QString& f) { QDir().mkpath(Tilelib_PreviewFile(f)); }, "preview.jpg", {"preview.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Making the blocking directory with mkpath also makes the library folder, which is why
        // those cases pass false for creating it.
        c.setUp(c.folder);
        QString error;
        EXPECT_FALSE(NewLib_Create(Inputs("lib", c.folder), c.createFolder, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.reason))) << error.toStdString();
        // Only the blocking entry remains: in the preview case the library file written before it
        // must be gone as well, and in the first case the folder was never made.
        EXPECT_EQ(QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), c.leftOver);
        // The library being edited is replaced only after a successful creation.
        EXPECT_EQ(EditTilelib->cfg.name.str(), QStringLiteral("before"));
        EXPECT_EQ(EditTilelib->Count, 3);
    }
    // A folder the creation made itself goes as a whole.
    const QString made = dir_.filePath(QStringLiteral("made/by/ok"));
    // "made" exists and "made/by" is a plain file, so the creation cannot make "made/by/ok" and
    // must not remove the file it did not make.
    QDir().mkpath(dir_.filePath(QStringLiteral("made")));
    QFile(dir_.filePath(QStringLiteral("made/by"))).open(QIODevice::WriteOnly);
    EXPECT_FALSE(NewLib_Create(Inputs("lib", made), true));
    EXPECT_TRUE(QFileInfo(dir_.filePath(QStringLiteral("made/by"))).isFile()) << "what was there stays";
}

TEST_F(NewLibrary, WindowFromTheWizardMakesTheLibraryAndOpensTheEditor)
{
    QWidget* w = App().newTileLibrary;
    // The wizard has a library chosen; it stays chosen when the lists are
    // filled again with the new library before it.
    const QString chosen = PathCombine(UserTilelibsDir, QStringLiteral("z_chosen"));
    // The chosen library sits in the user's folder and sorts after "Holiday", so the later refill
    // puts the new library ahead of it.
    ASSERT_TRUE(NewLib_Create(Inputs("Chosen", chosen), true));
    // Refilling the lists lets the wizard see the library just made and choose it.
    App().wizard->InitWizardLists();
    QListWidget* wizardNames = Control<QListWidget>(App().wizard, "lb_imgliblist");
    ASSERT_EQ(wizardNames->currentItem()->text(), QStringLiteral("Chosen"));
    App().libraryBrowser->show();
    // The wizard's "New Photo Lib" names the library and hides the browser.
    Control<QPushButton>(App().wizard, "Button9")->click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(App().libraryBrowser->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Create New Image Lib"));
    QLineEdit* name = Control<QLineEdit>(w, "eimglibname");
    QLineEdit* folder = Control<QLineEdit>(w, "Efolder");
    EXPECT_EQ(name->text(), QStringLiteral("New Photo Lib"));
    EXPECT_TRUE(folder->text().startsWith(PathCombine(UserTilelibsDir, QStringLiteral("New Photo Lib20"))))
        << folder->text().toStdString();
    EXPECT_EQ(Control<QLabel>(w, "LabelImgSize")->text(),
              QStringLiteral("Printed Cell Size :2.00 x 2.00 Inch  or  50.80 x 50.80 mm"));
    Control<QSpinBox>(w, "SpinBox_cw")->setValue(66);
    Control<QSpinBox>(w, "SpinBox_ch")->setValue(66);
    // 66 / 200 = 0.33 on both sides once the spin boxes change.
    EXPECT_TRUE(Control<QLabel>(w, "LabelImgSize")->text().contains(QStringLiteral("0.33 x 0.33 Inch")));

    // A key released in the name field names the folder anew, also after
    // the folder was typed.
    folder->setText(QStringLiteral("/somewhere/else"));
    // Any key release in the name field makes the folder again from the name, overwriting a folder
    // the user typed.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(name, &release);
    EXPECT_TRUE(folder->text().startsWith(PathCombine(UserTilelibsDir, QStringLiteral("New Photo Lib"))));

    // A name that would lead elsewhere is refused; the window stays.
    name->setText(QStringLiteral("../escape"));
    // The slash in "../escape" makes the OK checks refuse it with a single message, so no library
    // is made and the window stays open.
    Control<QPushButton>(w, "Button2")->click();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_FALSE(LibCreatedFlag);
    EXPECT_TRUE(w->isVisible());

    // No to the questions makes nothing: a folder outside the listed one,
    // and the missing folder.
    name->setText(QStringLiteral("Holiday"));
    answer_ = QMessageBox::No;
    // The first target lies outside the listed folder and raises the outside question; the second
    // lies in it but is missing and raises the create question. Each asks exactly once, and No
    // leaves nothing on disk.
    for (const QString& target : {dir_.filePath(QStringLiteral("Holiday lib")),
                                  PathCombine(UserTilelibsDir, QStringLiteral("Holiday lib"))}) {
        folder->setText(target);
        messages_.clear();
        Control<QPushButton>(w, "Button2")->click();
        EXPECT_EQ(messages_.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_FALSE(LibCreatedFlag);
    }

    // Yes makes it: the editor opens on it; the browser and the wizard list it.
    const QString target = PathCombine(UserTilelibsDir, QStringLiteral("Holiday lib"));
    answer_ = QMessageBox::Yes;
    messages_.clear();
    Control<QPushButton>(w, "Button2")->click();
    // The target is directly in the user's folder, so the create question is the only one asked.
    EXPECT_EQ(messages_, QStringList{QStringLiteral("The folder does not exists, create?")});
    EXPECT_TRUE(LibCreatedFlag);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(App().libraryEditor->isVisible());
    EXPECT_FALSE(App().libraryEditor->ReadOnly());
    EXPECT_EQ(EditTilelib->cfg.name.str(), QStringLiteral("Holiday"));
    EXPECT_EQ(EditTilelib->cfg.widthPx, 66);
    EXPECT_EQ(SelectedLibPath, target);
    const QListWidget* browserNames = Control<QListWidget>(App().libraryBrowser, "ListBox1");
    ASSERT_NE(browserNames->currentItem(), nullptr);
    EXPECT_EQ(browserNames->currentItem()->text(), QStringLiteral("Holiday"));
    const QListWidget* wizardPaths = Control<QListWidget>(App().wizard, "lb_imgliblist_fullname");
    EXPECT_FALSE(wizardPaths->findItems(target, Qt::MatchExactly).isEmpty());
    ASSERT_NE(wizardNames->currentItem(), nullptr);
    EXPECT_EQ(wizardNames->currentItem()->text(), QStringLiteral("Chosen"));
    // The new library now comes first, so the chosen library keeps its selection but moves to row
    // 1.
    EXPECT_EQ(wizardNames->currentRow(), 1);
    // The next cells are laid out with the library still chosen.
    ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png"))));
    Control<QPushButton>(App().wizard, "Button4")->click(); // "Preview"
    // The preview lays out cells with the chosen library, not the one just made and opened in the
    // editor.
    EXPECT_EQ(MainTilelib->cfg.name.str(), QStringLiteral("Chosen"));
    App().libraryEditor->hide();
}

// Each case reopens the window from the wizard and gives it its own folder, so a created library
// never fills the next case's folder.
TEST_F(NewLibrary, TheNameIsStoredWholeOrRefused)
{
    QWidget* w = App().newTileLibrary;
    // Two bytes a letter in UTF-8.
    const QString longName = QString(128, QChar(0xE9));
    const QString fullName = QString(127, QChar(0xE9)) + QLatin1Char('a');
    struct Case {
        QString name;
        bool created;
    } cases[] = {
        {QStringLiteral("My..Lib"), true},
        {fullName, true},
        {longName, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Control<QPushButton>(App().wizard, "Button9")->click();
        ASSERT_TRUE(w->isVisible());
        Control<QLineEdit>(w, "eimglibname")->setText(c.name);
        const QString target = dir_.filePath(QStringLiteral("lib%1").arg(n++));
        Control<QLineEdit>(w, "Efolder")->setText(target);
        messages_.clear();
        // Taken before the click, so a refused name can be shown to leave the edited library as it
        // was.
        const QString edited = EditTilelib->cfg.name.str();
        Control<QPushButton>(w, "Button2")->click();
        EXPECT_EQ(LibCreatedFlag, c.created);
        EXPECT_EQ(QFileInfo::exists(target), c.created);
        if (c.created) {
            EXPECT_FALSE(w->isVisible());
            // Compared as std::string so that a failure prints the names in readable form.
            EXPECT_EQ(EditTilelib->cfg.name.str().toStdString(), c.name.toStdString());
            EXPECT_EQ(Tilelib_ReadCfg(Tilelib_DatFile(target)).name.str().toStdString(), c.name.toStdString());
        } else {
            EXPECT_TRUE(w->isVisible());
            ASSERT_EQ(messages_.size(), 1);
            EXPECT_TRUE(messages_[0].contains(QStringLiteral("at most 255 bytes"))) << messages_[0].toStdString();
            EXPECT_EQ(EditTilelib->cfg.name.str().toStdString(), edited.toStdString()) << "the edited library stays";
        }
    }
    // The windows are shared with later tests and are left hidden.
    w->hide();
    App().libraryEditor->hide();
}
