// The decisions of the new library window apart from its widgets: the
// default folder, the printed size text, the checks of "OK" and the making
// of the library folder with its empty library.
#pragma once

#include "MessageDialogs.h"

#include <QDateTime>
#include <QImage>
#include <QString>

// What the window's fields hold.
struct TNewLibInputs {
    QString Name;
    QString Folder;
    int Width = 0;
    int Height = 0;
    double PPI = 0;
};

// The folder chosen for the library, as "OK" finds it.
enum class TNewLibFolder { Missing, Empty, NotEmpty, NotAFolder };
TNewLibFolder NewLib_FolderState(const QString& folder);

// What "OK" does next: refuse with a message, ask before creating a missing
// folder, or create the library.
struct TNewLibStep {
    enum Kind { Refuse, AskCreate, Create };
    Kind Action = Refuse;
    QString Text; // the message (Refuse) or the question (AskCreate)
    TMsgDlgType Type = TMsgDlgType::Error;
    QMessageBox::StandardButtons Buttons = QMessageBox::Ok;
    // Asked first (Yes or No) when the folder does not lie in the folder
    // whose libraries the lists show: such a library would be listed nowhere.
    QString OutsideQuestion;
};
// The checks of "OK" in their order. The folder must be a full path without
// ".." that fits a library's folder record, and the name must fit the
// library's name record whole and not lead out of the folder it names (no
// separators, not ".."). listedFolder is the user's library folder, whose
// libraries the lists show.
TNewLibStep NewLib_CheckOK(const TNewLibInputs& in, TNewLibFolder state, const QString& listedFolder);

// The user's library folder joined with the name directly followed by
// year-month-day-hour-minute-second, without leading zeros.
QString NewLib_DefaultFolder(const QString& parent, const QString& name, const QDateTime& now);

// "Printed Cell Size :" with the printed tile size in inch and in mm.
QString NewLib_PrintedSizeText(int width, int height, double ppi);

// The picture a library shows until its first tiles are saved: 512 x 512,
// EMPTY IMAGE LIBRARY in three lines of light-blue lettering on white.
QImage NewLib_EmptyLibraryPicture();

// Makes the library folder (with its missing parents when createFolder),
// "source", "ready", an empty "imagelib.dat" of the inputs' sizes and
// "preview.jpg", then loads the new library into EditTilelib. On a failure
// nothing of it is left (what was made is removed), EditTilelib is
// unchanged, and the reason is given.
bool NewLib_Create(const TNewLibInputs& in, bool createFolder, QString* error = nullptr);
