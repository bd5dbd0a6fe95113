/*
 * Runs the content manager window. LoadDlcList fetches the server's list into a temporary file and
 * keeps it only when its "ver" is higher than that of the kept copy; ShowList then fills the list
 * box from the kept copy. Choosing a line asks the server whether the package exists. The install
 * command downloads the package through a safe-save file, unpacks it into a TDlcInstall staging
 * folder, checks it, asks about replaced user files and commits. Each step runs inside a
 * TBusyScope, whose busy_ flag disables the install button and defers line clicks, while
 * cancelled_ and http_ let closing the window end a transfer.
 */
#include "Downloader.h"

#include "ui_Downloader.h"

#include "BusyCursor.h"
#include "DlcInstall.h"
#include "EngineState.h"
#include "MessageDialogs.h"
#include "SafeFiles.h"
#include "WindowPlacement.h"
#include "ZipPackage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

// A list of 101 packages takes a few kilobytes.
const qint64 MaxListBytes = 1024 * 1024;
// Sent with list and package downloads only; the HEAD check in RemoteExists sends neither this nor
// DownloadAccept.
const char* const DownloadUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon; .NET CLR 1.1.4322)";
const char* const DownloadAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

QString NotAvailableText(const TMakerServer& server)
{
    // The server's own reason, Problem, is appended on the second line.
    return QStringLiteral("The content service is not available.\n") + server.Problem;
}

} // namespace

// While a step runs, its events let clicks through: the install command
// waits, the busy cursor shows, and a click on another line is answered
// when the step is over.
class Downloader::TBusyScope {
public:
    // Entering sets busy_ and disables the install button, then pushes the busy cursor; the
    // destructor pops it, so each scope pairs one push with one pop.
    explicit TBusyScope(Downloader& w)
        : w_(w)
    {
        w_.busy_ = true;
        w_.ui->Button2->setEnabled(false);
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~TBusyScope()
    {
        QGuiApplication::restoreOverrideCursor();
        w_.busy_ = false;
        w_.UpdateInstallButton();
        // A line clicked during the step is answered through a zero-delay timer, so PackageChosen
        // runs after this scope has ended and busy_ is false, not nested inside the step being
        // unwound.
        if (w_.pendingClick_) {
            w_.pendingClick_ = false;
            QTimer::singleShot(0, &w_, &Downloader::PackageChosen);
        }
    }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    Downloader& w_;
};

Downloader::Downloader(QWidget* owner)
    : QWidget(owner)
    , ui(std::make_unique<Ui::Downloader>())
{
    ui->setupUi(this);
    // A tool window of the main window, fixed in size, with only the close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(639, 409);
    // The row argument is dropped: PackageChosen reads currentRow itself, which lets the deferred
    // call from TBusyScope use the same slot.
    connect(ui->ListBox1, &QListWidget::currentRowChanged, this, [this] { PackageChosen(); });
    connect(ui->Button2, &QPushButton::clicked, this, &Downloader::InstallClicked);
    connect(ui->Button1, &QPushButton::clicked, this, &Downloader::ExitClicked);
    // Starts disabled, since the list box is empty until LoadDlcList fills it.
    UpdateInstallButton();
}

Downloader::~Downloader() = default;

void Downloader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only a show the program asks for recentres the window, not one the window system sends.
    if (!event->spontaneous())
        CentreOnOwner(this);
}

void Downloader::closeEvent(QCloseEvent* event)
{
    // A transfer ends with the window; what it was replacing stays.
    if (http_.Running()) {
        // cancelled_ is set before the cancel, so the step waiting in http_.Run sees it once Run
        // returns and ends without an error message.
        cancelled_ = true;
        http_.Cancel();
    }
    QWidget::closeEvent(event);
}

void Downloader::UpdateInstallButton()
{
    // With no package listed there is nothing to install.
    ui->Button2->setEnabled(!busy_ && ui->ListBox1->count() > 0);
}

void Downloader::ExitClicked()
{
    close();
}

void Downloader::Message(const QString& text)
{
    MessageDlg(this, text, TMsgDlgType::Information);
}

bool Downloader::RemoteExists(const QString& address)
{
    // An empty address, as refused items have, is answered false without a request.
    if (address.isEmpty())
        return false;
    THttpRequest request;
    request.Url = QUrl(address, QUrl::TolerantMode);
    request.Head = true;
    request.Timeouts = ListTimeouts;
    // No output device is given, so only the result counts; a cancel or a network error also reads
    // as not existing.
    return http_.Run(request, nullptr).Ok;
}

