// Builds small projects and libraries in the engine's global state for the
// drawing tests: a grid laid out by Cell_Reset, cell colours set by hand, and
// a library of solid-colour tile photos in a temporary folder.
#pragma once

#include "Colors.h"
#include "EngineState.h"
#include "GridLayout.h"
#include "MosaicProject.h"
#include "Patterns.h"
#include "Progress.h"
#include "Shapes.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Colours the drawing tests paint and probe.
constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Grout = 0xFFFFF8DC; // the wizard's default grout
constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Green = 0xFF00FF00;
constexpr TAlphaColor Blue = 0xFF0000FF;

inline void SetColor(TColorInfo15& c, TAlphaColor color)
{
    const Rgb ch = ChannelsOf(color);
    ColorInfo15_Set(c, ch.r, ch.g, ch.b);
}

inline void SetAllCellColors(TAlphaColor color)
{
    for (int y = 0; y < mproject->cfg.Vcc; ++y)
        for (int x = 0; x < mproject->cfg.Hcc; ++x)
            SetColor(mproject->Cells[y][x].ICinfo.ci1, color);
}

// A library whose tile i is a solid photo of colours[i] (its mean colour too),
// written as a PNG into the "ready" folder of a temporary library folder.
class SolidLibrary {
public:
    explicit SolidLibrary(const std::vector<TAlphaColor>& colors, int side = 64)
    {
        QDir(dir_.path()).mkpath(QStringLiteral("ready"));
        MainTilelib->cfg = TtileLibCfg{};
        MainTilelib->cfg.Rootpath.assign(dir_.path() + QLatin1Char('/'));
        MainTilelib->Count = static_cast<int32_t>(colors.size());
        for (size_t i = 0; i < colors.size(); ++i) {
            TTile& t = MainTilelib->items[i];
            t.filename.assign(QStringLiteral("tile%1.png").arg(i));
            t.ICinfo = TimgColorInfo{};
            SetColor(t.ICinfo.ci1, colors[i]);
            SolidImage(side, side, colors[i]).save(MainTilelib->GetFullName(static_cast<int32_t>(i)));
        }
    }
    ~SolidLibrary() { MainTilelib->Count = 0; }
    SolidLibrary(const SolidLibrary&) = delete;
    SolidLibrary& operator=(const SolidLibrary&) = delete;

    void RemovePhoto(int32_t id) { QFile::remove(MainTilelib->GetFullName(id)); }

private:
    QTemporaryDir dir_;
};

// Pixel probes with a tolerance per channel.
inline ::testing::AssertionResult ColorNear(const QImage& img, int x, int y, TAlphaColor expected, int tol = 8)
{
    const QRgb got = img.pixel(x, y);
    const int d = std::max({std::abs(qRed(got) - int((expected >> 16) & 0xFF)),
                            std::abs(qGreen(got) - int((expected >> 8) & 0xFF)),
                            std::abs(qBlue(got) - int(expected & 0xFF)),
                            std::abs(qAlpha(got) - int(expected >> 24))});
    if (d <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex << got
                                         << ", expected about " << expected;
}

// Counts the pixels of a square around (cx, cy) that pass a test.
template <typename Pred>
int CountPixels(const QImage& img, int cx, int cy, int radius, Pred pred)
{
    int n = 0;
    for (int y = std::max(0, cy - radius); y <= std::min(img.height() - 1, cy + radius); ++y)
        for (int x = std::max(0, cx - radius); x <= std::min(img.width() - 1, cx + radius); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

inline bool IsWhitish(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}
inline bool IsBlackish(QRgb c)
{
    return qRed(c) < 60 && qGreen(c) < 60 && qBlue(c) < 60 && qAlpha(c) > 200;
}

// Records what a drawing reports to its progress bar.
class RecordingBar : public TProgressBar {
public:
    void SetMax(double max) override { Max = max; }
    void SetValue(double value) override
    {
        Values.push_back(value);
        current_ = value;
    }
    double Value() const override { return current_; }
    void ProcessEvents() override { ++Events; }

    double Max = 0;
    std::vector<double> Values;
    int Events = 0;

private:
    double current_ = 0;
};

// Real photos of tiles 0..count-1 in a temporary library; every tile and
// every cell of the grid reads mid grey, so that a tint shifts nothing.
class RealPhotoLibrary {
public:
    explicit RealPhotoLibrary(int count)
        : count_(count)
    {
        const QStringList names = QDir(TestDataPath(QStringLiteral("tiles")))
                                      .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
        EXPECT_GE(names.size(), count);
        QDir(dir_.path()).mkpath(QStringLiteral("ready"));
        MainTilelib->cfg.Rootpath.assign(dir_.path() + QLatin1Char('/'));
        MainTilelib->Count = count;
        for (int i = 0; i < count && i < names.size(); ++i) {
            QFile::copy(TestDataPath(QStringLiteral("tiles/") + names[i]),
                        dir_.path() + QStringLiteral("/ready/") + names[i]);
            MainTilelib->items[i].filename.assign(names[i]);
            SetColor(MainTilelib->items[i].ICinfo.ci1, 0xFF808080);
        }
    }
    ~RealPhotoLibrary() { MainTilelib->Count = 0; }
    int Count() const { return count_; }

private:
    int count_;
    QTemporaryDir dir_;
};
