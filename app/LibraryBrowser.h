// The library browser ("Photo Library"): the libraries of the program's data
// folder, then the user's; the chosen one is shown (name, folder, tile
// count, tile size, preview) and loaded into EditTilelib, which "Manage"
// opens in the library editor. "New Tile Lib" opens the new library window.
#pragma once

#include "TileLibrary.h"

#include <QString>
#include <QWidget>

#include <functional>

#include <memory>

namespace Ui {
class LibraryBrowser;
}

// The folder of the library last chosen in the browser; empty at start.
extern QString SelectedLibPath;

// "Tile Size: " with the printed width x height ("%4.2f") and the unit
// (" inch", " mm", or nothing for another unit).
QString LibraryTileSizeText(const TtileLibCfg& cfg);

class QListWidget;

// Two library folders are the same (a trailing separator or "." aside);
// never an empty one.
bool SameLibraryFolder(const QString& a, const QString& b);

// Tilelib_ListLibs into a list of names and a list of folders; the name
// list's change handler does not run.
void FillLibraryLists(QListWidget* names, QListWidget* folders);

// Selects a row of a list, or none for a row out of range, without running
// the list's change handler.
void SelectRowQuietly(QListWidget* list, int row);
// A choice in a list was refused in its change handler: the row in effect,
// row(), is selected again.
void ReselectRowInEffect(QListWidget* list, const std::function<int()>& row);

class LibraryBrowser : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the browser is centred.
    // releaseLibrary asks the library editor to give up the library it edits
    // (its unsaved changes discarded or kept by the user, given the window to
    // ask over); false keeps the library chosen before.
    explicit LibraryBrowser(std::function<bool(QWidget*)> releaseLibrary, QWidget* owner = nullptr);
    ~LibraryBrowser() override;

    // Tilelib_ListLibs into the name list and the hidden folder list; the
    // library chosen before stays chosen.
    void FillLists();
    // The new library window made a library and loaded it: it is chosen.
    void LibraryCreated(const QString& folder);
    // The editor saved the library of folder: its details are shown anew.
    void LibrarySaved(const QString& folder);

    // Handlers (public for tests).
    void LibraryChosen(int row);
    void ManageClicked(); // "Manage"
    void NewLibraryClicked(); // "New Tile Lib"

signals:
    // A library was chosen and loaded as the library to edit.
    void LibraryLoaded();
    // "Manage": the editor of the chosen library.
    void LibraryEditorWanted();
    // "New Tile Lib".
    void NewLibraryWanted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int RowOf(const QString& folder) const;
    // A choice was refused: the library loaded stays the one chosen.
    void ChooseLoadedRowAgain();
    void ShowLibraryInfo(const QString& folder);

    std::unique_ptr<Ui::LibraryBrowser> ui;
    std::function<bool(QWidget*)> releaseLibrary_;
};
