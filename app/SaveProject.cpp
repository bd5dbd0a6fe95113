/*
 * Runs the project save window. Typing a name fills in a suggested folder, a chooser can replace
 * it, and Save Mosaic works through its checks before writing. Key releases on the name field
 * reach ProjectNameTyped through the event filter installed in the constructor. Every keystroke
 * therefore overwrites the folder field, including a folder picked with the chooser. The save
 * checks the name, the folder text and whether the picture is ready before touching the disk. It
 * then reuses an existing folder, asking first if it holds anything, or creates a missing one
 * after asking. Save closes the window only when SaveProjectTo succeeds.
 */
#include "SaveProject.h"

#include "BusyCursor.h"

#include "ui_SaveProject.h"

#include "EngineState.h"
#include "FileDialogs.h"
#include "MosaicCanvas.h"
#include "MessageDialogs.h"
#include "ProjectFolder.h"
#include "WindowPlacement.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>

SaveProject::SaveProject(TMosaicCanvas& canvas, QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::SaveProject>())
    , canvas_(canvas)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool);
    setFixedSize(489, 160);
    // The filter must be installed on the name field itself, or eventFilter never sees its key
    // releases.
    ui->ed_projectname->installEventFilter(this);
    connect(ui->Button2, &QPushButton::clicked, this, &SaveProject::SaveMosaicClicked);
    connect(ui->Button3, &QPushButton::clicked, this, &SaveProject::CancelClicked);
    connect(ui->btSelectfolder, &QPushButton::clicked, this, &SaveProject::SelectFolderClicked);
}

SaveProject::~SaveProject() = default;

bool SaveProject::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->ed_projectname && event->type() == QEvent::KeyRelease)
        ProjectNameTyped();
    // The event is passed on rather than consumed, so the field still handles the key. On release
    // the text already includes the typed character.
    return QWidget::eventFilter(watched, event);
}

void SaveProject::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void SaveProject::ProjectNameTyped()
{
    // The suggestion is rebuilt from the whole name and the current time on each key release, so
    // any hand-edited folder text is replaced.
    ui->ed_projectfolder->setText(SuggestProjectFolder(ui->ed_projectname->text(), QDateTime::currentDateTime()));
}

void SaveProject::SelectFolderClicked()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Choose a folder"), DialogStartFolder(UserProjectsDir));
    // A cancelled chooser returns an empty string and leaves the folder field as it was.
    if (!folder.isEmpty())
        ui->ed_projectfolder->setText(folder);
}

void SaveProject::CancelClicked()
{
    close();
}

void SaveProject::SaveMosaicClicked()
{
    if (RefusedWhileBusy())
        return;
    const QString folder = ui->ed_projectfolder->text();
    // Both buttons of these boxes just return, leaving the window open for a correction.
    if (ui->ed_projectname->text().isEmpty()) {
        MessageDlg(this, QStringLiteral("Please give your mosaic project a NAME!"), TMsgDlgType::Error,
                   QMessageBox::Ok | QMessageBox::Cancel);
        return;
    }
    if (folder.isEmpty()) {
        MessageDlg(this, QStringLiteral("Please select a folder to store your image lib!"), TMsgDlgType::Error,
                   QMessageBox::Ok | QMessageBox::Cancel);
        return;
    }
    // Refused before any question, so that no folder is made for nothing.
    QString why;
    if (!ProjectReadyToSave(canvas_.Picture().Bitmap, &why)) {
        MessageDlg(this, why, TMsgDlgType::Error);
        return;
    }

    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        MessageDlg(this, QStringLiteral("%1 is a file, not a folder.").arg(folder), TMsgDlgType::Error);
        return;
    }
    if (info.exists()) {
        // Hidden and system entries count, so a folder holding only hidden files still triggers
        // the question; the . and .. entries are excluded.
        const bool empty = QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        if (empty ||
            MessageDlg(this, QStringLiteral("The folder is not empty, using it might ERASE existing files, Continue?"),
                       TMsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            Save(folder);
            return;
        }
        // Declining the overwrite closes the window without saving.
        close();
        return;
    }
    if (MessageDlg(this, QStringLiteral("The folder does not exists, create?"), TMsgDlgType::Confirmation,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
        close();
        return;
    }
    // mkpath also creates missing parent folders. On failure the window stays open so another
    // folder can be typed.
    if (!QDir().mkpath(folder)) {
        MessageDlg(this, QStringLiteral("The folder %1 could not be created.").arg(folder), TMsgDlgType::Error);
        return;
    }
    Save(folder);
}

void SaveProject::Save(const QString& folder)
{
    QString error;
    // The canvas's own progress display reports the save.
    if (!SaveProjectTo(folder, canvas_.Picture().Bitmap, &error, canvas_.Progress())) {
        MessageDlg(this, QStringLiteral("The project could not be saved.\n%1").arg(error), TMsgDlgType::Error);
        return;
    }
    close();
}
