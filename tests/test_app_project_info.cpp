// The project information window: its lines for a project and before any,
// in the user's locale, and the window filled afresh at every showing.
#include "AppUnderTest.h"
#include "EngineState.h"
#include "MainWindow.h"
#include "MosaicProject.h"
#include "ProjectInfo.h"
#include "StartUp.h"
#include "TileLibrary.h"

#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class ProjectInfoTest : public testing::Test {
protected:
    void SetUp() override
    {
        NewAppWindows();
        mproject->cfg = TprojectCFG{};
        mproject->SizeUnitStr.clear();
        MainTilelib->cfg = TtileLibCfg{};
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        mproject->cfg = TprojectCFG{};
        mproject->SizeUnitStr.clear();
        MainTilelib->cfg = TtileLibCfg{};
    }

    // A grid of 40 rows and 30 columns in mm.
    static void FortyByThirty(int32_t libraryUnit)
    {
        TprojectCFG& c = mproject->cfg;
        c.Vcc = 40;
        c.Hcc = 30;
        c.FullWidthF = 300.5;
        c.FullHeightF = 400;
        c.WidthPx = 6010;
        c.HeightPx = 8000;
        c.CanvasScale = 20;
        c.CellgapwdF = 1.5;
        c.CellgaphtF = 2.25;
        mproject->SizeUnitStr = QStringLiteral(" mm");
        MainTilelib->cfg.SizeUnit = libraryUnit;
        MainTilelib->cfg.Widthf = 8.5f;
        MainTilelib->cfg.Heightf = 9;
    }
};

} // namespace

TEST_F(ProjectInfoTest, LinesBeforeAnyProject)
{
    EXPECT_EQ(FillProjectInfo(), (QStringList{"Mosaic size: 0.00 x 0.00", "     Picture File size = 0.00 x 0.00 pixels",
                                              "     Scale = 0.00", "Mosaic contains 0 x 0 = 0 Tiles."}));
}

TEST_F(ProjectInfoTest, LinesOfAGridWithTheLibrarysUnit)
{
    const QStringList head = {"Mosaic size: 300.50 x 400.00 mm", "     Picture File size = 6010.00 x 8000.00 pixels",
                              "     Scale = 20.00", "Mosaic contains 40 x 30 = 1200 Tiles."};
    struct Case {
        const char* what;
        int32_t unit;
        QStringList tail;
    } cases[] = {
        {"mm", 2, {"Tile Size: 8.50x9.00 mm", "Gap Size: 1.50x2.25 mm"}},
        {"inch", 1, {"Tile Size: 8.50x9.00 inch", "Gap Size: 1.50x2.25 inch"}},
        {"no unit", 0, {}},
        {"unknown unit", 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FortyByThirty(c.unit);
        EXPECT_EQ(FillProjectInfo(), head + c.tail);
    }
    // A ring layout still shows the grid counts.
    mproject->cfg.ProjectPatternType = PatternType_Circles;
    mproject->cfg.AddonTilesCount = 45;
    EXPECT_EQ(FillProjectInfo()[3], QStringLiteral("Mosaic contains 40 x 30 = 1200 Tiles."));

    MainTilelib->cfg.SizeUnit = 1;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FillProjectInfo()[0], QStringLiteral("Mosaic size: 300,50 x 400,00 mm"));
    EXPECT_EQ(FillProjectInfo()[5], QStringLiteral("Gap Size: 1,50x2,25 inch"));
}

TEST_F(ProjectInfoTest, TheCommandFillsTheWindowAfreshEveryTime)
{
    StartScreenShown = SampleShown = true;
    App().mainWindow->show();
    FortyByThirty(2);
    auto* command = App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_projectinfo"));
    ASSERT_NE(command, nullptr);
    command->click();
    command->click();
    EXPECT_TRUE(App().projectInfo->isVisible());
    EXPECT_EQ(App().projectInfo->windowTitle(), QStringLiteral("Project Info"));
    EXPECT_TRUE(ShowsItsControlsWhole(App().projectInfo));
    // Every line of the memo in view, whole: none cut or scrolled away.
    const auto* memo = App().projectInfo->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    ASSERT_NE(memo, nullptr);
    const QFontMetrics metrics = memo->fontMetrics();
    const QStringList lines = App().projectInfo->Lines();
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margins = static_cast<int>(std::ceil(2 * memo->document()->documentMargin()));
    EXPECT_LE(widest + margins, memo->viewport()->width());
    EXPECT_LE(lines.size() * metrics.lineSpacing() + margins, memo->viewport()->height());
    EXPECT_EQ(App().projectInfo->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Mosaic Detail "));
    EXPECT_EQ(App().projectInfo->Lines(), FillProjectInfo()) << "the lines once";

    mproject->cfg.Vcc = 10;
    command->click();
    EXPECT_EQ(App().projectInfo->Lines()[3], QStringLiteral("Mosaic contains 10 x 30 = 300 Tiles."));
    App().projectInfo->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    EXPECT_FALSE(App().projectInfo->isVisible());
}
