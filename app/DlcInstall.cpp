#include "DlcInstall.h"

#include "DlcList.h"
#include "EngineState.h"
#include "Progress.h"
#include "SafeFiles.h"
#include "ZipPackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const DlcInstalledFile = "dlc.installed";

namespace {

// A record of a few hundred packages of some thousand files each.
constexpr qint64 MaxRecordBytes = 16 * 1024 * 1024;
// A journal names each file of one package once.
constexpr qint64 MaxJournalBytes = MaxRecordBytes;

// The staging folder: the prefix and six letters or digits, as QTemporaryDir
// makes the name; in it the unpacked package, the files it replaced, and the
// journal.
const char* const StagingPrefix = ".installing-";
constexpr int StagingRandomChars = 6;
const char* const NewFolder = "new";
const char* const OldFolder = "old";
const char* const JournalFile = "journal";

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

QString RecordFile()
{
    return PathCombine(UserDLCsDir, QLatin1String(DlcInstalledFile));
}

// The record as read; an unreadable one is empty, so that every file that
// is there counts as not installed by the package.
QJsonObject ReadRecord()
{
    QFile file;
    if (!QFileInfo::exists(RecordFile()) || !SafeFile_OpenRegular(file, RecordFile()))
        return {};
    const QByteArray text = file.read(MaxRecordBytes + 1);
    if (text.size() > MaxRecordBytes)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

// The SHA-256 of a regular file in hex; empty when it cannot be read.
QByteArray FileHash(const QString& path)
{
    QFile file;
    if (!SafeFile_OpenRegular(file, path))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return {};
    return hash.result().toHex();
}

bool IsHexHash(const QString& hash)
{
    if (hash.size() != 64)
        return false;
    for (const QChar c : hash)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// KindAt for a path where nothing is.
constexpr mode_t NoEntry = 0;

// What is at path, its name itself (links not followed): S_IFDIR, S_IFREG,
// S_IFLNK and so on, or NoEntry.
mode_t KindAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : NoEntry;
}

// No link stands between base and path's own name, so that a rename there
// stays below base. Anything else on the way that is no folder, or a folder
// that is missing, makes the rename fail, not stray.
bool NoLinkOnTheWay(const QString& base, const QString& path)
{
    for (QString part = QFileInfo(path).path(); part.size() > base.size(); part = QFileInfo(part).path())
        if (KindAt(part) == S_IFLNK)
            return false;
    return true;
}

bool RenameFile(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return Fail(error, QStringLiteral("Cannot move %1 to %2: %3")
                           .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

// The staging folder at path, opened (not through a link) with the lock an
// install holds on it while it runs: the descriptor that holds the lock, or
// -1 when it is no folder or another install holds it.
int LockStaging(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && !SafeFile_TakeLock(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One file an install places, and whether a file of that name was there.
struct TMovedFile {
    QString Rel;
    QString Hash;
    bool Replaces = false;
};

// What an install moves, in the order it moves it: the folders it makes,
// then every file it replaces aside into "old", then every file of the
// package from "new" into place. Done once every move has reached the disk:
// from then on the install stands, and only the clean-up is left.
struct TJournal {
    QString Content;
    QStringList Folders;
    std::vector<TMovedFile> Files;
    bool Done = false;
};

QByteArray JournalText(const TJournal& j)
{
    QJsonArray folders;
    for (const QString& f : j.Folders)
        folders.append(f);
    QJsonArray files;
    for (const TMovedFile& f : j.Files)
        files.append(QJsonObject{{QStringLiteral("path"), f.Rel},
                                 {QStringLiteral("sha256"), f.Hash},
                                 {QStringLiteral("replaces"), f.Replaces}});
    return QJsonDocument(QJsonObject{{QStringLiteral("content"), j.Content},
                                     {QStringLiteral("state"), j.Done ? QStringLiteral("done") : QStringLiteral("moving")},
                                     {QStringLiteral("folders"), folders},
                                     {QStringLiteral("files"), files}})
        .toJson();
}

// A journal found in a staging folder: whatever it holds, only plain names
// below the folder are taken.
bool ParseJournal(const QByteArray& text, TJournal& j, QString* why)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    const QJsonObject o = doc.object();
    const QString state = o.value(QStringLiteral("state")).toString();
    j.Content = o.value(QStringLiteral("content")).toString();
    if (!doc.isObject() || (state != QLatin1String("moving") && state != QLatin1String("done")) ||
        !Dlc_IsPlainFileName(j.Content) || !o.value(QStringLiteral("folders")).isArray() ||
        !o.value(QStringLiteral("files")).isArray())
        return Fail(why, QStringLiteral("its journal cannot be read"));
    j.Done = state == QLatin1String("done");
    for (const QJsonValue v : o.value(QStringLiteral("folders")).toArray()) {
        if (!v.isString() || !Zip_IsSafeEntryName(v.toString()))
            return Fail(why, QStringLiteral("its journal names a folder outside it"));
        j.Folders << v.toString();
    }
    for (const QJsonValue v : o.value(QStringLiteral("files")).toArray()) {
        const QJsonObject f = v.toObject();
        TMovedFile m{f.value(QStringLiteral("path")).toString(), f.value(QStringLiteral("sha256")).toString(),
                     f.value(QStringLiteral("replaces")).toBool()};
        if (!Zip_IsSafeEntryName(m.Rel) || !IsHexHash(m.Hash))
            return Fail(why, QStringLiteral("its journal names a file outside it"));
        j.Files.push_back(m);
    }
    return true;
}

QString JournalPath(const QString& staging)
{
    return PathCombine(staging, QLatin1String(JournalFile));
}

// The journal of the staging folder; false, with the reason, when it cannot
// be read or names anything outside the folders.
bool ReadJournal(const QString& staging, TJournal& j, QString* why)
{
    QFile file;
    if (!SafeFile_OpenRegular(file, JournalPath(staging), why))
        return false;
    const QByteArray text = file.read(MaxJournalBytes + 1);
    if (file.error() != QFileDevice::NoError || text.size() > MaxJournalBytes)
        return Fail(why, QStringLiteral("its journal cannot be read"));
    return ParseJournal(text, j, why);
}

// Writes the journal in place of the one before.
bool WriteJournal(const QString& staging, const TJournal& j, QString* why)
{
    return SafeFile_WriteBytes(JournalPath(staging), JournalText(j), why);
}

// The key of a file in the record: the target folder's name and the file
// below it ("Tilelibs/MyLib/imagelib.dat").
QString RecordKey(const QString& target, const QString& rel)
{
    return QFileInfo(target).fileName() + QLatin1Char('/') + rel;
}

bool WriteRecord(const QString& target, const TJournal& j, QString* why)
{
    QJsonObject files;
    for (const TMovedFile& f : j.Files)
        files.insert(RecordKey(target, f.Rel), f.Hash);
    QJsonObject record = ReadRecord();
    record.insert(j.Content, files);
    return SafeFile_WriteBytes(RecordFile(), QJsonDocument(record).toJson(), why);
}

// What is in "old" below aside but folders, named below it (links not
// followed).
QStringList FilesBelow(const QString& aside)
{
    QStringList out;
    QDirIterator it(aside, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (KindAt(path) != S_IFDIR)
            out << QDir(aside).relativeFilePath(path);
    }
    return out;
}

// "old" holds only files the journal says the install put aside: anything
// else there is the user's, or no install's, and must not go with the
// staging folder.
bool OldHoldsOnlyReplaced(const QString& staging, const TJournal& j, QString* why)
{
    QStringList replaced;
    for (const TMovedFile& f : j.Files)
        if (f.Replaces)
            replaced << f.Rel;
    for (const QString& rel : FilesBelow(PathCombine(staging, QLatin1String(OldFolder))))
        if (!replaced.contains(rel))
            return Fail(why, QStringLiteral("it holds old/%1, which its journal does not account for").arg(rel));
    return true;
}

// A journal that says the install stood is taken only when every file it
// names is in place as the install put it there.
bool InstalledInPlace(const QString& target, const QString& staging, const TJournal& j, QString* why)
{
    for (const TMovedFile& f : j.Files) {
        const QString dest = PathCombine(target, f.Rel);
        if (!NoLinkOnTheWay(target, dest) || KindAt(dest) != S_IFREG || FileHash(dest) != f.Hash.toLatin1())
            return Fail(why, QStringLiteral("its journal says it was finished, but %1 is not the file it installed")
                                 .arg(dest));
    }
    return OldHoldsOnlyReplaced(staging, j, why);
}

// One rename of an undo.
struct TMove {
    QString From;
    QString To;
};

// The renames that put back what the journal's moves changed, as far as they
// were made: a package file no longer in "new" goes back there, a file of the
// user's in "old" goes back into place. False, with the reason, when the
// folders are not as the journal's moves could have left them (a link on the
// way, a file in place that the install did not put there, one in the way of
// the file it replaced, a file in "old" that nothing puts back): then nothing
// is to be moved.
bool PlanUndo(const QString& target, const QString& staging, const TJournal& j, std::vector<TMove>& moves,
              QString* why)
{
    const QString fresh = PathCombine(staging, QLatin1String(NewFolder));
    const QString aside = PathCombine(staging, QLatin1String(OldFolder));
    moves.clear();
    for (auto f = j.Files.rbegin(); f != j.Files.rend(); ++f) {
        const QString dest = PathCombine(target, f->Rel);
        const QString packaged = PathCombine(fresh, f->Rel);
        const QString users = PathCombine(aside, f->Rel);
        if (!NoLinkOnTheWay(target, dest) || !NoLinkOnTheWay(fresh, packaged) || !NoLinkOnTheWay(aside, users))
            return Fail(why, QStringLiteral("a link stands in the way of %1").arg(f->Rel));
        bool destFree = KindAt(dest) == NoEntry;
        // Moved in when it has left "new".
        if (KindAt(packaged) == NoEntry && KindAt(dest) == S_IFREG) {
            if (FileHash(dest) != f->Hash.toLatin1())
                return Fail(why, QStringLiteral("%1 is not the file the install put there").arg(dest));
            if (KindAt(QFileInfo(packaged).path()) != S_IFDIR)
                return Fail(why, QStringLiteral("%1 has no folder to go back to").arg(packaged));
            moves.push_back({dest, packaged});
            destFree = true;
        }
        const mode_t kept = KindAt(users);
        if (kept == NoEntry)
            continue;
        if (!f->Replaces)
            return Fail(why, QStringLiteral("%1 was not put aside by the install").arg(users));
        if (kept != S_IFREG)
            return Fail(why, QStringLiteral("%1 is no regular file").arg(users));
        if (!destFree)
            return Fail(why, QStringLiteral("%1 is in the way of the file it replaced").arg(dest));
        if (KindAt(QFileInfo(dest).path()) != S_IFDIR)
            return Fail(why, QStringLiteral("%1 has no folder to go back to").arg(users));
        moves.push_back({users, dest});
    }
    return OldHoldsOnlyReplaced(staging, j, why);
}

// Puts back what the journal's moves changed (PlanUndo), all or nothing: a
// rename that fails puts back the renames made before it. The folders the
// install made go when they are empty. Nothing is moved through a link.
// False, with the reason, when the undo could not be made; the files are
// then where they were, in the target and the staging folder (unless a
// rename back failed too, which the next start tries again from the journal).
bool UndoMoves(const QString& target, const QString& staging, const TJournal& j, QString* why)
{
    std::vector<TMove> moves;
    if (!PlanUndo(target, staging, j, moves, why))
        return false;
    for (size_t i = 0; i < moves.size(); ++i) {
        if (RenameFile(moves[i].From, moves[i].To, why))
            continue;
        for (size_t k = i; k-- > 0;)
            RenameFile(moves[k].To, moves[k].From, nullptr);
        return false;
    }
    for (auto f = j.Folders.crbegin(); f != j.Folders.crend(); ++f) {
        const QString folder = PathCombine(target, *f);
        if (NoLinkOnTheWay(target, folder) && KindAt(folder) == S_IFDIR)
            QDir().rmdir(folder); // one the user has filled meanwhile stays
    }
    return true;
}

// Removes a staging folder with all it holds; links in it go as links. The
// journal goes last, so that a kill meanwhile leaves it to tell what is left
// to do; once the moves were undone it goes first, as it no longer tells
// what the folders hold.
void RemoveStaging(const QString& staging, bool journalFirst)
{
    if (KindAt(staging) != S_IFDIR)
        return;
    const QString journal = JournalPath(staging);
    if (journalFirst)
        QFile::remove(journal);
    const QStringList names =
        QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = PathCombine(staging, name);
        if (path == journal)
            continue;
        if (KindAt(path) == S_IFDIR)
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    }
    QFile::remove(journal);
    QDir().rmdir(staging);
}

// Sets right one staging folder an install left, its lock held.
bool RecoverStaging(const QString& target, const QString& staging, QString* why)
{
    const QStringList names =
        QDir(staging).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const mode_t kind = KindAt(PathCombine(staging, name));
        const bool ours = ((name == QLatin1String(NewFolder) || name == QLatin1String(OldFolder)) && kind == S_IFDIR) ||
            ((name == QLatin1String(JournalFile) || SafeFile_IsTemporaryName(name)) && kind == S_IFREG);
        if (!ours)
            return Fail(why, QStringLiteral("it holds %1, which no install puts there").arg(name));
    }
    if (KindAt(JournalPath(staging)) == NoEntry) {
        // Killed before its first move (or after its moves were undone): the
        // user's files are where they were.
        if (!FilesBelow(PathCombine(staging, QLatin1String(OldFolder))).isEmpty())
            return Fail(why, QStringLiteral("it holds replaced files but no journal"));
        RemoveStaging(staging, false);
        return true;
    }
    TJournal j;
    if (!ReadJournal(staging, j, why))
        return false;
    if (j.Done) {
        if (!InstalledInPlace(target, staging, j, why))
            return false;
        // The install stands; a record that cannot be written only makes
        // the next install of the package ask before it replaces its files.
        WriteRecord(target, j, nullptr);
    } else if (!UndoMoves(target, staging, j, why)) {
        return false;
    }
    RemoveStaging(staging, !j.Done);
    return true;
}

} // namespace

QStringList DlcInstall_Recover(const QString& target)
{
    QStringList problems;
    const QString folder = QDir::cleanPath(target);
    if (KindAt(folder) != S_IFDIR)
        return problems; // none there, or a link: not entered
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!SafeFile_IsRandomName(name, QLatin1String(StagingPrefix), StagingRandomChars))
            continue;
        const QString staging = PathCombine(folder, name);
        // A link, gone, or the folder of an install that still runs.
        const int lock = LockStaging(staging);
        if (lock < 0)
            continue;
        QString why;
        if (!RecoverStaging(folder, staging, &why))
            problems << QStringLiteral("An install that was interrupted could not be finished or undone: %1.\n"
                                       "What it moved is kept in %2.")
                            .arg(why, staging);
        ::close(lock);
    }
    return problems;
}

