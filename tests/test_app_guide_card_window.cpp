// The guide card window: its controls, the refusal of an unsaved project,
// cards written into the folder the project was saved to (whatever the
// project's stored path says), the question before old cards are replaced
// and the closing question.
#include "AppWindows.h"
#include "GuideCardWindow.h"
#include "MessageDialogs.h"
#include "ProjectFolder.h"
#include "RealProject.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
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
        if (!Form1)
            CreateAppWindows();
        if (!Tilelib_FolderIsLib(LibraryFolder()))
            MakeTileLibrary(LibraryFolder(), QStringLiteral("Guide card test lib"), 6);
    }
    static QString LibraryFolder() { return PathCombine(UserTilelibsDir, QStringLiteral("guidecardlib")); }

    void SetUp() override
    {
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
        return FindChild<T>(fPosCard, name);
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

} // namespace

TEST_F(GuideCardWindowTest, ControlsAndDefaults)
{
    EXPECT_EQ(fPosCard->windowTitle(), QStringLiteral("Position Guide Card"));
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
    const TGuideCardOptions o = fPosCard->Options();
    EXPECT_EQ(o.IndicatorColor, 0xFF00FF00u);
    EXPECT_EQ(o.IndicatorCount, 2);
    EXPECT_EQ(Control<QPushButton>("Button1")->text(), QStringLiteral("Start Output"));
}

// Runs first of the tests that render: nothing has been saved in this run.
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
    ASSERT_TRUE(SaveProjectTo(project.path(), &error)) << error.toStdString();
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
    EXPECT_EQ(fPosCard->ProgressText(), QStringLiteral("Progress %1/%1").arg(expected.size()));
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
