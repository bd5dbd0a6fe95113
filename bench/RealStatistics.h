// Colour statistics of real photos for the matching benchmarks: a tile
// library imported from the shared photos as the library editor imports them
// (the square crops of ../shared/data/tiles, then the photos of
// ../shared/data/photos), filled up to the wanted count with the same tiles
// again as a user's library of similar photos would be, and a grid of cells
// sampled from a main picture by the wizard's sampler. Real statistics are
// harder on the search's short cuts than synthetic ones: many tiles are
// crops of one photo and lie close together.
#pragma once

#include "../tests/SyntheticMosaic.h"

#include "EngineState.h"
#include "MosaicProject.h"
#include "TileLibrary.h"

#include <QDir>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace real {

inline QStringList PhotosIn(const QString& folder)
{
    const QDir dir(folder);
    QStringList paths;
    for (const QString& name : dir.entryList({QStringLiteral("*.jpg"), QStringLiteral("*.png")}, QDir::Files,
                                             QDir::Name))
        paths.append(dir.filePath(name));
    return paths;
}

// Imports the shared photos into MainTilelib in folder (which must be empty)
// at tilePx x tilePx, then repeats the imported tiles up to count. False,
// with a message, when the photos cannot be read.
inline bool ImportLibrary(const QString& folder, int tilePx, int count)
{
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("source")));
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("ready")));
    TTilelib& lib = *MainTilelib;
    lib.emptytilelib();
    lib.cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib.cfg.widthPx = lib.cfg.heightPx = tilePx;
    QStringList photos = PhotosIn(QStringLiteral(TEST_DATA_DIR "/tiles"));
    photos += PhotosIn(QStringLiteral(TEST_DATA_DIR "/photos"));
    if (photos.size() > count)
        photos = photos.mid(0, count);
    QStringList errors;
    const int imported = lib.AddImgFiles(photos, nullptr, &errors);
    if (imported == 0) {
        std::fprintf(stderr, "cannot import the photos of %s: %s\n", TEST_DATA_DIR,
                     qPrintable(errors.value(0)));
        return false;
    }
    for (int i = imported; i < std::min(count, TileCapacity); ++i)
        lib.items[i] = lib.items[i % imported];
    lib.Count = std::min(count, TileCapacity);
    for (int i = 0; i < lib.Count; ++i) {
        lib.ItemEnable[i] = true;
        lib.items[i].usecount = 0;
    }
    return true;
}

// A free grid of rows x cols cells over the whole main picture (stretched),
// sampled as the wizard samples them, with its saturation factor of 1.2.
inline bool SampleGrid(int rows, int cols, const QString& mainPicture)
{
    QImageReader reader(mainPicture);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(mainPicture));
        return false;
    }
    MainImageBmp = picture.convertToFormat(QImage::Format_RGB32);
    MainImageScale = 1;
    const float w = float(picture.width()) / cols;
    const float h = float(picture.height()) / rows;
    synthetic::LayFreeGrid(rows, cols, [&](TCell& cell, int x, int y) {
        cell.CellRect = TRectF{x * w, y * h, (x + 1) * w, (y + 1) * h};
    });
    mproject->cfg.SrcColorEnhance = 1.2;
    mproject->Cell_ReadColorFromMI_2017();
    return true;
}

} // namespace real
