// Opening outside files for reading and replacing files whole.
//
// Readers open only regular files: a FIFO or a device under a file name the
// program expects ("imagelib.dat", "mainimage.jpg", a tile photo) would block
// an open or a read for ever, or have side effects. The type is checked
// before the file is opened and again on the open descriptor.
//
// Writers go through TSafeSaveFile: the data goes to a temporary file beside
// the target, every write is checked, and only a complete file that reached
// the disk is renamed over the target, so a failed save leaves the earlier
// file as it was. A name the program writes is never followed: a symbolic
// link (or a folder, FIFO, device) there may have been put by someone else
// and point anywhere, so it is refused, named in the reason, and left as it
// is; nothing is written through it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

class QImage;

// A read-only descriptor of path when it is a regular file (links followed),
// -1 otherwise with the reason. Never blocks on a FIFO; the caller closes it.
int SafeFile_OpenRegularFd(const QString& path, QString* why = nullptr);

// Opens file for reading on path when it is a regular file; false with the
// reason (naming path) otherwise. extra adds flags such as Unbuffered.
bool SafeFile_OpenRegular(QFile& file, const QString& path, QString* why = nullptr,
                          QIODevice::OpenMode extra = QIODevice::NotOpen);

// True when a writer may replace path: nothing is there, or a regular file
// (the name itself, links not followed). Otherwise false with "Cannot write
// <path>: it is a symbolic link, not a regular file." or the like.
bool SafeFile_CanReplace(const QString& path, QString* why = nullptr);

// True when a writer may make or fill the folder path: nothing is there, or
// a real folder (a link to one is refused, so that nothing written or
// removed in it lands outside). Otherwise false with "Cannot write into
// <path>: it is a symbolic link, not a folder." or the like.
bool SafeFile_CanWriteInto(const QString& folder, QString* why = nullptr);

// Writes all size bytes; false when a write fails. A short write is retried,
// so that the write that fails carries the system's reason (a full disk
// first takes what fits and only the next write says why it stopped).
bool SafeFile_WriteAll(QIODevice& out, const char* data, qint64 size);
bool SafeFile_WriteAll(QIODevice& out, const QByteArray& bytes);

// A file replaced whole or not at all. Written unbuffered under a hidden
// temporary name in the target's folder (see SafeFile_IsTemporaryName); the
// temporary file goes with the object unless it was renamed over the target.
// Failures give "Cannot write <target>: <the system's reason>".
class TSafeSaveFile : public QFile {
public:
    explicit TSafeSaveFile(const QString& target);
    ~TSafeSaveFile() override;
    TSafeSaveFile(const TSafeSaveFile&) = delete;
    TSafeSaveFile& operator=(const TSafeSaveFile&) = delete;

    const QString& Target() const { return target_; }

    // Refuses a target that is no regular file or no absolute path (a
    // relative one would land in whatever the current folder is), then
    // creates the temporary file with the target's permissions (or the usual
    // ones for a new file).
    bool Open(QString* why = nullptr);
    // Closes the temporary file once no write failed and, with sync, its
    // data reached the disk; it keeps its temporary name.
    bool Finish(QString* why = nullptr, bool sync = true);
    // Renames the finished file over the target, unless the target has
    // meanwhile become something other than a regular file.
    bool Replace(QString* why = nullptr);
    // Finish and Replace.
    bool Commit(QString* why = nullptr, bool sync = true);
    // Drops the temporary file after a failed write; gives the reason of the
    // failure and false.
    bool Cancel(QString* why = nullptr);
    // The temporary file's path while it exists and is not renamed.
    const QString& TemporaryPath() const { return temp_; }
    // The finished temporary file stays when the object goes: the caller
    // renames it, or a clean-up removes it.
    void KeepTemporary();

private:
    // Closes and removes the temporary file unless it became the target.
    void DropTemporary();
    void ReleaseLock();
    // Drops the temporary file and gives "Cannot write <target>: reason".
    bool Failed(QString* why, const QString& reason);

    QString target_;
    QString temp_; // the temporary file while it exists
    // Holds the temporary file's lock from its creation until it has taken
    // the target's place or is gone, so that no clean-up takes it for one a
    // killed writer left.
    int lock_ = -1;
    bool finished_ = false;
    bool replaced_ = false;
};

// Replaces path with bytes, whole or not at all.
bool SafeFile_WriteBytes(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Encodes picture in format (from path's suffix when null; JPEG at the
// encoder's usual quality) into memory and replaces path with it whole. The
// encoders do not check their writes, so they never write into a file.
bool SafeFile_WritePicture(const QImage& picture, const QString& path, const char* format = nullptr,
                           QString* why = nullptr);
// Encodes picture in format into bytes; false with the reason, naming path.
bool SafeFile_EncodePicture(const QImage& picture, const char* format, QByteArray& bytes, const QString& path,
                            QString* why = nullptr);

// Whether name (without folder) is prefix and then count letters or digits,
// as the writers and QTemporaryDir make the names of their temporaries.
bool SafeFile_IsRandomName(const QString& name, const QString& prefix, int count);
// Whether name (without folder) is that of a writer's temporary file.
bool SafeFile_IsTemporaryName(const QString& name);
// Takes the lock that a step holds on its temporary file or folder while it
// works, on the open descriptor fd (held until fd is closed): false when
// another step, in this or another program, holds it. A file system without
// locks gives it to every taker, so that what is left there counts as left
// behind.
bool SafeFile_TakeLock(int fd);
// Removes the temporary files a writer killed before its end left in the
// folder rel below base (rel empty: base itself), reached without following
// a link below base: a link on the way is not entered. Only regular files of
// the writers' temporary names go; the file of a writer still at work (in
// this or another program) stays. The number removed.
int SafeFile_RemoveTemporariesBelow(const QString& base, const QString& rel);

// A folder worked in through its own entries: opened once, and then its
// entries are read, renamed and removed by their names in it. A symbolic
// link among them is never followed, so nothing outside the folder is
// touched, whatever its entries are or become meanwhile.
class TFolderEntries {
public:
    TFolderEntries() = default;
    ~TFolderEntries();
    TFolderEntries(const TFolderEntries&) = delete;
    TFolderEntries& operator=(const TFolderEntries&) = delete;

    // Opens the folder path; false when it is no folder or is itself a
    // symbolic link (the folders above it are the caller's way to it).
    bool Open(const QString& path);
    // Opens parent's entry name, which must be a real folder.
    bool Open(const TFolderEntries& parent, const QString& name);
    bool IsOpen() const { return fd_ >= 0; }

    enum class Kind { Missing, File, Other };
    // What the entry name is, a link being Other.
    Kind KindOf(const QString& name) const;
    // Reads the regular file name whole, when it holds at most max bytes.
    bool ReadFile(const QString& name, qint64 max, QByteArray& bytes) const;
    // Renames entry from over entry to; false with the system's reason.
    bool Rename(const QString& from, const QString& to, QString* why = nullptr) const;
    // Removes the entry name when it is a regular file.
    bool RemoveFile(const QString& name) const;
    // Removes the temporary files a writer killed before its end left among
    // the entries (as SafeFile_RemoveTemporariesBelow does); the number removed.
    int RemoveTemporaries() const;
    // Waits until the folder's entries (names made, renamed, removed) are on
    // the disk; false with the reason.
    bool SyncEntries(QString* why = nullptr) const;

private:
    int fd_ = -1;
    QString path_;
};

// Waits until everything written into folder's file system is on the disk;
// false with the reason when it cannot get there.
bool SafeFile_SyncFolder(const QString& folder, QString* why = nullptr);
