// The quality figures of any mosaic against its main picture: the mean CIE76
// difference of the cell means over a grid of equal cells, and the same over
// a 4 x 4 grid of sub-blocks in every cell (MosaicQuality.h).
//
//   quality MAIN MOSAIC COLS ROWS [--region X,Y,W,H]
//       compares the whole mosaic with the whole main picture, or with the
//       region X,Y,W,H of it (pixels) when the mosaic shows a crop; prints
//       mean_delta_e (cell means), max_delta_e, cells and sub_delta_e
//       (sub-blocks)
//   quality --stretch IN OUT W H
//       writes IN stretched to W x H pixels (smooth), to feed a program that
//       keeps the picture's aspect the same picture as one that does not; a
//       JPEG is written at quality 95
//   quality --size IN
//       prints the width and height of IN
#include "MosaicQuality.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QStringList>

#include <cstdio>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: quality MAIN MOSAIC COLS ROWS [--region X,Y,W,H]\n"
                 "       quality --stretch IN OUT W H\n"
                 "       quality --size IN\n");
    return 2;
}

QImage Load(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage img = reader.read();
    if (img.isNull())
        std::fprintf(stderr, "quality: cannot read %s: %s\n", qPrintable(path), qPrintable(reader.errorString()));
    return img;
}

bool ParseRegion(const QString& text, QRectF& region)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    region = QRectF(v[0], v[1], v[2], v[3]);
    return region.width() > 0 && region.height() > 0;
}

int Stretch(const QStringList& args)
{
    if (args.size() != 6)
        return Usage();
    const QImage in = Load(args[2]);
    const int w = args[4].toInt();
    const int h = args[5].toInt();
    if (in.isNull() || w < 1 || h < 1)
        return 1;
    const QString suffix = args[3].section(QLatin1Char('.'), -1).toLower();
    const int quality = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? 95 : -1;
    if (!in.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(args[3], nullptr, quality)) {
        std::fprintf(stderr, "quality: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args[1] == QLatin1String("--stretch"))
        return Stretch(args);
    if (args.size() == 3 && args[1] == QLatin1String("--size")) {
        QImageReader reader(args[2]);
        const QSize size = reader.size();
        if (!size.isValid()) {
            std::fprintf(stderr, "quality: cannot read %s: %s\n", qPrintable(args[2]), qPrintable(reader.errorString()));
            return 1;
        }
        std::printf("%d %d\n", size.width(), size.height());
        return 0;
    }
    if (args.size() != 5 && args.size() != 7)
        return Usage();
    const QImage main = Load(args[1]);
    const QImage mosaic = Load(args[2]);
    const int cols = args[3].toInt();
    const int rows = args[4].toInt();
    if (main.isNull() || mosaic.isNull())
        return 1;
    if (cols < 1 || rows < 1)
        return Usage();
    QRectF region(0, 0, main.width(), main.height());
    if (args.size() == 7 && (args[5] != QLatin1String("--region") || !ParseRegion(args[6], region)))
        return Usage();

    const QRectF whole(0, 0, mosaic.width(), mosaic.height());
    const std::vector<QRectF> cells = Quality_UniformGrid(cols, rows);
    const TQualityResult r = Quality_Compare(main, region, mosaic, whole, cells);
    const TQualityResult sub = Quality_Compare(main, region, mosaic, whole, Quality_SubBlocks(cells, 4));
    if (!r.Ok || !sub.Ok) {
        std::fprintf(stderr, "quality: %s\n", qPrintable(r.Ok ? sub.Error : r.Error));
        return 1;
    }
    std::printf("mean_delta_e=%.3f max_delta_e=%.3f cells=%d sub_delta_e=%.3f\n", r.MeanDeltaE, r.MaxDeltaE, r.Cells,
                sub.MeanDeltaE);
    return 0;
}
