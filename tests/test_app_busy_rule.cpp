// One rule for a click that comes while a long step runs (a render, a save,
// the page output): it never reaches the control, one notice names the step,
// and afterwards every window shows the choices in effect and nothing extra
// has run. Questions open above every window, also above those that stay on
// top.
#include "AppUnderTest.h"
#include "BusyCursor.h"
#include "GroutColor.h"
#include "GuideCardWindow.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "NewProjectWizard.h"
#include "NewTileLibrary.h"
#include "Overview.h"
#include "Patterns.h"
#include "RealProject.h"
#include "RobotCodeWindow.h"
#include "SaveProject.h"
#include "TileCountWindow.h"
#include "WorkPlanWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString RectanglePattern = QStringLiteral("10_Rectangle.pat");
const QString EllipsePattern = QStringLiteral("20_Ellipse.pat");

// The button a user reads as caption in window.
QAbstractButton* Captioned(const QWidget* window, const char* caption)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->text().remove(QLatin1Char('&')).trimmed() == QLatin1String(caption))
            return b;
    ADD_FAILURE() << "no button " << caption << " in " << window->windowTitle().toStdString();
    return nullptr;
}

// The one row of list that shows text; -1 when none or several do.
int RowShowing(const QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    EXPECT_EQ(items.size(), 1) << text.toStdString();
    return items.size() == 1 ? list->row(items.constFirst()) : -1;
}

// A click on the row of list that shows text.
void PressRow(QListWidget* list, const QString& text)
{
    ClickListRow(list, RowShowing(list, text));
}

// The pages of tabs that hold control are the current ones, as the user
// left them.
void ShowPagesOf(QWidget* control)
{
    for (QWidget* w = control; w && !w->isWindow(); w = w->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr);
            tabs && tabs->indexOf(w) >= 0)
            tabs->setCurrentWidget(w);
}

void Press(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    ShowPagesOf(control);
    QTest::mouseClick(control, Qt::LeftButton);
}

// A click that takes the way of the platform's: to the window, which hands
// it to the control under the pointer.
void PressThroughWindow(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    ShowPagesOf(control);
    ASSERT_TRUE(control->isVisible());
    QWindow* window = control->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint at = control->mapTo(control->window(), control->rect().center());
    QTest::mouseClick(window, Qt::LeftButton, {}, at);
}

// The close box of a window's title bar.
void PressCloseBox(QWidget* window)
{
    ASSERT_NE(window->windowHandle(), nullptr);
    window->windowHandle()->close();
}

QString CurrentText(const QListWidget* list)
{
    return list->currentItem() ? list->currentItem()->text() : QString();
}

// The row that shows text made current, as the program makes it.
void SetCurrentText(QListWidget* list, const QString& text)
{
    const int row = RowShowing(list, text);
    ASSERT_GE(row, 0);
    list->setCurrentRow(row);
}

// The notice put away, so that the next refusal is seen to show it.
void HideNotice()
{
    if (BusyNotice())
        BusyNotice()->hide();
}

int32_t ShapeOfPatternFile(const QString& name)
{
    TpatternCfg pattern{};
    QString error;
    EXPECT_TRUE(Pattern_LoadFile(pattern, PathCombine(UserPatternsDir, name), &error)) << error.toStdString();
    return pattern.CellGroup[0][0].Shape;
}

template <typename T>
T* Control(const QWidget* window, const char* name)
{
    return FindChild<T>(window, name);
}