void Downloader::TransferProgress(qint64 received, qint64 total, qint64 listedSize)
{
    // The server's total is used when it gives one, else the listed size. A list download passes
    // -1, which makes the maximum 0 and shows a busy bar. Both values are clamped because the bar
    // holds ints.
    const qint64 expected = total > 0 ? total : listedSize;
    ui->ProgressBar1->setMaximum(int(std::clamp<qint64>(expected, 0, INT_MAX)));
    ui->ProgressBar1->setValue(int(std::clamp<qint64>(received, 0, INT_MAX)));
    ui->lb_progress->setText(QString::number(received));
}

void Downloader::EndProgress(const QString& text)
{
    ui->ProgressBar1->setValue(0);
    ui->lb_progress->setText(text);
}

bool Downloader::DownloadFile(const QString& address, const QString& file, qint64 listedSize)
{
    // What downloads killed on their way left in the content folder.
    Dlc_RemoveDownloadLeftovers();
    THttpRequest request;
    // Blanks and other characters an address cannot hold are encoded; the
    // address's structure stays.
    request.Url = QUrl(address, QUrl::TolerantMode);
    request.UserAgent = DownloadUserAgent;
    request.Accept = DownloadAccept;
    // A list download (listedSize -1) is capped at MaxListBytes with no exact size and gets the
    // list timeouts. A package must be exactly its listed size: size 52000 both allows and
    // requires 52000 bytes.
    request.MaxBytes = listedSize >= 0 ? listedSize : MaxListBytes;
    request.ExactBytes = listedSize;
    request.Timeouts = listedSize >= 0 ? PackageTimeouts : ListTimeouts;

    QString why;
    bool ok = false;
    bool cancelled = false;
    // The body goes to a temporary file beside file, which takes file's
    // place only once the transfer is known to be complete.
    TSafeSaveFile out(file);
    if (out.Open(&why)) {
        const THttpResult r = http_.Run(request, &out, [this, listedSize](qint64 received, qint64 total) {
            TransferProgress(received, total, listedSize);
        });
        // Three outcomes: a complete transfer is committed over file; a write error on the
        // temporary file is reported through Cancel; a network error or a cancel takes the
        // client's text and drops the temporary file.
        if (r.Ok) {
            ok = out.Commit(&why);
        } else if (!r.Cancelled && out.error() != QFileDevice::NoError) {
            out.Cancel(&why); // names the file and the system's reason
        } else {
            why = r.Error;
            cancelled = r.Cancelled;
            out.Cancel();
        }
    }
    // A cancel stays silent, since it comes from closing the window.
    if (!ok && !cancelled)
        Message(QStringLiteral("Unable to download from DLC server.\n") + why);
    EndProgress(UnzipDoneText());
    return ok;
}

bool Downloader::UnzipDlc(const QString& file, const QString& folder, QString* error)
{
    // A missing package file returns true with nothing unpacked and no error text.
    if (!QFileInfo(file).isFile())
        return true;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1.").arg(folder);
        return false;
    }
    const int count = Zip_EntryCount(file, error);
    // A negative count is a failure that Zip_EntryCount has already described in error.
    if (count < 0)
        return false;
    unzip_.Start(count);
    ui->ProgressBar1->setMaximum(std::max(count, 0));
    ui->ProgressBar1->setValue(0);
    const bool ok = Zip_ExtractAll(
        file, folder,
        [this](const QString& name, qint64) {
            unzip_.Report(name);
            ui->ProgressBar1->setValue(unzip_.Begun);
            ui->lb_progress->setText(QStringLiteral("%1/%2").arg(unzip_.Begun).arg(unzip_.Count));
            // Events are let through after each entry so the bar repaints; a line click meanwhile
            // only sets pendingClick_, because a busy scope is active.
            QCoreApplication::processEvents();
        },
        error);
    EndProgress(UnzipDoneText());
    return ok;
}

bool Downloader::CopyListFile(const QString& from, const QString& to)
{
    QFile in;
    QString why;
    QByteArray data;
    if (SafeFile_OpenRegular(in, from, &why)) {
        // Reading one byte past the limit tells a list of exactly MaxListBytes from a longer one:
        // 1048577 bytes read means too large.
        data = in.read(MaxListBytes + 1);
        if (in.error() != QFileDevice::NoError)
            why = QStringLiteral("Cannot read %1: %2").arg(from, in.errorString());
        else if (data.size() > MaxListBytes)
            why = QStringLiteral("%1 is larger than %2 bytes.").arg(from).arg(MaxListBytes);
        else if (SafeFile_WriteBytes(to, data, &why))
            return true;
    }
    // Each failure falls through to this one message, which names the target and carries the
    // reason.
    MessageDlg(this, QStringLiteral("The content list could not be saved as %1.\n%2").arg(to, why),
               TMsgDlgType::Error);
    return false;
}

