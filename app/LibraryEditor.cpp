/*
 * Drives the library editor over the shared EditTilelib. LibraryLoaded resets the change record
 * and read-only state and refills the tile list model. AddPhotos plans and runs an import behind a
 * throttled progress bar, while busy_ locks the commands. The crop editor's CropMade signal lands
 * in StoreCrop. Imports and stored crops are recorded in changes_: SaveChangesClicked clears that
 * record once the library file is written, while DiscardEdits reloads the file and asks changes_
 * to undo the folder's files. ReleaseLibrary and MayQuit let callers ask before the library is
 * replaced or the program ends.
 */
#include "LibraryEditor.h"

#include "ui_LibraryEditor.h"

#include "BusyCursor.h"
#include "ColorRange.h"
#include "EngineState.h"
#include "FileDialogs.h"
#include "MessageDialogs.h"
#include "QtProgress.h"
#include "TileCropEditor.h"
#include "TileLibrary.h"
#include "TileListModel.h"
#include "WindowPlacement.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The import's progress: the bar follows every photo, while pending events
// are let through at most every few milliseconds, enough for a window that
// answers at once without costing the import time.
class TImportProgress : public TQtProgress {
public:
    using TQtProgress::TQtProgress;
    // Skips the base call when the last one ran under IntervalMs ago. With photos finishing 5 ms
    // apart, events get through about once every third photo.
    void ProcessEvents() override
    {
        constexpr qint64 IntervalMs = 15;
        if (since_.isValid() && since_.elapsed() < IntervalMs)
            return;
        TQtProgress::ProcessEvents();
        // Restarted after the base call, so time spent handling events does not count toward the
        // next interval.
        since_.start();
    }

private:
    // Invalid until the first ProcessEvents, which is what lets that first call through.
    QElapsedTimer since_;
};

// Names the library by EditTilelib's configured name; ReleaseLibrary and MayQuit each append their
// own question.
QString UnsavedChangesText()
{
    return QStringLiteral("The library \"%1\" has changes that were not saved.").arg(EditTilelib->cfg.name.str());
}

} // namespace

LibraryEditor::LibraryEditor(QWidget* owner, TileCropEditor* cropEditor)
    : QWidget(owner)
    , ui(std::make_unique<Ui::LibraryEditor>())
    , cropEditor_(cropEditor)
{
    ui->setupUi(this);
    // A tool window of the main window that can be resized. It stays on top:
    // it opens from the library browser and the new library window, which
    // stay on top themselves and would hide it.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowStaysOnTopHint);
    resize(556, 626);
    // The model belongs to the editor and reads EditTilelib; FillTileListView does every refill.
    model_ = new TTileListModel(EditTilelib, this);
    ui->listview1->setModel(model_);
    connect(ui->Button2, &QPushButton::clicked, this, &LibraryEditor::AddPhotosClicked);
    connect(ui->Button5, &QPushButton::clicked, this, &LibraryEditor::SaveChangesClicked);
    connect(ui->Button6, &QPushButton::clicked, this, &LibraryEditor::DiscardChangesClicked);
    connect(ui->Button_colorrange, &QPushButton::clicked, this, &LibraryEditor::ColorRangeClicked);
    // Only the row is passed on; TileClicked checks it against EditTilelib->Count.
    connect(ui->listview1, &QListView::clicked, this, [this](const QModelIndex& at) { TileClicked(at.row()); });
    // Without a crop editor no crops can arrive, and every use of cropEditor_ below is skipped.
    if (cropEditor_)
        connect(cropEditor_, &TileCropEditor::CropMade, this, &LibraryEditor::StoreCrop);
}

LibraryEditor::~LibraryEditor() = default;

void LibraryEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    CentreOnOwner(this);
}

