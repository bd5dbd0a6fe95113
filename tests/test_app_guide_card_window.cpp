// The guide card window: its controls, the refusal of an unsaved project,
// cards written into the folder the project was saved to (whatever the
// project's stored path says), the question before old cards are replaced,
// the closing question, and a new mosaic that waits for its own save instead
// of writing into the folder of the project saved before.
#include "AppUnderTest.h"
#include "BusyCursor.h"
#include "GuideCardWindow.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "NewProjectWizard.h"
#include "ProjectFolder.h"
#include "RealProject.h"
#include "SaveProject.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Message {
    QString text;
    TMsgDlgType type;
    QMessageBox::StandardButtons buttons;
};

class GuideCardWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Tilelib_FolderIsLib(LibraryFolder()))
            MakeTileLibrary(LibraryFolder(), QStringLiteral("Guide card test lib"), 6);
    }
    static QString LibraryFolder() { return PathCombine(UserTilelibsDir, QStringLiteral("guidecardlib")); }

    void SetUp() override
    {
        // No project saved yet, and the window's options as it opens.
        NewAppWindows();
        mainformScreenScale = 1;
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons) {
            messages.push_back({text, type, buttons});
            const QMessageBox::StandardButton answer = answers.isEmpty() ? QMessageBox::No : answers.takeFirst();
            return answer;
        });
    }
    void TearDown() override { SetMessageDlgHandler({}); }

    template <typename T>
    static T* Control(const char* name)
    {
        return FindChild<T>(App().guideCards, name);
    }
    void Start()
    {
        messages.clear();
        Control<QPushButton>("Button1")->click();
    }

    std::vector<Message> messages;
    QList<QMessageBox::StandardButton> answers;
};

QStringList Cards(const QString& project)
{
    return QDir(PathCombine(project, QStringLiteral("GuideCard"))).entryList(QDir::Files, QDir::Name);
}

// The cards of a project folder by name, with their bytes.
QMap<QString, QByteArray> CardFiles(const QString& project)
{
    QMap<QString, QByteArray> files;
    const QDir dir(PathCombine(project, QStringLiteral("GuideCard")));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, f.readAll());
    }
    return files;
}

void ClickMain(const char* name)
{
    FindChild<QPushButton>(App().mainWindow, name)->click();
}

// Saves the project through the save window into an empty folder (no question).
void SaveThroughWindow(const QString& folder)
{
    ClickMain("bt_save");
    FindChild<QLineEdit>(App().saveProject, "ed_projectname")->setText(QStringLiteral("Cards"));
    FindChild<QLineEdit>(App().saveProject, "ed_projectfolder")->setText(folder);
    FindChild<QPushButton>(App().saveProject, "Button2")->click();
    ASSERT_TRUE(QFileInfo::exists(PathCombine(folder, QStringLiteral("Mosaic.Prj"))));
}

} // namespace

TEST_F(GuideCardWindowTest, ControlsAndDefaults)
{
    EXPECT_EQ(App().guideCards->windowTitle(), QStringLiteral("Position Guide Card"));
    EXPECT_TRUE(Control<QRadioButton>("rb4x6")->isChecked());
    EXPECT_FALSE(Control<QRadioButton>("RadioButton2")->isEnabled());
    struct Spin {
        const char* name;
        int min, max, value;
    } spins[] = {{"SpinBox_indicatorcount", 1, 5, 2},
                 {"SpinBox_indicatorsize", 20, 100, 50},
                 {"SpinBox_indiLinesize", 1, 10, 5}};
    for (const Spin& s : spins) {
        SCOPED_TRACE(s.name);
        const QSpinBox* b = Control<QSpinBox>(s.name);
        EXPECT_EQ(b->minimum(), s.min);
        EXPECT_EQ(b->maximum(), s.max);
        EXPECT_EQ(b->value(), s.value);
    }
    const TGuideCardOptions o = App().guideCards->Options();
    EXPECT_EQ(o.IndicatorColor, 0xFF00FF00u);
    EXPECT_EQ(o.IndicatorCount, 2);
    EXPECT_EQ(Control<QPushButton>("Button1")->text(), QStringLiteral("Start Output"));
}

TEST_F(GuideCardWindowTest, AnUnsavedProjectWritesNothing)
{
    BuildRenderedProject(LibraryFolder());
    ASSERT_TRUE(SavedProjectFolder().isEmpty());
    // A path inside the project is no saved folder.
    QTemporaryDir elsewhere;
    mproject->cfg.RootPath.assign(elsewhere.path());
    Start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              QStringLiteral("your project is not saved yet, please save your project before create the guide card"));
    EXPECT_EQ(messages[0].type, TMsgDlgType::Information);
    EXPECT_EQ(messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_TRUE(Cards(elsewhere.path()).isEmpty());
}

