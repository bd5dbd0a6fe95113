// The tile picker ("Tile Picker"): the cell pressed on in the main view with
// its tile, and a scrolled strip of the 50 library tiles that match the cell
// best; a press on one of them puts it into the cell and redraws the cell in
// the main view.
#pragma once

#include "EngineTypes.h"
#include "MosaicProject.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class TMosaicCanvas;

namespace Ui {
class TilePicker;
}

// The cell shown: (column, row), or (index, -1) for a ring cell.
extern TPoint PickerCell;
// The picker takes a new cell: false only while a cell is being opened or a
// pick is being made, so that a press arriving meanwhile is ignored.
extern bool CellPickerGuard;
// The strip of candidates, 6400 x 192 once drawn.
extern QImage CandidateStripBmp;

// The texts of the cell panel and the window caption for a cell.
struct TCellInfoTexts {
    QString Pos, Color, TileID, Caption;
};
TCellInfoTexts CellInfoTexts(TPoint address);
// "Images Match the Cell: " and the number of candidates shown.
QString CandidateGroupText(int32_t count);

class TImageView;

class TilePicker : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the picker is centred.
    explicit TilePicker(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~TilePicker() override;

    // Shows the cell and its candidates; nothing happens while the guard is
    // down or for an address that names no enabled cell.
    void OpenCellPicker(int32_t x, int32_t y);
    void ShowCellInfo(int32_t x, int32_t y);
    void DrawCandidateStrip();
    void ShowCandidateWindow();
    // A press at x (logical pixels) in the strip's window: the candidate
    // there goes into the cell. False when nothing was picked.
    bool CandidatePressed(double x);

    // For tests and screenshots.
    TImageView* CellPicture() const;
    TImageView* StripWindow() const;
    int ScrollValue() const;
    int ScrollMaximum() const;
    void SetScrollValue(int value);
    QString CandidateGroupTitle() const;
    QStringList CellLabels() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();

    std::unique_ptr<Ui::TilePicker> ui;
    TMosaicCanvas& canvas_;
    float PickerScale = 1;
    // The cell as it was when its candidates were listed.
    TCell shownCell_;
};
