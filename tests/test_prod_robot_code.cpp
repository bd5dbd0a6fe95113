// Robot motion code: the whole text of a small page (under a locale whose
// decimal separator is a comma), feeder pick positions, the first cell's
// place move, the pallet change, line counts, pages beyond the mosaic, tiles
// without a feeder pallet, page ranges, number format and the saved file.
#include "MosaicFixture.h"
#include "RobotCode.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

namespace {

// A grid of rows x cols cells whose tiles are ids[row][column] (a shorter
// row or table leaves -1), with a library of `tiles` tiles (no photos: the
// code reads only the count).
void MakeGrid(int rows, int cols, double cell, double gap, int32_t tiles,
              const std::vector<std::vector<int32_t>>& ids = {}, int32_t fill = -1)
{
    LayoutGrid(rows, cols, cell, gap);
    MainTilelib->Count = tiles;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x) {
            int32_t id = fill;
            if (y < int(ids.size()) && x < int(ids[y].size()))
                id = ids[y][x];
            mproject->Cells[y][x].TileID = id;
        }
}

TpageoptionTiles Page(int32_t hcc, int32_t vcc)
{
    TpageoptionTiles p;
    p.pgHcc = hcc;
    p.pgVcc = vcc;
    return p;
}

// The move lines before each pick ("M202") or place ("M102") sequence.
QStringList MovesBefore(const QStringList& lines, const char* action)
{
    QStringList moves;
    for (qsizetype i = 1; i + 3 < lines.size(); ++i)
        if (lines[i] == QLatin1String("M201") && lines[i + 2] == QLatin1String(action))
            moves << lines[i - 1];
    return moves;
}
QStringList PickMoves(const QStringList& lines)
{
    return MovesBefore(lines, "M202");
}
QStringList PlaceMoves(const QStringList& lines)
{
    return MovesBefore(lines, "M102");
}

// Switches the C library's numbers and Qt's default locale to a decimal
// comma for the life of the object. The C locale is compiled into a
// temporary folder from a four-line definition (no locale package needed);
// Active() tells whether that worked.
class CommaLocale {
public:
    CommaLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString src = dir_.filePath(QStringLiteral("comma.src"));
        QFile f(src);
        if (!f.open(QIODevice::WriteOnly))
            return;
        f.write("LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
        f.close();
        QProcess localedef;
        localedef.setStandardOutputFile(QProcess::nullDevice());
        localedef.setStandardErrorFile(QProcess::nullDevice());
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-c"), QStringLiteral("-i"), src, dir_.filePath(QStringLiteral("comma"))});
        localedef.waitForFinished(-1);
        qputenv("LOCPATH", dir_.path().toLocal8Bit());
        active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        qunsetenv("LOCPATH");
        QLocale::setDefault(QLocale::c());
    }
    bool Active() const { return active_; }

private:
    QTemporaryDir dir_;
    bool active_ = false;
};

const char* const Pick[] = {"M201", "G4P 500", "M202", "G4P 500", "M101", "G4P 500"};
const char* const Place[] = {"M201", "G4P 500", "M102", "G4P 500", "M101", "G4P 500"};

QStringList Cell(const char* pick, const char* place)
{
    QStringList l{QString::fromLatin1(pick)};
    for (const char* s : Pick)
        l << QString::fromLatin1(s);
    l << QString::fromLatin1(place);
    for (const char* s : Place)
        l << QString::fromLatin1(s);
    l << QString();
    return l;
}

} // namespace

