// Pages of the production outputs drawn and written as JPEG files. The pages
// are drawn and encoded on worker threads of a pool of their own, each
// thread reusing one bitmap for all the pages it takes, while the calling
// thread moves the progress bar and lets pending events through.
#pragma once

#include "Progress.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QThreadPool;

// The pool the production outputs draw and encode on. Qt's painter spreads
// large fills and conversions over the global pool and waits for them, the
// user interface's own painting included: pages occupying the global pool
// would freeze the window, its progress bar too, until the last page is
// written.
QThreadPool* ProductionPool();

struct TPageJob {
    int Count = 0; // pages 0 .. Count - 1
    QSize Size;    // pixels of every page
    // Draws a page into a bitmap of Size whose pixels are left from an
    // earlier page. Called on worker threads, several pages at once: it may
    // only read what does not change while the job runs.
    std::function<void(int page, QImage& bmp)> Draw;
    // The file a page is written to.
    std::function<QString(int page)> File;
};

struct TPageWriteResult {
    int Written = 0;  // pages written completely
    QString Error;    // empty when every page was written
    bool Ok() const { return Error.isEmpty(); }
};

// Draws and writes every page of the job. The first page that cannot be
// written stops the job: no further page is started, the pages written
// before stay, and Error names the file and the reason. progress receives
// percent of the pages written, then 0, and its event processing runs on
// the calling thread only.
TPageWriteResult Pages_Write(const TPageJob& job, TProgressBar* progress);

// Writes a picture as a JPEG file, complete or not at all; a symbolic link
// or other file that is no regular one under its name is refused. False with
// the file's name and the reason in error.
bool Pages_SaveJpeg(const QImage& bmp, const QString& file, QString* error = nullptr);

// The files of the list that exist already (anything at that path).
QStringList Pages_ExistingFiles(const QStringList& files);
// The files of the list that a page cannot replace: symbolic links, folders
// and other files that are no regular ones.
QStringList Pages_NotReplaceable(const QStringList& files);