QStringList DlcInstall_RecoverAll()
{
    QStringList problems;
    for (const QString& folder : Dlc_TargetFolders())
        problems << DlcInstall_Recover(PathCombine(UserDir, folder));
    return problems;
}

TDlcInstall::TDlcInstall(const QString& content, const QString& target)
    : content_(content)
    , target_(QDir::cleanPath(target))
{
}

TDlcInstall::~TDlcInstall()
{
    staging_.reset();
    if (lock_ >= 0)
        ::close(lock_);
}

bool TDlcInstall::Begin(QString* error)
{
    const QStringList left = DlcInstall_Recover(target_);
    if (!left.isEmpty())
        return Fail(error, left.join(QLatin1Char('\n')));
    if (!QDir().mkpath(target_) || !QFileInfo(target_).isDir())
        return Fail(error, QStringLiteral("Cannot create the folder %1.").arg(target_));
    staging_ = std::make_unique<QTemporaryDir>(
        PathCombine(target_, QLatin1String(StagingPrefix) + QString(StagingRandomChars, QLatin1Char('X'))));
    if (!staging_->isValid())
        return Fail(error, QStringLiteral("Cannot create a folder in %1: %2").arg(target_, staging_->errorString()));
    lock_ = LockStaging(staging_->path());
    if (lock_ < 0 || !QDir().mkpath(PathCombine(staging_->path(), QLatin1String(NewFolder))) ||
        !QDir().mkpath(PathCombine(staging_->path(), QLatin1String(OldFolder))))
        return Fail(error, QStringLiteral("Cannot create a folder in %1.").arg(staging_->path()));
    return true;
}