TEST(RobotCode, WholePageUnderADecimalCommaLocale)
{
    // Cells of 12.5 with gaps of 2.25: centres at 6.25, 21 and 35.75 across,
    // 6.25 and 21 down. Walked column by column:
    //   tile 0: (0, 0), (2, 0);  tile 1: (1, 0), (2, 1);  tile 2: (0, 1).
    MakeGrid(2, 3, 12.5, 2.25, 3, {{0, 1, 0}, {2, -1, 1}});
    const CommaLocale comma;
    if (comma.Active()) {
        char probe[16];
        std::snprintf(probe, sizeof probe, "%4.2f", 1.5);
        ASSERT_STREQ(probe, "1,50") << "the comma locale is not in effect";
    } else {
        std::printf("note: no C locale with a decimal comma could be made; only Qt's default locale is German\n");
    }
    ASSERT_EQ(QLocale().toString(1.5, 'f', 2), QStringLiteral("1,50"));

    QStringList expected{QStringLiteral("(** Page X0Y0  **)"),
                         QStringLiteral("(***Feeder ID1  ===================================***)")};
    expected << Cell("g0 X0.00 Y0.00", "g0 X-400.00 Y0.00") << Cell("g0 X20.00 Y0.00", "g0 X-370.50 Y0.00")
             << QStringLiteral("(***Tile count: 2  ***)") << QString() << QString()
             << QStringLiteral("(***Feeder ID2  ===================================***)")
             << Cell("g0 X0.00 Y300.00", "g0 X-385.25 Y0.00") << Cell("g0 X20.00 Y300.00", "g0 X-370.50 Y14.75")
             << QStringLiteral("(***Tile count: 2  ***)") << QString() << QString()
             << QStringLiteral("(***Feeder ID3  ===================================***)")
             << Cell("g0 X0.00 Y0.00", "g0 X-400.00 Y14.75") << QStringLiteral("(***Tile count: 1  ***)")
             << QString() << QString()
             << QStringLiteral("(***Finished, return to zero pos ----------------------------------***)")
             << QStringLiteral("g0 X0.00 Y0.00");

    RecordingBar bar;
    const TRobotCode code = GenerateRobotCodeForPage(Page(3, 2), 0, 0, &bar);
    ASSERT_TRUE(code.Ok) << code.Error.toStdString();
    EXPECT_EQ(code.Lines.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(bar.Max, 6) << "the bar counts the cells of the range";
    ASSERT_FALSE(bar.Values.empty());
    EXPECT_EQ(bar.Values.back(), 0);
    EXPECT_GT(bar.Events, 0);
}

TEST(RobotCode, FeederPicksPlacesAndPalletChanges)
{
    // Eleven cells of tile 1 (feeder 2) down one column: the pallet fills
    // row by row, eight slots across.
    MakeGrid(11, 1, 10, 0, 2, {}, 1);
    TRobotCode code = GenerateRobotCodeForPage(Page(1, 11), 0, 0);
    ASSERT_TRUE(code.Ok);
    QStringList picks = PickMoves(code.Lines);
    ASSERT_EQ(picks.size(), 11);
    EXPECT_EQ(picks[0], QStringLiteral("g0 X0.00 Y300.00"));
    EXPECT_EQ(picks[7], QStringLiteral("g0 X140.00 Y300.00"));
    EXPECT_EQ(picks[8], QStringLiteral("g0 X0.00 Y320.00"));
    EXPECT_EQ(picks[9], QStringLiteral("g0 X20.00 Y320.00"));
    // The range's first cell is placed at (-400, 0); the others relative to it.
    const QStringList places = PlaceMoves(code.Lines);
    EXPECT_EQ(places[0], QStringLiteral("g0 X-400.00 Y0.00"));
    EXPECT_EQ(places[3], QStringLiteral("g0 X-400.00 Y30.00"));

    // Tiles 0 to 3 come from feeders 1 to 4 and their pallet origins.
    MakeGrid(1, 4, 10, 0, 4, {{0, 1, 2, 3}});
    code = GenerateRobotCodeForPage(Page(4, 1), 0, 0);
    ASSERT_TRUE(code.Ok);
    picks = PickMoves(code.Lines);
    EXPECT_EQ(picks, QStringList({"g0 X0.00 Y0.00", "g0 X0.00 Y300.00", "g0 X0.00 Y0.00", "g0 X0.00 Y0.00"}));
    for (int f = 1; f <= 4; ++f)
        EXPECT_TRUE(code.Lines.contains(QStringLiteral("(***Feeder ID%1  ===================================***)").arg(f)));

    // 81 cells of one tile: a new pallet after the 80th place sequence and
    // its empty line, and the 81st pick from the pallet's first slot again.
    MakeGrid(9, 9, 10, 0, 2, {}, 1);
    code = GenerateRobotCodeForPage(Page(9, 9), 0, 0);
    ASSERT_TRUE(code.Ok);
    const QString change = QStringLiteral("(***change new panel! ----------------------------------***)");
    EXPECT_EQ(code.Lines.count(change), 1);
    const qsizetype at = code.Lines.indexOf(change);
    // Before it: the 80th cell's 15 lines, ending in the place sequence and an empty line.
    EXPECT_EQ(code.Lines[at - 1], QString());
    EXPECT_EQ(code.Lines[at - 2], QStringLiteral("G4P 500"));
    EXPECT_EQ(code.Lines[at - 3], QStringLiteral("M101"));
    EXPECT_EQ(code.Lines[at + 1], QStringLiteral("g0 X0.00 Y300.00"));
    EXPECT_EQ(PickMoves(code.Lines).size(), 81);
    EXPECT_TRUE(code.Lines.contains(QStringLiteral("(***Tile count: 81  ***)")));
}

TEST(RobotCode, LineCounts)
{
    struct Case {
        const char* name;
        int rows, cols;
        int32_t tiles;
        int32_t fill;
        TpageoptionTiles page;
        int32_t px, py;
        qsizetype lines;
    } cases[] = {
        // 1 + 131 x 4 + 25 x 15 + 2: every tile has its block, used or not.
        {"25 cells of a 131-tile library", 5, 5, 131, 2, Page(5, 5), 0, 0, 902},
        // A page beyond the mosaic: the page line, empty blocks and the end.
        {"page beyond the mosaic across", 5, 5, 131, 2, Page(5, 5), 1, 0, 1 + 131 * 4 + 2},
        {"page beyond the mosaic down", 5, 5, 131, 2, Page(5, 5), 0, 3, 1 + 131 * 4 + 2},
        // Far beyond the grid's capacity: nothing is read past it.
        {"page far beyond the grid", 5, 5, 131, 2, Page(100, 100), 100, 100, 1 + 131 * 4 + 2},
        // The last page across holds only what is left of the mosaic.
        {"short last page", 5, 7, 3, 0, Page(5, 5), 1, 0, 1 + 3 * 4 + 10 * 15 + 2},
        // Cells without a tile are not placed.
        {"cells without a tile", 5, 5, 3, -1, Page(5, 5), 0, 0, 1 + 3 * 4 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeGrid(c.rows, c.cols, 10, 1, c.tiles, {}, c.fill);
        const TRobotCode code = GenerateRobotCodeForPage(c.page, c.px, c.py);
        ASSERT_TRUE(code.Ok) << code.Error.toStdString();
        EXPECT_EQ(code.Lines.size(), c.lines);
        EXPECT_EQ(code.Lines.first(), QStringLiteral("(** Page X%1Y%2  **)").arg(c.px).arg(c.py));
        EXPECT_EQ(code.Lines.last(), QStringLiteral("g0 X0.00 Y0.00"));
    }
}

TEST(RobotCode, TilesWithoutAFeederPalletAreRefusedBeforeAnyLine)
{
    // Tiles 4 and 9 have no pallet origin; tile 12 lies outside the page.
    MakeGrid(2, 4, 10, 0, 13, {{0, 4, 9, 12}, {4, 1, 3, -1}});
    TRobotCode code = GenerateRobotCodeForPage(Page(3, 2), 0, 0);
    EXPECT_FALSE(code.Ok);
    EXPECT_TRUE(code.Lines.isEmpty());
    EXPECT_EQ(code.UnfedTiles, QList<int32_t>({4, 9}));
    EXPECT_TRUE(code.Error.contains(QStringLiteral("4, 9."))) << code.Error.toStdString();

    // The same library on a page of fed tiles only.
    MakeGrid(2, 4, 10, 0, 13, {{0, 1, 2, 3}, {3, 2, 1, 0}});
    code = GenerateRobotCodeForPage(Page(4, 2), 0, 0);
    EXPECT_TRUE(code.Ok);
    EXPECT_EQ(code.Lines.size(), 1 + 13 * 4 + 8 * 15 + 2);

    // A long list is cut in the message, not in the list.
    MakeGrid(5, 10, 10, 0, 60);
    for (int i = 0; i < 50; ++i)
        mproject->Cells[i / 10][i % 10].TileID = 4 + i;
    code = GenerateRobotCodeForPage(Page(10, 5), 0, 0);
    EXPECT_EQ(code.UnfedTiles.size(), 50);
    EXPECT_TRUE(code.Error.contains(QStringLiteral("and 30 more"))) << code.Error.toStdString();
}

TEST(RobotCode, PageRangesAndCounts)
{
    struct Case {
        int32_t cells, perPage, pages;
    } counts[] = {{48, 24, 2}, {50, 24, 3}, {1, 100, 1}, {100, 1, 100}, {0, 10, 0}, {10, 0, 0}};
    for (const Case& c : counts)
        EXPECT_EQ(RobotPage_Count(c.cells, c.perPage), c.pages) << c.cells << " / " << c.perPage;

    struct Range {
        int32_t px, py;
        TRobotCellRange r;
    } ranges[] = {{0, 0, {0, 0, 23, 9}}, {2, 0, {48, 0, 49, 9}}, {1, 1, {24, 10, 47, 12}}, {3, 2, {72, 20, 49, 12}}};
    for (const Range& c : ranges) {
        SCOPED_TRACE(testing::Message() << "page " << c.px << ", " << c.py);
        const TRobotCellRange r = RobotPage_CellRange(Page(24, 10), 50, 13, c.px, c.py);
        EXPECT_EQ(r.x0, c.r.x0);
        EXPECT_EQ(r.y0, c.r.y0);
        EXPECT_EQ(r.x1, c.r.x1);
        EXPECT_EQ(r.y1, c.r.y1);
    }
}

TEST(RobotCode, NumbersHaveTwoDecimalsAndAPoint)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {{0, "0.00"},          {300, "300.00"},      {-400, "-400.00"}, {14.75, "14.75"},
                 {2.125, "2.12"},      {2.375, "2.38"},      {-0.004, "-0.00"}, {1e6, "1000000.00"},
                 {1.005, "1.00"},      {-370.5, "-370.50"}};
    const CommaLocale comma;
    for (const Case& c : cases)
        EXPECT_EQ(RobotNumber(c.value), QString::fromLatin1(c.text)) << c.value;
    EXPECT_EQ(RobotMoveLine(20, -0.5), QStringLiteral("g0 X20.00 Y-0.50"));
}

TEST(RobotCode, SavedFileHoldsOneLinePerLine)
{
    QTemporaryDir dir;
    const QStringList lines{"(** Page X0Y0  **)", "", "g0 X0.00 Y0.00"};
    const QString file = dir.filePath(QStringLiteral("Robot_X0Y0.txt"));
    QString error;
    ASSERT_TRUE(RobotCode_Save(lines, file, &error)) << error.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("(** Page X0Y0  **)\n\ng0 X0.00 Y0.00\n"));
    EXPECT_EQ(RobotCode_FileName(3, 12), QStringLiteral("Robot_X3Y12"));

    const QString blocked = dir.filePath(QStringLiteral("no such folder/code.txt"));
    EXPECT_FALSE(RobotCode_Save(lines, blocked, &error));
    EXPECT_TRUE(error.contains(blocked)) << error.toStdString();
}

