// Helpers shared by the tests: paths of the real photos, small pictures.
#pragma once

#include "EngineTypes.h"
#include "PictureBuilders.h"
#include "Progress.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

class QLabel;
class QTimer;
class QListWidget;
class QWidget;
class TTilelib;

// A QString in a failed expectation reads as its text, quoted, and not as
// the bytes of the object. Every test sees this (tests/CMakeLists.txt).
void PrintTo(const QString& s, std::ostream* os);

// The folder of real photographs shared with the project.
// Steps run after the last test, while the application still exists.
void AtTestsEnd(std::function<void()> step);
void RunTestsEndSteps();

QString TestDataDir();
QString TestDataPath(const QString& relative);
// The project's source folder.
QString SourceDir();

// The child of parent named name, which the test expects to be there.
template <typename T>
T* FindChild(const QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// A picture of one colour.
QImage SolidImage(int w, int h, TAlphaColor color);

// A picture with detail at every scale: a red-green gradient under a
// checkerboard of blue squares (a twelfth of the shorter side each).
QImage GradientImage(int w, int h);
// Writes it in the format the file name's extension names (quality for JPEG).
bool WriteGradientPicture(const QString& path, int w, int h, int quality = 75);

// A picture of four quadrants: red top left, green top right, blue bottom
// left, yellow bottom right; and the colour of the quadrant that a point at
// fractions (fx, fy) of a picture's width and height lies in.
QImage QuadrantImage(int w, int h);
TAlphaColor QuadrantColor(double fx, double fy);
// True when each quadrant's centre of picture shows about its colour.
::testing::AssertionResult ShowsQuadrants(const QImage& picture);

// A picture red on its left half and blue on its right.
QImage HalvesPicture(int w, int h);
// How far apart two pictures look: the mean channel difference of small
// smooth copies of both (0 the same, 255 black against white, or a picture
// missing).
double PictureDifference(const QImage& a, const QImage& b);

// Writes a JPEG whose pixels are upright turned and mirrored as EXIF
// orientation (1 to 8) describes, with that orientation tag: a viewer that
// obeys the tag shows upright again.
bool WriteOrientedJpeg(const QString& path, const QImage& upright, int orientation);

// Writes a PNG of w x h pixels of one grey in 16 bits a channel, compressed
// row by row so that neither the test nor the file needs much room: a file of
// some hundred KB that decodes to w x h x 8 bytes.
bool WriteFlatPng16(const QString& path, int w, int h);

// Pictures whose headers understate the memory their decoders take, written
// to files (their bytes, GifWithScreen and TgaOf: PictureBuilders.h).
// A JPEG of a few hundred bytes (16 x 16 pixels of data) whose frame header
// claims size: stored progressively, its decoder holds the coefficients of
// the whole claimed picture; stored in one scan, it is decoded reduced
// through at least an eighth of the claimed sides. Its data ends early.
bool WriteJpegClaiming(const QString& path, QSize size, bool progressive);
// An icon file whose directory states side x side pixels for its one icon,
// which is the PNG file png.
bool WriteIconHoldingPng(const QString& path, const QString& png, int side = 16);
// An icon file of the Apple format holding the PNG file png as its one icon
// of 1024 x 1024 pixels; the format states no size before it is decoded.
bool WriteAppleIconHoldingPng(const QString& path, const QString& png);
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
// The same, making the folders on the way to path first.
bool WriteFileMakingFolders(const QString& path, const QByteArray& bytes);
// A file's bytes; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// Every file below folder by its path below it, with its bytes; a symbolic
// link to a file or to nothing as "-> " and its target. A link to a folder is
// neither listed nor entered.
std::map<QString, QByteArray> FilesUnder(const QString& folder);

// Writes the first size bytes of a file to another (size < 0: all but the
// last -size bytes).
bool CopyCut(const QString& from, const QString& to, qint64 size);

// Copies a file with count bytes in its middle set to zero.
bool CopyZeroingMiddle(const QString& from, const QString& to, int count);

// The process's peak resident memory so far, in bytes.
qint64 PeakResidentBytes();

// A step killed on its way, as a killed program dies: no destructor runs
// and nothing is cleaned up. The step is given this progress interface and
// the process dies at its call of ProcessEvents numbered at (never for 0).
class TKillingProgress : public TProgressBar {
public:
    explicit TKillingProgress(int at)
        : at_(at)
    {
    }
    void ProcessEvents() override;

private:
    int at_;
    int calls_ = 0;
};

// How a child process of the test program ended.
struct TChildRun {
    bool Killed = false; // by a signal, not by its own end
    int ExitCode = 0;
    std::string Output; // what it printed, for a failed expectation
};
// Runs the test named (also a disabled one) of this test program in a child
// process, with vars added to its environment and a temporary folder of its
// own, and waits for its end.
TChildRun RunTestChild(const QString& test, const std::map<QString, QString>& vars);

// The most the peak resident memory may grow while pictures are decoded side
// by side within the shared decoding budget (PictureMemory_Shared): the
// budget, and a quarter of it for the work beside the decodes.
qint64 DecodingBudgetGrowthBound();

// An empty library of tilePx x tilePx tiles in folder, with "source" and
// "ready", as the new-library window makes it.
std::unique_ptr<TTilelib> EmptyLibraryIn(const QString& folder, int tilePx = 66);

// Copies a pattern of the program's resources, with its preview picture,
// into the user's pattern folder, as the starter files put it there.
void CopyProgramPattern(const QString& name);

// The channels of a colour, for readable expectations.
struct Rgb {
    int r, g, b;
};
Rgb ChannelsOf(TAlphaColor c);

// Points one of the program's folders (UserTilelibsDir, say) at a fresh
// empty folder while it lives, and back when it ends: what a test makes
// there meets no other test, and no later run of the same test.
class TFreshFolder {
public:
    explicit TFreshFolder(QString& folder);
    ~TFreshFolder();
    TFreshFolder(const TFreshFolder&) = delete;
    TFreshFolder& operator=(const TFreshFolder&) = delete;

private:
    QString& folder_;
    const QString saved_;
    QTemporaryDir dir_;
};

// Every named control the window shows lies inside it, and every label,
// button and box shows its text whole: a window too small for its controls,
// or a text longer than its control, fails with the control's name.
::testing::AssertionResult ShowsItsControlsWhole(const QWidget* window);

// A press and release of the left button on a row of a list, as the mouse
// makes them, and the events they leave posted.
void ClickListRow(QListWidget* list, int row);
// A drag with the left button held from one point of a widget to another:
// a press, one move and a release.
void DragWithMouse(QWidget* w, QPointF from, QPointF to);
// The texts of the rows a list highlights.
QStringList HighlightedRows(const QListWidget* list);
// The texts of all the rows of a list, in their order.
QStringList RowTexts(const QListWidget* list);
// The picture a label shows lies whole inside it and fills it, to 95 percent
// of its width or of its height: a picture cut off or shrunk to a corner
// fails with the sizes.
::testing::AssertionResult PictureFillsItsView(const QLabel* view);

// Runs a command and tells whether it opened a modal window (a file dialog,
// say) meanwhile; such a window is closed at once.
bool OpensModalWindow(const std::function<void()>& command);

// Answers the next file dialog as a user does. Made before the command that
// opens the dialog: it waits, from the event loop, for a QFileDialog to
// become the active modal window, opens the folder of the answer in it,
// types the names into its name field and presses its accept button ("Open",
// "Save", "Choose"). paths are absolute and in one folder: one or more files
// for an open dialog, one file for a save dialog, the folder itself for a
// folder dialog; no path cancels the dialog. It stops waiting when destroyed.
class TFileDialogAnswer {
public:
    explicit TFileDialogAnswer(QStringList paths);
    ~TFileDialogAnswer();
    TFileDialogAnswer(const TFileDialogAnswer&) = delete;
    TFileDialogAnswer& operator=(const TFileDialogAnswer&) = delete;

    // A dialog came and was answered.
    bool Answered() const { return answered_; }

private:
    QStringList paths_;
    bool answered_ = false;
    std::unique_ptr<QTimer> poll_;
};
