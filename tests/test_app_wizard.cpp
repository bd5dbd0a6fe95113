// The new-project wizard driven as a user drives it: a real library made from
// photos, real patterns, a real main picture, the buttons of the window, and
// the mosaic in the main window's view.
#include "AppUnderTest.h"
#include "BusyCursor.h"
#include "ColorRangeViewer.h"
#include "MainWindow.h"
#include "NewProjectWizard.h"
#include "Overview.h"
#include "TileCountWindow.h"
#include "WizardSettings.h"
#include "WizardViews.h"

#include "DrawModes.h"
#include "EngineState.h"
#include "MessageDialogs.h"
#include "MosaicProject.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// The main picture used by most tests; the file size label reports it as 512 x 512.
const char* const PictureFile = "mains/skimage-astronaut_512x512.png";

// One message dialog call as seen by the handler installed in SetUp.
struct Message {
    QString text;
    TMsgDlgType type;
};

template <typename T>
T* Control(const char* name)
{
    return FindChild<T>(App().wizard, name);
}

// A library of the given photos, prepared at 66 x 66, in the user's library folder.
void MakeLibrary(const QString& folderName, const QString& name, const QStringList& photos)
{
    const QString folder = PathCombine(UserTilelibsDir, folderName);
    // Each library folder gets its source and ready subfolders before any photo is added.
    ASSERT_TRUE(QDir().mkpath(PathCombine(folder, QStringLiteral("source"))));
    ASSERT_TRUE(QDir().mkpath(PathCombine(folder, QStringLiteral("ready"))));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.name.assign(name);
    lib->cfg.widthPx = 66;
    lib->cfg.heightPx = 66;
    QStringList errors;
    // Every photo must be accepted. Otherwise the errors collected by AddImgFiles are shown, one
    // per line.
    ASSERT_EQ(lib->AddImgFiles(photos, nullptr, &errors), static_cast<int>(photos.size())) << errors.join(u'\n').toStdString();
    QString error;
    ASSERT_TRUE(lib->SaveTilelib(&error)) << error.toStdString();
    // A preview is built only when there are tiles, so the empty library is saved without one.
    if (!photos.isEmpty()) {
        ASSERT_TRUE(lib->BuildPreview(&error)) << error.toStdString();
    }
}

// The step spreads the picks over the sorted folder. With 90 files and a count of 30 the step is
// 3, and files 0, 3, …, 87 are taken. With fewer files than the count the step is 1 and the loop
// stops at the last file, so fewer photos come back.
QStringList SomeTilePhotos(int count)
{
    // Spread over the folder: neighbouring files are crops of one photo.
    QDir dir(TestDataPath(QStringLiteral("tiles")));
    const QStringList all = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    QStringList photos;
    const int step = std::max<int>(1, static_cast<int>(all.size()) / count);
    for (int i = 0; i < count && i * step < all.size(); ++i)
        photos << dir.filePath(all[i * step]);
    return photos;
}

void CopyPattern(const QString& name)
{
    // Each pattern comes with a picture of the same name plus ".jpg". The old copy is removed
    // first, since QFile::copy does not overwrite an existing file.
    for (const QString& file : {name, name + QStringLiteral(".jpg")}) {
        const QString target = PathCombine(UserPatternsDir, file);
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(PathCombine(SourceDir(), QStringLiteral("resources/patterns/") + file), target));
    }
}

// Gives the first row whose text matches exactly, or -1 when none does.
int RowOf(const char* listName, const QString& text)
{
    const QListWidget* list = Control<QListWidget>(listName);
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text)
            return i;
    return -1;
}

// The row of a library by its folder name.
int LibraryRow(const QString& folderName)
{
    // The row found in the list of full folder paths is then used as a row of lb_imgliblist, so
    // the two lists are taken to share one row order.
    return RowOf("lb_imgliblist_fullname", PathCombine(UserTilelibsDir, folderName));
}

// The spread of a picture's colours over a coarse grid of probes.
double ColourSpread(const QImage& img)
{
    std::vector<double> v;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb c = img.pixel(img.width() * (2 * x + 1) / 32, img.height() * (2 * y + 1) / 32);
            v.push_back(qRed(c) + qGreen(c) + qBlue(c));
        }
    double mean = 0;
    for (double d : v)
        mean += d;
    mean /= v.size();
    double var = 0;
    for (double d : v)
        var += (d - mean) * (d - mean);
    return std::sqrt(var / v.size());
}

