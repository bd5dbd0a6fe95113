#include "SafeFiles.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

QString NotRegularText(const QString& path, mode_t mode)
{
    const char* kind = S_ISDIR(mode)     ? "a folder"
        : S_ISFIFO(mode)                 ? "a FIFO"
        : S_ISSOCK(mode)                 ? "a socket"
        : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                         : "no regular file";
    return QStringLiteral("%1 is %2, not a regular file.").arg(path, QLatin1String(kind));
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
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail(why, NotRegularText(path, st.st_mode));
        return -1;
    }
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
    if (!file.open(fd, QIODevice::ReadOnly | extra, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(why, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    }
    return true;
}

bool SafeFile_WriteAll(QIODevice& out, const char* data, qint64 size)
{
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

bool SafeFile_Cancel(QSaveFile& file, QString* why)
{
    QString reason = file.errorString();
    if (file.error() == QFileDevice::NoError || reason.isEmpty())
        reason = QStringLiteral("the file could not be written whole");
    // The temporary file goes when the save file does; the earlier file stays.
    file.cancelWriting();
    return Fail(why, QStringLiteral("Cannot write %1: %2").arg(file.fileName(), reason));
}

bool SafeFile_Commit(QSaveFile& file, QString* why)
{
    if (!file.isOpen())
        return Fail(why, QStringLiteral("Cannot write %1: the file is not open").arg(file.fileName()));
    if (file.error() != QFileDevice::NoError || !file.flush() || file.error() != QFileDevice::NoError)
        return SafeFile_Cancel(file, why);
    // Some file systems (network ones, quotas) report a full disk only when
    // the data reaches it; commit() would sync and ignore the error.
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        const QString reason = ErrnoText(errno);
        file.cancelWriting();
        return Fail(why, QStringLiteral("Cannot write %1: %2").arg(file.fileName(), reason));
    }
    if (!file.commit())
        return Fail(why, QStringLiteral("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return true;
}

bool SafeFile_WriteBytes(const QString& path, const QByteArray& bytes, QString* why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(why, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    if (!SafeFile_WriteAll(file, bytes))
        return SafeFile_Cancel(file, why);
    return SafeFile_Commit(file, why);
}

bool SafeFile_SyncFolder(const QString& folder, QString* why)
{
#if defined(__linux__)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(why, QStringLiteral("Cannot reach %1: %2").arg(folder, ErrnoText(errno)));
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
    return true;
#endif
}