void LibraryEditor::LibraryLoaded()
{
    // A new library starts with nothing to discard, so a record from the library before is never
    // undone against this one.
    changes_.Clear();
    const QString root = EditTilelib->cfg.Rootpath.str();
    // A library without a folder counts as read-only, so "Add Photos" and "Save Changes" stay off
    // for it.
    readOnly_ = root.isEmpty() || Tilelib_IsReadOnlyFolder(root);
    ui->Label_readonly->setVisible(readOnly_);
    SetControlsEnabled(true);
    // Clears the colour wheels of the previous library.
    ui->Image1->SetImage(QImage());
    ui->ProgressBar1->setValue(0);
    // The crop editor may still show a tile of the previous library.
    if (cropEditor_)
        cropEditor_->hide();
    FillTileListView();
}

void LibraryEditor::FillTileListView()
{
    // The pixel ratio is set before each refill, so the thumbnails match the list's screen.
    model_->SetPixelRatio(ui->listview1->devicePixelRatioF());
    model_->Refill();
}

void LibraryEditor::SetControlsEnabled(bool enabled)
{
    // Only "Add Photos" and "Save Changes" also follow readOnly_, so a read-only library can still
    // be browsed and closed.
    ui->Button2->setEnabled(enabled && !readOnly_);
    ui->Button5->setEnabled(enabled && !readOnly_);
    ui->Button6->setEnabled(enabled);
    ui->listview1->setEnabled(enabled);
}

bool LibraryEditor::ImportRunning(QWidget* asker)
{
    // The user is told only when busy; the flag is returned either way, so callers just stop on
    // true.
    if (busy_)
        MessageDlg(asker,
                   QStringLiteral("Photos are being added to the library \"%1\". Please wait until they are all in.")
                       .arg(EditTilelib->cfg.name.str()),
                   TMsgDlgType::Information);
    return busy_;
}

