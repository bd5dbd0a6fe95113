/*
 * Collects a name, folder, tile pixel size and resolution for a new tile library, and creates it.
 * Key releases in the name field refresh the proposed folder, and the three spin boxes refresh the
 * printed-size label. OkClicked checks the inputs with NewLib_CheckOK and asks any confirmations.
 * It then has the editor give up its library, creates the new one under a busy cursor, and on
 * success emits LibraryCreated and hides.
 */
#include "NewTileLibrary.h"

#include "ui_NewTileLibrary.h"

#include "BusyCursor.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "NewLibraryRules.h"
#include "WindowPlacement.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>

// Reset at the start of every OK, so it is true only when that OK's creation succeeded.
bool LibCreatedFlag = false;

NewTileLibrary::NewTileLibrary(std::function<bool(QWidget*)> releaseLibrary, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::NewTileLibrary>())
    , releaseLibrary_(std::move(releaseLibrary))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(512, 333);
    // Every key released in the name field names the folder anew.
    ui->eimglibname->installEventFilter(this);
    connect(ui->SpinBox_cw, &QSpinBox::valueChanged, this, &NewTileLibrary::UpdatePrintedCellSize);
    connect(ui->SpinBox_ch, &QSpinBox::valueChanged, this, &NewTileLibrary::UpdatePrintedCellSize);
    connect(ui->SpinBox_dpi, &QDoubleSpinBox::valueChanged, this, &NewTileLibrary::UpdatePrintedCellSize);
    connect(ui->btSelectfolder, &QPushButton::clicked, this, &NewTileLibrary::SelectFolderClicked);
    connect(ui->Button2, &QPushButton::clicked, this, &NewTileLibrary::OkClicked);
    connect(ui->Button3, &QPushButton::clicked, this, &QWidget::hide);
}

NewTileLibrary::~NewTileLibrary() = default;

bool NewTileLibrary::eventFilter(QObject* watched, QEvent* event)
{
    // Only key releases refresh the folder; setText raises none, so OpenWindow refreshes it
    // itself.
    if (watched == ui->eimglibname && event->type() == QEvent::KeyRelease)
        UpdateDefaultLibFolder();
    // The base result is returned, so the key event still reaches the field.
    return QWidget::eventFilter(watched, event);
}

void NewTileLibrary::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CentreOnOwner(this);
}

void NewTileLibrary::OpenWindow(const QString& name)
{
    // An empty name keeps whatever the field already holds.
    if (!name.isEmpty())
        ui->eimglibname->setText(name);
    UpdateDefaultLibFolder();
    UpdatePrintedCellSize();
    show();
    raise();
    activateWindow();
}

void NewTileLibrary::UpdateDefaultLibFolder()
{
    // Overwrites the folder field, including one chosen with the folder button, each time the name
    // changes.
    ui->Efolder->setText(
        QDir::toNativeSeparators(NewLib_DefaultFolder(UserTilelibsDir, ui->eimglibname->text(), QDateTime::currentDateTime())));
}

void NewTileLibrary::UpdatePrintedCellSize()
{
    ui->LabelImgSize->setText(
        NewLib_PrintedSizeText(ui->SpinBox_cw->value(), ui->SpinBox_ch->value(), ui->SpinBox_dpi->value()));
}

void NewTileLibrary::SelectFolderClicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Select"), DialogStartFolder(UserTilelibsDir),
                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // A cancelled dialog returns an empty string and leaves the field unchanged.
    if (!folder.isEmpty())
        ui->Efolder->setText(QDir::toNativeSeparators(folder));
}

void NewTileLibrary::OkClicked()
{
    LibCreatedFlag = false;
    TNewLibInputs in;
    in.Name = ui->eimglibname->text();
    // The field shows native separators; they are turned back before the checks and the creation.
    in.Folder = QDir::fromNativeSeparators(ui->Efolder->text());
    in.Width = ui->SpinBox_cw->value();
    in.Height = ui->SpinBox_ch->value();
    in.PPI = ui->SpinBox_dpi->value();
    const TNewLibStep step = NewLib_CheckOK(in, NewLib_FolderState(in.Folder), UserTilelibsDir);
    if (step.Action == TNewLibStep::Refuse) {
        MessageDlg(this, step.Text, step.Type, step.Buttons);
        return;
    }
    // A non-empty OutsideQuestion needs an explicit Yes; any other answer stops the creation.
    if (!step.OutsideQuestion.isEmpty() &&
        MessageDlg(this, step.OutsideQuestion, TMsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
        return;
    if (step.Action == TNewLibStep::AskCreate && MessageDlg(this, step.Text, step.Type, step.Buttons) != QMessageBox::Yes)
        return;
    // The library being edited is replaced by the new one.
    if (releaseLibrary_ && !releaseLibrary_(this))
        return;
    QString why;
    {
        // The inner scope ends the busy cursor before any error message is shown.
        const TBusyCursor cursor(QStringLiteral("the creation of the tile library"));
        LibCreatedFlag = NewLib_Create(in, step.Action == TNewLibStep::AskCreate, &why);
    }
    if (!LibCreatedFlag) {
        MessageDlg(this, QStringLiteral("The image lib could not be created:\n%1").arg(why), TMsgDlgType::Error);
        return;
    }
    // cleanPath drops redundant separators and "." parts, so listeners get one normalized form of
    // the folder.
    const QString folder = QDir::cleanPath(in.Folder);
    emit LibraryCreated(folder);
    hide();
}
