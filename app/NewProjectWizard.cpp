#include "NewProjectWizard.h"

#include "ui_NewProjectWizard.h"

#include "BusyCursor.h"
#include "ColorStats.h"
#include "DrawModes.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "HandEdits.h"
#include "LibraryBrowser.h"
#include "MosaicCanvas.h"
#include "MessageDialogs.h"
#include "MosaicMatching.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "PictureFiles.h"
#include "Previews.h"
#include "ProjectFolder.h"
#include "RenderStatus.h"
#include "Shapes.h"
#include "TileLibrary.h"
#include "WindowPlacement.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <vector>


namespace {

const char* const QuickSaveFileName = "TempMosaic.Prj";

QString QuickSavePath()
{
    return PathCombine(UserDir, QString::fromLatin1(QuickSaveFileName));
}

// A list entry's text, or an empty text when the row does not exist.
QString ItemText(const QListWidget* list, int row)
{
    const QListWidgetItem* item = row >= 0 ? list->item(row) : nullptr;
    return item ? item->text() : QString();
}

// The row of a list whose entry reads text, or -1.
int RowOfText(const QListWidget* list, const QString& text)
{
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return text.isEmpty() || found.isEmpty() ? -1 : list->row(found.constFirst());
}

// Pattern_ListFiles into a list of names and a list of files; the name
// list's change handler does not run.
void FillPatternLists(QListWidget* names, QListWidget* files)
{
    QStringList nameList, fileList;
    Pattern_ListFiles(nameList, fileList);
    {
        const QSignalBlocker block(names);
        names->clear();
        names->addItems(nameList);
    }
    files->clear();
    files->addItems(fileList);
}

} // namespace

