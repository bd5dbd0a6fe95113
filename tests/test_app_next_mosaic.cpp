// The wizard's controls and lists choose the next mosaic; the open mosaic
// (rendered, or opened from a project) keeps its sizes, pattern, cells and
// library until the wizard lays its cells out anew or renders it. Driven as a
// user drives the windows: the real buttons and lists, the real dialogs
// answered, and what the windows show and the saved files hold checked.
#include "AppUnderTest.h"
#include "ColorRangeViewer.h"
#include "GroutColor.h"
#include "MainWindow.h"
#include "NewProjectWizard.h"
#include "Overview.h"
#include "SaveProject.h"
#include "TileCountWindow.h"
#include "WizardViews.h"

#include "EngineState.h"
#include "HandEdits.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

namespace {

// Two libraries of solid tiles, told apart by their colours and counts.
const TAlphaColor FirstColors[] = {0xFFFF0000, 0xFF0000FF, 0xFF00C000, 0xFFFFFFFF};
const TAlphaColor SecondColors[] = {0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000, 0xFF808080, 0xFFFF8000};
const char* const Rectangles = "10_Rectangle.pat";
const char* const Hexagons = "60_hexagon.pat";

template <typename T>
T* ControlOf(const QObject* window, const char* name)
{
    return FindChild<T>(window, name);
}

void Press(const QObject* window, const char* name)
{
    if (auto* button = ControlOf<QPushButton>(window, name))
        button->click();
}

QString FirstFolder()
{
    return PathCombine(UserTilelibsDir, QStringLiteral("a_first"));
}

QString SecondFolder()
{
    return PathCombine(UserTilelibsDir, QStringLiteral("b_second"));
}

void MakeSolidLibrary(const QString& folder, const QString& name, const std::vector<TAlphaColor>& colors)
{
    QTemporaryDir photos;
    QStringList files;
    for (const TAlphaColor c : colors) {
        files << photos.filePath(QStringLiteral("tile_%1.jpg").arg(c, 8, 16, QLatin1Char('0')));
        ASSERT_TRUE(SolidImage(120, 120, c).save(files.constLast()));
    }
    std::unique_ptr<TTilelib> lib = EmptyLibraryIn(folder);
    lib->cfg.name.assign(name);
    ASSERT_EQ(lib->AddImgFiles(files, nullptr), int(files.size()));
    ASSERT_TRUE(lib->SaveTilelib());
    ASSERT_TRUE(lib->BuildPreview());
}

TpatternCfg PatternOfFile(const char* name)
{
    TpatternCfg pattern;
    EXPECT_TRUE(Pattern_LoadFile(pattern, PathCombine(UserPatternsDir, QString::fromLatin1(name))));
    return pattern;
}

// The open mosaic as a saved project holds it.
struct TOpenMosaic {
    TprojectCFG cfg;
    TpatternCfg pattern;
    std::vector<TCell> cells;
    TRenderOption options;
    QString libraryName;
    QStringList tiles;
    QImage picture;
};

TOpenMosaic OpenMosaic()
{
    TOpenMosaic m;
    m.cfg = mproject->cfg;
    m.cfg.RootPath.assign(QString()); // where it was saved or opened from
    m.pattern = mproject->patterncfg;
    for (int y = 0; y < Grid_Rows(mproject->cfg); ++y)
        for (int x = 0; x < Grid_Cols(mproject->cfg); ++x)
            m.cells.push_back(mproject->Cells[y][x]);
    m.options = RenderOption;
    m.libraryName = MainTilelib->cfg.name.str();
    for (int i = 0; i < MainTilelib->Count; ++i)
        m.tiles << MainTilelib->items[i].filename.str();
    m.picture = MainImageBmp;
    return m;
}

void ExpectSameMosaic(const TOpenMosaic& a, const TOpenMosaic& b)
{
    EXPECT_EQ(a.cfg.Hcc, b.cfg.Hcc);
    EXPECT_EQ(a.cfg.Vcc, b.cfg.Vcc);
    EXPECT_EQ(a.cfg.CellWdf, b.cfg.CellWdf);
    EXPECT_TRUE(a.cfg == b.cfg) << "the configuration";
    EXPECT_TRUE(a.pattern == b.pattern) << "the pattern";
    EXPECT_TRUE(a.cells == b.cells) << "the cells";
    EXPECT_TRUE(a.options == b.options) << "the options";
    EXPECT_EQ(a.libraryName, b.libraryName);
    EXPECT_EQ(a.tiles, b.tiles);
    EXPECT_EQ(a.picture.size(), b.picture.size()) << "the main picture";
    EXPECT_LT(PictureDifference(a.picture, b.picture), 4) << "the main picture";
}

// The counts of the tile usage list's rows.
std::vector<int> TileUsageCounts()
{
    static const QRegularExpression count(QStringLiteral("Count:\\s*(\\d+)"));
    std::vector<int> counts;
    const QListWidget* list = App().tileCount->List();
    for (int i = 0; i < list->count(); ++i)
        counts.push_back(count.match(list->item(i)->text()).captured(1).toInt());
    return counts;
}

class NextMosaic : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        libraries_ = std::make_unique<TFreshFolder>(UserTilelibsDir);
        MakeSolidLibrary(FirstFolder(), QStringLiteral("First lib"), {std::begin(FirstColors), std::end(FirstColors)});
        MakeSolidLibrary(SecondFolder(), QStringLiteral("Second lib"),
                         {std::begin(SecondColors), std::end(SecondColors)});
        CopyProgramPattern(QString::fromLatin1(Rectangles));
        CopyProgramPattern(QString::fromLatin1(Hexagons));
    }
    static void TearDownTestSuite() { libraries_.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(HalvesPicture(480, 320).save(dir_.filePath(QStringLiteral("halves.png"))));
        FreshWindows();
    }

    // The windows as the program starts them, the two-colour picture in the
    // wizard, and options under which every cell gets a tile, also from
    // three tiles.
    void FreshWindows()
    {
        NewAppWindows();
        mainformScreenScale = 1;
        Wizard()->InitWizardLists();
        ASSERT_TRUE(Wizard()->LoadMainImageFile(dir_.filePath(QStringLiteral("halves.png"))));
        ControlOf<QCheckBox>(Wizard(), "CheckBox_repeatradius")->setChecked(false);
    }

    static NewProjectWizard* Wizard() { return App().wizard; }

    static void ChooseRow(const char* list, const char* fullList, const QString& entry)
    {
        const QListWidget* entries = ControlOf<QListWidget>(Wizard(), fullList);
        const QList<QListWidgetItem*> found = entries->findItems(entry, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << entry.toStdString();
        ControlOf<QListWidget>(Wizard(), list)->setCurrentRow(entries->row(found[0]));
    }
    static void ChooseLibrary(const QString& folder) { ChooseRow("lb_imgliblist", "lb_imgliblist_fullname", folder); }
    static void ChoosePattern(const char* name)
    {
        ChooseRow("lbPatterns", "lbPatterns", QString::fromLatin1(name));
    }
    static void ChooseGrid(int cols, int rows)
    {
        ControlOf<QTabWidget>(Wizard(), "TabPattern")->setCurrentIndex(0);
        ControlOf<QSpinBox>(Wizard(), "sbhcc")->setValue(cols);
        ControlOf<QSpinBox>(Wizard(), "sbvcc")->setValue(rows);
    }
    static QString Shown(const char* list)
    {
        const QListWidgetItem* item = ControlOf<QListWidget>(Wizard(), list)->currentItem();
        return item ? item->text() : QString();
    }

    // The first library, rectangles, 6 x 5, rendered.
    void RenderFirstMosaic()
    {
        ChooseLibrary(FirstFolder());
        ChoosePattern(Rectangles);
        ChooseGrid(6, 5);
        Press(Wizard(), "Button16"); // " Create Mosaic >>>"
        ASSERT_TRUE(mproject->Rendered);
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
    }

    std::vector<QString> Errors() const { return log_.Errors(); }

    TMessageLog log_;
    QTemporaryDir dir_;
    static std::unique_ptr<TFreshFolder> libraries_;
};

