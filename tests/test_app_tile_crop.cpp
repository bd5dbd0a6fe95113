// The tile photo crop editor: its geometry (start rectangle, corner drags
// with the smallest size, moves, the part of the photo selected at pixel
// ratios 1 and 2) and the window on a tile of the library being edited.
#include "TileCropGeometry.h"

#include "AppUnderTest.h"
#include "EngineState.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "TileCropEditor.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

void ExpectRect(const TRectF& got, const TRectF& want)
{
    EXPECT_FLOAT_EQ(got.Left, want.Left);
    EXPECT_FLOAT_EQ(got.Top, want.Top);
    EXPECT_FLOAT_EQ(got.Right, want.Right);
    EXPECT_FLOAT_EQ(got.Bottom, want.Bottom);
}

// The geometry on the view of a photo of photoW x photoH pixels.
TTileCropGeometry GeometryFor(int photoW, int photoH, double ratio, int tileW, int tileH, QImage* view = nullptr)
{
    const QImage picture = TileCrop_ViewPicture(SolidImage(photoW, photoH, 0xFF808080), ratio);
    if (view)
        *view = picture;
    TTileCropGeometry g;
    EXPECT_TRUE(g.Reset(picture.size(), ratio, tileW, tileH));
    return g;
}

} // namespace

