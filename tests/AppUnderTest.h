// The program's windows for the tests that drive them together. A suite makes
// them afresh (in its SetUpTestSuite, in SetUp where its tests look at what a
// window keeps, or a test in its body), so that no test sees a cell, a list or
// a flag that another left in a window; the last ones end after the last
// test, while the application still exists.
#pragma once

#include "AppWindows.h"
#include "EngineState.h"
#include "HandEdits.h"
#include "LibraryBrowser.h"
#include "MainWindow.h"
#include "MainWindowCommands.h"
#include "MessageDialogs.h"
#include "NewTileLibrary.h"
#include "Overview.h"
#include "ProjectFolder.h"
#include "SaveProject.h"
#include "TestSupport.h"
#include "TilePen.h"
#include "TilePicker.h"

#include <QLineEdit>
#include <QPushButton>

#include <memory>

inline std::unique_ptr<AppWindows>& AppWindowsSlot()
{
    static std::unique_ptr<AppWindows> windows;
    return windows;
}

inline AppWindows& NewAppWindows()
{
    static const bool registered = [] {
        AtTestsEnd([] { AppWindowsSlot().reset(); });
        return true;
    }();
    (void)registered;
    AppWindowsSlot().reset();
    // What the windows keep beside them, as a started program has it: no
    // edit mode, no cell picked, no library chosen or made, no project saved,
    // no hand edits.
    SelectMode = PenMode = false;
    PickerCell = TPoint{-1, -1};
    CellPickerGuard = false;
    CandidateStripBmp = QImage();
    PenTile = 0;
    SelectedLibPath.clear();
    LibCreatedFlag = false;
    OverviewViewMode = 0;
    HandEdits_Clear();
    AppWindowsSlot() = std::make_unique<AppWindows>();
    ForgetProjectFolder();
    return *AppWindowsSlot();
}

inline AppWindows& App()
{
    return *AppWindowsSlot();
}

// Saves the open mosaic as the user does: the main window's "Save", the
// folder typed into the save window and its "Save Mosaic", which makes the
// folder. The project file that the save writes (when it is not refused); the
// save window is closed either way.
inline QString SaveProjectThroughWindows(const QString& folder)
{
    FindChild<QPushButton>(App().mainWindow, "bt_save")->click();
    FindChild<QLineEdit>(App().saveProject, "ed_projectfolder")->setText(folder);
    FindChild<QPushButton>(App().saveProject, "Button2")->click();
    App().saveProject->hide();
    return PathCombine(folder, QStringLiteral("Mosaic.Prj"));
}

// Opens a project through the main window's "Open" and its file dialog; the
// overview that opens with it is closed again.
inline void OpenProjectThroughWindows(const QString& project)
{
    const TFileDialogAnswer answer({project});
    FindChild<QPushButton>(App().mainWindow, "bt_open")->click();
    EXPECT_TRUE(answer.Answered());
    App().overview->hide();
}

// The message boxes the commands of a test show, answered without a window
// while it lives: each is kept with its type; a box that offers Yes gets
// Answer, any other OK.
class TMessageLog {
public:
    struct Message {
        QString text;
        TMsgDlgType type;
    };

    TMessageLog()
    {
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType type, QMessageBox::StandardButtons buttons) {
            Messages.push_back({text, type});
            return buttons.testFlag(QMessageBox::Yes) ? Answer : QMessageBox::Ok;
        });
    }
    ~TMessageLog() { SetMessageDlgHandler({}); }
    TMessageLog(const TMessageLog&) = delete;
    TMessageLog& operator=(const TMessageLog&) = delete;

    // The texts of the errors and warnings shown.
    std::vector<QString> Errors() const
    {
        std::vector<QString> errors;
        for (const Message& m : Messages)
            if (m.type == TMsgDlgType::Error || m.type == TMsgDlgType::Warning)
                errors.push_back(m.text);
        return errors;
    }

    std::vector<Message> Messages;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
};
