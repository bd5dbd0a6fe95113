// Editing a rendered mosaic through the real windows: "Select" and the tile
// picker, "Pen" and the tile pen, "Grout Color" and its window, the use
// counts they keep, and the question before unsaved edits are discarded.
#include "AppUnderTest.h"
#include "CellEditing.h"
#include "GoodTileList.h"
#include "GroutColor.h"
#include "HandEdits.h"
#include "MainWindow.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicView.h"
#include "NewProjectWizard.h"
#include "ProjectFolder.h"
#include "RealProject.h"
#include "StartUp.h"
#include "TileMatching.h"
#include "TilePen.h"
#include "TilePicker.h"
#include "WizardViews.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

QString LibraryFolder()
{
    return PathCombine(UserTilelibsDir, QStringLiteral("a_editlib"));
}

void Press(QWidget* w, QPointF pos)
{
    QMouseEvent press(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The centre of a cell in the main view's own pixels (zoom 1).
QPointF CentreOf(TPoint p)
{
    const TCell* c = Project_CellAt(p);
    return QPointF(c->CellCenterReal.X, c->CellCenterReal.Y) * mproject->cfg.PreviewScale;
}

// The number of cells, grid and ring, that hold each tile.
std::vector<int32_t> UsesInCells()
{
    std::vector<int32_t> uses(MainTilelib->Count, 0);
    for (int y = 0; y < mproject->cfg.Vcc; ++y)
        for (int x = 0; x < mproject->cfg.Hcc; ++x)
            if (Tile_InLibrary(mproject->Cells[y][x].TileID))
                ++uses[mproject->Cells[y][x].TileID];
    for (int i = 0; i < mproject->cfg.AddonTilesCount; ++i)
        if (Tile_InLibrary(mproject->AddonTiles[i].TileID))
            ++uses[mproject->AddonTiles[i].TileID];
    return uses;
}

std::vector<int32_t> UseCounts()
{
    std::vector<int32_t> counts;
    for (int i = 0; i < MainTilelib->Count; ++i)
        counts.push_back(MainTilelib->items[i].usecount);
    return counts;
}

// Pixels whose channels differ by more than tol.
int PixelsDiffering(const QImage& a, const QImage& b, int tol)
{
    if (a.size() != b.size())
        return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                           std::abs(qBlue(p) - qBlue(q))}) > tol;
        }
    return n;
}

// The view as a whole render of the project draws it now.
QImage WholeRender()
{
    TImage whole;
    const TRenderResult r = Render_ToImageScaled(App().mainWindow->Image1.DrawMode, whole, nullptr, App().mainWindow->Image1.Scale);
    EXPECT_TRUE(r.Ok);
    return whole.Bitmap;
}

class CellEditingWindows : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartScreenShown = SampleShown = true;
        if (!Tilelib_FolderIsLib(LibraryFolder()))
            MakeTileLibrary(LibraryFolder(), QStringLiteral("Edit test lib"), 12);
    }

    void SetUp() override
    {
        // The picker keeps the last cell in its caption and labels.
        NewAppWindows();
        mainformScreenScale = 1;
        BuildRenderedProject(LibraryFolder(), 4, 6);
        // The matching leaves the counts true; every test starts from there.
        ASSERT_EQ(UseCounts(), UsesInCells());
        HandEdits_Clear();
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
            messages << text;
            return buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        for (QWidget* w : {static_cast<QWidget*>(App().tilePicker), static_cast<QWidget*>(App().tilePen),
                           static_cast<QWidget*>(App().groutColor), static_cast<QWidget*>(App().wizard)})
            w->hide();
        SelectMode = PenMode = false;
        HandEdits_Clear();
        SetMessageDlgHandler({});
    }

    void Click(const char* button) { App().mainWindow->findChild<QPushButton*>(QString::fromLatin1(button))->click(); }

    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
};

} // namespace

