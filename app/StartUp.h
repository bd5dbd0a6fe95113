// The start of a run: the flags that let the main window's first-show steps
// run once, the project named on the command line, and the starter files
// (user manual, sample tile library, sample patterns) that the program
// carries as resources and puts into the user data folder.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;
class Unzipper;

// The first command-line argument named an existing file still to be opened.
extern bool OpenArgFlag;
extern QString ArgProjectPath;
// The wizard got its sample picture, or a command-line project was opened.
extern bool SampleShown;
// The starter files were written in this run.
extern bool StartScreenShown;

// The embedded starter data.
extern const char* const Resource_SampleLibrary; // "Resource_1": ZIP of a library folder
extern const char* const Resource_Patterns;      // "Resource_2": ZIP of pattern files
extern const char* const Resource_Manual;        // "Resource_3": the user manual (PDF)
// The resource path of sample picture n (1 to 3).
QString SamplePictureResource(int n);
QString StarterResourcePath(const char* name);

// The file named by the first argument after the program's own name, when
// one exists there (a folder does not count).
bool CommandLineProject(const QStringList& arguments, QString* path);

// Writes a resource into a file byte for byte, replacing the file as a whole.
bool WriteResourceFile(const QString& resourcePath, const QString& file, QString* error = nullptr);

// What UnpackStarterFiles did.
struct TStarterReport {
    bool ManualWritten = false;
    bool LibraryUnpacked = false;
    bool PatternsUnpacked = false;
    QStringList Errors; // one text per failed step, as shown to the user
};

// First sets right what a run killed on its way left in the user data
// folder: installs of content packages are finished or undone, and the
// temporary files of downloads, library imports and saves and of the starter
// files are removed. Then writes the manual when it is missing, writes both
// archives, and unpacks the sample library and the patterns where they are
// missing, showing the unzip window meanwhile. A step that fails is reported
// in a message box (parent MessageParent) and the other steps still run.
struct TStarterWindows {
    QWidget* MessageParent = nullptr;
    // Shows the unpacking, in front of the start window while that is shown.
    Unzipper* UnzipWindow = nullptr;
    QWidget* StartWindow = nullptr;
};
TStarterReport UnpackStarterFiles(const TStarterWindows& windows);