class BusyRule : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        libraries_ = std::make_unique<TFreshFolder>(UserTilelibsDir);
        MakeTileLibrary(PathCombine(UserTilelibsDir, QStringLiteral("a_busylib")), QStringLiteral("Busy lib A"), 8);
        MakeTileLibrary(PathCombine(UserTilelibsDir, QStringLiteral("b_busylib")), QStringLiteral("Busy lib B"), 4);
        CopyProgramPattern(RectanglePattern);
        CopyProgramPattern(EllipsePattern);
    }
    static void TearDownTestSuite() { libraries_.reset(); }

    void SetUp() override
    {
        NewAppWindows();
        mainformScreenScale = 1;
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
            messages << text;
            return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        });
        App().mainWindow->show();
        Press(Control<QPushButton>(App().mainWindow, "bt_new"));
        ASSERT_TRUE(Wizard()->isVisible());
        Wizard()->InitWizardLists();
        SetCurrentText(Patterns(), RectanglePattern);
        SetCurrentText(Libraries(), QStringLiteral("Busy lib A"));
        ASSERT_EQ(CurrentText(Patterns()), RectanglePattern);
        ASSERT_EQ(CurrentText(Libraries()), QStringLiteral("Busy lib A"));
        ASSERT_TRUE(Wizard()->LoadMainImageFile(TestDataPath(QString::fromLatin1(RealMainPicture))));
        Control<QSpinBox>(Wizard(), "sbhcc")->setValue(12);
        Control<QSpinBox>(Wizard(), "sbvcc")->setValue(10);
        messages.clear();
    }

    void TearDown() override
    {
        SetMessageDlgHandler({});
        HideNotice();
    }

    static NewProjectWizard* Wizard() { return App().wizard; }
    static QListWidget* Patterns() { return Control<QListWidget>(Wizard(), "lbPatterns"); }
    static QListWidget* Libraries() { return Control<QListWidget>(Wizard(), "lb_imgliblist"); }

    static void ShowWizardPage(const char* page)
    {
        Control<QTabWidget>(Wizard(), "tab1")->setCurrentWidget(Control<QWidget>(Wizard(), page));
    }

    // " Create Mosaic >>>" pressed on its page.
    static void PressCreateMosaic()
    {
        ShowWizardPage("TabItem_renderoption");
        Press(Captioned(Wizard(), "Create Mosaic >>>"));
    }

    // The tool windows of a rendered mosaic, opened by the main window's buttons.
    static void OpenToolWindows()
    {
        for (const char* button : {"bt_showoverview", "bt_tilestat", "bt_groutcolor", "bt_workplan", "bt_save",
                                   "bt_robotcode", "bt_poscard"})
            Press(Control<QPushButton>(App().mainWindow, button));
    }

    // Runs check once, from inside the step that moves bar.
    static QMetaObject::Connection DuringStep(QProgressBar* bar, bool& ran, std::function<void()> check)
    {
        return QObject::connect(bar, &QProgressBar::valueChanged, bar, [&ran, check](int) {
            if (ran || !AppBusy())
                return;
            ran = true;
            check();
        });
    }

    static std::unique_ptr<TFreshFolder> libraries_;
    QStringList messages;
};

std::unique_ptr<TFreshFolder> BusyRule::libraries_;

// What the windows show and what the project holds, as far as a refused
// click could have changed it.
struct Seen {
    qint64 mainView = 0, overview = 0, workPlanPage = 0;
    QString patternShown, libraryShown;
    int columns = 0;
    int32_t patternInEffect = 0;
    QString libraryInEffect;
    QStringList tileRows;
    bool orderedByCount = false;
    TAlphaColor background = 0;
    bool handEdits = false;
    QString robotCode;
    QString rootPath;
    bool mainOpen = false, workPlanOpen = false, tileCountOpen = false;
    int messages = 0;
    int newMosaics = 0, tileCountRenders = 0;
};

struct Counters {
    int newMosaics = 0, tileCountRenders = 0;
};

Seen Look(const QStringList& messages, const Counters& counters)
{
    const AppWindows& w = App();
    Seen s;
    s.mainView = w.mainWindow->Image1.Bitmap.cacheKey();
    s.overview = OverviewBmp.cacheKey();
    s.workPlanPage = w.workPlan->Preview().Bitmap.cacheKey();
    s.patternShown = CurrentText(Control<QListWidget>(w.wizard, "lbPatterns"));
    s.libraryShown = CurrentText(Control<QListWidget>(w.wizard, "lb_imgliblist"));
    s.columns = Control<QSpinBox>(w.wizard, "sbhcc")->value();
    s.patternInEffect = mproject->patterncfg.CellGroup[0][0].Shape;
    s.libraryInEffect = MainTilelib->cfg.name.str();
    s.tileRows = RowTexts(w.tileCount->List());
    s.orderedByCount = Control<QRadioButton>(w.tileCount, "radiobutton_orderbycount")->isChecked();
    s.background = RenderOption.Draw_BGcolor;
    s.handEdits = HandEdits_Unsaved();
    s.robotCode = Control<QPlainTextEdit>(w.robotCode, "Memo1")->toPlainText();
    s.rootPath = mproject->cfg.RootPath.str();
    s.mainOpen = w.mainWindow->isVisible();
    s.workPlanOpen = w.workPlan->isVisible();
    s.tileCountOpen = w.tileCount->isVisible();
    s.messages = static_cast<int>(messages.size());
    s.newMosaics = counters.newMosaics;
    s.tileCountRenders = counters.tileCountRenders;
    return s;
}