class Wizard : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Libraries of this suite's own, made anew in each run. Folder names
        // sort the real library first, so that the lists start on it.
        userLibraries_ = std::make_unique<TFreshFolder>(UserTilelibsDir);
        MakeLibrary(QStringLiteral("a_wizardlib"), QStringLiteral("Wizard test lib"), SomeTilePhotos(30));
        MakeLibrary(QStringLiteral("m_emptylib"), QStringLiteral("Empty lib"), {});
        // A library folder whose data file is 1000 zero bytes; choosing it must bring an error
        // message.
        const QString bad = PathCombine(UserTilelibsDir, QStringLiteral("z_badlib"));
        QDir().mkpath(bad);
        QFile badFile(Tilelib_DatFile(bad));
        ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
        badFile.write(QByteArray(1000, '\0'));
        badFile.close();

        CopyPattern(QStringLiteral("10_Rectangle.pat"));
        CopyPattern(QStringLiteral("20_Ellipse.pat"));
        CopyPattern(QStringLiteral("60_hexagon.pat"));
        // A pattern file holding plain text; choosing it must be refused.
        QFile badPattern(PathCombine(UserPatternsDir, QStringLiteral("zz_broken.pat")));
        ASSERT_TRUE(badPattern.open(QIODevice::WriteOnly));
        badPattern.write("not a pattern");
        badPattern.close();
    }
    static void TearDownTestSuite() { userLibraries_.reset(); }

    void SetUp() override
    {
        // The wizard keeps its choices and sizes; each test starts from its
        // lists just filled.
        NewAppWindows();
        App().wizard->InitWizardLists();
        messages_.clear();
        // Every message is recorded and answered with Ok, so no dialog blocks the test.
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons) {
            messages_.push_back({text, type});
            return QMessageBox::Ok;
        });
    }
    void TearDown() override { SetMessageDlgHandler({}); }

    static void LoadPicture()
    {
        ASSERT_TRUE(App().wizard->LoadMainImageFile(TestDataPath(QString::fromLatin1(PictureFile))));
    }

    static void ChooseLibrary(const QString& folderName)
    {
        const int row = LibraryRow(folderName);
        ASSERT_GE(row, 0);
        Control<QListWidget>("lb_imgliblist")->setCurrentRow(row);
    }

    static void ChoosePattern(const QString& name)
    {
        const int row = RowOf("lbPatterns", name);
        ASSERT_GE(row, 0);
        Control<QListWidget>("lbPatterns")->setCurrentRow(row);
    }

    static void ChooseGrid(int cols, int rows)
    {
        // Tab 0 of TabPattern is the grid layout, whose columns and rows are set by sbhcc and
        // sbvcc.
        Control<QTabWidget>("TabPattern")->setCurrentIndex(0);
        Control<QSpinBox>("sbhcc")->setValue(cols);
        Control<QSpinBox>("sbvcc")->setValue(rows);
    }

    static void ChooseRings(int circles)
    {
        // Tab 1 is the ring layout. Row 0 of ListBox1 selects the ring tile shape.
        Control<QTabWidget>("TabPattern")->setCurrentIndex(1);
        Control<QSpinBox>("sb_circleCount")->setValue(circles);
        Control<QListWidget>("ListBox1")->setCurrentRow(0); // "Caps"
    }

    static void CreateMosaic() { Control<QPushButton>("Button16")->click(); }

    static std::unique_ptr<TFreshFolder> userLibraries_;
    std::vector<Message> messages_;
};

std::unique_ptr<TFreshFolder> Wizard::userLibraries_;

