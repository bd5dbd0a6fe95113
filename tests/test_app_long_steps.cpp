// Feedback during the steps that block the windows: each shows the wait
// cursor while it runs and moves its progress bar, which ends at 0; the
// cursor is back to normal and the program no longer busy afterwards.
#include "AppUnderTest.h"
#include "BusyCursor.h"
#include "GroutColor.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "NewProjectWizard.h"
#include "Overview.h"
#include "ProjectFolder.h"
#include "RealProject.h"
#include "SaveProject.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Only the top of Qt's override cursor stack is checked; it is null when no override is set.
bool WaitCursorShown()
{
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

// What a progress bar went through while a step ran: its highest value and
// whether the wait cursor showed at every change.
class BarWatch {
public:
    explicit BarWatch(QProgressBar* bar)
    {
        // The bar is the connection's context, so the connection also ends if the bar is
        // destroyed; the destructor disconnects so the lambda never runs on a destroyed watch.
        connection_ = QObject::connect(bar, &QProgressBar::valueChanged, bar, [this](int value) {
            Highest = std::max(Highest, value);
            // Combined with and: a single change made without the wait cursor leaves the flag
            // false for the rest of the step.
            WaitCursorThroughout = WaitCursorThroughout && WaitCursorShown();
        });
    }
    ~BarWatch() { QObject::disconnect(connection_); }
    BarWatch(const BarWatch&) = delete;
    BarWatch& operator=(const BarWatch&) = delete;

    // Starts at 0, so a bar that never rises above 0 fails the check that it moved.
    int Highest = 0;
    bool WaitCursorThroughout = true;

private:
    QMetaObject::Connection connection_;
};

template <typename T>
T* ControlOf(QWidget* window, const char* name)
{
    return FindChild<T>(window, name);
}

void Click(QWidget* window, const char* button)
{
    // No null check: a wrong button name crashes the test rather than failing it.
    ControlOf<QPushButton>(window, button)->click();
}

class LongSteps : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NewAppWindows();
        // The library is built only when the folder is not already a library, so later runs reuse
        // it.
        const QString library = PathCombine(UserTilelibsDir, QStringLiteral("longstepslib"));
        if (!Tilelib_FolderIsLib(library))
            MakeTileLibrary(library, QStringLiteral("Long steps lib"), 6);
        CopyProgramPattern(QStringLiteral("10_Rectangle.pat"));
        // Fills the wizard's lists after the pattern file has been copied, so that pattern is
        // among them.
        App().wizard->InitWizardLists();
    }

    void SetUp() override
    {
        mainformScreenScale = 1;
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageDlgHandler({}); }

    QStringList messages;
};

} // namespace

TEST_F(LongSteps, ShowTheWaitCursorAndMoveTheirBars)
{
    // A real picture split into 12 by 10 cells gives every step enough work to move its bar.
    ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QString::fromLatin1(RealMainPicture))));
    ControlOf<QSpinBox>(App().wizard, "sbhcc")->setValue(12);
    ControlOf<QSpinBox>(App().wizard, "sbvcc")->setValue(10);
    QTemporaryDir tmp;
    const QString saved = tmp.filePath(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(saved));

    // In this order: each step works on the mosaic the steps before made.
    struct Step {
        const char* name;
        QWidget* window;
        const char* bar;
        std::function<void()> run;
    } steps[] = {
        {"cell preview", App().wizard, "pbar2", [] { Click(App().wizard, "Button4"); }},
        {"render", App().wizard, "pbar1", [] { Click(App().wizard, "Button16"); }},
        {"overview repaint", App().overview, "Overview_pbar1", [] { Click(App().overview, "Button1"); }},
        {"view of the tile photos", App().mainWindow, "ProgressBar_mainform", [] { Click(App().mainWindow, "bt_tilepic"); }},
        {"view of the cell colours", App().mainWindow, "ProgressBar_mainform", [] { Click(App().mainWindow, "bt_sourcecolor"); }},
        {"grout colour", App().mainWindow, "ProgressBar_mainform",
         [] {
             Click(App().mainWindow, "bt_groutcolor");
             Click(App().groutColor, "Button1");
             App().groutColor->hide();
         }},
        {"save", App().mainWindow, "ProgressBar_mainform",
         [&] {
             ControlOf<QLineEdit>(App().saveProject, "ed_projectfolder")->setText(saved);
             Click(App().saveProject, "Button2");
         }},
        {"open", App().overview, "Overview_pbar1",
         [&] {
             const TFileDialogAnswer answer({PathCombine(saved, QStringLiteral("Mosaic.Prj"))});
             Click(App().mainWindow, "bt_open");
             EXPECT_TRUE(answer.Answered());
         }},
    };
    // The watch is made right before each step and destroyed after it, so it sees only that step's
    // changes.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QProgressBar* bar = ControlOf<QProgressBar>(s.window, s.bar);
        BarWatch watch(bar);
        s.run();
        // Any message means the step failed or asked something; it is printed and then cleared for
        // the next step.
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        messages.clear();
        EXPECT_GT(watch.Highest, 0) << "the bar moved";
        EXPECT_TRUE(watch.WaitCursorThroughout);
        // After each step the bar is back at 0, no override cursor is left and the busy state has
        // ended.
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(AppBusy());
    }
    // The save step really wrote the project file that the open step then loaded.
    EXPECT_TRUE(QFile::exists(PathCombine(saved, QStringLiteral("Mosaic.Prj"))));
}
