// The commands that open a file or folder dialog or block the program while
// they run, driven as a user drives them: the real button or menu entry is
// pressed, the real dialog is answered, and what the user then sees is
// checked (labels, the pictures in the views, the files written).
#include "AppUnderTest.h"
#include "MainWindow.h"
#include "NewProjectWizard.h"
#include "NewTileLibrary.h"
#include "Overview.h"
#include "RealProject.h"
#include "RobotCodeWindow.h"
#include "SaveProject.h"
#include "TileCountWindow.h"
#include "WizardViews.h"
#include "WorkPlanWindow.h"

#include "EngineState.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "TileLibrary.h"
#include "TileUsage.h"
#include "WorkPlan.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// The picture the wizard shows before the user picks one.
const char* const SamplePicture = "mains/skimage-astronaut_512x512.png";

// The tile colours: each half of the test picture has a tile of its own
// colour. Four, as many as the robot's feeders hold.
const TAlphaColor TileColors[] = {0xFFFF0000, 0xFF0000FF, 0xFF00C000, 0xFFFFFFFF};

template <typename T>
T* ControlOf(const QObject* window, const char* name)
{
    return FindChild<T>(window, name);
}

// Presses a button of a window, or triggers an entry of its menu.
void Press(const QObject* window, const char* name)
{
    if (auto* action = window->findChild<QAction*>(QString::fromLatin1(name))) {
        action->trigger();
        return;
    }
    if (auto* button = ControlOf<QPushButton>(window, name))
        button->click();
}

// The mean colour of a part of a picture given in fractions of its size,
// from a grid of probes.
Rgb MeanColor(const QImage& img, double left, double right, double top = 0.1, double bottom = 0.9)
{
    const int n = 24;
    long r = 0, g = 0, b = 0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double fx = left + (right - left) * (i + 0.5) / n, fy = top + (bottom - top) * (j + 0.5) / n;
            const QRgb c = img.pixel(std::min(img.width() - 1, int(fx * img.width())),
                                     std::min(img.height() - 1, int(fy * img.height())));
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
        }
    return Rgb{int(r / (n * n)), int(g / (n * n)), int(b / (n * n))};
}

// A black ring on white, centred, its outer diameter 0.78 of the height.
QImage RingPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 0.08 * h));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), 0.35 * h, 0.35 * h);
    return img;
}

// The box around the pixels of coloured tiles (some channel well below
// white); the white tiles and the light grout lie outside it.
QRect ColouredExtent(const QImage& img)
{
    QRect box;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QRgb c = img.pixel(x, y);
            if (std::min({qRed(c), qGreen(c), qBlue(c)}) < 100)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// Width over height of the mosaic size that the crop tab's label shows.
double LabelAspect(const QLabel* label)
{
    static const QRegularExpression size(QStringLiteral("^Mosaic Size (\\d+) x (\\d+)pixel$"));
    const QRegularExpressionMatch m = size.match(label->text());
    EXPECT_TRUE(m.hasMatch()) << label->text().toStdString();
    return m.hasMatch() ? m.captured(1).toDouble() / m.captured(2).toDouble() : 0;
}

QImage ReadPicture(const QString& file)
{
    QImageReader reader(file);
    return reader.read();
}

class AppCommands : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Sorted first, so that the wizard starts on it.
        const QString library = PathCombine(UserTilelibsDir, QStringLiteral("a_commandslib"));
        if (!Tilelib_FolderIsLib(library)) {
            QTemporaryDir photos;
            QStringList files;
            for (const TAlphaColor c : TileColors) {
                files << photos.filePath(QStringLiteral("tile_%1.jpg").arg(c, 8, 16, QLatin1Char('0')));
                ASSERT_TRUE(SolidImage(120, 120, c).save(files.constLast()));
            }
            std::unique_ptr<TTilelib> lib = EmptyLibraryIn(library);
            lib->cfg.name.assign(QStringLiteral("Commands lib"));
            ASSERT_EQ(lib->AddImgFiles(files, nullptr), int(files.size()));
            ASSERT_TRUE(lib->SaveTilelib());
            ASSERT_TRUE(lib->BuildPreview());
        }
        CopyProgramPattern(QStringLiteral("10_Rectangle.pat"));
    }

    void SetUp() override
    {
        // A project opened by an earlier test brings the library of its own
        // folder, gone with that test; the wizard starts on this suite's.
        NewAppWindows();
        App().wizard->InitWizardLists();
        mainformScreenScale = 1;
        ChooseGrid(12, 10);
    }

    static void ChooseGrid(int cols, int rows)
    {
        ControlOf<QTabWidget>(App().wizard, "TabPattern")->setCurrentIndex(0);
        ControlOf<QSpinBox>(App().wizard, "sbhcc")->setValue(cols);
        ControlOf<QSpinBox>(App().wizard, "sbvcc")->setValue(rows);
    }

    // The state the program starts in: the sample picture in the wizard.
    static void ShowSamplePicture()
    {
        ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QString::fromLatin1(SamplePicture))));
        ASSERT_EQ(ControlOf<QLabel>(App().wizard, "lb_miSize")->text().toStdString(), "File Size 512x512 pixels");
    }

    // Picks a main picture with a wizard button and its file dialog.
    static void PickMainPicture(const char* button, const QString& file)
    {
        const TFileDialogAnswer answer({file});
        Press(App().wizard, button);
        EXPECT_TRUE(answer.Answered()) << "no file dialog came";
    }

    static void CreateMosaic() { Press(App().wizard, "Button16"); }

    // A mosaic of the two-colour picture, rendered as the user renders it.
    void RenderHalves(const QTemporaryDir& dir)
    {
        const QString file = dir.filePath(QStringLiteral("halves.png"));
        ASSERT_TRUE(HalvesPicture(480, 320).save(file));
        ASSERT_TRUE(App().wizard->LoadMainImageFile(file));
        CreateMosaic();
        ASSERT_FALSE(App().mainWindow->Image1.Bitmap.isNull());
    }

    std::vector<QString> Errors() const { return log_.Errors(); }

    TMessageLog log_;
};

} // namespace