bool LibraryEditor::ReleaseLibrary(QWidget* asker)
{
    if (ImportRunning(asker))
        return false;
    // Nothing to discard: true at once, and the editor is not hidden.
    if (changes_.IsEmpty())
        return true;
    // Any answer but Yes, closing the box included, keeps the library and its changes.
    if (MessageDlg(asker, UnsavedChangesText() + QStringLiteral(" Discard them?"), TMsgDlgType::Confirmation,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return false;
    // A failed reload keeps the changes, and the caller keeps the library.
    if (!DiscardEdits(asker))
        return false;
    hide();
    return true;
}

bool LibraryEditor::MayQuit(QWidget* asker)
{
    if (ImportRunning(asker))
        return false;
    if (changes_.IsEmpty())
        return true;
    // Yes saves (hiding the editor on success), No discards, and Cancel or a closed box keeps the
    // program running.
    switch (MessageDlg(asker, UnsavedChangesText() + QStringLiteral(" Save them?"), TMsgDlgType::Confirmation,
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        // A failed or refused save returns false, so the program does not end with the changes
        // lost.
        return SaveChangesClicked();
    case QMessageBox::No:
        return DiscardEdits(asker);
    default:
        return false;
    }
}

void LibraryEditor::AddPhotosClicked()
{
    // The button is off while an import runs and for a read-only library.
    if (busy_ || readOnly_)
        return;
    // Refused before the dialog, not after the photos were chosen.
    if (RefusedWhileBusy())
        return;
    // Static, so for the whole run the dialog starts in the folder of the last photo chosen,
    // across libraries.
    static QString lastFolder;
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Add Photos"),
                                                            PictureDialogStartFolder(lastFolder), QString(), nullptr,
                                                            QFileDialog::DontUseNativeDialog);
    // A cancelled dialog leaves the folder as it was and passes an empty list to AddPhotos.
    if (!files.isEmpty())
        lastFolder = QFileInfo(files.constFirst()).path();
    AddPhotos(files);
}

void LibraryEditor::AddPhotos(const QStringList& files)
{
    // Checked again, since AddPhotos is public and can be called without the button.
    if (readOnly_) {
        MessageDlg(this, QStringLiteral("This library belongs to the program and cannot be changed. Make a library "
                                        "of your own with \"New Tile Lib\"."),
                   TMsgDlgType::Information);
        return;
    }
    QString report;
    if (!files.isEmpty()) {
        // The window stays responsive while the photos are prepared; its
        // commands wait until the import is over, on every way out.
        struct BusyScope {
            LibraryEditor& e;
            explicit BusyScope(LibraryEditor& editor)
                : e(editor)
            {
                e.busy_ = true;
                // The controls go off here and come back on in the destructor, after the import.
                e.SetControlsEnabled(false);
            }
            ~BusyScope()
            {
                e.busy_ = false;
                e.SetControlsEnabled(true);
            }
        } busy(*this);
        const TBusyCursor cursor(QStringLiteral("the import of the photos"));
        const QString root = EditTilelib->cfg.Rootpath.str();
        // Planned from the chosen files, the names already in the library's folder and the
        // folder's name case; the plan holds the photos to add, their tile names and those
        // skipped.
        const TImportPlan plan =
            Tilelib_PlanImport(*EditTilelib, files, Tilelib_FolderFileNames(root), Tilelib_NameCase(root));
        // The index of the first new tile; ImportDone records the tiles from here on as this
        // import's, so a discard can take them back.
        const int firstNew = EditTilelib->Count;
        QStringList failures;
        TImportProgress progress(ui->ProgressBar1);
        // The bar runs from 0 to 100 whatever the number of photos.
        progress.SetMax(100);
        progress.SetValue(0);
        // Photos that fail are collected in failures rather than stopping the import.
        EditTilelib->AddImgFiles(plan.Photos, &progress, &failures, plan.TileNames);
        changes_.ImportDone(*EditTilelib, firstNew, plan.TileNames);
        // Skipped and failed photos go into one report; an empty report means no message.
        report = Tilelib_ImportReport(plan.Skipped, failures, int(files.size()));
    }
    // Refilled even for an empty list, after the busy scope has re-enabled the controls.
    FillTileListView();
    ui->ProgressBar1->setValue(0);
    if (!report.isEmpty())
        MessageDlg(this, report, TMsgDlgType::Warning);
}

bool LibraryEditor::SaveChangesClicked()
{
    // Refused silently during an import; the button is off then.
    if (busy_)
        return false;
    if (readOnly_) {
        MessageDlg(this, QStringLiteral("This library belongs to the program and cannot be changed."),
                   TMsgDlgType::Information);
        return false;
    }
    QString why;
    {
        const TBusyCursor cursor(QStringLiteral("the saving of the tile library"));
        // After a failed save changes_ is kept, so a later discard can still undo the import.
        if (!EditTilelib->SaveTilelib(&why)) {
            MessageDlg(this, QStringLiteral("The library could not be saved:\n%1").arg(why), TMsgDlgType::Error);
            return false;
        }
        // Cleared right after the library file is written: a failed preview only warns and the
        // save still counts.
        changes_.Clear();
        if (!EditTilelib->BuildPreview(&why))
            MessageDlg(this, QStringLiteral("The library was saved, but its preview could not be written:\n%1").arg(why),
                       TMsgDlgType::Warning);
    }
    // Emitted with the library's folder once the busy cursor is gone.
    emit LibrarySaved(EditTilelib->cfg.Rootpath.str());
    hide();
    return true;
}

bool LibraryEditor::DiscardEdits(QWidget* asker)
{
    if (changes_.IsEmpty())
        return true;
    const TBusyCursor cursor(QStringLiteral("the discarding of the library's changes"));
    QString why;
    // The library is first read back from its file, which returns the tiles in memory to what was
    // last saved.
    if (!EditTilelib->LoadTilelib(Tilelib_DatFile(EditTilelib->cfg.Rootpath.str()), &why)) {
        MessageDlg(asker,
                   QStringLiteral("The library could not be read again from its file, so its changes stay:\n%1")
                       .arg(why),
                   TMsgDlgType::Error);
        return false;
    }
    // Undo then puts back the folder's files; a partial failure only warns, and the discard still
    // returns true.
    if (!changes_.Undo(&why))
        MessageDlg(asker, QStringLiteral("Some files of the discarded changes could not be put back:\n%1").arg(why),
                   TMsgDlgType::Warning);
    // The crop editor may be showing a tile that the reload has changed.
    if (cropEditor_)
        cropEditor_->hide();
    FillTileListView();
    return true;
}

bool LibraryEditor::DiscardChangesClicked()
{
    // Refused silently during an import; a failed reload keeps the editor open with its changes.
    if (busy_ || !DiscardEdits(this))
        return false;
    hide();
    return true;
}

void LibraryEditor::ColorRangeClicked()
{
    QImage chart;
    // The wheels are drawn into a fresh image; nothing of the library changes.
    Draw_ColorRange(chart, ColorRange_FromTilelib(ColorRangeLib_Edit), ColorRangeChart_Wheels);
    ui->Image1->SetImage(chart);
}

void LibraryEditor::TileClicked(int row)
{
    // Ignored during an import, without a crop editor, or for a row outside the library.
    if (busy_ || !cropEditor_ || row < 0 || row >= EditTilelib->Count)
        return;
    // Set before the file check, so the index moves even when the photo is missing and the editor
    // stays hidden.
    cropEditor_->CropTileIndex = row;
    // row + 1 numbers tiles from 1 for the user: row 0 is shown as tile 1.
    if (!QFileInfo(EditTilelib->GetsourceName(row)).isFile()) {
        MessageDlg(this,
                   QStringLiteral("The photo of tile %1 is not in the library's \"source\" folder, so it cannot be "
                                  "cropped.")
                       .arg(row + 1),
                   TMsgDlgType::Information);
        return;
    }
    // A failed reload leaves the crop editor hidden.
    if (!cropEditor_->ReloadTileImage())
        return;
    cropEditor_->show();
    cropEditor_->raise();
    cropEditor_->activateWindow();
}

void LibraryEditor::StoreCrop(int tile, const QString& fileName, const QImage& picture)
{
    // A read-only library only shows the cropped picture.
    if (readOnly_)
        return;
    // Messages appear over the crop editor when there is one, since the crop came from it.
    QWidget* asker = cropEditor_ ? static_cast<QWidget*>(cropEditor_) : this;
    if (busy_) {
        MessageDlg(asker, QStringLiteral("Photos are being added to the library. Please crop when they are all in."),
                   TMsgDlgType::Information);
        return;
    }
    // Index and file name date from when the photo was opened; an import or discard since then may
    // have moved or replaced that tile, so both must still match.
    if (tile < 0 || tile >= EditTilelib->Count || EditTilelib->items[tile].filename.str() != fileName) {
        MessageDlg(asker, QStringLiteral("The library has changed since this photo was opened. Please click its tile "
                                         "again."),
                   TMsgDlgType::Information);
        return;
    }
    if (MessageDlg(asker,
                   QStringLiteral("Use the cropped picture for tile %1 (%2)?\n\"Save Changes\" keeps it in the library; "
                                  "\"Discard Changes\" puts the old picture back.")
                       .arg(tile + 1)
                       .arg(fileName),
                   TMsgDlgType::Confirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString why;
    // The old picture is recorded first, so a discard can put it back; if recording fails, the
    // tile is left unchanged.
    if (!changes_.KeepPicture(EditTilelib->GetFullName(tile), &why) ||
        !EditTilelib->SetTilePicture(tile, picture, &why)) {
        MessageDlg(asker, QStringLiteral("The cropped picture could not be stored:\n%1").arg(why), TMsgDlgType::Error);
        return;
    }
    // Only this tile's row is redrawn.
    model_->TileChanged(tile);
}
