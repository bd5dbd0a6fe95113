// Opening outside files for reading and replacing files whole.
//
// Readers open only regular files: a FIFO or a device under a file name the
// program expects ("imagelib.dat", "mainimage.jpg", a tile photo) would block
// an open or a read for ever, or have side effects. The type is checked
// before the file is opened and again on the open descriptor.
//
// Writers go through QSaveFile, which keeps small writes in a buffer and,
// when the buffer is flushed by commit() onto a full disk, still commits the
// cut file. Every write is checked here, the buffer is flushed and the
// device's error looked at before the commit, so a failed save leaves the
// earlier file as it was.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <QString>

// A read-only descriptor of path when it is a regular file (links followed),
// -1 otherwise with the reason. Never blocks on a FIFO; the caller closes it.
int SafeFile_OpenRegularFd(const QString& path, QString* why = nullptr);

// Opens file for reading on path when it is a regular file; false with the
// reason (naming path) otherwise. extra adds flags such as Unbuffered.
bool SafeFile_OpenRegular(QFile& file, const QString& path, QString* why = nullptr,
                          QIODevice::OpenMode extra = QIODevice::NotOpen);

// Writes all size bytes; false when a write fails or comes back short.
bool SafeFile_WriteAll(QIODevice& out, const char* data, qint64 size);
bool SafeFile_WriteAll(QIODevice& out, const QByteArray& bytes);

// Commits a save file once its buffer is flushed, its device reports no
// error and its data reached the disk; otherwise cancels it, leaving the
// earlier file, and gives "Cannot write <path>: <reason>".
bool SafeFile_Commit(QSaveFile& file, QString* why = nullptr);

// Cancels a save file whose writing failed, with the same reason text.
bool SafeFile_Cancel(QSaveFile& file, QString* why = nullptr);

// Replaces path with bytes, whole or not at all.
bool SafeFile_WriteBytes(const QString& path, const QByteArray& bytes, QString* why = nullptr);

// Waits until everything written into folder's file system is on the disk;
// false with the reason when it cannot get there.
bool SafeFile_SyncFolder(const QString& folder, QString* why = nullptr);
