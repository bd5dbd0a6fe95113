// Archive extraction: progress, and hostile archives that must write nothing
// outside the target folder.
#include "EngineState.h"
#include "Misc.h"
#include "ZipPackage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

namespace {

// One archive member for MakeArchive: a name ending in '/' becomes a folder entry and its content
// is ignored, and symlink marks a file entry as a Unix symbolic link whose stored bytes are the
// link's target.
struct Entry {
    const char* name;
    QByteArray content;
    bool symlink = false;
};

// Builds a fresh archive at path from the entries in their given order and hands back path, so the
// call can sit inside another expression. Failures are recorded as test failures, not thrown, and
// the loop still runs after them.
QString MakeArchive(const QString& path, const std::vector<Entry>& entries)
{
    int code = 0;
    // ZIP_TRUNCATE replaces whatever file is already at path. On failure, code receives libzip's
    // error number.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(z, nullptr);
    for (const Entry& e : entries) {
        if (QByteArray(e.name).endsWith('/')) {
            zip_dir_add(z, e.name, 0);
            continue;
        }
        // libzip copies nothing until close; keep the bytes alive by handing
        // it its own copy.
        void* data = malloc(static_cast<size_t>(e.content.size()) + 1);
        // The allocation above is one byte larger than the content, so an empty entry still gets a
        // real block to copy into and hand over.
        memcpy(data, e.content.constData(), static_cast<size_t>(e.content.size()));
        // The final 1 gives libzip ownership of the block: it is freed when the source is
        // released, so no free() follows here.
        zip_source_t* src = zip_source_buffer(z, data, static_cast<zip_uint64_t>(e.content.size()), 1);
        // With ZIP_FL_OVERWRITE, a repeated name replaces the earlier entry instead of failing. A
        // negative index means the add failed.
        const zip_int64_t idx = zip_file_add(z, e.name, src, ZIP_FL_OVERWRITE);
        EXPECT_GE(idx, 0) << e.name;
        // The Unix mode sits in the upper 16 bits of the external attributes. S_IFLNK | 0777 marks
        // the entry as a link, which a Unix-aware extractor reads as such.
        if (e.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                             (S_IFLNK | 0777) << 16);
    }
    // The archive is only written to disk here, so a non-zero result means no usable file exists
    // at path.
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// Lists everything under root as paths relative to it, each folder before its contents, such as
// "ready" then "ready/t.jpg".
QStringList AllFiles(const QString& root)
{
    QStringList out;
    QDir dir(root);
    // QDir::System also lists entries such as broken symbolic links, which a hostile extraction
    // might leave behind.
    for (const QFileInfo& fi : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        out.append(fi.fileName());
        // Linked folders are listed but not entered, so a link that points outside root cannot
        // pull outside files into the listing.
        if (fi.isDir() && !fi.isSymLink())
            for (const QString& sub : AllFiles(fi.filePath()))
                out.append(fi.fileName() + QLatin1Char('/') + sub);
    }
    return out;
}

} // namespace

// Extraction must report every entry, folders included, in archive order. The callback may fire
// several times for one entry as its bytes are written.
TEST(ZipPackage, ExtractsFoldersAndFilesWithProgress)
{
    QTemporaryDir tmp;
    const QString zip = MakeArchive(tmp.filePath(QStringLiteral("a.zip")),
                                    {{"ready/", {}}, {"ready/x.jpg", "xx"}, {"imagelib.dat", QByteArray(300000, 'd')}});
    // Three entries: the folder entry "ready/" counts alongside the two files.
    EXPECT_EQ(Zip_EntryCount(zip), 3);
    QStringList seen;
    qint64 last = 0;
    const QString dest = tmp.filePath(QStringLiteral("out"));
    ASSERT_TRUE(Zip_ExtractAll(zip, dest, [&](const QString& name, qint64 pos) {
        // Repeated calls for the same entry collapse into one name, so seen records only changes
        // of entry.
        if (seen.isEmpty() || seen.last() != name)
            seen.append(name);
        last = pos;
    }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ready/"), QStringLiteral("ready/x.jpg"), QStringLiteral("imagelib.dat")}));
    // 300000 rather than 300002 shows that pos counts bytes within the current entry, not across
    // the whole archive.
    EXPECT_EQ(last, 300000);
    QFile x(dest + QStringLiteral("/ready/x.jpg"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.readAll(), QByteArray("xx"));
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/imagelib.dat")).size(), 300000);
}

// Each case must fail with an error message and leave the disk untouched. Where a good entry comes
// before the bad one, the check has to happen before anything is written.
TEST(ZipPackage, HostileArchivesWriteNothing)
{
    struct Case {
        const char* what;
        std::vector<Entry> entries;
    };
    const std::vector<Case> cases = {
        {"parent folder", {{"ok.txt", "1"}, {"../x", "evil"}}},
        {"nested parent", {{"a/../../x", "evil"}}},
        {"absolute path", {{"/tmp/abs-zip-test", "evil"}}},
        {"backslash", {{"a\\..\\x", "evil"}}},
        {"drive letter", {{"C:/x", "evil"}}},
        {"symbolic link", {{"ok.txt", "1"}, {"link", "/etc/passwd", true}}},
        // Qt reads a path starting with ":" as a resource path, which a
        // folder's filePath hands back unchanged: relative to the current folder.
        {"resource file name", {{"ok.txt", "1"}, {":evil.txt", "evil"}}},
        {"resource path", {{":/dir/x.txt", "evil"}}},
        {"resource folder", {{":sub/", {}}, {":sub/x.txt", "evil"}}},
    };
    // The current folder is watched as well: nothing may land there.
    QTemporaryDir current;
    const QString before = QDir::currentPath();
    // Working from an empty temporary folder means that any entry resolved against the current
    // folder shows up in the second listing below.
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString zip = MakeArchive(tmp.filePath(QStringLiteral("h.zip")), c.entries);
        // The destination is two levels deep and not created in advance: "../x" resolved from
        // target/inner would land in target, still inside tmp, where the listing sees it.
        const QString dest = tmp.filePath(QStringLiteral("target/inner"));
        QString error;
        EXPECT_FALSE(Zip_ExtractAll(zip, dest, nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        // Nothing at all was written: not the good entry, not the bad one.
        EXPECT_EQ(AllFiles(tmp.path()), QStringList{QStringLiteral("h.zip")});
        EXPECT_EQ(AllFiles(current.path()), QStringList());
    }
    QDir::setCurrent(before);
    // Checked after the loop, because the absolute-path case would write outside every watched
    // folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/abs-zip-test")));
}

// Links already in the target folder (left by the user or an earlier
// package) do not lead entries out of it.
TEST(ZipPackage, LinksInTheTargetLeadNothingOut)
{
    // Each case plants a link named link inside the target that points into the outside folder,
    // then extracts one entry whose path runs through that link.
    struct Case {
        const char* what;
        const char* link; // in the target, pointing into the outside folder
        const char* linkTo;
        const char* entry;
    } cases[] = {
        {"folder link", "shared", "", "shared/x.txt"},
        {"file link", "notes.txt", "notes.txt", "notes.txt"},
        {"link deeper down", "a/b", "", "a/b/c/x.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir tmp;
        const QString outside = tmp.filePath(QStringLiteral("outside"));
        const QString dest = tmp.filePath(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(outside));
        QFile kept(PathCombine(outside, QStringLiteral("notes.txt")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("kept");
        kept.close();
        const QString link = PathCombine(dest, QString::fromLatin1(c.link));
        // The link's parent is created first, so "a/b" gets its folder "a".
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(PathCombine(outside, QString::fromLatin1(c.linkTo)), link));
        const QString zip = MakeArchive(tmp.filePath(QStringLiteral("l.zip")), {{c.entry, "evil"}});
        QString error;
        EXPECT_FALSE(Zip_ExtractAll(zip, dest, nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        // The outside folder must still hold only notes.txt with its original bytes, so nothing
        // may be written through the link and no file may be overwritten through it.
        EXPECT_EQ(AllFiles(outside), QStringList{QStringLiteral("notes.txt")});
        QFile check(PathCombine(outside, QStringLiteral("notes.txt")));
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        EXPECT_EQ(check.readAll(), QByteArray("kept"));
    }
}

// Two entries of 1000 bytes, 2000 in all. The limits of 1 entry and 1500 bytes are each exceeded,
// even though the first entry alone (1000 bytes) would fit.
TEST(ZipPackage, LimitsOnEntriesAndSize)
{
    QTemporaryDir tmp;
    const QString zip = MakeArchive(tmp.filePath(QStringLiteral("big.zip")),
                                    {{"a", QByteArray(1000, 'a')}, {"b", QByteArray(1000, 'b')}});
    ZipLimits fewEntries;
    fewEntries.maxEntries = 1;
    EXPECT_FALSE(Zip_ExtractAll(zip, tmp.filePath(QStringLiteral("o1")), nullptr, nullptr, fewEntries));
    ZipLimits fewBytes;
    fewBytes.maxTotalBytes = 1500;
    EXPECT_FALSE(Zip_ExtractAll(zip, tmp.filePath(QStringLiteral("o2")), nullptr, nullptr, fewBytes));
    // Entry "a" is absent in both cases, so the limits are checked before the first entry is
    // written, not when they are crossed.
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("o1/a"))));
    EXPECT_FALSE(QFile::exists(tmp.filePath(QStringLiteral("o2/a"))));
    // With the default limits, the same archive extracts.
    EXPECT_TRUE(Zip_ExtractAll(zip, tmp.filePath(QStringLiteral("o3")), nullptr));
}

TEST(ZipPackage, MissingOrDamagedArchiveIsReported)
{
    QTemporaryDir tmp;
    QString error;
    // A missing file is reported as -1 rather than as zero entries.
    EXPECT_EQ(Zip_EntryCount(tmp.filePath(QStringLiteral("none.zip")), &error), -1);
    QFile junk(tmp.filePath(QStringLiteral("junk.zip")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a zip archive at all");
    junk.close();
    EXPECT_FALSE(Zip_ExtractAll(junk.fileName(), tmp.filePath(QStringLiteral("o")), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Packing a folder stores its contents under names relative to it: "ready/" plus "ready/t.jpg"
// make the two entries, and extraction gives dst/ready/t.jpg.
TEST(ZipPackage, CreateFromFolderRoundTrips)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("src/ready"));
    QFile f(tmp.filePath(QStringLiteral("src/ready/t.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("tile");
    f.close();
    const QString zip = tmp.filePath(QStringLiteral("o.zip"));
    ASSERT_TRUE(Zip_CreateFromFolder(zip, tmp.filePath(QStringLiteral("src"))));
    EXPECT_EQ(Zip_EntryCount(zip), 2);
    ASSERT_TRUE(Zip_ExtractAll(zip, tmp.filePath(QStringLiteral("dst")), nullptr));
    EXPECT_TRUE(QFile::exists(tmp.filePath(QStringLiteral("dst/ready/t.jpg"))));
}

// The build packs the starter data this way: a folder given relative to the
// working folder, and the same bytes on every build whatever the files' times.
TEST(ZipPackage, CreateFromRelativeFolderIsRepeatable)
{
    QTemporaryDir tmp;
    QDir(tmp.path()).mkpath(QStringLiteral("src/ready"));
    QFile f(tmp.filePath(QStringLiteral("src/ready/t.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("tile");
    f.close();
    const QString before = QDir::currentPath();
    // Both archives are built from relative paths while tmp is current. The folder is restored
    // before the ASSERTs, so a failure cannot leave the process in tmp.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    const bool first = Zip_CreateFromFolder(QStringLiteral("a.zip"), QStringLiteral("src"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Moving the file's modification time back three days between the two builds makes the byte
    // comparison below show that file times do not reach the archive.
    f.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    f.close();
    const bool second = Zip_CreateFromFolder(QStringLiteral("b.zip"), QStringLiteral("src"));
    QDir::setCurrent(before);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);

    QFile a(tmp.filePath(QStringLiteral("a.zip"))), b(tmp.filePath(QStringLiteral("b.zip")));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    ASSERT_TRUE(Zip_ExtractAll(a.fileName(), tmp.filePath(QStringLiteral("dst")), nullptr));
    EXPECT_EQ(AllFiles(tmp.filePath(QStringLiteral("dst"))),
              (QStringList{QStringLiteral("ready"), QStringLiteral("ready/t.jpg")}));
}

// Only local paths and http or https addresses give a URL. Other schemes and empty input give an
// empty one. A path keeps its spaces unescaped in toString.
TEST(Misc, OpenHandsOverPathsAndWebAddressesOnly)
{
    struct Case {
        const char* input;
        const char* expected;
    } cases[] = {
        {"/home/user/My Projects/a b", "file:///home/user/My Projects/a b"},
        {"https://example.org/help?x=1", "https://example.org/help?x=1"},
        {"http://example.org", "http://example.org"},
        {"javascript:alert(1)", ""},
        {"mailto:a@b", ""},
        {"ftp://example.org/x", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(TMisc::UrlFor(QString::fromUtf8(c.input)).toString(), QString::fromUtf8(c.expected));
    }
    // Turning the URL back into a path gives the original path, space included.
    EXPECT_EQ(TMisc::UrlFor(QStringLiteral("/tmp/a b")).toLocalFile(), QStringLiteral("/tmp/a b"));
}
