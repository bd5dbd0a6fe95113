// Robot motion code: the whole text of a small page (under a locale whose
// decimal separator is a comma), feeder pallets of every tile a library can
// hold, pick positions, the first cell's place move, the pallet change, the
// per-tile code with its fills, line counts, pages beyond the mosaic, page
// ranges, number format and the saved file.
#include "EngineRandom.h"
#include "MosaicFixture.h"
#include "RobotCode.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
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

// The X and Y of a move line "g0 X<x> Y<y>".
QPointF MovePoint(const QString& line)
{
    static const QRegularExpression move(QStringLiteral("^g0 X *(-?[0-9]+\\.[0-9]{2}) Y *(-?[0-9]+\\.[0-9]{2})$"));
    const QRegularExpressionMatch m = move.match(line);
    EXPECT_TRUE(m.hasMatch()) << line.toStdString();
    return QPointF(m.captured(1).toDouble(), m.captured(2).toDouble());
}

const QString FillDone = QStringLiteral("(***Fill it==================)");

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
             << Cell("g0 X0.00 Y600.00", "g0 X-400.00 Y14.75") << QStringLiteral("(***Tile count: 1  ***)")
             << QString() << QString()
             << QStringLiteral("(***Finished, return to zero pos ----------------------------------***)")
             << QStringLiteral("g0 X0.00 Y0.00");

    RecordingBar bar;
    const QStringList code = GenerateRobotCodeForPage(Page(3, 2), 0, 0, &bar);
    EXPECT_EQ(code.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(bar.Max, 6) << "the bar counts the cells of the range";
    ASSERT_FALSE(bar.Values.empty());
    EXPECT_EQ(bar.Values.back(), 0);
    EXPECT_GT(bar.Events, 0);
}

TEST(RobotCode, PicksPlacesAndPalletChanges)
{
    // Eleven cells of tile 1 (feeder 2) down one column: the pallet fills
    // row by row, eight slots across.
    MakeGrid(11, 1, 10, 0, 2, {}, 1);
    QStringList code = GenerateRobotCodeForPage(Page(1, 11), 0, 0);
    const QStringList picks = PickMoves(code);
    ASSERT_EQ(picks.size(), 11);
    EXPECT_EQ(picks[0], QStringLiteral("g0 X0.00 Y300.00"));
    EXPECT_EQ(picks[7], QStringLiteral("g0 X140.00 Y300.00"));
    EXPECT_EQ(picks[8], QStringLiteral("g0 X0.00 Y320.00"));
    EXPECT_EQ(picks[9], QStringLiteral("g0 X20.00 Y320.00"));
    // The range's first cell is placed at (-400, 0); the others relative to it.
    const QStringList places = PlaceMoves(code);
    EXPECT_EQ(places[0], QStringLiteral("g0 X-400.00 Y0.00"));
    EXPECT_EQ(places[3], QStringLiteral("g0 X-400.00 Y30.00"));

    // 81 cells of one tile: a new pallet after the 80th place sequence and
    // its empty line, and the 81st pick from the pallet's first slot again.
    MakeGrid(9, 9, 10, 0, 2, {}, 1);
    code = GenerateRobotCodeForPage(Page(9, 9), 0, 0);
    const QString change = QStringLiteral("(***change new panel! ----------------------------------***)");
    EXPECT_EQ(code.count(change), 1);
    const qsizetype at = code.indexOf(change);
    // Before it: the 80th cell's 15 lines, ending in the place sequence and an empty line.
    EXPECT_EQ(code[at - 1], QString());
    EXPECT_EQ(code[at - 2], QStringLiteral("G4P 500"));
    EXPECT_EQ(code[at - 3], QStringLiteral("M101"));
    EXPECT_EQ(code[at + 1], QStringLiteral("g0 X0.00 Y300.00"));
    EXPECT_EQ(PickMoves(code).size(), 81);
    EXPECT_TRUE(code.contains(QStringLiteral("(***Tile count: 81  ***)")));
}

