// Pattern rectangles, the pattern file format, refusals and the sample files.
#include "EngineState.h"
#include "Patterns.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

QString SamplePattern(const QString& name)
{
    // Sample pattern files are read from resources/patterns under the source tree.
    return QDir(SourceDir()).filePath(QStringLiteral("resources/patterns/") + name);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Patterns, DefaultIsAPlainGrid)
{
    const TpatternCfg p = Pattern_Default();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // Cell width 10 and height 5 with gaps 1 and 2 give steps of 11 and 7; cell (2, 1),
            // for example, is {22, 7, 32, 12}.
            const TRectF r = Pattern_CellRect(x, y, p, 10, 5, 1, 2);
            EXPECT_EQ(r, (TRectF{x * 11.0f, y * 7.0f, x * 11.0f + 10, y * 7.0f + 5}));
            EXPECT_EQ(Pattern_CellShape(p, x, y), 1);
        }
}

TEST(Patterns, SampleFilesGivePlacementAndShape)
{
    TpatternCfg brick = Pattern_Default();
    ASSERT_TRUE(Pattern_LoadFile(brick, SamplePattern(QStringLiteral("10_Rectangle_21.pat"))));
    // In the brick sample odd rows shift by half a cell: row 1 starts at 5, so cell (1, 1) starts
    // at 11 + 5 = 16, and rows step by 5 + 1 = 6.
    EXPECT_EQ(Pattern_CellRect(0, 0, brick, 10, 5, 1, 1), (TRectF{0, 0, 10, 5}));
    EXPECT_EQ(Pattern_CellRect(0, 1, brick, 10, 5, 1, 1), (TRectF{5, 6, 15, 11}));
    EXPECT_EQ(Pattern_CellRect(1, 1, brick, 10, 5, 1, 1), (TRectF{16, 6, 26, 11}));

    TpatternCfg tri = Pattern_Default();
    ASSERT_TRUE(Pattern_LoadFile(tri, SamplePattern(QStringLiteral("30_triangle_2.pat"))));
    // Triangle columns step by half a cell width, 10 / 2 = 5, so columns 2 and 3 start at 10 and
    // 15; column 2 gets shape 30 and column 3 gets shape 32.
    EXPECT_FLOAT_EQ(Pattern_CellRect(2, 0, tri, 10, 10, 0, 0).Left, 10);
    EXPECT_EQ(Pattern_CellShape(tri, 2, 0), 30);
    EXPECT_FLOAT_EQ(Pattern_CellRect(3, 0, tri, 10, 10, 0, 0).Left, 15);
    EXPECT_EQ(Pattern_CellShape(tri, 3, 0), 32);

    // A column offset can move cells above the first row.
    TpatternCfg up = Pattern_Default();
    up.HorzGroupCount = 2;
    // The offset is a fraction of the cell height: -0.5 x 10 puts column 1's top at -5.
    up.CellGroup[0][1].Voffset = -0.5;
    EXPECT_FLOAT_EQ(Pattern_CellRect(1, 0, up, 10, 10, 0, 0).Top, -5);
}

