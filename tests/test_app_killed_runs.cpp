// Steps killed on their way: a content install, a package download and a
// library import, each run in a child process that dies at a point as a
// killed program does (no destructor runs, nothing is cleaned up). What the
// kill leaves is set right by the next start or the next run of the step:
// the user's library is wholly as it was or wholly as the package makes it,
// and no temporary file stays; nothing else is touched, and nothing is
// reached through a link.
#include "DlcInstall.h"
#include "Downloader.h"
#include "EngineState.h"
#include "LocalHttpServer.h"
#include "MessageDialogs.h"
#include "SafeFiles.h"
#include "StartUp.h"
#include "TestSupport.h"
#include "TileLibrary.h"
#include "ZipPackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

// What a child process is told.
const char* const UserDirVar = "KILLED_RUN_USERDIR"; // the parent's user data folder
const char* const TilelibsVar = "KILLED_RUN_TILELIBS";
const char* const DlcsVar = "KILLED_RUN_DLCS";
const char* const KillAtVar = "KILLED_RUN_AT";     // the install's progress call it dies at
const char* const PackageVar = "KILLED_RUN_PACKAGE"; // the package the install unpacks
const char* const LibraryVar = "KILLED_RUN_LIBRARY"; // the library the import fills
const char* const PhotosVar = "KILLED_RUN_PHOTOS";   // the photos it imports, one a line

// The writers' temporary files directly in folder.
QStringList Temporaries(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (SafeFile_IsTemporaryName(name) && !QFileInfo(PathCombine(folder, name)).isSymLink())
            names << name;
    return names;
}

// files without the writers' temporary files (links of such names stay).
std::map<QString, QByteArray> WithoutTemporaries(std::map<QString, QByteArray> files, const QString& folder)
{
    for (auto f = files.begin(); f != files.end();) {
        const QString path = PathCombine(folder, f->first);
        if (SafeFile_IsTemporaryName(QFileInfo(path).fileName()) && !QFileInfo(path).isSymLink())
            f = files.erase(f);
        else
            ++f;
    }
    return files;
}

// The staging folders of installs in the library folder.
QStringList StagingFolders()
{
    return QDir(UserTilelibsDir)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QStringLiteral(".installing-"));
}

// The child works in the parent's user data folder.
void AdoptParentFolders()
{
    UserDir = qEnvironmentVariable(UserDirVar);
    UserTilelibsDir = qEnvironmentVariable(TilelibsVar);
    UserDLCsDir = qEnvironmentVariable(DlcsVar);
}

// Runs the child test named in the parent's user data folder; true when it
// was killed.
bool RunChild(const char* test, const std::map<const char*, QString>& vars)
{
    std::map<QString, QString> env{{QLatin1String(UserDirVar), UserDir},
                                   {QLatin1String(TilelibsVar), UserTilelibsDir},
                                   {QLatin1String(DlcsVar), UserDLCsDir}};
    for (const auto& [name, value] : vars)
        env[QLatin1String(name)] = value;
    const TChildRun run = RunTestChild(QLatin1String(test), env);
    EXPECT_TRUE(run.Killed) << "the child was not killed:\n" << run.Output;
    return run.Killed;
}

// The user's own library "MyLib": its file and 30 tiles.
std::map<QString, QByteArray> UsersLibrary()
{
    std::map<QString, QByteArray> files{{QStringLiteral("imagelib.dat"), "the user's library file"}};
    for (int i = 0; i < 30; ++i)
        files[QStringLiteral("ready/t%1.jpg").arg(i)] = "the user's tile " + QByteArray::number(i);
    return files;
}

// A package for "MyLib": it replaces the library file and four tiles, and
// adds a preview and a photo in a "source" the user's library does not have.
std::map<QString, QByteArray> PackageFiles()
{
    std::map<QString, QByteArray> files{{QStringLiteral("imagelib.dat"), "the package's library file"},
                                        {QStringLiteral("preview.jpg"), "the package's preview"},
                                        {QStringLiteral("source/s0.jpg"), "the package's photo"}};
    for (int i = 0; i < 4; ++i)
        files[QStringLiteral("ready/t%1.jpg").arg(i)] = "the package's tile " + QByteArray::number(i);
    return files;
}

