// Cell pictures of the final mosaic worked out at the size they are drawn at
// follow the pictures made at the prepared tile's size and reduced, to within
// rounding (2 levels in any channel of any pixel, half a level on average),
// and exactly where nothing is blended. Checked cell by cell on a real tile
// photo over a real main picture, and on whole renders of real photos.
#include "AreaAverage.h"
#include "BitmapRoutines.h"
#include "Canvas.h"
#include "CellPictures.h"
#include "DrawModes.h"
#include "MosaicFixture.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

QImage Load(const QString& relative)
{
    QImageReader reader(TestDataPath(relative));
    reader.setAutoTransform(false);
    return reader.read();
}

// The mask of a shape stretched over w x h as the drawing stretches it.
QImage StretchedMask(int32_t shape, int w, int h)
{
    QImage mask;
    Shape_MakeMask(shape, mask);
    QImage out(w, h, QImage::Format_ARGB32);
    out.fill(QColor::fromRgba(0x00FFFFFF));
    TCanvas canvas(out);
    if (canvas.BeginScene()) {
        canvas.DrawBitmap(mask, QRectF(mask.rect()), QRectF(0, 0, w, h), 1.0f);
        canvas.EndScene();
    }
    return out;
}

struct Difference {
    int max = 0;
    double mean = 0;
};

// The largest and the mean difference of the channels (alpha too) of two
// pictures of one size.
Difference Compare(const QImage& a, const QImage& b)
{
    Difference d;
    EXPECT_EQ(a.size(), b.size());
    if (a.size() != b.size())
        return {255, 255};
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int64_t total = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const uint32_t*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const uint32_t*>(y.constScanLine(row));
        for (int i = 0; i < x.width(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const int e = std::abs(int((p[i] >> shift) & 0xFF) - int((q[i] >> shift) & 0xFF));
                d.max = std::max(d.max, e);
                total += e;
            }
    }
    d.mean = double(total) / (4.0 * x.width() * x.height());
    return d;
}

