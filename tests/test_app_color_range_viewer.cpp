// The colour range viewer window: its frame, its layout and the charts it
// shows.
#include "ColorRangeViewer.h"

#include "ColorRange.h"
#include "Colors.h"
#include "EngineState.h"
#include "MosaicProject.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

QLabel* View(ColorRangeViewer& w, const char* name)
{
    return w.findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

TEST(ColorRangeViewer, FrameAndLayout)
{
    ColorRangeViewer w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Color Range Viewer"));
    EXPECT_EQ(w.size(), QSize(984, 536));
    EXPECT_EQ(w.minimumSize(), QSize(984, 536)) << "the size is fixed";
    EXPECT_EQ(w.maximumSize(), QSize(984, 536));
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isWindow());

    struct Item {
        const char* name;
        QRect geometry;
        const char* text;
    } items[] = {
        {"Label2", QRect(8, 8, 240, 16), "Tile Lib's Color Range"},
        {"Image4", QRect(8, 24, 240, 241), ""},
        {"Image2", QRect(257, 24, 720, 240), ""},
        {"Label1", QRect(8, 272, 240, 16), "Project's Color Range"},
        {"Image3", QRect(8, 288, 240, 241), ""},
        {"Image1", QRect(257, 288, 720, 240), ""},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.name);
        QLabel* label = View(w, item.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->geometry(), item.geometry);
        EXPECT_EQ(label->text(), QString::fromUtf8(item.text));
    }
}

TEST(ColorRangeViewer, ShowsTheChartsFittedIntoTheirViews)
{
    MainTilelib->Count = 1;
    MainTilelib->items[0].ICinfo.ci1.rgb = ARGB_Make(255, 0, 0, 255);
    mproject->SizeChanged = false;
    TColorRangeCharts charts;
    ASSERT_TRUE(ColorRange_DrawCheckCharts(charts));
    MainTilelib->Count = 0;

    ColorRangeViewer w;
    w.SetLibraryCharts(charts.LibraryWheels, charts.LibraryRing);
    w.SetProjectCharts(charts.ProjectWheels, charts.ProjectRing);

    // Wheels (3 : 1) fill their 720 x 240 views; rings keep their square
    // inside 240 x 241.
    struct Expect {
        const char* name;
        QSize size;
    } views[] = {{"Image1", QSize(720, 240)}, {"Image2", QSize(720, 240)},
                 {"Image3", QSize(240, 240)}, {"Image4", QSize(240, 240)}};
    for (const Expect& v : views) {
        SCOPED_TRACE(v.name);
        const QPixmap pixmap = View(w, v.name)->pixmap();
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), v.size);
    }

    // The library's red dot survives the scaling: (340, 180) of the ring is
    // (226, 120) of the 240-pixel view.
    const QImage ring = View(w, "Image4")->pixmap().toImage();
    const Rgb dot = ChannelsOf(ring.pixel(226, 120));
    EXPECT_GT(dot.r, 200);
    EXPECT_LT(dot.g, 40);

    // A chart that is not there empties its view.
    w.SetProjectCharts(QImage(), QImage());
    EXPECT_TRUE(View(w, "Image1")->pixmap().isNull());
    EXPECT_TRUE(View(w, "Image3")->pixmap().isNull());
}

TEST(ColorRangeViewer, OpensCentredOnItsOwner)
{
    QWidget owner;
    owner.setGeometry(100, 80, 1200, 800);
    owner.show();
    ColorRangeViewer w(&owner);
    EXPECT_TRUE(w.isWindow()) << "a window of its own, not a child widget";
    w.show();
    QApplication::processEvents();
    const QPoint delta = w.frameGeometry().center() - owner.frameGeometry().center();
    EXPECT_LE(delta.manhattanLength(), 2);
}
