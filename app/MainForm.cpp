/*
 * The main window. Its constructor builds the form, wires the buttons and menu items through
 * ConnectCommands, and sizes and centres the window; FormCreate then sets up the engine's objects
 * once per run and reads the command line. On each show FormShow is queued to the event loop: it
 * opens the start screen and unpacks the starter files on the first show, then opens the
 * command-line project or a sample picture. View buttons redraw Image1 through the renderer, and
 * most tool buttons check AppBusy and the rendered state before ShowAsChild shows their window.
 * Closing asks about unsaved hand edits and library changes.
 */
#include "MainForm.h"

#include "ui_MainForm.h"

#include "About.h"
#include "AppWindows.h"
#include "BusyCursor.h"
#include "CellEditing.h"
#include "DrawModes.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "GroutColor.h"
#include "GuideCardWindow.h"
#include "HandEdits.h"
#include "LibraryBrowser.h"
#include "LibraryEditor.h"
#include "MakerSite.h"
#include "MessageDialogs.h"
#include "Misc.h"
#include "MosaicProject.h"
#include "MosaicView.h"
#include "NewProjectWizard.h"
#include "Overview.h"
#include "ProjectFolder.h"
#include "ProjectInfo.h"
#include "RobotCodeWindow.h"
#include "SaveProject.h"
#include "StartScreen.h"
#include "StartUp.h"
#include "TileCountWindow.h"
#include "TilePen.h"
#include "TilePicker.h"
#include "WorkPlanWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    // The wrapper lives as long as the window; MainProgress hands out a plain pointer to it.
    mainProgress_ = std::make_unique<TQtProgress>(ui->ProgressBar_mainform);
    // The view draws Image1 through this pointer; Image1Changed tells it when the picture has
    // changed.
    ui->Image1View->SetImage(&Image1);
    ConnectCommands();
    // The layout's size is the client area; the menu bar comes on top of it.
    resize(1049, 659 + menuBar()->sizeHint().height());
    // CentreOnScreen reads size(), so it has to follow the resize.
    CentreOnScreen();
    // Last, since it reads the view's pixel ratio and needs the form built.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    FinalMosaicRendered = false;
    // The view's device pixel ratio, e.g. 2 on a high-density screen; NewMosaic reads it again.
    mainformScreenScale = static_cast<float>(ui->Image1View->devicePixelRatioF());
    // The engine's objects are made once per run; a window made again (in a
    // test) keeps them.
    if (!mproject)
        Init_FoldersAndObjects();
    // When the arguments name a project, OpenArgFlag makes FormShow open ArgProjectPath.
    OpenArgFlag = CommandLineProject(QCoreApplication::arguments(), &ArgProjectPath);
}