std::unique_ptr<TFreshFolder> NextMosaic::libraries_;

} // namespace

// Everything the wizard offers is changed after a render or an open, without
// rendering: the open mosaic stays as it was, in the tile usage list and in a
// project saved then, which opens again as exactly that mosaic.
TEST_F(NextMosaic, ASaveBeforeTheNextRenderStoresTheOpenMosaic)
{
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "an opened project" : "a rendered mosaic");
        FreshWindows();
        RenderFirstMosaic();
        if (opened) {
            const QString first = SaveProjectThroughWindows(dir_.filePath(QStringLiteral("first")));
            ASSERT_TRUE(QFile::exists(first));
            OpenProjectThroughWindows(first);
        }
        const TOpenMosaic before = OpenMosaic();
        ASSERT_EQ(before.cfg.Hcc, 6);
        ASSERT_EQ(before.libraryName, QStringLiteral("First lib"));

        // Sizes, tile size, enhancement, pattern, library, another picture
        // (whose colour the background box takes) and its crop.
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_new"))->click();
        const QString green = dir_.filePath(QStringLiteral("green.png"));
        ASSERT_TRUE(SolidImage(300, 400, 0xFF10C020).save(green));
        {
            const TFileDialogAnswer answer({green});
            Press(Wizard(), "BT_loadmainimage"); // "Load Picture"
            ASSERT_TRUE(answer.Answered());
        }
        ChooseGrid(9, 8);
        ControlOf<QDoubleSpinBox>(Wizard(), "sbcellwd_px")->setValue(40);
        ControlOf<QDoubleSpinBox>(Wizard(), "sb_SrcColorEnhance")->setValue(1.7);
        ChoosePattern(Hexagons);
        ChooseLibrary(SecondFolder());
        TCropView* crop = ControlOf<TCropView>(Wizard(), "Img_maincrop");
        const QRectF frame = crop->FrameRect();
        DragWithMouse(crop, frame.bottomRight(), frame.bottomRight() - QPointF(50, 10));
        ASSERT_LT(crop->FrameRect().width(), frame.width() - 5) << "the corner was not dragged";
        Wizard()->hide();
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();

        // The tile usage list counts the open mosaic's 30 cells over the
        // first library's 4 tiles.
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_tilestat"))->click();
        const std::vector<int> counts = TileUsageCounts();
        EXPECT_EQ(counts.size(), std::size(FirstColors));
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 30);
        App().tileCount->hide();

        const QString saved =
            SaveProjectThroughWindows(dir_.filePath(opened ? QStringLiteral("again") : QStringLiteral("made")));
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        ASSERT_TRUE(QFile::exists(saved));
        OpenProjectThroughWindows(saved);
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        ExpectSameMosaic(before, OpenMosaic());
        log_.Messages.clear();
    }
}

