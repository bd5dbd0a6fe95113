/*
 * Presents a TTilelib as a flat list whose row count is fixed at Refill, not read live from the
 * library. Thumbnails are made in Thumbnail only when a view asks for a row's decoration and are
 * kept per row in thumbs_ until TileChanged, SetPixelRatio or Refill drops them; made_ counts how
 * many were made.
 */
#include "TileListModel.h"

#include "PlainToolTip.h"
#include "ThumbnailCache.h"
#include "TileLibrary.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

QString TileListRowText(int i, const QString& fileName)
{
    // The number is right-aligned to width 3: i = 0 with "a.jpg" gives "  1:    a.jpg".
    return QStringLiteral("%1:    ").arg(i + 1, 3) + fileName;
}

TTileListModel::TTileListModel(const TTilelib* lib, QObject* parent)
    : QAbstractListModel(parent)
    , lib_(lib)
{
}

void TTileListModel::Refill()
{
    beginResetModel();
    // Clamped to [0, TileCapacity]; a null library gives no rows.
    rows_ = lib_ ? std::clamp<int>(lib_->Count, 0, TileCapacity) : 0;
    // Every cached thumbnail is dropped and the count of made ones starts again.
    thumbs_ = QVector<QPixmap>(rows_);
    made_ = 0;
    endResetModel();
}

void TTileListModel::TileChanged(int i)
{
    if (i < 0 || i >= rows_)
        return;
    // The shared cache entry is dropped too, so the next thumbnail is read from the file again.
    SharedThumbnails().Forget(lib_->GetFullName(i));
    thumbs_[i] = QPixmap();
    const QModelIndex at = index(i);
    emit dataChanged(at, at);
}

void TTileListModel::SetPixelRatio(double ratio)
{
    ratio = ratio > 0 ? ratio : 1.0;
    if (ratio == ratio_)
        return;
    ratio_ = ratio;
    // All thumbnails are made again at the new density; only the decoration role is announced as
    // changed.
    std::fill(thumbs_.begin(), thumbs_.end(), QPixmap());
    if (rows_ > 0)
        emit dataChanged(index(0), index(rows_ - 1), {Qt::DecorationRole});
}

int TTileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_;
}

QVariant TTileListModel::data(const QModelIndex& index, int role) const
{
    const int i = index.row();
    // The row check guards the thumbs_ and items accesses below.
    if (!index.isValid() || i < 0 || i >= rows_)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return TileListRowText(i, lib_->items[i].filename.str());
    case Qt::DecorationRole:
        return Thumbnail(i);
    case Qt::ToolTipRole:
        return PlainToolTip(lib_->GetFullName(i));
    default:
        return {};
    }
}

QPixmap TTileListModel::Thumbnail(int i) const
{
    if (!thumbs_[i].isNull())
        return thumbs_[i];
    // The picture fitted and centred on a white square, sharp at the
    // view's pixel density.
    const int side = static_cast<int>(std::ceil(ThumbSize * ratio_));
    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    // A file name that is not plain gives no picture, and the row shows a white square.
    const QImage picture =
        Tilelib_IsPlainFileName(lib_->items[i].filename.str())
            ? SharedThumbnails().Thumbnail(lib_->GetFullName(i), QSize(side, side))
            : QImage();
    if (!picture.isNull()) {
        QPainter p(&square);
        // Centred by integer halves of the spare space.
        p.drawImage((side - picture.width()) / 2, (side - picture.height()) / 2, picture);
    }
    QPixmap pixmap = QPixmap::fromImage(square);
    // So the pixmap is laid out at 32 x 32 units whatever the density.
    pixmap.setDevicePixelRatio(ratio_);
    thumbs_[i] = pixmap;
    ++made_;
    return pixmap;
}