// A cell's picture as the drawing makes it at the prepared size: the tile
// copied, tinted, blended, cut, then area-averaged to w x h.
QImage AtPreparedSize(const QImage& prepared, const QImage& mask, const TCellLook& look, double opacity, int w,
                      int h)
{
    QImage pic = prepared.copy();
    Bmp_OffsetChannels(pic, look.dR, look.dG, look.dB);
    if (opacity > 0)
        Bmp_BlendRegion(*look.main, pic, look.region, TRectF{0, 0, float(pic.width()), float(pic.height())},
                        static_cast<float>(opacity));
    Bmp_ApplyMask(mask, pic);
    return Area_Resample(pic, 0, 0, pic.width(), pic.height(), w, h).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

TEST(CellPictures, FollowThePicturesMadeAtThePreparedSize)
{
    struct Case {
        const char* what;
        int prepared; // side of the prepared tile
        int drawn;    // side of the drawn picture
        int32_t shape;
        int dR, dG, dB;
        double opacity;
        TRectF region; // of the main picture
    };
    const Case cases[] = {
        {"the wizard's tint and blend", 160, 40, Shape_Rect, 40, -30, 12, 0.25, {400, 300, 440, 340}},
        {"a tint that clamps", 160, 40, Shape_Rect, 200, -180, 90, 0.25, {400, 300, 440, 340}},
        {"cut to an ellipse", 160, 40, Shape_Ellipse, -60, 20, 70, 0.25, {100, 420, 140, 460}},
        {"a strong blend over a triangle", 160, 40, Shape_TriangleUp, 0, 0, 0, 0.8, {700, 100, 740, 140}},
        {"a region of fractional pixels", 160, 40, Shape_Rect, 25, 25, -25, 0.5, {400.3f, 300.7f, 437.9f, 341.2f}},
        {"a region smaller than the cell", 160, 40, Shape_Rect, 10, -10, 10, 0.25, {512, 200, 525.5f, 213}},
        {"a region shrinking onto the tile", 160, 40, Shape_Rect, 10, 30, -10, 0.25, {300, 100, 500, 300}},
        {"a region shrinking one way", 160, 40, Shape_Rect, -20, 0, 20, 0.25, {300, 100, 500, 130}},
        {"not whole blocks", 160, 37, Shape_HexagonPointed, 30, -30, 0, 0.25, {400, 300, 437, 337}},
        {"a smaller reduction", 132, 40, Shape_Rect, 120, 0, -120, 0.3, {600, 500, 640, 540}},
    };
    const QImage photo = Load(QStringLiteral("tiles/gc-categorization-alphabets-alphabets_c00.jpg"));
    const QImage main =
        Load(QStringLiteral("mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg")).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(photo.isNull());
    ASSERT_FALSE(main.isNull());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage prepared;
        Bmp_ResizeCover(photo, prepared, c.prepared, c.prepared);
        const QImage mask = c.shape == Shape_Rect ? QImage() : StretchedMask(c.shape, c.prepared, c.prepared);
        TReducedTile tile;
        ASSERT_TRUE(CellPictures_ReduceTile(prepared, mask, c.drawn, c.drawn, tile));
        for (const double opacity : {0.0, c.opacity}) {
            SCOPED_TRACE(testing::Message() << "opacity " << opacity);
            TCellLook look{c.dR, c.dG, c.dB, CellPictures_PainterOpacity(opacity), &main, c.region};
            bool opaque = false;
            const QImage fast = CellPictures_Make(tile, look, opaque);
            ASSERT_FALSE(fast.isNull());
            const QImage plain = AtPreparedSize(prepared, mask, look, opacity, c.drawn, c.drawn);
            const Difference d = Compare(fast, plain);
            // Without a blend nothing is rounded along the way.
            EXPECT_LE(d.max, opacity > 0 ? 2 : 0);
            EXPECT_LE(d.mean, 0.5);
            EXPECT_EQ(opaque, c.shape == Shape_Rect);
        }
    }
}