// A long step of the wizard (it lets pending events through): the step the
// program is busy with, and every control that changes the project, the
// library or the options disabled, so that the window shows what waits for
// it; both are undone on every way out.
class NewProjectWizard::TBusyScope {
public:
    TBusyScope(NewProjectWizard& w, const QString& step)
        : cursor_(step)
        , w_(w)
    {
        w_.busy_ = true;
        const QList<QWidget*> all = w_.ui->tab1->findChildren<QWidget*>();
        for (QWidget* c : all) {
            const QString name = c->objectName();
            // Named controls of the layout only: not the scroll bars, tab
            // bars or editors that Qt makes inside them.
            if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
                continue;
            const bool command = qobject_cast<QAbstractButton*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
                                 qobject_cast<QAbstractItemView*>(c) || qobject_cast<QComboBox*>(c) ||
                                 qobject_cast<QAbstractSlider*>(c) || qobject_cast<TCropView*>(c) ||
                                 qobject_cast<TImageView*>(c);
            if (command && c->isEnabled()) {
                c->setEnabled(false);
                disabled_.push_back(c);
            }
        }
        QTabBar* inner = w_.ui->TabPattern->tabBar();
        if (inner->isEnabled()) {
            inner->setEnabled(false);
            disabled_.push_back(inner);
        }
    }
    ~TBusyScope()
    {
        for (const QPointer<QWidget>& c : disabled_)
            if (c)
                c->setEnabled(true);
        w_.busy_ = false;
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TBusyCursor cursor_;
    NewProjectWizard& w_;
    std::vector<QPointer<QWidget>> disabled_;
};

NewProjectWizard::NewProjectWizard(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::NewProjectWizard>())
    , canvas_(canvas)
    , nextPattern_(mproject->patterncfg)
{
    ui->setupUi(this);
    // A tool window of its owner with a fixed size and only a close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(631, 495);
    // Texts come from files (library and pattern names) or numbers: never markup.
    for (QLabel* label : findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    // The seven step tabs fit the fixed width side by side, without scroll
    // arrows.
    ui->tab1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 7px; }"));
    ui->tab1->setUsesScrollButtons(false);
    ui->Image_Priority->SetNaturalSize(true);
    // The level a click paints is the id of the pressed level button.
    QAbstractButton* const levels[] = {ui->sb_pri0, ui->sb_pri1, ui->sb_pri2, ui->sb_pri3};
    for (int level = 0; level < 4; ++level)
        ui->PriorityLevelGroup->setId(levels[level], level);
    pbar1_ = std::make_unique<TQtProgress>(ui->pbar1);
    pbar2_ = std::make_unique<TQtProgress>(ui->pbar2);
    ConnectControls();
    FormCreate();
}

NewProjectWizard::~NewProjectWizard() = default;

void NewProjectWizard::FormCreate()
{
    CellPreviewMode = DrawMode_CellColor;
    PriorityViewMode = DrawMode_PriorityNumber;
}

void NewProjectWizard::ConnectControls()
{
    Ui::NewProjectWizard& u = *ui;
    // Main picture and crop.
    connect(u.Button_loadMainimage, &QPushButton::clicked, this, &NewProjectWizard::LoadMainPictureClicked);
    connect(u.BT_loadmainimage, &QPushButton::clicked, this, &NewProjectWizard::LoadMainPictureClicked);
    connect(u.BT_autocrop, &QPushButton::clicked, this, &NewProjectWizard::AutoCropClicked);
    connect(u.Button6, &QPushButton::clicked, this, &NewProjectWizard::CellPreviewPageClicked);
    connect(u.Img_maincrop, &TCropView::Pressed, this, &NewProjectWizard::Img_maincropMouseDown);
    connect(u.Img_maincrop, &TCropView::Moved, this, &NewProjectWizard::Img_maincropMouseMove);
    connect(u.Img_maincrop, &TCropView::Released, this, &NewProjectWizard::Img_maincropMouseUp);
    connect(u.Img_maincrop, &TCropView::Left, this, &NewProjectWizard::Img_maincropMouseLeave);
    connect(u.sb_SrcColorEnhance, &QDoubleSpinBox::valueChanged, this, &NewProjectWizard::sbcellwd_pxChange);

    // Library.
    connect(u.lb_imgliblist, &QListWidget::currentRowChanged, this, &NewProjectWizard::lb_imgliblistClick);
    connect(u.Button7, &QPushButton::clicked, this, &NewProjectWizard::ColorRangeClicked);
    connect(u.Button9, &QPushButton::clicked, this, &NewProjectWizard::NewLibraryClicked);

    // Size and pattern.
    connect(u.lbPatterns, &QListWidget::currentRowChanged, this, &NewProjectWizard::lbPatternsClick);
    // The list always shows the ring shape in effect, so a click on the
    // entry already current has nothing to choose.
    connect(u.ListBox1, &QListWidget::currentRowChanged, this, &NewProjectWizard::ListBox1ItemClick);
    for (QDoubleSpinBox* s : {u.SpinBox_horzGap, u.SpinBox_vertgap, u.sb_rotateStart, u.sb_rotatestep, u.E_MosaicPPI})
        connect(s, &QDoubleSpinBox::valueChanged, this, &NewProjectWizard::C_MosaicUnitChange);
    for (QSpinBox* s : {u.sbhcc, u.sbvcc, u.sb_circleCount, u.sb_rstart, u.sb_rinc, u.sb_cellSpace, u.sb_commonDivisor})
        connect(s, &QSpinBox::valueChanged, this, &NewProjectWizard::C_MosaicUnitChange);
    connect(u.C_MosaicUnit, &QComboBox::currentIndexChanged, this, &NewProjectWizard::C_MosaicUnitChange);
    connect(u.TabPattern, &QTabWidget::currentChanged, this, &NewProjectWizard::C_MosaicUnitChange);
    for (QDoubleSpinBox* s : {u.sbcellwd_px, u.sbcellht_px})
        connect(s, &QDoubleSpinBox::valueChanged, this, &NewProjectWizard::sbcellwd_pxChange);
    connect(u.Button3, &QPushButton::clicked, this, &NewProjectWizard::CellPreviewPageClicked);

    // Cell preview.
    connect(u.Button4, &QPushButton::clicked, this, &NewProjectWizard::CellPreviewClicked);
    connect(u.Button5, &QPushButton::clicked, this, &NewProjectWizard::FullSizePreviewClicked);
    connect(u.Button8, &QPushButton::clicked, this, &NewProjectWizard::ColorRangeClicked);
    connect(u.bt_cellpreview_QS, &QPushButton::clicked, this, &NewProjectWizard::bt_cellpreview_QSClick);
    connect(u.bt_cellpreview_QL, &QPushButton::clicked, this, &NewProjectWizard::bt_cellpreview_QLClick);
    connect(u.Image_CellPreview, &TImageView::ImagePressed, this, &NewProjectWizard::Image_CellPreviewMouseDown);

    // Render options and render.
    connect(u.Button16, &QPushButton::clicked, this, &NewProjectWizard::RenderClicked);
    connect(u.TrackBar_dither, &TTrackBar::ValueFChanged, this, &NewProjectWizard::TrackBar_ditherChange);
    connect(u.TrackBar_Randomlevel, &TTrackBar::ValueFChanged, this, &NewProjectWizard::TrackBar_RandomlevelChange);
    connect(u.tb_coloradj, &TTrackBar::ValueFChanged, this, &NewProjectWizard::tb_coloradjChange);
    connect(u.tb_alphablend, &TTrackBar::ValueFChanged, this, &NewProjectWizard::tb_alphablendChange);
    // The colour box, like every option, is read by the render: the open
    // mosaic keeps its grout colour until then.

    // Priority.
    connect(u.bt_PriorityReset, &QPushButton::clicked, this, &NewProjectWizard::bt_PriorityResetClick);
    connect(u.Button2, &QPushButton::clicked, this, &NewProjectWizard::bt_cellpreview_QSClick);
    connect(u.Button1, &QPushButton::clicked, this, &NewProjectWizard::bt_cellpreview_QLClick);
    connect(u.RB_Prishownumber, &QRadioButton::toggled, this, &NewProjectWizard::RB_PrishownumberChange);
    connect(u.Image_Priority, &TImageView::ImagePressed, this, &NewProjectWizard::Image_PriorityMouseDown);
}

void NewProjectWizard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CentreOnOwner(this);
}

double NewProjectWizard::ScreenScale() const
{
    return mainformScreenScale > 0 && std::isfinite(mainformScreenScale) ? mainformScreenScale : 1.0;
}

float NewProjectWizard::ZoomW() const
{
    return static_cast<float>(MainImageZoomBmp.width() / ScreenScale());
}

float NewProjectWizard::ZoomH() const
{
    return static_cast<float>(MainImageZoomBmp.height() / ScreenScale());
}

void NewProjectWizard::AppendTime(QLabel* label, const QString& word)
{
    label->setText(label->text() + word + QString::number(WizardStopwatch.elapsed()));
}

// ------------------------------------------------------------ lists

