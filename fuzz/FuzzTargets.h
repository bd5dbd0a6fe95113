// The bodies of the fuzz harnesses: each feeds arbitrary bytes to one reader
// of outside data and checks what must hold whatever the bytes are. They are
// plain functions, so that the seed files and the reproducers of faults also
// run as ordinary tests; the libFuzzer programs only call them.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// Starts what the readers need once: a headless application (when none runs
// yet), a temporary home folder and the engine's objects.
void Fuzz_Init(int* argc, char*** argv);

// Each returns an empty string when everything held, else what did not (a
// crash or undefined behaviour is left to the sanitizers).

// A project file ("Mosaic.Prj") as the project is opened from.
QString Fuzz_ProjectFile(const uint8_t* data, size_t size);
// A quick-save file. Its 5001 stored ring cells make it some 13 MB; input
// shorter than the size its counts ask for is taken as the file's start and
// its last four bytes as the trailing ring count, with zero bytes between.
QString Fuzz_QuickSaveFile(const uint8_t* data, size_t size);
// A tile library file "imagelib.dat".
QString Fuzz_LibraryFile(const uint8_t* data, size_t size);
// A pattern file.
QString Fuzz_PatternFile(const uint8_t* data, size_t size);
// A ZIP archive extracted into a target folder: nothing may be written
// outside it, nor into the current folder.
QString Fuzz_ZipArchive(const uint8_t* data, size_t size);
// A project folder read as opening it does: the input holds the project
// file, the library file and the main picture, as Fuzz_PackFolder packs them.
QString Fuzz_ProjectFolder(const uint8_t* data, size_t size);

// The commit record of a project folder, met when the folder is opened or
// saved into: whatever its bytes, only entries of the folder and of its
// "ready" (when that is a real folder) are renamed or removed, no file is
// made or changed, no link is followed or replaced, and no temporary file or
// record of the folder's own stays.
QString Fuzz_CommitRecord(const uint8_t* data, size_t size);

// A version page as the start window reads it (UTF-8): the depth, the kept
// markup and the plain text, and the kept markup laid out when the view
// would lay it out. The kept markup holds only its own few tags, without an
// attribute but a link's address.
QString Fuzz_VersionPage(const uint8_t* data, size_t size);

// A picture file as the program reads outside pictures: its first byte picks
// the file's name (Fuzz_PictureName), the rest is the file. The header reader
// and every reader of outside pictures take it: a photo imported as a tile, a
// photo read whole, a library's tile picture (with and without a tile size), a
// thumbnail and a main picture. A refused picture gives a reason, an accepted
// one has the size its reader promises (within the reader's limits, the tile
// size, fitted into the box), and the decoding budget is back to nothing
// after every read. The reads run under the program's own decoder limits (not
// the fuzz programs' small one): what keeps a decode within memory is the
// program's. A decode takes time for every pixel a picture states, even a
// JPEG decoded reduced: a reader is left out for a picture whose headers
// state more than 2048 x 2048 pixels that it would decode (within its pixel
// limits, or a JPEG it reduces while decoding) unless what the decoder holds
// beside the picture is more than the reader's memory limit. Those are the
// large decodes the program is meant to make, slow but not hostile; pictures
// stating more than the limits, or nothing, or less than they hold, go
// through every reader.
QString Fuzz_Picture(const uint8_t* data, size_t size);
// The file name the first byte of a Fuzz_Picture input picks: "picture" with
// one of the suffixes of the formats the platform reads, or none.
QString Fuzz_PictureName(uint8_t first);
// The first byte of a Fuzz_Picture input that picks the suffix (0 for none).
uint8_t Fuzz_PictureNameByte(const QString& suffix);

// A staging folder that an install of content left, and the target folder
// around it, set right as the next start does (DlcInstall_Recover). Whatever
// they hold: nothing outside the target folder changes (but the record of
// installs), no link is followed, made or moved, no file holds what no file
// held before, and either the staging folder goes and the target ends wholly
// as before the install (journal "moving", or none) or wholly as the journal's
// files (journal "done", each of its files in place with its SHA-256), or the
// staging folder and the target stay as they were with one text naming it.
//
// The input (Fuzz_PackInstall): the journal's length (four bytes,
// little-endian, clipped to the input) and the journal's bytes (none: no
// journal file), then entries up to the end, each
//   one byte: where, bits 0-1 (TFuzzInstallEntry::Place), and what, bits 2-4
//             (TFuzzInstallEntry::Kind; 5 to 7 leave the entry out);
//   one byte n and n bytes: its path below that place, names between '/';
//   for a file, two bytes m (little-endian) and m bytes: its content.
// Folders on the way are made. An entry whose path is empty or holds an empty
// name, "." or "..", whose way or place is taken by something else, or that
// is cut short, is left out; so is an entry of the target folder named like a
// staging folder, but for a link. The staging folder is ".installing-Fuzz01"
// of the target folder "Tilelibs" of a scratch user data folder; beside the
// target lies a sentinel folder, and outside the user data folder a file and
// a folder that links lead to.
struct TFuzzInstallEntry {
    enum Place { Target, New, Old, Staging };
    enum Kind { File, Folder, LinkToFile, LinkToFolder, LinkToSentinel };
    Place place = Target;
    Kind kind = File;
    QString path;
    QByteArray content;
};
QString Fuzz_InstallRecovery(const uint8_t* data, size_t size);
QByteArray Fuzz_PackInstall(const QByteArray& journal, const std::vector<TFuzzInstallEntry>& entries);
// The target folder as it is now, its one staging folder taken as the
// harness's (no staging folder: only the target's entries), packed as
// Fuzz_PackInstall does.
QByteArray Fuzz_PackInstallFolder(const QString& target);

// The input of Fuzz_ProjectFolder: the lengths of the project file and the
// library file (four bytes each, little-endian), the two files, then the
// main picture.
QByteArray Fuzz_PackFolder(const QByteArray& project, const QByteArray& library, const QByteArray& picture);
