// The new library window ("Create New Image Lib"): a name, a folder, the
// pixel size of the prepared tiles and a resolution for reference; "OK"
// makes the library folder with an empty library, loads it into EditTilelib
// and opens the library editor on it.
#pragma once

#include <QWidget>

#include <functional>

#include <memory>

namespace Ui {
class NewTileLibrary;
}

// The library was made by the last "OK".
extern bool LibCreatedFlag;

class NewTileLibrary : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    // releaseLibrary asks the library editor to give up the library it edits
    // before the new one replaces it; false stops the creation.
    explicit NewTileLibrary(std::function<bool(QWidget*)> releaseLibrary, QWidget* owner = nullptr);
    ~NewTileLibrary() override;

    // The openers: the default folder and the printed size computed anew,
    // then the window shown. A name given replaces the name field.
    void OpenWindow(const QString& name = QString());

    void UpdateDefaultLibFolder();
    void UpdatePrintedCellSize();
    // "OK".
    void OkClicked();

signals:
    // The library of folder was made and loaded as the library to edit.
    void LibraryCreated(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SelectFolderClicked();

    std::unique_ptr<Ui::NewTileLibrary> ui;
    std::function<bool(QWidget*)> releaseLibrary_;
};
