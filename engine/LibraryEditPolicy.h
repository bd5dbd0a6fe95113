// The rules the library windows follow when they change a tile library: the
// tile name each chosen photo gets (compared as the library's file system
// compares names, so that an import never writes over another tile's files),
// the one report of the photos that were not added, the changes an editor
// takes back when its edits are discarded, and which libraries are opened
// read-only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>

class TTilelib;

struct TImportSkip {
    QString Photo;
    QString Reason;
};

struct TImportPlan {
    QStringList Photos;    // imported in this order
    QStringList TileNames; // the tile name of each photo
    QList<TImportSkip> Skipped;
};

// How the file system of a folder compares file names, probed with a
// short-lived file of its own; case-insensitive when the probe cannot tell,
// since that never lets two tiles share their files.
Qt::CaseSensitivity Tilelib_NameCase(const QString& folder);

// The names of the files in the "source" and "ready" folders of a library.
QStringList Tilelib_FolderFileNames(const QString& root);

// Plans an import of photos into lib, in their order:
// - a photo whose file name a tile has already (exactly), or an earlier
//   photo of the list has, is skipped, as one photo at a time would skip it;
// - a name that another tile, an earlier photo or a file in the library's
//   folders (filesInFolder) has in the file system's eyes (letter case,
//   composed accents) gets a free name "stem (2).ext", "stem (3).ext", ...;
// - a name too long for a tile is shortened, keeping its extension;
// - photos beyond the library's free slots are skipped.
TImportPlan Tilelib_PlanImport(const TTilelib& lib, const QStringList& photos, const QStringList& filesInFolder,
                               Qt::CaseSensitivity cs);

// One message about the chosen photos that were not added: the skipped ones
// and the import's failures ("photo: reason"); empty when every photo was
// added. At most maxLines photos are named.
QString Tilelib_ImportReport(const QList<TImportSkip>& skipped, const QStringList& failures, int chosen,
                             int maxLines = 12);

// The files of a library folder changed since the library was last loaded
// or saved, so that discarding the edits puts the folder back as it was.
class TLibraryChanges {
public:
    // An import of plannedNames finished; its tiles are those of lib from
    // firstNew on. Files of planned names that did not become tiles (an
    // import that failed after copying its photo) are removed at once; the
    // tiles' files are remembered.
    void ImportDone(const TTilelib& lib, int firstNew, const QStringList& plannedNames);
    // Keeps the bytes of a tile picture about to be replaced (the first
    // time only). False with the reason when the picture cannot be read.
    bool KeepPicture(const QString& path, QString* error = nullptr);

    bool IsEmpty() const { return imported_.isEmpty() && pictures_.empty(); }
    // Restores the replaced pictures and removes the imported files. False
    // with the reasons when a file could not be put back or removed.
    bool Undo(QString* error = nullptr);
    // The changes were saved: nothing to take back any more.
    void Clear();

private:
    struct KeptPicture {
        bool Existed = false;
        QByteArray Bytes;
    };
    QStringList imported_;                     // paths of files copied by imports
    std::map<QString, KeptPicture> pictures_; // replaced pictures as they were
};

// Libraries in the program's own data folder, and folders that cannot be
// written, are opened read-only.
bool Tilelib_IsReadOnlyFolder(const QString& folder);