void Downloader::ClearList()
{
    // The table is reset along with the box, so a row index never reaches a stale item.
    DlcList = Tdlc();
    // Signals are blocked so that clearing does not fire currentRowChanged and send a request for
    // a line that is gone.
    const QSignalBlocker block(ui->ListBox1);
    ui->ListBox1->clear();
}

void Downloader::SetLine(int i, bool ready)
{
    if (QListWidgetItem* line = ui->ListBox1->item(i))
        line->setText(Dlc_LineText(DlcList.item[i], ready));
}

void Downloader::LoadDlcList()
{
    if (busy_)
        return;
    TBusyScope busy(*this);
    // Reset for each step, so only a close during this step ends it.
    cancelled_ = false;
    const QString local = PathCombine(UserDLCsDir, QLatin1String(DlcListFile));
    const QString temp = PathCombine(UserDLCsDir, QLatin1String(DlcListTempFile));
    const bool localExists = QFileInfo(local).isFile();
    const TMakerServer server = MakerServer();

    if (!server.Available()) {
        // Nothing goes to the network; a list kept from earlier still serves
        // the packages downloaded before.
        ui->lb_access->setText(QStringLiteral("Unavailable "));
        Message(NotAvailableText(server) + (localExists ? QStringLiteral("\nLoading local file.") : QString()));
        if (!localExists) {
            ClearList();
            return;
        }
        ShowList(server);
        return;
    }

    const QString address = server.File(DlcServerListPath()).toString(QUrl::FullyEncoded);
    // The download is tried only when the HEAD request succeeded and the window was not closed
    // during it. It goes to the temporary file, so the kept copy stays until the version check.
    const bool downloaded = RemoteExists(address) && !cancelled_ && DownloadFile(address, temp, -1);
    // A close during either request ends the step here, with no message and the list left as it
    // is.
    if (cancelled_)
        return;
    if (downloaded) {
        bool replace = !localExists;
        if (localExists) {
            TIniText remoteList, localList;
            remoteList.LoadFile(temp, MaxListBytes);
            localList.LoadFile(local, MaxListBytes);
            // Only a strictly higher "ver" replaces the kept list: server 3 over local 3 keeps the
            // local copy. A missing "ver" counts as 0.
            replace = Dlc_ListVersion(remoteList) > Dlc_ListVersion(localList);
        }
        // A failed copy has already been reported. When an older list is kept, it is shown
        // instead; when none is, the box is emptied.
        if (replace && !CopyListFile(temp, local) && !localExists) {
            ClearList();
            return;
        }
    } else if (localExists) {
        Message(QStringLiteral("Unable to access DLC server, Loading local file."));
    } else {
        Message(QStringLiteral("Unable to access DLC server, No local file exists, Please connect to internet and "
                               "try again."));
        ClearList();
        return;
    }
    ShowList(server);
}

void Downloader::ShowList(const TMakerServer& server)
{
    ClearList();
    // The list is always read from the kept copy, never from the temporary download.
    const QString local = PathCombine(UserDLCsDir, QLatin1String(DlcListFile));
    TIniText ini;
    QString error;
    if (!ini.LoadFile(local, MaxListBytes, &error)) {
        MessageDlg(this, QStringLiteral("The content list cannot be read.\n") + error, TMsgDlgType::Error);
        return;
    }
    const int listed = Dlc_ReadList(ini, server, DlcList);
    {
        // Signals stay blocked while lines are added, so filling the box starts no request.
        const QSignalBlocker block(ui->ListBox1);
        for (int i = 0; i < DlcList.count; ++i)
            ui->ListBox1->addItem(
                Dlc_LineText(DlcList.item[i], IsDlcDownloaded(DlcList.item[i].LocalFile, DlcList.item[i].size)));
    }
    // A longer list is reported after the box is filled: Count 120 shows 101 lines and names both
    // numbers.
    if (listed > DlcCapacity)
        Message(QStringLiteral("The content list names %1 packages; only the first %2 are shown.")
                    .arg(listed)
                    .arg(DlcCapacity));
}

void Downloader::PackageChosen()
{
    const int i = ui->ListBox1->currentRow();
    // Rows outside the filled part of the table are dropped before the busy check, so they never
    // set pendingClick_.
    if (i < 0 || i >= DlcList.count)
        return;
    // Answered when the running step is over, for the line chosen by then.
    if (busy_) {
        pendingClick_ = true;
        return;
    }
    TBusyScope busy(*this);
    const TdlcItem item = DlcList.item[i];
    ui->lb_dlc_localname->setText(item.LocalFile);
    ShowLocalSize(item);
    ui->lb_remotesize->setText(QString::number(item.size));
    ui->lb_progress->setText(item.url);
    ui->lb_access->setText(QString()); // not the last line's answer while this one is asked
    // RemoteExists waits for the HEAD request; clicks during it only set pendingClick_.
    ui->lb_access->setText(RemoteExists(item.url) ? QStringLiteral("Available") : QStringLiteral("Unavailable "));
}

