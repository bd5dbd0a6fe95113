// One cell picture of the final mosaic with the wizard's tint and blend: a
// real tile photo prepared at four times the cell's 40 pixels, blended with a
// region of a real main picture. Worked out at the drawn size, and made at
// the prepared size and reduced as the plain form does (the Bmp_ routines,
// then the area average). Also the reduction of a prepared tile, done once
// for all the cells that use it.
#include "AreaAverage.h"
#include "BitmapRoutines.h"
#include "CellPictures.h"
#include "Colors.h"
#include "Shapes.h"

#include <QGuiApplication>
#include <QImageReader>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int Cell = 40;
constexpr int Prepared = 4 * Cell;

struct TFixture {
    QImage prepared; // the tile photo, cover-resized
    QImage mask;     // an ellipse stretched over the prepared tile
    QImage main;     // the main picture at one pixel a drawn pixel
    TRectF region;   // a cell's region of it
    TimgColorInfo tileInfo, cellInfo;
};

TFixture& Fixture()
{
    static TFixture f;
    return f;
}

QImage Load(const char* path)
{
    QImageReader reader(QString::fromLatin1(path));
    return reader.read();
}

bool Build()
{
    TFixture& f = Fixture();
    const QImage photo = Load(TEST_DATA_DIR "/tiles/gc-categorization-alphabets-alphabets_c00.jpg");
    const QImage main = Load(TEST_DATA_DIR "/mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg");
    if (photo.isNull() || main.isNull()) {
        std::fprintf(stderr, "cannot read the photos of %s\n", TEST_DATA_DIR);
        return false;
    }
    Bmp_ResizeCover(photo.convertToFormat(QImage::Format_ARGB32), f.prepared, Prepared, Prepared);
    QImage mask;
    Shape_MakeMask(Shape_Ellipse, mask);
    f.mask = mask.scaled(Prepared, Prepared).convertToFormat(QImage::Format_ARGB32);
    f.main = main.convertToFormat(QImage::Format_RGB32);
    f.region = TRectF{400, 300, 400 + Cell, 300 + Cell};
    ColorInfo15_Set(f.tileInfo.ci1, 90, 120, 150);
    ColorInfo15_Set(f.cellInfo.ci1, 200, 180, 60);
    return true;
}

TCellLook Look()
{
    const TFixture& f = Fixture();
    TCellLook look;
    Bmp_ColorAdjustOffsets(f.tileInfo, f.cellInfo, 0.4f, look.dR, look.dG, look.dB);
    look.opacity = CellPictures_PainterOpacity(0.25);
    look.main = &f.main;
    look.region = f.region;
    return look;
}

// Arg: 0 no shape cut, 1 an ellipse.
void BM_ReduceTile(benchmark::State& state)
{
    const TFixture& f = Fixture();
    const QImage mask = state.range(0) ? f.mask : QImage();
    for (auto _ : state) {
        TReducedTile t;
        benchmark::DoNotOptimize(CellPictures_ReduceTile(f.prepared, mask, Cell, Cell, t));
    }
}
BENCHMARK(BM_ReduceTile)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CellAtDrawnSize(benchmark::State& state)
{
    const TFixture& f = Fixture();
    TReducedTile t;
    CellPictures_ReduceTile(f.prepared, state.range(0) ? f.mask : QImage(), Cell, Cell, t);
    const TCellLook look = Look();
    for (auto _ : state) {
        bool opaque = false;
        benchmark::DoNotOptimize(CellPictures_Make(t, look, opaque));
    }
}
BENCHMARK(BM_CellAtDrawnSize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_CellAtPreparedSize(benchmark::State& state)
{
    const TFixture& f = Fixture();
    const QImage mask = state.range(0) ? f.mask : QImage();
    for (auto _ : state) {
        QImage pic = f.prepared.copy();
        Bmp_ColorAdjust(pic, f.tileInfo, f.cellInfo, 0.4f);
        Bmp_BlendRegion(f.main, pic, f.region, TRectF{0, 0, float(Prepared), float(Prepared)}, 0.25f);
        Bmp_ApplyMask(mask, pic);
        benchmark::DoNotOptimize(Area_Resample(pic, 0, 0, Prepared, Prepared, Cell, Cell));
    }
}
BENCHMARK(BM_CellAtPreparedSize)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!Build())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
