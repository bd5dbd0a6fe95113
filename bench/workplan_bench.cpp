// Work plan pages against plain JPEG encoding, side by side in one run: all
// pages of a 100 x 100 mosaic at 10 x 10 pages (100 cells a page), drawn and
// written by the work plan, and as many JPEG files of the same size and
// content encoded and written on all cores. Runs alternate; medians are
// reported with the ratio and the machine's load.
//
//   workplan_bench [--runs N] [--pages N] [--px 1000|2000|4000] [--font F]
#include "BenchEnvironment.h"
#include "EngineRandom.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "ParallelFor.h"
#include "Patterns.h"
#include "TileLibrary.h"
#include "WorkPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int GridSide = 100;
constexpr double CellSide = 40;
constexpr int TileCount = 1000;

struct Options {
    int runs = 5;
    int pages = 10;
    int px = 1000;
    float font = 18;
};

Options ParseArgs(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--runs"))
            o.runs = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--pages"))
            o.pages = std::clamp(std::atoi(argv[i + 1]), 1, 100);
        else if (!std::strcmp(argv[i], "--px"))
            o.px = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--font"))
            o.font = static_cast<float>(std::atof(argv[i + 1]));
    }
    return o;
}

// A grid of 40-unit cells with random tiles of random colours.
void BuildProject()
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> pick(0, TileCount - 1);
    MainTilelib->Count = TileCount;
    for (int i = 0; i < TileCount; ++i)
        ColorInfo15_Set(MainTilelib->items[i].ICinfo.ci1, byte(random), byte(random), byte(random));

    TMosaicProject& p = *mproject;
    p.cfg.ProjectPatternType = PatternType_Grid;
    p.cfg.Vcc = p.cfg.Hcc = GridSide;
    p.cfg.CellWdf = p.cfg.CellHtf = CellSide;
    p.cfg.CellgapwdF = p.cfg.CellgaphtF = 0;
    p.cfg.CanvasUnit = Unit_Pixel;
    p.cfg.FullWidthF = p.cfg.FullHeightF = GridSide * CellSide;
    p.cfg.PreviewBMPsize = static_cast<int32_t>(GridSide * CellSide);
    p.patterncfg = Pattern_Default();
    p.MainSize_Update();
    p.Cell_Reset();
    for (int y = 0; y < GridSide; ++y)
        for (int x = 0; x < GridSide; ++x) {
            TCell& c = p.Cells[y][x];
            c.TileID = pick(random);
            ColorInfo15_Set(c.ICinfo.ci1, byte(random), byte(random), byte(random));
        }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double LoadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    const TBenchEnvironment environment;
    QGuiApplication app(argc, argv);
    const Options o = ParseArgs(argc, argv);
    mainformScreenScale = 1;
    Init_FoldersAndObjects();
    RandSeed(1);
    BuildProject();

    TWorkPlanSettings s;
    s.PgcountH = s.PgcountV = o.pages;
    s.PageSizePx = o.px;
    s.FontSize = o.font;
    UpdatePageOptions(s);
    const int pages = PageOption.PgcountH * PageOption.PgcountV;
    const QSize size(PageOption.pgWdpx, PageOption.pgHtpx);
    std::printf("work plan: %d x %d cells, %d x %d pages of %d x %d pixels, text %.0f, %d threads, load %.2f\n",
                GridSide, GridSide, o.pages, o.pages, size.width(), size.height(), double(o.font),
                QThreadPool::globalInstance()->maxThreadCount(), LoadAverage());

    // The JPEG side encodes copies of a real page, so both sides compress
    // the same kind of picture.
    QElapsedTimer t;
    t.start();
    const TWorkPlanPages sorter(*mproject, PageOption);
    const double sortMs = t.nsecsElapsed() / 1e6;
    QImage sample(size, QImage::Format_RGB32);
    t.start();
    sorter.DrawPage(sample, o.pages / 2, o.pages / 2, true);
    const double firstDrawMs = t.nsecsElapsed() / 1e6;
    // Drawing alone, on this thread, caches warm.
    t.start();
    for (int i = 0; i < pages; ++i)
        sorter.DrawPage(sample, i % PageOption.PgcountH, i / PageOption.PgcountH, true);
    const double drawMs = t.nsecsElapsed() / 1e6 / pages;
    sorter.DrawPage(sample, o.pages / 2, o.pages / 2, true);

    std::vector<double> ours, plain;
    auto runOurs = [&]() {
        QTemporaryDir out;
        QElapsedTimer w;
        w.start();
        const TWorkPlanPages pagesOfRun(*mproject, PageOption);
        const TPageWriteResult r = pagesOfRun.WriteAll(out.path(), true, nullptr);
        ours.push_back(w.nsecsElapsed() / 1e6);
        if (!r.Ok() || r.Written != pages) {
            std::fprintf(stderr, "writing failed: %s\n", qPrintable(r.Error));
            return false;
        }
        return true;
    };
    auto runPlain = [&]() {
        QTemporaryDir out;
        QElapsedTimer w;
        w.start();
        std::atomic<int> failed{0};
        ParallelFor(pages, [&](int i) {
            if (!Pages_SaveJpeg(sample, QDir(out.path()).filePath(QStringLiteral("page%1.jpg").arg(i))))
                ++failed;
        });
        plain.push_back(w.nsecsElapsed() / 1e6);
        if (failed) {
            std::fprintf(stderr, "plain JPEG writing failed\n");
            return false;
        }
        return true;
    };
    // The order alternates, so that neither side always follows the other.
    for (int run = 0; run < o.runs; ++run) {
        const bool ok = run % 2 ? runPlain() && runOurs() : runOurs() && runPlain();
        if (!ok)
            return 1;
        std::printf("  run %d: work plan %.0f ms, plain JPEG %.0f ms\n", run + 1, ours.back(), plain.back());
    }
    const double a = Median(ours), b = Median(plain);
    std::printf("sorting the cells to pages: %.2f ms; the first page drawn: %.2f ms, later pages: %.2f ms each\n",
                sortMs, firstDrawMs, drawMs);
    std::printf("medians of %d runs: work plan %.0f ms, plain JPEG %.0f ms, ratio %.2f (load %.2f)\n", o.runs, a, b,
                a / b, LoadAverage());
    return 0;
}