// After a project is opened the wizard's lists show its own choices, and the
// next render takes exactly those: the wizard's render its library too, the
// tile usage list's render the opened library with the tiles it switched
// off. The library charts of "Check Color Range" are the chosen library's.
TEST_F(NextMosaic, AfterAnOpenTheNextRenderTakesWhatTheWizardShows)
{
    const TpatternCfg hexagons = PatternOfFile(Hexagons);
    const TpatternCfg rectangles = PatternOfFile(Rectangles);
    ASSERT_NE(hexagons.CellGroup[0][0].Shape, rectangles.CellGroup[0][0].Shape);
    // The hue ring of the library charts that "Check Color Range" shows.
    const auto libraryRing = [] {
        Press(Wizard(), "Button7");
        App().colorRangeViewer->hide();
        return App().colorRangeViewer->findChild<QLabel*>(QStringLiteral("Image4"))->pixmap().toImage();
    };

    const struct {
        const char* render;
        bool wizards;
    } renders[] = {{"the wizard's \"Create Mosaic >>>\"", true}, {"the tile usage list's \"Render Mosaic\"", false}};
    for (const auto& r : renders) {
        SCOPED_TRACE(r.render);
        FreshWindows();
        RenderFirstMosaic();
        const QImage firstRing = libraryRing();
        const QString project =
            SaveProjectThroughWindows(dir_.filePath(r.wizards ? QStringLiteral("w") : QStringLiteral("t")));
        ASSERT_TRUE(QFile::exists(project));
        ChooseLibrary(SecondFolder());
        const QImage secondRing = libraryRing();
        ASSERT_FALSE(secondRing.isNull());
        ASSERT_TRUE(secondRing != firstRing) << "the libraries' colours look alike";
        ChoosePattern(Hexagons);
        ChooseGrid(8, 7);
        OpenProjectThroughWindows(project);
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        ASSERT_EQ(mproject->cfg.Hcc, 6);
        EXPECT_EQ(Shown("lb_imgliblist"), QStringLiteral("Second lib"));
        EXPECT_EQ(Shown("lbPatterns"), QString::fromLatin1(Hexagons));

        const QImage ring = libraryRing();
        EXPECT_TRUE(ring == secondRing) << "the chart is not the chosen library's";

        if (r.wizards) {
            Press(Wizard(), "Button16");
        } else {
            App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_tilestat"))->click();
            App().tileCount->List()->item(0)->setCheckState(Qt::Unchecked); // tile 0, in tile order
            Press(App().tileCount, "Button5"); // "Render Mosaic"
        }
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        ASSERT_EQ(mproject->cfg.Hcc, 8);
        ASSERT_EQ(mproject->cfg.Vcc, 7);
        EXPECT_TRUE(mproject->patterncfg == hexagons);
        const int tiles = r.wizards ? int(std::size(SecondColors)) : int(std::size(FirstColors));
        EXPECT_EQ(MainTilelib->Count, tiles);
        EXPECT_EQ(MainTilelib->cfg.name.str(), r.wizards ? QStringLiteral("Second lib") : QStringLiteral("First lib"));
        int filled = 0;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x) {
                const TCell& cell = mproject->Cells[y][x];
                SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
                EXPECT_EQ(cell.CellShape, Pattern_CellShape(hexagons, x, y));
                EXPECT_LT(cell.TileID, tiles);
                if (!r.wizards) {
                    EXPECT_NE(cell.TileID, 0) << "a tile switched off";
                }
                filled += cell.TileID >= 0;
            }
        EXPECT_EQ(filled, 56);
        log_.Messages.clear();
    }
}

