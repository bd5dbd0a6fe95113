// The overview window: its picture sizes, the repaint from the tiles over the
// grout or the main picture, the copy of the main view, saving the picture and
// where the save dialog starts.
#include "AppUnderTest.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "Overview.h"
#include "RealProject.h"
#include "WizardViews.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets fresh windows and records every message box text in messages instead of showing
// it, so no dialog blocks a test and a test can check that nothing was reported.
class OverviewTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The library folder is reused across runs once Tilelib_FolderIsLib recognises it, so the
        // six tiles are made only on the first run.
        if (!Tilelib_FolderIsLib(LibraryFolder()))
            MakeTileLibrary(LibraryFolder(), QStringLiteral("Overview test lib"), 6);
    }
    static QString LibraryFolder() { return PathCombine(UserTilelibsDir, QStringLiteral("overviewlib")); }

    void SetUp() override
    {
        // The window keeps the last picture and progress text it showed.
        NewAppWindows();
        // Reset before every test so each one starts from the same screen scale, whatever an
        // earlier test set.
        mainformScreenScale = 1;
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages << text;
            // Every box is answered Ok; these tests never depend on a Yes or No answer.
            return QMessageBox::Ok;
        });
    }
    // Clears the handler so the lambda capturing this does not outlive the fixture that owns
    // messages.
    void TearDown() override { SetMessageDlgHandler({}); }

    template <typename T>
    static T* Control(const char* name)
    {
        // Looks controls up by object name inside the overview window only, so a same-named button
        // elsewhere cannot be found.
        return FindChild<T>(App().overview, name);
    }
    static void RePaint() { Control<QPushButton>("Button1")->click(); }

    // The overview pixel of a real-unit point of the mosaic.
    static QPoint At(double x, double y)
    {
        // Overview pixels per real unit: with OverviewBmp 4096 wide and FullWidthF 8000, s is
        // 0.512 and the point (1000, 500) maps to (512, 256); the int casts drop fractions.
        const double s = OverviewBmp.width() / mproject->cfg.FullWidthF;
        return QPoint(int(x * s), int(y * s));
    }
    // The middle of the gap right of cell (x, y), in real units.
    static QPointF GapRightOf(int x, int y)
    {
        // Needs x + 1 < Hcc, since the right neighbour is read from the same row.
        const TCell& a = mproject->Cells[y][x];
        const TCell& b = mproject->Cells[y][x + 1];
        // With a.Right 40 and b.Left 48 the gap's middle is 44; the height is a's centre, so the
        // point lies level with the tile.
        return QPointF((a.CellRectReal.Right + b.CellRectReal.Left) / 2.0, a.CellCenterReal.Y);
    }

    QStringList messages;
};

} // namespace

// The longer side is scaled to the box and the other keeps the aspect ratio: 8000 x 5333 into 4096
// gives 5333 * 4096 / 8000 = 2730.4, so 2730; a side of zero or below gives an empty size.
TEST(OverviewSizes, TwiceTheSizeFittedIntoTheBox)
{
    struct Case {
        double w, h, box;
        QSize size;
    } cases[] = {
        {8000, 5333, Overview_RepaintBox, {4096, 2730}},
        {3000, 2000, Overview_ViewCopyBox, {2048, 1365}},
        {2000, 3000, Overview_ViewCopyBox, {1365, 2048}},
        {100, 100, Overview_RepaintBox, {4096, 4096}}, // enlarged as well
        {0, 500, Overview_RepaintBox, {}},
        {500, -1, Overview_RepaintBox, {}},
    };
    for (const Case& c : cases) {
        // Labels a failing case with its width and height.
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(Overview_PictureSize(c.w, c.h, c.box), c.size);
    }
}

