/*
 * Opens, writes and cleans up files so that only regular files are read or replaced. A save goes
 * through TSafeSaveFile: Open makes a hidden temporary with a random name beside the target and
 * locks it, the caller writes into it, Finish flushes and closes it, and Replace renames it over
 * the target, so readers see the old file or the whole new one. Commit does Finish and Replace
 * together, while Cancel or the destructor deletes the temporary. Leftover temporaries are removed
 * by name, through folder descriptors, and only when their lock can be taken. TFolderEntries works
 * on the entries of one open folder by name without following a link at that name.
 */
#include "SafeFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stores the text when a place for it is given and returns false, so a caller can return the call
// directly.
bool Fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString KindText(mode_t mode)
{
    // Tested in this order; a mode matching none of the tests, a regular file's included, reads
    // "no regular file".
    const char* kind = S_ISDIR(mode)     ? "a folder"
        : S_ISLNK(mode)                  ? "a symbolic link"
        : S_ISFIFO(mode)                 ? "a FIFO"
        : S_ISSOCK(mode)                 ? "a socket"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                         : "no regular file";
    return QLatin1String(kind);
}

QString NotRegularText(const QString& path, mode_t mode)
{
    return QStringLiteral("%1 is %2, not a regular file.").arg(path, KindText(mode));
}

// Temporary files of the writers: hidden, beside their targets.
const QString TemporaryPrefix = QStringLiteral(".saving-");
// Shared by TemporaryName and SafeFile_IsTemporaryName, so the names made and the names recognised
// always agree.
constexpr int TemporaryRandomChars = 6;

// The folder rel below base, reached without following a link below base;
// -1 when it cannot be reached so.
int OpenFolderBelow(const QString& base, const QString& rel)
{
    // The base itself is opened following links; only the parts of rel are opened with O_NOFOLLOW.
    int fd = ::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Empty parts are skipped, so "a//b/" walks like "a/b", and an empty rel returns the
    // descriptor of base itself.
    for (const QString& part : rel.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (fd < 0)
            break;
        // "." and ".." end the walk with -1, so rel can only go down from base.
        const int next = part == QLatin1String("..") || part == QLatin1String(".")
            ? -1
            : ::openat(fd, QFile::encodeName(part).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        // Each step closes the folder it came from, so one descriptor is open at a time; the
        // caller owns and closes the one returned.
        fd = next;
    }
    return fd;
}

QString TemporaryName()
{
    // sizeof counts the closing NUL, hence the - 1 below: 62 choices per character.
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = TemporaryPrefix;
    for (int i = 0; i < TemporaryRandomChars; ++i)
        name += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]);
    return name;
}

} // namespace