void NewProjectWizard::InitWizardLists()
{
    FillLibraryLists(ui->lb_imgliblist, ui->lb_imgliblist_fullname);
    loadedLibRow_ = -1;
    if (ui->lb_imgliblist->count() > 0) {
        SelectRowQuietly(ui->lb_imgliblist, 0);
        SelectTileLib(0);
    }

    FillPatternLists(ui->lbPatterns, ui->lbPatterns_fullname);
    loadedPatternRow_ = -1;
    if (ui->lbPatterns->count() > 0) {
        SelectRowQuietly(ui->lbPatterns, 0);
        SelectPattern(0);
    }

    CircleTileShape = nextPattern_.CellGroup[0][0].Shape;
    ShowRingShapeInEffect();
    DrawShapeSample(ReadSizeSettings());
    listsFilled_ = true;
}

void NewProjectWizard::RefreshLibraryList()
{
    const QString loaded = ItemText(ui->lb_imgliblist_fullname, loadedLibRow_);
    FillLibraryLists(ui->lb_imgliblist, ui->lb_imgliblist_fullname);
    loadedLibRow_ = RowOfText(ui->lb_imgliblist_fullname, loaded);
    SelectRowQuietly(ui->lb_imgliblist, loadedLibRow_);
}

void NewProjectWizard::RefreshLists()
{
    if (!listsFilled_) {
        InitWizardLists();
        return;
    }
    RefreshLibraryList();
    const QString loaded = ItemText(ui->lbPatterns_fullname, loadedPatternRow_);
    FillPatternLists(ui->lbPatterns, ui->lbPatterns_fullname);
    loadedPatternRow_ = RowOfText(ui->lbPatterns_fullname, loaded);
    SelectRowQuietly(ui->lbPatterns, loadedPatternRow_);
}

void NewProjectWizard::ShowLibraryInfo(const QString& folder)
{
    ui->Lb_tileLibCount->setText(QStringLiteral("Tile Count: ") +
                                 QString::number(Tilelib_ReadCount(Tilelib_DatFile(folder))));
    // A library without its contact sheet is still usable; the view stays empty.
    ui->Img_imglibpreview->SetImage(Picture_ReadFile(Tilelib_PreviewFile(folder)));
}

void NewProjectWizard::LibrarySaved(const QString& folder)
{
    if (!SameLibraryFolder(ChosenLibraryFolder(), folder))
        return;
    ShowLibraryInfo(folder);
    chosenLibraryPending_ = true;
}

void NewProjectWizard::ProjectOpened()
{
    // MainTilelib is the project's copy now, whatever was chosen before.
    chosenLibraryPending_ = true;
}

QString NewProjectWizard::ChosenLibraryFolder() const
{
    return ItemText(ui->lb_imgliblist_fullname, loadedLibRow_);
}

bool NewProjectWizard::ReadChosenLibrary(TLargePtr<TTilelib>& lib)
{
    lib.reset();
    // With no library chosen in the list, the next mosaic keeps MainTilelib.
    const QString folder = ChosenLibraryFolder();
    if (!chosenLibraryPending_ || folder.isEmpty())
        return true;
    lib.reset(NewZeroedLarge<TTilelib>());
    QString error;
    if (!lib->LoadTilelib(Tilelib_DatFile(folder), &error)) {
        lib.reset();
        MessageDlg(this,
                   QStringLiteral("The tile library \"%1\" could not be loaded:\n%2")
                       .arg(ItemText(ui->lb_imgliblist, loadedLibRow_), error),
                   TMsgDlgType::Error);
        return false;
    }
    return true;
}

void NewProjectWizard::TakeLibrary(TLargePtr<TTilelib>& lib)
{
    if (!lib)
        return;
    TTilelib& a = *MainTilelib;
    TTilelib& b = *lib;
    // The tiles beyond both counts mean nothing to either library.
    const int used = std::clamp(std::max(a.Count, b.Count), 0, TileCapacity);
    std::swap(a.cfg, b.cfg);
    std::swap(a.Count, b.Count);
    std::swap_ranges(a.items, a.items + used, b.items);
    std::swap_ranges(a.ItemEnable, a.ItemEnable + TileCapacity, b.ItemEnable);
    std::swap(a.FilesUnsynced, b.FilesUnsynced);
    lib.reset();
    chosenLibraryPending_ = false;
}

bool NewProjectWizard::SelectTileLib(int index)
{
    const QString folder = ItemText(ui->lb_imgliblist_fullname, index);
    if (folder.isEmpty())
        return false;
    // Read now, so that a library that cannot be read is refused at once; the
    // open mosaic takes it when its cells are laid out anew.
    const TLargePtr<TTilelib> lib(NewZeroedLarge<TTilelib>());
    QString error;
    if (!lib->LoadTilelib(Tilelib_DatFile(folder), &error)) {
        // The library chosen before stays, and so does its entry.
        ReselectRowInEffect(ui->lb_imgliblist, [this] { return loadedLibRow_; });
        MessageDlg(this,
                   QStringLiteral("The tile library \"%1\" could not be loaded:\n%2")
                       .arg(ItemText(ui->lb_imgliblist, index), error),
                   TMsgDlgType::Error);
        return false;
    }
    loadedLibRow_ = index;
    chosenLibraryPending_ = true;
    ShowLibraryInfo(folder);
    return true;
}

bool NewProjectWizard::SelectPattern(int index)
{
    const QString path = ItemText(ui->lbPatterns_fullname, index);
    if (path.isEmpty())
        return false;
    QString error;
    if (!Pattern_LoadFile(nextPattern_, path, &error)) {
        ReselectRowInEffect(ui->lbPatterns, [this] { return loadedPatternRow_; });
        MessageDlg(this,
                   QStringLiteral("The pattern \"%1\" could not be loaded:\n%2").arg(ItemText(ui->lbPatterns, index),
                                                                                     error),
                   TMsgDlgType::Error);
        return false;
    }
    loadedPatternRow_ = index;
    ui->Img_patternov->SetImage(Picture_ReadFile(path + QStringLiteral(".jpg")));
    return true;
}