TEST_F(OverviewTest, ShowOverviewOpensTheWindowWithItsCaptionAndControls)
{
    EXPECT_FALSE(App().overview->isVisible());
    FindChild<QPushButton>(App().mainWindow, "bt_showoverview")->click();
    ASSERT_TRUE(App().overview->isVisible());
    EXPECT_EQ(App().overview->windowTitle(), QStringLiteral("Monitor"));
    // The window must stay above the main window while both are open.
    EXPECT_TRUE(App().overview->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    struct Button {
        const char* name;
        const char* text;
    } buttons[] = {{"Button1", "RePaint"}, {"Button2", "Save Picture"}, {"Button3", "Close"}};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.name);
        const QPushButton* button = Control<QPushButton>(b.name);
        EXPECT_EQ(button->text(), QString::fromLatin1(b.text));
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_EQ(Control<QLabel>("LB_Progress")->text(), QStringLiteral("Progress"));
    EXPECT_TRUE(Control<QProgressBar>("Overview_pbar1")->isVisible());
    EXPECT_TRUE(Control<TImageView>("Img_overview")->isVisible());
    EXPECT_TRUE(ShowsItsControlsWhole(App().overview));
    Control<QPushButton>("Button3")->click();
    EXPECT_FALSE(App().overview->isVisible());
}

