// Steps killed on their way: a package download and a library import, each run in a child process that dies at a point as a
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

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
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
const char* const LibraryVar = "KILLED_RUN_LIBRARY"; // the library the import fills
const char* const PhotosVar = "KILLED_RUN_PHOTOS";   // the photos it imports, one a line

QByteArray ReadAll(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every file under folder with its bytes (links as the bytes they lead to,
// links that lead nowhere as "->" and their target); links to folders are
// not entered.
std::map<QString, QByteArray> FilesUnder(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        files[QDir(folder).relativeFilePath(path)] =
            info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : ReadAll(path);
    }
    return files;
}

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

// The child works in the parent's user data folder.
void AdoptParentFolders()
{
    UserDir = qEnvironmentVariable(UserDirVar);
    UserTilelibsDir = qEnvironmentVariable(TilelibsVar);
    UserDLCsDir = qEnvironmentVariable(DlcsVar);
}

// Runs the child test named; true when it was killed.
bool RunChild(const char* test, const std::map<const char*, QString>& vars)
{
    QTemporaryDir childTemp; // the child's home, left behind when it is killed
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(UserDirVar), UserDir);
    env.insert(QString::fromLatin1(TilelibsVar), UserTilelibsDir);
    env.insert(QString::fromLatin1(DlcsVar), UserDLCsDir);
    for (const auto& [name, value] : vars)
        env.insert(QString::fromLatin1(name), value);
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QLatin1String(test), QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(child.waitForFinished(-1));
    const bool killed = child.exitStatus() == QProcess::CrashExit;
    EXPECT_TRUE(killed) << "the child was not killed:\n" << child.readAll().toStdString();
    return killed;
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
    ASSERT_TRUE(WriteAll(PathCombine(folder, QLatin1String(name)), bytes));
}

// Files of the user's whose names look like the writers' temporary ones, and
// a link of such a name to a file outside.
void WriteLookalikes(const QString& folder, const QString& outsideFile)
{
    for (const char* name : {".saving-abc12", ".saving-abcdefg", ".saving-abc123.jpg", "my.saving-abc123", "saving-abc123"})
        ASSERT_TRUE(WriteAll(PathCombine(folder, QLatin1String(name)), "the user's own " + QByteArray(name)));
    ASSERT_TRUE(QFile::link(outsideFile, PathCombine(folder, QStringLiteral(".saving-Lnk123"))));
}

} // namespace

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
    ASSERT_TRUE(WriteAll(outsideFile, "outside"));
    QTemporaryDir src;
    ASSERT_TRUE(WriteAll(src.filePath(QStringLiteral("small.txt")), "a small package"));
    QString error;
    ASSERT_TRUE(Zip_CreateFromFolder(outside.filePath(QStringLiteral("small.zip")), src.path(), &error)) << error.toStdString();
    const QByteArray package = ReadAll(outside.filePath(QStringLiteral("small.zip")));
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
             EXPECT_EQ(ReadAll(PathCombine(UserDLCsDir, QStringLiteral("small.zip"))), package);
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
        EXPECT_EQ(ReadAll(PathCombine(UserDLCsDir, left[0])), QByteArray(3000, 'p')) << "the part downloaded";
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
        EXPECT_EQ(ReadAll(outsideFile), QByteArray("outside"));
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
    ASSERT_TRUE(WriteAll(outsideFile, "outside"));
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
        ASSERT_TRUE(WriteAll(big.back(), ReadAll(TestDataPath(QStringLiteral("photos/gc-categorization-tools-hammer8.jpg"))) +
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
                    ReadAll(PathCombine(library, folder + QStringLiteral("gc-categorization-others-buffetset.jpg")));
        } else {
            Start();
        }
        EXPECT_EQ(FilesUnder(library), kept);
        EXPECT_EQ(FilesUnder(outside.path()), there);
    }
    QFile::remove(linked);
    QDir(library).removeRecursively();
}
