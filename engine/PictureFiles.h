// Reading pictures from outside files: main pictures, tile photos and the
// pictures of library and project folders. Only regular files are opened;
// the format is told from the content (never from the name) before anything
// is decoded, so a file that is no picture is never read whole; a picture's
// size and the memory its decoder will take are told from its headers
// before its pixels are allocated (PictureHeaders.h).
#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>

class TPictureMemory;

// Main pictures are decoded whole: up to this many pixels, at most this many
// pixels a side (what the drawing can paint from), and at most
// Picture_DecodeLimitMB of pixel memory (a 16-bit picture needs twice as much).
constexpr qint64 Picture_MaxMainPixels = 250'000'000;
constexpr int Picture_MaxSide = 32767;
constexpr int Picture_DecodeLimitMB = 1024;

// Tile photos and other pictures of library and project folders: files
// larger than this are not read at all, a picture that must be decoded whole
// (its decoder cannot reduce it while reading) may have at most this many
// pixels, and a decode may take at most this much memory (the pixels at 16
// bits a channel).
constexpr qint64 Picture_MaxPhotoFileBytes = qint64(256) * 1024 * 1024;
constexpr qint64 Picture_MaxPhotoPixels = 64'000'000;
constexpr qint64 Picture_MaxPhotoBytes = Picture_MaxPhotoPixels * 8;

// Sets the decoders' allocation limit (128 MB by default, some 33 million
// pixels) to what a photo's decode may take, which also bounds a decoder
// whose picture holds more than its headers state. A main picture that needs
// more is decoded alone, with the limit raised to Picture_DecodeLimitMB while
// it decodes. Called once at start.
void Picture_SetDecodeLimits();

// Writes and reads a tiny JPEG and PNG on the calling thread. A picture
// format's libraries are loaded when the format is first used and set up
// their thread storage on each thread as it first uses them; done here first
// on the main thread, the leak checker of the sanitizer build can read that
// storage after the pool's threads have decoded and encoded pictures. Called
// once at start.
void Picture_UseFormatsHere();

// Every decode takes its memory from one budget that all threads share
// (PictureMemory_Shared): 4 bytes a pixel of the decoded size, or what the
// decoder's format needs when more (8 bytes for 16 bits a channel), and what
// the decoder holds beside the picture: the coefficients of a JPEG stored in
// several scans (progressive), a GIF's logical screen, the PNG inside an icon
// at its own size. A picture that does not tell its size before it is decoded
// takes what the decoders' allocation limit lets them allocate. MNG
// animations, whose memory cannot be told before they are decoded, are not
// read.
//
// A picture whose decoder tells of corrupt or missing data (a file cut short,
// damaged bytes) is refused, although the decoder may hand back a picture
// that is partly grey: the reason says that it is damaged.

// Reads a main picture from a file or a device (name for messages and for
// the format when the content does not tell it), turned upright as its
// orientation tag asks. False with the reason, which names the picture and,
// when it is too large, its size.
bool Picture_ReadMain(const QString& path, QImage& picture, QString* why = nullptr);
bool Picture_ReadMain(QIODevice& device, const QString& name, QImage& picture, QString* why = nullptr);

// Reads a photo, turned upright as its orientation tag asks. When needed is
// given, the picture is to be cut and scaled to a tile of that size (upright):
// a JPEG is then decoded at a smaller size that still holds twice the tile's
// pixels (its decoder reduces while decoding; other formats are decoded
// whole). The result is straight ARGB.
// When hold is given, the photo's share of the memory budget passes to it,
// so that the budget also covers the caller's work on the whole photo (the
// photo and one 32-bit copy of it) until it releases the share; otherwise the
// share ends with the read.
bool Picture_ReadPhoto(const QString& path, QImage& picture, QString* why = nullptr, QSize needed = QSize(),
                       TPictureMemory* hold = nullptr);

// A library's prepared tile pictures are made at its tile size. One with
// more than this many times a tile's pixels (and more than
// Picture_MinTilePictureLimit whatever the tile size) is more than any tile
// needs: a JPEG is then decoded at a reduced size within the limit, a picture
// of another format is refused.
constexpr qint64 Picture_TilePictureFactor = 16;
constexpr qint64 Picture_MinTilePictureLimit = 2048 * 2048;
qint64 Picture_TilePictureLimit(QSize tileSize);

// Reads a prepared tile picture of a library whose tiles are tileSize (no
// tile size: only the limits of photos apply), in the format its decoder
// gives (no conversion) and with its pixels as stored: the library's colour
// statistics were measured from them.
bool Picture_ReadTile(const QString& path, QSize tileSize, QImage& picture, QString* why = nullptr);

// A picture of a library or project folder fitted into box (never enlarged),
// pixels as stored, in Format_ARGB32 or Format_RGB32; false with the reason
// when it cannot or may not be read.
bool Picture_ReadFitted(const QString& path, QSize box, QImage& picture, QString* why = nullptr);

// The picture in a file, or a null image when it cannot or may not be read
// (for previews that show nothing then).
QImage Picture_ReadFile(const QString& path);

// The size a photo of size full is decoded at for a tile of size needed; an
// invalid size when decoding it whole is as good.
QSize Picture_ReducedSize(QSize full, QSize needed);
