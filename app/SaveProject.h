// The project save window: a name that proposes a folder, the folder, and the
// checks and questions before the project folder is written.
#pragma once

#include <QWidget>

#include <memory>

class TMosaicCanvas;

namespace Ui {
class SaveProject;
}

class SaveProject : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, of which the save window is a tool window.
    explicit SaveProject(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~SaveProject() override;

    // "Save Mosaic": checks the name and the folder, asks before it uses a
    // folder that is not empty or creates a missing one, and saves. The
    // window closes after an answer or a save, and stays open after a
    // missing name or folder or a failed save.
    void SaveMosaicClicked();
    // "Cancel".
    void CancelClicked();
    // "Select...": a folder chooser.
    void SelectFolderClicked();
    // A key released in the name: proposes a folder for it.
    void ProjectNameTyped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Save(const QString& folder);

    std::unique_ptr<Ui::SaveProject> ui;
    TMosaicCanvas& canvas_;
};