TEST(Patterns, AllSixteenSampleFilesAreValid)
{
    const char* names[] = {"10_Rectangle",  "10_Rectangle_11", "10_Rectangle_12", "10_Rectangle_21",
                           "10_Rectangle_22", "20_Ellipse",     "20_Ellipse_11",   "20_Ellipse_12",
                           "20_Ellipse_21", "20_Ellipse_22",    "30_triangle_1",   "30_triangle_2",
                           "40_rhombus",    "40_rhombus_2",     "60_hexagon",      "61_hexagon"};
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const QString path = SamplePattern(QString::fromLatin1(n) + QStringLiteral(".pat"));
        // 2832 bytes is 272 header bytes plus 8 rows of 320 bytes, each row 8 groups of 40 bytes,
        // as the offsets in the tests below use.
        EXPECT_EQ(QFileInfo(path).size(), 2832);
        TpatternCfg p;
        QString error;
        EXPECT_TRUE(Pattern_LoadFile(p, path, &error)) << error.toStdString();
        // Each sample has an empty name, and its top-level Hscale, a float, matches group (0,
        // 0)'s, held as a double.
        EXPECT_EQ(p.Name.Len, 0);
        EXPECT_EQ(p.Hscale, static_cast<float>(p.CellGroup[0][0].Hscale));
        QImage preview(path + QStringLiteral(".jpg"));
        EXPECT_EQ(preview.size(), QSize(256, 256));
    }
    TpatternCfg hex;
    ASSERT_TRUE(Pattern_LoadFile(hex, SamplePattern(QStringLiteral("60_hexagon.pat"))));
    EXPECT_EQ(hex.HorzGroupCount, 1);
    EXPECT_EQ(hex.VertGroupCount, 2);
    EXPECT_DOUBLE_EQ(hex.CellGroup[1][0].Vscale, 0.75);
    EXPECT_DOUBLE_EQ(hex.CellGroup[1][0].Hoffset, 0.5);
    TpatternCfg ell;
    ASSERT_TRUE(Pattern_LoadFile(ell, SamplePattern(QStringLiteral("20_Ellipse_12.pat"))));
    // Each scale is compared with a literal of its own type, since 0.88 as a float and as a double
    // are not equal.
    EXPECT_EQ(ell.Hscale, 0.88f);
    EXPECT_EQ(ell.CellGroup[0][1].Hscale, 0.88);
}

TEST(Patterns, FileLayoutIsFixed)
{
    TpatternCfg p = Pattern_Default();
    p.Name.assign(QStringLiteral("ab"));
    p.Hscale = 0.5f;
    p.HorzGroupCount = 3;
    p.VertGroupCount = 2;
    p.CellGroup[1][2].Shape = 61;
    p.CellGroup[1][2].ShapeRotate = 0.25f;
    p.CellGroup[1][2].Voffset = 0.75;
    const QByteArray b = Pattern_ToBytes(p);
    ASSERT_EQ(b.size(), 2832);
    // Byte 0 is the name's length, 2, and the name's characters follow from byte 1.
    EXPECT_EQ(b[0], 2);
    EXPECT_EQ(b.mid(1, 2), QByteArray("ab"));
    // All fields are little-endian: Hscale as a float at 252, the column count at 260 and the row
    // count at 264.
    EXPECT_EQ(qFromLittleEndian<float>(b.constData() + 252), 0.5f);
    EXPECT_EQ(qFromLittleEndian<int32_t>(b.constData() + 260), 3);
    EXPECT_EQ(qFromLittleEndian<int32_t>(b.constData() + 264), 2);
    // Group (row 1, column 2) starts at 272 + 320 x 1 + 40 x 2 = 672: shape at +0, rotation at +4,
    // the default scale 1.0 at +8 and Voffset at +32.
    const qsizetype g = 272 + 320 * 1 + 40 * 2;
    EXPECT_EQ(qFromLittleEndian<int32_t>(b.constData() + g), 61);
    EXPECT_EQ(qFromLittleEndian<float>(b.constData() + g + 4), 0.25f);
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + g + 8), 1.0);
    EXPECT_EQ(qFromLittleEndian<double>(b.constData() + g + 32), 0.75);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.pat"));
    ASSERT_TRUE(Pattern_SaveFile(p, path));
    TpatternCfg back;
    ASSERT_TRUE(Pattern_LoadFile(back, path));
    // Saving and then loading gives back a pattern equal in every field.
    EXPECT_EQ(back, p);
}

