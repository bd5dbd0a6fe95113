// The unzip window: shows which archive is being unpacked and how far the
// unpacking has come; and UnzipPackage, which unpacks an archive with it.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class Unzipper;
}

// The progress of one unpacking: entries begun out of the archive's entry
// count, and the entry being written.
struct TUnzipProgress {
    int Begun = 0;
    int Count = 0;
    QString Current;

    void Start(int entryCount);
    // Called repeatedly while an entry is written; a new name begins an entry.
    void Report(const QString& fileName);
    // "begun/count   name", the name without its folders.
    QString Text() const;
};

// The progress text once an unpacking has ended.
QString UnzipDoneText();

class QLabel;
class QProgressBar;

class Unzipper : public QDialog {
    Q_OBJECT
public:
    explicit Unzipper(QWidget* owner = nullptr);
    ~Unzipper() override;

    QLabel* Label_file() const;
    QLabel* lb_progress() const;
    QProgressBar* ProgressBar1() const;

    TUnzipProgress Progress;
    void StartProgress(int entryCount);
    // The extractor's callback: fileName is the entry being written, position
    // the bytes written so far.
    void OnZipProgressEvent(const QString& fileName, qint64 position);
    void EndProgress();

private:
    std::unique_ptr<Ui::Unzipper> ui;
};

// Unpacks every entry of the archive into destDir (folders inside the archive
// kept, files of the same names replaced), showing the progress in the unzip
// window when one is given. A missing archive is no error: nothing happens.
// False, with the reason, when the archive cannot be read or is refused;
// entries written before the failure stay.
bool UnzipPackage(const QString& archive, const QString& destDir, Unzipper* window, QString* error = nullptr);
