// The main window: its layout and captions, the commands that need a
// rendered mosaic, zoom, the view modes, the tile number size, saving the
// picture, clicks on the mosaic and the first-show steps.
#include "MainWindow.h"

#include "AppUnderTest.h"
#include "DrawModes.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "MosaicFixture.h"
#include "MosaicView.h"
#include "NewProjectWizard.h"
#include "StartUp.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The second tile colour of RenderGrid; the saved-picture test looks for it in cell (1, 0).
constexpr TAlphaColor LeafGreen = 0xFF00AA00;

class MainWindowTest : public ::testing::Test {
protected:
    // Resets the global render flag and both edit modes before a new window is made for each test,
    // since these are shared by every window.
    void SetUp() override
    {
        mproject->Rendered = false;
        SelectMode = PenMode = false;
        form = std::make_unique<MainWindow>();
        mainformScreenScale = 1;
        // The three lists grow together, so index i of each describes the same message box.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons) {
            messages.append(text);
            types.push_back(type);
            buttonSets.push_back(buttons);
            return QMessageBox::Ok;
        });
    }
    // The handler is cleared before the window goes, then the shared project settings, modes and
    // screen scale are reset so the next test starts from the same state.
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        form.reset();
        mproject->Rendered = false;
        mproject->cfg = TprojectCFG{};
        SelectMode = PenMode = false;
        mainformScreenScale = 1;
    }

    template <typename T>
    T* Child(const char* name)
    {
        return FindChild<T>(form.get(), name);
    }
    void Click(const char* button) { Child<QPushButton>(button)->click(); }

    // A rendered grid of 3 x 4 cells of 50 pixels, tiles red and green in turn.
    void RenderGrid(double gap = 2)
    {
        // Tile (x + y) % 2 alternates red (0) and LeafGreen (1): cell (0, 0) is red, cell (1, 0)
        // green.
        LayoutGrid(3, 4, 50, gap);
        // Replaced on each call, so one test can remove photos from its library without affecting
        // another.
        library = std::make_unique<SolidLibrary>(std::vector<TAlphaColor>{Red, LeafGreen});
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                mproject->Cells[y][x].TileID = (x + y) % 2;
        RenderOption.Draw_BGcolor = 0xFFFFFFFF;
        // Drawing the final mosaic fills Image1, so the grid counts as drawn after this call.
        form->SetViewMode(DrawMode_FinalMosaic);
    }

    std::unique_ptr<MainWindow> form;
    std::unique_ptr<SolidLibrary> library;
    QStringList messages;
    std::vector<TMsgDlgType> types;
    std::vector<QMessageBox::StandardButtons> buttonSets;
};

} // namespace