TEST_F(GuideCardWindowTest, CardsGoIntoTheSavedFolderAfterOneQuestion)
{
    BuildRenderedProject(LibraryFolder());
    QTemporaryDir project;
    QString error;
    ASSERT_TRUE(SaveProjectTo(project.path(), App().mainWindow->Image1.Bitmap, &error)) << error.toStdString();
    ASSERT_EQ(SavedProjectFolder(), QDir::cleanPath(project.path()));
    // A project path read from a file (the wizard's quick load) does not move the cards.
    QTemporaryDir elsewhere;
    mproject->cfg.RootPath.assign(elsewhere.path());

    QStringList expected;
    for (int32_t t = 0; t < MainTilelib->Count; ++t)
        for (int y = 0; y < mproject->cfg.Vcc && !expected.contains(GuideCard_FileName(t)); ++y)
            for (int x = 0; x < mproject->cfg.Hcc; ++x)
                if (mproject->Cells[y][x].TileID == t) {
                    expected << GuideCard_FileName(t);
                    break;
                }
    expected.sort();

    Start(); // the closing question is answered No
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("GuideCard output finished, open card folder?"));
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(Cards(project.path()), expected);
    EXPECT_TRUE(Cards(elsewhere.path()).isEmpty());
    EXPECT_EQ(App().guideCards->ProgressText(), QStringLiteral("Progress %1/%1").arg(expected.size()));
    EXPECT_FALSE(AppBusy());

    // Cards are there now: one question first, and No keeps them as they are.
    const QString stale = PathCombine(PathCombine(project.path(), QStringLiteral("GuideCard")), GuideCard_FileName(99));
    QFile(stale).open(QIODevice::WriteOnly);
    Start();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Confirmation);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("Replace them?")));
    EXPECT_TRUE(QFile::exists(stale));

    answers = {QMessageBox::Yes, QMessageBox::No};
    Start();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, QStringLiteral("GuideCard output finished, open card folder?"));
    EXPECT_EQ(Cards(project.path()), expected) << "the card of a tile no longer used is gone";
}

TEST_F(GuideCardWindowTest, ANewMosaicWaitsForItsOwnSave)
{
    // The wizard makes the mosaics: the library of these tests, a real
    // picture, a grid pattern.
    for (const QString& file : {QStringLiteral("10_Rectangle.pat"), QStringLiteral("10_Rectangle.pat.jpg")}) {
        QFile::remove(PathCombine(UserPatternsDir, file));
        ASSERT_TRUE(QFile::copy(PathCombine(SourceDir(), QStringLiteral("resources/patterns/") + file),
                                PathCombine(UserPatternsDir, file)));
    }
    App().wizard->InitWizardLists();
    const QList<QListWidgetItem*> lib =
        FindChild<QListWidget>(App().wizard, "lb_imgliblist_fullname")->findItems(LibraryFolder(), Qt::MatchExactly);
    ASSERT_EQ(lib.size(), 1);
    FindChild<QListWidget>(App().wizard, "lb_imgliblist")->setCurrentRow(lib[0]->listWidget()->row(lib[0]));
    ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QString::fromLatin1(RealMainPicture))));
    FindChild<QTabWidget>(App().wizard, "TabPattern")->setCurrentIndex(0);
    FindChild<QSpinBox>(App().wizard, "sbhcc")->setValue(6);
    FindChild<QSpinBox>(App().wizard, "sbvcc")->setValue(4);
    QPushButton* render = FindChild<QPushButton>(App().wizard, "Button16");

    struct Case {
        const char* what;
        bool inWizard; // else in the main window
        const char* button;
    } cases[] = {
        {"New", false, "bt_new"},
        {"a render in the wizard, open since the save", true, "Button16"},
    };
    QTemporaryDir folders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Project A, rendered, saved, with its cards.
        render->click();
        ASSERT_TRUE(mproject->Rendered);
        // The library is read from the folder saved last: the folders stay.
        const QString a = folders.filePath(QStringLiteral("A %1").arg(c.button));
        const QString b = folders.filePath(QStringLiteral("B %1").arg(c.button));
        ASSERT_TRUE(QDir().mkpath(a) && QDir().mkpath(b));
        SaveThroughWindow(a);
        ClickMain("bt_poscard");
        ASSERT_TRUE(App().guideCards->isVisible());
        Start();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("GuideCard output finished, open card folder?"));
        const QMap<QString, QByteArray> cardsOfA = CardFiles(a);
        ASSERT_FALSE(cardsOfA.isEmpty());

        // A new mosaic: its cards wait for its own save, whatever the
        // user answers, and A's cards stay as they are.
        QWidget* owner = c.inWizard ? static_cast<QWidget*>(App().wizard) : App().mainWindow;
        FindChild<QPushButton>(owner, c.button)->click();
        messages.clear();
        answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes};
        ClickMain("bt_poscard");
        Control<QPushButton>("Button1")->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text,
                  QStringLiteral("your project is not saved yet, please save your project before create the guide card"));
        EXPECT_EQ(CardFiles(a), cardsOfA);
        // Nor do the other outputs offer A's folder.
        EXPECT_EQ(ProjectFolderToShow(), UserDir);

        // Rendered and saved, the new mosaic's cards go into its own folder.
        answers.clear();
        render->click();
        SaveThroughWindow(b);
        Start();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, QStringLiteral("GuideCard output finished, open card folder?"));
        EXPECT_FALSE(Cards(b).isEmpty());
        EXPECT_EQ(CardFiles(a), cardsOfA);
        App().wizard->hide();
        App().saveProject->hide();
    }
}
