// The tile library in memory and its file "imagelib.dat": the stored layout,
// round trips, shorter files, refusal of damaged or hostile files, the header
// readers and the listing of library folders.
#include "TileLibrary.h"

#include "EngineState.h"
#include "LargeObjects.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr qint64 FullFileSize = 66710093;
constexpr qsizetype Header = 800;
constexpr qsizetype Slot = 32557;

// Deterministic non-trivial contents for every field of a statistics record,
// the never-filled hsl blocks included, so that a swapped or shifted field shows.
void FillInfo(TimgColorInfo& info, uint32_t seed)
{
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&x]() {
        x = x * 1664525u + 1013904223u;
        return x;
    };
    auto fill = [&](TColorInfo15& c) {
        c.Lab = {float(next() % 101), float(int(next() % 256) - 128), float(int(next() % 256) - 128), 1.0f};
        c.hsl = {float(next() % 1000) / 7.0f, float(next() % 100), -float(next() % 50)};
        c.rgb = next();
        c.rgba = {uint8_t(next()), uint8_t(next()), uint8_t(next()), uint8_t(next())};
    };
    fill(info.ci1);
    for (auto& c : info.ci4)
        fill(c);
    for (auto& c : info.ci64)
        fill(c);
}

void FillTile(TTile& t, int i, const QString& name)
{
    t.filename.assign(name);
    t.MarkNew = i % 2 == 0;
    t.MarkDel = i % 3 == 0;
    t.usecount = i * 7 - 3;
    FillInfo(t.ICinfo, uint32_t(i) * 13);
    for (int k = 0; k < TileTurns; ++k)
        FillInfo(t.ICinfoS[k], uint32_t(i) * 13 + 1 + uint32_t(k));
}

// A library with every kind of field set, including slots beyond Count.
std::unique_ptr<TTilelib> SampleLib(const QString& root, int count)
{
    auto lib = std::make_unique<TTilelib>();
    lib->cfg.Rootpath.assign(root);
    lib->cfg.brand.assign(QStringLiteral("Maker é"));
    lib->cfg.name.assign(QStringLiteral("photo sample"));
    lib->cfg.Widthf = 8.5f;
    lib->cfg.Heightf = 6.25f;
    lib->cfg.SizeUnit = 2;
    lib->cfg.DPI = 200;
    lib->cfg.widthPx = 66;
    lib->cfg.heightPx = 50;
    lib->cfg.shape = 0;
    lib->Count = count;
    for (int i = 0; i < count; ++i)
        FillTile(lib->items[i], i, QStringLiteral("tile%1.jpg").arg(i));
    // A name shortened in memory keeps its old bytes beyond the length; they
    // are stored as held.
    lib->items[0].filename.Text[40] = 'z';
    FillTile(lib->items[TileCapacity - 1], 999, QStringLiteral("last.png"));
    for (int i = 0; i < TileCapacity; ++i)
        lib->ItemEnable[i] = i % 5 == 1;
    return lib;
}

void CopyLib(TTilelib& dst, const TTilelib& src)
{
    dst.cfg = src.cfg;
    dst.Count = src.Count;
    std::copy(src.items, src.items + TileCapacity, dst.items);
    std::copy(src.ItemEnable, src.ItemEnable + TileCapacity, dst.ItemEnable);
}

bool SameLib(const TTilelib& a, const TTilelib& b)
{
    return a.cfg == b.cfg && a.Count == b.Count && std::equal(a.items, a.items + TileCapacity, b.items) &&
           std::equal(a.ItemEnable, a.ItemEnable + TileCapacity, b.ItemEnable);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

int32_t I32At(const QByteArray& d, qsizetype off)
{
    return qFromLittleEndian<int32_t>(d.constData() + off);
}

void PutI32(QByteArray& d, qsizetype off, int32_t v)
{
    qToLittleEndian<int32_t>(v, d.data() + off);
}

// The bytes of a file written with only `records` tile records: the header,
// the first records and their enable bytes, cut from a full file.
QByteArray ShorterFile(const QByteArray& full, int records)
{
    const qsizetype enableBase = Header + 32556 * qsizetype(TileCapacity);
    return full.left(Header + 32556 * qsizetype(records)) + full.mid(enableBase, records);
}

class TileLibraryFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        root_ = dir_.path() + QLatin1Char('/');
        source_ = SampleLib(root_, 3);
        QString error;
        ASSERT_TRUE(source_->SaveTilelib(&error)) << error.toStdString();
        full_ = ReadAll(Tilelib_DatFile(root_));
    }

    QString datFile() const { return Tilelib_DatFile(root_); }

    QTemporaryDir dir_;
    QString root_;
    std::unique_ptr<TTilelib> source_;
    QByteArray full_;
};