TEST(TileCropGeometry, StartRectangleAndThePhotoUnderIt)
{
    struct Case {
        const char* what;
        int photoW, photoH;
        double ratio;
        int tileW, tileH;
        QSizeF view;
        TRectF rect;
        TRectF source;
    } cases[] = {
        // A 4:3 photo and square tiles: 400 x 300 units, (65, 15)-(335, 285).
        {"4:3 photo, ratio 1", 800, 600, 1, 66, 66, {400, 300}, {65, 15, 335, 285}, {130, 30, 670, 570}},
        {"4:3 photo, ratio 2", 800, 600, 2, 66, 66, {400, 300}, {65, 15, 335, 285}, {130, 30, 670, 570}},
        {"small photo enlarged, ratio 2", 200, 150, 2, 66, 66, {400, 300}, {65, 15, 335, 285},
         {32.5f, 7.5f, 167.5f, 142.5f}},
        // A tall photo and 4:3 tiles: 180 x 135 in the 180 x 360 box.
        {"tall photo, 4:3 tiles", 300, 600, 1, 400, 300, {200, 400}, {10, 132.5f, 190, 267.5f},
         {15, 198.75f, 285, 401.25f}},
        {"tall photo, 4:3 tiles, ratio 2", 300, 600, 2, 400, 300, {200, 400}, {10, 132.5f, 190, 267.5f},
         {15, 198.75f, 285, 401.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage view;
        const TTileCropGeometry g = GeometryFor(c.photoW, c.photoH, c.ratio, c.tileW, c.tileH, &view);
        EXPECT_EQ(view.size(), (c.view * c.ratio).toSize());
        EXPECT_EQ(g.ViewSize(), c.view);
        ExpectRect(g.Rect(), c.rect);
        ExpectRect(g.SourceRect(c.photoW), c.source);
    }

    // A library without a tile size, or a photo without pixels, gives nothing to crop.
    TTileCropGeometry g;
    EXPECT_FALSE(g.Reset(QSize(400, 300), 1, 0, 66));
    EXPECT_FALSE(g.Reset(QSize(400, 300), 1, 66, 0));
    EXPECT_FALSE(g.Reset(QSize(), 1, 66, 66));
    EXPECT_EQ(g.HitTest({0, 0}), -1);
    g.MouseDown({10, 10});
    EXPECT_FALSE(g.MouseMove({20, 20}));
}

TEST(TileCropGeometry, CornerDragsStayInTheViewAndNeverPassTheOppositeCorner)
{
    struct Case {
        const char* what;
        int tileW, tileH;
        int corner;
        TPointF to;
        TRectF want;
    } cases[] = {
        // Square tiles on a 400 x 300 view, starting at (65, 15)-(335, 285).
        {"top-left beyond the view stops at its top", 66, 66, 0, {-50, -50}, {50, 0, 335, 285}},
        {"bottom-right beyond the view stops at its bottom", 66, 66, 2, {500, 400}, {65, 15, 350, 300}},
        {"top-right inwards keeps the aspect", 66, 66, 1, {200, 100}, {65, 150, 200, 285}},
        {"top-left past the opposite corner", 66, 66, 0, {400, 300}, {311, 261, 335, 285}},
        {"bottom-left past the opposite corner", 66, 66, 3, {400, 0}, {311, 15, 335, 39}},
        {"bottom-right onto the opposite corner", 66, 66, 2, {65, 15}, {65, 15, 89, 39}},
        // 4:3 tiles from (20, 15)-(380, 285): the smallest rectangle is 32 x 24.
        {"4:3 bottom-right past the opposite corner", 400, 300, 2, {0, 0}, {20, 15, 52, 39}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTileCropGeometry g = GeometryFor(800, 600, 1, c.tileW, c.tileH);
        const TPointF corner = g.Corners()[c.corner];
        EXPECT_EQ(g.HitTest(corner), c.corner);
        g.MouseDown(corner);
        g.MouseMove(c.to);
        ExpectRect(g.Rect(), c.want);
        const TRectF& r = g.Rect();
        EXPECT_GE(r.Width(), g.MinSize().width());
        EXPECT_GE(r.Height(), g.MinSize().height());
        EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= 400 && r.Bottom <= 300);
        EXPECT_EQ(g.Corners()[2], (TPointF{r.Right, r.Bottom}));
        g.EndDrag();
        EXPECT_FALSE(g.MouseMove({0, 0})) << "nothing follows after the release";
    }
}

TEST(TileCropGeometry, PressesAndMoves)
{
    TTileCropGeometry g = GeometryFor(800, 600, 1, 66, 66); // (65, 15)-(335, 285) on 400 x 300
    // Far from every corner and inside: the whole rectangle moves; against
    // the right edge it still slides down.
    g.MouseDown({200, 150});
    ASSERT_TRUE(g.Dragging());
    EXPECT_TRUE(g.MouseMove({300, 160}));
    ExpectRect(g.Rect(), {65, 25, 335, 295});
    EXPECT_FALSE(g.MouseMove({300, 200})) << "the bottom edge stops it";
    g.EndDrag();

    // Outside the rectangle nothing is grabbed.
    g.MouseDown({10, 10});
    EXPECT_FALSE(g.Dragging());

    // At its smallest, a press anywhere on it is within reach of a corner:
    // the last one in corner order is taken.
    g.MouseDown(g.Corners()[2]);
    g.MouseMove({0, 0});
    g.EndDrag();
    const TRectF small = g.Rect();
    ASSERT_FLOAT_EQ(small.Width(), 24);
    EXPECT_EQ(g.HitTest(small.CenterPoint()), 3);
}

TEST(TileCropGeometry, CutTakesThePhotoUnderTheRectangleAtTheTileSize)
{
    // Left half red, right half blue; at ratio 2 the view has 800 x 600
    // pixels for 400 x 300 units of a photo of 400 x 300 pixels.
    QImage photo(400, 300, QImage::Format_ARGB32);
    photo.fill(QColor(255, 0, 0));
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x)
            photo.setPixel(x, y, qRgb(0, 0, 255));
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        TTileCropGeometry g;
        ASSERT_TRUE(g.Reset(TileCrop_ViewPicture(photo, ratio).size(), ratio, 50, 40));
        const TRectF source = g.SourceRect(photo.width());
        const QImage cut = TileCrop_Cut(photo, source, 50, 40);
        ASSERT_EQ(cut.size(), QSize(50, 40));
        EXPECT_EQ(ChannelsOf(cut.pixel(2, 20)).r, 255);
        EXPECT_EQ(ChannelsOf(cut.pixel(47, 20)).b, 255);
        // The middle of the rectangle is the middle of the photo.
        EXPECT_NEAR((source.Left + source.Right) / 2, 200, 0.01);
    }
    EXPECT_TRUE(TileCrop_Cut(QImage(), {0, 0, 10, 10}, 50, 40).isNull());
    EXPECT_TRUE(TileCrop_Cut(photo, {0, 0, 10, 10}, 0, 40).isNull());
}