void ExpectSame(const Seen& a, const Seen& b)
{
    EXPECT_EQ(a.mainView, b.mainView) << "the main view was drawn";
    EXPECT_EQ(a.overview, b.overview) << "the overview was repainted";
    EXPECT_EQ(a.workPlanPage, b.workPlanPage) << "a work plan page was drawn";
    EXPECT_EQ(a.patternShown, b.patternShown);
    EXPECT_EQ(a.patternInEffect, b.patternInEffect);
    EXPECT_EQ(a.libraryShown, b.libraryShown);
    EXPECT_EQ(a.columns, b.columns);
    EXPECT_EQ(a.libraryInEffect, b.libraryInEffect);
    EXPECT_EQ(a.tileRows, b.tileRows);
    EXPECT_EQ(a.orderedByCount, b.orderedByCount);
    EXPECT_EQ(a.background, b.background) << "the grout colour was applied";
    EXPECT_EQ(a.handEdits, b.handEdits);
    EXPECT_EQ(a.robotCode, b.robotCode);
    EXPECT_EQ(a.rootPath, b.rootPath);
    EXPECT_EQ(a.mainOpen, b.mainOpen);
    EXPECT_EQ(a.workPlanOpen, b.workPlanOpen);
    EXPECT_EQ(a.tileCountOpen, b.tileCountOpen);
    EXPECT_EQ(a.messages, b.messages) << "a command asked or reported something";
    EXPECT_EQ(a.newMosaics, b.newMosaics) << "\"New\" ran";
    EXPECT_EQ(a.tileCountRenders, b.tileCountRenders) << "the tile count window's render ran";
}

::testing::AssertionResult NoticeNames(const QString& step)
{
    const QMessageBox* notice = BusyNotice();
    if (!notice || !notice->isVisible())
        return ::testing::AssertionFailure() << "no notice is shown";
    if (notice->text() != BusyNoticeText(step))
        return ::testing::AssertionFailure() << "the notice says " << notice->text().toStdString();
    if (notice->icon() != QMessageBox::Information || notice->isModal() ||
        !(notice->windowFlags() & Qt::WindowStaysOnTopHint))
        return ::testing::AssertionFailure() << "the notice is no information above every window, or it is modal";
    return ::testing::AssertionSuccess();
}

} // namespace

