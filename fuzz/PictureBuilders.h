// Picture files built byte by byte, for the fuzz seeds and the tests: the
// formats Qt has no writer of, and pictures whose headers understate what
// their decoders take.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// The JPEG of picture as QImageWriter writes it (progressively or in one
// scan), its frame header claiming size instead; its data ends early for a
// decoder that believes the claim. Empty when it cannot be written.
QByteArray JpegClaiming(const QImage& picture, QSize size, bool progressive);
// A GIF of 29 bytes whose logical screen is screen and whose one frame is
// 1 x 1 pixel; without signature its first six bytes are no GIF signature.
QByteArray GifWithScreen(QSize screen, bool signature = true);
// An icon file whose directory states side x side pixels for its one icon,
// which is picture (a PNG file's bytes, or a bitmap's).
QByteArray IconHolding(const QByteArray& picture, int side);
// An icon file of the Apple format holding png as its one icon of
// 1024 x 1024 pixels; the format states no size before it is decoded.
QByteArray AppleIconHolding(const QByteArray& png);
// An uncompressed TGA of 24 bits, rows from the top, with the footer of
// version 2 that Qt's decoder asks for.
QByteArray TgaOf(const QImage& picture);