int SafeFile_OpenRegularFd(const QString& path, QString* why)
{
    if (path.isEmpty()) {
        Fail(why, QStringLiteral("No file name was given."));
        return -1;
    }
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    // stat follows links, so a link to a regular file is accepted here.
    if (::stat(native.constData(), &st) != 0) {
        Fail(why, QStringLiteral("Cannot open %1: %2").arg(path, ErrnoText(errno)));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        Fail(why, NotRegularText(path, st.st_mode));
        return -1;
    }
    // Non-blocking, so that a FIFO put in place after the check cannot hold
    // the open; the descriptor's own type decides.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        Fail(why, QStringLiteral("Cannot open %1: %2").arg(path, ErrnoText(errno)));
        return -1;
    }
    // Checked again on the open descriptor, since the name may point elsewhere than it did at the
    // stat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(why, NotRegularText(path, st.st_mode));
        return -1;
    }
    // Blocking mode is restored so that reads wait normally; if F_GETFL fails the descriptor stays
    // non-blocking.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool SafeFile_OpenRegular(QFile& file, const QString& path, QString* why, QIODevice::OpenMode extra)
{
    const int fd = SafeFile_OpenRegularFd(path, why);
    if (fd < 0)
        return false;
    // On success the QFile owns the descriptor and closes it; on failure it is closed here.
    if (!file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(why, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    return true;
}

bool SafeFile_CanReplace(const QString& path, QString* why)
{
    struct stat st;
    // lstat does not follow links, so a link is refused even when it points to a regular file; a
    // missing name is allowed.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return true; // nothing there (or nothing reachable, which the open will say)
    if (S_ISREG(st.st_mode))
        return true;
    return Fail(why, QStringLiteral("Cannot write %1: it is %2, not a regular file.").arg(path, KindText(st.st_mode)));
}

bool SafeFile_CanWriteInto(const QString& folder, QString* why)
{
    struct stat st;
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return true; // nothing there yet: the writer makes it
    if (S_ISDIR(st.st_mode))
        return true;
    const QString kind = S_ISREG(st.st_mode) ? QStringLiteral("a file") : KindText(st.st_mode);
    return Fail(why, QStringLiteral("Cannot write into %1: it is %2, not a folder.").arg(folder, kind));
}

bool SafeFile_WriteAll(QIODevice& out, const char* data, qint64 size)
{
    // write may take only part of the data; the loop continues from where it stopped and fails on
    // a write of zero or less. A size of zero returns true at once.
    qint64 done = 0;
    while (done < size) {
        const qint64 n = out.write(data + done, size - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool SafeFile_WriteAll(QIODevice& out, const QByteArray& bytes)
{
    return SafeFile_WriteAll(out, bytes.constData(), bytes.size());
}

TSafeSaveFile::TSafeSaveFile(const QString& target)
    : target_(target)
{
}

TSafeSaveFile::~TSafeSaveFile()
{
    // Deletes an unfinished temporary; after Replace or KeepTemporary there is none left to
    // delete.
    DropTemporary();
}

void TSafeSaveFile::DropTemporary()
{
    // Closed before the unlink; the lock is released last, so no cleaner can take the file while
    // it is still named.
    close();
    if (!temp_.isEmpty() && !replaced_)
        ::unlink(QFile::encodeName(temp_).constData());
    temp_.clear();
    ReleaseLock();
}

void TSafeSaveFile::ReleaseLock()
{
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

// Every failure after Open goes through here, so no temporary is left behind; the message names
// the target.
bool TSafeSaveFile::Failed(QString* why, const QString& reason)
{
    DropTemporary();
    return Fail(why, QStringLiteral("Cannot write %1: %2").arg(target_, reason));
}

bool TSafeSaveFile::Open(QString* why)
{
    // Refused while a file is open or a temporary is still pending.
    if (isOpen() || !temp_.isEmpty())
        return Fail(why, QStringLiteral("Cannot write %1: the file is opened twice").arg(target_));
    if (target_.isEmpty())
        return Fail(why, QStringLiteral("Cannot write a file without a name."));
    // A relative path gives no fixed folder for the temporary and the target to share, and rename
    // needs both on one file system.
    if (QDir::isRelativePath(target_))
        return Fail(why, QStringLiteral("Cannot write %1: it names no folder, only a place relative to the current "
                                        "one.")
                             .arg(target_));
    if (!SafeFile_CanReplace(target_, why))
        return false;
    const QFileInfo info(target_);
    const QString folder = info.absolutePath();
    // A new name each time: the open never follows a link or takes over a
    // file that another writer is filling.
    for (int attempt = 0; attempt < 100; ++attempt) {
        setFileName(folder + QLatin1Char('/') + TemporaryName());
        // NewOnly fails when the name exists, so nothing already there, a link included, is ever
        // opened; Unbuffered sends each write straight to the descriptor.
        if (QFile::open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            temp_ = fileName();
            // A descriptor of its own keeps the lock after the file is closed,
            // until the rename.
            lock_ = ::fcntl(handle(), F_DUPFD_CLOEXEC, 0);
            // The result of the lock is not checked: a file system without flock still gets its
            // save.
            if (lock_ >= 0)
                SafeFile_TakeLock(lock_);
            // An existing target's permissions carry over to the new file.
            if (info.isFile())
                setPermissions(QFile::permissions(target_));
            return true;
        }
        struct stat st;
        // If the name does not exist, the open failed for another reason, such as a missing folder
        // or no right to write, that another name would not mend; otherwise it was a clash and up
        // to 100 names are tried.
        if (::lstat(QFile::encodeName(fileName()).constData(), &st) != 0)
            break;
    }
    // Taken before setFileName clears the name and its error; temp_ is still empty, so Failed
    // deletes nothing.
    const QString reason = errorString();
    setFileName(QString());
    return Failed(why, reason);
}

bool TSafeSaveFile::Finish(QString* why, bool sync)
{
    if (!isOpen() || temp_.isEmpty())
        return Failed(why, QStringLiteral("the file is not open"));
    // A write failed earlier; the temporary is dropped with that error.
    if (error() != QFileDevice::NoError)
        return Cancel(why);
    // Some file systems (network ones, quotas) report a full disk only when
    // the data reaches it.
    if (sync && ::fsync(handle()) != 0 && errno != EINVAL && errno != EROFS)
        return Failed(why, ErrnoText(errno));
    // Closing can itself fail, so the error is checked again after it.
    close();
    if (error() != QFileDevice::NoError)
        return Failed(why, errorString());
    // Replace only runs on a file that was closed without error.
    finished_ = true;
    return true;
}

bool TSafeSaveFile::Replace(QString* why)
{
    if (!finished_ || temp_.isEmpty())
        return Failed(why, QStringLiteral("the file was not written"));
    // Someone may have put a link there since the file was opened.
    QString refusal;
    // On refusal the message is passed on as it is, since it already names the target; Failed
    // would name it twice.
    if (!SafeFile_CanReplace(target_, &refusal)) {
        DropTemporary();
        return Fail(why, refusal);
    }
    // rename() replaces the name itself in one step, never what it points at.
    if (::rename(QFile::encodeName(temp_).constData(), QFile::encodeName(target_).constData()) != 0)
        return Failed(why, ErrnoText(errno));
    // Set so that DropTemporary never deletes what now holds the target's name.
    replaced_ = true;
    temp_.clear();
    // The lock is held until the rename, so a cleaner running meanwhile skips the temporary.
    ReleaseLock();
    return true;
}

bool TSafeSaveFile::Commit(QString* why, bool sync)
{
    // Replace runs only after Finish succeeded; a failed Finish has already dropped the temporary.
    return Finish(why, sync) && Replace(why);
}

void TSafeSaveFile::KeepTemporary()
{
    close();
    // The temporary stays on disk; the lock is kept until the destructor releases it.
    temp_.clear();
}

bool TSafeSaveFile::Cancel(QString* why)
{
    QString reason = errorString();
    // A short write can leave no error set; a general reason is given then.
    if (error() == QFileDevice::NoError || reason.isEmpty())
        reason = QStringLiteral("the file could not be written whole");
    return Failed(why, reason);
}

bool SafeFile_WriteBytes(const QString& path, const QByteArray& bytes, QString* why)
{
    TSafeSaveFile file(path);
    if (!file.Open(why))
        return false;
    // A partial write is dropped, and the target is left as it was.
    if (!SafeFile_WriteAll(file, bytes))
        return file.Cancel(why);
    return file.Commit(why);
}

bool SafeFile_EncodePicture(const QImage& picture, const char* format, QByteArray& bytes, const QString& path,
                            QString* why)
{
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // On failure the bytes are cleared, so a half-encoded picture is never handed back.
    if (picture.isNull() || !writer.write(picture)) {
        bytes.clear();
        return Fail(why, QStringLiteral("Cannot write %1: %2")
                             .arg(path, picture.isNull() ? QStringLiteral("there is no picture")
                                                         : writer.errorString()));
    }
    return true;
}

bool SafeFile_WritePicture(const QImage& picture, const QString& path, const char* format, QString* why)
{
    // Refused before the picture is encoded for nothing.
    if (!SafeFile_CanReplace(path, why))
        return false;
    // Without a format the path's suffix decides: "photo.PNG" gives "png".
    const QByteArray suffix = format ? QByteArray(format) : QFileInfo(path).suffix().toLower().toLatin1();
    QByteArray bytes;
    if (!SafeFile_EncodePicture(picture, suffix.constData(), bytes, path, why))
        return false;
    return SafeFile_WriteBytes(path, bytes, why);
}

bool SafeFile_IsRandomName(const QString& name, const QString& prefix, int count)
{
    // Example: ".saving-" has 8 characters, so a temporary name has exactly 14.
    if (name.size() != prefix.size() + count || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // Only ASCII letters and digits, the alphabet TemporaryName draws from.
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

bool SafeFile_IsTemporaryName(const QString& name)
{
    return SafeFile_IsRandomName(name, TemporaryPrefix, TemporaryRandomChars);
}

bool SafeFile_TakeLock(int fd)
{
    // True when the lock is taken, or when flock fails for any reason other than another holder,
    // so only a writer still at work blocks.
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

namespace {

// Removes the writers' temporaries among the entries of the folder fd: only
// regular files, never through a link, and never the file of a writer still
// at work (in this or another program), which holds its lock.
int RemoveTemporariesIn(int fd)
{
    // Listed through a descriptor of its own, which the listing closes;
    // listed first, since removing while reading may skip entries.
    const int listFd = ::dup(fd);
    // fdopendir takes over listFd, and closedir closes it; if fdopendir fails it is closed here.
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return 0;
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (SafeFile_IsTemporaryName(QFile::decodeName(name)))
            names.push_back(name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const QByteArray& name : names) {
        struct stat st;
        // A link or other non-regular entry by that name is left alone.
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Non-blocking, so a FIFO swapped in after the check cannot hold the open.
        const int file = ::openat(fd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0)
            continue;
        struct stat opened;
        // Same inode and device as checked, so the file unlinked is the one examined, and its lock
        // shows no writer holds it.
        if (::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == st.st_ino &&
            opened.st_dev == st.st_dev && SafeFile_TakeLock(file) && ::unlinkat(fd, name.constData(), 0) == 0)
            ++removed;
        ::close(file);
    }
    return removed;
}

} // namespace

int SafeFile_RemoveTemporariesBelow(const QString& base, const QString& rel)
{
    const int fd = OpenFolderBelow(base, rel);
    if (fd < 0)
        return 0;
    const int removed = RemoveTemporariesIn(fd);
    ::close(fd);
    return removed;
}

TFolderEntries::~TFolderEntries()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool TFolderEntries::Open(const QString& path)
{
    if (fd_ >= 0)
        return false;
    // O_NOFOLLOW refuses a link at the last part of the path only.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    path_ = fd_ >= 0 ? path : QString();
    return fd_ >= 0;
}

bool TFolderEntries::Open(const TFolderEntries& parent, const QString& name)
{
    if (fd_ >= 0 || parent.fd_ < 0)
        return false;
    fd_ = ::openat(parent.fd_, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // path_ is kept only for error messages.
    path_ = fd_ >= 0 ? parent.path_ + QLatin1Char('/') + name : QString();
    return fd_ >= 0;
}

TFolderEntries::Kind TFolderEntries::KindOf(const QString& name) const
{
    struct stat st;
    // Missing also when no folder is open or the entry cannot be examined.
    if (fd_ < 0 || ::fstatat(fd_, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Missing;
    return S_ISREG(st.st_mode) ? Kind::File : Kind::Other;
}

bool TFolderEntries::ReadFile(const QString& name, qint64 max, QByteArray& bytes) const
{
    bytes.clear();
    if (fd_ < 0)
        return false;
    // Non-blocking, so that a FIFO cannot hold the open; the descriptor's
    // own type decides.
    const int fd =
        ::openat(fd_, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    // A file larger than max is refused whole, never read in part.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= max;
    if (ok) {
        bytes.resize(qsizetype(st.st_size));
        qint64 got = 0;
        // An interrupted read is repeated; a read of zero, as when the file shrank, fails.
        while (ok && got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            got += ok ? n : 0;
        }
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

bool TFolderEntries::Rename(const QString& from, const QString& to, QString* why) const
{
    if (fd_ < 0)
        return Fail(why, QStringLiteral("Cannot write %1: the folder is not open").arg(path_));
    // renameat() replaces the entry itself in one step, never what it points at.
    if (::renameat(fd_, QFile::encodeName(from).constData(), fd_, QFile::encodeName(to).constData()) != 0)
        return Fail(why, QStringLiteral("Cannot write %1/%2: %3").arg(path_, to, ErrnoText(errno)));
    return true;
}

bool TFolderEntries::RemoveFile(const QString& name) const
{
    // Only a regular file is removed; with no folder open KindOf gives Missing and unlinkat is
    // never reached.
    return KindOf(name) == Kind::File && ::unlinkat(fd_, QFile::encodeName(name).constData(), 0) == 0;
}

int TFolderEntries::RemoveTemporaries() const
{
    return fd_ >= 0 ? RemoveTemporariesIn(fd_) : 0;
}

bool TFolderEntries::SyncEntries(QString* why) const
{
    if (fd_ < 0)
        return Fail(why, QStringLiteral("Cannot write %1 to the disk: the folder is not open").arg(path_));
    // Some file systems cannot sync a folder and say so; they keep their
    // entries in order themselves.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        return Fail(why, QStringLiteral("Cannot write %1 to the disk: %2").arg(path_, ErrnoText(errno)));
    return true;
}

bool SafeFile_SyncFolder(const QString& folder, QString* why)
{
#if defined(__linux__)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(why, QStringLiteral("Cannot reach %1: %2").arg(folder, ErrnoText(errno)));
    // syncfs writes out the whole file system that holds the folder; errno is saved before close
    // can change it.
    const bool ok = ::syncfs(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok)
        return Fail(why, QStringLiteral("Cannot write %1 to the disk: %2").arg(folder, ErrnoText(err)));
    return true;
#else
    (void)folder;
    (void)why;
    ::sync();
    // Without syncfs, every file system is synced, and sync reports no failure.
    return true;
#endif
}