void NewProjectWizard::lb_imgliblistClick(int row)
{
    if (row < 0)
        return;
    if (RefusedWhileBusy()) {
        SelectRowQuietly(ui->lb_imgliblist, loadedLibRow_);
        return;
    }
    SelectTileLib(row);
}

void NewProjectWizard::lbPatternsClick(int row)
{
    if (RefusedWhileBusy()) {
        SelectRowQuietly(ui->lbPatterns, loadedPatternRow_);
        return;
    }
    if (row >= 0)
        SelectPattern(row);
    CircleTileShape = nextPattern_.CellGroup[0][0].Shape;
    ShowRingShapeInEffect();
    NextSizeChanged();
}

void NewProjectWizard::ShowRingShapeInEffect()
{
    // The ring tiles take the pattern's shape until a ring shape is chosen:
    // the list shows that shape's entry, or none when it has none.
    SelectRowQuietly(ui->ListBox1, RingItemOfShape(CircleTileShape));
}

void NewProjectWizard::ListBox1ItemClick(int row)
{
    if (row < 0)
        return;
    if (RefusedWhileBusy()) {
        ShowRingShapeInEffect();
        return;
    }
    CircleTileShape = RingShapeOfItem(row);
    NextSizeChanged();
}

void NewProjectWizard::ColorRangeClicked()
{
    // The library charts are those of the library the next mosaic is made of.
    TLargePtr<TTilelib> lib;
    if (!ReadChosenLibrary(lib))
        return;
    const bool projectDrawn = ColorRange_DrawCheckCharts(colorCharts_, lib ? *lib : *MainTilelib);
    emit ColorChartsDrawn(colorCharts_, projectDrawn);
}

void NewProjectWizard::NewLibraryClicked()
{
    emit NewLibraryWanted();
}

// ------------------------------------------------------------ sizes

TSizeControls NewProjectWizard::SizeControls() const
{
    const Ui::NewProjectWizard& u = *ui;
    TSizeControls c;
    c.LayoutTab = u.TabPattern->currentIndex();
    c.HorzGap = u.SpinBox_horzGap->value();
    c.VertGap = u.SpinBox_vertgap->value();
    c.HorzCount = u.sbhcc->value();
    c.VertCount = u.sbvcc->value();
    c.CircleTileShape = CircleTileShape;
    c.CircleCount = u.sb_circleCount->value();
    c.RadiusStart = u.sb_rstart->value();
    c.RadiusInc = u.sb_rinc->value();
    c.TangentSpace = u.sb_cellSpace->value();
    c.StepDivisor = u.sb_commonDivisor->value();
    c.TangentRotateDeg = u.sb_rotateStart->value();
    c.RotateStepDeg = u.sb_rotatestep->value();
    c.TileWidth = u.sbcellwd_px->value();
    c.TileHeight = u.sbcellht_px->value();
    c.Enhance = u.sb_SrcColorEnhance->value();
    c.UnitIndex = u.C_MosaicUnit->currentIndex();
    c.UnitText = u.C_MosaicUnit->currentText();
    c.PPI = u.E_MosaicPPI->value();
    const double screen = ScreenScale();
    c.CellPlanWidth = static_cast<int>(std::trunc(screen * u.Image_CellPreview->width()));
    c.CellPlanHeight = static_cast<int>(std::trunc(screen * u.Image_CellPreview->height()));
    return c;
}

// The mosaic the controls and the chosen pattern make, worked out without
// changing the open one: the crop, the size texts and the shape sample show it.
TprojectCFG NewProjectWizard::SizeInControls() const
{
    return SizeSettingsCfg(SizeControls(), mproject->cfg, nextPattern_);
}

TprojectCFG NewProjectWizard::ReadSizeSettings()
{
    const TprojectCFG next = SizeInControls();
    const TSizeTexts texts = SizeSettingsTexts(next, ui->C_MosaicUnit->currentText());
    ui->lb_mosaicSize->setText(texts.MosaicSize);
    ui->Memo_sizeinfo->setPlainText(texts.Memo.join(QLatin1Char('\n')));
    mproject->SizeChanged = true;
    return next;
}

// A size control, the pattern or the ring shape changed: the size texts, the
// shape sample and the crop follow the next mosaic.
void NewProjectWizard::NextSizeChanged()
{
    const TprojectCFG next = ReadSizeSettings();
    DrawShapeSample(next);
    AutoCropRect(next);
    UpdateCropVisuals();
}

// The open mosaic takes the pattern and the sizes of the controls, which the
// size texts show already.
void NewProjectWizard::ApplySizeSettings()
{
    // Another mosaic than the one saved: output meant for the saved
    // project's folder waits for this one to be saved.
    ForgetProjectFolder();
    mproject->patterncfg = nextPattern_;
    ::ReadSizeSettings(SizeControls(), *mproject);
}

// The open mosaic's cells are those the controls and the chosen pattern lay out.
bool NewProjectWizard::CellsFitTheControls() const
{
    return SameCellLayout(SizeInControls(), nextPattern_, mproject->cfg, mproject->patterncfg);
}