TEST_F(TileLibraryFile, StoredLayoutAtItsOffsets)
{
    ASSERT_EQ(full_.size(), FullFileSize);
    EXPECT_EQ(QFileInfo(datFile()).size(), FullFileSize);

    // Configuration and count.
    EXPECT_EQ(uint8_t(full_[0]), root_.toUtf8().size());
    EXPECT_EQ(full_.mid(1, root_.toUtf8().size()), root_.toUtf8());
    EXPECT_EQ(full_.mid(512, 13), QByteArray("\x0cphoto sample"));
    EXPECT_EQ(qFromLittleEndian<float>(full_.constData() + 768), 8.5f);
    EXPECT_EQ(I32At(full_, 776), 2);
    EXPECT_EQ(qFromLittleEndian<float>(full_.constData() + 780), 200.0f);
    EXPECT_EQ(I32At(full_, 784), 66);
    EXPECT_EQ(I32At(full_, 788), 50);
    EXPECT_EQ(I32At(full_, 796), 3);

    // Tile 1: name, marks, zeroed padding, use count, first statistics bytes.
    const qsizetype t1 = Header + 32556;
    const TTile& tile = source_->items[1];
    EXPECT_EQ(full_.mid(t1, 10), QByteArray("\x09tile1.jpg"));
    EXPECT_EQ(full_[t1 + 256], tile.MarkNew ? 1 : 0);
    EXPECT_EQ(full_[t1 + 257], tile.MarkDel ? 1 : 0);
    EXPECT_EQ(full_[t1 + 258], 0);
    EXPECT_EQ(full_[t1 + 259], 0);
    EXPECT_EQ(I32At(full_, t1 + 260), tile.usecount);
    EXPECT_EQ(qFromLittleEndian<float>(full_.constData() + t1 + 264), tile.ICinfo.ci1.Lab.X);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(full_.constData() + t1 + 264 + 28), tile.ICinfo.ci1.rgb);
    // ICinfoS[11].ci64[63].rgba.a is the last byte of the record.
    EXPECT_EQ(uint8_t(full_[t1 + 32556 - 1]), tile.ICinfoS[11].ci64[63].rgba.a);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(full_.constData() + t1 + 2748 + 2484 * 5 + 180 + 36 * 7 + 28),
              tile.ICinfoS[5].ci64[7].rgb);

    // Every slot is written whatever Count is, then the enable bytes.
    const qsizetype last = Header + 32556 * qsizetype(TileCapacity - 1);
    EXPECT_EQ(full_.mid(last, 9), QByteArray("\x08last.png"));
    const qsizetype enable = Header + 32556 * qsizetype(TileCapacity);
    for (int i : {0, 1, 6, 2048})
        EXPECT_EQ(full_[enable + i], source_->ItemEnable[i] ? 1 : 0) << i;
}

TEST_F(TileLibraryFile, RoundTripRestoresEveryField)
{
    auto lib = std::make_unique<TTilelib>();
    QString error;
    ASSERT_TRUE(lib->LoadTilelib(datFile(), &error)) << error.toStdString();
    EXPECT_TRUE(SameLib(*lib, *source_));

    // Written again unchanged, the file is the same byte for byte.
    ASSERT_TRUE(lib->SaveTilelib(&error)) << error.toStdString();
    EXPECT_EQ(ReadAll(datFile()), full_);
}