TEST_F(AppCommands, APictureChosenInTheWizardIsShownCroppedAndMadeIntoTheMosaic)
{
    QTemporaryDir outside;
    const QString halves = outside.filePath(QStringLiteral("my halves.png"));
    ASSERT_TRUE(HalvesPicture(480, 320).save(halves));
    const QString photo = outside.filePath(QStringLiteral("holiday.jpg"));
    ASSERT_TRUE(QFile::copy(TestDataPath(QString::fromLatin1(RealMainPicture)), photo));

    const struct {
        const char* button;
        QString file;
        bool render;
    } cases[] = {
        {"Button_loadMainimage", halves, true}, // "Click to pick main image"
        {"BT_loadmainimage", halves, true},     // "Load Picture"
        {"Button_loadMainimage", photo, false},
    };
    TCropView* crop = ControlOf<TCropView>(App().wizard, "Img_maincrop");
    TImageView* overview = ControlOf<TImageView>(App().wizard, "npa_mainimageOV");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + QFileInfo(c.file).fileName().toStdString());
        ShowSamplePicture();
        const QImage picture = ReadPicture(c.file);
        ASSERT_FALSE(picture.isNull());

        PickMainPicture(c.button, c.file);
        EXPECT_EQ(ControlOf<QLabel>(App().wizard, "lb_miSize")->text().toStdString(),
                  QStringLiteral("File Size %1x%2 pixels").arg(picture.width()).arg(picture.height()).toStdString());
        EXPECT_LT(PictureDifference(overview->Image(), picture), 8)
            << "the \"Main Image\" tab shows the chosen picture";
        // The crop view shows the picture fitted at its top-left corner; the
        // band left of the crop frame is the picture's own.
        const double fit = std::min(crop->width() / double(picture.width()), crop->height() / double(picture.height()));
        const int zoomW = int(picture.width() * fit), zoomH = int(picture.height() * fit);
        const QImage shown = crop->grab().toImage();
        ASSERT_GE(shown.width(), zoomW);
        EXPECT_LT(PictureDifference(shown.copy(0, 0, zoomW / 10, zoomH),
                             picture.copy(0, 0, picture.width() / 10, picture.height())),
                  12);
        EXPECT_TRUE(Errors().empty());
        if (!c.render)
            continue;

        // Red where the picture is red, blue where it is blue. The tiles are
        // tinted towards their cells and picked with some randomness, so the
        // halves are told apart by how much redder than blue they are.
        CreateMosaic();
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        const QImage& mosaic = App().mainWindow->Image1.Bitmap;
        ASSERT_FALSE(mosaic.isNull());
        const Rgb left = MeanColor(mosaic, 0.05, 0.35), right = MeanColor(mosaic, 0.65, 0.95);
        SCOPED_TRACE(testing::Message() << "left " << left.r << " " << left.g << " " << left.b << ", right " << right.r
                                        << " " << right.g << " " << right.b);
        EXPECT_GT(left.r, left.b);
        EXPECT_GT(right.b, right.r);
        EXPECT_GT((left.r - left.b) - (right.r - right.b), 100);
        const QImage middle = picture.copy(picture.width() / 4, 0, picture.width() / 2, picture.height());
        EXPECT_LT(PictureDifference(MainImageBmp, middle), 60) << "the cut picture comes from the chosen one";
    }
}

