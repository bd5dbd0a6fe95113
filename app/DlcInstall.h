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
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QTemporaryDir;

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

    // Creates the target folder when missing and the staging folder in it.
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
    bool Commit(QString* error, QString* warning);

private:
    struct Entry {
        QString Rel;  // below the staging and the target folder
        bool Folder = false;
        QByteArray Hash; // of a file, hex
    };
    struct Move;

    QString Key(const QString& rel) const;
    bool Rollback(std::vector<Move>& moves, const QStringList& madeFolders);

    QString content_;
    QString target_;
    std::unique_ptr<QTemporaryDir> staging_;
    std::vector<Entry> entries_;
    QStringList foreign_;
};

// The question before files are replaced: names up to ten of them.
QString DlcInstall_QuestionText(const QString& packageName, const QStringList& foreign);
