#include "ZipPackage.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "SafeFiles.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <vector>

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The time stamp of every entry the writer adds: 1 March 2019, 12:00 UTC.
constexpr time_t ArchiveTime = 1551441600;

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

ZipPtr OpenArchive(const QString& archive, QString* error)
{
    QString why;
    const int fd = SafeFile_OpenRegularFd(archive, &why);
    if (fd < 0) {
        Fail(error, why);
        return nullptr;
    }
    int code = 0;
    // On success the archive owns the descriptor.
    zip_t* z = zip_fdopen(fd, ZIP_RDONLY, &code);
    if (!z) {
        ::close(fd);
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        Fail(error, QStringLiteral("cannot open %1: %2").arg(archive, QString::fromUtf8(zip_error_strerror(&ze))));
        zip_error_fini(&ze);
    }
    return ZipPtr(z);
}

bool IsSymlink(zip_t* z, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

struct EntryPlan {
    zip_uint64_t index;
    QString name;
    bool folder;
    qint64 size;
};

// Checks every entry before anything is written.
bool PlanExtraction(zip_t* z, const ZipLimits& limits, std::vector<EntryPlan>& plan, QString* error)
{
    const zip_int64_t n = zip_get_num_entries(z, 0);
    if (n < 0 || n > limits.maxEntries)
        return Fail(error, QStringLiteral("the archive has too many entries (%1)").arg(n));
    qint64 total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            return Fail(error, QStringLiteral("entry %1 cannot be read").arg(i));
        const QString name = QString::fromUtf8(st.name);
        const bool folder = name.endsWith(QLatin1Char('/'));
        const QString path = folder ? name.chopped(1) : name;
        if (!Zip_IsSafeEntryName(path))
            return Fail(error, QStringLiteral("the entry \"%1\" would be written outside the target folder").arg(name));
        if (IsSymlink(z, i))
            return Fail(error, QStringLiteral("the entry \"%1\" is a symbolic link").arg(name));
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        if (size < 0 || size > limits.maxTotalBytes - total)
            return Fail(error, QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes));
        total += size;
        plan.push_back({i, path, folder, size});
    }
    return true;
}

// True when path lies inside root (both absolute and clean, root without a
// trailing separator).
bool InsideFolder(const QString& path, const QString& root)
{
    return path.startsWith(root + QLatin1Char('/')) && path.size() > root.size() + 1;
}

// The deepest part of path that exists, with links resolved, lies inside
// root: no folder link already in the target leads an entry out of it.
bool ResolvesInside(const QString& path, const QString& root)
{
    QString existing = path;
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink()) {
        existing = QFileInfo(existing).path();
        if (existing == root)
            return true;
        if (!InsideFolder(existing, root))
            return false;
    }
    if (QFileInfo(existing).isSymLink() && !QFileInfo::exists(existing))
        return false; // a dangling link
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return resolved == root || InsideFolder(resolved, root);
}

// Where an entry is written: its checked relative name joined to the
// target's canonical path by hand (QDir::filePath hands back any name it
// takes for absolute, such as ":x", unchanged).
QString EntryTarget(const QString& root, const EntryPlan& e)
{
    return root + QLatin1Char('/') + e.name;
}

// Every entry's target lies inside the target folder, also through links
// that the folder already holds; an existing file of an entry's name must be
// a regular file (or a folder for a folder entry).
bool CheckTargets(const std::vector<EntryPlan>& plan, const QString& root, QString* error)
{
    for (const EntryPlan& e : plan) {
        const QString target = EntryTarget(root, e);
        if (!InsideFolder(QDir::cleanPath(target), root) || !ResolvesInside(target, root))
            return Fail(error,
                        QStringLiteral("the entry \"%1\" would be written outside the target folder").arg(e.name));
        const QFileInfo info(target);
        if ((info.exists() || info.isSymLink()) && (info.isSymLink() || (e.folder ? !info.isDir() : !info.isFile())))
            return Fail(error, QStringLiteral("the entry \"%1\" would replace %2, which is no regular %3")
                                   .arg(e.name, target, e.folder ? QStringLiteral("folder") : QStringLiteral("file")));
    }
    return true;
}

