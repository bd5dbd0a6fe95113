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

#include <functional>

class QImage;
class QWidget;
class TMosaicCanvas;
class TProgressBar;
class Overview;

// The folder proposed for a project: the user's project folder joined with
// the name followed directly by the date and time as year-month-day-hour-
// minute-second, each number without leading zeros.
QString SuggestProjectFolder(const QString& name, const QDateTime& when);

// True when there is something to save (a rendered view, the main window's
// picture, and a main picture) and opening it again would take it: the
// project file's reader, the library file's reader and the main picture's
// reader take what the save writes, and the main window can draw its view.
// Otherwise false with the reason.
bool ProjectReadyToSave(const QImage& view, QString* why = nullptr);

// Writes the project folder into an existing folder, replacing files of the
// same names. The folder is taken once at the start: every file goes into
// it and names it, whatever changes the project's or the library's folder
// meanwhile. Everything is checked before anything is written (what
// ProjectReadyToSave checks, tile names and pictures, paths that fit the
// files' slots, no symbolic link or other special file under a name the save
// writes, a "ready" that is a real folder). What is saved is taken at the
// start. Every new file is written under a temporary name and synced; then a
// commit record lists the renames to their final names, and the renames are
// done. A save killed before the record leaves the old project (its
// temporary files are removed by the next save or open of the folder); one
// killed after it leaves the new project, whose renames the next save or open
// finishes. A save interrupted so in the folder earlier is finished or undone
// first. Afterwards the project and the main library name the folder as
// their own, unless the open project changed meanwhile (a new mosaic, another
// project opened); after a failure they keep the folders they had. False,
// with the reason, on failure. The bar, when given, moves over the files,
// the tiles and the renames and ends at 0; events are processed before each.
bool SaveProjectTo(const QString& folder, const QImage& view, QString* error = nullptr, TProgressBar* pbar = nullptr);

// Finishes or undoes what a save killed in folder before its end left
// there, as its commit record says: with a record that a save writes, its
// renames are done (the new project); without one, or with one the save
// would not write, the temporary files are removed (the old project). Only
// the entries of the real folder and of its "ready" are renamed or removed,
// and those of "ready" only when it is a real folder: no link is followed.
// step, when given, runs before each rename and before the record goes.
// False with the reason when a record's renames could not all be done: the
// folder may then hold parts of two projects and keeps its record.
bool FinishInterruptedSave(const QString& folder, QString* error = nullptr, const std::function<void()>& step = {});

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

// Opens a project file into the main window's picture. A save killed in the
// file's folder is finished or undone first, as its commit record says (only
// entries of the folder and of its real "ready" are touched); when it cannot
// be finished the open is refused. The project, the library and the main
// picture of the folder replace the open ones only when all three could be
// read and the view can be drawn; the project's folder becomes the folder it
// was opened from. Then the overview is shown, the mosaic rendered into the
// main window and copied into the overview, and the project counts as
// rendered. When anything fails the reason is shown (over parent), and the
// open project, its library, picture, pattern masks, the view and the
// rendered flag stay exactly as they were. False then.
bool OpenProjectFile(const QString& file, QWidget* parent, TMosaicCanvas& canvas, Overview& overview);

// Reads and checks the project file, the library and the main picture of the
// file's folder exactly as opening it does, and changes nothing: no window,
// no drawing. False with the reason.
bool ReadProjectFolderOnly(const QString& file, QString* error = nullptr);