TEST_F(TileLibraryFile, EmptyLibraryRoundTrip)
{
    auto empty = std::make_unique<TTilelib>();
    empty->emptytilelib();
    empty->cfg.Rootpath.assign(root_);
    ASSERT_TRUE(empty->SaveTilelib());
    EXPECT_EQ(QFileInfo(datFile()).size(), FullFileSize);

    auto lib = SampleLib(QStringLiteral("/elsewhere/"), 7);
    ASSERT_TRUE(lib->LoadTilelib(datFile()));
    EXPECT_EQ(lib->Count, 0);
    EXPECT_EQ(lib->cfg, empty->cfg);
}

TEST_F(TileLibraryFile, TileSizesAtTheEdgesOfTheRangeAreRead)
{
    const int32_t sizes[][2] = {{1, 1}, {800, 800}, {1, 800}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        QByteArray data = full_;
        PutI32(data, 784, size[0]);
        PutI32(data, 788, size[1]);
        WriteAll(datFile(), data);
        auto lib = std::make_unique<TTilelib>();
        QString error;
        ASSERT_TRUE(lib->LoadTilelib(datFile(), &error)) << error.toStdString();
        EXPECT_EQ(lib->cfg.widthPx, size[0]);
        EXPECT_EQ(lib->cfg.heightPx, size[1]);
    }
}

TEST_F(TileLibraryFile, RootpathBecomesTheFolderRead)
{
    // The stored folder names a folder on another computer.
    const QString other = dir_.path() + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(other));
    QByteArray data = full_;
    const QByteArray foreign("C:\\Users\\someone\\libs\\sample\\");
    std::memset(data.data(), 0, 256);
    data[0] = char(foreign.size());
    std::memcpy(data.data() + 1, foreign.constData(), size_t(foreign.size()));
    WriteAll(Tilelib_DatFile(other), data);

    auto lib = std::make_unique<TTilelib>();
    ASSERT_TRUE(lib->LoadTilelib(Tilelib_DatFile(other)));
    EXPECT_EQ(lib->cfg.Rootpath.str(), other + QLatin1Char('/'));
    EXPECT_EQ(lib->GetFullName(2), other + QStringLiteral("/ready/tile2.jpg"));
    EXPECT_EQ(lib->GetsourceName(2), other + QStringLiteral("/source/tile2.jpg"));
}

TEST_F(TileLibraryFile, ShorterFileReadsItsRecordsAndEnableBytes)
{
    const QByteArray data = ShorterFile(full_, 1025);
    ASSERT_EQ(data.size(), 33371725);
    ASSERT_EQ(data.size(), Header + Slot * 1025);
    WriteAll(datFile(), data);

    // The target's slots beyond the file's records keep what they hold.
    auto lib = SampleLib(QStringLiteral("/old/"), 0);
    FillTile(lib->items[1500], 77, QStringLiteral("kept.jpg"));
    lib->ItemEnable[1500] = true;
    lib->ItemEnable[1024] = true;
    ASSERT_TRUE(lib->LoadTilelib(datFile()));

    EXPECT_EQ(lib->Count, 3);
    EXPECT_EQ(lib->cfg.name.str(), QStringLiteral("photo sample"));
    for (int i = 0; i < 1025; ++i) {
        ASSERT_EQ(lib->items[i], source_->items[i]) << i;
        ASSERT_EQ(lib->ItemEnable[i], source_->ItemEnable[i]) << i;
    }
    EXPECT_EQ(lib->items[1500].filename.str(), QStringLiteral("kept.jpg"));
    EXPECT_TRUE(lib->ItemEnable[1500]);
}

TEST_F(TileLibraryFile, SingleRecordFileIsRead)
{
    source_->Count = 1;
    ASSERT_TRUE(source_->SaveTilelib());
    WriteAll(datFile(), ShorterFile(ReadAll(datFile()), 1));
    auto lib = std::make_unique<TTilelib>();
    ASSERT_TRUE(lib->LoadTilelib(datFile()));
    EXPECT_EQ(lib->Count, 1);
    EXPECT_EQ(lib->items[0], source_->items[0]);
}

// Damaged or hostile files are refused with a reason and change nothing.
struct HostileCase {
    const char* what;
    int records;                       // tile records kept in the file
    qint64 sizeChange;                 // bytes added (or cut, negative) at the end
    int32_t count;                     // stored Count, or INT32_MIN to keep it
    int badTile;                       // tile whose name is replaced, or -1
    QByteArray badName;                // stored bytes of that name (length byte added)
    int32_t tileWidth = INT32_MIN;     // stored tile size, or INT32_MIN to keep it
    int32_t tileHeight = INT32_MIN;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.what;
}

