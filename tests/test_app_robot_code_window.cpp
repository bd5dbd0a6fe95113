// The robot code window: opened from the main window for a rendered mosaic
// with its information labels, the code of a page in the text area with its
// line count, a refused page, and saving the code.
#include "AppWindows.h"
#include "MainForm.h"
#include "MessageDialogs.h"
#include "MosaicFixture.h"
#include "RobotCodeWindow.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RobotCodeWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!Form1)
            CreateAppWindows();
    }
    void SetUp() override
    {
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages << text;
            return QMessageBox::Ok;
        });
        // 12 columns, 7 rows of 10 mm cells; tiles 0 to 3 in turn, a library of 5.
        LayoutGrid(7, 12, 10, 1);
        mproject->cfg.CanvasUnit = Unit_Millimetre;
        mproject->SizeUnitStr = QStringLiteral("mm");
        MainTilelib->Count = 5;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 12; ++x)
                mproject->Cells[y][x].TileID = (x + y) % 4;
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
        return FindChild<T>(frobotcode, name);
    }
    static QString Text(const char* label) { return Control<QLabel>(label)->text(); }
    static void ClickMain(const char* name) { Form1->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

    QStringList messages;
};

} // namespace

TEST_F(RobotCodeWindowTest, OpensWithTheMosaicAndPageInfo)
{
    Control<QSpinBox>("SpinBox_phcc")->setValue(5);
    Control<QSpinBox>("SpinBox_pvcc")->setValue(5);
    ClickMain("bt_robotcode");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(frobotcode->isVisible());
    EXPECT_EQ(frobotcode->windowTitle(), QStringLiteral("Robot Control Code Generator"));
    EXPECT_EQ(Text("Label_hcc"), QStringLiteral("Horizontal Tile Count :12"));
    EXPECT_EQ(Text("Label_vcc"), QStringLiteral("Vertical Tile Count :7"));
    EXPECT_EQ(Text("Label_msize"), QStringLiteral("Mosaic size: 131.00 x 76.00mm"));
    EXPECT_EQ(Text("Label1_pagecount"), QStringLiteral("Page count: 3 x 2 = 6"));
    Control<QSpinBox>("SpinBox_phcc")->setValue(4);
    EXPECT_EQ(Text("Label1_pagecount"), QStringLiteral("Page count: 3 x 2 = 6"));
    Control<QSpinBox>("SpinBox_phcc")->setValue(3);
    EXPECT_EQ(Text("Label1_pagecount"), QStringLiteral("Page count: 4 x 2 = 8"));
    EXPECT_FALSE(Control<QWidget>("ComboBox1")->isEnabled());
    frobotcode->close();
}

TEST_F(RobotCodeWindowTest, PageCodeShowsWithItsLineCountAndSaves)
{
    Control<QSpinBox>("SpinBox_phcc")->setValue(5);
    Control<QSpinBox>("SpinBox_pvcc")->setValue(5);
    Control<QSpinBox>("SpinBox_Pidx")->setValue(2);
    Control<QSpinBox>("SpinBox_pidy")->setValue(1);
    Control<QPushButton>("Button3")->click();
    ASSERT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // Page (2, 1): columns 10 and 11, rows 5 and 6: four cells of tiles 3, 0, 0, 1.
    const qsizetype lines = 1 + 5 * 4 + 4 * 15 + 2;
    EXPECT_EQ(frobotcode->Lines().size(), lines);
    EXPECT_EQ(Control<QPlainTextEdit>("Memo1")->blockCount(), lines);
    EXPECT_EQ(Text("Label_lines"), QStringLiteral("Lines: %1").arg(lines));
    EXPECT_EQ(Control<QPlainTextEdit>("Memo1")->toPlainText().section(u'\n', 0, 0),
              QStringLiteral("(** Page X2Y1  **)"));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Robot_X2Y1.txt"));
    ASSERT_TRUE(frobotcode->SaveCodeTo(file));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), frobotcode->Lines().join(u'\n') + u'\n');
}

TEST_F(RobotCodeWindowTest, APageWithAnUnfedTileIsRefusedAndShowsNoCode)
{
    Control<QSpinBox>("SpinBox_phcc")->setValue(5);
    Control<QSpinBox>("SpinBox_Pidx")->setValue(0);
    Control<QSpinBox>("SpinBox_pidy")->setValue(0);
    Control<QPushButton>("Button3")->click();
    ASSERT_TRUE(messages.isEmpty());
    ASSERT_FALSE(frobotcode->Lines().isEmpty());

    mproject->Cells[0][1].TileID = 4;
    Control<QPushButton>("Button3")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("tiles that no feeder pallet holds: 4."))) << messages[0].toStdString();
    EXPECT_TRUE(frobotcode->Lines().isEmpty());
    EXPECT_TRUE(Control<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
    EXPECT_EQ(Text("Label_lines"), QStringLiteral("Lines: 0"));

    // Nothing to save then: said, not done silently.
    messages.clear();
    Control<QPushButton>("Button2")->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("no code to save")));
}