TEST_F(Wizard, ListsFilledAndFirstEntriesChosen)
{
    EXPECT_TRUE(App().wizard->ListsFilled());
    EXPECT_EQ(App().wizard->windowTitle(), QStringLiteral("Create Mosaic Project"));
    // Every step shows its controls whole, the inner layouts' too.
    App().wizard->show();
    QTabWidget* steps = Control<QTabWidget>("tab1");
    QTabWidget* layouts = Control<QTabWidget>("TabPattern");
    // Every step tab is shown with every layout tab. processEvents lets the layouts settle before
    // the controls are measured.
    for (int step = 0; step < steps->count(); ++step)
        for (int layout = 0; layout < layouts->count(); ++layout) {
            SCOPED_TRACE(testing::Message() << steps->tabText(step).toStdString() << ", "
                                            << layouts->tabText(layout).toStdString());
            steps->setCurrentIndex(step);
            layouts->setCurrentIndex(layout);
            QApplication::processEvents();
            EXPECT_TRUE(ShowsItsControlsWhole(App().wizard));
        }
    // Back to the first step and layout, which the checks below assume.
    steps->setCurrentIndex(0);
    layouts->setCurrentIndex(0);
    EXPECT_EQ(App().wizard->parentWidget(), App().mainWindow) << "a tool window of the main window";

    QListWidget* libs = Control<QListWidget>("lb_imgliblist");
    EXPECT_EQ(libs->currentRow(), 0);
    EXPECT_EQ(libs->item(0)->text(), QStringLiteral("Wizard test lib"));
    EXPECT_EQ(Control<QLabel>("Lb_tileLibCount")->text(), QStringLiteral("Tile Count: 30"));
    EXPECT_EQ(Control<QListWidget>("lbPatterns")->item(0)->text(), QStringLiteral("10_Rectangle.pat"));
    // 2304 is 48 x 48, the cell counts Hcc and Vcc that Preview sets below.
    EXPECT_TRUE(Control<QPlainTextEdit>("Memo_sizeinfo")->toPlainText().contains(QStringLiteral("Tile Count 2304")));
    EXPECT_TRUE(mproject->SizeChanged);
    EXPECT_FALSE(Control<QComboBox>("C_MosaicUnit")->isEnabled());
    EXPECT_GT(Control<QSpinBox>("sb_cellSpace")->minimum(), 0) << "a tangent space of 0 divides by 0";
    EXPECT_EQ(Control<QComboBox>("C_MosaicUnit")->currentText(), QStringLiteral("pixel"));

    // The option controls start at the wizard's defaults.
    const TRenderOption before = RenderOption;
    App().wizard->ReadRenderOptions();
    const TRenderOption& o = RenderOption;
    EXPECT_FALSE(o.Rpt_useall);
    EXPECT_FALSE(o.Rpt_LimitMin);
    EXPECT_TRUE(o.Rpt_LimitMax);
    EXPECT_TRUE(o.Rpt_LimitRadius);
    EXPECT_EQ(o.Rpt_min, 1);
    EXPECT_EQ(o.Rpt_max, 50);
    EXPECT_EQ(o.Rpt_radius, 1);
    EXPECT_EQ(o.Random_level, 15);
    EXPECT_EQ(o.R_WeightofL, 0.7950819730758667f);
    EXPECT_EQ(o.R_WeightofC, 0.7950819730758667f);
    EXPECT_TRUE(o.R_EnableDither);
    EXPECT_EQ(o.R_ditherLevel, 1.0f);
    EXPECT_FALSE(o.R_Scanline);
    EXPECT_FALSE(o.R_RGBmatch);
    EXPECT_FALSE(o.Draw_BG_Mainbackground);
    EXPECT_EQ(o.Draw_BGcolor, 0xFFFFF8DCu);
    // Compared with the float values widened to double, so the stored options carry float
    // precision; 0.4 itself would not match.
    EXPECT_EQ(o.Draw_alphaLevel, double(0.25f));
    EXPECT_EQ(o.Draw_ColorAdj, double(0.4f));
    EXPECT_EQ(o.Draw_MonoCellImage, before.Draw_MonoCellImage);

    // The first cells laid out are those of the first entries and the sizes.
    LoadPicture();
    // "Preview" lays out the cells, which takes the chosen library into MainTilelib and sets Hcc
    // and Vcc.
    Control<QPushButton>("Button4")->click(); // "Preview"
    EXPECT_EQ(MainTilelib->Count, 30);
    EXPECT_EQ(mproject->cfg.Hcc, 48);
    EXPECT_EQ(mproject->cfg.Vcc, 48);
    EXPECT_EQ(mproject->Cells[0][0].CellShape, mproject->patterncfg.CellGroup[0][0].Shape);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Wizard, RefusesARenderWithoutAPicture)
{
    // Picture and view are both emptied, so a render that drew anything would leave a non-null
    // bitmap.
    MainImageOrgBmp = QImage();
    MainImageBmp = QImage();
    App().mainWindow->Image1 = TImage{};
    CreateMosaic();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Warning);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("picture")));
    EXPECT_TRUE(App().mainWindow->Image1.Bitmap.isNull()) << "nothing was drawn";
    // Calling RenderMosaic directly is refused the same way and adds a second message.
    EXPECT_FALSE(App().wizard->RenderMosaic(nullptr));
    EXPECT_EQ(messages_.size(), 2u);
    // The controls are back after the refusal.
    EXPECT_TRUE(Control<QPushButton>("Button16")->isEnabled());
    EXPECT_FALSE(App().wizard->Busy());
}

TEST_F(Wizard, APictureThatCannotBeReadIsReportedAndTheLoadedOneStays)
{
    LoadPicture();
    const QImage before = MainImageOrgBmp;
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is no picture");
    file.close();
    EXPECT_FALSE(App().wizard->LoadMainImageFile(broken));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("broken.jpg")));
    // The same cache key means the failed load kept the very image loaded before.
    EXPECT_EQ(MainImageOrgBmp.cacheKey(), before.cacheKey());
    // A file that is not there is ignored without a message.
    EXPECT_FALSE(App().wizard->LoadMainImageFile(dir.filePath(QStringLiteral("missing.png"))));
    EXPECT_EQ(messages_.size(), 1u);
}