TEST_F(MainWindowTest, CaptionsTabsAndMenus)
{
    // Shown, so that the layout has placed everything; the first-show steps
    // have nothing left to do.
    StartScreenShown = SampleShown = true;
    form->show();
    // Processing events lets the layout place every widget before the geometry checks.
    QApplication::processEvents();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvalin Pryx v19.03"));
    // Every control of the open tab and the bars shows whole, and the
    // mosaic's scroll box takes all the room between the tabs and the
    // status bar.
    EXPECT_TRUE(ShowsItsControlsWhole(form.get()));
    const QWidget* central = form->centralWidget();
    const QRect box = Child<QWidget>("ScrollBox1")->geometry();
    EXPECT_EQ(box.width(), central->width());
    // QRect::bottom() is top + height - 1, so + 1 means the box starts right under Panel1 with no
    // gap.
    EXPECT_EQ(box.top(), Child<QWidget>("Panel1")->geometry().bottom() + 1);
    EXPECT_EQ(box.bottom() + 1, Child<QWidget>("StatusBar1")->geometry().top());
    EXPECT_GT(box.height(), central->height() / 2);

    auto* tabs = Child<QTabWidget>("TabControl1");
    EXPECT_EQ(tabs->tabPosition(), QTabWidget::South);
    EXPECT_EQ(tabs->currentIndex(), 0);
    struct Tab {
        const char* title;
        QStringList buttons;
    };
    const Tab expected[] = {
        {"Project", {"New", "Open", "Save", "Save Pic", "Help"}},
        {"View",
         {"Tile Pic", "Tile Color", "Source Color", "Tile ID with Color", "Tile ID without Color", "Show Overview"}},
        {"Edit", {"Select", "Pen", "Grout Color", "Tile Stastics"}},
        {"Manual Assemble", {"Work Plan"}},
        {"Robotic Assemble", {"Control Code Generator"}},
        {"Project Info", {"Project Info", "Show Project Folder"}},
    };
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(tabs->tabText(i), QString::fromLatin1(expected[i].title));
        QStringList captions;
        for (QPushButton* b : tabs->widget(i)->findChildren<QPushButton*>())
            captions.append(b->text());
        EXPECT_EQ(captions, expected[i].buttons);
    }
    EXPECT_EQ(Child<QLabel>("Label_IDheight")->text(), QStringLiteral("ID Text Height"));
    EXPECT_EQ(Child<QLineEdit>("Edit_IDheight")->text(), QStringLiteral("18"));
    EXPECT_EQ(Child<QPushButton>("bt_poscard")->text(), QStringLiteral("Pos Card"));
    EXPECT_EQ(Child<QLabel>("Label_mainscale")->text(), QStringLiteral("Scale: 1"));
    auto* zoom = Child<QSlider>("TrackBar1");
    EXPECT_EQ(zoom->minimum(), 10);
    EXPECT_EQ(zoom->maximum(), 100);
    EXPECT_TRUE(zoom->isVisible());
    // The slider spans 90 steps (10 to 100), so it must be at least 90 pixels wide.
    EXPECT_GE(zoom->width(), zoom->maximum() - zoom->minimum()) << "a pixel for every step of the zoom";
    EXPECT_EQ(Child<QLabel>("lb_mainform_progress")->text(), QStringLiteral("Progress"));
    // The progress bar beside its label, over the rest of the status bar.
    const QRect label = Child<QLabel>("lb_mainform_progress")->geometry();
    const QRect bar = Child<QProgressBar>("ProgressBar_mainform")->geometry();
    EXPECT_GT(bar.left(), label.right());
    EXPECT_GT(bar.width(), central->width() / 2);

    struct Menu {
        const char* title;
        QStringList items;
    };
    const Menu menus[] = {
        {"Mosaic Project", {"New Mosaic", "Open Project", "Save Project", "Save Picture", "Exit"}},
        {"Photo Library", {"Manage Lib"}},
        {"Help", {"Website Home", "User Manual", "About"}},
    };
    const QList<QAction*> top = form->menuBar()->actions();
    ASSERT_EQ(top.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(menus[i].title);
        EXPECT_EQ(top[i]->text(), QString::fromLatin1(menus[i].title));
        QStringList items;
        // Separators carry no text, so they are skipped and only the items are compared in order.
        for (QAction* a : top[i]->menu()->actions())
            if (!a->isSeparator())
                items.append(a->text());
        EXPECT_EQ(items, menus[i].items);
    }
}

// Windows made after the first (here: one per test) use the engine objects
// of the first; they are not made again.
TEST_F(MainWindowTest, AnotherWindowKeepsTheEngineObjects)
{
    // Copies taken before the second window is built, so equality proves it reused the same
    // objects rather than making new ones.
    TMosaicProject* project = mproject;
    TTilelib* lib = MainTilelib;
    const QString user = UserDir;
    MainWindow second;
    EXPECT_EQ(mproject, project);
    EXPECT_EQ(MainTilelib, lib);
    EXPECT_EQ(UserDir, user);
}

TEST_F(MainWindowTest, ToolCommandsNeedARenderedMosaic)
{
    const char* tools[] = {"bt_select", "bt_pen", "bt_groutcolor", "bt_tilestat", "bt_workplan", "bt_robotcode"};
    for (const char* tool : tools) {
        SCOPED_TRACE(tool);
        messages.clear();
        types.clear();
        buttonSets.clear();
        // With the mosaic not rendered, each tool shows exactly one Information box with only an
        // Ok button.
        mproject->Rendered = false;
        Click(tool);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], QStringLiteral("Mosaic project not rendered yet!"));
        EXPECT_EQ(types[0], TMsgDlgType::Information);
        EXPECT_EQ(buttonSets[0], QMessageBox::StandardButtons(QMessageBox::Ok));

        messages.clear();
        // Once rendered, the same tool shows no message at all.
        mproject->Rendered = true;
        Click(tool);
        EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));
    }
    // The other commands do not ask ("Open" is left out: it opens a modal
    // file dialog).
    mproject->Rendered = false;
    for (const char* other : {"bt_save", "bt_showoverview", "bt_projectinfo", "bt_poscard"})
        Click(other);
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));
}

