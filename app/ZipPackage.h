// Reading and writing ZIP archives: the one extraction routine of the program
// (starter data, downloaded content) and the writer the build uses for the
// starter archives.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Limits that keep a hostile archive from filling the disk.
struct ZipLimits {
    int maxEntries = 20000;
    qint64 maxTotalBytes = qint64(4) * 1024 * 1024 * 1024;
};

// Called while an entry is written: its name inside the archive and the
// bytes written so far.
using ZipProgressFn = std::function<void(const QString& entryName, qint64 position)>;

// Whether an entry name is a relative path that stays inside the target
// folder: no absolute path, resource path (":..."), drive letter, backslash,
// "." or ".." part.
bool Zip_IsSafeEntryName(const QString& name);

// The number of entries (folder entries included); -1 when the archive cannot
// be opened.
int Zip_EntryCount(const QString& archive, QString* error = nullptr);

// Extracts every entry of the archive into destDir, keeping the folders
// inside it. The whole archive is checked first: an unsafe entry name, a
// symbolic link, or more entries or bytes than the limits allow refuse the
// archive before anything is written, and so does a target path that would
// leave destDir through a link already there or replace something that is
// not a regular file (a folder for a folder entry). Paths are built from the
// checked names under destDir's canonical path. Only folders and regular
// files are written; existing files of the same names are replaced, each
// whole or not at all. Only a regular file is opened as the archive.
bool Zip_ExtractAll(const QString& archive, const QString& destDir, const ZipProgressFn& progress,
                    QString* error = nullptr, const ZipLimits& limits = ZipLimits());

// Writes an archive of the files under sourceDir (entries relative to it,
// folders as folder entries), for the starter archives.
bool Zip_CreateFromFolder(const QString& archive, const QString& sourceDir, QString* error = nullptr);
