// The library editor ("Edit Image Library"): the tiles of EditTilelib with
// thumbnails, "Add Photos" behind a progress bar, "Save Changes", "Discard
// Changes" (which takes back the photos imported and the pictures cropped
// since the last save), the library's colour wheels, and the crop editor for
// a tile. Libraries of the program's own data folder open read-only.
#pragma once

#include "LibraryEditPolicy.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace Ui {
class LibraryEditor;
}

class TileCropEditor;
class TTileListModel;

class LibraryEditor : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, whose tool window the editor is; cropEditor:
    // the crop editor that a click on a tile opens.
    explicit LibraryEditor(QWidget* owner = nullptr, TileCropEditor* cropEditor = nullptr);
    ~LibraryEditor() override;

    // EditTilelib holds a library just loaded or made: nothing to discard,
    // read-only or not by its folder, the list refilled.
    void LibraryLoaded();
    // FillTileListView: the rows of EditTilelib as it is now.
    void FillTileListView();

    // "Add Photos" is importing.
    bool Busy() const { return busy_; }
    bool ReadOnly() const { return readOnly_; }
    bool HasUnsavedChanges() const { return !changes_.IsEmpty(); }
    // Called before EditTilelib is replaced. False when an import is running
    // (the user is told) or the user keeps the unsaved changes; true when
    // there were none or they were discarded.
    bool ReleaseLibrary(QWidget* asker);
    // Called before the program ends: unsaved changes are saved or discarded
    // as the user answers. False when the program should not end yet (an
    // import runs, the user cancelled, or the save failed).
    bool MayQuit(QWidget* asker);

    // "Add Photos": the file dialog, then AddPhotos.
    void AddPhotosClicked();
    // Imports the chosen photos into EditTilelib behind the progress bar and
    // reports the ones not added in one message; an empty list (a cancelled
    // dialog) only refreshes the list.
    void AddPhotos(const QStringList& files);
    // "Save Changes": the library file and its preview; the editor hides.
    bool SaveChangesClicked();
    // "Discard Changes": the library read again from its file, its folder put
    // back as it was saved; the editor hides.
    bool DiscardChangesClicked();
    // "Show Color Range": the colour wheels of EditTilelib.
    void ColorRangeClicked();
    // A tile row was clicked: the crop editor on its photo.
    void TileClicked(int row);

    TTileListModel* TileList() const { return model_; }

signals:
    // The library of folder was saved.
    void LibrarySaved(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // True, after telling the user, while "Add Photos" is importing.
    bool ImportRunning(QWidget* asker);
    void StoreCrop(int tile, const QString& fileName, const QImage& picture);
    bool DiscardEdits(QWidget* asker);
    void SetControlsEnabled(bool enabled);

    std::unique_ptr<Ui::LibraryEditor> ui;
    TileCropEditor* cropEditor_ = nullptr;
    TTileListModel* model_ = nullptr;
    TLibraryChanges changes_;
    bool busy_ = false;
    bool readOnly_ = true;
};