// "Preview", "Preview >>", "Full Size" and "Quick Load" after a render lay
// the mosaic's cells out anew: with hand edits not saved they ask first, and
// "No" leaves everything; afterwards the mosaic no longer counts as rendered,
// and the main view shows no picture of tiles that are gone (only the cells
// "Full Size" draws).
TEST_F(NextMosaic, LayingTheCellsOutAnewEndsTheRenderedMosaic)
{
    ChooseLibrary(FirstFolder());
    ChooseGrid(6, 5);
    Press(Wizard(), "Button4"); // "Preview"
    Press(Wizard(), "bt_cellpreview_QS");
    ASSERT_TRUE(QFile::exists(PathCombine(UserDir, QStringLiteral("TempMosaic.Prj"))));

    const struct {
        const char* button;
        const char* caption;
        bool viewDrawn;
    } rebuilds[] = {{"Button4", "Preview", false},
                    {"Button6", "Preview >>", false},
                    {"Button5", "Full Size", true},
                    {"bt_cellpreview_QL", "Quick Load", false}};
    for (const auto& r : rebuilds) {
        SCOPED_TRACE(r.caption);
        Press(Wizard(), "Button16");
        ASSERT_TRUE(mproject->Rendered);
        ASSERT_FALSE(App().mainWindow->Image1.Bitmap.isNull());
        // A grout colour applied by hand.
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_groutcolor"))->click();
        App().groutColor->SetColor(0xFF203040);
        Press(App().groutColor, "Button1"); // "Apply"
        App().groutColor->hide();
        ASSERT_TRUE(HandEdits_Unsaved());
        const qint64 view = App().mainWindow->Image1.Bitmap.cacheKey();
        const int32_t tile = mproject->Cells[2][3].TileID;
        ASSERT_GE(tile, 0);
        log_.Messages.clear();

        log_.Answer = QMessageBox::No;
        Press(Wizard(), r.button);
        ASSERT_EQ(log_.Messages.size(), 1u);
        EXPECT_EQ(log_.Messages[0].text, QString::fromLatin1(DiscardHandEditsText));
        EXPECT_TRUE(mproject->Rendered);
        EXPECT_EQ(mproject->Cells[2][3].TileID, tile);
        EXPECT_EQ(App().mainWindow->Image1.Bitmap.cacheKey(), view);
        EXPECT_TRUE(HandEdits_Unsaved());

        log_.Answer = QMessageBox::Yes;
        log_.Messages.clear();
        Press(Wizard(), r.button);
        ASSERT_EQ(log_.Messages.size(), 1u);
        EXPECT_EQ(mproject->Cells[2][3].TileID, -1);
        EXPECT_FALSE(mproject->Rendered);
        EXPECT_FALSE(HandEdits_Unsaved());
        const QImage& shown = App().mainWindow->Image1.Bitmap;
        if (r.viewDrawn) {
            EXPECT_FALSE(shown.isNull());
            EXPECT_NE(shown.cacheKey(), view) << "the new cells are drawn";
        } else {
            EXPECT_TRUE(shown.isNull()) << "the main view still shows the mosaic";
            // Nothing to save: the save says so.
            log_.Messages.clear();
            EXPECT_FALSE(QFile::exists(SaveProjectThroughWindows(dir_.filePath(QStringLiteral("nothing")))));
            EXPECT_FALSE(Errors().empty());
        }
        // The tools of a rendered mosaic wait for the next render.
        log_.Messages.clear();
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_select"))->click();
        ASSERT_EQ(log_.Messages.size(), 1u);
        EXPECT_EQ(log_.Messages[0].text, QString::fromLatin1(NotRenderedText));
    }
}