TEST_F(MainWindowTest, ZoomScalesTheViewAndNamesTheScale)
{
    struct Case {
        int value;
        const char* text;
    } cases[] = {{10, "Scale: 0.10"}, {55, "Scale: 0.55"}, {100, "Scale: 1.00"}};
    for (const Case& c : cases)
        EXPECT_EQ(MainScaleLabelText(c.value), QString::fromLatin1(c.text)) << c.value;
    // A German default locale switches the decimal sign to a comma; the C locale is restored so
    // later tests see a dot again.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(MainScaleLabelText(10), QStringLiteral("Scale: 0,10"));
    QLocale::setDefault(QLocale::c());

    RenderGrid();
    const QSize full = form->View()->size();
    EXPECT_EQ(full, QSize(int(form->Image1.Width), int(form->Image1.Height)));
    EXPECT_EQ(form->ViewZoom(), 1.0) << "scale 1 until the first change";
    // The cache key changes whenever the bitmap is replaced or drawn into, so an equal key means
    // zooming did not redraw.
    const qint64 picture = form->Image1.Bitmap.cacheKey();

    Child<QSlider>("TrackBar1")->setValue(10);
    EXPECT_EQ(Child<QLabel>("Label_mainscale")->text(), QStringLiteral("Scale: 0.10"));
    EXPECT_DOUBLE_EQ(form->ViewZoom(), 0.1);
    // At value 10 the view shrinks to a tenth, with integer division: a 206-pixel width becomes
    // 20.
    EXPECT_EQ(form->View()->size(), QSize(full.width() / 10, full.height() / 10));
    EXPECT_EQ(form->Image1.Bitmap.cacheKey(), picture) << "zooming does not redraw";

    Child<QSlider>("TrackBar1")->setValue(100);
    EXPECT_EQ(Child<QLabel>("Label_mainscale")->text(), QStringLiteral("Scale: 1.00"));
    EXPECT_EQ(form->View()->size(), full);
}

TEST_F(MainWindowTest, SavedPictureHasTheBitmapsOwnSize)
{
    QTemporaryDir tmp;
    // Nothing rendered yet: nothing to save.
    EXPECT_FALSE(form->SavePictureTo(tmp.filePath(QStringLiteral("none.png"))));
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("none.png"))));

    mainformScreenScale = 2; // a high-density screen: twice the pixels
    RenderGrid();
    const QSize pixels = form->Image1.Bitmap.size();
    // 4 columns of 50 with 3 gaps of 2 make 206, 3 rows with 2 gaps make 154, and the screen scale
    // of 2 doubles both.
    ASSERT_EQ(pixels, QSize(2 * 206, 2 * 154));
    // Zoomed to 0.1 before saving, to show that the file gets the bitmap's pixels, not the smaller
    // view.
    Child<QSlider>("TrackBar1")->setValue(10);

    for (const char* name : {"m.png", "m.jpg", "m.bmp", "Upper.PNG"}) {
        SCOPED_TRACE(name);
        const QString file = tmp.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(form->SavePictureTo(file));
        const QImage saved(file);
        EXPECT_EQ(saved.size(), pixels);
        // The middle of cell (0, 0) is red, of cell (1, 0) green.
        EXPECT_TRUE(ColorNear(saved, 2 * 25, 2 * 25, Red, 24));
        EXPECT_TRUE(ColorNear(saved, 2 * 77, 2 * 25, LeafGreen, 24));
    }

    messages.clear();
    for (const char* name : {"m.xyz", "noextension"}) {
        SCOPED_TRACE(name);
        // An unknown extension and a missing one are both refused, each with its own message,
        // hence two messages below.
        EXPECT_FALSE(form->SavePictureTo(tmp.filePath(QString::fromLatin1(name))));
        EXPECT_FALSE(QFile::exists(tmp.filePath(QString::fromLatin1(name))));
    }
    EXPECT_EQ(messages.size(), 2);
}

