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

#include <algorithm>

namespace {

QLabel* View(ColorRangeViewer& w, const char* name)
{
    return w.findChild<QLabel*>(QString::fromLatin1(name));
}

} // namespace

// Its caption, a size the user cannot change, and each row of charts under
// the caption that names it: the library's first, the project's below.
TEST(ColorRangeViewer, FrameAndCaptionedCharts)
{
    ColorRangeViewer w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Color Range Viewer"));
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "the size is fixed";
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w.isWindow());
    w.show();

    struct Row {
        const char* caption;
        const char* text;
        const char* ring;
        const char* wheels;
    } rows[] = {
        {"Label2", "Tile Lib's Color Range", "Image4", "Image2"},
        {"Label1", "Project's Color Range", "Image3", "Image1"},
    };
    int above = 0; // the bottom of the row before
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const QLabel* caption = View(w, row.caption);
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->text(), QString::fromUtf8(row.text));
        EXPECT_TRUE(caption->isVisible());
        EXPECT_GE(caption->geometry().top(), above);
        for (const char* name : {row.ring, row.wheels}) {
            SCOPED_TRACE(name);
            const QLabel* chart = View(w, name);
            ASSERT_NE(chart, nullptr);
            EXPECT_TRUE(chart->text().isEmpty());
            EXPECT_TRUE(chart->isVisible());
            EXPECT_GE(chart->geometry().top(), caption->geometry().bottom()) << "below its caption";
            above = std::max(above, chart->geometry().bottom());
        }
        EXPECT_LT(View(w, row.ring)->geometry().right(), View(w, row.wheels)->geometry().left())
            << "the ring left of the wheels";
    }
    EXPECT_TRUE(ShowsItsControlsWhole(&w));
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
