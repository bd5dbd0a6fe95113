// The work plan window driven through its controls: the ranges of its
// settings, "One Page", "Output All Page" with its question before files are
// replaced and its report, the guard against a second start, and the main
// window's "Work Plan" command.
#include "AppUnderTest.h"
#include "BusyCursor.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "MosaicFixture.h"
#include "WorkPlanWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One dialog raised by the window under test, captured by the fixture's handler instead of being
// shown.
struct Message {
    QString text;
    TMsgDlgType type;
};

class WorkPlanWindowTest : public testing::Test {
protected:
    // The application windows are created once for the whole suite, so each test must reset the
    // state it changes and hide any window it shows.
    static void SetUpTestSuite()
    {
        NewAppWindows();
    }

    void SetUp() override
    {
        // 60 x 40 units: 6 x 4 cells of 10, tiles in three colours.
        LayoutGrid(4, 6, 10, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                // The tile IDs cycle through 0, 1 and 2, so each of the library's three tiles is
                // used on 8 of the 24 cells.
                mproject->Cells[y][x].TileID = (x + y) % 3;
                SetColor(mproject->Cells[y][x].ICinfo.ci1, 0xFF303030);
            }
        // The main window's "Work Plan" command refuses unrendered projects, as the last test
        // checks.
        mproject->Rendered = true;
        // Three pages across and two down, page size option 1 (1000 pixels per page, as the later
        // labels show), font 18 and fill colour on. These are set in every test because the window
        // is shared.
        Control<QSpinBox>("sbhpc")->setValue(3);
        Control<QSpinBox>("sbvpc")->setValue(2);
        Control<QRadioButton>("rb_pgsize1")->setChecked(true);
        Control<QSpinBox>("SpinBox_fontsize")->setValue(18);
        Control<QCheckBox>("CheckBox_fillcolor")->setChecked(true);
        // Stands in for the modal message box: it records each message and returns the fixture's
        // answer, so a test can choose Yes or No without user input.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons) {
            messages.push_back({text, type});
            return answer;
        });
    }
    // Removes the handler before the fixture it captures is destroyed.
    void TearDown() override { SetMessageDlgHandler({}); }

    template <typename T>
    static T* Control(const char* name)
    {
        // Looks up a control of the shared work plan window by its object name.
        return FindChild<T>(App().workPlan, name);
    }

    // Three solid tiles, one per TileID used in SetUp.
    SolidLibrary library{{Red, Green, Blue}};
    std::vector<Message> messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

} // namespace

TEST_F(WorkPlanWindowTest, SettingsStartAtTheirDefaultsAndStayInRange)
{
    EXPECT_EQ(App().workPlan->windowTitle(), QStringLiteral("Work Plan Generator"));
    struct Range {
        const char* name;
        int min, max;
    } ranges[] = {
        {"sbhpc", 1, 100}, {"sbvpc", 1, 100}, {"SpinBox_fontsize", 1, 100}, {"SpinBox_colorCount", 1, 100},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Control<QSpinBox>(r.name)->minimum(), r.min);
        EXPECT_EQ(Control<QSpinBox>(r.name)->maximum(), r.max);
    }
    EXPECT_EQ(Control<QSpinBox>("SpinBox_colorCount")->value(), 20);

    // X and Y name a page of the grid of pages and follow the page counts.
    QSpinBox* x = Control<QSpinBox>("Edit2");
    QSpinBox* y = Control<QSpinBox>("Edit1");
    EXPECT_EQ(x->minimum(), 0);
    EXPECT_EQ(x->maximum(), 2);
    EXPECT_EQ(y->maximum(), 1);
    x->setValue(2);
    // Lowering the column count to 2 lowers X's maximum to 1, and the spin box pulls the value 2
    // down to 1.
    Control<QSpinBox>("sbhpc")->setValue(2);
    EXPECT_EQ(x->maximum(), 1);
    EXPECT_EQ(x->value(), 1);
    // 2 x 2 = 4 pages; the page size option alone changes the pixel size, from 1000 to 4000.
    EXPECT_EQ(Control<QLabel>("Label_pages")->text(), QStringLiteral("4 pages of 1000 x 1000 pixels"));
    Control<QRadioButton>("rb_pgsize3")->setChecked(true);
    EXPECT_EQ(Control<QLabel>("Label_pages")->text(), QStringLiteral("4 pages of 4000 x 4000 pixels"));
}