// A main picture cut short is refused with the reason rather than shown
// partly grey; a phone photo stored sideways loads upright.
TEST_F(Wizard, ADamagedPictureIsRefusedAndATaggedOneLoadsUpright)
{
    LoadPicture();
    const QImage before = MainImageOrgBmp;
    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("cut.jpg"));
    // A copy of the photo cut off after 5000 bytes.
    ASSERT_TRUE(CopyCut(TestDataPath(QStringLiteral("photos/gc-categorization-alphabets-alphabets.jpg")), cut, 5000));
    EXPECT_FALSE(App().wizard->LoadMainImageFile(cut));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("cut.jpg")));
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("damaged or incomplete"))) << messages_[0].text.toStdString();
    EXPECT_EQ(MainImageOrgBmp.cacheKey(), before.cacheKey());

    const QString sideways = dir.filePath(QStringLiteral("phone.jpg"));
    // A JPEG written with orientation tag 6. The checks expect it to load as 160 x 320 with its
    // quadrants where QuadrantImage put them.
    ASSERT_TRUE(WriteOrientedJpeg(sideways, QuadrantImage(160, 320), 6));
    ASSERT_TRUE(App().wizard->LoadMainImageFile(sideways));
    EXPECT_EQ(Control<QLabel>("lb_miSize")->text(), QStringLiteral("File Size 160x320 pixels"));
    EXPECT_TRUE(ShowsQuadrants(MainImageOrgBmp));
    EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(Wizard, RefusesAnEmptyLibraryAndKeepsALibraryThatCannotBeRead)
{
    LoadPicture();
    ChooseLibrary(QStringLiteral("m_emptylib"));
    EXPECT_EQ(Control<QLabel>("Lb_tileLibCount")->text(), QStringLiteral("Tile Count: 0"));
    // Preview makes MainTilelib the empty library, so the render below has no tiles to match.
    Control<QPushButton>("Button4")->click(); // "Preview": the cells take the library
    EXPECT_EQ(MainTilelib->Count, 0);
    // The view is emptied so that a refused render can be told from one that drew.
    App().mainWindow->Image1 = TImage{};
    CreateMosaic();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("no tiles")));
    EXPECT_TRUE(App().mainWindow->Image1.Bitmap.isNull());

    // A damaged library file is reported; the library chosen before stays
    // chosen and selected, and the next cells are made with it.
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ASSERT_EQ(Control<QLabel>("Lb_tileLibCount")->text(), QStringLiteral("Tile Count: 30"));
    messages_.clear();
    // The damaged library brings one error, while the row, the label and the library in use stay
    // on a_wizardlib.
    ChooseLibrary(QStringLiteral("z_badlib"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Error);
    EXPECT_EQ(Control<QListWidget>("lb_imgliblist")->currentRow(), LibraryRow(QStringLiteral("a_wizardlib")));
    EXPECT_EQ(Control<QLabel>("Lb_tileLibCount")->text(), QStringLiteral("Tile Count: 30"));
    // Clicked with the mouse, the refused row is not left highlighted either.
    App().wizard->show();
    // A real mouse click on the refused row, which must not stay highlighted.
    ClickListRow(Control<QListWidget>("lb_imgliblist"), LibraryRow(QStringLiteral("z_badlib")));
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_EQ(HighlightedRows(Control<QListWidget>("lb_imgliblist")), QStringList{QStringLiteral("Wizard test lib")});
    // The next Preview still loads the 30-tile library, with no new message.
    Control<QPushButton>("Button4")->click(); // "Preview"
    EXPECT_EQ(MainTilelib->Count, 30);
    EXPECT_EQ(messages_.size(), 2u);
    App().wizard->hide();
}

TEST_F(Wizard, KeepsThePatternWhenAPatternFileIsRefused)
{
    // The pattern in effect is the one the next cells are laid out with.
    LoadPicture();
    // Returns the pattern that Preview lays the cells out with.
    const auto previewPattern = [] {
        Control<QPushButton>("Button4")->click(); // "Preview"
        return mproject->patterncfg;
    };
    ChoosePattern(QStringLiteral("60_hexagon.pat"));
    const TpatternCfg hexagon = previewPattern();
    EXPECT_EQ(hexagon.CellGroup[0][0].Shape, 60);
    ChoosePattern(QStringLiteral("zz_broken.pat"));
    ASSERT_EQ(messages_.size(), 1u);
    // After the refused file, Preview still uses the hexagon pattern.
    EXPECT_TRUE(previewPattern() == hexagon);
    EXPECT_EQ(Control<QListWidget>("lbPatterns")->currentItem()->text(), QStringLiteral("60_hexagon.pat"));
    // Clicked with the mouse, the refused row is not left highlighted either.
    App().wizard->show();
    ClickListRow(Control<QListWidget>("lbPatterns"), RowOf("lbPatterns", QStringLiteral("zz_broken.pat")));
    EXPECT_EQ(messages_.size(), 2u);
    EXPECT_TRUE(previewPattern() == hexagon);
    EXPECT_EQ(HighlightedRows(Control<QListWidget>("lbPatterns")), QStringList{QStringLiteral("60_hexagon.pat")});
    App().wizard->hide();
    // Leaves the rectangle pattern chosen.
    ChoosePattern(QStringLiteral("10_Rectangle.pat"));
}