// Clicks, the close boxes of the windows and the choices in lists and radio
// buttons, made during a render, a save and the page output, are refused:
// the notice names the running step, the controls keep the choice in
// effect, the windows stay open, and after the step nothing extra has run;
// the next render uses the pattern the list shows.
TEST_F(BusyRule, InputDuringALongStepIsRefusedWithANoticeNamingTheStep)
{
    PressCreateMosaic();
    ASSERT_TRUE(mproject->Rendered);
    OpenToolWindows();
    const QString rectangleShape = QString::number(ShapeOfPatternFile(RectanglePattern));
    ASSERT_NE(ShapeOfPatternFile(RectanglePattern), ShapeOfPatternFile(EllipsePattern));

    Counters counters;
    QObject::connect(App().mainWindow, &MainWindow::NewMosaicWanted, App().mainWindow,
                     [&counters] { ++counters.newMosaics; });
    QObject::connect(App().tileCount, &TileCountWindow::RenderWanted, App().tileCount,
                     [&counters] { ++counters.tileCountRenders; });
    App().groutColor->SetColor(0xFF102030);
    Control<QLineEdit>(App().saveProject, "ed_projectfolder")->clear();

    struct Refused {
        const char* what;
        std::function<void()> press;
    };
    const Refused presses[] = {
        {"main window \"New\"", [] { Press(Captioned(App().mainWindow, "New")); }},
        {"main window \"Tile Pic\"", [] { Press(Captioned(App().mainWindow, "Tile Pic")); }},
        {"main window \"Tile Color\" through its window",
         [] { PressThroughWindow(Captioned(App().mainWindow, "Tile Color")); }},
        {"overview \"RePaint\"", [] { Press(Captioned(App().overview, "RePaint")); }},
        {"\"Order By Tile Count\"", [] { Press(Captioned(App().tileCount, "Order By Tile Count")); }},
        {"tile count \"Render Mosaic\"", [] { Press(Captioned(App().tileCount, "Render Mosaic")); }},
        {"wizard's pattern list", [] {
             ShowWizardPage("TabItem_sizepattern");
             PressRow(Patterns(), EllipsePattern);
         }},
        {"arrow key in the wizard's pattern list", [] {
             ShowWizardPage("TabItem_sizepattern");
             QTest::keyClick(Patterns(), Qt::Key_Down);
         }},
        {"wheel over the wizard's column count", [] {
             ShowWizardPage("TabItem_sizepattern");
             QSpinBox* columns = Control<QSpinBox>(Wizard(), "sbhcc");
             const QPointF at = columns->rect().center();
             QWheelEvent wheel(at, columns->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QApplication::sendEvent(columns, &wheel);
         }},
        {"wizard's library list", [] {
             ShowWizardPage("TabItem_photolib");
             PressRow(Libraries(), QStringLiteral("Busy lib B"));
         }},
        {"wizard's \"Create Mosaic >>>\"", [] { PressCreateMosaic(); }},
        {"grout \"Apply\"", [] { Press(Captioned(App().groutColor, "Apply")); }},
        {"\"Save Mosaic\"", [] { Press(Captioned(App().saveProject, "Save Mosaic")); }},
        {"work plan \"One Page\"", [] { Press(Captioned(App().workPlan, "One Page")); }},
        {"work plan \"Output All Page\"", [] { Press(Captioned(App().workPlan, "Output All Page")); }},
        {"\"Single Page Robot Code\"", [] { Press(Captioned(App().robotCode, "Single Page Robot Code")); }},
        {"guide cards \"Start Output\"", [] { Press(Captioned(App().guideCards, "Start Output")); }},
        {"work plan's close box", [] { PressCloseBox(App().workPlan); }},
        {"main window's close box", [] { PressCloseBox(App().mainWindow); }},
    };

    QTemporaryDir tmp;
    std::unique_ptr<TFileDialogAnswer> folderAnswer;
    struct Step {
        QString name;
        QProgressBar* bar;
        std::function<void()> start;
        std::function<void()> after;
    };
    const Step steps[] = {
        {QStringLiteral("the render"), Control<QProgressBar>(Wizard(), "pbar1"), [] { PressCreateMosaic(); }, [] {}},
        {QStringLiteral("the saving of the project"), Control<QProgressBar>(App().mainWindow, "ProgressBar_mainform"),
         [&] {
             Control<QLineEdit>(App().saveProject, "ed_projectfolder")->setText(tmp.filePath(QStringLiteral("saved")));
             Press(Captioned(App().saveProject, "Save Mosaic"));
         },
         [&] {
             const QString folder = QDir::cleanPath(tmp.filePath(QStringLiteral("saved")));
             EXPECT_TRUE(QFile::exists(PathCombine(folder, QStringLiteral("Mosaic.Prj"))));
             EXPECT_EQ(SavedProjectFolder(), folder);
             EXPECT_EQ(mproject->cfg.RootPath.str(), folder) << "the project's folder was forgotten mid-save";
             Control<QLineEdit>(App().saveProject, "ed_projectfolder")->clear();
         }},
        {QStringLiteral("the page output"), Control<QProgressBar>(App().workPlan, "ProgressBar1"),
         [&] {
             ASSERT_TRUE(QDir().mkpath(tmp.filePath(QStringLiteral("pages"))));
             // The writing puts its bar back to 0 before it ends, also when
             // the pages were written before the bar could move.
             Control<QProgressBar>(App().workPlan, "ProgressBar1")->setValue(1);
             folderAnswer = std::make_unique<TFileDialogAnswer>(QStringList{tmp.filePath(QStringLiteral("pages"))});
             Press(Captioned(App().workPlan, "Output All Page"));
         },
         [&] {
             EXPECT_TRUE(folderAnswer->Answered());
             EXPECT_FALSE(QDir(tmp.filePath(QStringLiteral("pages"))).entryList(QDir::Files).isEmpty());
         }},
    };

    for (const Step& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        OpenToolWindows();
        bool ran = false;
        const QMetaObject::Connection hook = DuringStep(step.bar, ran, [&] {
            for (const Refused& p : presses) {
                SCOPED_TRACE(p.what);
                HideNotice();
                const Seen before = Look(messages, counters);
                p.press();
                EXPECT_TRUE(NoticeNames(step.name));
                ExpectSame(before, Look(messages, counters));
            }
        });
        step.start();
        QObject::disconnect(hook);
        EXPECT_TRUE(ran) << "the step let no events through";
        EXPECT_FALSE(AppBusy());
        step.after();
        EXPECT_TRUE(App().mainWindow->isVisible());
        EXPECT_TRUE(App().workPlan->isVisible());
        EXPECT_EQ(counters.newMosaics, 0);
        EXPECT_EQ(counters.tileCountRenders, 0);
        EXPECT_FALSE(Control<QRadioButton>(App().tileCount, "radiobutton_orderbycount")->isChecked());
        EXPECT_EQ(CurrentText(Patterns()), RectanglePattern);
        EXPECT_EQ(CurrentText(Libraries()), QStringLiteral("Busy lib A"));
        HideNotice();
    }

    // The next render uses the pattern and library shown.
    PressCreateMosaic();
    EXPECT_EQ(QString::number(mproject->patterncfg.CellGroup[0][0].Shape), rectangleShape);
    EXPECT_EQ(QString::number(mproject->Cells[0][0].CellShape), rectangleShape);
    EXPECT_EQ(MainTilelib->cfg.name.str(), QStringLiteral("Busy lib A"));
    EXPECT_EQ(counters.newMosaics, 0);
}

// The same choices made by the program while a step runs (not by input,
// which never reaches them) are refused by their handlers with the notice,
// and the controls are put back to the choice in effect.
TEST_F(BusyRule, ChoicesMadeWhileAStepRunsArePutBack)
{
    PressCreateMosaic();
    OpenToolWindows();
    int newMosaics = 0;
    QObject::connect(App().mainWindow, &MainWindow::NewMosaicWanted, App().mainWindow, [&] { ++newMosaics; });
    QRadioButton* byCount = Control<QRadioButton>(App().tileCount, "radiobutton_orderbycount");
    QRadioButton* shade = Control<QRadioButton>(Wizard(), "RB_PrishowColor");
    QListWidget* ringShapes = Control<QListWidget>(Wizard(), "ListBox1");
    const int ringRow = ringShapes->currentRow();
    const int otherRing = ringRow == 1 ? 2 : 1;
    const int32_t ringShape = Wizard()->CircleTileShape;

    struct Choice {
        const char* what;
        std::function<void()> choose;
        std::function<void()> expectInEffect;
    };
    const Choice choices[] = {
        {"pattern", [] { SetCurrentText(Patterns(), EllipsePattern); },
         [] {
             EXPECT_EQ(CurrentText(Patterns()), RectanglePattern);
             EXPECT_EQ(mproject->patterncfg.CellGroup[0][0].Shape, ShapeOfPatternFile(RectanglePattern));
         }},
        {"library", [] { SetCurrentText(Libraries(), QStringLiteral("Busy lib B")); },
         [] {
             EXPECT_EQ(CurrentText(Libraries()), QStringLiteral("Busy lib A"));
             EXPECT_EQ(MainTilelib->cfg.name.str(), QStringLiteral("Busy lib A"));
         }},
        {"ring shape", [&] { ringShapes->setCurrentRow(otherRing); },
         [&] {
             EXPECT_EQ(ringShapes->currentRow(), ringRow);
             EXPECT_EQ(Wizard()->CircleTileShape, ringShape);
         }},
        {"tile count order", [&] { byCount->setChecked(true); },
         [&] {
             EXPECT_FALSE(byCount->isChecked());
             EXPECT_TRUE(Control<QRadioButton>(App().tileCount, "RadioButton1")->isChecked());
         }},
        {"priority view", [&] { shade->setChecked(true); },
         [&] {
             EXPECT_FALSE(shade->isChecked());
             EXPECT_TRUE(Control<QRadioButton>(Wizard(), "RB_Prishownumber")->isChecked());
         }},
        {"\"New\" clicked", [] { Captioned(App().mainWindow, "New")->click(); }, [&] { EXPECT_EQ(newMosaics, 0); }},
    };

    QTemporaryDir tmp;
    bool ran = false;
    const QMetaObject::Connection hook =
        DuringStep(Control<QProgressBar>(App().mainWindow, "ProgressBar_mainform"), ran, [&] {
            for (const Choice& c : choices) {
                SCOPED_TRACE(c.what);
                HideNotice();
                c.choose();
                EXPECT_TRUE(NoticeNames(QStringLiteral("the saving of the project")));
                c.expectInEffect();
            }
        });
    Control<QLineEdit>(App().saveProject, "ed_projectfolder")->setText(tmp.filePath(QStringLiteral("saved")));
    Press(Captioned(App().saveProject, "Save Mosaic"));
    QObject::disconnect(hook);
    EXPECT_TRUE(ran);
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.what);
        c.expectInEffect();
    }
}