// A render refused for its size is refused before anything changes: the
// opened mosaic keeps its cells, tiles and sizes, and the view and the tile
// counts show what they showed. Every road into the main view: the wizard's
// render and its full-size cells, and the tile usage list's render.
TEST_F(AppCommands, ARenderRefusedForItsSizeLeavesTheOpenedProjectAsItWas)
{
    QTemporaryDir dir;
    RenderHalves(dir);
    const QString project = SaveProjectThroughWindows(dir.filePath(QStringLiteral("saved")));
    ASSERT_TRUE(QFile::exists(project));
    const struct {
        QWidget* window;
        const char* button;
        const char* what;
    } renders[] = {{App().wizard, "Button16", "Create Mosaic"},
                   {App().wizard, "Button5", "Full Size"},
                   {App().tileCount, "Button5", "the tile usage list's render"}};
    for (const auto& r : renders) {
        SCOPED_TRACE(r.what);
        // The largest grid of the largest tiles, and the saved project.
        ControlOf<QDoubleSpinBox>(App().wizard, "sbcellwd_px")->setValue(200);
        ControlOf<QDoubleSpinBox>(App().wizard, "sbcellht_px")->setValue(200);
        ChooseGrid(101, 100);
        OpenProjectThroughWindows(project);
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        Press(App().mainWindow, "bt_tilestat");
        const QStringList counts = RowTexts(App().tileCount->List());
        ASSERT_FALSE(counts.isEmpty());
        const TprojectCFG cfg = mproject->cfg;
        const std::vector<TCell> cells(&mproject->Cells[0][0],
                                       &mproject->Cells[0][0] + GridRowCapacity * GridColCapacity);
        const bool sizeChanged = mproject->SizeChanged;
        const qint64 view = App().mainWindow->Image1.Bitmap.cacheKey();
        const qint64 picture = MainImageBmp.cacheKey();

        Press(r.window, r.button);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("A picture of 20400 x 20198 pixels is too large")))
            << Errors()[0].toStdString();
        EXPECT_TRUE(mproject->cfg == cfg) << "the sizes changed";
        EXPECT_TRUE(std::equal(cells.begin(), cells.end(), &mproject->Cells[0][0])) << "the cells changed";
        EXPECT_EQ(mproject->SizeChanged, sizeChanged);
        EXPECT_EQ(MainImageBmp.cacheKey(), picture) << "the main picture was cut anew";
        EXPECT_EQ(App().mainWindow->Image1.Bitmap.cacheKey(), view);
        Press(App().mainWindow, "bt_tilestat");
        EXPECT_EQ(RowTexts(App().tileCount->List()), counts);
        App().tileCount->hide();
        log_.Messages.clear();
    }
}

