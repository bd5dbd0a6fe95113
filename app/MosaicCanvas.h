// The main view's picture as the windows that draw into it see it. A window
// renders into Picture(), moves Progress() meanwhile and calls
// PictureChanged() to show the result; it never needs the main window itself.
#pragma once

#include "EngineTypes.h"
#include "RenderEntry.h"

class TProgressBar;
struct TCell;

class TMosaicCanvas {
public:
    virtual ~TMosaicCanvas() = default;

    // The picture's logical size and bitmap.
    virtual TImage& Picture() = 0;
    virtual void PictureChanged() = 0;
    // The progress bar under the picture.
    virtual TProgressBar* Progress() = 0;
    // After a hand edit of one cell: redraws the part of the picture that the
    // cell covered before or covers now. A failure or a tile photo that cannot
    // be loaded is reported; false after a failure.
    virtual bool RedrawCell(TPoint address, const TCell& before) = 0;
};
