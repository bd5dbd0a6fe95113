// The tile usage window after a real render from the wizard: the list and
// its orders, check boxes that reach the tiles' enable flags only through
// "Render Mosaic", the refusal to render with no tile, and the saved pages.
#include "AppUnderTest.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "NewProjectWizard.h"
#include "RealProject.h"
#include "TileCountWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// The library made in SetUpTestSuite is expected to hold this many tiles, and the label check, the
// list row count and every loop over ItemEnable depend on it.
constexpr int Tiles = 12;

// One call of the message dialog as the handler installed in SetUp sees it, so that a test can
// check both the wording and the kind of dialog.
struct Message {
    QString text;
    TMsgDlgType type;
};

template <typename T>
T* WizardControl(const char* name)
{
    return FindChild<T>(App().wizard, name);
}

template <typename T>
T* Control(const char* name)
{
    return FindChild<T>(App().tileCount, name);
}

class TileCountWindowTest : public testing::Test {
protected:
    // Runs once for the suite, so every test sees one rendered project: the library is made only
    // when its folder is not yet a library, and a 10 x 8 grid is rendered from the wizard so that
    // mproject holds real tile counts.
    static void SetUpTestSuite()
    {
        NewAppWindows();
        const QString library = PathCombine(UserTilelibsDir, QStringLiteral("a_countlib"));
        if (!Tilelib_FolderIsLib(library))
            MakeTileLibrary(library, QStringLiteral("Count lib"), Tiles);
        CopyProgramPattern(QStringLiteral("10_Rectangle.pat"));
        // The lists are filled before the label is read, because the label reflects the library
        // the filled list starts on.
        App().wizard->InitWizardLists();
        ASSERT_EQ(WizardControl<QLabel>("Lb_tileLibCount")->text(), QStringLiteral("Tile Count: %1").arg(Tiles));
        ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QStringLiteral("mains/skimage-astronaut_512x512.png"))));
        // Index 0 of TabPattern is the grid layout, whose columns and rows sbhcc and sbvcc set, so
        // the render covers 80 cells.
        WizardControl<QTabWidget>("TabPattern")->setCurrentIndex(0);
        WizardControl<QSpinBox>("sbhcc")->setValue(10);
        WizardControl<QSpinBox>("sbvcc")->setValue(8);
        // Button16 is the wizard's render button, the one that sets mproject->Rendered.
        WizardControl<QPushButton>("Button16")->click();
        ASSERT_TRUE(mproject->Rendered);
        ASSERT_EQ(MainTilelib->Count, Tiles);
    }

    void SetUp() override
    {
        // Every message is recorded and answered with `answer`, so a confirmation can be made to
        // return No without a modal dialog.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons) {
            messages.push_back({text, type});
            return answer;
        });
        // The order choice goes back to RadioButton1, in which the first test expects row i to
        // hold tile i.
        Control<QRadioButton>("RadioButton1")->setChecked(true);
        // The flags are reset here because a previous test's Render Mosaic may have turned some of
        // them off, and the window's checks are expected to start from them.
        for (int i = 0; i < Tiles; ++i)
            MainTilelib->ItemEnable[i] = true;
        // The window is opened from the main window's button only after the flags are reset, so
        // its list is filled from them.
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_tilestat"))->click();
        ASSERT_TRUE(App().tileCount->isVisible());
    }
    void TearDown() override
    {
        // The handler is cleared and the window hidden, so the next SetUp reopens the window with
        // a fresh list.
        SetMessageDlgHandler({});
        App().tileCount->hide();
    }

    static QListWidget* List() { return App().tileCount->List(); }
    // Each row carries its tile id in Qt::UserRole. In count order a row is no longer its id, so
    // tests go through this mapping.
    static int IdOfRow(int row) { return List()->item(row)->data(Qt::UserRole).toInt(); }
    // Checks or unchecks the row of a tile by its id in whatever order the list is shown. An id
    // with no row changes nothing.
    static void Check(int id, bool on)
    {
        for (int row = 0; row < List()->count(); ++row)
            if (IdOfRow(row) == id)
                List()->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    std::vector<Message> messages;
    // Yes by default. The saved-pages test sets No to turn down the replace question.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

} // namespace

