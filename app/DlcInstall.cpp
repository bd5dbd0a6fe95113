#include "DlcInstall.h"

#include "EngineState.h"
#include "SafeFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const DlcInstalledFile = "dlc.installed";

namespace {

// A record of a few hundred packages of some thousand files each.
constexpr qint64 MaxRecordBytes = 16 * 1024 * 1024;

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

// What is at path, its name itself (links not followed): 0 for nothing.
mode_t KindAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

bool RenameFile(const QString& from, const QString& to, QString* error)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return Fail(error, QStringLiteral("Cannot move %1 to %2: %3")
                           .arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
}

} // namespace

struct TDlcInstall::Move {
    QString Target;
    QString Backup; // where the file it replaced waits; empty when it replaced none
};

TDlcInstall::TDlcInstall(const QString& content, const QString& target)
    : content_(content)
    , target_(QDir::cleanPath(target))
{
}

TDlcInstall::~TDlcInstall() = default;

bool TDlcInstall::Begin(QString* error)
{
    if (!QDir().mkpath(target_) || !QFileInfo(target_).isDir())
        return Fail(error, QStringLiteral("Cannot create the folder %1.").arg(target_));
    staging_ = std::make_unique<QTemporaryDir>(PathCombine(target_, QStringLiteral(".installing-XXXXXX")));
    if (!staging_->isValid() || !QDir().mkpath(PathCombine(staging_->path(), QStringLiteral("new"))) ||
        !QDir().mkpath(PathCombine(staging_->path(), QStringLiteral("old"))))
        return Fail(error, QStringLiteral("Cannot create a folder in %1: %2").arg(target_, staging_->errorString()));
    return true;
}

QString TDlcInstall::Staging() const
{
    return staging_ ? PathCombine(staging_->path(), QStringLiteral("new")) : QString();
}

QString TDlcInstall::Key(const QString& rel) const
{
    return QFileInfo(target_).fileName() + QLatin1Char('/') + rel;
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
            if (kind != 0 && kind != S_IFDIR)
                return Fail(error, QStringLiteral("The package cannot be installed: %1 is in the way of its folder "
                                                  "%2, and it is no folder.")
                                       .arg(part, Key(QDir(target_).relativeFilePath(part))));
        }
        const mode_t kind = KindAt(dest);
        if (kind == 0)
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

bool TDlcInstall::Rollback(std::vector<Move>& moves, const QStringList& madeFolders)
{
    bool whole = true;
    for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
        if (m->Backup.isEmpty())
            whole = QFile::remove(m->Target) && whole;
        else
            whole = RenameFile(m->Backup, m->Target, nullptr) && whole;
    }
    for (auto f = madeFolders.crbegin(); f != madeFolders.crend(); ++f)
        QDir().rmdir(*f);
    moves.clear();
    return whole;
}

bool TDlcInstall::Commit(QString* error, QString* warning)
{
    if (!staging_)
        return Fail(error, QStringLiteral("The package was not unpacked."));
    const QString backups = PathCombine(staging_->path(), QStringLiteral("old"));
    std::vector<Move> moves;
    QStringList madeFolders;
    QString why;
    bool ok = true;
    for (const Entry& e : entries_) {
        const QString dest = PathCombine(target_, e.Rel);
        if (e.Folder) {
            if (KindAt(dest) == 0) {
                ok = QDir().mkdir(dest);
                if (!ok) {
                    why = QStringLiteral("Cannot create the folder %1.").arg(dest);
                    break;
                }
                madeFolders << dest;
            }
            continue;
        }
        Move m{dest, QString()};
        if (KindAt(dest) != 0) {
            m.Backup = PathCombine(backups, e.Rel);
            ok = QDir().mkpath(QFileInfo(m.Backup).path()) && RenameFile(dest, m.Backup, &why);
            if (!ok)
                break;
        }
        ok = RenameFile(PathCombine(Staging(), e.Rel), dest, &why);
        if (!ok) {
            if (!m.Backup.isEmpty())
                RenameFile(m.Backup, dest, nullptr);
            break;
        }
        moves.push_back(m);
    }
    if (!ok) {
        if (Rollback(moves, madeFolders))
            return Fail(error, why + QStringLiteral("\nThe files are as they were before."));
        // What could not be put back must not go with the staging folder.
        staging_->setAutoRemove(false);
        return Fail(error, why + QStringLiteral("\nNot every file could be put back; the files the package replaced "
                                                "are kept in %1.")
                                     .arg(backups));
    }

    QJsonObject files;
    for (const Entry& e : entries_)
        if (!e.Folder)
            files.insert(Key(e.Rel), QString::fromLatin1(e.Hash));
    QJsonObject record = ReadRecord();
    record.insert(content_, files);
    QString recordWhy;
    if (!SafeFile_WriteBytes(RecordFile(), QJsonDocument(record).toJson(), &recordWhy) && warning)
        *warning = QStringLiteral("The list of the files it installed could not be kept, so installing it "
                                  "again will ask before it replaces them.\n") +
                   recordWhy;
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