// The notice says that a step still runs: once the step has ended it goes
// by itself, after a moment to be read, and so it does when a modal window
// opens, which it must not cover while that window holds the input.
TEST_F(BusyRule, TheNoticeGoesWhenTheStepEndsOrAModalWindowOpens)
{
    {
        const TBusyCursor step(QStringLiteral("the render"));
        Press(Captioned(App().mainWindow, "Tile Pic"));
        ASSERT_TRUE(NoticeNames(QStringLiteral("the render")));
    }
    EXPECT_TRUE(BusyNotice()->isVisible()) << "gone before it could be read";
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusyNotice()->isVisible(); }, 60000)) << "it stays after the step";

    SetMessageDlgHandler({});
    bool noticeGone = false;
    QElapsedTimer waited;
    waited.start();
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == BusyNotice())
            return;
        noticeGone = !BusyNotice()->isVisible();
        if (noticeGone || waited.elapsed() > 60000)
            Press(box->button(QMessageBox::Ok));
    });
    answer.start(10);
    {
        const TBusyCursor step(QStringLiteral("the render"));
        Press(Captioned(App().mainWindow, "Tile Pic"));
        ASSERT_TRUE(NoticeNames(QStringLiteral("the render")));
        MessageDlg(App().mainWindow, QStringLiteral("What the step reports."), TMsgDlgType::Information);
    }
    answer.stop();
    EXPECT_TRUE(noticeGone) << "the notice covered the step's own window";
}

