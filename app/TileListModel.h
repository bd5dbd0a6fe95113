// The rows of a tile list: "%3d:    file name" numbered from 1, a 32 x 32
// thumbnail of the prepared picture on white, and the picture's path as the
// row's detail. Thumbnails are made only for the rows a view asks for (the
// visible ones, with uniform row sizes), through the shared thumbnail cache,
// so that a list of 2049 tiles opens at once.
#pragma once

#include <QAbstractListModel>
#include <QPixmap>
#include <QVector>

class TTilelib;

// The text of row i (tile i).
QString TileListRowText(int i, const QString& fileName);

class TTileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int ThumbSize = 32;

    explicit TTileListModel(const TTilelib* lib, QObject* parent = nullptr);

    // FillTileListView: the rows of the library as it is now.
    void Refill();
    // The picture of tile i changed.
    void TileChanged(int i);
    // Device pixels per unit of the view the thumbnails are shown in.
    void SetPixelRatio(double ratio);

    // Thumbnails made since the last Refill (for the list's laziness).
    int ThumbnailsMade() const { return made_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QPixmap Thumbnail(int i) const;

    const TTilelib* lib_;
    int rows_ = 0;
    double ratio_ = 1;
    mutable QVector<QPixmap> thumbs_;
    mutable int made_ = 0;
};