TEST(Patterns, BadFilesAreRefusedAndLeaveThePatternAsItWas)
{
    QTemporaryDir dir;
    TpatternCfg good = Pattern_Default();
    good.HorzGroupCount = 2;
    const QByteArray bytes = Pattern_ToBytes(good);

    // Each helper copies the valid bytes and overwrites one little-endian field, so each case
    // breaks one rule only.
    auto withInt = [&](qsizetype off, int32_t v) {
        QByteArray b = bytes;
        qToLittleEndian<int32_t>(v, b.data() + off);
        return b;
    };
    auto withDouble = [&](qsizetype off, double v) {
        QByteArray b = bytes;
        qToLittleEndian<double>(v, b.data() + off);
        return b;
    };
    // Wrong sizes, zero columns, nine rows and a non-finite double in a used group are refused;
    // group (0, 1), at 272 + 40, is in use because the file has 2 columns.
    struct Case {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"short", bytes.left(100)},
        {"long", bytes + QByteArray(4, '\0')},
        {"zero columns", withInt(260, 0)},
        {"nine rows", withInt(264, 9)},
        {"NaN offset", withDouble(272 + 40 + 24, std::numeric_limits<double>::quiet_NaN())},
        {"infinite scale", withDouble(272 + 8, std::numeric_limits<double>::infinity())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".pat"));
        WriteBytes(path, c.content);
        // A marked shape in the current pattern shows whether a refused load changed any of it.
        TpatternCfg current = Pattern_Default();
        current.CellGroup[0][0].Shape = 40;
        const TpatternCfg before = current;
        QString error;
        EXPECT_FALSE(Pattern_LoadFile(current, path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(current, before);
    }
    // A NaN in a group that is not used does not matter.
    const QString unused = dir.filePath(QStringLiteral("unused.pat"));
    // 272 + 320 x 7 + 24 falls in group (7, 0), a row the file's counts leave unused.
    WriteBytes(unused, withDouble(272 + 320 * 7 + 24, std::numeric_limits<double>::quiet_NaN()));
    TpatternCfg p;
    EXPECT_TRUE(Pattern_LoadFile(p, unused));
    // A missing file is no error for the pattern: it stays as it was.
    TpatternCfg missing = Pattern_Default();
    EXPECT_FALSE(Pattern_LoadFile(missing, dir.filePath(QStringLiteral("none.pat"))));
    EXPECT_EQ(missing, Pattern_Default());
}

TEST(Patterns, ListingTakesProgramPatternsFirstAndIsRepeatable)
{
    QTemporaryDir data, user;
    const QString oldData = DataPatternsDir, oldUser = UserPatternsDir;
    DataPatternsDir = data.path();
    UserPatternsDir = user.path();
    // notes.txt is not a pattern and must be left out of the listing.
    for (const char* n : {"b.pat", "a.pat", "notes.txt"})
        WriteBytes(data.filePath(QString::fromLatin1(n)), Pattern_ToBytes(Pattern_Default()));
    WriteBytes(user.filePath(QStringLiteral("a.pat")), Pattern_ToBytes(Pattern_Default()));
    // A folder whose name ends in .pat is not listed either.
    QDir(user.path()).mkdir(QStringLiteral("folder.pat"));

    // The stale entry shows that the lists are replaced, not appended to; the second call shows
    // that repeating adds nothing.
    QStringList names{QStringLiteral("stale")}, paths;
    Pattern_ListFiles(names, paths);
    Pattern_ListFiles(names, paths);
    // Program patterns come first, sorted by name though b.pat was written before a.pat, then the
    // user's; a.pat appears once from each folder, with paths parallel to names.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.pat"), QStringLiteral("b.pat"), QStringLiteral("a.pat")}));
    ASSERT_EQ(paths.size(), 3);
    EXPECT_EQ(paths[0], data.filePath(QStringLiteral("a.pat")));
    EXPECT_EQ(paths[2], user.filePath(QStringLiteral("a.pat")));

    // Folders that do not exist give two empty lists.
    DataPatternsDir = QStringLiteral("/nonexistent/patterns");
    UserPatternsDir = QStringLiteral("/nonexistent/user");
    Pattern_ListFiles(names, paths);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(paths.isEmpty());
    DataPatternsDir = oldData;
    UserPatternsDir = oldUser;
}