TEST_F(TileCountWindowTest, ListsEveryTileWithItsUsesInEitherOrder)
{
    EXPECT_EQ(App().tileCount->windowTitle(), QStringLiteral("Tile count"));
    ASSERT_EQ(List()->count(), Tiles);
    // The expected counts come from the project itself, not from the window, so the list text is
    // checked against an independent source.
    const std::vector<int32_t> counts = TileUsage_Counts(*mproject, Tiles);
    const int uses = std::accumulate(counts.begin(), counts.end(), 0);
    EXPECT_GT(uses, 40);
    // At most 80 uses, the cell count of the 10 x 8 grid rendered for the suite.
    EXPECT_LE(uses, 80);
    for (int row = 0; row < Tiles; ++row) {
        EXPECT_EQ(IdOfRow(row), row);
        EXPECT_EQ(List()->item(row)->text(),
                  TileUsage_ItemText(row, counts[row], QFileInfo(MainTilelib->GetFullName(row)).fileName()));
        EXPECT_FALSE(List()->item(row)->icon().isNull());
        EXPECT_EQ(List()->item(row)->checkState(), Qt::Checked);
    }
    // The 12 rows fit on a single page of 50 rows.
    EXPECT_EQ(Control<QLabel>("Label_pages")->text(), QStringLiteral("Saves 1 page of 50 rows"));

    // Choosing count order refills the list. Its ids must equal TileUsage_List(counts, true), and
    // down the list the counts never grow.
    Control<QRadioButton>("radiobutton_orderbycount")->setChecked(true);
    ASSERT_EQ(List()->count(), Tiles);
    EXPECT_EQ(App().tileCount->TileUsageList, TileUsage_List(counts, true));
    for (int row = 1; row < Tiles; ++row)
        EXPECT_GE(counts[IdOfRow(row - 1)], counts[IdOfRow(row)]);
}

TEST_F(TileCountWindowTest, ChecksReachTheTilesOnlyThroughRenderMosaic)
{
    // Unchecked, then the order changed: the flags were not touched and the
    // check comes back.
    Check(2, false);
    // Unchecking a row alone leaves the tile's enable flag as it was.
    EXPECT_TRUE(MainTilelib->ItemEnable[2]);
    // The refill in count order rebuilds the checks from the flags, so the uncheck is lost.
    Control<QRadioButton>("radiobutton_orderbycount")->setChecked(true);
    for (int row = 0; row < List()->count(); ++row)
        EXPECT_EQ(List()->item(row)->checkState(), Qt::Checked);

    // Render Mosaic with three tiles off: they are used nowhere afterwards.
    for (const int id : {1, 4, 6})
        Check(id, false);
    // Button5 is this window's "Render Mosaic", the one path by which the checks reach the flags.
    Control<QPushButton>("Button5")->click();
    EXPECT_TRUE(messages.empty());
    const std::vector<int32_t> counts = TileUsage_Counts(*mproject, Tiles);
    for (int id = 0; id < Tiles; ++id) {
        SCOPED_TRACE(testing::Message() << "tile " << id);
        const bool off = id == 1 || id == 4 || id == 6;
        EXPECT_EQ(MainTilelib->ItemEnable[id], !off);
        if (off) {
            // Only the tiles turned off are checked for zero uses; an enabled tile may still be
            // left unused by the match.
            EXPECT_EQ(counts[id], 0);
        }
    }
    // The list was refilled with the new counts, in the chosen order, and
    // its checks are the flags.
    EXPECT_EQ(App().tileCount->TileUsageList, TileUsage_List(counts, true));
    // After the render, each row's check matches its own tile's flag.
    for (int row = 0; row < List()->count(); ++row)
        EXPECT_EQ(List()->item(row)->checkState() == Qt::Checked, MainTilelib->ItemEnable[IdOfRow(row)]);
}

TEST_F(TileCountWindowTest, RenderMosaicWithNoTileCheckedIsRefused)
{
    for (int id = 0; id < Tiles; ++id)
        Check(id, false);
    // The cache key changes when a new image is assigned, so an unchanged key shows that the view
    // was not redrawn.
    const qint64 view = App().mainWindow->Image1.Bitmap.cacheKey();
    Control<QPushButton>("Button5")->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Warning);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("No tile is checked")));
    // The refused render leaves every flag on, although every row was unchecked.
    for (int id = 0; id < Tiles; ++id)
        EXPECT_TRUE(MainTilelib->ItemEnable[id]);
    EXPECT_EQ(App().mainWindow->Image1.Bitmap.cacheKey(), view) << "the mosaic was matched again";
}

TEST_F(TileCountWindowTest, SavedPagesCarryTheNumberAfterTheNameAndAskBeforeReplacing)
{
    QTemporaryDir dir;
    // The page number goes between the name and the extension: TileCountList.jpg is written as
    // TileCountList0.jpg for the first page.
    ASSERT_TRUE(App().tileCount->SavePagesTo(dir.filePath(QStringLiteral("TileCountList.jpg"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("TileCountList0.jpg")});
    const QImage page(dir.filePath(QStringLiteral("TileCountList0.jpg")));
    // The page is 512 pixels wide and 32 pixels high for each of the 12 rows.
    EXPECT_EQ(page.size(), QSize(512, 32 * Tiles));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Information);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("1 page was written"))) << messages[0].text.toStdString();

    messages.clear();
    // A second save to the same name asks first. Answering No makes SavePagesTo return false, and
    // the one message is that question.
    answer = QMessageBox::No;
    EXPECT_FALSE(App().tileCount->SavePagesTo(dir.filePath(QStringLiteral("TileCountList.jpg"))));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, TMsgDlgType::Confirmation);
}