// What the user presses while a step runs that the step itself asked for
// reaches it: the question the render asks about hand edits is answered
// with the mouse, and the notice closes with its button.
TEST_F(BusyRule, TheStepsOwnQuestionAndTheNoticeTakeClicks)
{
    PressCreateMosaic();
    OpenToolWindows();
    Press(Captioned(App().groutColor, "Apply"));
    ASSERT_TRUE(HandEdits_Unsaved());

    SetMessageDlgHandler({});
    QString asked;
    bool onTop = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !asked.isEmpty())
            return;
        asked = box->text();
        onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        // A click made meanwhile on another window shows the notice; the
        // question still takes its answer.
        Press(Captioned(App().mainWindow, "Tile Pic"));
        Press(box->button(QMessageBox::Yes));
    });
    answer.start(10);
    bool ran = false;
    const QMetaObject::Connection hook = DuringStep(Control<QProgressBar>(Wizard(), "pbar1"), ran, [&] {
        ASSERT_TRUE(NoticeNames(QStringLiteral("the render")));
        Press(BusyNotice()->button(QMessageBox::Ok));
        EXPECT_FALSE(BusyNotice()->isVisible()) << "the notice's button was refused";
    });
    PressCreateMosaic();
    QObject::disconnect(hook);
    answer.stop();
    EXPECT_TRUE(asked.contains(QStringLiteral("Discard these changes?"))) << asked.toStdString();
    EXPECT_TRUE(onTop);
    EXPECT_TRUE(ran) << "the question was refused, so the render did not run";
    EXPECT_FALSE(HandEdits_Unsaved());
}

