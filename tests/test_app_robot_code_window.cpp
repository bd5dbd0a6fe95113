// The robot code window: opened from the main window for a rendered mosaic
// with its information labels, the code of a page in the text area with its
// line count, the hidden per-tile command, and saving the code.
#include "AppUnderTest.h"
#include "MainWindow.h"
#include "MessageDialogs.h"
#include "MosaicFixture.h"
#include "RobotCodeWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RobotCodeWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The window keeps the code it made last.
        NewAppWindows();
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        });
        // 12 columns, 7 rows of 10 mm cells; a library of 60 tiles, the
        // cells taking them in turn row by row.
        LayoutGrid(7, 12, 10, 1);
        mproject->cfg.CanvasUnit = Unit_Millimetre;
        mproject->SizeUnitStr = QStringLiteral("mm");
        MainTilelib->Count = 60;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 12; ++x)
                mproject->Cells[y][x].TileID = (12 * y + x) % 60;
        mproject->Rendered = true;
    }
    void TearDown() override
    {
        SetMessageDlgHandler({});
        MainTilelib->Count = 0;
        mproject->Rendered = false;
    }

    template <typename T>
    static T* Control(const char* name)
    {
        return FindChild<T>(App().robotCode, name);
    }
    static QString Text(const char* label) { return Control<QLabel>(label)->text(); }
    static void ClickMain(const char* name) { App().mainWindow->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

    QStringList messages;
};

} // namespace

TEST_F(RobotCodeWindowTest, OpensWithTheMosaicAndPageInfo)
{
    // Before any code: saving says why it cannot.
    Control<QPushButton>("Button2")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no code to save")));
    messages.clear();

    Control<QSpinBox>("SpinBox_phcc")->setValue(5);
    Control<QSpinBox>("SpinBox_pvcc")->setValue(5);
    ClickMain("bt_robotcode");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(App().robotCode->isVisible());
    EXPECT_EQ(App().robotCode->windowTitle(), QStringLiteral("Robot Control Code Generator"));
    EXPECT_EQ(Text("Label_hcc"), QStringLiteral("Horizontal Tile Count :12"));
    EXPECT_EQ(Text("Label_vcc"), QStringLiteral("Vertical Tile Count :7"));
    EXPECT_EQ(Text("Label_msize"), QStringLiteral("Mosaic size: 131.00 x 76.00mm"));
    EXPECT_EQ(Text("Label1_pagecount"), QStringLiteral("Page count: 3 x 2 = 6"));
    Control<QSpinBox>("SpinBox_phcc")->setValue(4);
    EXPECT_EQ(Text("Label1_pagecount"), QStringLiteral("Page count: 3 x 2 = 6"));
    Control<QSpinBox>("SpinBox_phcc")->setValue(3);
    EXPECT_EQ(Text("Label1_pagecount"), QStringLiteral("Page count: 4 x 2 = 8"));
    EXPECT_FALSE(Control<QWidget>("ComboBox1")->isEnabled());
    EXPECT_FALSE(Control<QWidget>("Button1")->isVisible());
    EXPECT_FALSE(Control<QWidget>("Edit1")->isVisible());
    App().robotCode->close();
}

TEST_F(RobotCodeWindowTest, PageCodeShowsWithItsLineCountAndSaves)
{
    Control<QSpinBox>("SpinBox_phcc")->setValue(5);
    Control<QSpinBox>("SpinBox_pvcc")->setValue(5);
    Control<QSpinBox>("SpinBox_Pidx")->setValue(2);
    Control<QSpinBox>("SpinBox_pidy")->setValue(1);
    Control<QPushButton>("Button3")->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // Page (2, 1): columns 10 and 11, rows 5 and 6: tiles 10, 11, 22 and 23,
    // picked from the pallets of feeders 11, 12, 23 and 24.
    const qsizetype lines = 1 + 60 * 4 + 4 * 15 + 2;
    EXPECT_EQ(App().robotCode->Lines().size(), lines);
    EXPECT_EQ(Control<QPlainTextEdit>("Memo1")->blockCount(), lines);
    EXPECT_EQ(Text("Label_lines"), QStringLiteral("Lines: %1").arg(lines));
    const QString text = Control<QPlainTextEdit>("Memo1")->toPlainText();
    EXPECT_EQ(text.section(u'\n', 0, 0), QStringLiteral("(** Page X2Y1  **)"));
    for (const char* pick : {"g0 X0.00 Y3000.00", "g0 X0.00 Y3300.00", "g0 X0.00 Y6600.00", "g0 X0.00 Y6900.00"})
        EXPECT_TRUE(text.contains(QLatin1String(pick) + u'\n')) << pick;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Robot_X2Y1.txt"));
    ASSERT_TRUE(App().robotCode->SaveCodeTo(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), App().robotCode->Lines().join(u'\n') + u'\n');
}

TEST_F(RobotCodeWindowTest, TheHiddenCommandAddsTheCodeOfOneTile)
{
    Control<QSpinBox>("SpinBox_phcc")->setValue(5);
    Control<QSpinBox>("SpinBox_pvcc")->setValue(5);
    Control<QSpinBox>("SpinBox_Pidx")->setValue(0);
    Control<QSpinBox>("SpinBox_pidy")->setValue(0);
    Control<QPushButton>("Button3")->click();
    const QStringList page = App().robotCode->Lines();
    ASSERT_FALSE(page.isEmpty());

    // Tile 7 in column 7 of rows 0 and 5 and in all of column 3: nine cells, one fill.
    for (int y = 0; y < 7; ++y)
        mproject->Cells[y][3].TileID = 7;
    Control<QLineEdit>("Edit1")->setText(QStringLiteral(" 7"));
    Control<QPushButton>("Button1")->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const QStringList lines = App().robotCode->Lines();
    ASSERT_EQ(lines.mid(0, page.size()), page) << "added after the page's code";
    const QStringList tile = lines.mid(page.size());
    EXPECT_EQ(tile.first(), QStringLiteral("(***Tile ID7  ===========================***)"));
    EXPECT_EQ(tile.count(QStringLiteral("(***Fill it==================)")), 1);
    EXPECT_EQ(tile.last(), QStringLiteral("( total count---------9-----)"));
    EXPECT_EQ(tile.size(), 2 + 10 + 9 * 7);
    const QString shown = Control<QPlainTextEdit>("Memo1")->toPlainText();
    EXPECT_EQ(shown, lines.join(u'\n'));
    EXPECT_EQ(Text("Label_lines"), QStringLiteral("Lines: %1").arg(lines.size()));

    // Twelve cells of tile 7 now: a second fill before the twelfth.
    for (int y = 0; y < 3; ++y)
        mproject->Cells[y][4].TileID = 7;
    Control<QPushButton>("Button1")->click();
    const QStringList again = App().robotCode->Lines().mid(lines.size());
    EXPECT_EQ(again.count(QStringLiteral("(***Fill it==================)")), 2);
    EXPECT_EQ(again.last(), QStringLiteral("( total count---------12-----)"));

    // Text that is no whole number is refused with the reason; nothing is added.
    const qsizetype before = App().robotCode->Lines().size();
    for (const char* bad : {"seven", "", "7.5"}) {
        SCOPED_TRACE(bad);
        messages.clear();
        Control<QLineEdit>("Edit1")->setText(QString::fromLatin1(bad));
        Control<QPushButton>("Button1")->click();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(bad)));
        EXPECT_EQ(App().robotCode->Lines().size(), before);
    }
}
