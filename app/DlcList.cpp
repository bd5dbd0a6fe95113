/*
 * Turns the content list, an INI text, into the fixed-size package table the manager shows. Any
 * entry whose file name or target could place a file outside its content folder, or over the
 * manager's own files, is refused. The server paths, the content folder names and the size checks
 * that decide whether a kept package is complete live here too. The reader needs the server and
 * the user folders (UserDir, UserDLCsDir) to fill in each accepted item's address and paths.
 */
#include "DlcList.h"

#include "DlcInstall.h"
#include "EngineState.h"
#include "SafeFiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

const char* const DlcListFile = "dlc.lst";
const char* const DlcListTempFile = "dlc.lst.tmp";

namespace {

const char* const DlcServerFolder = "dlc/vlrn3/";
// The only folders a package may target. Dlc_TargetFolder returns these spellings, so a list that
// says "tilelibs" still lands in "Tilelibs".
const char* const ContentFolders[] = {"Tilelibs", "Patterns", "Projects", "OTHER"};

} // namespace

QString DlcServerListPath()
{
    return QString::fromLatin1(DlcServerFolder) + QStringLiteral("cld.txt");
}

QString DlcServerPackagePath(const QString& content)
{
    return QString::fromLatin1(DlcServerFolder) + content;
}

bool Dlc_IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both separators and the drive colon are refused whatever the platform, so the same list
    // cannot name a place outside the folder on another system.
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QString Dlc_TargetFolder(const QString& target)
{
    // The match ignores letter case, but the spelling from ContentFolders is returned: the target
    // "patterns" gives "Patterns".
    for (const char* folder : ContentFolders)
        if (target.compare(QLatin1String(folder), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(folder);
    return QString();
}

QStringList Dlc_TargetFolders()
{
    QStringList folders;
    for (const char* folder : ContentFolders)
        folders << QString::fromLatin1(folder);
    return folders;
}

int Dlc_ListVersion(const TIniText& ini)
{
    return ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("ver"), 0);
}

int Dlc_ReadList(const TIniText& ini, const TMakerServer& server, Tdlc& list)
{
    // A negative Count becomes 0, and only the first DlcCapacity items are read, while the uncut
    // Count is returned so the caller can say that items were dropped. For example, Count=150
    // fills 101 items and returns 150.
    const int listed = std::max(0, ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Count"), 0));
    // The table is reset first, so items from an earlier read never outlast the new count.
    list = Tdlc();
    list.count = std::min(listed, DlcCapacity);
    for (int i = 0; i < list.count; ++i) {
        const QString section = QStringLiteral("Item") + QString::number(i);
        TdlcItem& item = list.item[i];
        item.name = ini.ReadString(section, QStringLiteral("name"), QStringLiteral("NA"));
        const QString content = ini.ReadString(section, QStringLiteral("content"), QStringLiteral("NA"));
        const QString target = ini.ReadString(section, QStringLiteral("target"), QStringLiteral("OTHER"));
        item.size = ini.ReadInteger(section, QStringLiteral("size"), 0);

        const QString folder = Dlc_TargetFolder(target);
        // Checks run in this order and the first failure gives the text. The package name is
        // compared without letter case with the list, its temporary file and the install record,
        // so "DLC.LST" is refused too.
        if (!Dlc_IsPlainFileName(content))
            item.Refusal = QStringLiteral("its file name \"%1\" is not a plain file name").arg(content);
        else if (content.compare(QLatin1String(DlcListFile), Qt::CaseInsensitive) == 0 ||
                 content.compare(QLatin1String(DlcListTempFile), Qt::CaseInsensitive) == 0)
            item.Refusal = QStringLiteral("its file name \"%1\" is that of the content list").arg(content);
        else if (content.compare(QLatin1String(DlcInstalledFile), Qt::CaseInsensitive) == 0)
            item.Refusal =
                QStringLiteral("its file name \"%1\" is that of the list of installed files").arg(content);
        else if (folder.isEmpty())
            item.Refusal = QStringLiteral("its target \"%1\" is not one of the content folders Tilelibs, "
                                          "Patterns, Projects and OTHER")
                               .arg(target);
        // Items refused for name or target skip the path building below, so they keep an empty
        // url, LocalFile and targetpath. A missing size is checked only afterwards, so such an
        // item gets its paths but still carries a Refusal.
        if (!item.Refusal.isEmpty())
            continue;
        item.url = server.File(DlcServerPackagePath(content)).toString(QUrl::FullyEncoded);
        item.LocalFile = PathCombine(UserDLCsDir, content);
        item.targetpath = PathCombine(UserDir, folder);
        if (item.size <= 0)
            item.Refusal = QStringLiteral("the list gives no size for it");
    }
    return listed;
}

QString Dlc_LineText(const TdlcItem& item, bool ready)
{
    return item.name + (ready ? QStringLiteral("...............   Ready") : QStringLiteral("...............   Not Downloaded"));
}

void Dlc_RemoveDownloadLeftovers()
{
    // The content folder is passed as a path relative to UserDir, the folder the removal works
    // below.
    SafeFile_RemoveTemporariesBelow(UserDir, QDir(UserDir).relativeFilePath(UserDLCsDir));
}

qint64 LocalFileSize(const QString& file)
{
    const QFileInfo info(file);
    // A folder or a missing path gives -1, which never equals a listed size, so IsDlcDownloaded
    // reports it as not downloaded.
    return info.isFile() ? info.size() : -1;
}

bool IsDlcDownloaded(const QString& file, qint64 size)
{
    // Only an exact byte count passes, so a partial file is not downloaded. An empty path, as
    // refused items have, never passes.
    return !file.isEmpty() && LocalFileSize(file) == size;
}
