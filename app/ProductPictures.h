// The pictures of the start and about windows (start picture, product logo,
// product picture): one of the sample pictures drawn as a small mosaic of
// single-colour tiles with light grout.
#pragma once

#include <QPixmap>
#include <QSize>

// sample: 1 to 3; cells: tiles across the shorter side. The pixmap has size
// logical pixels at the given device pixel ratio.
QPixmap ProductPicture(int sample, QSize size, int cells, qreal devicePixelRatio);
