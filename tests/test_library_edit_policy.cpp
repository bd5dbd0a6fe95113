// The rules of editing a tile library: the tile names an import gives,
// compared as the file system compares them; the report of photos not
// added; taking back an import and a replaced picture; read-only folders;
// and replacing a tile's picture with its statistics measured again.
#include "LibraryEditPolicy.h"

#include "BitmapRoutines.h"
#include "ColorStats.h"
#include "EngineState.h"
#include "TestSupport.h"
#include "TileLibrary.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A file that cannot be opened reads as an empty array, so comparing its content fails instead of
// stopping the test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// True only when the file opens and every byte is written.
bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Builds an empty library rooted at folder with its source and ready subfolders already made, so
// imports and saves have somewhere to write.
std::unique_ptr<TTilelib> NewLib(const QString& folder)
{
    QDir().mkpath(PathCombine(folder, QStringLiteral("source")));
    QDir().mkpath(PathCombine(folder, QStringLiteral("ready")));
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    // Rootpath keeps a trailing slash after the folder.
    lib->cfg.Rootpath.assign(folder + QLatin1Char('/'));
    // Tiles are 66 by 66 pixels; SetTilePicture below accepts a picture only at this size.
    lib->cfg.widthPx = 66;
    lib->cfg.heightPx = 66;
    return lib;
}

// A library record with the given tile names, no files.
std::unique_ptr<TTilelib> LibWithNames(const QStringList& names)
{
    // Count grows with each name, so the names fill items 0 to n - 1 in the order given.
    auto lib = std::make_unique<TTilelib>();
    lib->emptytilelib();
    for (const QString& n : names)
        lib->items[lib->Count++].filename.assign(n);
    return lib;
}

const QString NfcEte = QString::fromUtf8("\xC3\xA9t\xC3\xA9.jpg");    // "été.jpg", composed
const QString NfdEte = QString::fromUtf8("e\xCC\x81te\xCC\x81.jpg"); // the same, decomposed

} // namespace