// The user's library once the package is installed over it.
std::map<QString, QByteArray> InstalledLibrary()
{
    std::map<QString, QByteArray> files = UsersLibrary();
    for (const auto& [name, bytes] : PackageFiles())
        files[name] = bytes;
    return files;
}

QString MyLib()
{
    return PathCombine(UserTilelibsDir, QStringLiteral("MyLib"));
}

void MakeUsersLibrary()
{
    QDir(MyLib()).removeRecursively();
    for (const auto& [name, bytes] : UsersLibrary())
        ASSERT_TRUE(WriteFileMakingFolders(PathCombine(MyLib(), name), bytes));
}

QString RecordFile()
{
    return PathCombine(UserDLCsDir, QLatin1String(DlcInstalledFile));
}

// The files the record says the package installed.
QStringList RecordedFiles(const char* content)
{
    return QJsonDocument::fromJson(ReadFileBytes(RecordFile())).object().value(QLatin1String(content)).toObject().keys();
}

class KilledRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMessageDlgHandler([this](const QString& text, TMsgDlgType, QMessageBox::StandardButtons buttons) {
            messages.append(text);
            return buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SetMessageDlgHandler(nullptr);
        QFile::remove(InstallationSettingsFile());
    }

    // The program's next start.
    void Start()
    {
        messages.clear();
        UnpackStarterFiles(TStarterWindows{});
    }

    QStringList messages;
    QMessageBox::StandardButton answer = QMessageBox::No;
};

// A file as a killed writer leaves it: the writer's name, part of the bytes,
// no writer holding it.
void WriteLeftover(const QString& folder, const char* name, const QByteArray& bytes = "the part written")
{
    ASSERT_TRUE(SafeFile_IsTemporaryName(QLatin1String(name)));
    ASSERT_TRUE(WriteFileMakingFolders(PathCombine(folder, QLatin1String(name)), bytes));
}

// Files of the user's whose names look like the writers' temporary ones, and
// a link of such a name to a file outside.
void WriteLookalikes(const QString& folder, const QString& outsideFile)
{
    for (const char* name : {".saving-abc12", ".saving-abcdefg", ".saving-abc123.jpg", "my.saving-abc123", "saving-abc123"})
        ASSERT_TRUE(WriteFileMakingFolders(PathCombine(folder, QLatin1String(name)), "the user's own " + QByteArray(name)));
    ASSERT_TRUE(QFile::link(outsideFile, PathCombine(folder, QStringLiteral(".saving-Lnk123"))));
}

} // namespace

// Run only by the killed-install test, in a process of its own.
TEST(KilledInstall, DISABLED_Child)
{
    AdoptParentFolders();
    const int at = qEnvironmentVariableIntValue(KillAtVar);
    TDlcInstall install(QStringLiteral("mylib.zip"), UserTilelibsDir);
    QString error, warning;
    ASSERT_TRUE(install.Begin(&error)) << error.toStdString();
    ASSERT_TRUE(Zip_ExtractAll(qEnvironmentVariable(PackageVar), install.Staging(), {}, &error)) << error.toStdString();
    ASSERT_TRUE(install.Check(&error)) << error.toStdString();
    ASSERT_EQ(install.Foreign().size(), 5) << "the question names the files of the user's it replaces";
    if (at < 0)
        std::raise(SIGKILL); // while the user is asked
    TKillingProgress bar(at);
    ASSERT_TRUE(install.Commit(&error, &warning, &bar)) << error.toStdString();
}