void NewProjectWizard::DrawShapeSample(const TprojectCFG& cfg)
{
    if (!(cfg.CellWdf * cfg.CellHtf > 0))
        return;
    const double screen = ScreenScale();
    QImage bmp(static_cast<int>(std::trunc(screen * ui->Image_ShapeSample->width())),
               static_cast<int>(std::trunc(screen * ui->Image_ShapeSample->height())), QImage::Format_ARGB32);
    if (bmp.isNull())
        return;
    bmp.setDevicePixelRatio(screen);
    Draw_ShapeIcon(bmp, CircleTileShape, static_cast<float>(cfg.CellWdf), static_cast<float>(cfg.CellHtf));
    ui->Image_ShapeSample->SetImage(bmp);
}

void NewProjectWizard::C_MosaicUnitChange()
{
    if (RefusedWhileBusy())
        return;
    NextSizeChanged();
}

void NewProjectWizard::sbcellwd_pxChange()
{
    if (RefusedWhileBusy())
        return;
    NextSizeChanged();
}

// ------------------------------------------------------------ main picture and crop

void NewProjectWizard::LoadMainPictureClicked()
{
    if (RefusedWhileBusy())
        return;
    const QString fileName =
        QFileDialog::getOpenFileName(this, QString(), PictureDialogStartFolder(lastPictureFolder_),
                                     QStringLiteral("supported picture files (*.jpg *.jpeg *.bmp *.png)"));
    if (fileName.isEmpty())
        return;
    lastPictureFolder_ = QFileInfo(fileName).absolutePath();
    const TBusyCursor busy(QStringLiteral("the loading of the main picture"));
    LoadMainImageFile(fileName);
}

bool NewProjectWizard::LoadMainImageFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        return false;
    QImage picture;
    QString why;
    if (!Picture_ReadMain(fileName, picture, &why)) {
        MessageDlg(this,
                   QStringLiteral("The picture \"%1\" could not be read:\n%2").arg(QFileInfo(fileName).fileName(), why),
                   TMsgDlgType::Error);
        return false;
    }
    return SetMainImage(picture);
}

bool NewProjectWizard::LoadMainImageStream(QIODevice& stream)
{
    if (stream.size() <= 0)
        return false;
    QImage picture;
    QString why;
    if (!Picture_ReadMain(stream, QString(), picture, &why)) {
        MessageDlg(this, QStringLiteral("The picture could not be read:\n%1").arg(why), TMsgDlgType::Error);
        return false;
    }
    return SetMainImage(picture);
}

bool NewProjectWizard::SetMainImage(const QImage& picture)
{
    MainImageOrgBmp = picture.convertToFormat(QImage::Format_ARGB32);
    const double screen = ScreenScale();
    QImage zoom;
    Bmp_Fit(MainImageOrgBmp, zoom, static_cast<int>(std::trunc(ui->Img_maincrop->width() * screen)),
            static_cast<int>(std::trunc(ui->Img_maincrop->height() * screen)));
    MainImageZoomBmp = zoom;
    ui->Img_maincrop->SetPicture(MainImageZoomBmp, screen);
    QImage overview = MainImageZoomBmp;
    overview.setDevicePixelRatio(screen);
    ui->npa_mainimageOV->SetImage(overview);
    ui->lb_miSize->setText(QStringLiteral("File Size %1x%2 pixels").arg(MainImageOrgBmp.width()).arg(MainImageOrgBmp.height()));
    AutoCropRect(SizeInControls());
    UpdateCropVisuals();
    return true;
}

// The crop takes the shape of next, the mosaic the next render makes.
void NewProjectWizard::AutoCropRect(const TprojectCFG& next)
{
    crop_.SetRect(::AutoCropRect(ZoomW(), ZoomH(), next.WidthPx, next.HeightPx));
    // The background colour box takes the mean colour under the crop; the
    // display copy has ScreenScale pixels per display unit.
    const double screen = ScreenScale();
    const TRectF& r = crop_.CropRect;
    const TRectF region{static_cast<float>(r.Left * screen), static_cast<float>(r.Top * screen),
                        static_cast<float>(r.Right * screen), static_cast<float>(r.Bottom * screen)};
    TimgColorInfo info;
    if (!r.IsEmpty() && Bmp_ColorInfo16(MainImageZoomBmp, region, info))
        ui->colorpicker1->SetColor(info.ci1.rgb | 0xFF000000u);
}

void NewProjectWizard::UpdateCropVisuals()
{
    if (MainImageZoomBmp.isNull())
        return;
    ui->Img_maincrop->SetOverlay(crop_.CropRect, crop_.CropCorners,
                                 ui->TabPattern->currentIndex() == LayoutTab_Circles);
}

void NewProjectWizard::AutoCropClicked()
{
    if (RefusedWhileBusy())
        return;
    AutoCropRect(SizeInControls());
    UpdateCropVisuals();
}

void NewProjectWizard::Img_maincropMouseDown(QPointF p)
{
    Crop_MouseDown(crop_, {static_cast<float>(p.x()), static_cast<float>(p.y())});
}

void NewProjectWizard::Img_maincropMouseMove(QPointF p)
{
    // Only a corner drag needs the mosaic's shape.
    const TprojectCFG size = crop_.DragCorner ? SizeInControls() : mproject->cfg;
    Crop_MouseMove(crop_, {static_cast<float>(p.x()), static_cast<float>(p.y())}, ZoomW(), ZoomH(), size.WidthPx,
                   size.HeightPx);
    UpdateCropVisuals();
}

void NewProjectWizard::Img_maincropMouseUp(QPointF)
{
    Crop_EndDrag(crop_);
    if (RefusedWhileBusy())
        return;
    // Another cut: the cells are sampled anew before the next render.
    mproject->SizeChanged = true;
    ShowCropCut();
}