TEST_F(Wizard, GridMosaicFromAPhoto)
{
    LoadPicture();
    EXPECT_EQ(Control<QLabel>("lb_miSize")->text(), QStringLiteral("File Size 512x512 pixels"));
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ChoosePattern(QStringLiteral("10_Rectangle.pat"));
    ChooseGrid(20, 15);
    CreateMosaic();
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();

    const TprojectCFG& cfg = mproject->cfg;
    ASSERT_EQ(cfg.ProjectPatternType, PatternType_Grid);
    ASSERT_EQ(cfg.Hcc, 20);
    ASSERT_EQ(cfg.Vcc, 15);
    // Every one of the 20 x 15 cells got a tile id within the library.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            const int32_t id = mproject->Cells[y][x].TileID;
            ASSERT_TRUE(id >= 0 && id < MainTilelib->Count) << "cell " << x << ", " << y << " has tile " << id;
        }
    EXPECT_TRUE(mproject->Rendered);

    // The mosaic is in the main window's view: the size of the mosaic, and
    // not one flat colour.
    const QImage& view = App().mainWindow->Image1.Bitmap;
    ASSERT_FALSE(view.isNull());
    // The view is the mosaic's full size, truncated to whole pixels.
    EXPECT_EQ(App().mainWindow->Image1.Width, std::trunc(cfg.FullWidthF));
    EXPECT_EQ(App().mainWindow->Image1.Height, std::trunc(cfg.FullHeightF));
    // The spread threshold rules out a view of one flat colour.
    EXPECT_GT(ColourSpread(view), 40);

    // The main picture was cut at half the preview size.
    EXPECT_EQ(MainImageBmp.width(), std::trunc(cfg.WidthPx / 2));
    EXPECT_NEAR(MainImageScale, 0.5, 0.01);

    const QString timing = Control<QLabel>("Label_timecost2")->text();
    EXPECT_TRUE(timing.startsWith(QStringLiteral("ReadColor"))) << timing.toStdString();
    EXPECT_TRUE(timing.contains(QStringLiteral("  Render")));
    EXPECT_TRUE(timing.contains(QStringLiteral("  Draw")));
    EXPECT_FALSE(App().wizard->Busy());
}

TEST_F(Wizard, RingMosaicReadsItsCellsFromTheCurrentPicture)
{
    QTemporaryDir dir;
    const QString red = dir.filePath(QStringLiteral("red.png"));
    const QString blue = dir.filePath(QStringLiteral("blue.png"));
    // Two flat pictures of clearly different colours, so the ring colours show which picture was
    // read.
    ASSERT_TRUE(SolidImage(300, 200, 0xFFE02020).save(red));
    ASSERT_TRUE(SolidImage(300, 200, 0xFF2040E0).save(blue));

    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ASSERT_TRUE(App().wizard->LoadMainImageFile(red));
    ChooseRings(10);
    // The preview lays out the rings and reads them from the red picture.
    Control<QPushButton>("Button4")->click();
    ASSERT_TRUE(messages_.empty());
    // After Preview the ring layout is current, so SizeChanged is cleared.
    EXPECT_FALSE(mproject->SizeChanged);
    const int n = mproject->cfg.AddonTilesCount;
    ASSERT_GT(n, 100);
    // Rings fill no grid: Hcc is 0 and the cells are in AddonTiles.
    EXPECT_EQ(mproject->cfg.Hcc, 0);
    EXPECT_EQ(mproject->cfg.BaseTileShape, 20);

    // A new picture, then straight to the render: the rings are not laid out
    // again, but their colours come from the blue picture.
    ASSERT_TRUE(App().wizard->LoadMainImageFile(blue));
    CreateMosaic();
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
    ASSERT_EQ(mproject->cfg.AddonTilesCount, n);
    for (int i = 0; i < n; ++i) {
        const TCell& c = mproject->AddonTiles[i];
        ASSERT_TRUE(c.TileID >= 0 && c.TileID < MainTilelib->Count) << "ring cell " << i;
    }
    // The diffusion moves colours about a little; the blue stays blue.
    const Rgb centre = ChannelsOf(mproject->AddonTiles[0].ICinfo.ci1.rgb);
    EXPECT_GT(centre.b, centre.r + 60) << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_FALSE(App().mainWindow->Image1.Bitmap.isNull());
    EXPECT_TRUE(App().wizard->findChild<TCropView*>(QStringLiteral("Img_maincrop"))->RingVisible());
}

