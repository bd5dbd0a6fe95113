// Project folders: saving a project with its library, main picture and
// mosaic picture, and opening a project file again.
//
// A project folder holds "ready" (a copy of every tile picture of the
// library), "imagelib.dat" (the library file), "mainimage.jpg" (the cropped
// main picture), "Mosaic.Prj" (the project file) and "MosaicPicture.jpg" (the
// main window's view).
#pragma once

#include <QDateTime>
#include <QString>

class TProgressBar;

// The folder proposed for a project: the user's project folder joined with
// the name followed directly by the date and time as year-month-day-hour-
// minute-second, each number without leading zeros.
QString SuggestProjectFolder(const QString& name, const QDateTime& when);

// True when there is something to save: a rendered view in the main window
// and a main picture. Otherwise false with the reason.
bool ProjectReadyToSave(QString* why = nullptr);

// Writes the project folder into an existing folder, replacing files of the
// same names. Everything is checked before anything is written (a rendered
// view, tile names and pictures, paths that fit the files' slots, no
// symbolic link or other special file under a name the save writes); the
// tile pictures are copied under temporary names and renamed only when all
// of them were copied, and every other file is replaced whole or not at all,
// so a failed save leaves an earlier save in the folder intact. The files are
// replaced in the order tile pictures, library file, main picture, mosaic
// picture and the project file last, so that a project file is never newer
// than the files it names. Temporary files that a save killed before its
// end left in the folder are removed first. Afterwards the project and the
// main library name the folder as their own; after a failure they keep the
// folders they had. False, with the reason, on failure. The bar, when given,
// shows the copying of the tile pictures and ends at 0; its events are
// processed before each tile and before each of the other files.
bool SaveProjectTo(const QString& folder, QString* error = nullptr, TProgressBar* pbar = nullptr);

// The folder the open project was last saved to or opened from in this run;
// empty before either. Unlike the project's RootPath, never taken from inside
// a project file.
QString SavedProjectFolder();

// The open project stops being the one in its saved folder: a new mosaic
// was started, or the wizard changed or rendered the mosaic anew. The saved
// folder and the project's folder are forgotten, so that output meant for
// the project's folder (guide cards, the folders dialogs start in) waits for
// the new project to be saved instead of going into the old one's folder.
void ForgetProjectFolder();

// Opens a project file: the temporary files of a save killed before its end
// are removed from the file's folder; the project, the library and the main
// picture of the folder replace the open ones only when all three could be
// read; the project's folder becomes the folder it was opened from. Then the
// overview is shown, the mosaic rendered into the main window and copied into the
// overview, and the project counts as rendered. When anything fails the
// reason is shown, and the open project, its library, picture, pattern masks,
// the view and the rendered flag stay exactly as they were. False then.
bool OpenProjectFile(const QString& file);

// Reads and checks the project file, the library and the main picture of the
// file's folder exactly as opening it does, and changes nothing: no window,
// no drawing. False with the reason.
bool ReadProjectFolderOnly(const QString& file, QString* error = nullptr);