void NewProjectWizard::Img_maincropMouseLeave()
{
    Crop_EndDrag(crop_);
}

// The cut for the next mosaic, shown beside the crop view; the open mosaic's
// picture MainImageBmp is cut when its cells are laid out anew or rendered.
void NewProjectWizard::ShowCropCut()
{
    const TprojectCFG size = SizeInControls();
    QImage cut;
    if (Crop_CutPicture(crop_.CropRect, size.WidthPx, size.HeightPx, cut, ui->Image_maincropPV->Image()))
        ui->Image_maincropPV->SetImage(cut);
}

void NewProjectWizard::MakeFullSize()
{
    if (MainImageOrgBmp.isNull())
        return;
    // The cut the crop view shows is kept when the open mosaic takes the same.
    if (Crop_MakeFullSize(crop_.CropRect, mproject->cfg.WidthPx, mproject->cfg.HeightPx, ui->Image_maincropPV->Image()))
        ui->Image_maincropPV->SetImage(MainImageBmp);
}

// ------------------------------------------------------------ cells and preview

bool NewProjectWizard::UpdateCells(TCellsDrawn drawn)
{
    ui->Label_timecost1->setText(QString());
    WizardStopwatch.start();
    ApplySizeSettings();
    mproject->Cell_Reset();
    AppendTime(ui->Label_timecost1, QStringLiteral("Cell"));
    WizardStopwatch.start();
    MakeFullSize();
    mproject->Cell_ReadColorFromMI_2017();
    mproject->AddonCell_ReadColorFromMI_2017();
    AppendTime(ui->Label_timecost1, QStringLiteral(" ReadC2-"));
    WizardStopwatch.start();

    bool shown = true;
    const TprojectCFG& cfg = mproject->cfg;
    if (drawn == TCellsDrawn::CellPreview) {
        const TRenderResult r = Render_ToImageScaled(CellPreviewMode, cellPreviewImage_, pbar2_.get(), cfg.CellPlanScale);
        ShowCellPreview(r);
        shown = ShowRenderResult(r);
    } else if (drawn == TCellsDrawn::MainView) {
        const TRenderResult r = Render_ToImageScaled(CellPreviewMode, canvas_.Picture(), pbar2_.get(), cfg.PreviewScale);
        if (r.Ok)
            canvas_.PictureChanged();
        shown = ShowRenderResult(r);
    }
    AppendTime(ui->Label_timecost1, QStringLiteral("  Draw"));
    mproject->SizeChanged = false;
    return shown;
}

void NewProjectWizard::ShowCellPreview(const TRenderResult& result)
{
    if (!result.Ok)
        return;
    cellPreviewScale_ = result.Scale;
    ui->Image_CellPreview->SetImage(cellPreviewImage_.Bitmap);
}

bool NewProjectWizard::ShowRenderResult(const TRenderResult& result)
{
    if (!result.Ok) {
        MessageDlg(this, result.Error, TMsgDlgType::Error);
        return false;
    }
    if (!result.Tiles.Complete()) {
        const int n = static_cast<int>(result.Tiles.MissingTiles.size());
        MessageDlg(this,
                   QStringLiteral("%1 tile photo(s) could not be loaded; their cells are left empty.\n%2")
                       .arg(n)
                       .arg(result.Tiles.FirstError),
                   TMsgDlgType::Warning);
    }
    return true;
}

// "Preview" and "Full Size": the open mosaic becomes the one the controls and
// lists make, its cells laid out anew without tiles.
bool NewProjectWizard::LayOutAnew(TCellsDrawn drawn)
{
    TLargePtr<TTilelib> lib;
    if (!HandEdits_ConfirmDiscard(this, TDiscardBy::Render) || !ReadChosenLibrary(lib))
        return false;
    TakeLibrary(lib);
    const bool shown = UpdateCells(drawn);
    MosaicLaidOutAnew(drawn == TCellsDrawn::MainView && shown);
    return shown;
}

// The cells the open mosaic was rendered with are gone: it no longer counts
// as rendered, its hand edits went with its tiles, and the main view shows
// no picture of cells that are not there any more.
void NewProjectWizard::MosaicLaidOutAnew(bool viewDrawn)
{
    mproject->Rendered = false;
    HandEdits_Clear();
    if (!viewDrawn && !canvas_.Picture().Bitmap.isNull()) {
        canvas_.Picture() = TImage{};
        canvas_.PictureChanged();
    }
}

void NewProjectWizard::CellPreviewPageClicked()
{
    if (RefusedWhileBusy())
        return;
    TBusyScope busy(*this, QStringLiteral("the cell preview"));
    ui->tab1->setCurrentWidget(ui->TabItem_cellpreview);
    QApplication::processEvents();
    LayOutAnew(TCellsDrawn::CellPreview);
}

void NewProjectWizard::CellPreviewClicked()
{
    if (RefusedWhileBusy())
        return;
    TBusyScope busy(*this, QStringLiteral("the cell preview"));
    LayOutAnew(TCellsDrawn::CellPreview);
}

void NewProjectWizard::FullSizePreviewClicked()
{
    if (RefusedWhileBusy())
        return;
    TBusyScope busy(*this, QStringLiteral("the full-size preview"));
    // The main view draws the cells at full size: one too large for it is
    // refused before the cells are laid out anew.
    if (RenderSizeAllowed())
        LayOutAnew(TCellsDrawn::MainView);
}