class HostileLibraryFile : public TileLibraryFile, public testing::WithParamInterface<HostileCase> {};

TEST_P(HostileLibraryFile, IsRefusedAndLeavesTheLibraryUnchanged)
{
    const HostileCase& c = GetParam();
    QByteArray data = ShorterFile(full_, c.records);
    if (c.sizeChange > 0)
        data.append(QByteArray(c.sizeChange, '\0'));
    else if (c.sizeChange < 0)
        data.chop(-c.sizeChange);
    if (c.count != INT32_MIN && data.size() >= Header)
        PutI32(data, 796, c.count);
    if (c.tileWidth != INT32_MIN)
        PutI32(data, 784, c.tileWidth);
    if (c.tileHeight != INT32_MIN)
        PutI32(data, 788, c.tileHeight);
    if (c.badTile >= 0) {
        const qsizetype off = Header + 32556 * qsizetype(c.badTile);
        data[off] = char(c.badName.size());
        std::memcpy(data.data() + off + 1, c.badName.constData(), size_t(c.badName.size()));
    }
    WriteAll(datFile(), data);

    auto lib = SampleLib(QStringLiteral("/kept/"), 5);
    auto before = std::make_unique<TTilelib>();
    CopyLib(*before, *lib);
    QString error;
    EXPECT_FALSE(lib->LoadTilelib(datFile(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(SameLib(*lib, *before));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, HostileLibraryFile,
    testing::Values(HostileCase{"cut after the header", 0, 0, INT32_MIN, -1, {}},
                    HostileCase{"cut inside a record", 2049, -40000, INT32_MIN, -1, {}},
                    HostileCase{"one byte too many", 2049, 1, INT32_MIN, -1, {}},
                    HostileCase{"more records than the program has", 2049, 32557, INT32_MIN, -1, {}},
                    HostileCase{"count 5000", 2049, 0, 5000, -1, {}},
                    HostileCase{"negative count", 2049, 0, -1, -1, {}},
                    HostileCase{"count beyond the records held", 1025, 0, 1026, -1, {}},
                    HostileCase{"name leading up", 2049, 0, INT32_MIN, 1, "../x"},
                    HostileCase{"name with a folder", 2049, 0, INT32_MIN, 2, "ready/x.jpg"},
                    HostileCase{"absolute name", 1025, 0, INT32_MIN, 0, "/etc/passwd"},
                    HostileCase{"backslash name", 2049, 0, INT32_MIN, 0, "..\\x"},
                    HostileCase{"dot dot", 2049, 0, INT32_MIN, 2, ".."},
                    HostileCase{"empty name", 2049, 0, INT32_MIN, 1, ""},
                    HostileCase{"name with NUL", 2049, 0, INT32_MIN, 1, QByteArray("a\0b", 3)},
                    // Every import would ask for pictures of 46000 x 46000 pixels.
                    HostileCase{"huge tile size", 1025, 0, INT32_MIN, -1, {}, 46000, 46000},
                    HostileCase{"tile width 801", 2049, 0, INT32_MIN, -1, {}, 801, 600},
                    HostileCase{"tile height 0", 2049, 0, INT32_MIN, -1, {}, 66, 0},
                    HostileCase{"negative tile width", 2049, 0, INT32_MIN, -1, {}, -66, 66}),
    [](const testing::TestParamInfo<HostileCase>& info) {
        std::string s;
        for (const char* p = info.param.what; *p; ++p)
            s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return s;
    });

TEST_F(TileLibraryFile, NamesBeyondCountAreNotPaths)
{
    // Only tiles in use name files; a slot beyond Count may hold anything.
    QByteArray data = full_;
    const qsizetype off = Header + 32556 * 3;
    data[off] = 4;
    std::memcpy(data.data() + off + 1, "../x", 4);
    WriteAll(datFile(), data);
    auto lib = std::make_unique<TTilelib>();
    EXPECT_TRUE(lib->LoadTilelib(datFile()));
    EXPECT_EQ(lib->Count, 3);
}

// A load takes apart only the records in use and those past them that hold
// anything; the other slots become zero without being read. Whatever the
// slots held before, in a large block (whose pages are given back) or in
// ordinary memory, every slot ends as the file has it.
struct SlotsCase {
    const char* what;
    int count;
    std::vector<int> filledPast; // slots past the count that hold a record
};

TEST_F(TileLibraryFile, EverySlotEndsAsTheFileHasIt)
{
    const SlotsCase cases[] = {
        {"zero records past the count", 700, {}},
        {"a record in the last slot", 700, {TileCapacity - 1}},
        {"a record right after the count", 700, {700}},
        {"records amid zero stretches", 5, {6, 300, 301, 1500}},
        {"no tile", 0, {}},
        {"a full library", TileCapacity, {}},
    };
    for (const SlotsCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = std::make_unique<TTilelib>();
        CopyLib(*source, *source_);
        std::fill(source->items, source->items + TileCapacity, TTile{});
        source->Count = c.count;
        for (int i = 0; i < c.count; ++i)
            FillTile(source->items[i], i, QStringLiteral("tile%1.jpg").arg(i));
        for (int i : c.filledPast)
            FillTile(source->items[i], i + 31, QStringLiteral("removed%1.jpg").arg(i));
        ASSERT_TRUE(source->SaveTilelib());

        const TZeroedLargePtr<TTilelib> large(NewZeroedLarge<TTilelib>());
        auto plain = std::make_unique<TTilelib>();
        for (TTilelib* lib : {large.get(), plain.get()}) {
            for (int i = 0; i < TileCapacity; ++i)
                FillTile(lib->items[i], 5000 + i, QStringLiteral("old%1.jpg").arg(i));
            std::fill(lib->ItemEnable, lib->ItemEnable + TileCapacity, true);
            QString error;
            ASSERT_TRUE(lib->LoadTilelib(datFile(), &error)) << error.toStdString();
            EXPECT_TRUE(SameLib(*lib, *source)) << (lib == large.get() ? "large block" : "ordinary memory");
        }
    }
}

TEST_F(TileLibraryFile, MissingFileIsRefused)
{
    auto lib = SampleLib(QStringLiteral("/kept/"), 2);
    QString error;
    EXPECT_FALSE(lib->LoadTilelib(root_ + QStringLiteral("nothing/imagelib.dat"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(lib->Count, 2);
    EXPECT_EQ(lib->cfg.Rootpath.str(), QStringLiteral("/kept/"));
}

TEST_F(TileLibraryFile, FolderTooLongForTheSlotIsRefused)
{
    // A cut folder would point somewhere else.
    QString deep = dir_.path();
    while (deep.toUtf8().size() <= 260)
        deep += QStringLiteral("/abcdefghijklmnopqrstuvwxyz");
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::copy(datFile(), Tilelib_DatFile(deep)));

    auto lib = SampleLib(QStringLiteral("/kept/"), 2);
    QString error;
    EXPECT_FALSE(lib->LoadTilelib(Tilelib_DatFile(deep), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(lib->cfg.Rootpath.str(), QStringLiteral("/kept/"));
}

TEST_F(TileLibraryFile, SaveReportsWhyItCannotWrite)
{
    struct Case {
        const char* what;
        QString root;
    } cases[] = {
        {"missing folder", root_ + QStringLiteral("no/such/folder/")},
        {"no folder at all", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source_->cfg.Rootpath.assign(c.root);
        QString error;
        EXPECT_FALSE(source_->SaveTilelib(&error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The library file already there is untouched.
    EXPECT_EQ(ReadAll(datFile()), full_);
}

// A library that reading its file would refuse is not written: the file
// already there stays, and reading it gives the library saved before.
TEST_F(TileLibraryFile, ALibraryItsReaderWouldRefuseIsNotWritten)
{
    struct Case {
        const char* what;
        std::function<void(TTilelib&)> spoil;
        const char* says;
    } cases[] = {
        {"no tile size", [](TTilelib& l) { l.cfg.widthPx = 0; }, "tile size"},
        {"a tile size beyond the range", [](TTilelib& l) { l.cfg.heightPx = Tilelib_MaxTilePx + 1; }, "tile size"},
        {"a tile name with a folder", [](TTilelib& l) { l.items[1].filename.assign(QStringLiteral("../x.jpg")); },
         "../x.jpg"},
        {"more tiles than a file holds", [](TTilelib& l) { l.Count = TileCapacity + 1; }, "tiles"},
        {"a relative folder", [](TTilelib& l) { l.cfg.Rootpath.assign(QStringLiteral("library/")); }, "library"},
    };
    QTemporaryDir current;
    const QString startedIn = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(current.path()).mkpath(QStringLiteral("library")));
        auto lib = SampleLib(root_, 3);
        c.spoil(*lib);
        QString error;
        EXPECT_FALSE(lib->SaveTilelib(&error));
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_EQ(ReadAll(datFile()), full_);
        EXPECT_EQ(QDir(current.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  QStringList{QStringLiteral("library")});
        EXPECT_EQ(QDir(current.filePath(QStringLiteral("library"))).entryList(QDir::Files | QDir::Hidden),
                  QStringList()) << "nothing is written relative to the current folder";
    }
    ASSERT_TRUE(QDir::setCurrent(startedIn));
}

TEST(TileLibrary, EmptyLibraryKeepsStatisticsAndEnableFlags)
{
    auto lib = SampleLib(QStringLiteral("/a/"), 4);
    lib->emptytilelib();
    EXPECT_EQ(lib->Count, 0);
    const TtileLibCfg def = Tilelib_DefaultCfg();
    EXPECT_EQ(lib->cfg, def);
    EXPECT_EQ(def.brand.str(), QStringLiteral("N/A"));
    EXPECT_EQ(def.name.str(), QStringLiteral("N/A"));
    EXPECT_EQ(def.widthPx, 400);
    EXPECT_EQ(def.heightPx, 300);
    EXPECT_TRUE(def.Rootpath.str().isEmpty());
    EXPECT_EQ(def.DPI, 0.0f);
    for (int i : {0, 3, 2048})
        EXPECT_TRUE(lib->items[i].filename.str().isEmpty()) << i;
    EXPECT_EQ(lib->items[2].usecount, 2 * 7 - 3);
    EXPECT_TRUE(lib->ItemEnable[1]);
}

TEST(TileLibrary, PathsOfATile)
{
    auto lib = std::make_unique<TTilelib>();
    lib->cfg.Rootpath.assign(QStringLiteral("/a/b/"));
    lib->items[0].filename.assign(QStringLiteral("x.jpg"));
    lib->Count = 1;
    EXPECT_EQ(lib->GetFullName(0), QStringLiteral("/a/b/ready/x.jpg"));
    EXPECT_EQ(lib->GetsourceName(0), QStringLiteral("/a/b/source/x.jpg"));
    EXPECT_EQ(Tilelib_DatFile(QStringLiteral("/a/b")), QStringLiteral("/a/b/imagelib.dat"));
    EXPECT_EQ(Tilelib_PreviewFile(QStringLiteral("/a/b/")), QStringLiteral("/a/b/preview.jpg"));
}

TEST(TileLibrary, ZeroUsecountClearsTilesInUseOnly)
{
    auto lib = std::make_unique<TTilelib>();
    for (int i = 0; i < 4; ++i)
        lib->items[i].usecount = 9;
    lib->Count = 3;
    lib->ZeroUsecount();
    EXPECT_EQ(lib->items[0].usecount, 0);
    EXPECT_EQ(lib->items[2].usecount, 0);
    EXPECT_EQ(lib->items[3].usecount, 9);
}

TEST(TileLibraryHeader, ReadsOnlyWhatTheFileHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("imagelib.dat"));

    // Missing file: an empty library.
    EXPECT_EQ(Tilelib_ReadCount(path), 0);
    EXPECT_EQ(Tilelib_ReadCfg(path), Tilelib_DefaultCfg());
    EXPECT_FALSE(Tilelib_FolderIsLib(dir.path()));

    // A header with count 0x01020304 and a name, then cut.
    QByteArray header(800, '\0');
    std::memcpy(header.data() + 512, "\x05Rocks", 6);
    PutI32(header, 784, 0x00010042);
    PutI32(header, 796, 0x01020304);

    struct Case {
        int size;
        int32_t count;
        const char* name;
        int32_t widthPx;
    } cases[] = {
        {800, 0x01020304, "Rocks", 0x00010042},
        {798, 0x0304, "Rocks", 0x00010042}, // two bytes of the count, in the low bytes
        {796, 0, "Rocks", 0x00010042},
        {786, 0, "Rocks", 0x0042}, // two bytes of widthPx over the default 400's high bytes
        {300, 0, "N/A", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        WriteAll(path, header.left(c.size));
        EXPECT_TRUE(Tilelib_FolderIsLib(dir.path()));
        EXPECT_EQ(Tilelib_ReadCount(path), c.count);
        const TtileLibCfg cfg = Tilelib_ReadCfg(path);
        EXPECT_EQ(cfg.name.str(), QString::fromLatin1(c.name));
        EXPECT_EQ(cfg.widthPx, c.widthPx);
    }
    // A file cut inside the name keeps the bytes present over the default's.
    WriteAll(path, header.left(515));
    // (length 5 and "Ro" over the default's 3, "N/A": "RoA" and two zero bytes).
    EXPECT_EQ(Tilelib_ReadCfg(path).name.bytes(), QByteArray("RoA\0\0", 5));
}

// Libraries are listed from the program's folder first, then the user's,
// each sorted by folder name, with the name stored in their files.
TEST(TileLibraryList, ListsLibraryFoldersInOrder)
{
    QTemporaryDir data;
    const QString savedData = DataTilelibsDir;
    DataTilelibsDir = data.path();

    auto makeLib = [](const QString& folder, const QString& name) {
        ASSERT_TRUE(QDir().mkpath(folder));
        QByteArray header(800, '\0');
        const QByteArray n = name.toUtf8();
        header[512] = char(n.size());
        std::memcpy(header.data() + 513, n.constData(), size_t(n.size()));
        WriteAll(Tilelib_DatFile(folder), header);
    };
    const QString user = UserTilelibsDir;
    makeLib(PathCombine(user, QStringLiteral("zz-lib")), QStringLiteral("Second user lib"));
    makeLib(PathCombine(user, QStringLiteral("aa-lib")), QStringLiteral("First user lib"));
    ASSERT_TRUE(QDir().mkpath(PathCombine(user, QStringLiteral("mm-not-a-lib"))));
    makeLib(PathCombine(data.path(), QStringLiteral("sample")), QStringLiteral("photo sample"));

    QStringList names{QStringLiteral("stale")}, paths{QStringLiteral("stale")};
    Tilelib_ListLibs(names, paths);
    EXPECT_EQ(names, (QStringList{QStringLiteral("photo sample"), QStringLiteral("First user lib"),
                                  QStringLiteral("Second user lib")}));
    EXPECT_EQ(paths, (QStringList{PathCombine(data.path(), QStringLiteral("sample")),
                                  PathCombine(user, QStringLiteral("aa-lib")),
                                  PathCombine(user, QStringLiteral("zz-lib"))}));

    // Missing library folders contribute nothing.
    DataTilelibsDir = data.path() + QStringLiteral("/missing");
    Tilelib_ListLibs(names, paths);
    EXPECT_EQ(names.size(), 2);

    DataTilelibsDir = savedData;
    for (const char* f : {"zz-lib", "aa-lib", "mm-not-a-lib"})
        QDir(PathCombine(user, QString::fromLatin1(f))).removeRecursively();
}

TEST(TileLibrary, PlainFileNames)
{
    struct Case {
        QString name;
        bool plain;
    } cases[] = {
        {QStringLiteral("free89.jpg"), true},   {QStringLiteral(".hidden.png"), true},
        {QStringLiteral("..."), true},          {QString(), false},
        {QStringLiteral("."), false},           {QStringLiteral(".."), false},
        {QStringLiteral("a/b.jpg"), false},     {QStringLiteral("a\\b.jpg"), false},
        {QString(QChar(0)) + "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(Tilelib_IsPlainFileName(c.name), c.plain);
    }
}

} // namespace