TEST(ImportPlan, NamesAndSkipsAsTheFileSystemCompares)
{
    // The existing tiles, plus files on disk that belong to no tile, are the names a new tile must
    // not take.
    const auto lib = LibWithNames({QStringLiteral("a.jpg"), QStringLiteral("Photo.JPG"), NfcEte});
    const QStringList onDisk = {QStringLiteral("stray.png"), QStringLiteral("x (2).jpg")};
    // A 300-character stem is too long; the expected name keeps 251 characters and the extension,
    // 255 in all, the most TShortString<255> holds.
    const QString longStem(300, QLatin1Char('l'));
    const QString longCut = QString(251, QLatin1Char('l')) + QStringLiteral(".jpg");

    // An exact match with an existing tile, or with an earlier photo of the same choice, skips the
    // photo; a match that differs only as cs allows (letter case, or composed against decomposed
    // accents), or a stray file of that name, renames it by putting " (2)" before the extension;
    // if that name is also taken, " (2)" is added again, so x (2).jpg becomes x (2) (2).jpg. A
    // path with no file name is skipped.
    struct Case {
        const char* what;
        QStringList photos;
        Qt::CaseSensitivity cs;
        QStringList names;   // tile names of the photos imported, in order
        QStringList skipped; // photos skipped, in order
    } cases[] = {
        {"a new name", {"/p/new.jpg"}, Qt::CaseSensitive, {"new.jpg"}, {}},
        {"a tile of that name exists", {"/p/a.jpg"}, Qt::CaseInsensitive, {}, {"/p/a.jpg"}},
        {"letter case apart, case-sensitive", {"/p/A.jpg"}, Qt::CaseSensitive, {"A.jpg"}, {}},
        {"letter case apart, case-insensitive", {"/p/A.jpg"}, Qt::CaseInsensitive, {"A (2).jpg"}, {}},
        {"another tile's name in other letters", {"/p/photo.jpg"}, Qt::CaseInsensitive, {"photo (2).jpg"}, {}},
        {"same name from two folders", {"/q/b.jpg", "/r/b.jpg"}, Qt::CaseSensitive, {"b.jpg"}, {"/r/b.jpg"}},
        {"two photos apart only in case, case-sensitive", {"/q/c.jpg", "/r/C.jpg"}, Qt::CaseSensitive,
         {"c.jpg", "C.jpg"}, {}},
        {"two photos apart only in case, case-insensitive", {"/q/c.jpg", "/r/C.jpg"}, Qt::CaseInsensitive,
         {"c.jpg", "C (2).jpg"}, {}},
        {"a stray file in the library's folders", {"/p/stray.png"}, Qt::CaseSensitive, {"stray (2).png"}, {}},
        {"the free name is taken too", {"/p/x.jpg", "/q/x (2).jpg"}, Qt::CaseSensitive, {"x.jpg", "x (2) (2).jpg"},
         {}},
        {"composed against decomposed accents, case-sensitive", {"/p/" + NfdEte}, Qt::CaseSensitive, {NfdEte}, {}},
        {"composed against decomposed accents, case-insensitive", {"/p/" + NfdEte}, Qt::CaseInsensitive,
         {NfdEte.chopped(4) + QStringLiteral(" (2).jpg")}, {}},
        {"a name too long keeps its extension", {"/p/" + longStem + ".jpg"}, Qt::CaseSensitive, {longCut}, {}},
        {"a folder, not a photo", {"/p/"}, Qt::CaseSensitive, {}, {"/p/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The plan is worked out from names alone; nothing is read or copied yet.
        const TImportPlan plan = Tilelib_PlanImport(*lib, c.photos, onDisk, c.cs);
        EXPECT_EQ(plan.TileNames, c.names);
        // Photos and TileNames are parallel lists, one tile name for each photo kept.
        EXPECT_EQ(plan.Photos.size(), plan.TileNames.size());
        QStringList skipped;
        for (const TImportSkip& s : plan.Skipped) {
            skipped.append(s.Photo);
            // Every skipped photo carries a reason for the report.
            EXPECT_FALSE(s.Reason.isEmpty());
        }
        EXPECT_EQ(skipped, c.skipped);
        for (const QString& name : plan.TileNames) {
            // Every tile name, including a shortened one, must fit the stored name field and be a
            // plain file name.
            EXPECT_TRUE(TShortString<255>::Fits(name)) << name.size();
            EXPECT_TRUE(Tilelib_IsPlainFileName(name));
        }
    }
}

TEST(ImportPlan, StopsAtTheLibrarysCapacity)
{
    auto lib = LibWithNames({});
    // Only two slots are left, so the first two photos are planned and the other two are skipped
    // as full.
    lib->Count = TileCapacity - 2;
    const TImportPlan plan = Tilelib_PlanImport(
        *lib, {QStringLiteral("/p/1.jpg"), QStringLiteral("/p/2.jpg"), QStringLiteral("/p/3.jpg"), QStringLiteral("/p/4.jpg")},
        {}, Qt::CaseSensitive);
    EXPECT_EQ(plan.TileNames, (QStringList{QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}));
    ASSERT_EQ(plan.Skipped.size(), 2);
    EXPECT_TRUE(plan.Skipped[0].Reason.contains(QStringLiteral("full")));
}

TEST(ImportPlan, ReportNamesTheSkippedAndFailedPhotosOnce)
{
    // With nothing skipped and nothing failed there is no report at all.
    EXPECT_TRUE(Tilelib_ImportReport({}, {}, 5).isEmpty());
    // For one chosen photo the heading is singular and the photo appears by its file name with its
    // reason.
    EXPECT_EQ(Tilelib_ImportReport({{QStringLiteral("/p/a.jpg"), QStringLiteral("in the library already")}}, {}, 1),
              QStringLiteral("The chosen photo was not added:\na.jpg: in the library already"));

    QList<TImportSkip> full;
    for (int i = 0; i < 5; ++i)
        full.append({QStringLiteral("/p/%1.jpg").arg(i), QStringLiteral("the library is full")});
    // Five skips plus one failure out of 10 give "6 of the 10"; skips that share a reason go on
    // one line showing three names and "and 2 more", while failures appear as given, full path
    // included.
    const QString text =
        Tilelib_ImportReport(full, {QStringLiteral("/p/bad.jpg: Cannot read the picture")}, 10);
    EXPECT_EQ(text, QStringLiteral("6 of the 10 chosen photos were not added:\n"
                                   "0.jpg, 1.jpg, 2.jpg and 2 more: the library is full\n"
                                   "/p/bad.jpg: Cannot read the picture"));

    QStringList failures;
    for (int i = 0; i < 20; ++i)
        failures.append(QStringLiteral("/p/%1.png: unreadable").arg(i));
    // The fourth argument limits the listed lines to 4, so the heading, 4 failures and the "...
    // and 16 more." tail take 5 line breaks.
    const QString many = Tilelib_ImportReport({}, failures, 20, 4);
    EXPECT_TRUE(many.startsWith(QStringLiteral("None of the 20 chosen photos was added:\n")));
    EXPECT_TRUE(many.endsWith(QStringLiteral("\n... and 16 more."))) << many.toStdString();
    EXPECT_EQ(many.count(QLatin1Char('\n')), 5);
}

TEST(ImportPlan, ProbesHowTheFolderComparesNames)
{
    QTemporaryDir dir;
    // The test machine's temporary folder tells letter case apart.
    EXPECT_EQ(Tilelib_NameCase(dir.path()), Qt::CaseSensitive);
    // The probe must leave the probed folder empty again.
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "the probe leaves nothing behind";
    // Where nothing can be probed, names count as the same in any case.
    EXPECT_EQ(Tilelib_NameCase(dir.filePath(QStringLiteral("missing"))), Qt::CaseInsensitive);
}

// An import into a library on disk through the plan: existing, repeated and
// case-variant names, and a photo that is no picture.
TEST(ImportPlan, ImportNeverWritesOverAnotherTilesFiles)
{
    // Three real photos, the third a PNG, so the tiles get different content that can be told
    // apart.
    const QString first = TestDataPath(QStringLiteral("photos/gc-categorization-tools-hammer8.jpg"));
    const QString second = TestDataPath(QStringLiteral("photos/gc-categorization-others-buffetset.jpg"));
    const QString third = TestDataPath(QStringLiteral("photos/gc-categorization-tools-tweezer1.png"));
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        SCOPED_TRACE(cs == Qt::CaseSensitive ? "case-sensitive" : "case-insensitive");
        // dir holds the library; a and b are two folders of chosen photos, so the same file name
        // can come from two places.
        QTemporaryDir dir, a, b;
        auto lib = NewLib(dir.filePath(QStringLiteral("lib")));
        const QString root = lib->cfg.Rootpath.str();
        ASSERT_TRUE(QFile::copy(first, a.filePath(QStringLiteral("x.jpg"))));
        // x.jpg becomes tile 0 before the import; its photo and picture bytes are kept to show
        // that nothing overwrites them.
        ASSERT_TRUE(lib->AddImgFile2(a.filePath(QStringLiteral("x.jpg"))));
        const QByteArray xSource = ReadAll(lib->GetsourceName(0));
        const QByteArray xReady = ReadAll(lib->GetFullName(0));

        // X.jpg is a different photo whose name differs from x.jpg only in letter case; the two
        // y.png files have different content; broken.jpg is not a picture.
        ASSERT_TRUE(QFile::copy(second, b.filePath(QStringLiteral("X.jpg"))));
        ASSERT_TRUE(QFile::copy(third, a.filePath(QStringLiteral("y.png"))));
        ASSERT_TRUE(QFile::copy(second, b.filePath(QStringLiteral("y.png"))));
        ASSERT_TRUE(WriteAll(b.filePath(QStringLiteral("broken.jpg")), "no picture at all"));
        // Expected: x.jpg is skipped as already a tile, X.jpg is imported as X.jpg or X (2).jpg
        // depending on cs, the first y.png is imported and the second skipped, and broken.jpg is
        // planned but fails when read.
        const QStringList chosen = {a.filePath(QStringLiteral("x.jpg")), b.filePath(QStringLiteral("X.jpg")),
                                    a.filePath(QStringLiteral("y.png")), b.filePath(QStringLiteral("y.png")),
                                    b.filePath(QStringLiteral("broken.jpg"))};

        // Files already in the library's folders are passed as taken names.
        const TImportPlan plan = Tilelib_PlanImport(*lib, chosen, Tilelib_FolderFileNames(root), cs);
        // The count before the import marks where the new tiles begin, so ImportDone knows which
        // tiles the import added.
        const int firstNew = lib->Count;
        QStringList failures;
        lib->AddImgFiles(plan.Photos, nullptr, &failures, plan.TileNames);
        TLibraryChanges changes;
        // Recording the import lets Undo take the new tiles away; it also removes copied photos
        // whose planned name did not become a tile, which is why broken.jpg leaves no file in
        // source.
        changes.ImportDone(*lib, firstNew, plan.TileNames);

        const QString upper = cs == Qt::CaseSensitive ? QStringLiteral("X.jpg") : QStringLiteral("X (2).jpg");
        ASSERT_EQ(lib->Count, 3);
        EXPECT_EQ(lib->items[1].filename.str(), upper);
        EXPECT_EQ(lib->items[2].filename.str(), QStringLiteral("y.png"));
        EXPECT_EQ(ReadAll(lib->GetsourceName(0)), xSource) << "the first tile's photo stays";
        EXPECT_EQ(ReadAll(lib->GetFullName(0)), xReady);
        EXPECT_EQ(ReadAll(lib->GetsourceName(1)), ReadAll(second));
        EXPECT_EQ(ReadAll(lib->GetsourceName(2)), ReadAll(third)) << "the first of two photos named y.png";
        EXPECT_FALSE(QFile::exists(Tilelib_TileFile(root, QStringLiteral("source"), QStringLiteral("broken.jpg"))));

        const QString report = Tilelib_ImportReport(plan.Skipped, failures, int(chosen.size()));
        // Two skips and one failure make 3 of the 5, and each of their names appears in the
        // report.
        EXPECT_TRUE(report.startsWith(QStringLiteral("3 of the 5 chosen photos were not added:"))) << report.toStdString();
        for (const char* name : {"x.jpg", "y.png", "broken.jpg"})
            EXPECT_TRUE(report.contains(QString::fromLatin1(name))) << name;

        // Discarding takes the two new tiles' files away and leaves the first.
        ASSERT_TRUE(changes.Undo());
        EXPECT_TRUE(QFile::exists(lib->GetsourceName(0)));
        // Only x.jpg remains, once in source and once in ready.
        EXPECT_EQ(Tilelib_FolderFileNames(root), (QStringList{QStringLiteral("x.jpg"), QStringLiteral("x.jpg")}));
    }
}

TEST(LibraryChanges, UndoPutsTheFolderBackAsItWas)
{
    QTemporaryDir dir;
    auto lib = NewLib(dir.filePath(QStringLiteral("lib")));
    const QString root = lib->cfg.Rootpath.str();
    auto file = [&](const char* sub, const char* name) {
        return Tilelib_TileFile(root, QString::fromLatin1(sub), QString::fromLatin1(name));
    };
    // Before: one saved tile and an unrelated photo in "source".
    ASSERT_TRUE(WriteAll(file("ready", "old.jpg"), "old picture"));
    ASSERT_TRUE(WriteAll(file("source", "old.jpg"), "old photo"));
    ASSERT_TRUE(WriteAll(file("source", "mine.jpg"), "the user's"));
    // The library holds one saved tile before the import.
    lib->items[0].filename.assign(QStringLiteral("old.jpg"));
    lib->Count = 1;

    // An import that added new.jpg, and whose photo failed.jpg was copied
    // but never became a tile.
    ASSERT_TRUE(WriteAll(file("source", "new.jpg"), "new photo"));
    ASSERT_TRUE(WriteAll(file("ready", "new.jpg"), "new picture"));
    ASSERT_TRUE(WriteAll(file("source", "failed.jpg"), "copied"));
    lib->items[1].filename.assign(QStringLiteral("new.jpg"));
    lib->Count = 2;
    TLibraryChanges changes;
    EXPECT_TRUE(changes.IsEmpty());
    // Tiles from index 1 on are the import's; failed.jpg is among the planned names but no tile
    // has it, so its copied photo is deleted at once, while mine.jpg, not planned, stays.
    changes.ImportDone(*lib, 1, {QStringLiteral("new.jpg"), QStringLiteral("failed.jpg")});
    EXPECT_FALSE(QFile::exists(file("source", "failed.jpg"))) << "removed at once";
    EXPECT_FALSE(changes.IsEmpty());

    // Two crops of the old tile keep the picture as it was before the first;
    // a picture that was not there goes again.
    ASSERT_TRUE(changes.KeepPicture(file("ready", "old.jpg")));
    ASSERT_TRUE(WriteAll(file("ready", "old.jpg"), "cropped once"));
    ASSERT_TRUE(changes.KeepPicture(file("ready", "old.jpg")));
    ASSERT_TRUE(WriteAll(file("ready", "old.jpg"), "cropped twice"));
    // A kept file that did not exist is deleted again by Undo.
    ASSERT_TRUE(changes.KeepPicture(file("ready", "lost.jpg")));
    ASSERT_TRUE(WriteAll(file("ready", "lost.jpg"), "made by a crop"));

    QString error;
    // Undo reports problems through error and leaves the change record empty.
    ASSERT_TRUE(changes.Undo(&error)) << error.toStdString();
    EXPECT_TRUE(changes.IsEmpty());
    EXPECT_EQ(ReadAll(file("ready", "old.jpg")), QByteArray("old picture"));
    EXPECT_EQ(ReadAll(file("source", "old.jpg")), QByteArray("old photo"));
    EXPECT_EQ(ReadAll(file("source", "mine.jpg")), QByteArray("the user's"));
    // Both the photo and the picture of the imported tile must be gone.
    for (const char* gone : {"new.jpg"})
        EXPECT_FALSE(QFile::exists(file("source", gone)) || QFile::exists(file("ready", gone))) << gone;
    EXPECT_FALSE(QFile::exists(file("ready", "lost.jpg")));

    // Cleared changes take nothing back.
    ASSERT_TRUE(changes.KeepPicture(file("ready", "old.jpg")));
    ASSERT_TRUE(WriteAll(file("ready", "old.jpg"), "saved crop"));
    changes.Clear();
    ASSERT_TRUE(changes.Undo());
    EXPECT_EQ(ReadAll(file("ready", "old.jpg")), QByteArray("saved crop"));
}

TEST(LibraryChanges, ProgramLibrariesAreReadOnly)
{
    QTemporaryDir data, user;
    const QString savedData = DataTilelibsDir;
    // The global program data folder points at a temporary folder for this test and is put back at
    // the end.
    DataTilelibsDir = data.path();
    const QString inData = data.filePath(QStringLiteral("Sample"));
    ASSERT_TRUE(QDir().mkpath(inData));
    // A folder inside the program data folder is read-only with or without a trailing slash; a
    // folder elsewhere is not.
    EXPECT_TRUE(Tilelib_IsReadOnlyFolder(inData));
    EXPECT_TRUE(Tilelib_IsReadOnlyFolder(inData + QStringLiteral("/")));
    EXPECT_FALSE(Tilelib_IsReadOnlyFolder(user.path()));
    // A folder that only begins like the data folder is no part of it.
    const QString beside = data.path() + QStringLiteral("-more");
    ASSERT_TRUE(QDir().mkpath(beside));
    EXPECT_FALSE(Tilelib_IsReadOnlyFolder(beside));
    QDir(beside).removeRecursively();
    DataTilelibsDir = savedData;
}

TEST(TilePicture, ReplacedPictureIsMeasuredAsAnImportMeasuresIt)
{
    QTemporaryDir dir;
    auto lib = NewLib(dir.filePath(QStringLiteral("lib")));
    // The tile is first measured by an import, so the replacement can be compared with how an
    // import measures.
    ASSERT_TRUE(lib->AddImgFile2(TestDataPath(QStringLiteral("photos/gc-categorization-tools-tweezer1.png"))));
    const TTile before = lib->items[0];

    // Left half red and right half blue, so a turned picture gives different statistics from the
    // unturned one.
    QImage half(66, 66, QImage::Format_ARGB32);
    half.fill(QColor(255, 0, 0));
    for (int y = 0; y < 66; ++y)
        for (int x = 33; x < 66; ++x)
            half.setPixel(x, y, qRgb(0, 0, 255));
    QString error;
    ASSERT_TRUE(lib->SetTilePicture(0, half, &error)) << error.toStdString();
    const TTile& after = lib->items[0];
    TimgColorInfo expected;
    // The expected statistics come from the same 8 by 8 measure over the whole 66 by 66 tile.
    Bmp_ColorInfo8x8(half, {0, 0, 66, 66}, expected);
    EXPECT_EQ(after.ICinfo, expected);
    // ICinfoS[0] matches the unturned picture and ICinfoS[6] the picture turned 180 degrees.
    EXPECT_EQ(after.ICinfoS[0], expected);
    QImage turned = half;
    Bmp_RotateInPlace(turned, 180);
    TimgColorInfo expectedTurned;
    Bmp_ColorInfo8x8(turned, {0, 0, 66, 66}, expectedTurned);
    EXPECT_EQ(after.ICinfoS[6], expectedTurned);
    // Replacing the picture keeps the tile's file name.
    EXPECT_EQ(after.filename, before.filename);
    // The saved picture is read back from disk; the thresholds check only that each half kept its
    // colour.
    const QImage stored(lib->GetFullName(0));
    ASSERT_EQ(stored.size(), QSize(66, 66));
    EXPECT_GT(qRed(stored.pixel(5, 30)), 200);
    EXPECT_GT(qBlue(stored.pixel(60, 30)), 200);

    // A picture of another size, or a tile that is not there, changes nothing.
    const TTile kept = lib->items[0];
    // 40 by 40 is not the library's 66 by 66; index 1 is past the one tile and -1 is before it;
    // none of these may change the tile.
    EXPECT_FALSE(lib->SetTilePicture(0, SolidImage(40, 40, 0xFF00FF00), &error));
    EXPECT_FALSE(lib->SetTilePicture(1, half, &error));
    EXPECT_FALSE(lib->SetTilePicture(-1, half, &error));
    EXPECT_EQ(lib->items[0], kept);
}