void NewProjectWizard::Image_CellPreviewMouseDown(QPointF p)
{
    if (RefusedWhileBusy() || !(cellPreviewScale_ > 0))
        return;
    const float scale = static_cast<float>(cellPreviewScale_);
    const float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    const TPoint id = mproject->Cell_GetIdByMouse(x, y, scale);
    if (id.X >= 0 && id.Y >= 0) {
        mproject->Cell_splitOne(mproject->Cells[id.Y][id.X]);
    } else {
        const int32_t ring = mproject->Cell_GetAddonIdByMouse(x, y, scale);
        if (ring >= 0 && mproject->AddonTiles[ring].SplitLevel <= 2)
            mproject->Cell_splitOne(mproject->AddonTiles[ring]);
    }
    ForgetProjectFolder();
    const TBusyCursor busy(QStringLiteral("the redraw of the cell preview"));
    const TRenderResult r =
        Render_ToImageScaled(CellPreviewMode, cellPreviewImage_, nullptr, mproject->cfg.CellPlanScale);
    ShowCellPreview(r);
    ShowRenderResult(r);
}

void NewProjectWizard::bt_cellpreview_QSClick()
{
    if (RefusedWhileBusy())
        return;
    QString error;
    if (!mproject->SaveProjectFile(QuickSavePath(), &error))
        MessageDlg(this, QStringLiteral("The quick save failed:\n%1").arg(error), TMsgDlgType::Error);
}

void NewProjectWizard::bt_cellpreview_QLClick()
{
    if (RefusedWhileBusy())
        return;
    TBusyScope busy(*this, QStringLiteral("the quick load"));
    TLargePtr<TTilelib> lib;
    if (!HandEdits_ConfirmDiscard(this, TDiscardBy::Render) || !ReadChosenLibrary(lib))
        return;
    QString error;
    if (!mproject->LoadProjectFile(QuickSavePath(), &error)) {
        MessageDlg(this, QStringLiteral("The quick save could not be loaded:\n%1").arg(error), TMsgDlgType::Error);
        return;
    }
    // The quick-saved cells with the library chosen here are the open mosaic.
    TakeLibrary(lib);
    MosaicLaidOutAnew(false);
    // The quick save is no saved project, whatever folder it names.
    ForgetProjectFolder();
    cellPreviewImage_.Width = static_cast<float>(ui->Image_CellPreview->width());
    cellPreviewImage_.Height = static_cast<float>(ui->Image_CellPreview->height());
    const TRenderResult r = Render_ToImage(CellPreviewMode, cellPreviewImage_, nullptr);
    ShowCellPreview(r);
    if (ShowRenderResult(r))
        RedrawPriorityView();
}

// ------------------------------------------------------------ render options and render

TRenderControls NewProjectWizard::RenderControls() const
{
    const Ui::NewProjectWizard& u = *ui;
    TRenderControls c;
    c.ScanLine = u.rb_search_scanline->isChecked();
    c.Dither = u.CheckBox_Dither->isChecked();
    c.DitherLevel = u.TrackBar_dither->ValueF();
    c.RGBMatch = u.rb_rgbmatch->isChecked();
    c.WeightL = u.TrackBar_weightL->ValueF();
    c.WeightC = u.TrackBar_weightC->ValueF();
    c.RandomLevel = u.TrackBar_Randomlevel->ValueF();
    c.UseAll = u.CheckBox_useall->isChecked();
    c.RepeatMinOn = u.CheckBox_repeatmin->isChecked();
    c.RepeatMin = u.SpinBox_repeatMin->value();
    c.RepeatMaxOn = u.CheckBox_repeatMax->isChecked();
    c.RepeatMax = u.SpinBox_RepeatMax->value();
    c.RepeatRadiusOn = u.CheckBox_repeatradius->isChecked();
    c.RepeatRadius = u.SpinBox_repeatRadius->value();
    c.ColorEnhanceOn = u.CheckBox2->isChecked();
    c.ColorAdj = u.tb_coloradj->ValueF();
    c.AlphaBlendOn = u.CheckBox3->isChecked();
    c.AlphaLevel = u.tb_alphablend->ValueF();
    c.MainImageBackground = u.rb_bg_main->isChecked();
    c.BackgroundColor = u.colorpicker1->Color();
    return c;
}

void NewProjectWizard::ReadRenderOptions()
{
    RenderOption = ::ReadRenderOptions(RenderControls(), RenderOption);
}

bool NewProjectWizard::CheckRenderInputs(const TTilelib& lib)
{
    if (MainImageOrgBmp.isNull() && MainImageBmp.isNull()) {
        MessageDlg(this, QStringLiteral("There is no main picture yet. Load a picture on the \"Main Image\" tab first."),
                   TMsgDlgType::Warning);
        return false;
    }
    if (lib.Count <= 0) {
        MessageDlg(this,
                   QStringLiteral("The tile library holds no tiles. Choose a library with photos on the \"Photo Lib\" "
                                  "tab first."),
                   TMsgDlgType::Warning);
        return false;
    }
    return true;
}

void NewProjectWizard::RenderClicked()
{
    if (RefusedWhileBusy())
        return;
    TBusyScope busy(*this, QStringLiteral("the render"));
    ui->Label_timecost2->setText(QString());
    ui->lb_renderstatus->clear();
    WizardStopwatch.start();
    TLargePtr<TTilelib> lib;
    if (!ReadChosenLibrary(lib) || !CheckRenderInputs(lib ? *lib : *MainTilelib) || !RenderSizeAllowed() ||
        !HandEdits_ConfirmDiscard(this, TDiscardBy::Render))
        return;
    TakeLibrary(lib);
    for (int32_t i = 0; i < MainTilelib->Count && i < TileCapacity; ++i)
        MainTilelib->ItemEnable[i] = true;
    if (mproject->SizeChanged || !CellsFitTheControls())
        UpdateCells(TCellsDrawn::Nowhere);
    if (!RenderMosaicSteps(pbar1_.get()))
        return;
    AppendTime(ui->Label_timecost2, QStringLiteral("  Draw"));
    QApplication::beep();
}