// One tile used n times in a 12 x 10 grid: where the page code picks it
// (its feeder's pallet) and how the per-tile code fills and places it.
TEST(RobotCode, FeedersAndFillsPerTile)
{
    struct Case {
        int32_t tile, uses;
        const char* firstPick; // the feeder's pallet origin
        const char* lastPick;
        std::vector<int> placesPerFill; // places after each fill, in order
    } cases[] = {
        {0, 1, "g0 X0.00 Y0.00", "g0 X0.00 Y0.00", {1}},
        {1, 10, "g0 X0.00 Y300.00", "g0 X20.00 Y320.00", {10}},
        {2, 11, "g0 X0.00 Y600.00", "g0 X40.00 Y620.00", {11}},
        // A fill before the first and before the twelfth tile.
        {3, 12, "g0 X0.00 Y900.00", "g0 X60.00 Y920.00", {11, 1}},
        {4, 22, "g0 X0.00 Y1200.00", "g0 X100.00 Y1240.00", {11, 11}},
        {59, 23, "g0 X0.00 Y17700.00", "g0 X120.00 Y17740.00", {11, 11, 1}},
        // The last tile a library can hold.
        {TileCapacity - 1, 2, "g0 X0.00 Y614400.00", "g0 X20.00 Y614400.00", {2}},
        {7, 0, nullptr, nullptr, {}},
    };
    constexpr int Rows = 10, Cols = 12;
    RandSeed(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tile " << c.tile << " used " << c.uses << " times");
        // The uses spread over the grid, one every fifth cell, column by column.
        MakeGrid(Rows, Cols, 10, 2, std::max(60, c.tile + 1));
        std::vector<QPointF> centres;
        for (int i = 0; i < c.uses; ++i) {
            TCell& cell = mproject->Cells[(5 * i) % Rows][(5 * i) / Rows];
            cell.TileID = c.tile;
            centres.push_back(cell.CellRectReal.CenterPoint().toQPointF());
        }
        std::sort(centres.begin(), centres.end(), [](QPointF a, QPointF b) {
            return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
        });

        const QStringList page = GenerateRobotCodeForPage(Page(Cols, Rows), 0, 0);
        const QStringList picks = PickMoves(page);
        ASSERT_EQ(picks.size(), c.uses);
        if (c.uses > 0) {
            EXPECT_EQ(picks.first(), QString::fromLatin1(c.firstPick));
            EXPECT_EQ(picks.last(), QString::fromLatin1(c.lastPick));
        }

        const QStringList code = GenerateRobotCodeForTile(c.tile);
        EXPECT_EQ(code.first(), QStringLiteral("(***Tile ID%1  ===========================***)").arg(c.tile));
        EXPECT_EQ(code.last(), QStringLiteral("( total count---------%1-----)").arg(c.uses));
        // Each fill: the move to feeder 1, the fill moves, then its line.
        std::vector<int> placesPerFill;
        int placed = 0;
        for (qsizetype i = 1; i + 1 < code.size();) {
            if (code[i] == QLatin1String("g0 X0.00 Y0.00")) {
                const QStringList fill = code.mid(i + 1, 9);
                EXPECT_EQ(fill, QStringList({"M201", "G4P 1000", "g0 X15 y0", "g0 X15 y15", "g0 X0 y15", "g0 X0 y0",
                                             "M101", "G4P 500", FillDone}));
                placesPerFill.push_back(0);
                i += 10;
                continue;
            }
            // A place: the move over the cell, then the tile let go near it.
            ASSERT_FALSE(placesPerFill.empty()) << "a tile placed before the first fill";
            ASSERT_LT(placed, c.uses);
            const QPointF cell = MovePoint(code[i]);
            EXPECT_EQ(cell, centres[placed] + QPointF(-400, 0));
            EXPECT_EQ(code.mid(i + 1, 2), QStringList({"M201", "G4P 500"}));
            const QPointF let = MovePoint(code[i + 3]) - cell;
            EXPECT_TRUE(let.x() >= -5 && let.x() <= 5 && let.y() >= 5 && let.y() <= 14)
                << let.x() << ", " << let.y();
            EXPECT_EQ(code.mid(i + 4, 3), QStringList({"M101", "G4P 500", ""}));
            ++placesPerFill.back();
            ++placed;
            i += 7;
        }
        EXPECT_EQ(placesPerFill, c.placesPerFill);
    }

    // Cells without a tile, or with an id the library does not hold, are
    // no tile's cells.
    for (const int32_t id : {-1, 60}) {
        SCOPED_TRACE(id);
        MakeGrid(Rows, Cols, 10, 2, 60, {}, id);
        EXPECT_EQ(GenerateRobotCodeForTile(id).size(), 2);
    }
}

TEST(RobotCode, PerTileOffsetsCoverTheirWholeRange)
{
    // Every cell of a full grid holds tile 0: the offsets of the places
    // reach both ends of their ranges and never beyond.
    MakeGrid(MaxGridRows, MaxGridCols, 10, 0, 1, {}, 0);
    RandSeed(11);
    const QStringList code = GenerateRobotCodeForTile(0);
    double minX = 99, maxX = -99, minY = 99, maxY = -99;
    int places = 0;
    for (qsizetype i = 0; i + 3 < code.size(); ++i)
        if (code[i + 1] == QLatin1String("M201") && code[i + 2] == QLatin1String("G4P 500") &&
            code[i + 4] == QLatin1String("M101")) {
            const QPointF d = MovePoint(code[i + 3]) - MovePoint(code[i]);
            minX = std::min(minX, d.x());
            maxX = std::max(maxX, d.x());
            minY = std::min(minY, d.y());
            maxY = std::max(maxY, d.y());
            ++places;
        }
    EXPECT_EQ(places, MaxGridRows * MaxGridCols);
    EXPECT_EQ(minX, -5);
    EXPECT_EQ(maxX, 5);
    EXPECT_EQ(minY, 5);
    EXPECT_EQ(maxY, 14);
    EXPECT_EQ(code.count(FillDone), (MaxGridRows * MaxGridCols + 10) / 11);
}