// With nothing in the view, "Save Pic" says so before any file dialog opens.
TEST_F(MainWindowTest, SavePicWithNothingToSaveIsRefusedBeforeTheDialog)
{
    const std::function<void()> commands[] = {[this] { Click("bt_savepic"); },
                                              [this] { Child<QAction>("mi_savepicture")->trigger(); }};
    for (const auto& command : commands) {
        messages.clear();
        types.clear();
        // The refusal comes before any dialog, so no modal window opens; the trigger from the menu
        // behaves the same as the button.
        EXPECT_FALSE(OpensModalWindow(command));
        ASSERT_EQ(messages, QStringList{QString::fromLatin1(NotRenderedText)});
        EXPECT_EQ(types[0], TMsgDlgType::Information);
    }
}

// The pointer's position in the zoomed view is taken back to the picture's
// scale before the hit test.
TEST_F(MainWindowTest, ClicksFindTheCellUnderThePointerAtAnyZoom)
{
    // No gap: 4 by 3 cells of 50 make a 200 by 150 picture.
    LayoutGrid(3, 4, 50, 0);
    struct Hit {
        double zoom;
        QPointF pos;
        TPoint cell;
    } hits[] = {
        {1.0, {60, 30}, {1, 0}},  {0.5, {60, 30}, {2, 1}},   {0.1, {19, 14}, {3, 2}},
        {0.5, {101, 10}, {-1, -1}}, {2.0, {110, 10}, {1, 0}},
    };
    for (const Hit& h : hits) {
        SCOPED_TRACE(testing::Message() << h.zoom << " at " << h.pos.x() << ", " << h.pos.y());
        EXPECT_EQ(MainView_CellAtPointer(h.pos, h.zoom), h.cell);
    }

    struct Mode {
        bool select, pen;
        QPointF pos;
        TViewClick::Kind action;
    } modes[] = {
        {false, false, {60, 30}, TViewClick::None},   {true, false, {60, 30}, TViewClick::PickCell},
        {false, true, {60, 30}, TViewClick::PaintCell}, {true, true, {60, 30}, TViewClick::PickCell},
        {true, true, {500, 500}, TViewClick::None},
    };
    // Slider 50 gives zoom 0.5, so (60, 30) falls on cell (2, 1) and (500, 500) maps to (1000,
    // 1000), outside the grid.
    Child<QSlider>("TrackBar1")->setValue(50);
    for (const Mode& m : modes) {
        SCOPED_TRACE(testing::Message() << m.select << m.pen << " at " << m.pos.x());
        // With both modes on, picking wins over painting; with neither, a click does nothing.
        SelectMode = m.select;
        PenMode = m.pen;
        const TViewClick click = form->ViewPressed(m.pos);
        EXPECT_EQ(click.Action, m.action);
        if (m.action != TViewClick::None) {
            EXPECT_EQ(click.Cell, (TPoint{2, 1}));
        }
    }
}

TEST_F(MainWindowTest, TileIDViewsReadTheTextHeight)
{
    struct Case {
        const char* text;
        bool ok;
        float size;
    } cases[] = {{"12.5", true, 12.5f}, {" 18 ", true, 18},  {"7", true, 7},         {"", false, 0},
                 {"abc", false, 0},     {"12,5", false, 0}, {"nan", false, 0},      {"inf", false, 0},
                 {"6", true, 6},        {"100", true, 100}, {"5.99", false, 0},     {"100.01", false, 0},
                 {"0", false, 0},       {"-5", false, 0},   {"99999999", false, 0}, {"1e30", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float size = -1;
        QString error;
        EXPECT_EQ(ReadIDTextHeight(QString::fromLatin1(c.text), size, &error), c.ok);
        EXPECT_EQ(size, c.ok ? c.size : -1.0f);
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    float size = 0;
    EXPECT_TRUE(ReadIDTextHeight(QStringLiteral("12,5"), size));
    EXPECT_EQ(size, 12.5f);
    QLocale::setDefault(QLocale::c());

    RenderGrid();
    Child<QLineEdit>("Edit_IDheight")->setText(QStringLiteral("12.5"));
    Click("bt_tileid");
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));
    // A valid height goes into the shared PageOption.FontSize, which the ID views then draw with.
    EXPECT_EQ(PageOption.FontSize, 12.5f);
    const qint64 drawn = form->Image1.Bitmap.cacheKey();

    // Sizes that draw no number, or empty boxes, are refused with the range.
    for (const char* button : {"bt_tileid", "bt_tileidnocolor"})
        for (const char* text : {"twelve", "0", "-5", "99999999"}) {
            SCOPED_TRACE(testing::Message() << button << " " << text);
            messages.clear();
            Child<QLineEdit>("Edit_IDheight")->setText(QString::fromLatin1(text));
            Click(button);
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(types[types.size() - 1], TMsgDlgType::Error);
            // "twelve" is not a number at all, so its message need not state the range.
            if (text != std::string("twelve")) {
                EXPECT_TRUE(messages[0].contains(QStringLiteral("from 6 to 100"))) << messages[0].toStdString();
            }
            // A refused height keeps the last good size of 12.5 and leaves the drawn picture as it
            // was.
            EXPECT_EQ(PageOption.FontSize, 12.5f) << "the size is kept";
            EXPECT_EQ(form->Image1.Bitmap.cacheKey(), drawn) << "the view is not redrawn";
        }
}

