// The decisions behind the main window's commands, apart from the widgets:
// the zoom label, reading the tile number size, what a click on the mosaic
// asks for, saving the view's picture and which folder "Show Project Folder"
// opens.
#pragma once

#include "EngineTypes.h"
#include "TilePhotos.h"

#include <QImage>
#include <QPointF>
#include <QString>

// A click on the mosaic opens the tile picker for the cell under the pointer.
extern bool SelectMode;
// A click on the mosaic paints the tile pen's tile into the cell under it.
extern bool PenMode;

// The text of the commands that need a rendered mosaic, before the first render.
extern const char* const NotRenderedText;

// The zoom of the view for a track bar value (10 to 100 percent).
double MainZoomScale(int trackValue);
// "Scale: " and the zoom as "%4.2f" in the user's locale.
QString MainScaleLabelText(int trackValue);

// The tile number sizes, in pixels of the view, that draw numbers one can
// read inside a cell: below the least the digits blur into each other; up to
// the most a three-digit number fits the largest cell (200 pixels), while
// larger sizes spill over the neighbours and far larger ones draw empty boxes.
constexpr float IDTextHeightMin = 6;
constexpr float IDTextHeightMax = 100;

// The tile number size from the "ID Text Height" edit; false, with the
// reason, when the text is not a number or the size is out of that range.
bool ReadIDTextHeight(const QString& text, float& fontSize, QString* error = nullptr);

// The cell under a pointer position in the view's own (zoomed) pixels: the
// position is taken back to the picture's scale before the hit test.
TPoint MainView_CellAtPointer(QPointF pos, double zoom);

// What a click on the mosaic asks for: the tile picker has precedence over
// the pen; a click outside every cell asks for nothing.
struct TViewClick {
    enum Kind { None, PickCell, PaintCell };
    Kind Action = None;
    TPoint Cell{-1, -1};
};
TViewClick MainView_Click(QPointF pos, double zoom);

// Saves a picture at its own pixel size; the file name's extension chooses
// the encoder. False, with the reason, when there is no picture, no encoder
// for the extension, or the file cannot be written (no file is left then).
bool SavePictureFile(const QImage& picture, const QString& file, QString* error = nullptr);

// The folder "Show Project Folder" opens: the project's folder when it
// exists, otherwise the user data folder.
QString ProjectFolderToShow();

// The warning about tile photos a render could not load.
QString TileLoadReportText(const TTileLoadReport& report);
