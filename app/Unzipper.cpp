/*
 * Drives the unzip window's progress display while an archive is unpacked. UnzipPackage counts the
 * entries, calls StartProgress, then gives the extractor a callback that passes each reported
 * entry name through TUnzipProgress and onto the bar and label, and calls EndProgress once
 * extraction returns. TUnzipProgress is the state they share, so the calls must come as Start,
 * then Report any number of times, then Text.
 */
#include "Unzipper.h"

#include "ui_Unzipper.h"

#include "ZipPackage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

void TUnzipProgress::Start(int entryCount)
{
    Begun = 0;
    Count = entryCount;
    Current.clear();
}

void TUnzipProgress::Report(const QString& fileName)
{
    // Only a change of name counts, because the same entry is reported again as its bytes are
    // written; a name that comes back after another entry counts again.
    if (fileName != Current) {
        Current = fileName;
        ++Begun;
    }
}

QString TUnzipProgress::Text() const
{
    // With no slash lastIndexOf gives -1, so mid(0) keeps the whole name; "a/b/c.png" shows as
    // "c.png".
    const QString name = Current.mid(Current.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("%1/%2   %3").arg(Begun).arg(Count).arg(name);
}

QString UnzipDoneText()
{
    return QStringLiteral("-/-");
}

Unzipper::Unzipper(QWidget* owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::Unzipper>())
{
    ui->setupUi(this);
}

Unzipper::~Unzipper() = default;

QLabel* Unzipper::Label_file() const
{
    return ui->Label_file;
}

QLabel* Unzipper::lb_progress() const
{
    return ui->lb_progress;
}

QProgressBar* Unzipper::ProgressBar1() const
{
    return ui->ProgressBar1;
}

void Unzipper::StartProgress(int entryCount)
{
    Progress.Start(entryCount);
    // A negative count gives the bar a maximum of zero rather than an inverted range.
    ui->ProgressBar1->setMaximum(std::max(entryCount, 0));
    ui->ProgressBar1->setValue(0);
}

void Unzipper::OnZipProgressEvent(const QString& fileName, qint64 position)
{
    (void)position;
    Progress.Report(fileName);
    ui->ProgressBar1->setValue(Progress.Begun);
    ui->lb_progress->setText(Progress.Text());
    // Let the window repaint between the pieces of a long entry.
    QCoreApplication::processEvents();
}

void Unzipper::EndProgress()
{
    ui->ProgressBar1->setValue(0);
    ui->lb_progress->setText(UnzipDoneText());
}

bool UnzipPackage(const QString& archive, const QString& destDir, Unzipper* unzipper, QString* error)
{
    if (!QFileInfo(archive).isFile())
        return true;
    const int count = Zip_EntryCount(archive, error);
    // A negative count means the archive could not be read; the window is never started then, and
    // error carries the reason.
    if (count < 0)
        return false;
    // Events run during the unpacking; the window is not used once gone.
    const QPointer<Unzipper> window = unzipper;
    if (window)
        window->StartProgress(count);
    // The callback captures the guarded pointer by value, so a window closed during processEvents
    // is skipped rather than used.
    const ZipProgressFn progress = [window](const QString& name, qint64 position) {
        if (window)
            window->OnZipProgressEvent(name, position);
    };
    const bool ok = Zip_ExtractAll(archive, destDir, progress, error);
    if (window)
        window->EndProgress();
    return ok;
}
