// The tile pen ("Tile Pen"): a numbered list of the library's tiles; the
// chosen tile is painted into every cell pressed on in the main view.
#pragma once

#include "EngineTypes.h"

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

class TMosaicCanvas;

namespace Ui {
class TilePen;
}

// The index in MainTilelib of the tile the pen paints.
extern int32_t PenTile;

// The pen's tile after the list was filled for a library of count tiles: the
// tile chosen before while the library holds it, else the first.
int32_t PenTileAfterFill(int32_t penTile, int32_t count);

class TImageView;
class QListWidget;

class TilePen : public QWidget {
    Q_OBJECT
public:
    // owner: the main window, on which the pen is centred.
    explicit TilePen(TMosaicCanvas& canvas, QWidget* owner = nullptr);
    ~TilePen() override;

    // Fills the list with the tiles of MainTilelib, numbered from 0, and
    // marks the pen's tile.
    void FillTilePenList();
    // A row of the list was chosen.
    void PenTileChosen(int row);
    // Puts the tile into the cell and redraws it in the main view. False
    // when nothing changed.
    bool PaintCellWithTile(TPoint p, int32_t tile);
    // A press on a cell while the pen is on: paints it with the pen's tile.
    void PaintCell(TPoint p);

    // For tests and screenshots.
    QListWidget* List() const;
    TImageView* Preview() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The pen's tile in the preview: its photo above its colours.
    void ShowPenTile();

    std::unique_ptr<Ui::TilePen> ui;
    TMosaicCanvas& canvas_;
};
