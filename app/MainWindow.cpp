/*
 * Builds the main window, connects each button and menu action to a command, and turns the
 * commands that open other windows into signals that are connected elsewhere. The commands share
 * engine globals such as mproject, SelectMode, PenMode and the first-show flags. Most commands
 * stop at RefusedWhileBusy, and those that need a mosaic also go through CheckRendered. Redraws go
 * into Image1 through the render functions and reach the screen only through PictureChanged, after
 * a successful render. FormShow is queued after each show, and its flags keep each first-show step
 * to a single run.
 */
#include "MainWindow.h"

#include "ui_MainWindow.h"

#include "BusyCursor.h"
#include "CellEditing.h"
#include "DrawModes.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "HandEdits.h"
#include "MakerSite.h"
#include "MessageDialogs.h"
#include "Misc.h"
#include "MosaicProject.h"
#include "MosaicView.h"
#include "ProjectFolder.h"
#include "StartUp.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    // The progress wrapper uses a widget that setupUi creates, so it must come after setupUi.
    mainProgress_ = std::make_unique<TQtProgress>(ui->ProgressBar_mainform);
    // The view keeps a pointer to the member Image1, which lives as long as the window.
    ui->Image1View->SetImage(&Image1);
    ConnectCommands();
    // The layout's size is the client area; the menu bar comes on top of it.
    resize(1049, 659 + menuBar()->sizeHint().height());
    // Centring uses the size that the resize just set, so it must follow it.
    CentreOnScreen();
    FormCreate();
}

MainWindow::~MainWindow() = default;

void MainWindow::FormCreate()
{
    FinalMosaicRendered = false;
    // The view's device pixel ratio, for example 2.0 on a high-density screen, kept as a float for
    // the engine.
    mainformScreenScale = static_cast<float>(ui->Image1View->devicePixelRatioF());
    // The engine's objects are made once per run; a window made again (in a
    // test) keeps them.
    if (!mproject)
        Init_FoldersAndObjects();
    // The project path from the arguments is kept in ArgProjectPath, and the flag makes FormShow
    // open it.
    OpenArgFlag = CommandLineProject(QCoreApplication::arguments(), &ArgProjectPath);
}