void Downloader::ShowLocalSize(const TdlcItem& item)
{
    // Refused items have no local file and show "Unavailable" without touching the disk.
    const qint64 size = item.LocalFile.isEmpty() ? -1 : LocalFileSize(item.LocalFile);
    ui->lb_dlc_size->setText(size >= 0 ? QString::number(size) : QStringLiteral("Unavailable"));
}

void Downloader::InstallClicked()
{
    if (busy_)
        return;
    const int i = ui->ListBox1->currentRow();
    if (i < 0 || i >= DlcList.count) {
        Message(QStringLiteral("Choose a package in the list first."));
        return;
    }
    const TdlcItem item = DlcList.item[i];
    // Refused items stop here with the reason from Dlc_ReadList, before any download.
    if (!item.Refusal.isEmpty()) {
        Message(QStringLiteral("The package \"%1\" cannot be installed: %2.").arg(item.name, item.Refusal));
        return;
    }
    // The wizard's lists are filled again at the end, which must not happen
    // under a render or another blocking step.
    if (RefusedWhileBusy())
        return;
    TBusyScope busy(*this);
    cancelled_ = false;
    // A file of exactly the listed size is not fetched again; any other size, a partial file
    // included, is replaced by a fresh download.
    if (IsDlcDownloaded(item.LocalFile, item.size)) {
        Message(QStringLiteral("DLC already downloaded"));
    } else if (item.url.isEmpty()) {
        Message(NotAvailableText(MakerServer()));
    } else {
        DownloadFile(item.url, item.LocalFile, item.size);
        // A close during the transfer ends the install with nothing unpacked.
        if (cancelled_)
            return;
    }
    EndProgress(QStringLiteral("Done"));
    ShowLocalSize(item);

    // Checked again after the download, because a failed transfer leaves the old file as it was;
    // the line text follows the file on disk either way.
    if (!IsDlcDownloaded(item.LocalFile, item.size)) {
        SetLine(i, false);
        return;
    }
    SetLine(i, true);
    // The package is unpacked and checked whole beside what it replaces
    // before anything of the user's changes.
    TDlcInstall install(QFileInfo(item.LocalFile).fileName(), item.targetpath);
    QString error;
    // error is captured by reference, so the message carries whatever the failed step wrote into
    // it.
    auto notInstalled = [this, &item, &error] {
        MessageDlg(this, QStringLiteral("The package \"%1\" was not installed.\n%2").arg(item.name, error),
                   TMsgDlgType::Error);
    };
    if (!install.Begin(&error)) {
        notInstalled();
        return;
    }
    bool unpacked = false;
    {
        // Unpacking, installing and filling the wizard's lists block the
        // program: no other command starts meanwhile.
        const TBusyCursor wait(QStringLiteral("the unpacking of the package"));
        unpacked = UnzipDlc(item.LocalFile, install.Staging(), &error);
    }
    if (!unpacked) {
        // A package that cannot be unpacked is of no use here; without it
        // the next install downloads it again.
        QFile::remove(item.LocalFile);
        SetLine(i, false);
        ShowLocalSize(item);
        MessageDlg(this,
                   QStringLiteral("The package \"%1\" could not be unpacked and was removed.\n%2").arg(item.name, error),
                   TMsgDlgType::Error);
        return;
    }
    if (!install.Check(&error)) {
        notInstalled();
        return;
    }
    // The question is asked only when Check found user files in the way. Any answer but Yes ends
    // here, and the TDlcInstall destructor removes the staging folder.
    if (!install.Foreign().isEmpty() &&
        MessageDlg(this, DlcInstall_QuestionText(item.name, install.Foreign()), TMsgDlgType::Confirmation,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString warning;
    bool installed = false;
    {
        const TBusyCursor wait(QStringLiteral("the installation of the package"));
        installed = install.Commit(&error, &warning);
        if (installed)
            emit ContentInstalled();
    }
    if (!installed) {
        MessageDlg(this, QStringLiteral("The package \"%1\" could not be installed.\n%2").arg(item.name, error),
                   TMsgDlgType::Error);
        return;
    }
    Message(QStringLiteral("New DLC Installed, You can use it now."));
    // A record that could not be written still counts as installed; its warning follows the
    // success message.
    if (!warning.isEmpty())
        MessageDlg(this, warning, TMsgDlgType::Warning);
}
