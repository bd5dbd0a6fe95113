// A small real project for the window tests: a library of real tile photos,
// a grid laid out over a real main picture, its cell colours sampled, matched
// with the wizard's default options and rendered into the main window's view.
#pragma once

#include "AppWindows.h"
#include "DrawModes.h"
#include "MainForm.h"
#include "MosaicFixture.h"
#include "MosaicMatching.h"
#include "RenderEntry.h"
#include "SyntheticMosaic.h"

#include <QDir>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

inline const char* const RealMainPicture = "mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg";

// Photos spread over the tile folder: neighbouring files are crops of one photo.
inline QStringList SpreadTilePhotos(int count)
{
    QDir dir(TestDataPath(QStringLiteral("tiles")));
    const QStringList all = dir.entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    QStringList photos;
    const int step = std::max<int>(1, static_cast<int>(all.size()) / count);
    for (int i = 0; i < count && i * step < all.size(); ++i)
        photos << dir.filePath(all[i * step]);
    return photos;
}

// A library folder of count real photos prepared at 66 x 66, saved.
inline void MakeTileLibrary(const QString& folder, const QString& name, int count)
{
    ASSERT_TRUE(QDir().mkpath(PathCombine(folder, QStringLiteral("source"))));
    ASSERT_TRUE(QDir().mkpath(PathCombine(folder, QStringLiteral("ready"))));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    lib->cfg.name.assign(name);
    lib->cfg.widthPx = lib->cfg.heightPx = 66;
    lib->cfg.Widthf = lib->cfg.Heightf = 8.5f;
    lib->cfg.SizeUnit = 2;
    lib->cfg.DPI = 200;
    QStringList errors;
    ASSERT_EQ(lib->AddImgFiles(SpreadTilePhotos(count), nullptr, &errors), count) << errors.join(u'\n').toStdString();
    QString error;
    ASSERT_TRUE(lib->SaveTilelib(&error)) << error.toStdString();
}

// Loads the library, lays out rows x cols cells of 40 pixels with 8 between
// them over the real main picture, matches and renders into Form1's view.
inline void BuildRenderedProject(const QString& libraryFolder, int rows = 4, int cols = 6)
{
    QString error;
    ASSERT_TRUE(MainTilelib->LoadTilelib(Tilelib_DatFile(libraryFolder), &error)) << error.toStdString();
    LayoutGrid(rows, cols, 40, 8);
    const TprojectCFG& cfg = mproject->cfg;
    // The cropped main picture is half the preview size, as the wizard makes it.
    const QImage photo(TestDataPath(QString::fromLatin1(RealMainPicture)));
    ASSERT_FALSE(photo.isNull());
    MainImageBmp = photo.scaled(int(cfg.WidthPx / 2), int(cfg.HeightPx / 2), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation)
                       .convertToFormat(QImage::Format_RGB32);
    MainImageScale = MainImageBmp.width() / cfg.WidthPx;

    synthetic::DefaultOptions();
    for (int i = 0; i < MainTilelib->Count; ++i)
        MainTilelib->ItemEnable[i] = true;
    Mosaic_Match(nullptr);
    const TRenderResult r =
        Render_ToImageScaled(DrawMode_FinalMosaic, Form1->Image1, nullptr, mproject->cfg.PreviewScale);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    ASSERT_TRUE(r.Tiles.Complete());
    Form1->Image1Changed();
}