void MainWindow::CentreOnScreen()
{
    if (const QScreen* s = screen()) {
        QRect frame(QPoint(0, 0), size());
        // The available geometry leaves out task bars and docks, so the centred frame stays clear
        // of them.
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void MainWindow::ConnectCommands()
{
    auto on = [this](QPushButton* b, void (MainWindow::*slot)()) { connect(b, &QPushButton::clicked, this, slot); };
    auto onAction = [this](QAction* a, void (MainWindow::*slot)()) { connect(a, &QAction::triggered, this, slot); };
    // The mode is captured by value, so each button keeps its own draw mode.
    auto viewMode = [this](QPushButton* b, int mode) {
        connect(b, &QPushButton::clicked, this, [this, mode] { SetViewMode(mode); });
    };
    auto tileIDs = [this](QPushButton* b, int mode) {
        connect(b, &QPushButton::clicked, this, [this, mode] { ShowTileIDs(mode); });
    };

    on(ui->bt_new, &MainWindow::NewMosaic);
    onAction(ui->mi_newmosaic, &MainWindow::NewMosaic);
    on(ui->bt_open, &MainWindow::OpenProject);
    onAction(ui->mi_openproject, &MainWindow::OpenProject);
    on(ui->bt_save, &MainWindow::SaveProject);
    onAction(ui->mi_saveproject, &MainWindow::SaveProject);
    on(ui->bt_showoverview, &MainWindow::ShowOverview);
    on(ui->bt_projectinfo, &MainWindow::ShowProjectInfo);
    on(ui->bt_savepic, &MainWindow::SavePicture);
    onAction(ui->mi_savepicture, &MainWindow::SavePicture);
    on(ui->bt_help, &MainWindow::OpenUserManual);
    onAction(ui->mi_usermanual, &MainWindow::OpenUserManual);
    // Exit goes through close(), so closeEvent's questions are asked for it too.
    connect(ui->mi_exit, &QAction::triggered, this, &QWidget::close);
    connect(ui->mi_websitehome, &QAction::triggered, this, [this] { VisitMakerHomePage(this); });
    onAction(ui->mi_about, &MainWindow::ShowAbout);
    on(ui->bt_showprojectfolder, &MainWindow::ShowProjectFolder);
    onAction(ui->mi_managelib, &MainWindow::ManageLib);

    viewMode(ui->bt_tilepic, DrawMode_FinalMosaic);
    viewMode(ui->bt_tilecolor, DrawMode_TileColor);
    viewMode(ui->bt_sourcecolor, DrawMode_CellColor);
    tileIDs(ui->bt_tileid, DrawMode_TileID);
    tileIDs(ui->bt_tileidnocolor, DrawMode_TileIDNoFill);

    // The tools that work on a rendered mosaic.
    on(ui->bt_select, &MainWindow::SelectCells);
    on(ui->bt_pen, &MainWindow::ShowTilePen);
    on(ui->bt_groutcolor, &MainWindow::ShowGroutColor);
    on(ui->bt_workplan, &MainWindow::ShowWorkPlan);
    on(ui->bt_tilestat, &MainWindow::ShowTileCount);
    on(ui->bt_poscard, &MainWindow::ShowGuideCards);
    on(ui->bt_robotcode, &MainWindow::ShowRobotCode);

    connect(ui->TrackBar1, &QSlider::valueChanged, this, &MainWindow::ZoomChanged);
    // The mouse button is ignored, so any press goes to ViewPressed.
    connect(ui->Image1View, &TMosaicView::MouseDown, this,
            [this](Qt::MouseButton, QPointF pos) { ViewPressed(pos); });
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // After the show, so that the main window is on the screen while the
    // starter files are unpacked.
    QTimer::singleShot(0, this, &MainWindow::FormShow);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Unsaved hand edits, and photos imported into a library and not saved,
    // are asked about first; a running step is never cut off.
    if (RefusedWhileBusy()) {
        event->ignore();
        return;
    }
    // The short circuit asks the quit check only after the hand edits are settled; an empty
    // quitCheck_ is skipped.
    if (!HandEdits_ConfirmDiscard(this, TDiscardBy::Exit) || (quitCheck_ && !quitCheck_(this))) {
        event->ignore();
        return;
    }
    // The base handler accepts the event.
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, tool windows and all.
    if (event->isAccepted())
        QCoreApplication::quit();
}

void MainWindow::FormShow()
{
    if (!StartScreenShown) {
        // The flag is set before the signals are emitted, so a show during their handling cannot
        // repeat them.
        StartScreenShown = true;
        emit StartWindowWanted();
        emit StarterFilesWanted();
    }
    if (OpenArgFlag) {
        OpenArgFlag = false;
        // Filled first: filling them chooses the first library and pattern,
        // which must not replace those of the project opened next.
        emit WizardListsWanted();
        emit ProjectFileChosen(ArgProjectPath);
        // Set here as well, so a later show does not load a sample picture over the opened
        // project.
        SampleShown = true;
    } else if (!SampleShown) {
        LoadSamplePicture();
        SampleShown = true;
    }
}

void MainWindow::LoadSamplePicture()
{
    emit WizardListsWanted();
    // Picks a sample resource by a random number offset by one.
    const QString resource = SamplePictureResource(1 + Random(3));
    QFile picture(resource);
    if (!picture.open(QIODevice::ReadOnly)) {
        MessageDlg(this,
                   QStringLiteral("The sample picture could not be loaded.\nThe program's resource \"%1\" cannot be found.")
                       .arg(resource.mid(2)),
                   TMsgDlgType::Error);
        return;
    }
    // The QFile is local and closes when this function returns, so a receiver must read it while
    // handling the signal.
    emit SamplePictureOpened(picture);
}

TImage& MainWindow::Picture()
{
    return Image1;
}

void MainWindow::PictureChanged()
{
    ui->Image1View->PictureChanged();
}

TProgressBar* MainWindow::Progress()
{
    return mainProgress_.get();
}

TMosaicView* MainWindow::View() const
{
    return ui->Image1View;
}

void MainWindow::SetQuitCheck(std::function<bool(QWidget*)> check)
{
    quitCheck_ = std::move(check);
}

double MainWindow::ViewZoom() const
{
    return ui->Image1View->Zoom();
}

void MainWindow::SetViewMode(int mode)
{
    if (RefusedWhileBusy())
        return;
    DrawViewMode(mode);
}

void MainWindow::DrawViewMode(int mode)
{
    const TBusyCursor busy(QStringLiteral("the redraw of the view"));
    DrawFrameFlag = false;
    // The render draws into Image1 at the project's preview scale and reports progress in the
    // status bar.
    const TRenderResult r = Render_ToImageScaled(mode, Image1, mainProgress_.get(), mproject->cfg.PreviewScale);
    if (!r.Ok) {
        MessageDlg(this, r.Error, TMsgDlgType::Error);
        return;
    }
    PictureChanged();
    // When some tile photos fail, the picture is still shown first, then the warning follows.
    if (!r.Tiles.Complete())
        MessageDlg(this, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
}

void MainWindow::ShowTileIDs(int mode)
{
    if (RefusedWhileBusy())
        return;
    float size = 0;
    QString error;
    if (!ReadIDTextHeight(ui->Edit_IDheight->text(), size, &error)) {
        MessageDlg(this, error, TMsgDlgType::Error);
        return;
    }
    // The font size changes only after the text passed the range check in ReadIDTextHeight.
    PageOption.FontSize = size;
    DrawViewMode(mode);
}

void MainWindow::ZoomChanged(int value)
{
    // For example, a value of 50 gives a zoom of 0.5 and the label "Scale: 0.50".
    ui->Image1View->SetZoom(MainZoomScale(value));
    ui->Label_mainscale->setText(MainScaleLabelText(value));
}

TViewClick MainWindow::ViewPressed(QPointF pos)
{
    if (RefusedWhileBusy())
        return TViewClick{};
    // MainView_Click returns None when neither mode is on or no cell is hit, and then no signal is
    // emitted.
    const TViewClick click = MainView_Click(pos, ui->Image1View->Zoom());
    if (click.Action == TViewClick::PickCell)
        emit CellPicked(click.Cell.X, click.Cell.Y);
    else if (click.Action == TViewClick::PaintCell)
        emit CellPainted(click.Cell);
    // The click is returned so callers can see what the press asked for.
    return click;
}

bool MainWindow::RedrawCell(TPoint address, const TCell& before)
{
    const TCell* cell = Project_CellAt(address);
    // An address with no cell returns false without a message.
    if (!cell)
        return false;
    const TBusyCursor busy(QStringLiteral("the redraw of the cell"));
    // The union of the old and new boxes ensures that a cell that moved or shrank leaves no stale
    // pixels behind.
    const QRectF area = Render_CellBox(Image1, address, before) | Render_CellBox(Image1, address, *cell);
    const TRenderResult r = Render_CellArea(Image1, area);
    if (!r.Ok) {
        MessageDlg(this, r.Error, TMsgDlgType::Error);
        return false;
    }
    PictureChanged();
    if (!r.Tiles.Complete())
        MessageDlg(this, TileLoadReportText(r.Tiles), TMsgDlgType::Warning);
    return true;
}

bool MainWindow::CheckRendered()
{
    if (mproject->Rendered)
        return true;
    // An information box with only an OK button.
    MessageDlg(this, QString::fromLatin1(NotRenderedText), TMsgDlgType::Information, QMessageBox::Ok);
    return false;
}

void MainWindow::ShowWorkPlan()
{
    if (RefusedWhileBusy() || !CheckRendered())
        return;
    emit WorkPlanWanted();
}

void MainWindow::ShowTileCount()
{
    if (RefusedWhileBusy() || !CheckRendered())
        return;
    emit TileCountWanted();
}

void MainWindow::SelectCells()
{
    if (!CheckRendered())
        return;
    // The mode is set so that later presses on the view emit CellPicked.
    SelectMode = true;
    emit CellPickerWanted();
}

void MainWindow::ShowTilePen()
{
    if (RefusedWhileBusy() || !CheckRendered())
        return;
    emit TilePenWanted();
    // From here on, presses on a cell emit CellPainted.
    PenMode = true;
}

void MainWindow::ShowGroutColor()
{
    if (!CheckRendered())
        return;
    emit GroutColorWanted();
}

void MainWindow::ShowGuideCards()
{
    emit GuideCardsWanted();
}

void MainWindow::ShowRobotCode()
{
    if (!CheckRendered())
        return;
    emit RobotCodeWanted();
}

void MainWindow::NewMosaic()
{
    // It forgets the project's folder, which a running save is writing.
    if (RefusedWhileBusy() || !HandEdits_ConfirmDiscard(this, TDiscardBy::New))
        return;
    // The folder is forgotten before the new mosaic is requested.
    ForgetProjectFolder();
    // The ratio is read again because the window may now be on a different screen than at
    // creation.
    mainformScreenScale = static_cast<float>(ui->Image1View->devicePixelRatioF());
    emit NewMosaicWanted();
}

bool MainWindow::SavePictureTo(const QString& file)
{
    QString error;
    // The picture is saved at the bitmap's own pixel size, whatever the view's zoom.
    if (SavePictureFile(Image1.Bitmap, file, &error))
        return true;
    MessageDlg(this, error, TMsgDlgType::Error);
    return false;
}

void MainWindow::SavePicture()
{
    if (RefusedWhileBusy())
        return;
    // Refused before the dialog, not after a name was chosen.
    if (Image1.Bitmap.isNull()) {
        MessageDlg(this, QString::fromLatin1(NotRenderedText), TMsgDlgType::Information, QMessageBox::Ok);
        return;
    }
    // The list is built once and reused by every save.
    static const QStringList filters = {QStringLiteral("JPG (*.jpg)"), QStringLiteral("Bitmap  (*.bmp)"),
                                        QStringLiteral("PNG  (*.png)")};
    const QString file = AskPictureSaveName(this, filters, UserProjectsDir, QStringLiteral("Untitled"));
    // An empty name means the dialog was cancelled.
    if (!file.isEmpty())
        SavePictureTo(file);
}

void MainWindow::OpenProject()
{
    if (RefusedWhileBusy())
        return;
    // The project file this program writes is "Mosaic.Prj": the Qt dialog
    // matches the filter regardless of case, where a desktop's own dialog
    // may not.
    const QString file = QFileDialog::getOpenFileName(this, QString(), DialogStartFolder(UserProjectsDir),
                                                      QStringLiteral("Mosaic Project (*.prj)"), nullptr,
                                                      QFileDialog::DontUseNativeDialog);
    // The discard question comes only after an existing file is chosen, so cancelling the dialog
    // asks nothing.
    if (!file.isEmpty() && QFileInfo(file).isFile() && HandEdits_ConfirmDiscard(this, TDiscardBy::Open))
        emit ProjectFileChosen(file);
}

void MainWindow::SaveProject()
{
    if (RefusedWhileBusy())
        return;
    emit SaveProjectWanted();
}

void MainWindow::ShowOverview()
{
    emit OverviewWanted();
}

void MainWindow::ShowProjectInfo()
{
    emit ProjectInfoWanted();
}

void MainWindow::ShowAbout()
{
    emit AboutWanted();
}

void MainWindow::OpenUserManual()
{
    // The manual is opened from the user data folder.
    TMisc::Open(PathCombine(UserDir, QStringLiteral("Velkhelp.pdf")));
}

void MainWindow::ShowProjectFolder()
{
    // Opens the project's folder, or the user data folder when the project has no existing folder.
    TMisc::Open(ProjectFolderToShow());
}

void MainWindow::ManageLib()
{
    emit LibraryBrowserWanted();
}