TEST(RobotCode, EveryTileALibraryCanHoldHasAPalletOfItsOwn)
{
    // One cell of each tile, the whole library on one page: each feeder's
    // first pick is its pallet origin.
    MakeGrid(MaxGridRows, MaxGridCols, 10, 0, TileCapacity);
    for (int32_t t = 0; t < TileCapacity; ++t)
        mproject->Cells[t % MaxGridRows][t / MaxGridRows].TileID = t;
    const QStringList code = GenerateRobotCodeForPage(Page(MaxGridCols, MaxGridRows), 0, 0);
    const QStringList picks = PickMoves(code);
    ASSERT_EQ(picks.size(), TileCapacity);
    EXPECT_EQ(picks[0], QStringLiteral("g0 X0.00 Y0.00"));
    EXPECT_EQ(picks[1], QStringLiteral("g0 X0.00 Y300.00"));

    // A pallet covers its slots, each a pitch wide and high; no two pallets
    // may share any of it.
    const TrobotPara& para = RobotParaDefaults;
    const QSizeF pallet(para.FeedHcc * double(para.FeedCellWd), para.FeedVcc * double(para.FeedCellHt));
    std::vector<QRectF> pallets;
    for (const QString& pick : picks)
        pallets.emplace_back(MovePoint(pick), pallet);
    int overlaps = 0;
    for (size_t i = 0; i < pallets.size(); ++i)
        for (size_t j = i + 1; j < pallets.size(); ++j)
            if (pallets[i].intersects(pallets[j]) && ++overlaps <= 3)
                ADD_FAILURE() << "feeders " << i + 1 << " and " << j + 1 << " overlap";
    EXPECT_EQ(overlaps, 0);
}

TEST(RobotCode, LineCounts)
{
    constexpr int32_t InTurn = -2; // the cells take the library's tiles in turn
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
        // Every tile of the library placed on the page.
        {"10 x 10 cells of a 60-tile library", 10, 10, 60, InTurn, Page(10, 10), 0, 0, 1 + 60 * 4 + 100 * 15 + 2},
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
        if (c.fill == InTurn)
            for (int i = 0; i < c.rows * c.cols; ++i)
                mproject->Cells[i / c.cols][i % c.cols].TileID = i % c.tiles;
        const QStringList code = GenerateRobotCodeForPage(c.page, c.px, c.py);
        EXPECT_EQ(code.size(), c.lines);
        EXPECT_EQ(code.first(), QStringLiteral("(** Page X%1Y%2  **)").arg(c.px).arg(c.py));
        EXPECT_EQ(code.last(), QStringLiteral("g0 X0.00 Y0.00"));
    }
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
    RobotPara.FeedStep = {7, 7};
    ResetRobotPara();
    EXPECT_EQ(RobotPara.FeedHcc, 8);
    EXPECT_EQ(RobotPara.FeedVcc, 10);
    EXPECT_EQ(RobotPara.Zero_Feed, (TPointF{0, 0}));
    EXPECT_EQ(RobotPara.FeedStep, (TPointF{0, 300}));
    EXPECT_EQ(RobotPara.Zero_workarea, (TPointF{-500, 0}));

    // A changed table moves the picks, the pallet change and the way home.
    MakeGrid(1, 4, 10, 0, 2, {{0, 0, 0, 1}});
    TrobotPara para = RobotParaDefaults;
    para.Zero_Feed = {5, 6};
    para.FeedStep = {250, 0};
    para.FeedHcc = 1;
    para.FeedVcc = 2;
    para.FeedCellHt = 2.5f;
    const QStringList code = GenerateRobotCodeForRange(0, 0, 3, 0, para);
    EXPECT_EQ(PickMoves(code),
              QStringList({"g0 X5.00 Y6.00", "g0 X5.00 Y8.50", "g0 X5.00 Y6.00", "g0 X255.00 Y6.00"}));
    EXPECT_EQ(code.count(QStringLiteral("(***change new panel! ----------------------------------***)")), 1);
    EXPECT_EQ(code.last(), QStringLiteral("g0 X5.00 Y6.00"));
}
