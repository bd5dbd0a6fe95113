// The candidate list: ascending distances, ties in the order added, at most
// 100 entries keeping the smallest.
#include "GoodTileList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Lists the TileIDs of the first Count entries in list order, so one comparison checks both which
// tiles are held and their order.
std::vector<int> IdsOf(const TGoodTileList& l)
{
    std::vector<int> ids;
    for (int i = 0; i < l.Count; ++i)
        ids.push_back(l.Tiles[i].TileID);
    return ids;
}

} // namespace

TEST(GoodTileList, EqualDistancesKeepTheOrderAdded)
{
    TGoodTileList l;
    l.clear();
    // Distance 3 goes in front of both 5s, and 11, added after 10 at the same distance, stays
    // behind it, which gives {12, 10, 11}.
    l.TryAddTile(10, 5);
    l.TryAddTile(11, 5);
    l.TryAddTile(12, 3);
    EXPECT_EQ(IdsOf(l), (std::vector<int>{12, 10, 11}));
    EXPECT_EQ(l.Tiles[0].Diff, 3);
    EXPECT_EQ(l.Tiles[1].Diff, 5);
}

TEST(GoodTileList, FullListDropsEqualAndLetsSmallerIn)
{
    TGoodTileList l;
    l.clear();
    // Fills exactly 100 entries: ids 0 to 97 at distances 0 to 97, then ids 98 and 99 both at 900.
    for (int i = 0; i < 100; ++i)
        l.TryAddTile(i, i < 98 ? i : 900); // two entries of 900 at the end
    ASSERT_EQ(l.Count, 100);

    // 900 equals the largest distance held, and only a strictly smaller one may push an entry out
    // of a full list.
    l.TryAddTile(500, 900);
    EXPECT_EQ(l.Count, 100);
    EXPECT_EQ(l.Tiles[99].TileID, 99) << "an equal distance does not enter a full list";

    // 899 is below both 900s, so it lands after id 97 at index 98; id 98 shifts to 99 and id 99
    // falls off.
    l.TryAddTile(501, 899);
    EXPECT_EQ(l.Count, 100);
    EXPECT_EQ(l.Tiles[98].TileID, 501);
    EXPECT_EQ(l.Tiles[98].Diff, 899);
    EXPECT_EQ(l.Tiles[99].TileID, 98) << "the last entry falls off";
}

TEST(GoodTileList, TurnIsStoredWithTheTile)
{
    TGoodTileList l;
    l.clear();
    // The tile with turn 7 moves back one place when distance 10 goes in front of it, and its turn
    // moves with it; TryAddTile stores turn 0.
    l.TryAddTile_R(1, 7, 20);
    l.TryAddTile(2, 10);
    ASSERT_EQ(l.Count, 2);
    EXPECT_EQ(l.Tiles[0].TileID, 2);
    EXPECT_EQ(l.Tiles[0].R, 0);
    EXPECT_EQ(l.Tiles[1].TileID, 1);
    EXPECT_EQ(l.Tiles[1].R, 7);
}

TEST(GoodTileList, ClearEmptiesAndMarksEntries)
{
    TGoodTileList l;
    // Adding before clear checks that clear resets every slot of the array, not only the first
    // Count.
    l.TryAddTile(3, 4);
    l.clear();
    EXPECT_EQ(l.Count, 0);
    for (const TGoodTileRec& r : l.Tiles)
        EXPECT_EQ(r.TileID, -1);
}

TEST(GoodTileList, InsertOutsideTheArrayIsRefused)
{
    TGoodTileList l;
    l.clear();
    // Index 0 is valid in an empty list; 100 is one past the last slot and -1 is before the first,
    // so neither adds anything.
    l.insert(0, 1, 1);
    l.insert(100, 2, 2);
    l.insert(-1, 3, 3);
    EXPECT_EQ(IdsOf(l), (std::vector<int>{1}));
}

// Whatever the sequence, the list is the first 100 of the candidates sorted
// stably by distance.
TEST(GoodTileList, KeepsTheSmallestInStableOrder)
{
    std::mt19937 rng(5);
    // Sizes around the capacity of 100: empty, one entry, one short, exactly full, one over and
    // far over.
    const int sizes[] = {0, 1, 99, 100, 101, 2049};
    const int spreads[] = {3, 50, 100000}; // many ties to few
    for (int n : sizes)
        for (int spread : spreads) {
            SCOPED_TRACE(testing::Message() << n << " candidates, distances below " << spread);
            std::uniform_int_distribution<int> diff(0, spread - 1);
            std::vector<std::pair<int, int>> added; // (diff, id)
            TGoodTileList l;
            l.clear();
            for (int id = 0; id < n; ++id) {
                const int d = diff(rng);
                added.emplace_back(d, id);
                // Turn id % 12 lets the checks below see that each turn travels with its own tile.
                l.TryAddTile_R(id, id % 12, d);
            }
            // Sorting stably by distance alone keeps equal distances in id order, which is the
            // order they were added.
            std::stable_sort(added.begin(), added.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            const int expected = std::min(n, 100);
            ASSERT_EQ(l.Count, expected);
            for (int i = 0; i < expected; ++i) {
                EXPECT_EQ(l.Tiles[i].TileID, added[i].second);
                EXPECT_EQ(l.Tiles[i].Diff, added[i].first);
                EXPECT_EQ(l.Tiles[i].R, added[i].second % 12);
            }
        }
}