TEST_F(MainWindowTest, ViewModesReportRefusalsAndMissingPhotosOnce)
{
    // No project laid out yet: nothing to draw.
    Click("bt_tilepic");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(types[0], TMsgDlgType::Error);
    EXPECT_TRUE(form->Image1.Bitmap.isNull());

    messages.clear();
    types.clear();
    RenderGrid();
    EXPECT_TRUE(messages.isEmpty());
    // Tile 1 covers 6 of the 12 cells, yet its missing photo is reported in a single Warning.
    library->RemovePhoto(1);
    Click("bt_tilepic");
    ASSERT_EQ(messages.size(), 1) << "one report for all cells of the photo";
    EXPECT_EQ(types[0], TMsgDlgType::Warning);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("1 tile photo could not be loaded"))) << qPrintable(messages[0]);

    // The colour views draw without the photos.
    messages.clear();
    for (const char* view : {"bt_tilecolor", "bt_sourcecolor"})
        Click(view);
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));
    EXPECT_FALSE(form->Image1.Bitmap.isNull());
}

TEST_F(MainWindowTest, ProjectFolderFallsBackToTheUserFolder)
{
    QTemporaryDir tmp;
    struct Case {
        const char* what;
        QString root;
        QString shown;
    } cases[] = {
        {"never saved", QString(), UserDir},
        {"saved", tmp.path() + QLatin1Char('/'), tmp.path() + QLatin1Char('/')},
        {"moved away", tmp.filePath(QStringLiteral("gone/")), UserDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mproject->cfg.RootPath.assign(c.root);
        EXPECT_EQ(ProjectFolderToShow(), c.shown);
    }
}

TEST_F(MainWindowTest, FirstShowStepsRunOnce)
{
    StartScreenShown = true; // the starter files have their own tests
    // Only the sample step is tested here, so the start screen is marked as already shown.
    const AppWindows& first = NewAppWindows();

    // A project named on the command line is opened instead of the sample
    // (this one cannot be: the project folder tests open real ones). The
    // wizard's lists are filled all the same, for a later new project.
    OpenArgFlag = true;
    // This path does not exist; the test checks only that the flag is used up and the sample
    // counts as shown, not that a project was opened.
    ArgProjectPath = QStringLiteral("/nowhere/Mosaic.Prj");
    SampleShown = false;
    first.mainWindow->FormShow();
    EXPECT_FALSE(OpenArgFlag);
    EXPECT_TRUE(SampleShown);
    EXPECT_TRUE(first.wizard->ListsFilled());

    // Without one the wizard gets its lists and a sample picture, once.
    const AppWindows& app = NewAppWindows();
    SampleShown = false;
    messages.clear();
    app.mainWindow->FormShow();
    EXPECT_TRUE(SampleShown);
    EXPECT_TRUE(app.wizard->ListsFilled());
    EXPECT_TRUE(messages.isEmpty()) << qPrintable(messages.join('\n'));

    // "New" shows the wizard as a tool window of the main window.
    app.mainWindow->findChild<QPushButton*>(QStringLiteral("bt_new"))->click();
    EXPECT_TRUE(app.wizard->isVisible());
    EXPECT_EQ(app.wizard->windowType(), Qt::Tool);
    EXPECT_EQ(app.wizard->parentWidget(), app.mainWindow);
    // The main window takes its screen scale from its view's device pixel ratio when it is shown.
    EXPECT_EQ(mainformScreenScale, float(app.mainWindow->View()->devicePixelRatioF()));
}