void TForm1::CentreOnScreen()
{
    if (const QScreen* s = screen()) {
        // A rectangle of the window's size is centred on the screen's available area and its
        // top-left is used: a 1049-pixel-wide window on a 1920-pixel-wide area starts at x 435.
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm1::ConnectCommands()
{
    // Helpers that connect a button or action to a slot; viewMode and tileIDs bind the draw mode
    // into a lambda.
    auto on = [this](QPushButton* b, void (TForm1::*slot)()) { connect(b, &QPushButton::clicked, this, slot); };
    auto onAction = [this](QAction* a, void (TForm1::*slot)()) { connect(a, &QAction::triggered, this, slot); };
    auto viewMode = [this](QPushButton* b, int mode) {
        connect(b, &QPushButton::clicked, this, [this, mode] { SetViewMode(mode); });
    };
    auto tileIDs = [this](QPushButton* b, int mode) {
        connect(b, &QPushButton::clicked, this, [this, mode] { ShowTileIDs(mode); });
    };

    on(ui->bt_new, &TForm1::NewMosaic);
    onAction(ui->mi_newmosaic, &TForm1::NewMosaic);
    on(ui->bt_open, &TForm1::OpenProject);
    onAction(ui->mi_openproject, &TForm1::OpenProject);
    on(ui->bt_save, &TForm1::SaveProject);
    onAction(ui->mi_saveproject, &TForm1::SaveProject);
    on(ui->bt_showoverview, &TForm1::ShowOverview);
    on(ui->bt_projectinfo, &TForm1::ShowProjectInfo);
    on(ui->bt_savepic, &TForm1::SavePicture);
    onAction(ui->mi_savepicture, &TForm1::SavePicture);
    on(ui->bt_help, &TForm1::OpenUserManual);
    onAction(ui->mi_usermanual, &TForm1::OpenUserManual);
    // Goes through closeEvent, so "Exit" asks about unsaved work just as the title bar's close
    // does.
    connect(ui->mi_exit, &QAction::triggered, this, &QWidget::close);
    connect(ui->mi_websitehome, &QAction::triggered, this, [this] { VisitMakerHomePage(this); });
    onAction(ui->mi_about, &TForm1::ShowAbout);
    on(ui->bt_showprojectfolder, &TForm1::ShowProjectFolder);
    onAction(ui->mi_managelib, &TForm1::ManageLib);

    // The three view buttons redraw directly; the two ID buttons read the ID text height first.
    viewMode(ui->bt_tilepic, DrawMode_FinalMosaic);
    viewMode(ui->bt_tilecolor, DrawMode_TileColor);
    viewMode(ui->bt_sourcecolor, DrawMode_CellColor);
    tileIDs(ui->bt_tileid, DrawMode_TileID);
    tileIDs(ui->bt_tileidnocolor, DrawMode_TileIDNoFill);

    // The tools that work on a rendered mosaic.
    on(ui->bt_select, &TForm1::SelectCells);
    on(ui->bt_pen, &TForm1::ShowTilePen);
    on(ui->bt_groutcolor, &TForm1::ShowGroutColor);
    on(ui->bt_workplan, &TForm1::ShowWorkPlan);
    on(ui->bt_tilestat, &TForm1::ShowTileCount);
    on(ui->bt_poscard, &TForm1::ShowGuideCards);
    on(ui->bt_robotcode, &TForm1::ShowRobotCode);

    connect(ui->TrackBar1, &QSlider::valueChanged, this, &TForm1::TrackBar1Change);
    // Only the position is passed on, so any mouse button starts a click.
    connect(ui->Image1View, &TMosaicView::MouseDown, this,
            [this](Qt::MouseButton, QPointF pos) { Image1MouseDown(pos); });
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // After the show, so that the main window is on the screen while the
    // starter files are unpacked.
    QTimer::singleShot(0, this, &TForm1::FormShow);
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // Unsaved hand edits, and photos imported into a library and not saved,
    // are asked about first.
    if (!HandEdits_ConfirmDiscard(this, TDiscardBy::Exit) || (ftilelibeditor && !ftilelibeditor->MayQuit(this))) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, tool windows and all.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void TForm1::FormShow()
{
    // showEvent queues FormShow on every show, so this flag limits the start screen and the
    // unpacking to the first.
    if (!StartScreenShown) {
        StartScreenShown = true;
        if (fstartscreen)
            fstartscreen->show();
        UnpackStarterFiles(this);
    }
    if (OpenArgFlag) {
        // Cleared first, so a later show does not open the project again.
        OpenArgFlag = false;
        // Filled first: filling them chooses the first library and pattern,
        // which must not replace those of the project opened next.
        if (fnewprojectADV && !ListsInitDone)
            fnewprojectADV->InitWizardLists();
        OpenProjectFile(ArgProjectPath);
        // Set here too, so no sample picture replaces the opened project on a later show.
        SampleShown = true;
    } else if (!SampleShown) {
        LoadSamplePicture();
        SampleShown = true;
    }
}

void TForm1::LoadSamplePicture()
{
    // Without the wizard there is nothing to load the sample into.
    if (!fnewprojectADV)
        return;
    // The lists are filled before the picture, as FormShow does.
    if (!ListsInitDone)
        fnewprojectADV->InitWizardLists();
    const QString resource = SamplePictureResource(1 + Random(3));
    QFile picture(resource);
    if (!picture.open(QIODevice::ReadOnly)) {
        MessageDlg(this,
                   QStringLiteral("The sample picture could not be loaded.\nThe program's resource \"%1\" cannot be found.")
                       .arg(resource.mid(2)),
                   TMsgDlgType::Error);
        return;
    }
    fnewprojectADV->LoadMainImageStream(picture);
}

void TForm1::Image1Changed()
{
    ui->Image1View->PictureChanged();
}

TProgressBar* TForm1::MainProgress()
{
    return mainProgress_.get();
}

TMosaicView* TForm1::View() const
{
    return ui->Image1View;
}

double TForm1::ViewZoom() const
{
    return ui->Image1View->Zoom();
}

void TForm1::SetViewMode(int mode)
{
    // Refused while AppBusy; ShowTileIDs makes the same check itself and then calls DrawViewMode
    // directly.
    if (AppBusy())
        return;
    DrawViewMode(mode);
}

void TForm1::DrawViewMode(int mode)
{
    const TBusyCursor busy;
    DrawFrameFlag = false;
    // The whole mosaic is rendered into Image1 at the project's preview scale, with the main
    // progress bar following.
    const TRenderResult r = Render_ToImageScaled(mode, Image1, mainProgress_.get(), mproject->cfg.PreviewScale);
    // A failed render shows its error and leaves the view untouched.
    if (!r.Ok) {
        MessageDlg(this, r.Error, TMsgDlgType::Error);
        return;
    }
    Image1Changed();
    // The picture is shown first; tiles that could not be loaded are then reported in one warning.
    if (!r.Tiles.Complete())
        MessageDlg(this, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
}

void TForm1::ShowTileIDs(int mode)
{
    if (AppBusy())
        return;
    float size = 0;
    QString error;
    // A bad height is reported and nothing is drawn; PageOption.FontSize keeps its value.
    if (!ReadIDTextHeight(ui->Edit_IDheight->text(), size, &error)) {
        MessageDlg(this, error, TMsgDlgType::Error);
        return;
    }
    PageOption.FontSize = size;
    DrawViewMode(mode);
}

void TForm1::TrackBar1Change(int value)
{
    // The zoom and the scale label both come from the same slider value.
    ui->Image1View->SetZoom(MainZoomScale(value));
    ui->Label_mainscale->setText(MainScaleLabelText(value));
}

TViewClick TForm1::Image1MouseDown(QPointF pos)
{
    // While busy an empty click is returned and nothing opens.
    if (AppBusy())
        return TViewClick{};
    // MainView_Click decides, from the position and the current zoom, whether the click picks or
    // paints a cell.
    const TViewClick click = MainView_Click(pos, ui->Image1View->Zoom());
    // Picking needs the cell editor; painting needs the pen window and a chosen tile (PenTile 0 or
    // more). The decision is returned either way.
    if (click.Action == TViewClick::PickCell && fCellEditor)
        fCellEditor->OpenCellPicker(click.Cell.X, click.Cell.Y);
    else if (click.Action == TViewClick::PaintCell && ftilepen && PenTile >= 0)
        ftilepen->PaintCellWithTile(click.Cell, PenTile);
    return click;
}

bool TForm1::RedrawCell(TPoint address, const TCell& before)
{
    // An address with no cell returns false before anything is drawn.
    const TCell* cell = Project_CellAt(address);
    if (!cell)
        return false;
    const TBusyCursor busy;
    // The union of the cell's box before and after the edit, so what the old cell covered is
    // redrawn too.
    const QRectF area = Render_CellBox(Image1, address, before) | Render_CellBox(Image1, address, *cell);
    const TRenderResult r = Render_CellArea(Image1, area);
    if (!r.Ok) {
        MessageDlg(this, r.Error, TMsgDlgType::Error);
        return false;
    }
    Image1Changed();
    if (!r.Tiles.Complete())
        MessageDlg(this, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
    return true;
}

bool TForm1::CheckRendered()
{
    // Tool commands call this first; a mosaic not yet rendered is reported and false returned.
    if (mproject->Rendered)
        return true;
    MessageDlg(this, QString::fromLatin1(NotRenderedText), TMsgDlgType::Information, QMessageBox::Ok);
    return false;
}

void TForm1::ShowWorkPlan()
{
    // Busy is checked first, so no "not rendered" message appears while busy; a missing window is
    // skipped silently.
    if (AppBusy() || !CheckRendered() || !fworkplan2)
        return;
    ShowAsChild(fworkplan2);
}

void TForm1::ShowTileCount()
{
    if (AppBusy() || !CheckRendered() || !ftilecount)
        return;
    // Refilled before each show, so the counts follow the latest edits.
    ftilecount->FillTileCountList();
    ShowAsChild(ftilecount);
}

void TForm1::SelectCells()
{
    if (!CheckRendered() || !fCellEditor)
        return;
    SelectMode = true;
    CellPickerGuard = true;
    ShowAsChild(fCellEditor);
}

void TForm1::ShowTilePen()
{
    if (AppBusy() || !CheckRendered() || !ftilepen)
        return;
    // The pen's list is refilled too, and PenMode is set only once the window is shown.
    ftilepen->FillTilePenList();
    ShowAsChild(ftilepen);
    PenMode = true;
}

void TForm1::ShowGroutColor()
{
    if (!CheckRendered() || !fChangeGrout)
        return;
    // The grout window starts from the current background colour of the render options.
    fChangeGrout->SetColor(RenderOption.Draw_BGcolor);
    ShowAsChild(fChangeGrout);
}

void TForm1::ShowGuideCards()
{
    // Opens without the rendered check and as its own window, not reparented.
    if (!fPosCard)
        return;
    fPosCard->show();
    fPosCard->raise();
    fPosCard->activateWindow();
}

void TForm1::ShowRobotCode()
{
    if (!CheckRendered() || !frobotcode)
        return;
    // The robot page info is refreshed before each show.
    frobotcode->UpdateRobotPageInfo();
    ShowAsChild(frobotcode);
}

void TForm1::ShowAsChild(QWidget* window)
{
    // A tool window of the main window: in front of it and moving with it.
    if (window->parentWidget() != this || window->windowType() != Qt::Tool)
        window->setParent(this, (window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
    window->show();
    window->raise();
    window->activateWindow();
}

void TForm1::NewMosaic()
{
    // Stops when the user keeps unsaved hand edits; otherwise the project folder is forgotten
    // before the wizard opens.
    if (!HandEdits_ConfirmDiscard(this, TDiscardBy::New))
        return;
    ForgetProjectFolder();
    // Read again, since the window may now be on a screen with another pixel ratio.
    mainformScreenScale = static_cast<float>(ui->Image1View->devicePixelRatioF());
    if (fnewprojectADV)
        ShowAsChild(fnewprojectADV);
}

bool TForm1::SavePictureTo(const QString& file)
{
    QString error;
    // The reason comes back in error and is shown; false tells the caller the picture was not
    // written.
    if (SavePictureFile(Image1.Bitmap, file, &error))
        return true;
    MessageDlg(this, error, TMsgDlgType::Error);
    return false;
}

void TForm1::SavePicture()
{
    if (AppBusy())
        return;
    // Refused before the dialog, not after a name was chosen.
    if (Image1.Bitmap.isNull()) {
        MessageDlg(this, QString::fromLatin1(NotRenderedText), TMsgDlgType::Information, QMessageBox::Ok);
        return;
    }
    static const QStringList filters = {QStringLiteral("JPG (*.jpg)"), QStringLiteral("Bitmap  (*.bmp)"),
                                        QStringLiteral("PNG  (*.png)")};
    const QString file = AskPictureSaveName(this, filters, UserProjectsDir, QStringLiteral("Untitled"));
    // An empty name writes nothing.
    if (!file.isEmpty())
        SavePictureTo(file);
}

void TForm1::OpenProject()
{
    if (AppBusy())
        return;
    // The project file this program writes is "Mosaic.Prj": the Qt dialog
    // matches the filter regardless of case, where a desktop's own dialog
    // may not.
    const QString file = QFileDialog::getOpenFileName(this, QString(), DialogStartFolder(UserProjectsDir),
                                                      QStringLiteral("Mosaic Project (*.prj)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // The file must still be a file, and hand edits are asked about only once one is chosen, so a
    // cancel asks nothing.
    if (!file.isEmpty() && QFileInfo(file).isFile() && HandEdits_ConfirmDiscard(this, TDiscardBy::Open))
        OpenProjectFile(file);
}

void TForm1::SaveProject()
{
    if (AppBusy())
        return;
    if (fSaveProject)
        ShowAsChild(fSaveProject);
}

void TForm1::ShowOverview()
{
    if (!foverview)
        return;
    foverview->show();
    foverview->raise();
    foverview->activateWindow();
}

void TForm1::ShowProjectInfo()
{
    if (!fprojectInfo)
        return;
    // The lines are computed afresh on each show.
    fprojectInfo->SetLines(FillProjectInfo());
    fprojectInfo->show();
    fprojectInfo->raise();
    fprojectInfo->activateWindow();
}

void TForm1::ShowAbout()
{
    if (!fabout)
        return;
    fabout->show();
    fabout->raise();
    fabout->activateWindow();
}

void TForm1::OpenUserManual()
{
    TMisc::Open(PathCombine(UserDir, QStringLiteral("Velkhelp.pdf")));
}

void TForm1::ShowProjectFolder()
{
    TMisc::Open(ProjectFolderToShow());
}

void TForm1::ManageLib()
{
    if (!fBrowseImglib)
        return;
    // Refilled each time, so libraries made since the last show appear.
    fBrowseImglib->FillLists();
    fBrowseImglib->show();
    fBrowseImglib->raise();
    fBrowseImglib->activateWindow();
}