bool NewProjectWizard::RenderMosaic(TProgressBar* pbar)
{
    TBusyScope busy(*this, QStringLiteral("the render"));
    if (!CheckRenderInputs(*MainTilelib) || !RenderSizeAllowed() || !HandEdits_ConfirmDiscard(this, TDiscardBy::Render))
        return false;
    // The library keeps the tiles the caller switched on and off; cells that
    // the wizard's sizes and pattern do not lay out are laid out anew.
    if (!CellsFitTheControls())
        UpdateCells(TCellsDrawn::Nowhere);
    return RenderMosaicSteps(pbar);
}

// A mosaic whose view cannot be drawn is refused before anything changes:
// the cells, their tiles, the sizes and the view stay as they are.
bool NewProjectWizard::RenderSizeAllowed()
{
    // The same check as the main view's drawing and a project's save and
    // open make: what the wizard renders can be saved and opened again.
    const TprojectCFG cfg = SizeInControls();
    QString error;
    if (!Render_ViewAllowed(cfg, cfg.PreviewScale, &error)) {
        MessageDlg(this, error, TMsgDlgType::Error);
        return false;
    }
    return true;
}

bool NewProjectWizard::RenderMosaicSteps(TProgressBar* pbar)
{
    ui->lb_renderstatus->clear();
    ApplySizeSettings();
    RenderSearch(pbar);
    ui->lb_renderstatus->setText(EmptyCells_Text(EmptyCells_Count(*mproject, *MainTilelib), RenderOption));
    HandEdits_Clear();
    mproject->cfg.PreviewBMPsize = 8000;
    mproject->MainSize_Update();
    const TRenderResult r =
        Render_ToImageScaled(DrawMode_FinalMosaic, canvas_.Picture(), pbar, mproject->cfg.PreviewScale);
    if (r.Ok)
        canvas_.PictureChanged();
    return ShowRenderResult(r);
}

void NewProjectWizard::RenderSearch(TProgressBar* pbar)
{
    WizardStopwatch.start();
    ReadRenderOptions();
    TMatchHooks hooks;
    hooks.CutMainPicture = [this] { MakeFullSize(); };
    hooks.StepDone = [this](TMatchStep step) {
        if (step == TMatchStep::Sampled) {
            AppendTime(ui->Label_timecost2, QStringLiteral("ReadColor"));
            WizardStopwatch.start();
        } else if (step == TMatchStep::Searched) {
            AppendTime(ui->Label_timecost2, QStringLiteral("  Render"));
        }
    };
    // The bar only lets pending events through during the search.
    Mosaic_Match(pbar, hooks);
}

void NewProjectWizard::TrackBar_ditherChange(float value)
{
    ui->Label_ditherLevel->setText(DitherLevelText(value));
}

void NewProjectWizard::TrackBar_RandomlevelChange(float value)
{
    ui->lb_randomlevel->setText(TrackValueText(value));
}

void NewProjectWizard::tb_coloradjChange(float value)
{
    ui->Lb_colorenhance->setText(TrackValueText(value));
}

void NewProjectWizard::tb_alphablendChange(float value)
{
    ui->lb_alphablend->setText(TrackValueText(value));
}


// ------------------------------------------------------------ priority

void NewProjectWizard::RedrawPriorityView()
{
    const TBusyCursor busy(QStringLiteral("the redraw of the priority view"));
    const TRenderResult r =
        Render_ToImageScaled(PriorityViewMode, priorityImage_, nullptr, mproject->cfg.CellPlanScale);
    if (r.Ok)
        ui->Image_Priority->SetImage(priorityImage_.Bitmap);
    ShowRenderResult(r);
}

void NewProjectWizard::bt_PriorityResetClick()
{
    if (RefusedWhileBusy())
        return;
    RedrawPriorityView();
}

void NewProjectWizard::RB_PrishownumberChange(bool checked)
{
    if (RefusedWhileBusy()) {
        const QSignalBlocker number(ui->RB_Prishownumber), shade(ui->RB_PrishowColor);
        (PriorityViewMode == DrawMode_PriorityNumber ? ui->RB_Prishownumber : ui->RB_PrishowColor)->setChecked(true);
        return;
    }
    PriorityViewMode = checked ? DrawMode_PriorityNumber : DrawMode_PriorityShade;
    RedrawPriorityView();
}

void NewProjectWizard::Image_PriorityMouseDown(QPointF p)
{
    if (RefusedWhileBusy())
        return;
    const int32_t level = std::max(0, ui->PriorityLevelGroup->checkedId());
    const float scale = static_cast<float>(mproject->cfg.CellPlanScale);
    if (!(scale > 0))
        return;
    const float x = static_cast<float>(p.x()), y = static_cast<float>(p.y());
    const TPoint id = mproject->Cell_GetIdByMouse(x, y, scale);
    if (id.X >= 0 && id.Y >= 0) {
        mproject->Cells[id.Y][id.X].PriLevel = level;
        return;
    }
    const int32_t ring = mproject->Cell_GetAddonIdByMouse(x, y, scale);
    if (ring >= 0)
        mproject->AddonTiles[ring].PriLevel = level;
}