// An install killed at any point: the next start or the next install leaves
// the library wholly the user's (nothing of the package, no folder it made)
// until the install stood, and wholly the package's over the user's library
// after; the staging folder goes either way.
TEST_F(KilledRuns, AKilledInstallLeavesTheLibraryWhollyOldOrWhollyNew)
{
    QTemporaryDir tmp;
    for (const auto& [name, bytes] : PackageFiles())
        ASSERT_TRUE(WriteFileMakingFolders(tmp.filePath(QStringLiteral("src/MyLib/") + name), bytes));
    const QString archive = PathCombine(UserDLCsDir, QStringLiteral("mylib.zip"));
    QString error;
    ASSERT_TRUE(QDir().mkpath(UserDLCsDir));
    ASSERT_TRUE(Zip_CreateFromFolder(archive, tmp.filePath(QStringLiteral("src")), &error)) << error.toStdString();
    // The next install: the content manager offers the package, kept from
    // earlier, without a server.
    SetServerAddress(QString());
    ASSERT_TRUE(WriteFileMakingFolders(PathCombine(UserDLCsDir, QStringLiteral("dlc.lst")),
                         "[Main]\nver=1\nCount=1\n[Item0]\nname=My library\ncontent=mylib.zip\nsize=" +
                             QByteArray::number(QFileInfo(archive).size()) + "\ntarget=Tilelibs\n"));

    const std::map<QString, QByteArray> whollyNew = InstalledLibrary();
    enum Whole { Old, Mixed, New };
    auto whole = [&] {
        const std::map<QString, QByteArray> now = FilesUnder(MyLib());
        if (now == UsersLibrary() && !QFileInfo::exists(PathCombine(MyLib(), QStringLiteral("source"))))
            return Old;
        return now == whollyNew ? New : Mixed;
    };

    // The kill points count the moves' progress calls: one before the first
    // move, one after each of the 13 moves (the folder "source" made, 5 files
    // of the user's put aside, 7 of the package's put in), one once the
    // install stands.
    struct Case {
        const char* what;
        int killAt;   // -1: while the user is asked
        Whole before; // what the kill leaves
        Whole after;  // once set right
        bool byInstall; // set right by the next install, else by the next start
    } cases[] = {
        {"while the user is asked", -1, Old, Old, false},
        {"before the first move", 1, Old, Old, true},
        {"between moves of the user's files aside", 4, Mixed, Old, false},
        {"between moves of the package's files in", 9, Mixed, Old, true},
        {"after the last move", 14, New, Old, false},
        {"after the install stands, before the clean-up", 15, New, New, false},
        {"after the install stands, set right by the next install", 15, New, New, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeUsersLibrary();
        QFile::remove(RecordFile());
        ASSERT_TRUE(RunChild("KilledInstall.DISABLED_Child",
                             {{KillAtVar, QString::number(c.killAt)}, {PackageVar, archive}}));
        EXPECT_EQ(whole(), c.before);
        EXPECT_EQ(StagingFolders().size(), 1) << "the kill leaves the staging folder";

        if (c.byInstall) {
            Downloader w;
            w.LoadDlcList();
            w.findChild<QListWidget*>(QStringLiteral("ListBox1"))->setCurrentRow(0);
            messages.clear();
            w.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
            // Set right first, the package then finds the library as the
            // user or the finished install left it: "No" keeps the user's.
            ASSERT_GE(messages.size(), 2) << messages.join(u'|').toStdString();
            EXPECT_EQ(messages[0], QStringLiteral("DLC already downloaded"));
            EXPECT_EQ(messages[1].startsWith(QStringLiteral("The package \"My library\" would replace 5 files")),
                      c.after == Old)
                << messages[1].toStdString();
        } else {
            Start();
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        }
        EXPECT_EQ(whole(), c.after);
        EXPECT_TRUE(StagingFolders().isEmpty());
        // A finished install is recorded, so that installing it again asks nothing.
        EXPECT_EQ(RecordedFiles("mylib.zip").size(), c.after == New ? 7 : 0) << RecordedFiles("mylib.zip").join(u'|').toStdString();
    }
    QDir(MyLib()).removeRecursively();
}

// An install that still runs holds its staging folder: neither a start nor
// another install meanwhile takes it for one that was killed.
TEST_F(KilledRuns, AnInstallStillRunningIsLeftAlone)
{
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"a start",
         [&] {
             Start();
             EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
         }},
        {"another install",
         [] {
             TDlcInstall other(QStringLiteral("other.zip"), UserTilelibsDir);
             QString error;
             EXPECT_TRUE(other.Begin(&error)) << error.toStdString();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeUsersLibrary();
        TDlcInstall install(QStringLiteral("mylib.zip"), UserTilelibsDir);
        QString error, warning;
        ASSERT_TRUE(install.Begin(&error)) << error.toStdString();
        for (const auto& [name, bytes] : PackageFiles())
            ASSERT_TRUE(WriteFileMakingFolders(PathCombine(install.Staging(), QStringLiteral("MyLib/") + name), bytes));
        ASSERT_TRUE(install.Check(&error)) << error.toStdString();
        const std::map<QString, QByteArray> unpacked = FilesUnder(install.Staging());

        c.meanwhile();
        EXPECT_EQ(FilesUnder(install.Staging()), unpacked);
        EXPECT_EQ(FilesUnder(MyLib()), UsersLibrary());
        EXPECT_TRUE(install.Commit(&error, &warning)) << error.toStdString();
        EXPECT_EQ(FilesUnder(MyLib()), InstalledLibrary());
    }
    QDir(MyLib()).removeRecursively();
}

// A staging folder is outside input: whatever it holds, the start reaches
// nothing through a link and nothing outside the user data folder. What it
// cannot set right (a journal that does not match what the folders hold
// included) stays as it is, in whole: nothing is put back in part, and the
// start says where.
TEST_F(KilledRuns, AStagingFolderLeadsNowhereElse)
{
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("outside.txt"));
    // A file the journal names: its path, the SHA-256 of content, whether it
    // replaces one of the user's.
    auto named = [](const QString& path, const QByteArray& content, bool replaces = true) {
        return QJsonObject{
            {QStringLiteral("path"), path},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())},
            {QStringLiteral("replaces"), replaces}};
    };
    auto journalOf = [](const char* state, const QJsonArray& files) {
        return QJsonDocument(QJsonObject{{QStringLiteral("content"), QStringLiteral("mylib.zip")},
                                         {QStringLiteral("state"), QLatin1String(state)},
                                         {QStringLiteral("folders"), QJsonArray()},
                                         {QStringLiteral("files"), files}})
            .toJson();
    };
    auto journal = [&](const char* state, const QString& path) {
        return journalOf(state, {named(path, "the package's file")});
    };
    struct Case {
        const char* what;
        // Makes the staging folder .installing-Test01 (and what else the case needs).
        std::function<void(const QString& staging)> make;
        bool reported; // the start names the folder it leaves
    };
    const std::vector<Case> cases = {
        {"a journal naming a file outside",
         [&](const QString& s) {
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")), journal("moving", QStringLiteral("../../outside.txt"))));
             ASSERT_TRUE(QDir().mkpath(PathCombine(s, QStringLiteral("old"))));
         },
         true},
        {"a journal naming an absolute path",
         [&](const QString& s) {
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")), journal("done", outsideFile)));
         },
         true},
        {"a journal that is none", [&](const QString& s) { ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")), "{ not json")); },
         true},
        {"a file put aside that is a link to outside",
         [&](const QString& s) {
             QFile::remove(PathCombine(MyLib(), QStringLiteral("imagelib.dat")));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")), journal("moving", QStringLiteral("MyLib/imagelib.dat"))));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("new/MyLib/imagelib.dat")), "the package's library file"));
             ASSERT_TRUE(QDir().mkpath(PathCombine(s, QStringLiteral("old/MyLib"))));
             ASSERT_TRUE(QFile::link(outsideFile, PathCombine(s, QStringLiteral("old/MyLib/imagelib.dat"))));
         },
         true},
        {"a file put aside that is a link to outside, after a file that could be put back",
         [&](const QString& s) {
             const QString lib = QStringLiteral("MyLib/imagelib.dat");
             const QString tile = QStringLiteral("MyLib/ready/t1.jpg");
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")),
                                  journalOf("moving", {named(lib, "the package's library file"),
                                                       named(tile, "the package's tile 1")})));
             QFile::remove(PathCombine(UserTilelibsDir, lib));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("new/") + lib), "the package's library file"));
             ASSERT_TRUE(QDir().mkpath(PathCombine(s, QStringLiteral("new/MyLib/ready"))));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("old/") + tile), "the user's tile 1"));
             ASSERT_TRUE(QFile::link(outsideFile, PathCombine(s, QStringLiteral("old/") + lib)));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(UserTilelibsDir, tile), "the package's tile 1"));
         },
         true},
        {"a journal that says the install was finished while the user's file is in place",
         [&](const QString& s) {
             const QString lib = QStringLiteral("MyLib/imagelib.dat");
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")),
                                  journalOf("done", {named(lib, "the package's library file")})));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("new/") + lib), "the package's library file"));
             ASSERT_TRUE(QDir().mkpath(PathCombine(s, QStringLiteral("old"))));
         },
         true},
        {"a file in place that the install did not put there",
         [&](const QString& s) {
             // The package's tile has left "new", but the tile in place is the user's.
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")),
                                  journalOf("moving", {named(QStringLiteral("MyLib/ready/t0.jpg"),
                                                             "the package's tile 0", false)})));
             ASSERT_TRUE(QDir().mkpath(PathCombine(s, QStringLiteral("new/MyLib/ready"))));
         },
         true},
        {"a file put aside that its journal does not put back",
         [&](const QString& s) {
             const QString preview = QStringLiteral("MyLib/preview.jpg");
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")),
                                  journalOf("moving", {named(preview, "the package's preview", false)})));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("new/") + preview), "the package's preview"));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("old/MyLib/notes.txt")), "the user's notes"));
         },
         true},
        {"a folder of the library that became a link to outside",
         [&](const QString& s) {
             const QString ready = PathCombine(MyLib(), QStringLiteral("ready"));
             QDir(ready).removeRecursively();
             ASSERT_TRUE(WriteFileMakingFolders(outside.filePath(QStringLiteral("ready/t0.jpg")), "outside's tile"));
             ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("ready")), ready));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("journal")), journal("moving", QStringLiteral("MyLib/ready/t0.jpg"))));
             ASSERT_TRUE(QDir().mkpath(PathCombine(s, QStringLiteral("new/MyLib/ready"))));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(s, QStringLiteral("old/MyLib/ready/t0.jpg")), "the user's tile 0"));
         },
         true},
        {"a staging folder that is a link to a folder outside",
         [&](const QString& s) {
             const QString there = outside.filePath(QStringLiteral("staging"));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(there, QStringLiteral("journal")), journal("done", QStringLiteral("MyLib/x.jpg"))));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(there, QStringLiteral("old/MyLib/x.jpg")), "outside's photo"));
             ASSERT_TRUE(WriteFileMakingFolders(PathCombine(there, QStringLiteral("new/MyLib/y.jpg")), "outside's other photo"));
             ASSERT_TRUE(QFile::link(there, s));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeUsersLibrary();
        QDir(outside.path()).removeRecursively();
        ASSERT_TRUE(WriteFileMakingFolders(outsideFile, "outside"));
        const QString staging = PathCombine(UserTilelibsDir, QStringLiteral(".installing-Test01"));
        c.make(staging);
        const std::map<QString, QByteArray> library = FilesUnder(MyLib());
        const std::map<QString, QByteArray> there = FilesUnder(outside.path());
        const std::map<QString, QByteArray> left = FilesUnder(staging);

        Start();
        EXPECT_EQ(FilesUnder(outside.path()), there);
        EXPECT_EQ(FilesUnder(MyLib()), library);
        EXPECT_EQ(FilesUnder(staging), left) << "it stays as it was";
        if (c.reported) {
            EXPECT_EQ(messages.size(), 1) << messages.join(u'|').toStdString();
            EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("An install that was interrupted could not be finished or undone")) &&
                        messages.value(0).contains(staging))
                << messages.value(0).toStdString();
        } else {
            EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        }
        if (QFileInfo(staging).isSymLink())
            QFile::remove(staging);
        else
            QDir(staging).removeRecursively();
        QFile::remove(PathCombine(MyLib(), QStringLiteral("ready")));
    }
    QDir(MyLib()).removeRecursively();
}

