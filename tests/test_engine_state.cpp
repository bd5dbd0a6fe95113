// Start-up objects, data folders, ring counts, rectangle scaling, random numbers.
#include "EngineRandom.h"
#include "EngineState.h"
#include "GoodTileList.h"
#include "LargeObjects.h"
#include "MosaicProject.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

TEST(EngineState, StartUpCreatesUserFoldersAndEmptyObjects)
{
    const QString docs = QDir::homePath() + QStringLiteral("/Documents/CorvalinPryx");
    EXPECT_EQ(QDir::cleanPath(UserDir), QDir::cleanPath(docs));
    for (const QString& dir : {UserDir, UserTilelibsDir, UserPatternsDir, UserProjectsDir, UserDLCsDir}) {
        SCOPED_TRACE(dir.toStdString());
        EXPECT_TRUE(QFileInfo(dir).isDir());
    }
    EXPECT_TRUE(UserProjectsDir.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(UserDLCsDir.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(AppRootDir.endsWith(QLatin1Char('/')));
    EXPECT_EQ(DataPatternsDir, AppRootDir + QStringLiteral("Data/Patterns"));

    ASSERT_NE(mproject, nullptr);
    ASSERT_NE(MainTilelib, nullptr);
    ASSERT_NE(EditTilelib, nullptr);
    ASSERT_NE(GoodTileList, nullptr);
    ASSERT_NE(CellEditorTileList, nullptr);
    EXPECT_EQ(MainTilelib->Count, 0);
    EXPECT_EQ(GoodTileList->Count, 0);
    EXPECT_EQ(mproject->cfg.Vcc, 0);
    EXPECT_EQ(mproject->Cells[50][50].TileID, -1);
    EXPECT_EQ(mproject->patterncfg.HorzGroupCount, 1);
    EXPECT_TRUE(MainImageBmp.isNull());
    EXPECT_EQ(RenderOption, TRenderOption{});
}

TEST(EngineState, RingCellCounts)
{
    struct Case {
        int ring, divisor;
        double rStart, rInc, space;
        int expected;
    } cases[] = {
        {0, 3, 100, 64, 64, 9},  {1, 3, 100, 64, 64, 15}, {4, 3, 100, 64, 64, 33}, {7, 3, 100, 64, 64, 51},
        {0, 0, 100, 64, 64, 9},  {1, 0, 100, 64, 64, 16}, {4, 0, 100, 64, 64, 34}, {7, 0, 100, 64, 64, 53},
        {0, 3, 0, 64, 64, 0},    {0, -2, 100, 64, 64, 9}, // a divisor below 1 changes nothing
        {3, 3, 100, 64, 0, 0},   {3, 3, 100, 64, -5, 0}, // no tangent space, no cells
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ring " << c.ring << " divisor " << c.divisor << " space " << c.space);
        EXPECT_EQ(Circle_RingCellCount(c.ring, c.divisor, c.rStart, c.rInc, c.space), c.expected);
    }
}

TEST(EngineState, RectScaleMultipliesAllFourSides)
{
    const TRectF r{2, 4, 10, 20};
    EXPECT_EQ(Rect_Scale(r, 1.0f), r);
    EXPECT_EQ(Rect_Scale(r, 0.5f), (TRectF{1, 2, 5, 10}));
}

TEST(EngineState, PathCombineUsesOneSeparator)
{
    EXPECT_EQ(PathCombine(QStringLiteral("/a/b/"), QStringLiteral("c")), QStringLiteral("/a/b/c"));
    EXPECT_EQ(PathCombine(QStringLiteral("/a/b"), QStringLiteral("c")), QStringLiteral("/a/b/c"));
    EXPECT_EQ(PathCombine(QStringLiteral("/"), QStringLiteral("c")), QStringLiteral("/c"));
}

TEST(EngineState, RandomIsInRangeAndRepeatableWhenSeeded)
{
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    RandSeed(7);
    int first[20];
    for (int& v : first) {
        v = Random(13);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 13);
    }
    RandSeed(7);
    for (int v : first)
        EXPECT_EQ(Random(13), v);
    // Every value of a small range turns up.
    bool seen[6] = {};
    for (int i = 0; i < 200; ++i)
        seen[Random(6)] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
}

// Memory of sizeof(T) bytes that holds other bytes than zeros, as reused
// memory may.
template <class T>
void* PatternedMemory()
{
    void* mem = ::operator new(sizeof(T));
    auto* words = static_cast<volatile uint64_t*>(mem);
    for (size_t i = 0; i < sizeof(T) / sizeof(uint64_t); ++i)
        words[i] = 0xA5A5A5A5A5A5A5A5ull;
    return mem;
}

// A library and a project start exactly as a plain new makes them.
static void ExpectAsPlain(const TTilelib& large)
{
    const auto plain = std::make_unique<TTilelib>();
    EXPECT_EQ(large.cfg, plain->cfg);
    EXPECT_EQ(large.Count, plain->Count);
    EXPECT_TRUE(std::equal(std::begin(large.items), std::end(large.items), std::begin(plain->items)));
    EXPECT_TRUE(std::equal(std::begin(large.ItemEnable), std::end(large.ItemEnable), std::begin(plain->ItemEnable)));
    EXPECT_EQ(large.FilesUnsynced, plain->FilesUnsynced);
}

static void ExpectAsPlain(const TMosaicProject& project)
{
    const auto plain = std::make_unique<TMosaicProject>();
    EXPECT_EQ(project.cfg, plain->cfg);
    EXPECT_EQ(project.patterncfg, plain->patterncfg);
    for (int y = 0; y < GridRowCapacity; ++y)
        EXPECT_TRUE(std::equal(std::begin(project.Cells[y]), std::end(project.Cells[y]), std::begin(plain->Cells[y])))
            << "row " << y;
    EXPECT_TRUE(std::equal(std::begin(project.AddonTiles), std::end(project.AddonTiles), std::begin(plain->AddonTiles)));
}

// The large objects are built without clearing their memory first: every
// member has its own initializer, so whatever the memory held, they start
// exactly as a plain new makes them.
TEST(EngineState, LargeObjectsStartAsPlainOnesOverAnyBytes)
{
    const std::unique_ptr<TTilelib> library(BuildLarge<TTilelib>(PatternedMemory<TTilelib>()));
    ExpectAsPlain(*library);
    const std::unique_ptr<TMosaicProject> project(BuildLarge<TMosaicProject>(PatternedMemory<TMosaicProject>()));
    ExpectAsPlain(*project);
}

// The large objects are built on touched pages, or a library in calloc's
// zero bytes (which its initializers must all match); they start exactly as a
// plain new makes them.
TEST(EngineState, LargeObjectsStartAsPlainOnes)
{
    const TZeroedLargePtr<TTilelib> library(NewZeroedLarge<TTilelib>());
    ExpectAsPlain(*library);
    const TLargePtr<TMosaicProject> project(NewLarge<TMosaicProject>());
    ExpectAsPlain(*project);
}