TEST_F(OverviewTest, RePaintBeforeAnyMatchingDoesNothing)
{
    LayoutGrid(2, 3, 40, 8);
    ASSERT_FALSE(mproject->cfg.searchDone);
    // Cleared first so a picture left by an earlier test cannot satisfy the null checks below.
    OverviewBmp = QImage();
    RePaint();
    EXPECT_TRUE(OverviewBmp.isNull());
    EXPECT_TRUE(App().overview->ShownPicture().isNull());
    EXPECT_EQ(App().overview->ProgressText(), QStringLiteral("Progress"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(OverviewTest, RePaintDrawsTheWholeMosaicOverTheGroutOrThePicture)
{
    BuildRenderedProject(LibraryFolder());
    const TprojectCFG& cfg = mproject->cfg;
    const QPointF gap = GapRightOf(2, 1);
    const TPointF centre = mproject->Cells[1][2].CellCenterReal;

    RenderOption.Draw_BG_Mainbackground = false;
    RenderOption.Draw_BGcolor = 0xFF000000;
    // Set to 0 so the test sees RePaint switch the mode to DrawMode_FinalMosaic itself.
    OverviewViewMode = 0;
    RePaint();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(OverviewViewMode, DrawMode_FinalMosaic);
    EXPECT_EQ(OverviewBmp.size(), Overview_PictureSize(cfg.WidthPx, cfg.HeightPx, Overview_RepaintBox));
    // The repaint box is 4096 pixels, so the longer side reaches it exactly.
    EXPECT_EQ(std::max(OverviewBmp.width(), OverviewBmp.height()), 4096);
    EXPECT_EQ(App().overview->ShownPicture().size(), OverviewBmp.size());
    EXPECT_EQ(App().overview->ProgressText(), QStringLiteral("Draw Done"));
    // The bar is back at zero once the drawing is done.
    EXPECT_EQ(Control<QProgressBar>("Overview_pbar1")->value(), 0);

    // Black grout between the tiles; the tile as in the main view.
    const QPoint g = At(gap.x(), gap.y());
    // A tolerance of 4 allows only near-black, so any tile or picture bleeding into the gap fails.
    EXPECT_TRUE(ColorNear(OverviewBmp, g.x(), g.y(), 0xFF000000, 4));
    const QPoint c = At(centre.X, centre.Y);
    const QImage& view = App().mainWindow->Image1.Bitmap;
    const double v = view.width() / cfg.FullWidthF;
    // The view and the overview draw the tile at different scales, hence the wider tolerance of
    // 40.
    EXPECT_TRUE(ColorNear(OverviewBmp, c.x(), c.y(), view.pixel(int(centre.X * v), int(centre.Y * v)), 40));
    // The last cell reaches the far corner: the whole mosaic spans the picture.
    const TCell& last = mproject->Cells[cfg.Vcc - 1][cfg.Hcc - 1];
    const QPoint l = At(last.CellCenterReal.X, last.CellCenterReal.Y);
    // If the mosaic were drawn shrunk into a corner, the last cell's centre would stay black.
    EXPECT_FALSE(IsBlackish(OverviewBmp.pixel(l)));

    // With the main picture as background it shows in the gaps.
    RenderOption.Draw_BG_Mainbackground = true;
    RePaint();
    // The main picture is sampled at the gap's relative position, because it is stretched over the
    // whole mosaic.
    const QRgb behind = MainImageBmp.pixel(int(gap.x() / cfg.FullWidthF * MainImageBmp.width()),
                                           int(gap.y() / cfg.FullHeightF * MainImageBmp.height()));
    EXPECT_TRUE(ColorNear(OverviewBmp, g.x(), g.y(), behind, 24));
}

TEST_F(OverviewTest, CopyOfTheMainViewAndSavingIt)
{
    BuildRenderedProject(LibraryFolder());
    App().overview->CopyMainViewToOverview();
    const TImage& view = App().mainWindow->Image1;
    // The view copy uses the smaller box, so its longer side is 2048 rather than 4096.
    EXPECT_EQ(OverviewBmp.size(), Overview_PictureSize(view.Width, view.Height, Overview_ViewCopyBox));
    EXPECT_EQ(std::max(OverviewBmp.width(), OverviewBmp.height()), 2048);
    // Positions are relative, so the same spot is compared in pictures of different sizes.
    for (const QPointF& at : {QPointF(0.3, 0.4), QPointF(0.5, 0.5), QPointF(0.9, 0.8)}) {
        const QRgb expected = view.Bitmap.pixel(int(at.x() * view.Bitmap.width()), int(at.y() * view.Bitmap.height()));
        EXPECT_TRUE(ColorNear(OverviewBmp, int(at.x() * OverviewBmp.width()), int(at.y() * OverviewBmp.height()),
                              expected, 40));
    }

    // A later drawing into OverviewBmp does not change the shown picture.
    const qint64 shown = App().overview->ShownPicture().cacheKey();
    OverviewBmp.fill(Qt::red);
    EXPECT_EQ(App().overview->ShownPicture().cacheKey(), shown);

    QTemporaryDir tmp;
    // The format follows the file's extension; QImageReader names the ".jpg" format "jpeg".
    const std::pair<const char*, QByteArray> files[] = {
        {"overview.png", "png"}, {"overview.jpg", "jpeg"}, {"overview.bmp", "bmp"}};
    for (const auto& [name, format] : files) {
        SCOPED_TRACE(name);
        const QString file = tmp.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(App().overview->SavePictureTo(file));
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), format);
        // The saved file has the size of the shown picture, not of OverviewBmp, which was just
        // filled red.
        EXPECT_EQ(reader.size(), App().overview->ShownPicture().size());
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_F(OverviewTest, SavePictureWithNothingShownIsRefusedBeforeTheDialog)
{
    // Empties the shown picture so the save has nothing to write.
    Control<TImageView>("Img_overview")->SetImage(QImage());
    // OpensModalWindow tells whether the click opened any modal window; the refusal must come
    // before the file dialog.
    EXPECT_FALSE(OpensModalWindow([] { Control<QPushButton>("Button2")->click(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("There is no picture to save yet.")});
}

TEST_F(OverviewTest, SaveDialogStartsInTheProjectFolderWhenItExists)
{
    QTemporaryDir tmp;
    struct Case {
        const char* what;
        QString root;
        QString folder;
    } cases[] = {
        {"never saved", QString(), UserProjectsDir},
        {"saved", tmp.path(), tmp.path()},
        {"folder deleted", tmp.filePath(QStringLiteral("gone")), UserProjectsDir},
    };
    // The start folder is recomputed from RootPath on each call, so each case only sets the path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mproject->cfg.RootPath.assign(c.root);
        // An empty or vanished RootPath falls back to UserProjectsDir rather than to any parent
        // folder.
        EXPECT_EQ(Overview_SaveFolder(), c.folder);
    }
    // Links are followed.
    const QString link = tmp.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(tmp.path(), link));
    mproject->cfg.RootPath.assign(link);
    // The link's own path is returned, not the folder it points to.
    EXPECT_EQ(Overview_SaveFolder(), link);
}