bool ExtractEntry(zip_t* z, const EntryPlan& e, const QString& root, const ZipProgressFn& progress, QString* error)
{
    const QString target = EntryTarget(root, e);
    if (e.folder) {
        if (progress)
            progress(e.name + QLatin1Char('/'), 0);
        if (!QDir().mkpath(target) || !ResolvesInside(target, root))
            return Fail(error, QStringLiteral("cannot create the folder %1").arg(target));
        return true;
    }
    const QString folder = QFileInfo(target).path();
    if (!QDir().mkpath(folder) || !ResolvesInside(folder, root))
        return Fail(error, QStringLiteral("cannot create the folder of %1").arg(target));
    ZipFilePtr file(zip_fopen_index(z, e.index, 0));
    if (!file)
        return Fail(error, QStringLiteral("cannot read the entry \"%1\"").arg(e.name));
    TSafeSaveFile out(target);
    if (!out.Open(error))
        return false;
    if (progress)
        progress(e.name, 0);
    std::vector<char> buffer(256 * 1024);
    qint64 written = 0;
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0)
            return Fail(error, QStringLiteral("the entry \"%1\" is damaged").arg(e.name));
        if (got == 0)
            break;
        // The size in the directory may lie; never write more than it said.
        if (written + got > e.size)
            return Fail(error, QStringLiteral("the entry \"%1\" is larger than the archive says").arg(e.name));
        if (!SafeFile_WriteAll(out, buffer.data(), got))
            return out.Cancel(error);
        written += got;
        if (progress)
            progress(e.name, written);
    }
    return out.Commit(error);
}

} // namespace

bool Zip_IsSafeEntryName(const QString& name)
{
    // Qt takes a name starting with ":" for a resource path, and so for an
    // absolute one.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char(':')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QChar(0)) || QDir::isAbsolutePath(name))
        return false;
    if (name.size() >= 2 && name[1] == QLatin1Char(':'))
        return false; // a drive letter
    const QStringList parts = name.split(QLatin1Char('/'));
    for (const QString& part : parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

int Zip_EntryCount(const QString& archive, QString* error)
{
    ZipPtr z = OpenArchive(archive, error);
    if (!z)
        return -1;
    return static_cast<int>(zip_get_num_entries(z.get(), 0));
}

bool Zip_ExtractAll(const QString& archive, const QString& destDir, const ZipProgressFn& progress, QString* error,
                    const ZipLimits& limits)
{
    ZipPtr z = OpenArchive(archive, error);
    if (!z)
        return false;
    std::vector<EntryPlan> plan;
    if (!PlanExtraction(z.get(), limits, plan, error))
        return false;
    if (!QDir().mkpath(destDir))
        return Fail(error, QStringLiteral("cannot create the folder %1").arg(destDir));
    const QString root = QFileInfo(destDir).canonicalFilePath();
    if (root.isEmpty())
        return Fail(error, QStringLiteral("cannot find the folder %1").arg(destDir));
    if (!CheckTargets(plan, root, error))
        return false;
    for (const EntryPlan& e : plan)
        if (!ExtractEntry(z.get(), e, root, progress, error))
            return false;
    return true;
}

bool Zip_CreateFromFolder(const QString& archive, const QString& sourceDir, QString* error)
{
    QFile::remove(archive);
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return Fail(error, QStringLiteral("cannot create %1").arg(archive));
    ZipPtr guard(z);
    // Absolute, because QDir::relativeFilePath takes a relative path as one
    // already relative to the folder.
    const QString base = QFileInfo(sourceDir).absoluteFilePath();
    const QDir root(base);
    // Sorted and with one fixed time stamp, so that the same files give the
    // same archive on every build.
    QStringList entries;
    QDirIterator it(base, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(root.relativeFilePath(it.next()));
    entries.sort();
    for (const QString& rel : entries) {
        const QByteArray name = rel.toUtf8();
        if (QFileInfo(root.filePath(rel)).isDir()) {
            const zip_int64_t idx = zip_dir_add(z, name.constData(), ZIP_FL_ENC_UTF_8);
            if (idx < 0 || zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), ArchiveTime, 0) != 0)
                return Fail(error, QStringLiteral("cannot add the folder %1").arg(rel));
            continue;
        }
        zip_source_t* src = zip_source_file(z, QFile::encodeName(root.filePath(rel)).constData(), 0, -1);
        if (!src)
            return Fail(error, QStringLiteral("cannot read %1").arg(rel));
        const zip_int64_t idx = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            return Fail(error, QStringLiteral("cannot add %1").arg(rel));
        }
        if (zip_file_set_mtime(z, static_cast<zip_uint64_t>(idx), ArchiveTime, 0) != 0)
            return Fail(error, QStringLiteral("cannot add %1").arg(rel));
    }
    guard.release();
    if (zip_close(z) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(z));
        zip_discard(z);
        return Fail(error, QStringLiteral("cannot write %1: %2").arg(archive, why));
    }
    return true;
}