TEST(RobotCode, SettingsStartFromTheirTable)
{
    RobotPara.FeedHcc = 3;
    RobotPara.Zero_Feed[1] = {7, 7};
    ResetRobotPara();
    EXPECT_EQ(RobotPara.FeedHcc, 8);
    EXPECT_EQ(RobotPara.FeedVcc, 10);
    EXPECT_EQ(RobotPara.Zero_Feed[1], (TPointF{0, 300}));
    EXPECT_EQ(RobotPara.Zero_workarea, (TPointF{-500, 0}));

    // A changed table moves the picks and the pallet change.
    MakeGrid(1, 3, 10, 0, 1, {}, 0);
    TrobotPara para = RobotParaDefaults;
    para.Zero_Feed[0] = {5, 6};
    para.FeedHcc = 1;
    para.FeedVcc = 2;
    para.FeedCellHt = 2.5f;
    const TRobotCode code = GenerateRobotCodeForRange(0, 0, 2, 0, para);
    ASSERT_TRUE(code.Ok);
    EXPECT_EQ(PickMoves(code.Lines), QStringList({"g0 X5.00 Y6.00", "g0 X5.00 Y8.50", "g0 X5.00 Y6.00"}));
    EXPECT_EQ(code.Lines.count(QStringLiteral("(***change new panel! ----------------------------------***)")), 1);
    EXPECT_EQ(code.Lines.last(), QStringLiteral("g0 X5.00 Y6.00"));
}