// Run only by the killed-download test, in a process of its own: the server
// sends part of the package and stalls; the child dies once the part is in
// the download's file.
TEST(KilledDownload, DISABLED_Child)
{
    AdoptParentFolders();
    TLocalHttpServer server;
    TCannedAnswer part;
    part.body = QByteArray(9000, 'p');
    part.sent = 3000;
    part.stall = true;
    server.Set(QStringLiteral("/big.zip"), part);
    Downloader w;
    w.PackageTimeouts = {0, 0};
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        for (const QString& name : Temporaries(UserDLCsDir))
            if (QFileInfo(PathCombine(UserDLCsDir, name)).size() == 3000)
                std::raise(SIGKILL);
    });
    poll.start(10);
    w.DownloadFile(server.Base() + QStringLiteral("big.zip"), PathCombine(UserDLCsDir, QStringLiteral("big.zip")), 9000);
    FAIL() << "the download ended";
}

// A download killed on its way leaves the part it downloaded under the
// writer's temporary name; the next download (of the list or of a package)
// or the next start removes it, and only it: the user's files of similar
// names, a link of such a name and a download still running stay.
TEST_F(KilledRuns, WhatAKilledDownloadLeftGoesAtTheNextDownloadOrStart)
{
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(WriteFileMakingFolders(outsideFile, "outside"));
    QTemporaryDir src;
    ASSERT_TRUE(WriteFileMakingFolders(src.filePath(QStringLiteral("small.txt")), "a small package"));
    QString error;
    ASSERT_TRUE(Zip_CreateFromFolder(outside.filePath(QStringLiteral("small.zip")), src.path(), &error)) << error.toStdString();
    const QByteArray package = ReadFileBytes(outside.filePath(QStringLiteral("small.zip")));
    QFile::remove(outside.filePath(QStringLiteral("small.zip")));
    TLocalHttpServer server;
    server.Set(QStringLiteral("/dlc/vlrn3/cld.txt"), "[Main]\nver=1\nCount=1\n[Item0]\nname=Small\ncontent=small.zip\nsize=" +
                                                         QByteArray::number(package.size()) + "\ntarget=OTHER\n");
    server.Set(QStringLiteral("/dlc/vlrn3/small.zip"), package);

    struct Case {
        const char* what;
        std::function<void()> next;
    } cases[] = {
        {"the list's next download",
         [&] {
             Downloader w;
             w.LoadDlcList();
         }},
        {"a package's next download",
         [&] {
             Downloader w;
             w.LoadDlcList();
             w.findChild<QListWidget*>(QStringLiteral("ListBox1"))->setCurrentRow(0);
             w.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
             EXPECT_EQ(ReadFileBytes(PathCombine(UserDLCsDir, QStringLiteral("small.zip"))), package);
         }},
        {"the next start", [&] { Start(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(UserDLCsDir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(UserDLCsDir));
        WriteLookalikes(UserDLCsDir, outsideFile);
        ASSERT_TRUE(RunChild("KilledDownload.DISABLED_Child", {}));
        const QStringList left = Temporaries(UserDLCsDir);
        ASSERT_EQ(left.size(), 1) << left.join(u'|').toStdString();
        EXPECT_EQ(ReadFileBytes(PathCombine(UserDLCsDir, left[0])), QByteArray(3000, 'p')) << "the part downloaded";
        EXPECT_FALSE(QFileInfo::exists(PathCombine(UserDLCsDir, QStringLiteral("big.zip"))));
        std::map<QString, QByteArray> kept = FilesUnder(UserDLCsDir);
        kept.erase(left[0]);

        // Another download, still running.
        TSafeSaveFile running(PathCombine(UserDLCsDir, QStringLiteral("running.zip")));
        ASSERT_TRUE(running.Open());
        ASSERT_TRUE(SafeFile_WriteAll(running, "arriving"));

        SetServerAddress(server.Base());
        c.next();
        ASSERT_TRUE(running.Commit());
        std::map<QString, QByteArray> after = FilesUnder(UserDLCsDir);
        EXPECT_EQ(after[QStringLiteral("running.zip")], QByteArray("arriving"));
        for (const char* made : {"running.zip", "small.zip", "dlc.lst", "dlc.lst.tmp", "dlc.installed"})
            after.erase(QLatin1String(made));
        EXPECT_EQ(after, kept);
        EXPECT_EQ(ReadFileBytes(outsideFile), QByteArray("outside"));
    }
}

// Run only by the killed-import test, in a process of its own: it dies as
// soon as a photo is being copied into the library's "source".
TEST(KilledImport, DISABLED_Child)
{
    auto lib = std::make_unique<TTilelib>();
    const QString folder = qEnvironmentVariable(LibraryVar);
    ASSERT_TRUE(lib->LoadTilelib(Tilelib_DatFile(folder)));
    std::atomic<bool> over{false};
    std::thread watcher([&] {
        const QString source = PathCombine(folder, QStringLiteral("source"));
        while (!over)
            if (!Temporaries(source).isEmpty())
                std::raise(SIGKILL);
    });
    lib->AddImgFiles(qEnvironmentVariable(PhotosVar).split(QLatin1Char('\n')), nullptr);
    over = true;
    watcher.join();
    FAIL() << "the import ended";
}

// An import killed on its way leaves copies under the writer's temporary
// names (as does a save of the library killed on its way, in the library
// folder); the next import into the library or the next start removes them,
// and only them, and enters no link.
TEST_F(KilledRuns, WhatAKilledImportLeftGoesAtTheNextImportOrStart)
{
    QTemporaryDir outside;
    const QString outsideFile = outside.filePath(QStringLiteral("outside.txt"));
    ASSERT_TRUE(WriteFileMakingFolders(outsideFile, "outside"));
    // A library elsewhere, reached through a link among the user's libraries.
    const QString elsewhere = outside.filePath(QStringLiteral("lib"));
    WriteLeftover(PathCombine(elsewhere, QStringLiteral("ready")), ".saving-Out123");
    const QString linked = PathCombine(UserTilelibsDir, QStringLiteral("Elsewhere"));
    ASSERT_TRUE(QFile::link(elsewhere, linked));

    // Photos whose copying takes a while: a real photo with 16 MB after its end.
    QTemporaryDir photos;
    QStringList big;
    for (int i = 0; i < 3; ++i) {
        big << photos.filePath(QStringLiteral("big%1.jpg").arg(i));
        ASSERT_TRUE(WriteFileMakingFolders(big.back(), ReadFileBytes(TestDataPath(QStringLiteral("photos/gc-categorization-tools-hammer8.jpg"))) +
                                             QByteArray(16 << 20, '\0')));
    }
    const QString small = TestDataPath(QStringLiteral("photos/gc-categorization-others-buffetset.jpg"));
    const QString library = PathCombine(UserTilelibsDir, QStringLiteral("KillLib"));
    const QString source = PathCombine(library, QStringLiteral("source"));
    const QString ready = PathCombine(library, QStringLiteral("ready"));

    struct Case {
        const char* what;
        bool byImport; // else by the next start
    } cases[] = {{"the next import", true}, {"the next start", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The copy the watcher saw may have been renamed before the kill
        // came; then the import is killed again.
        QStringList left;
        for (int attempt = 0; attempt < 10 && left.isEmpty(); ++attempt) {
            QDir(library).removeRecursively();
            ASSERT_TRUE(EmptyLibraryIn(library)->SaveTilelib());
            ASSERT_TRUE(RunChild("KilledImport.DISABLED_Child", {{LibraryVar, library}, {PhotosVar, big.join(u'\n')}}));
            left = Temporaries(source);
        }
        ASSERT_FALSE(left.isEmpty()) << "no kill came while a photo was copied";
        // A library save killed on its way, and a tile picture's.
        WriteLeftover(library, ".saving-Dat123");
        WriteLeftover(ready, ".saving-Rdy123");
        for (const QString& folder : {library, source, ready})
            WriteLookalikes(folder, outsideFile);
        std::map<QString, QByteArray> kept = WithoutTemporaries(FilesUnder(library), library);
        const std::map<QString, QByteArray> there = FilesUnder(outside.path());

        if (c.byImport) {
            auto lib = std::make_unique<TTilelib>();
            ASSERT_TRUE(lib->LoadTilelib(Tilelib_DatFile(library)));
            QStringList errors;
            EXPECT_EQ(lib->AddImgFiles({small}, nullptr, &errors), 1) << errors.join(u'|').toStdString();
            for (const QString& folder : {QStringLiteral("source/"), QStringLiteral("ready/")})
                kept[folder + QStringLiteral("gc-categorization-others-buffetset.jpg")] =
                    ReadFileBytes(PathCombine(library, folder + QStringLiteral("gc-categorization-others-buffetset.jpg")));
        } else {
            Start();
        }
        EXPECT_EQ(FilesUnder(library), kept);
        EXPECT_EQ(FilesUnder(outside.path()), there);
    }
    QFile::remove(linked);
    QDir(library).removeRecursively();
}
