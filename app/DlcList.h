// The list of downloadable content packages: an INI text kept as "dlc.lst"
// in the user's content folder and fetched from the maker's server as
// "cld.txt". [Main] holds "ver" and "Count"; the sections "Item0" onwards
// hold each package's "name", "content" (its file name), "size" (bytes) and
// "target" (the folder of the user data folder it is unpacked into).
#pragma once

#include "IniText.h"
#include "MakerSite.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

// The packages the manager holds; a longer list is cut.
constexpr int DlcCapacity = 101;

extern const char* const DlcListFile;     // "dlc.lst"
extern const char* const DlcListTempFile; // "dlc.lst.tmp"
// The list's place on the server, below the server's address.
QString DlcServerListPath();
// A package's place on the server.
QString DlcServerPackagePath(const QString& content);

struct TdlcItem {
    QString name;
    QString url;        // the package's address on the server (empty without a server)
    QString LocalFile;  // where it is kept in the content folder
    QString targetpath; // the folder it is unpacked into
    int32_t size = 0;
    // Why the package cannot be installed (a file name or a target the list
    // must not give, no size); empty when it can. A package refused for its
    // name or target has no address, file or target.
    QString Refusal;
};

struct Tdlc {
    int32_t count = 0;
    std::array<TdlcItem, DlcCapacity> item;
};

// "ver" of [Main].
int Dlc_ListVersion(const TIniText& ini);
// Fills list from the text; the number of packages the text names (its
// "Count", at least 0), which may be more than the list holds.
int Dlc_ReadList(const TIniText& ini, const TMakerServer& server, Tdlc& list);

// A single name that stays in its folder: not empty, no path delimiter, no
// "." or "..", no drive colon, no control character.
bool Dlc_IsPlainFileName(const QString& name);
// The user data sub-folder a target names ("Tilelibs", "Patterns",
// "Projects", "OTHER"; letter case aside); empty for any other.
QString Dlc_TargetFolder(const QString& target);
// Every folder of the user data folder a package may go into.
QStringList Dlc_TargetFolders();

// The line of a package in the list.
QString Dlc_LineText(const TdlcItem& item, bool ready);

// Removes what downloads killed on their way left in the content folder
// (the writer's temporary files with the part downloaded), reached from the
// user data folder without following a link.
void Dlc_RemoveDownloadLeftovers();

// A regular file's size in bytes; -1 when there is none.
qint64 LocalFileSize(const QString& file);
// The file exists and has exactly the listed size.
bool IsDlcDownloaded(const QString& file, qint64 size);