TEST_F(Wizard, TheRingShapeShownIsTheOneInEffect)
{
    // Until a ring shape is clicked, the ring tiles take the shape of the
    // pattern's first cell; the ring list shows that shape's entry, or none.
    LoadPicture();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    QListWidget* shapes = Control<QListWidget>("ListBox1");
    // Previews on the ring tab and compares the shape of the first ring tile with the ring list. A
    // null entry means no row is current or selected and no row stands for that shape.
    const auto expectShown = [&](const char* entry) {
        Control<QTabWidget>("TabPattern")->setCurrentIndex(1);
        Control<QPushButton>("Button4")->click(); // "Preview" lays the rings out
        ASSERT_GT(mproject->cfg.AddonTilesCount, 0);
        const int32_t inEffect = mproject->AddonTiles[0].CellShape;
        if (entry) {
            ASSERT_NE(shapes->currentItem(), nullptr);
            EXPECT_EQ(shapes->currentItem()->text(), QString::fromLatin1(entry));
            EXPECT_EQ(shapes->selectedItems(), QList<QListWidgetItem*>{shapes->currentItem()});
            EXPECT_EQ(inEffect, RingShapeOfItem(shapes->currentRow()));
        } else {
            EXPECT_EQ(shapes->currentRow(), -1);
            EXPECT_TRUE(shapes->selectedItems().isEmpty());
            EXPECT_EQ(RingItemOfShape(inEffect), -1) << inEffect;
        }
        // Back to the grid tab so the next pattern choice starts from it.
        Control<QTabWidget>("TabPattern")->setCurrentIndex(0);
    };
    struct Case {
        const char* pattern;
        const char* entry; // nullptr: no entry stands for the pattern's shape
    } cases[] = {
        {"20_Ellipse.pat", "Caps"},
        {"60_hexagon.pat", nullptr},
        {"10_Rectangle.pat", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        ChoosePattern(QString::fromLatin1(c.pattern));
        expectShown(c.entry);
    }
    // As the lists are first filled: the first pattern is a rectangle.
    App().wizard->InitWizardLists();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    expectShown(nullptr);
    // A shape clicked is the one in effect.
    shapes->setCurrentRow(2); // "T"
    expectShown("T");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Wizard, ControlsAreOffWhileARenderRuns)
{
    LoadPicture();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ChooseGrid(12, 10);
    bool checked = false;
    bool inRender = false;
    int clicksWhileBusy = 0;
    QPushButton* render = Control<QPushButton>("Button16");
    // Counts clicked signals only while inRender is set, so a click on the disabled render button
    // must add none.
    const QMetaObject::Connection counter = QObject::connect(render, &QPushButton::clicked, render, [&] {
        if (inRender)
            ++clicksWhileBusy;
    });
    // Runs from the events the render lets through.
    QTimer::singleShot(0, App().wizard, [&] {
        checked = true;
        EXPECT_TRUE(App().wizard->Busy());
        EXPECT_FALSE(render->isEnabled());
        EXPECT_FALSE(Control<QSpinBox>("sbhcc")->isEnabled());
        EXPECT_FALSE(Control<QListWidget>("lb_imgliblist")->isEnabled());
        EXPECT_FALSE(Control<QWidget>("colorpicker1")->isEnabled());
        EXPECT_TRUE(Control<QTabWidget>("tab1")->tabBar()->isEnabled()) << "the tabs can still be looked at";
        inRender = true;
        render->click();
        inRender = false;
        // Neither does the tile usage list's render, nor do the main
        // window's view commands: they wait for the render.
        const qint64 view = App().mainWindow->Image1.Bitmap.cacheKey();
        // The render button of the tile usage window and the main window's view command must not
        // redraw the view while the render runs.
        App().tileCount->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        EXPECT_EQ(App().mainWindow->Image1.Bitmap.cacheKey(), view) << "a second render ran in the middle of a render";
        App().mainWindow->findChild<QPushButton*>(QStringLiteral("bt_sourcecolor"))->click();
        EXPECT_EQ(App().mainWindow->Image1.Bitmap.cacheKey(), view) << "the view was redrawn in the middle of a render";
        // So does the overview: a repaint now would draw half-matched cells.
        mproject->cfg.searchDone = true;
        const qint64 overview = OverviewBmp.cacheKey();
        App().overview->findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        EXPECT_EQ(OverviewBmp.cacheKey(), overview) << "the overview was repainted in the middle of a render";
        EXPECT_TRUE(AppBusy());
    });
    CreateMosaic();
    // The connection is dropped so that the counter does not outlive this test's locals.
    QObject::disconnect(counter);
    EXPECT_TRUE(checked) << "the render let no events through";
    EXPECT_EQ(clicksWhileBusy, 0);
    EXPECT_TRUE(render->isEnabled());
    EXPECT_TRUE(Control<QSpinBox>("sbhcc")->isEnabled());
    EXPECT_TRUE(Control<QListWidget>("lb_imgliblist")->isEnabled());
    // C_MosaicUnit was disabled before the render and must not be turned on when the controls come
    // back.
    EXPECT_FALSE(Control<QComboBox>("C_MosaicUnit")->isEnabled()) << "a control disabled by design stays so";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(Wizard, RefusesAViewBeyondThePixelLimit)
{
    LoadPicture();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    // 101 x 100 cells of 200 x 200 pixels make a view of 20200 x 20000 pixels, which must be
    // refused.
    ChooseGrid(101, 100);
    Control<QDoubleSpinBox>("sbcellwd_px")->setValue(200);
    Control<QDoubleSpinBox>("sbcellht_px")->setValue(200);
    // Cleared first, so a still-false flag shows the refusal came before the search.
    mproject->Rendered = false;
    CreateMosaic();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Error);
    EXPECT_TRUE(messages_[0].text.contains(QStringLiteral("too large"))) << messages_[0].text.toStdString();
    EXPECT_FALSE(mproject->Rendered) << "refused before the search";
    // The cell size goes back to 60 so later tests do not start from the oversized cells.
    Control<QDoubleSpinBox>("sbcellwd_px")->setValue(60);
    Control<QDoubleSpinBox>("sbcellht_px")->setValue(60);
}

TEST_F(Wizard, MissingTilePhotosAreReportedOnce)
{
    LoadPicture();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ChooseGrid(12, 10);
    // Preview puts the chosen library into MainTilelib, whose file names are moved below.
    Control<QPushButton>("Button4")->click(); // "Preview": the cells take the library
    // Take two prepared photos away for this render.
    QStringList moved;
    for (int id : {0, 1}) {
        const QString file = MainTilelib->GetFullName(id);
        ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
        moved << file;
    }
    // With every tile in use, both missing photos are needed by the render.
    Control<QCheckBox>("CheckBox_useall")->setChecked(true); // every tile is used
    CreateMosaic();
    Control<QCheckBox>("CheckBox_useall")->setChecked(false);
    // The photos are put back before the assertions, so a failing assertion cannot leave them
    // renamed.
    for (const QString& file : moved)
        QFile::rename(file + QStringLiteral(".away"), file);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].type, TMsgDlgType::Warning);
    // One warning covers both missing photos and starts with their number.
    EXPECT_TRUE(messages_[0].text.startsWith(QStringLiteral("2 tile photo"))) << messages_[0].text.toStdString();
    EXPECT_FALSE(App().mainWindow->Image1.Bitmap.isNull()) << "the rest of the mosaic is shown";
    EXPECT_TRUE(mproject->Rendered);
}