// After a project was opened, the wizard's next mosaic has the wizard's
// size, not the opened project's: a new picture is cropped to that shape,
// which the size label shows, and comes out undistorted.
TEST_F(AppCommands, ANewPictureAfterAnOpenIsCroppedToTheWizardsShape)
{
    QTemporaryDir dir;
    ChooseGrid(40, 30);
    RenderHalves(dir);
    const QString project = SaveProjectThroughWindows(dir.filePath(QStringLiteral("saved")));
    ASSERT_TRUE(QFile::exists(project));
    const QString ring = dir.filePath(QStringLiteral("ring.png"));
    ASSERT_TRUE(RingPicture(1600, 1000).save(ring));
    // Options under which black cells get coloured tiles and white ones white.
    ControlOf<QCheckBox>(App().wizard, "CheckBox_Dither")->setChecked(false);
    ControlOf<QCheckBox>(App().wizard, "CheckBox_repeatMax")->setChecked(false);
    ControlOf<QCheckBox>(App().wizard, "CheckBox_repeatradius")->setChecked(false);
    ControlOf<TTrackBar>(App().wizard, "TrackBar_Randomlevel")->setValueF(1);
    TCropView* crop = ControlOf<TCropView>(App().wizard, "Img_maincrop");
    const QLabel* size = ControlOf<QLabel>(App().wizard, "lb_mosaicSize");

    const struct {
        const char* layout;
        int tab;
        bool render;
    } cases[] = {{"the wizard's grid", 0, true}, {"the wizard's rings", 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        ChooseGrid(48, 48);
        ControlOf<QTabWidget>(App().wizard, "TabPattern")->setCurrentIndex(c.tab);
        OpenProjectThroughWindows(project);
        ASSERT_EQ(mproject->cfg.Hcc, 40);
        Press(App().mainWindow, "bt_new");
        PickMainPicture("BT_loadmainimage", ring);
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        EXPECT_NEAR(crop->FrameRect().width() / crop->FrameRect().height(), LabelAspect(size), 0.01);
        EXPECT_NEAR(LabelAspect(size), 1.0, 0.001) << "the wizard's layout is square";
        EXPECT_EQ(crop->RingVisible(), c.tab == 1);
        // A corner dragged keeps that shape.
        const QRectF frame = crop->FrameRect();
        DragWithMouse(crop, frame.bottomRight(), frame.bottomRight() - QPointF(60, 10));
        EXPECT_LT(crop->FrameRect().width(), frame.width() - 5) << "the corner was not dragged";
        EXPECT_NEAR(crop->FrameRect().width() / crop->FrameRect().height(), LabelAspect(size), 0.01);
        if (!c.render)
            continue;

        CreateMosaic();
        ASSERT_TRUE(Errors().empty()) << Errors().front().toStdString();
        EXPECT_EQ(mproject->cfg.Hcc, 48);
        EXPECT_NEAR(crop->FrameRect().width() / crop->FrameRect().height(), LabelAspect(size), 0.01);
        const QRect extent = ColouredExtent(App().mainWindow->Image1.Bitmap);
        ASSERT_GT(extent.height(), App().mainWindow->Image1.Bitmap.height() / 2);
        EXPECT_NEAR(double(extent.width()) / extent.height(), 1.0, 0.06) << "the ring is round";
    }
}

TEST_F(AppCommands, QuickLoadBringsBackTheQuickSavedCells)
{
    const char* const loads[] = {"bt_cellpreview_QL", "Button1"}; // the Cell Preview and the Priority tab
    ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QString::fromLatin1(RealMainPicture))));
    TImageView* preview = ControlOf<TImageView>(App().wizard, "Image_CellPreview");
    TImageView* priority = ControlOf<TImageView>(App().wizard, "Image_Priority");
    for (const char* load : loads) {
        SCOPED_TRACE(load);
        ChooseGrid(12, 10);
        Press(App().wizard, "Button4"); // "Update Preview"
        const QImage saved = preview->Image();
        Press(App().wizard, "bt_cellpreview_QS");
        ASSERT_TRUE(QFile::exists(PathCombine(UserDir, QStringLiteral("TempMosaic.Prj"))));

        ChooseGrid(5, 7);
        Press(App().wizard, "Button4");
        const QImage other = preview->Image();
        ASSERT_GT(PictureDifference(other, saved), 4) << "the two layouts look alike";
        priority->SetImage(QImage());

        Press(App().wizard, load);
        EXPECT_EQ(mproject->cfg.Hcc, 12);
        EXPECT_EQ(mproject->cfg.Vcc, 10);
        const QImage loaded = preview->Image();
        EXPECT_LT(PictureDifference(loaded, saved), PictureDifference(loaded, other) / 2);
        EXPECT_FALSE(priority->Image().isNull()) << "the priority view is drawn again";
        EXPECT_FALSE(App().wizard->Busy());
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(AppCommands, AProjectSavedThroughTheSaveWindowOpensThroughTheMainWindow)
{
    QTemporaryDir dir;
    RenderHalves(dir);
    const QImage savedView = App().mainWindow->Image1.Bitmap.copy();

    // Saved into a folder chosen with the save window's folder dialog.
    const QString folder = dir.filePath(QStringLiteral("my project"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Press(App().mainWindow, "bt_save");
    ASSERT_TRUE(App().saveProject->isVisible());
    ControlOf<QLineEdit>(App().saveProject, "ed_projectname")->setText(QStringLiteral("Halves"));
    {
        const TFileDialogAnswer answer({folder});
        Press(App().saveProject, "btSelectfolder");
        EXPECT_TRUE(answer.Answered());
    }
    ASSERT_EQ(QDir::cleanPath(ControlOf<QLineEdit>(App().saveProject, "ed_projectfolder")->text()), folder);
    Press(App().saveProject, "Button2");
    const QString project = PathCombine(folder, QStringLiteral("Mosaic.Prj"));
    ASSERT_TRUE(QFile::exists(project)) << (log_.Messages.empty() ? std::string() : log_.Messages[0].text.toStdString());
    EXPECT_FALSE(App().saveProject->isVisible());

    for (const char* command : {"bt_open", "mi_openproject"}) {
        SCOPED_TRACE(command);
        // Another mosaic in the view meanwhile.
        ChooseGrid(5, 4);
        CreateMosaic();
        ASSERT_GT(PictureDifference(App().mainWindow->Image1.Bitmap, savedView), 4);
        App().overview->hide();

        const TFileDialogAnswer answer({project});
        Press(App().mainWindow, command);
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(mproject->cfg.Hcc, 12);
        EXPECT_EQ(mproject->cfg.Vcc, 10);
        EXPECT_EQ(App().mainWindow->Image1.Bitmap.size(), savedView.size());
        EXPECT_LT(PictureDifference(App().mainWindow->Image1.Bitmap, savedView), 3);
        EXPECT_TRUE(App().overview->isVisible());
        EXPECT_LT(PictureDifference(App().overview->ShownPicture(), savedView), 3);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(AppCommands, SavedPicturesAreWrittenWhereTheDialogSays)
{
    QTemporaryDir dir;
    RenderHalves(dir);
    Press(App().overview, "Button1"); // "RePaint"
    const struct {
        QObject* window;
        const char* command;
        const char* name;
        std::function<QImage()> shown;
    } cases[] = {
        {App().mainWindow, "bt_savepic", "view.png", [] { return App().mainWindow->Image1.Bitmap; }},
        {App().mainWindow, "mi_savepicture", "view menu.jpg", [] { return App().mainWindow->Image1.Bitmap; }},
        {App().overview, "Button2", "overview.bmp", [] { return App().overview->ShownPicture(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const QImage shown = c.shown();
        ASSERT_FALSE(shown.isNull());
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        const TFileDialogAnswer answer({file});
        Press(c.window, c.command);
        EXPECT_TRUE(answer.Answered());
        const QImage written = ReadPicture(file);
        EXPECT_EQ(written.size(), shown.size());
        EXPECT_LT(PictureDifference(written, shown), 3);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(AppCommands, PagesAndCodeAreWrittenWhereTheDialogSays)
{
    QTemporaryDir dir;
    RenderHalves(dir);
    QTemporaryDir out;
    const struct {
        const char* open;     // the main window's command that shows the window
        QWidget* window;
        std::function<void()> prepare;
        const char* command;
        QString answer;
        std::function<QStringList()> expected;
    } cases[] = {
        {"bt_workplan", App().workPlan, [] {}, "Button3", out.path(),
         [&] {
             QStringList files;
             for (const QString& name : WorkPlan_PageFileNames(PageOption))
                 files << QDir(out.path()).filePath(name);
             return files;
         }},
        {"bt_tilestat", App().tileCount, [] {}, "Button3", out.filePath(QStringLiteral("usage.jpg")),
         [&] { return TileUsage_PageFiles(out.filePath(QStringLiteral("usage")), MainTilelib->Count); }},
        {"bt_robotcode", App().robotCode, [] { Press(App().robotCode, "Button3"); }, "Button2",
         out.filePath(QStringLiteral("robot.txt")),
         [&] { return QStringList{out.filePath(QStringLiteral("robot.txt"))}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        Press(App().mainWindow, c.open);
        ASSERT_TRUE(c.window->isVisible());
        c.prepare();
        const TFileDialogAnswer answer({c.answer});
        Press(c.window, c.command);
        EXPECT_TRUE(answer.Answered());
        const QStringList files = c.expected();
        ASSERT_FALSE(files.isEmpty());
        for (const QString& f : files) {
            EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
            EXPECT_GT(QFileInfo(f).size(), 0) << f.toStdString();
        }
        c.window->hide();
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front().toStdString();
}

TEST_F(AppCommands, FolderButtonsFillInTheChosenFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("chosen folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const struct {
        QWidget* window;
        const char* edit;
    } cases[] = {
        {App().newTileLibrary, "Efolder"},
        {App().saveProject, "ed_projectfolder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        QLineEdit* edit = ControlOf<QLineEdit>(c.window, c.edit);
        edit->clear();
        const TFileDialogAnswer answer({folder});
        Press(c.window, "btSelectfolder");
        EXPECT_TRUE(answer.Answered());
        EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(edit->text())), folder);

        // A cancelled dialog leaves the field as it was.
        const TFileDialogAnswer cancel({});
        Press(c.window, "btSelectfolder");
        EXPECT_TRUE(cancel.Answered());
        EXPECT_EQ(QDir::cleanPath(QDir::fromNativeSeparators(edit->text())), folder);
    }
}