QString TDlcInstall::Staging() const
{
    return staging_ ? PathCombine(staging_->path(), QLatin1String(NewFolder)) : QString();
}

QString TDlcInstall::Key(const QString& rel) const
{
    return RecordKey(target_, rel);
}

bool TDlcInstall::Check(QString* error)
{
    entries_.clear();
    foreign_.clear();
    const QString root = Staging();
    if (root.isEmpty())
        return Fail(error, QStringLiteral("The package was not unpacked."));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const mode_t kind = KindAt(path);
        if (kind != S_IFDIR && kind != S_IFREG)
            return Fail(error, QStringLiteral("The package holds %1, which is no file or folder.").arg(path));
        Entry e;
        e.Rel = QDir(root).relativeFilePath(path);
        e.Folder = kind == S_IFDIR;
        if (!e.Folder) {
            e.Hash = FileHash(path);
            if (e.Hash.isEmpty())
                return Fail(error, QStringLiteral("Cannot read %1.").arg(path));
        }
        entries_.push_back(e);
    }
    // Folders before what they hold.
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.Rel < b.Rel; });

    const QJsonObject installed = ReadRecord().value(content_).toObject();
    for (const Entry& e : entries_) {
        const QString dest = PathCombine(target_, e.Rel);
        // Every folder on the way is a real one: a link would take the file
        // out of the target folder.
        for (QString part = QFileInfo(dest).path(); part.size() > target_.size(); part = QFileInfo(part).path()) {
            const mode_t kind = KindAt(part);
            if (kind != NoEntry && kind != S_IFDIR)
                return Fail(error, QStringLiteral("The package cannot be installed: %1 is in the way of its folder "
                                                  "%2, and it is no folder.")
                                       .arg(part, Key(QDir(target_).relativeFilePath(part))));
        }
        const mode_t kind = KindAt(dest);
        if (kind == NoEntry)
            continue;
        if (kind != (e.Folder ? S_IFDIR : S_IFREG))
            return Fail(error, QStringLiteral("The package cannot be installed: %1 is in the way of its %2 %3.")
                                   .arg(dest, e.Folder ? QStringLiteral("folder") : QStringLiteral("file"), Key(e.Rel)));
        if (e.Folder)
            continue;
        const QByteArray now = FileHash(dest);
        const bool same = !now.isEmpty() && now == e.Hash;
        const bool ours = !now.isEmpty() && installed.value(Key(e.Rel)).toString().toLatin1() == now;
        if (!same && !ours)
            foreign_ << Key(e.Rel);
    }
    return true;
}