TEST_F(Wizard, FullSizeCellsAndColourRanges)
{
    LoadPicture();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ChooseGrid(10, 8);
    // The view is emptied so that the full-size draw has to fill it.
    App().mainWindow->Image1 = TImage{};
    Control<QPushButton>("Button5")->click(); // "Full Size": the cell colours in the main view
    ASSERT_TRUE(messages_.empty());
    EXPECT_FALSE(mproject->SizeChanged);
    EXPECT_EQ(App().mainWindow->Image1.Width, std::trunc(mproject->cfg.FullWidthF));
    EXPECT_GT(ColourSpread(App().mainWindow->Image1.Bitmap), 20);

    // The cells match the size: both the project's and the library's charts.
    App().colorRangeViewer->hide();
    // "Color Range" must open the viewer with both charts drawn.
    Control<QPushButton>("Button8")->click(); // "Color Range"
    EXPECT_TRUE(App().colorRangeViewer->isVisible());
    EXPECT_FALSE(App().colorRangeViewer->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().isNull());
    EXPECT_FALSE(App().colorRangeViewer->findChild<QLabel*>(QStringLiteral("Image2"))->pixmap().isNull());
    App().colorRangeViewer->hide();
}

TEST_F(Wizard, PaintedPrioritiesSurviveAQuickSaveAndLoad)
{
    LoadPicture();
    ChooseGrid(8, 6);
    Control<QPushButton>("Button4")->click(); // "Preview"
    ASSERT_TRUE(messages_.empty());
    const TImage& preview = App().wizard->CellPreviewImage();
    ASSERT_FALSE(preview.Bitmap.isNull());
    EXPECT_GT(ColourSpread(preview.Bitmap), 20) << "the cells show the picture's colours";

    // Paint "Do Not Fill Me!" into cell (2, 1) of the priority view.
    Control<QPushButton>("bt_PriorityReset")->click();
    Control<QToolButton>("sb_pri3")->click();
    const TCell& cell = mproject->Cells[1][2];
    const float s = static_cast<float>(mproject->cfg.CellPlanScale);
    TImageView* view = Control<TImageView>("Image_Priority");
    // The cell's centre in plan units times CellPlanScale is where it lies in the view's pixels.
    emit view->ImagePressed(QPointF(cell.CellCenterReal.X * s, cell.CellCenterReal.Y * s));
    EXPECT_EQ(cell.PriLevel, 3);
    // The neighbouring cell keeps level 1, so the paint reached one cell only.
    EXPECT_EQ(mproject->Cells[1][3].PriLevel, 1);
    Control<QToolButton>("sb_pri0")->click();

    Control<QPushButton>("Button2")->click(); // "Quick Save"
    ASSERT_TRUE(QFile::exists(PathCombine(UserDir, QStringLiteral("TempMosaic.Prj"))));
    // The level is changed before the load, so level 3 afterwards can only come from the saved
    // file.
    mproject->Cells[1][2].PriLevel = 1;
    Control<QPushButton>("Button1")->click(); // "Quick Load"
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
    EXPECT_EQ(mproject->Cells[1][2].PriLevel, 3);
    EXPECT_FALSE(App().wizard->PriorityImage().Bitmap.isNull());
}