// Each edit command shows its window, hidden before, with its caption and
// the controls users reach for, none cut off.
TEST_F(CellEditingWindows, CommandsShowTheirWindowsWithCaptionsAndControls)
{
    struct Window {
        const char* command;
        QWidget* window;
        const char* caption;
        std::map<std::string, const char*> texts;
    } windows[] = {
        {"bt_select", App().tilePicker, "Tile Picker", {{"Label1", "Pos"}, {"Label2", "Color"}, {"Label3", "Tild ID"}}},
        {"bt_pen", App().tilePen, "Tile Pen", {{"Button1", "CLOSE"}}},
        {"bt_groutcolor", App().groutColor, "Change Grout Color",
         {{"Label1", "Grout Color"}, {"Button1", "Apply "}, {"Button2", "Close"}}},
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.caption);
        EXPECT_FALSE(w.window->isVisible()) << "hidden until its command shows it";
        Click(w.command);
        ASSERT_TRUE(w.window->isVisible());
        EXPECT_EQ(w.window->windowTitle(), QString::fromLatin1(w.caption));
        for (const auto& [name, text] : w.texts) {
            SCOPED_TRACE(name);
            QWidget* c = w.window->findChild<QWidget*>(QString::fromStdString(name));
            ASSERT_NE(c, nullptr);
            const QString shown = qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text()
                                                           : qobject_cast<QPushButton*>(c)->text();
            EXPECT_EQ(shown, QString::fromLatin1(text));
            EXPECT_TRUE(c->isVisible());
            EXPECT_TRUE(c->isEnabled());
        }
        EXPECT_TRUE(ShowsItsControlsWhole(w.window));
    }
    EXPECT_EQ(App().tilePicker->findChild<QGroupBox*>(QStringLiteral("GroupBox1"))->title(), QStringLiteral("Cell Info"));
    EXPECT_EQ(App().tilePicker->CandidateGroupTitle(), QStringLiteral("Images Match the Cell"));
    EXPECT_TRUE(App().tilePen->List()->isVisible());
    EXPECT_EQ(App().tilePen->List()->count(), MainTilelib->Count);
    EXPECT_EQ(App().groutColor->RgbLabel(), GroutRgbText(RenderOption.Draw_BGcolor));
    EXPECT_FALSE(App().groutColor->findChild<QLabel*>(QStringLiteral("Label_lab"))->isVisible());
}

// The whole road through the windows: "Select", a press on a cell of the
// view, another candidate from the strip; the cell, the counts and the view.
TEST_F(CellEditingWindows, ACandidateFromTheStripReplacesTheCellsTileInTheView)
{
    Click("bt_select");
    ASSERT_TRUE(App().tilePicker->isVisible());
    EXPECT_EQ(App().tilePicker->parentWidget(), App().mainWindow);
    EXPECT_TRUE(SelectMode);

    const TPoint address{2, 1};
    Press(App().mainWindow->View(), CentreOf(address));
    EXPECT_EQ(PickerCell, address);
    EXPECT_TRUE(CellPickerGuard);
    const int32_t held = mproject->Cells[1][2].TileID;
    EXPECT_EQ(App().tilePicker->CandidateGroupTitle(), QStringLiteral("Images Match the Cell: 12"));
    EXPECT_EQ(App().tilePicker->CellLabels()[2], QStringLiteral("Tile ID: %1").arg(held));
    EXPECT_TRUE(App().tilePicker->windowTitle().startsWith(QStringLiteral("Current Diff= ")));
    EXPECT_EQ(App().tilePicker->ScrollMaximum(), (12 - 4) * 128);

    // The first candidate that differs from the cell's tile, scrolled into view.
    int slot = 0;
    while (CellEditorTileList->Tiles[slot].TileID == held)
        ++slot;
    const TGoodTileRec chosen = CellEditorTileList->Tiles[slot];
    App().tilePicker->SetScrollValue(slot * 128);
    const QImage before = App().mainWindow->Image1.Bitmap.copy();
    const std::vector<int32_t> counts = UseCounts();
    Press(App().tilePicker->StripWindow(), QPointF(10, 100));

    const TCell& cell = mproject->Cells[1][2];
    EXPECT_EQ(cell.TileID, chosen.TileID);
    std::vector<int32_t> expected = counts;
    --expected[held];
    ++expected[chosen.TileID];
    EXPECT_EQ(UseCounts(), expected);
    EXPECT_EQ(UseCounts(), UsesInCells());
    EXPECT_EQ(App().tilePicker->CellLabels()[2], QStringLiteral("Tile ID: %1").arg(chosen.TileID));
    EXPECT_TRUE(HandEdits_Unsaved());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));

    // The view changed in the cell and looks as a render of the edited mosaic.
    const QPoint centre = CentreOf(address).toPoint();
    EXPECT_NE(before.pixel(centre), App().mainWindow->Image1.Bitmap.pixel(centre));
    EXPECT_EQ(PixelsDiffering(WholeRender(), App().mainWindow->Image1.Bitmap, 2), 0);
    EXPECT_EQ(App().tilePicker->ScrollValue(), slot * 128) << "the strip stays for further tries";

    // Closed, the picker no longer takes presses.
    App().tilePicker->close();
    EXPECT_FALSE(SelectMode);
    Press(App().mainWindow->View(), CentreOf(TPoint{0, 0}));
    EXPECT_EQ(PickerCell, address);
}

