/*
 * Draws a sample picture as a mosaic of rounded single-colour tiles. The picture is filled with a
 * light background, and the sample is scaled so that each of its pixels gives one tile's colour.
 * Tiles are inset so that the background shows between them as grout. If the sample does not load,
 * or cells is not positive, only the background remains.
 */
#include "ProductPictures.h"

#include "StartUp.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

QPixmap ProductPicture(int sample, QSize size, int cells, qreal devicePixelRatio)
{
    // The size in device pixels, at least 1 a side; for example, 100 x 50 at ratio 1.5 gives 150 x
    // 75.
    const QSize px(std::max(1, int(std::lround(size.width() * devicePixelRatio))),
                   std::max(1, int(std::lround(size.height() * devicePixelRatio))));
    QImage picture(px, QImage::Format_RGB32);
    picture.fill(QColor(236, 233, 226));
    const QImage source(SamplePictureResource(sample));
    if (!source.isNull() && cells > 0) {
        // The cells are square; the sample is cut to the picture's shape.
        const double cell = double(std::min(px.width(), px.height())) / cells;
        const int across = std::max(1, int(std::lround(px.width() / cell)));
        const int down = std::max(1, int(std::lround(px.height() / cell)));
        // Expanding covers at least across x down pixels; dx and dy then centre the part that is
        // read.
        const QImage colours = source.scaled(across, down, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const int dx = (colours.width() - across) / 2;
        const int dy = (colours.height() - down) / 2;
        const double w = double(px.width()) / across;
        const double h = double(px.height()) / down;
        // The grout is 8% of the smaller tile side and at least 1 pixel: 7.5-pixel tiles give 0.6,
        // raised to 1. Insetting each tile by half the grout leaves one full grout between
        // neighbours.
        const double grout = std::max(1.0, std::min(w, h) * 0.08);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int y = 0; y < down; ++y)
            for (int x = 0; x < across; ++x) {
                p.setBrush(QColor(colours.pixel(x + dx, y + dy)));
                p.drawRoundedRect(QRectF(x * w + grout / 2, y * h + grout / 2, w - grout, h - grout), grout, grout);
            }
    }
    QPixmap pixmap = QPixmap::fromImage(picture);
    // With this ratio the pixmap measures size in logical pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}
