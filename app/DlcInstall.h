// Installing a content package into its folder of the user data folder
// without losing the user's own files. The package is unpacked into a
// hidden staging folder inside the target folder (one file system with every
// place a file goes, so each move is a rename), checked whole there, and only
// then moved into place, all files or none: a move that fails puts back what
// was moved before. Files the package would replace are named first unless
// they are as this same package installed them (or as it would install them),
// so that the caller can ask. What each package installed is recorded in the
// content folder ("dlc.installed": for each package file name, the files it
// placed and the SHA-256 of each), which tells a re-install of a package from
// a library of the user's that merely shares a folder name.
//
// The staging folder keeps a journal of the moves, on the disk before the
// first one, and marked done once the last one is: an install that was
// killed on its way is undone from it, or finished when it was done, by the
// next install into that folder and at the next start.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;
class TProgressBar;

// The record's file name in the content folder; no package may be called so.
extern const char* const DlcInstalledFile;

class TDlcInstall {
public:
    // content: the package's file name, which names it in the record;
    // target: the folder it goes into.
    TDlcInstall(const QString& content, const QString& target);
    ~TDlcInstall(); // the staging folder goes, with whatever it holds
    TDlcInstall(const TDlcInstall&) = delete;
    TDlcInstall& operator=(const TDlcInstall&) = delete;

    // Sets right what installs killed on their way left in the target
    // folder, then creates the target folder when missing and the staging
    // folder in it. False with the reason when either cannot be done.
    bool Begin(QString* error);
    // Where the package is to be unpacked (after Begin).
    QString Staging() const;

    // After the unpacking: checks that every file can go where it belongs
    // (nothing in the way that is no regular file or folder, no symbolic
    // link on the way) and lists the files it would replace that the package
    // did not install. False with the reason when the package cannot go in.
    bool Check(QString* error);
    // The files Check found, as paths below the user data folder
    // ("Tilelibs/MyLib/imagelib.dat").
    const QStringList& Foreign() const { return foreign_; }

    // Moves everything into place, replacing files of the same names, and
    // records what was installed. On failure everything is as before and
    // error says why; a record that cannot be written only gives warning.
    // progress is told the number of moves and each one made; it lets no
    // events through, so the caller passes none unless it must see the moves.
    bool Commit(QString* error, QString* warning, TProgressBar* progress = nullptr);

private:
    struct Entry {
        QString Rel;  // below the staging and the target folder
        bool Folder = false;
        QByteArray Hash; // of a file, hex
    };

    QString Key(const QString& rel) const;

    QString content_;
    QString target_;
    std::unique_ptr<QTemporaryDir> staging_;
    int lock_ = -1; // held on the staging folder: no other program sets it right meanwhile
    std::vector<Entry> entries_;
    QStringList foreign_;
};

// Undoes or finishes every install killed on its way in the folders of the
// user data folder that packages go into. The folders, the staging folders
// and what they hold are taken as found: nothing is reached through a link,
// and nothing outside the user data folder is touched. A staging folder that
// cannot be set right stays as it is; one text for each, naming it.
QStringList DlcInstall_RecoverAll();
// The same for one of those folders.
QStringList DlcInstall_Recover(const QString& target);

// The question before files are replaced: names up to ten of them.
QString DlcInstall_QuestionText(const QString& packageName, const QStringList& foreign);