TEST_F(CellEditingWindows, CellPanelShowsTheCellAndWhatItsTileIsMissing)
{
    TCell& cell = mproject->Cells[0][1];
    const int32_t tile = cell.TileID;
    ASSERT_TRUE(Tile_InLibrary(tile));
    int a, r, g, b;
    Color_ToARGB(cell.ICinfo.ci1.rgb, a, b, g, r);
    const QString colour = QStringLiteral("R%1 G%2 B%3").arg(r).arg(g).arg(b);
    Color_ToARGB(MainTilelib->items[tile].ICinfo.ci1.rgb, a, b, g, r);
    const QString diff = QStringLiteral("Current Diff= %1 R%2 G%3 B%4")
                             .arg(Color_Distance_R(cell.ICinfo, MainTilelib->items[tile].ICinfo))
                             .arg(r)
                             .arg(g)
                             .arg(b);
    struct Case {
        int32_t tile;
        QString tileText, caption;
    } cases[] = {
        {tile, QStringLiteral("Tile ID: %1").arg(tile), diff},
        {-1, QStringLiteral("Tile ID: -1"), QStringLiteral("Current Diff= no tile")},
        {99, QStringLiteral("Tile ID: 99"), QStringLiteral("Current Diff= no tile")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        cell.TileID = c.tile;
        const TCellInfoTexts t = CellInfoTexts(TPoint{1, 0});
        // Cells of 40 with 8 between them: the second cell's centre is at (68, 20).
        EXPECT_EQ(t.Pos, QStringLiteral("Pos: X 68.00 Y 20.00"));
        EXPECT_EQ(t.Color, colour);
        EXPECT_EQ(t.TileID, c.tileText);
        EXPECT_EQ(t.Caption, c.caption);
        // The window shows the cell without reading out of the library.
        CellPickerGuard = true;
        App().tilePicker->OpenCellPicker(1, 0);
        EXPECT_EQ(App().tilePicker->windowTitle(), c.caption);
        EXPECT_FALSE(App().tilePicker->CellPicture()->Image().isNull());
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(CellInfoTexts(TPoint{1, 0}).Pos, QStringLiteral("Pos: X 68,00 Y 20,00"));
    QLocale::setDefault(QLocale::c());
    cell.TileID = tile;
}

TEST_F(CellEditingWindows, ThePositionIsShownWholeAtAnySize)
{
    // The label's text fits the label, wrapped where the label wraps, and
    // the label fits its group without covering the labels below it.
    const auto showsWholeText = [](const QLabel* label) {
        const QRect room = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect needed = label->fontMetrics().boundingRect(room, flags, label->text());
        bool clear = label->parentWidget()->contentsRect().contains(label->geometry());
        for (const QLabel* other : label->parentWidget()->findChildren<QLabel*>())
            clear = clear && (other == label || !other->geometry().intersects(label->geometry()));
        return room.contains(needed) && clear;
    };
    Click("bt_select");
    // Three digits either way in this mosaic, then as many as a large mosaic has.
    TCell& cell = mproject->Cells[3][5];
    const TPointF centre = cell.CellCenterReal;
    ASSERT_GE(std::min(centre.X, centre.Y), 100.0f);
    const QPointF press = CentreOf(TPoint{5, 3});
    const QLabel* pos = App().tilePicker->findChild<QLabel*>(QStringLiteral("Label1"));
    const TPointF centres[] = {centre, {4321.25f, 987.5f}, {20199.75f, 19999.5f}};
    for (const TPointF& c : centres) {
        SCOPED_TRACE(c.X);
        cell.CellCenterReal = c;
        Press(App().mainWindow->View(), press);
        EXPECT_EQ(pos->text(), QStringLiteral("Pos: X%1 Y%2").arg(c.X, 0, 'f', 2).arg(c.Y, 0, 'f', 2));
        EXPECT_TRUE(showsWholeText(pos)) << pos->text().toStdString();
    }
    for (const char* name : {"Label2", "Label3"})
        EXPECT_TRUE(showsWholeText(App().tilePicker->findChild<QLabel*>(QString::fromLatin1(name)))) << name;
    cell.CellCenterReal = centre;
}

TEST_F(CellEditingWindows, APickOnAChangedMosaicIsRefusedAndThePickerStaysUsable)
{
    Click("bt_select");
    Press(App().mainWindow->View(), CentreOf(TPoint{0, 0}));
    ASSERT_EQ(PickerCell, (TPoint{0, 0}));
    // The cell changes behind the picker's back.
    const int32_t other = (mproject->Cells[0][0].TileID + 1) % MainTilelib->Count;
    ASSERT_TRUE(Cell_PaintTile(TPoint{0, 0}, other));
    const std::vector<int32_t> counts = UseCounts();

    EXPECT_FALSE(App().tilePicker->CandidatePressed(10));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(mproject->Cells[0][0].TileID, other);
    EXPECT_EQ(UseCounts(), counts);
    EXPECT_TRUE(CellPickerGuard) << "the guard is back after the refusal";

    // Opened again, the cell takes a pick; presses on white slots do nothing.
    Press(App().mainWindow->View(), CentreOf(TPoint{0, 0}));
    EXPECT_TRUE(App().tilePicker->CandidatePressed(10));
    EXPECT_FALSE(App().tilePicker->CandidatePressed(-5));
    EXPECT_EQ(UseCounts(), UsesInCells());
}

TEST_F(CellEditingWindows, ThePenListsTheLibraryAndPaintsPressedCells)
{
    PenTile = 0;
    Click("bt_pen");
    ASSERT_TRUE(App().tilePen->isVisible());
    EXPECT_TRUE(PenMode);
    QListWidget* list = App().tilePen->List();
    ASSERT_EQ(list->count(), MainTilelib->Count);
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_EQ(list->item(i)->text(), QString::number(i));
        EXPECT_FALSE(list->item(i)->icon().isNull()) << i;
    }
    EXPECT_EQ(list->currentRow(), 0);

    App().tilePen->PenTileChosen(5);
    EXPECT_EQ(PenTile, 5);
    EXPECT_FALSE(App().tilePen->Preview()->Image().isNull());

    // Each press paints one cell; cells that hold the tile already stay.
    for (const TPoint p : {TPoint{0, 0}, TPoint{3, 2}, TPoint{5, 3}})
        Press(App().mainWindow->View(), CentreOf(p));
    for (const TPoint p : {TPoint{0, 0}, TPoint{3, 2}, TPoint{5, 3}})
        EXPECT_EQ(Project_CellAt(p)->TileID, 5);
    EXPECT_EQ(UseCounts(), UsesInCells());
    EXPECT_EQ(PixelsDiffering(WholeRender(), App().mainWindow->Image1.Bitmap, 2), 0);
    EXPECT_TRUE(HandEdits_Unsaved());

    // A pen tile the library does not hold paints nothing and says so.
    const int32_t held = mproject->Cells[1][1].TileID;
    PenTile = MainTilelib->Count;
    Press(App().mainWindow->View(), CentreOf(TPoint{1, 1}));
    EXPECT_EQ(mproject->Cells[1][1].TileID, held);
    EXPECT_EQ(messages.size(), 1);

    // Reopened, the list marks the pen's tile, or the first one when the
    // library no longer holds it.
    struct Refill {
        int32_t pen, count, after;
    } refills[] = {{5, 12, 5}, {11, 12, 11}, {12, 12, 0}, {-1, 12, 0}, {3, 0, 0}};
    for (const Refill& r : refills)
        EXPECT_EQ(PenTileAfterFill(r.pen, r.count), r.after) << r.pen << " of " << r.count;
    Click("bt_pen");
    EXPECT_EQ(PenTile, 0);
    EXPECT_EQ(list->currentRow(), 0);

    App().tilePen->close();
    EXPECT_FALSE(PenMode);
    const int32_t untouched = mproject->Cells[2][2].TileID;
    Press(App().mainWindow->View(), CentreOf(TPoint{2, 2}));
    EXPECT_EQ(mproject->Cells[2][2].TileID, untouched);
}

TEST_F(CellEditingWindows, GroutApplyRepaintsTheGapsFromTheAssignedTiles)
{
    struct Label {
        TAlphaColor color;
        const char *rgb, *lab;
    } labels[] = {{0xFFFFFFFF, "R255 G255 B255", "L100 A128 B128"},
                  {0xFF000000, "R0 G0 B0", "L0 A128 B128"},
                  {0xFF0A141E, "R10 G20 B30", nullptr}};
    for (const Label& l : labels) {
        SCOPED_TRACE(l.rgb);
        EXPECT_EQ(GroutRgbText(l.color), QString::fromLatin1(l.rgb));
        if (l.lab) {
            EXPECT_EQ(GroutLabText(l.color), QString::fromLatin1(l.lab));
        }
    }

    RenderOption.Draw_BGcolor = 0xFF0A141E;
    Click("bt_groutcolor");
    ASSERT_TRUE(App().groutColor->isVisible());
    EXPECT_EQ(App().groutColor->Color(), 0xFF0A141Eu) << "the colour of the last render";
    EXPECT_EQ(App().groutColor->RgbLabel(), QStringLiteral("R10 G20 B30"));

    // A hand edit survives: the render draws the tiles the cells hold now.
    ASSERT_TRUE(Cell_PaintTile(TPoint{1, 1}, 7));
    const QImage picked = WholeRender();
    RenderOption.Draw_BG_Mainbackground = true;
    constexpr TAlphaColor Blue = 0xFF0000FF;
    App().groutColor->SetColor(Blue);
    EXPECT_EQ(App().groutColor->RgbLabel(), QStringLiteral("R0 G0 B255"));
    ASSERT_TRUE(App().groutColor->ApplyClicked());
    EXPECT_FALSE(RenderOption.Draw_BG_Mainbackground);
    EXPECT_EQ(RenderOption.Draw_BGcolor, Blue);
    // The gap between the first two cells (40 wide, 8 apart).
    EXPECT_EQ(App().mainWindow->Image1.Bitmap.pixel(44, 20), Blue);
    const QPoint inside = CentreOf(TPoint{1, 1}).toPoint();
    EXPECT_EQ(App().mainWindow->Image1.Bitmap.pixel(inside), picked.pixel(inside));
    EXPECT_TRUE(HandEdits_Unsaved());
}

TEST_F(CellEditingWindows, UnsavedEditsAreAskedAboutUntilTheyAreSaved)
{
    struct Ask {
        bool unsaved, newAnswered;
        TDiscardBy by;
        bool asks;
    } asks[] = {
        {false, false, TDiscardBy::Open, false}, {false, false, TDiscardBy::Exit, false},
        {true, false, TDiscardBy::Open, true},   {true, false, TDiscardBy::Exit, true},
        {true, false, TDiscardBy::New, true},    {true, false, TDiscardBy::Render, true},
        {true, true, TDiscardBy::Render, false}, {true, true, TDiscardBy::Exit, true},
        {true, true, TDiscardBy::Open, true},
    };
    for (const Ask& a : asks) {
        SCOPED_TRACE(testing::Message() << a.unsaved << a.newAnswered << int(a.by));
        HandEdits_Clear();
        if (a.unsaved)
            HandEdits_Note();
        if (a.newAnswered) {
            answer = QMessageBox::Yes;
            ASSERT_TRUE(HandEdits_ConfirmDiscard(App().mainWindow, TDiscardBy::New));
        }
        EXPECT_EQ(HandEdits_MustAsk(a.by), a.asks);
    }

    // A pick, then "New" answered No: the wizard stays closed; Yes opens it.
    HandEdits_Clear();
    Click("bt_select");
    Press(App().mainWindow->View(), CentreOf(TPoint{4, 0}));
    const int32_t held = mproject->Cells[0][4].TileID;
    int slot = 0;
    while (CellEditorTileList->Tiles[slot].TileID == held)
        ++slot;
    ASSERT_TRUE(App().tilePicker->CandidatePressed(slot * 128 + 10));
    const int32_t picked = mproject->Cells[0][4].TileID;
    messages.clear();
    answer = QMessageBox::No;
    Click("bt_new");
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.value(0), QString::fromLatin1(DiscardHandEditsText));
    EXPECT_FALSE(App().wizard->isVisible());
    answer = QMessageBox::Yes;
    Click("bt_new");
    EXPECT_TRUE(App().wizard->isVisible());
    App().wizard->hide();

    // Leaving the program with the edits answered No keeps the window.
    App().mainWindow->show();
    messages.clear();
    answer = QMessageBox::No;
    EXPECT_FALSE(App().mainWindow->close());
    EXPECT_TRUE(App().mainWindow->isVisible());
    EXPECT_EQ(messages.size(), 1);

    // Saved, nothing is asked; opened again, the edit is there and the
    // counts are those of the cells.
    QTemporaryDir tmp;
    QString error;
    ASSERT_TRUE(SaveProjectTo(tmp.path(), App().mainWindow->Image1.Bitmap, &error)) << error.toStdString();
    EXPECT_FALSE(HandEdits_Unsaved());
    EXPECT_FALSE(HandEdits_MustAsk(TDiscardBy::Exit));
    mproject->Cells[0][4].TileID = -1;
    ASSERT_TRUE(App().OpenProject(PathCombine(tmp.path(), QStringLiteral("Mosaic.Prj"))));
    EXPECT_EQ(mproject->Cells[0][4].TileID, picked);
    EXPECT_EQ(UseCounts(), UsesInCells());
    EXPECT_FALSE(HandEdits_Unsaved());
    App().mainWindow->hide();
}