TEST_F(WorkPlanWindowTest, OnePageDrawsThePageOfXAndYIntoThePreview)
{
    // X = 2 and Y = 1 name the last page of the 3 x 2 grid.
    Control<QSpinBox>("Edit2")->setValue(2);
    Control<QSpinBox>("Edit1")->setValue(1);
    Control<QSpinBox>("SpinBox_fontsize")->setValue(25);
    Control<QCheckBox>("CheckBox_fillcolor")->setChecked(false);
    Control<QPushButton>("Page1")->click();

    EXPECT_EQ(PageOption.PgcountH, 3);
    EXPECT_EQ(PageOption.PgcountV, 2);
    EXPECT_EQ(PageOption.FontSize, 25.0f);
    // 50 matches 1000 pixels per page over 20 units per page (60 / 3 across, 40 / 2 down).
    EXPECT_DOUBLE_EQ(PageOption.pgscale, 50);
    EXPECT_EQ(Control<QLabel>("Label_msize")->text(), QStringLiteral("Mosaic size: 60.00 x 40.00"));
    EXPECT_EQ(Control<QLabel>("Label_tc")->text(), QStringLiteral("Tile Count: 24"));
    const TImage& preview = App().workPlan->Preview();
    ASSERT_EQ(preview.Bitmap.size(), QSize(1000, 1000));
    EXPECT_EQ(preview.Width, 1000);
    QImage expected(1000, 1000, QImage::Format_RGB32);
    // The expected page is drawn by the same code with the same options; false here and true below
    // follow the fill colour box, unchecked in this test and checked by SetUp.
    TWorkPlanPages(*mproject, PageOption).DrawPage(expected, 2, 1, false);
    EXPECT_EQ(preview.Bitmap, expected);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WorkPlanWindowTest, OutputAllPageWritesEveryPageAndAsksOnceBeforeReplacing)
{
    QTemporaryDir dir;
    // OutputAllPagesTo takes the folder directly, so no folder dialog opens.
    ASSERT_TRUE(App().workPlan->OutputAllPagesTo(dir.path()));
    const QStringList names = WorkPlan_PageFileNames(PageOption);
    // The files in the folder, sorted by name, must be exactly the listed page names: none
    // missing, none extra.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Information);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("6 pages were written"))) << messages[0].text.toStdString();
    // The preview keeps the last page.
    QImage last(1000, 1000, QImage::Format_RGB32);
    TWorkPlanPages(*mproject, PageOption).DrawPage(last, 2, 1, true);
    EXPECT_EQ(App().workPlan->Preview().Bitmap, last);

    // Written again: one question; "No" leaves the files as they are.
    const QString first = QDir(dir.path()).filePath(names[0]);
    // Shrinking the first page to 10 bytes makes it possible to tell whether it was rewritten: it
    // stays at 10 after "No" and exceeds 1000 after "Yes".
    QFile::resize(first, 10);
    messages.clear();
    answer = QMessageBox::No;
    EXPECT_FALSE(App().workPlan->OutputAllPagesTo(dir.path()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Confirmation);
    // All 6 pages exist, yet only one question is asked for the whole set.
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("6 of the 6 page files exist already")));
    EXPECT_EQ(QFileInfo(first).size(), 10);

    messages.clear();
    answer = QMessageBox::Yes;
    EXPECT_TRUE(App().workPlan->OutputAllPagesTo(dir.path()));
    ASSERT_EQ(messages.size(), 2u) << "one question, one report";
    EXPECT_GT(QFileInfo(first).size(), 1000);
}

