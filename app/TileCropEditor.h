// The tile photo crop editor ("Image Editor"): the source photo of one tile
// of the library being edited (EditTilelib) with a crop rectangle of the
// library's tile aspect, and the cropped picture beside the tile's prepared
// picture. "Crop" hands the cropped picture to whoever stores it (the
// library editor asks first).
#pragma once

#include "TileCropGeometry.h"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <memory>

namespace Ui {
class TileCropEditor;
}

class TileCropEditor : public QWidget {
    Q_OBJECT
public:
    // owner: the window the editor is centred on when it is shown.
    explicit TileCropEditor(QWidget* owner = nullptr);
    ~TileCropEditor() override;

    // The tile of EditTilelib whose photo is shown.
    int CropTileIndex = 0;

    // Loads the photo of tile CropTileIndex and starts the crop anew. False,
    // with the window as it was, when the photo does not exist; a photo that
    // cannot be read or a library without a tile size is reported.
    bool ReloadTileImage();

    const TTileCropGeometry& Geometry() const { return geometry_; }
    const QImage& CropResult() const { return TileCropResultBmp; }

    // The handlers, with positions in view units (public for tests).
    void Img_tilecropMouseDown(QPointF p);
    void Img_tilecropMouseMove(QPointF p);
    void Img_tilecropMouseUp(QPointF p);
    void Img_tilecropMouseLeave();
    void CropClicked();

signals:
    // "Crop": the cropped picture of a tile (its index and file name when
    // the photo was loaded), at the library's tile size.
    void CropMade(int tile, const QString& fileName, const QImage& picture);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateTileCropVisuals();
    void CropTileImage();

    std::unique_ptr<Ui::TileCropEditor> ui;
    TTileCropGeometry geometry_;
    QImage TileCropSourceBmp;
    QImage TileCropViewBmp;
    QImage TileCropResultBmp;
    double TileCropScale = 1;
    int tileW_ = 0;
    int tileH_ = 0;
    int loadedTile_ = -1;
    QString loadedName_;
};
