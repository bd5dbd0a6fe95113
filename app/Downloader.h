// The content manager "DLC Manager": the list of free content packages on
// the maker's server, which of them are here already, and the download and
// unpacking of one into the user data folder, after which the wizard lists
// the new libraries and patterns.
#pragma once

#include "DlcList.h"
#include "HttpClient.h"
#include "Unzipper.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TFdownloader;
}

class TFdownloader : public QWidget {
    Q_OBJECT
public:
    // owner: the main window; the manager is a tool window in front of it.
    explicit TFdownloader(QWidget* owner = nullptr);
    ~TFdownloader() override;

    // Fetches the server's list when it is newer than the one kept here,
    // then shows the packages with their state.
    void LoadDlcList();
    // A HEAD request answered with code 200; nothing is reported.
    bool RemoteExists(const QString& address);
    // Downloads address into file through a temporary file that replaces
    // file only when the transfer is complete: code 200, no error and, when
    // listedSize is not negative, exactly listedSize bytes (a longer body is
    // cut off at that size). A failure is reported, a cancel is not; file
    // stays as it was.
    bool DownloadFile(const QString& address, const QString& file, qint64 listedSize);
    // Unpacks a package into folder with the shared safe extraction.
    bool UnzipDlc(const QString& file, const QString& folder, QString* error = nullptr);

    void ListBox1Click();
    void Button2Click(); // "Download Selected Package and Install It."
    void Button1Click(); // "Exit": also ends a running transfer

    // A request, a download or an unpacking is running.
    bool Busy() const { return busy_; }

    Tdlc DlcList;
    // Limits of the list's requests and of a package's download.
    THttpTimeouts ListTimeouts{15000, 60000};
    THttpTimeouts PackageTimeouts{30000, 0};

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class TBusyScope;
    void Message(const QString& text);
    void ShowList(const TMakerServer& server);
    void ClearList();
    void UpdateInstallButton();
    void SetLine(int i, bool ready);
    void ShowLocalSize(const TdlcItem& item);
    bool CopyListFile(const QString& from, const QString& to);
    void TransferProgress(qint64 received, qint64 total, qint64 listedSize);
    void EndProgress(const QString& text);

    std::unique_ptr<Ui::TFdownloader> ui;
    THttpClient http_;
    TUnzipProgress unzip_;
    bool busy_ = false;
    bool cancelled_ = false;
    bool pendingClick_ = false;
};