TEST_F(Wizard, TheStatusLineSaysWhyCellsHaveNoTile)
{
    LoadPicture();
    ChooseLibrary(QStringLiteral("a_wizardlib"));
    ChoosePattern(QStringLiteral("10_Rectangle.pat"));
    ChooseGrid(12, 10);
    QLabel* status = Control<QLabel>("lb_renderstatus");
    QCheckBox* radius = Control<QCheckBox>("CheckBox_repeatradius");
    QSpinBox* max = Control<QSpinBox>("SpinBox_RepeatMax");
    // Cells with no tile keep a negative TileID.
    const auto emptyCells = [] {
        int n = 0;
        for (int y = 0; y < mproject->cfg.Vcc; ++y)
            for (int x = 0; x < mproject->cfg.Hcc; ++x)
                n += mproject->Cells[y][x].TileID < 0;
        return n;
    };

    // 30 tiles used at most 3 times each fill 90 of the 120 cells.
    radius->setChecked(false);
    max->setValue(3);
    CreateMosaic();
    ASSERT_TRUE(messages_.empty()) << messages_[0].text.toStdString();
    EXPECT_EQ(emptyCells(), 30);
    EXPECT_EQ(status->text().toStdString(),
              "30 cells without a tile: 30 tiles at most 3 times each (\"Limit Max tile count\") fill only 90 cells.");

    // A cell painted "Do Not Fill Me!" stays empty, and the tiles fill 90
    // of the others (the cells are not laid out again, so the painted
    // level holds).
    Control<QPushButton>("Button4")->click(); // "Preview"
    Control<QToolButton>("sb_pri3")->click();
    const TCell& cell = mproject->Cells[1][2];
    const float s = static_cast<float>(mproject->cfg.CellPlanScale);
    emit Control<TImageView>("Image_Priority")->ImagePressed(QPointF(cell.CellCenterReal.X * s, cell.CellCenterReal.Y * s));
    Control<QToolButton>("sb_pri0")->click();
    CreateMosaic();
    EXPECT_EQ(cell.TileID, -1);
    // Still 30 empty: the painted cell plus 29 of the 119 others, since the tiles fill 90.
    EXPECT_EQ(emptyCells(), 30);
    EXPECT_EQ(status->text().toStdString(), "30 cells without a tile: 1 painted \"Do Not Fill Me!\"; 30 tiles at most 3 "
                                            "times each (\"Limit Max tile count\") fill only 90 cells.");

    // Every cell filled: nothing to say.
    radius->setChecked(true);
    max->setValue(50);
    CreateMosaic();
    EXPECT_EQ(emptyCells(), 0);
    EXPECT_EQ(status->text().toStdString(), "");
    EXPECT_TRUE(messages_.empty());
}

// The level a click paints and the view mode of the priority view are two
// separate choices: pressing one keeps the other.
TEST_F(Wizard, PriorityLevelAndViewModeAreSeparateChoices)
{
    LoadPicture();
    ChooseGrid(8, 6);
    Control<QPushButton>("Button4")->click(); // "Preview": the cells to paint
    ASSERT_TRUE(messages_.empty());
    QToolButton* const levels[] = {Control<QToolButton>("sb_pri0"), Control<QToolButton>("sb_pri1"),
                                   Control<QToolButton>("sb_pri2"), Control<QToolButton>("sb_pri3")};
    // A view radio button with the draw mode it stands for.
    struct View {
        QRadioButton* button;
        int32_t mode;
    } const views[] = {{Control<QRadioButton>("RB_PrishowColor"), DrawMode_PriorityShade},
                       {Control<QRadioButton>("RB_Prishownumber"), DrawMode_PriorityNumber}};
    TCell& cell = mproject->Cells[2][3];
    const float s = static_cast<float>(mproject->cfg.CellPlanScale);
    TImageView* priorityView = Control<TImageView>("Image_Priority");
    // Each of the 4 levels meets each of the 2 view modes, 8 rounds in all.
    for (int level = 0; level < 4; ++level)
        for (int v = 0; v < 2; ++v) {
            const View& view = views[v];
            const View& other = views[1 - v];
            SCOPED_TRACE(testing::Message() << "level " << level << ", view mode " << view.mode);
            view.button->click();
            // An unchanged cache key after the level press shows the view was not redrawn.
            const qint64 shown = App().wizard->PriorityImage().Bitmap.cacheKey();
            levels[level]->click();
            EXPECT_TRUE(view.button->isChecked()) << "pressing a level keeps the view mode";
            EXPECT_EQ(App().wizard->PriorityViewMode, view.mode);
            EXPECT_EQ(App().wizard->PriorityImage().Bitmap.cacheKey(), shown) << "pressing a level redraws nothing";

            other.button->click();
            EXPECT_EQ(App().wizard->PriorityViewMode, other.mode);
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(levels[k]->isChecked(), k == level) << "pressing a view mode keeps the level " << k;
            // -1 is no level, so the click must set the level that is pressed.
            cell.PriLevel = -1;
            emit priorityView->ImagePressed(QPointF(cell.CellCenterReal.X * s, cell.CellCenterReal.Y * s));
            EXPECT_EQ(cell.PriLevel, level) << "a click paints the pressed level";
        }
    // Leaves level 0 and the number view chosen.
    levels[0]->click();
    views[1].button->click();
    EXPECT_TRUE(messages_.empty());
}

} // namespace