// Something other than a regular file under a page's name: the question
// names it, and the pages stop there rather than write into or through it.
TEST_F(WorkPlanWindowTest, AFailedPageIsReportedWithItsName)
{
    // The file name of the page at row 0, column 2, which the output will try to write.
    const QString name = QStringLiteral("WorkPlan_Page Y0X2.jpg");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a file elsewhere" : "a folder");
        QTemporaryDir dir, outside;
        // A file outside the output folder whose content must survive whatever stands in the
        // page's place.
        const QString victim = QDir(outside.path()).filePath(QStringLiteral("precious.jpg"));
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
        file.close();
        if (link) {
            ASSERT_TRUE(QFile::link(victim, QDir(dir.path()).filePath(name)));
        } else {
            ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        }
        messages.clear();
        answer = QMessageBox::Yes;
        EXPECT_FALSE(App().workPlan->OutputAllPagesTo(dir.path()));
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].type, TMsgDlgType::Confirmation) << "what is in the way counts as a file to replace";
        EXPECT_TRUE(messages[0].text.contains(QStringLiteral("never replaced")) &&
                    messages[0].text.contains(name))
            << messages[0].text.toStdString();
        EXPECT_EQ(messages[1].type, TMsgDlgType::Error);
        EXPECT_TRUE(messages[1].text.contains(name)) << messages[1].text.toStdString();
        // The report gives how many pages were written before the failure.
        EXPECT_TRUE(messages[1].text.contains(QStringLiteral("of the 6 pages were written")));
        QFile after(victim);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), QByteArray("the user's own file"));
    }
}

TEST_F(WorkPlanWindowTest, NothingStartsWhilePagesAreWritten)
{
    QTemporaryDir dir;
    {
        // Marks the application as busy and shows the wait cursor for as long as this object is in
        // scope.
        const TBusyCursor busy(QStringLiteral("the page output"));
        EXPECT_TRUE(AppBusy());
        // "Output All Page" asks for no folder meanwhile.
        EXPECT_FALSE(OpensModalWindow([] { Control<QPushButton>("Button3")->click(); }));
        // A click that arrives meanwhile is dropped, not kept for later.
        QPushButton* page = Control<QPushButton>("Page1");
        int clicks = 0;
        const QMetaObject::Connection c = QObject::connect(page, &QPushButton::clicked, [&] { ++clicks; });
        const QPointF at(5, 5);
        // Press and release at (5, 5) inside the button are sent straight to it, as a real click
        // would arrive.
        QMouseEvent press(QEvent::MouseButtonPress, at, page->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, page->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(page, &press);
        QApplication::sendEvent(page, &release);
        QObject::disconnect(c);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // When the busy scope ends, the busy flag and the override cursor are both gone.
    EXPECT_FALSE(AppBusy());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Neither the refused output nor the dropped click left a file or a dialog behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(messages.empty());
    // Refused with the notice that names the output, not silently.
    ASSERT_NE(BusyNotice(), nullptr);
    EXPECT_TRUE(BusyNotice()->isVisible());
    EXPECT_EQ(BusyNotice()->text(), BusyNoticeText(QStringLiteral("the page output")));
    // Hidden so that the later tests of the shared application start without it.
    BusyNotice()->hide();
}

TEST_F(WorkPlanWindowTest, TheMainWindowOpensItOnlyForARenderedMosaic)
{
    QPushButton* command = App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_workplan"));
    ASSERT_NE(command, nullptr);
    // Hidden first so that the visibility checked afterwards comes from this click alone.
    App().workPlan->hide();
    mproject->Rendered = false;
    command->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Mosaic project not rendered yet!"));
    EXPECT_FALSE(App().workPlan->isVisible());

    mproject->Rendered = true;
    // PageOption is reset so that the check on pgWdpx below shows the window computed nothing when
    // it opened.
    PageOption = Tpageoption{};
    command->click();
    EXPECT_TRUE(App().workPlan->isVisible());
    EXPECT_EQ(PageOption.pgWdpx, 0) << "showing the window computes nothing";
    App().workPlan->hide();
}