bool TDlcInstall::Commit(QString* error, QString* warning, TProgressBar* progress)
{
    if (!staging_)
        return Fail(error, QStringLiteral("The package was not unpacked."));
    const QString staging = staging_->path();
    const QString fresh = Staging();
    const QString aside = PathCombine(staging, QLatin1String(OldFolder));

    // What is there now decides; the files may have changed while the user
    // was asked.
    TJournal j;
    j.Content = content_;
    int replaced = 0;
    for (const Entry& e : entries_) {
        const QString dest = PathCombine(target_, e.Rel);
        if (!NoLinkOnTheWay(target_, dest))
            return Fail(error, QStringLiteral("The package cannot be installed: a link stands in the way of its %1.")
                                   .arg(Key(e.Rel)));
        const mode_t kind = KindAt(dest);
        if (e.Folder) {
            if (kind == NoEntry)
                j.Folders << e.Rel;
            continue;
        }
        if (kind != NoEntry && kind != S_IFREG)
            return Fail(error, QStringLiteral("The package cannot be installed: %1 is in the way of its file %2.")
                                   .arg(dest, Key(e.Rel)));
        j.Files.push_back({e.Rel, QString::fromLatin1(e.Hash), kind == S_IFREG});
        replaced += kind == S_IFREG;
    }
    // On the disk, with everything written before it, before the first move.
    QString why;
    if (!WriteJournal(staging, j, &why) || !SafeFile_SyncFolder(staging, &why))
        return Fail(error, why + QStringLiteral("\nThe files are as they were before."));

    // Every step a new folder or a rename.
    int done = 0;
    Progress_SetMax(progress, double(j.Folders.size()) + replaced + double(j.Files.size()));
    auto stepDone = [&] {
        Progress_SetValue(progress, done++);
        Progress_ProcessEvents(progress);
    };
    stepDone();
    bool ok = true;
    for (const QString& rel : j.Folders) {
        const QString dest = PathCombine(target_, rel);
        ok = KindAt(dest) != NoEntry || QDir().mkdir(dest);
        if (!ok) {
            why = QStringLiteral("Cannot create the folder %1.").arg(dest);
            break;
        }
        stepDone();
    }
    for (auto f = j.Files.cbegin(); ok && f != j.Files.cend(); ++f) {
        if (!f->Replaces)
            continue;
        const QString users = PathCombine(aside, f->Rel);
        ok = QDir().mkpath(QFileInfo(users).path()) && RenameFile(PathCombine(target_, f->Rel), users, &why);
        if (!ok && why.isEmpty())
            why = QStringLiteral("Cannot create a folder in %1.").arg(aside);
        if (ok)
            stepDone();
    }
    for (auto f = j.Files.cbegin(); ok && f != j.Files.cend(); ++f) {
        ok = RenameFile(PathCombine(fresh, f->Rel), PathCombine(target_, f->Rel), &why);
        if (ok)
            stepDone();
    }
    // The install stands once every move is on the disk and the journal
    // says so; from then on it is never undone.
    if (ok)
        ok = SafeFile_SyncFolder(target_, &why);
    if (ok) {
        j.Done = true;
        ok = WriteJournal(staging, j, &why);
        j.Done = ok;
        // A mark that does not reach the disk only has the next start undo
        // the install whole.
        if (ok)
            SafeFile_SyncFolder(staging);
    }
    if (!ok) {
        QString undoWhy;
        if (UndoMoves(target_, staging, j, &undoWhy)) {
            RemoveStaging(staging, true);
            return Fail(error, why + QStringLiteral("\nThe files are as they were before."));
        }
        // What could not be put back must not go with the staging folder;
        // the next start tries again.
        staging_->setAutoRemove(false);
        return Fail(error, why + QStringLiteral("\nNot every file could be put back; the files the package replaced "
                                                "are kept in %1.")
                                     .arg(aside));
    }
    Progress_ProcessEvents(progress);

    QString recordWhy;
    if (!WriteRecord(target_, j, &recordWhy) && warning)
        *warning = QStringLiteral("The list of the files it installed could not be kept, so installing it "
                                  "again will ask before it replaces them.\n") +
                   recordWhy;
    RemoveStaging(staging, false);
    return true;
}

QString DlcInstall_QuestionText(const QString& packageName, const QStringList& foreign)
{
    constexpr int Shown = 10;
    QString list = foreign.mid(0, Shown).join(QLatin1Char('\n'));
    if (foreign.size() > Shown)
        list += QStringLiteral("\nand %1 more").arg(foreign.size() - Shown);
    return QStringLiteral("The package \"%1\" would replace %2 that it did not install:\n%3\nReplace %4?")
        .arg(packageName,
             foreign.size() == 1 ? QStringLiteral("a file") : QStringLiteral("%1 files").arg(foreign.size()), list,
             foreign.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}
