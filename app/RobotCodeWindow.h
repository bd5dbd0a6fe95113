// The robot code window ("Robot Control Code Generator"): the mosaic's size
// and page count, the cells per page, the motion code of one page in a
// read-only text area with its line count, and saving that code.
#pragma once

#include <QStringList>

#include <cstdint>
#include <QWidget>

#include <memory>

namespace Ui {
class RobotCodeWindow;
}

class TQtProgress;

class RobotCodeWindow : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the window is centred.
    explicit RobotCodeWindow(QWidget* owner = nullptr);
    ~RobotCodeWindow() override;

    // Fills the information labels and the cells per page.
    void UpdateRobotPageInfo();
    // "Single Page Robot Code": the code of the page chosen by "PageID X"
    // and "PageID Y".
    void SinglePageCodeClicked();
    // The hidden command: the code of every cell of the tile whose id the
    // hidden edit holds, added after the code shown.
    void TileCodeClicked();
    // Writes the shown code to a file; false, after saying why, on failure.
    bool SaveCodeTo(const QString& file);
    // The lines the text area shows.
    const QStringList& Lines() const { return lines_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SaveCodeClicked();
    void ExitClicked();
    void ShowLines(QStringList lines, int32_t px = 0, int32_t py = 0);

    std::unique_ptr<Ui::RobotCodeWindow> ui;
    std::unique_ptr<TQtProgress> progress_;
    QStringList lines_;
    int32_t shownX_ = 0, shownY_ = 0; // the page whose code is shown
};
