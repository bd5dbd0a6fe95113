// The bodies of the fuzz harnesses: each feeds arbitrary bytes to one reader
// of outside data and checks what must hold whatever the bytes are. They are
// plain functions, so that the seed files and the reproducers of faults also
// run as ordinary tests; the libFuzzer programs only call them.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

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

// The input of Fuzz_ProjectFolder: the lengths of the project file and the
// library file (four bytes each, little-endian), the two files, then the
// main picture.
QByteArray Fuzz_PackFolder(const QByteArray& project, const QByteArray& library, const QByteArray& picture);