// One click on a ring shape chooses it once; a click on the shape already in
// effect changes nothing.
TEST_F(BusyRule, OneClickOnARingShapeRunsItsChoiceOnce)
{
    ShowWizardPage("TabItem_sizepattern");
    Control<QTabWidget>(Wizard(), "TabPattern")->setCurrentIndex(1);
    QListWidget* shapes = Control<QListWidget>(Wizard(), "ListBox1");
    const QPlainTextEdit* sizes = Control<QPlainTextEdit>(Wizard(), "Memo_sizeinfo");
    // The page as the user finds it, shown and laid out: the events that
    // leaves posted are counted for no click.
    QApplication::processEvents();
    int runs = 0;
    QObject::connect(sizes, &QPlainTextEdit::textChanged, sizes, [&] { ++runs; });
    // How often one run of the choice rewrites the sizes: a choice made by
    // the program runs it exactly once.
    ASSERT_NE(CurrentText(shapes), QStringLiteral("R"));
    shapes->setCurrentRow(3); // "R"
    const int perRun = runs;
    ASSERT_GT(perRun, 0);
    struct Case {
        const char* item;
        int32_t shape;
        int runs;
    } cases[] = {
        {"Caps", 20, 1},
        {"T", 30, 1},
        {"T", 30, 0}, // already in effect
        {"Rect", 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        runs = 0;
        PressRow(shapes, QString::fromLatin1(c.item));
        EXPECT_EQ(runs, c.runs * perRun) << "times the sizes were read again";
        EXPECT_EQ(Wizard()->CircleTileShape, c.shape);
        EXPECT_EQ(CurrentText(shapes), QString::fromLatin1(c.item));
    }
}

// A question opens above every window, also above the library browser that
// stays on top; so does the library editor that a new library opens.
TEST_F(BusyRule, QuestionsAndTheNewLibrarysEditorOpenAboveEveryWindow)
{
    PressCreateMosaic();
    OpenToolWindows();
    Press(Captioned(App().groutColor, "Apply"));
    ASSERT_TRUE(HandEdits_Unsaved());
    Control<QAction>(App().mainWindow, "mi_managelib")->trigger();
    ASSERT_TRUE(App().libraryBrowser->isVisible());
    ASSERT_TRUE(App().libraryBrowser->windowFlags() & Qt::WindowStaysOnTopHint);

    SetMessageDlgHandler({});
    QString asked;
    bool onTop = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked = box->text();
        onTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
        Press(box->button(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok));
    });
    answer.start(10);
    PressCloseBox(App().mainWindow);
    answer.stop();
    EXPECT_TRUE(asked.contains(QStringLiteral("Discard these changes?"))) << asked.toStdString();
    EXPECT_TRUE(onTop) << "the question can open behind the Photo Library";
    EXPECT_TRUE(App().mainWindow->isVisible()) << "answered No";

    // "New Tile Lib", then "OK" in "Create New Image Lib": the editor opens
    // on the new library, in front of both.
    SetMessageDlgHandler([](const QString&, TMsgDlgType, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    Press(Captioned(App().libraryBrowser, "New Tile Lib"));
    ASSERT_TRUE(App().newTileLibrary->isVisible());
    ASSERT_TRUE(App().newTileLibrary->windowFlags() & Qt::WindowStaysOnTopHint);
    Control<QLineEdit>(App().newTileLibrary, "eimglibname")->setText(QStringLiteral("Above all"));
    Control<QLineEdit>(App().newTileLibrary, "Efolder")->setText(PathCombine(UserTilelibsDir, QStringLiteral("above")));
    Press(Captioned(App().newTileLibrary, "OK"));
    ASSERT_TRUE(LibCreatedFlag);
    EXPECT_TRUE(App().libraryEditor->isVisible());
    EXPECT_TRUE(App().libraryBrowser->isVisible());
    EXPECT_TRUE(App().libraryEditor->windowFlags() & Qt::WindowStaysOnTopHint)
        << "the editor opens behind the Photo Library";
    App().libraryEditor->hide();
    App().libraryBrowser->hide();
}
