#include "StartUp.h"

#include "DlcInstall.h"
#include "DlcList.h"
#include "EngineState.h"
#include "MessageDialogs.h"
#include "SafeFiles.h"
#include "TileLibrary.h"
#include "Unzipper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

bool OpenArgFlag = false;
QString ArgProjectPath;
bool SampleShown = false;
bool StartScreenShown = false;

const char* const Resource_SampleLibrary = "Resource_1";
const char* const Resource_Patterns = "Resource_2";
const char* const Resource_Manual = "Resource_3";

namespace {

// The file whose absence makes the patterns be unpacked again.
const char* const PatternProbe = "20_Ellipse.pat";

bool Fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

void Report(TStarterReport& report, QWidget* parent, const QString& what, const QString& why)
{
    const QString text = what + QLatin1Char('\n') + why;
    report.Errors.append(text);
    MessageDlg(parent, text, TMsgDlgType::Error);
}

void ShowUnzipWindow(const QString& title, const TStarterWindows& windows)
{
    Unzipper* unzipper = windows.UnzipWindow;
    if (!unzipper)
        return;
    // In front of the start window, which stays on top of the others.
    QWidget* start = windows.StartWindow;
    if (start && start->isVisible() && unzipper->parentWidget() != start)
        unzipper->setParent(start, unzipper->windowFlags());
    unzipper->Label_file()->setText(title);
    unzipper->show();
    unzipper->raise();
    QCoreApplication::processEvents();
}

// Writes an archive resource and unpacks it into destDir when needsUnpack
// says so once the archive is written. True when it was unpacked.
bool WriteAndUnpack(const char* resource, const QString& archive, const QString& destDir, bool needsUnpack,
                    const QString& title, const QString& role, TStarterReport& report, const TStarterWindows& windows)
{
    QWidget* parent = windows.MessageParent;
    QString error;
    if (!WriteResourceFile(StarterResourcePath(resource), archive, &error))
        Report(report, parent, QStringLiteral("The %1 could not be written.").arg(role), error);
    // An archive left from an earlier run still serves when the new one
    // could not be written.
    if (!needsUnpack || !QFileInfo(archive).isFile())
        return false;
    ShowUnzipWindow(title, windows);
    if (!UnzipPackage(archive, destDir, windows.UnzipWindow, &error)) {
        Report(report, parent, QStringLiteral("The %1 could not be unpacked.").arg(role), error);
        return false;
    }
    return true;
}

// What a run killed on its way left: the user's files as they were before an
// install that did not finish, or as it left them when it had; no writer's
// temporary file. Everything is reached from the user data folder without
// following a link.
void SetRightKilledRuns(TStarterReport& report, QWidget* parent)
{
    for (const QString& problem : DlcInstall_RecoverAll()) {
        report.Errors.append(problem);
        MessageDlg(parent, problem, TMsgDlgType::Error);
    }
    Dlc_RemoveDownloadLeftovers();
    const QDir user(UserDir);
    const QString libraries = user.relativeFilePath(UserTilelibsDir);
    for (const QString& name : QDir(UserTilelibsDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        Tilelib_RemoveWriterLeftovers(UserDir, libraries + QLatin1Char('/') + name);
    for (const QString& folder : {QString(), libraries, user.relativeFilePath(UserPatternsDir)})
        SafeFile_RemoveTemporariesBelow(UserDir, folder);
}

} // namespace

QString StarterResourcePath(const char* name)
{
    return QStringLiteral(":/") + QString::fromLatin1(name);
}

QString SamplePictureResource(int n)
{
    return StarterResourcePath("pngimage_") + QString::number(n);
}

bool CommandLineProject(const QStringList& arguments, QString* path)
{
    if (arguments.size() < 2 || arguments[1].isEmpty() || !QFileInfo(arguments[1]).isFile())
        return false;
    if (path)
        *path = arguments[1];
    return true;
}

bool WriteResourceFile(const QString& resourcePath, const QString& file, QString* error)
{
    QFile in(resourcePath);
    if (!in.exists())
        return Fail(error, QStringLiteral("The program's resource \"%1\" cannot be found.").arg(resourcePath.mid(2)));
    if (!in.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("The program's resource \"%1\" cannot be read.").arg(resourcePath.mid(2)));
    return SafeFile_WriteBytes(file, in.readAll(), error);
}

TStarterReport UnpackStarterFiles(const TStarterWindows& windows)
{
    QWidget* messageParent = windows.MessageParent;
    TStarterReport report;
    SetRightKilledRuns(report, messageParent);

    const QString manual = PathCombine(UserDir, QStringLiteral("Velkhelp.pdf"));
    if (!QFileInfo(manual).isFile()) {
        QString error;
        if (WriteResourceFile(StarterResourcePath(Resource_Manual), manual, &error))
            report.ManualWritten = true;
        else
            Report(report, messageParent, QStringLiteral("The user manual could not be written."), error);
    }

    const QString libraryFolder = PathCombine(UserTilelibsDir, QStringLiteral("DefaultSample"));
    report.LibraryUnpacked = WriteAndUnpack(
        Resource_SampleLibrary, PathCombine(UserTilelibsDir, QStringLiteral("DefaultSample.zip")), libraryFolder,
        !QFileInfo(libraryFolder).isDir(), QStringLiteral("Default Img"), QStringLiteral("sample tile library"), report,
        windows);

    report.PatternsUnpacked = WriteAndUnpack(
        Resource_Patterns, PathCombine(UserDir, QStringLiteral("Patterns.zip")), UserPatternsDir,
        !QFileInfo(PathCombine(UserPatternsDir, QString::fromLatin1(PatternProbe))).isFile(),
        QStringLiteral("Pattern"), QStringLiteral("sample pattern archive"), report, windows);

    if (windows.UnzipWindow)
        windows.UnzipWindow->close();
    return report;
}