// The window on a tile of EditTilelib: sizes come from that library, never
// from the project's.
class TileCropWindow : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        NewAppWindows();
    }
    void SetUp() override
    {
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons) {
            messages_.append(text);
            return QMessageBox::Ok;
        });
        const QString folder = dir_.filePath(QStringLiteral("lib"));
        QDir().mkpath(PathCombine(folder, QStringLiteral("source")));
        QDir().mkpath(PathCombine(folder, QStringLiteral("ready")));
        EditTilelib->emptytilelib();
        EditTilelib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
        EditTilelib->cfg.widthPx = 50;
        EditTilelib->cfg.heightPx = 40;
        ASSERT_TRUE(EditTilelib->AddImgFile2(TestDataPath(QStringLiteral("photos/gc-categorization-tools-hammer8.jpg"))));
        MainTilelib->cfg.widthPx = 66;
        MainTilelib->cfg.heightPx = 66;
    }
    void TearDown() override
    {
        SetMessageDlgHandler({});
        App().cropEditor->hide();
    }

    QTemporaryDir dir_;
    QStringList messages_;
};

TEST_F(TileCropWindow, CropsAtTheEditedLibrarysTileSize)
{
    TileCropEditor& w = *App().cropEditor;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Image Editor"));
    EXPECT_TRUE(ShowsItsControlsWhole(&w));
    // The buttons, the photo with its frame, the tile and its preview: none
    // lies over another.
    const char* const parts[] = {"Panel1", "Img_tilecrop", "Image1", "Image2"};
    const auto place = [&w](const char* name) {
        const QWidget* part = FindChild<QWidget>(&w, name);
        return QRect(part->mapTo(&w, QPoint()), part->size());
    };
    for (const char* a : parts)
        for (const char* b : parts)
            if (a != b) {
                EXPECT_FALSE(place(a).intersects(place(b))) << a << " and " << b;
            }
    w.CropTileIndex = 0;
    ASSERT_TRUE(w.ReloadTileImage());
    EXPECT_EQ(w.CropResult().size(), QSize(50, 40));
    const TRectF start = w.Geometry().Rect();
    EXPECT_NEAR(start.Width() / start.Height(), 50.0 / 40.0, 0.02);

    // A drag of the bottom-right corner and the release crop anew.
    const QImage before = w.CropResult();
    const TPointF corner = w.Geometry().Corners()[2];
    w.Img_tilecropMouseDown({corner.X, corner.Y});
    w.Img_tilecropMouseMove({corner.X - 100, corner.Y - 100});
    w.Img_tilecropMouseUp({corner.X - 100, corner.Y - 100});
    EXPECT_LT(w.Geometry().Rect().Width(), start.Width());
    EXPECT_EQ(w.CropResult().size(), QSize(50, 40));
    EXPECT_NE(w.CropResult(), before);

    // "Reload" starts the rectangle anew.
    ASSERT_TRUE(w.ReloadTileImage());
    ExpectRect(w.Geometry().Rect(), start);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(TileCropWindow, RefusesWhatItCannotCrop)
{
    TileCropEditor& w = *App().cropEditor;
    w.CropTileIndex = 0;
    ASSERT_TRUE(w.ReloadTileImage());
    const QImage shown = w.CropResult();

    // No tile there, or its photo gone: nothing changes, nothing is said.
    w.CropTileIndex = 5;
    EXPECT_FALSE(w.ReloadTileImage());
    w.CropTileIndex = 0;
    const QString source = EditTilelib->GetsourceName(0);
    const QString aside = source + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(source, aside));
    EXPECT_FALSE(w.ReloadTileImage());
    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_EQ(w.CropResult(), shown);

    // A photo that cannot be read, and a library without a tile size, are reported.
    {
        QFile broken(source);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("no picture");
    }
    EXPECT_FALSE(w.ReloadTileImage());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(QStringLiteral("cannot be read")));
    QFile::remove(source);
    ASSERT_TRUE(QFile::rename(aside, source));
    EditTilelib->cfg.heightPx = 0;
    EXPECT_FALSE(w.ReloadTileImage());
    ASSERT_EQ(messages_.size(), 2);
    EXPECT_TRUE(messages_[1].contains(QStringLiteral("tile size")));
    EXPECT_EQ(w.CropResult(), shown);
}