// Photos widened into prepared tiles come out as the painter makes them;
// photos that shrink, or are not opaque, are left to the painter.
TEST(CellPictures, PreparedTilesAreThePaintersOwn)
{
    struct Case {
        const char* what;
        const char* photo;
        QSize size; // the photo is first made this size
        int w, h;   // the prepared tile
        bool clear; // with a transparent corner
    };
    const Case cases[] = {
        {"four times a square tile", "tiles/gc-categorization-alphabets-alphabets_c00.jpg", {40, 40}, 160, 160, false},
        {"a wide photo cut to a square", "photos/gc-categorization-fishes-fish1.jpg", {51, 34}, 160, 160, false},
        {"a tall photo cut to a wide tile", "mains/mpl-grace_hopper_512x600.jpg", {30, 41}, 132, 96, false},
        {"a little wider than the photo", "tiles/gc-categorization-alphabets-alphabets_c01.jpg", {150, 150}, 160, 160,
         false},
        {"a photo that shrinks", "tiles/gc-categorization-alphabets-alphabets_c02.jpg", {200, 200}, 160, 160, false},
        {"a photo with a clear corner", "tiles/gc-categorization-alphabets-alphabets_c00.jpg", {40, 40}, 160, 160, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage photo = Load(QString::fromLatin1(c.photo))
                           .scaled(c.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(photo.size(), c.size);
        if (c.clear) {
            photo = photo.convertToFormat(QImage::Format_ARGB32);
            photo.setPixel(0, 0, 0x00000000);
        }
        QImage painter;
        Bmp_ResizeCover(photo, painter, c.w, c.h);
        bool opaque = false;
        const QImage ours = CellPictures_PrepareTile(photo, c.w, c.h, &opaque);
        // Widened opaque photos are opaque for certain, and so they are.
        EXPECT_EQ(opaque, !c.clear && c.size.width() < c.w);
        if (opaque) {
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) {
                    ASSERT_EQ(qAlpha(ours.pixel(x, y)), 255) << x << ", " << y;
                }
        }
        const Difference d = Compare(ours, painter);
        // The painter's arithmetic is followed step by step; rounding may
        // still part them by a level here and there.
        EXPECT_LE(d.max, 1);
        EXPECT_LE(d.mean, 0.01);
    }
}

// A grid of real tile photos over a real main picture (cut at half the
// preview size, as the wizard cuts it), drawn both ways.
class CellPictureRenders : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_ = Load(QStringLiteral("mains/gc-explore_monuments-wonders-tajMahal_1024x673.jpg"));
        ASSERT_FALSE(main_.isNull());
    }
    void TearDown() override
    {
        CellPictures_SetForm(TCellPictureForm::AtDrawnSize);
        RenderOption = TRenderOption{};
        MainImageBmp = QImage();
    }

    void Lay(int rows, int cols, double cell, double gap, int32_t shape, bool turned)
    {
        LayoutGrid(rows, cols, cell, gap, shape);
        const TprojectCFG& cfg = mproject->cfg;
        MainImageBmp = main_.scaled(int(cfg.WidthPx / 2), int(cfg.HeightPx / 2), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        MainImageScale = MainImageBmp.width() / cfg.WidthPx;
        mproject->Cell_ReadColorFromMI_2017();
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
                TCell& c = mproject->Cells[y][x];
                c.TileID = (x * 7 + y * 5) % library_.Count();
                c.Rotate = turned && (x + y) % 3 == 0 ? 0.4 : 0;
            }
        for (int i = 0; i < library_.Count(); ++i)
            SetColor(MainTilelib->items[i].ICinfo.ci1, qRgb(40 + 9 * i, 200 - 7 * i, 60 + 5 * i));
    }

    QImage Render(TCellPictureForm form, double scale)
    {
        CellPictures_SetForm(form);
        QImage img(int(mproject->cfg.FullWidthF * scale), int(mproject->cfg.FullHeightF * scale),
                   QImage::Format_ARGB32);
        img.fill(QColor::fromRgba(Grout));
        TCanvas canvas(img);
        EXPECT_TRUE(mproject->Draw_FinalMosaic(canvas, DrawMode_FinalMosaic, scale).Complete());
        return img;
    }

    QImage main_;
    RealPhotoLibrary library_{20};
};

TEST_F(CellPictureRenders, DifferOnlyByRounding)
{
    struct Case {
        const char* what;
        int32_t shape;
        double cell;
        double gap;
        bool turned;
        double scale;
        double tint;
        double alpha;
    };
    const Case cases[] = {
        {"the wizard's defaults at full size", Shape_Rect, 40, 0, false, 1.0, 0.4, 0.25},
        {"round cells with gaps", Shape_Ellipse, 40, 4, false, 1.0, 0.4, 0.25},
        {"a zoomed view", Shape_Rect, 40, 2, false, 0.61, 0.4, 0.25},
        {"turned hexagons", Shape_HexagonPointed, 36, 3, true, 1.0, 0.6, 0.5},
        {"tint only", Shape_Rect, 30, 1, false, 1.0, 0.8, 0},
        {"neither tint nor blend, round cells", Shape_Ellipse, 30, 1, false, 1.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lay(8, 10, c.cell, c.gap, c.shape, c.turned);
        RenderOption = TRenderOption{};
        RenderOption.Draw_ColorAdj = c.tint;
        RenderOption.Draw_alphaLevel = c.alpha;
        const QImage fast = Render(TCellPictureForm::AtDrawnSize, c.scale);
        const QImage plain = Render(TCellPictureForm::AtPreparedSize, c.scale);
        const Difference d = Compare(fast, plain);
        EXPECT_LE(d.max, c.alpha > 0 ? 2 : 0);
        EXPECT_LE(d.mean, 0.5);
    }
}

} // namespace
