// What decoding a picture will take, read from its headers before any pixel
// is decoded, for the formats whose decoder takes more than the size it
// reports:
// - a JPEG stored in more than one scan (progressive, or its components in
//   scans of their own) is decoded through coefficient buffers of the whole
//   picture, whatever size it is decoded at;
// - a GIF is decoded onto its logical screen, which its decoder's size
//   report leaves out, and may keep a second copy of its first frame;
// - an icon (ICO, CUR) reports the size its directory states, while the
//   picture stored for it may be a PNG of any size.
// An MNG animation is told by its signature: its memory cannot be told
// before it is decoded. A BMP states its file's length, which its decoder
// does not check: it reads what a shorter file holds and says nothing.
#pragma once

#include <QIODevice>
#include <QSize>

#include <cstdint>

enum class TPictureKind { Other, Jpeg, Gif, Icon, Mng, Bmp };

struct TPictureHeader {
    TPictureKind kind = TPictureKind::Other;
    // The picture the decoder makes, when the headers tell it and the
    // decoder's own report may differ (GIF, icons); invalid otherwise.
    QSize size;
    // Bytes a pixel of that picture; 0 when size is invalid.
    int bytesPerPixel = 0;
    // What the decoder holds beside its result while it decodes, at any
    // decoded size: coefficient buffers, a second frame.
    qint64 heldBytes = 0;
    // A JPEG's frame header was found (its size is what the decoder reports).
    bool frameFound = false;
    // The file's length as a BMP's header states it; 0 for other pictures.
    qint64 statedFileBytes = 0;
};

// Reads the headers at the start of the device; the device's position is
// kept. Only what is found in the device counts: a header cut short tells
// nothing more.
TPictureHeader PictureHeader_Read(QIODevice& device);
